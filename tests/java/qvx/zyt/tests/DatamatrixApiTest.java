package qvx.zyt.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.File;
import java.nio.charset.StandardCharsets;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import qvx.zyt.BarcodeReader;
import qvx.zyt.BarcodeReaderResult;

/** Data Matrix through the Java API: off by default, read when enabled. */
class DatamatrixApiTest {
  private static final long DATAMATRIX = 0x20000;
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

  private static String fixture(String name) {
    return new File(System.getProperty("kelvro.testdata"),
        "engine/decoders/datamatrix/data/datamatrix/" + name).getPath();
  }

  @Test
  void readsADataMatrixSymbolOnlyWhenEnabled() {
    String file = fixture("dm-32x32-14.png");
    assertEquals(0, reader.readFile(file, 0));
    assertEquals(0, reader.getResultsCount(), "Data Matrix is off by default");

    reader.setReadInputTypes(DATAMATRIX);
    assertEquals(1, reader.readFile(file, 0));
    BarcodeReaderResult r = reader.getResultAt(0);
    assertEquals(DATAMATRIX, r.type);
    assertEquals("DATAMATRIX", r.typeName);
    assertEquals(1, r.direction);
    byte[] expected = "8dkrk,bNBXtEpVF2GnZCe5TZNve".getBytes(StandardCharsets.US_ASCII);
    assertEquals(new String(expected, StandardCharsets.US_ASCII), r.value.substring(0, expected.length));
    // The symbol lies inside its 14-pixel quiet zone.
    assertEquals(14, r.left, 3);
    assertEquals(14, r.top, 3);
    assertEquals(14 + 32 * 14 - 1, r.right, 3);
    assertEquals(14 + 32 * 14 - 1, r.bottom, 3);
  }

  @Test
  void keepsBytesThatAreNotUtf8() {
    reader.setReadInputTypes(DATAMATRIX);
    assertEquals(1, reader.readFile(fixture("dm-binary-3.png"), 0));
    byte[] bytes = {(byte) 0xFF, (byte) 0xFE, 0x00, (byte) 0x80, 0x41, (byte) 0xC3, 0x28, 0x7F,
        (byte) 0xE9, 0x0A};
    assertArrayEquals(bytes, reader.getResultAt(0).binaryValue);
  }
}
