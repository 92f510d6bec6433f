package qvx.zyt.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.File;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import qvx.zyt.BarcodeReader;
import qvx.zyt.BarcodeReaderResult;

/** An Intelligent Mail symbol read from a PNG file through the Java API. */
class IntelligentMailApiTest {
  private static final String FILE =
      "engine/decoders/intellimail/data/intelligent-mail/im-11-180.png";
  private static final String DIGITS = "5312345678901234567898765432109";

  private BarcodeReader reader;

  @BeforeEach
  void create() {
    reader = new BarcodeReader();
    reader.initInstance("test");
  }

  @AfterEach
  void destroy() {
    reader.destroyInstance();
  }

  private String path() {
    return new File(System.getProperty("kelvro.testdata"), FILE).getPath();
  }

  @Test
  void readsOnlyWhenEnabled() {
    assertEquals(0, reader.readFile(path(), 0));
    reader.setReadInputTypes(0x10000);
    assertEquals(1, reader.readFile(path(), 0));
    BarcodeReaderResult result = reader.getResultAt(0);
    assertEquals(DIGITS, result.value);
    assertEquals("INTELLIMAIL", result.typeName);
    assertEquals(0x10000, result.type);
    assertEquals(2, result.direction);  // drawn upside down
    // The bars of zint's drawing at scale 2 with its quiet zones: 554 x 40.
    assertEquals(19, result.left, 2);
    assertEquals(4, result.top, 2);
    assertEquals(534, result.right, 2);
    assertEquals(35, result.bottom, 2);
  }
}
