package qvx.zyt.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTimeoutPreemptively;

import java.awt.image.BufferedImage;
import java.io.File;
import java.nio.file.Path;
import java.time.Duration;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import qvx.zyt.BarcodeReader;

/** The native methods' return codes, through the real virtual machine and libKelvro.so. */
class BarcodeReaderApiTest {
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

  /** An image that claims another size than it has. */
  private static BufferedImage claiming(int width, int height) {
    return new BufferedImage(1, 1, BufferedImage.TYPE_INT_RGB) {
      @Override
      public int getWidth() {
        return width;
      }

      @Override
      public int getHeight() {
        return height;
      }
    };
  }

  @Test
  void newReaderHasNoResults() {
    assertEquals(0, reader.getResultsCount());
    assertNull(reader.getResultAt(0));
    assertNull(reader.getResultAt(-1));
  }

  @Test
  void withoutAReaderEveryCallReportsIt() {
    BarcodeReader none = new BarcodeReader();
    BufferedImage image = new BufferedImage(4, 4, BufferedImage.TYPE_INT_RGB);
    assertEquals(-1, none.readFile("a.png", 0));
    assertEquals(-1, none.readRGBImageBuffer(new byte[16], 4, 4, 8));
    assertEquals(-2, none.readBufferedImage(image));
    assertEquals(-1, none.getResultsCount());
    assertNull(none.getResultAt(0));
    none.setActiveScanRectangle(0, 0, 10, 10);
    none.setReadInputTypes(0x40);
    none.setReadInputDirections(1);

    // A string whose characters cannot be had creates nothing.
    none.initInstance(null);
    assertEquals(-1, none.getResultsCount());
  }

  @Test
  void destroyedReaderIsNotReachedAgain() {
    reader.destroyInstance();
    assertEquals(-1, reader.getResultsCount());
    assertEquals(-1, reader.readFile("a.png", 0));
    assertNull(reader.getResultAt(0));
    reader.destroyInstance();

    reader.initInstance("again");
    reader.initInstance("and again");
    assertEquals(0, reader.getResultsCount());
  }

  @Test
  void readFileCodes() {
    assertEquals(-2, reader.readFile(null, 0));
    String missing = System.getProperty("kelvro.testdata") + "/does-not-exist.png";
    assertEquals(-3, reader.readFile(missing, 0));
    assertEquals(0, reader.getResultsCount());
  }

  /**
   * A path with a NUL character (the file system would see the text before it, another file) and
   * a path naming a FIFO without a writer, a device or a folder are refused as paths that cannot be
   * had, at once, and the results of the last read stay.
   */
  @Test
  void pathsNamingNoFileToReadAreRefusedAtOnce(@TempDir Path dir) throws Exception {
    String fixture =
        new File(System.getProperty("kelvro.testdata"),
            "engine/reader/data/reads/ean13-5901234123457.png").getPath();
    assertEquals(1, reader.readFile(fixture, 0));
    String[] paths = {fixture + "\0.pdf", fixture + "\0", dir.toString(), "/dev/zero",
        fifo(dir, "x.png"), fifo(dir, "x.pdf"), fifo(dir, "x.jpg"), fifo(dir, "x.ocr")};
    for (String path : paths) {
      assertEquals(-2,
          assertTimeoutPreemptively(Duration.ofSeconds(10), () -> reader.readFile(path, 0)),
          path);
      assertEquals(1, reader.getResultsCount(), path);
    }
  }

  private static String fifo(Path dir, String name) throws Exception {
    String path = dir.resolve(name).toString();
    Process mkfifo = new ProcessBuilder("mkfifo", path).inheritIO().start();
    assertEquals(0, mkfifo.waitFor(), "mkfifo " + path);
    return path;
  }

  @Test
  void readBufferCodes() {
    assertEquals(-2, reader.readRGBImageBuffer(null, 4, 4, 8));
    assertEquals(-2, reader.readRGBImageBuffer(new byte[0], 4, 4, 8));
    assertEquals(-2, reader.readRGBImageBuffer(new byte[15], 4, 4, 8));
    assertEquals(-2, reader.readRGBImageBuffer(new byte[47], 4, -4, 24));
    assertEquals(-2, reader.readRGBImageBuffer(new byte[100], 65536, 65536, 8));
    assertEquals(-2, reader.readRGBImageBuffer(new byte[100], Integer.MAX_VALUE, Integer.MAX_VALUE, 32));
    // 1 bit per pixel cannot be converted: the read fails.
    assertEquals(-3, reader.readRGBImageBuffer(new byte[2], 4, 4, 1));
  }

  @Test
  void readBufferedImageCodes() {
    assertEquals(-1, reader.readBufferedImage(null));
    assertEquals(-4, reader.readBufferedImage(claiming(65536, 65536)));
    assertEquals(-4, reader.readBufferedImage(claiming(Integer.MAX_VALUE, Integer.MAX_VALUE)));
    assertEquals(-4, reader.readBufferedImage(claiming(0, 10)));
  }

  @Test
  void exceptionOfTheImageReachesTheCaller() {
    BufferedImage failing = new BufferedImage(2, 2, BufferedImage.TYPE_INT_RGB) {
      @Override
      public int getWidth() {
        throw new IllegalStateException("no width");
      }
    };
    assertThrows(IllegalStateException.class, () -> reader.readBufferedImage(failing));
    // getRGB of a 1 x 1 image asked for 3 x 3 pixels raises.
    assertThrows(ArrayIndexOutOfBoundsException.class,
        () -> reader.readBufferedImage(claiming(3, 3)));
    assertEquals(0, reader.getResultsCount());
  }
}
