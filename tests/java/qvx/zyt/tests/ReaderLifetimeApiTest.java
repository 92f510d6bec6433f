package qvx.zyt.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.File;
import org.junit.jupiter.api.Test;
import qvx.zyt.BarcodeReader;

/** A reader is closed by try-with-resources, may be closed twice and made again after. */
class ReaderLifetimeApiTest {
  private static final String FIXTURE =
      new File(System.getProperty("kelvro.testdata"),
          "engine/reader/data/reads/ean13-5901234123457.png").getPath();

  @Test
  void tryWithResourcesClosesTheReader() {
    BarcodeReader kept;
    try (BarcodeReader reader = new BarcodeReader()) {
      reader.initInstance("test");
      assertEquals(1, reader.readFile(FIXTURE, 0));
      kept = reader;
    }
    assertEquals(-1, kept.getResultsCount());
    assertEquals(-1, kept.readFile(FIXTURE, 0));
  }

  @Test
  void closeTwiceAndInitInstanceAgain() {
    BarcodeReader reader = new BarcodeReader();
    reader.initInstance("test");
    reader.close();
    reader.close();
    reader.destroyInstance();
    assertEquals(-1, reader.getResultsCount());

    reader.initInstance("again");
    assertEquals(1, reader.readFile(FIXTURE, 0));
    reader.close();
    assertEquals(-1, reader.getResultsCount());
  }
}
