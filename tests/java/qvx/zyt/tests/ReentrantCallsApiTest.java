package qvx.zyt.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;

import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import qvx.zyt.BarcodeReader;

/**
 * Calls on a reader from inside one of its own reads: readBufferedImage calls the image's getRGB,
 * which may call the reader back. Such calls are refused with the method's "no reader" status and
 * change nothing; the read goes on with its reader, which stays usable afterwards.
 */
class ReentrantCallsApiTest {
  private static final String DIGITS = "5901234123457";
  private static String fixture;
  private static BufferedImage code;

  private BarcodeReader reader;

  @BeforeAll
  static void loadFixture() throws IOException {
    fixture = new File(System.getProperty("kelvro.testdata"),
        "engine/reader/data/reads/ean13-5901234123457.png")
        .getPath();
    BufferedImage source = ImageIO.read(new File(fixture));
    code = new BufferedImage(source.getWidth(), source.getHeight(), BufferedImage.TYPE_INT_RGB);
    Graphics2D g = code.createGraphics();
    g.drawImage(source, 0, 0, null);
    g.dispose();
  }

  @BeforeEach
  void create() {
    reader = new BarcodeReader();
    reader.initInstance("test");
    reader.setReadInputTypes(0x40);
  }

  @AfterEach
  void destroy() {
    reader.close();
  }

  /** The fixture's symbol, whose getRGB first runs the given calls. */
  private static BufferedImage callingBack(Runnable calls) {
    BufferedImage image = new BufferedImage(code.getWidth(), code.getHeight(),
        BufferedImage.TYPE_INT_RGB) {
      @Override
      public int[] getRGB(int x, int y, int w, int h, int[] out, int offset, int scan) {
        calls.run();
        return code.getRGB(x, y, w, h, out, offset, scan);
      }
    };
    return image;
  }

  private void expectTheSymbol() {
    assertEquals(1, reader.getResultsCount());
    assertEquals(DIGITS, reader.getResultAt(0).value);
  }

  @Test
  void destroyInstanceFromGetRgbLeavesTheReaderToTheRead() {
    assertEquals(1, reader.readBufferedImage(callingBack(reader::destroyInstance)));
    expectTheSymbol();
    // The reader was not destroyed: it still reads, and closes once.
    assertEquals(1, reader.readFile(fixture, 0));
    reader.close();
    assertEquals(-1, reader.getResultsCount());
  }

  @Test
  void readsAndResultsFromGetRgbAreRefused() {
    List<Object> answers = new ArrayList<>();
    BufferedImage inner = callingBack(() -> {});
    BufferedImage image = callingBack(() -> {
      answers.add(reader.readFile(fixture, 0));
      answers.add(reader.readRGBImageBuffer(new byte[16], 4, 4, 8));
      answers.add(reader.readBufferedImage(inner));
      answers.add(reader.getResultsCount());
      answers.add(reader.getResultAt(0));
    });
    assertEquals(1, reader.readFile(fixture, 0));
    assertEquals(1, reader.readBufferedImage(image));
    assertEquals(List.of(-1, -1, -2, -1), answers.subList(0, 4));
    assertNull(answers.get(4));
    expectTheSymbol();
  }

  @Test
  void settersFromGetRgbChangeNothing() {
    BufferedImage image = callingBack(() -> {
      reader.setReadInputTypes(0x80000);
      reader.setReadInputDirections(0);
      reader.setActiveScanRectangle(0, 0, 2, 2);
    });
    assertEquals(1, reader.readBufferedImage(image));
    expectTheSymbol();
    // Any of the settings (QR Code only, no direction, a 2 x 2 crop) would
    // leave the symbol unread.
    assertEquals(1, reader.readBufferedImage(code));
  }

  @Test
  void initInstanceFromGetRgbKeepsTheReader() {
    // QR Code only: the symbol is not read, by this reader.
    reader.setReadInputTypes(0x80000);
    BufferedImage image = callingBack(() -> reader.initInstance("replacement"));
    assertEquals(0, reader.readBufferedImage(image));
    // A new reader, with its default types, would read it.
    assertEquals(0, reader.readBufferedImage(code));
  }

  @Test
  void anotherReaderServesCallsFromGetRgb() {
    int[] inner = new int[1];
    try (BarcodeReader other = new BarcodeReader()) {
      other.initInstance("other");
      BufferedImage image = callingBack(() -> {
        inner[0] = other.readFile(fixture, 0);
        other.close();
      });
      assertEquals(1, reader.readBufferedImage(image));
      assertEquals(1, inner[0]);
      assertEquals(-1, other.getResultsCount(), "closed from inside the read");
    }
  }
}
