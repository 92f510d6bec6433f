package qvx.zyt.tests;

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
 * Codabar, Interleaved 2 of 5 and MSI through the Java API: type, type name and value as the
 * result object carries them (Codabar without its start and stop letters, MSI with its check
 * digit), from a file and from a BufferedImage, upright and turned.
 */
class CodabarItfMsiApiTest {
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
        "engine/decoders/linear/data/codabar-itf-msi/" + name).getPath();
  }

  private void expectOne(int count, long type, String typeName, String value, long direction,
      String what) {
    assertEquals(1, count, what);
    BarcodeReaderResult r = reader.getResultAt(0);
    assertEquals(type, r.type, what);
    assertEquals(typeName, r.typeName, what);
    assertEquals(value, r.value, what);
    assertEquals(direction, r.direction, what);
  }

  @Test
  void codabarInterleaved2of5AndMsiFromFilesAndImages() throws IOException {
    expectOne(reader.readFile(fixture("codabar-40156-0.png"), 0), 0x1, "CODABAR", "40156", 1,
        "codabar file");
    expectOne(reader.readFile(fixture("itf-1234567890-180.png"), 0), 0x200, "CODE25",
        "1234567890", 2, "itf file turned");
    expectOne(reader.readBufferedImage(ImageIO.read(new File(fixture("codabar-every-90.png")))),
        0x1, "CODABAR", "0123456789-$:/.+", 4, "codabar image turned");
    expectOne(reader.readFile(fixture("msi-12344-270.png"), 0), 0x100000, "MSI", "12344", 8,
        "msi file turned");
  }

  @Test
  void disabledTypesAreNotRead() {
    reader.setReadInputTypes(0x40);
    assertEquals(0, reader.readFile(fixture("codabar-40156-0.png"), 0));
    assertEquals(0, reader.readFile(fixture("itf-1234567890-0.png"), 0));
    assertEquals(0, reader.readFile(fixture("msi-12344-0.png"), 0));
  }
}
