package qvx.zyt.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.File;
import java.io.IOException;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import qvx.zyt.BarcodeReader;
import qvx.zyt.BarcodeReaderResult;

/**
 * Code 128, Code 39, Code 93 and Code 11 through the Java API: type, type name and value as the
 * result object carries them (GS1 Code 128 with "[FNC1]", Code 39 with its asterisks, Code 93 with
 * its full-ASCII pairs decoded, Code 11 with its check characters), from files and from a
 * BufferedImage.
 */
class Code128To11ApiTest {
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
        "engine/decoders/linear/data/linear/" + name).getPath();
  }

  private void expectOne(int count, long type, String typeName, String value, String what) {
    assertEquals(1, count, what);
    BarcodeReaderResult r = reader.getResultAt(0);
    assertEquals(type, r.type, what);
    assertEquals(typeName, r.typeName, what);
    assertEquals(value, r.value, what);
  }

  @Test
  void everySymbologyFromFilesAndAnImage() throws IOException {
    expectOne(reader.readFile(fixture("gs1-fixed.png"), 0), 0x2, "CODE128",
        "[FNC1]01095011015300031714070410AB-123", "gs1");
    expectOne(reader.readFile(fixture("c39-code39.png"), 0), 0x8, "CODE39", "*CODE39*", "code 39");
    expectOne(reader.readFile(fixture("c93-ascii-3.png"), 0), 0x10, "CODE93",
        "abcdefghijklmnopqrstuvwxyz{|}~\u007f", "code 93");
    expectOne(reader.readBufferedImage(ImageIO.read(new File(fixture("c11-1-9.png")))), 0x20,
        "CODE11", "147-258039", "code 11 image");
  }

  @Test
  void codeSwitchesLeaveZeroBytesInTheBinaryValue() {
    // START B, A, B, CODE C, 12, 34, 56, 78, CODE B, c, d, 9, check, STOP: one byte per data
    // character, 0 for each code switch, three zeros behind.
    expectOne(reader.readFile(fixture("c128-mixed.png"), 0), 0x2, "CODE128", "AB12345678cd9",
        "mixed code sets");
    assertArrayEquals(new byte[] {'A', 'B', 0, 12, 34, 56, 78, 0, 'c', 'd', '9', 0, 0, 0},
        reader.getResultAt(0).binaryValue);
  }

  @Test
  void disabledTypesAreNotRead() {
    reader.setReadInputTypes(0x40);
    for (String name : new String[] {"c128-text.png", "c39-code39.png", "c93-test93.png",
        "c11-2-5.png"}) {
      assertEquals(0, reader.readFile(fixture(name), 0), name);
    }
  }
}
