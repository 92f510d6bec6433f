package qvx.zyt.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.function.ToIntFunction;
import javax.imageio.IIOImage;
import javax.imageio.ImageIO;
import javax.imageio.ImageWriter;
import javax.imageio.stream.ImageOutputStream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import qvx.zyt.BarcodeReader;
import qvx.zyt.BarcodeReaderResult;

/**
 * Reading barcodes through the Java API from image files of several formats, PDF pages, raw
 * buffers and BufferedImages. Every picture shows the fixture's EAN-13 symbol.
 */
class ReadEntriesApiTest {
  private static final String DIGITS = "5901234123457";
  private static BufferedImage code;

  @TempDir Path dir;
  private BarcodeReader reader;

  @BeforeAll
  static void loadFixture() throws IOException {
    File fixture = new File(System.getProperty("kelvro.testdata"),
        "engine/reader/data/reads/ean13-5901234123457.png");
    code = grey(ImageIO.read(fixture), 0, 0, 0, 0);
  }

  @BeforeEach
  void create() {
    reader = new BarcodeReader();
    reader.initInstance("test");
  }

  @AfterEach
  void destroy() {
    reader.destroyInstance();
  }

  /** A grey picture with the source drawn at (x, y) on white, grown by (right, bottom). */
  private static BufferedImage grey(BufferedImage source, int x, int y, int right, int bottom) {
    BufferedImage out = new BufferedImage(x + source.getWidth() + right,
        y + source.getHeight() + bottom, BufferedImage.TYPE_BYTE_GRAY);
    Graphics2D g = out.createGraphics();
    g.setColor(Color.WHITE);
    g.fillRect(0, 0, out.getWidth(), out.getHeight());
    g.drawImage(source, x, y, null);
    g.dispose();
    return out;
  }

  private static BufferedImage white(int width, int height) {
    return grey(new BufferedImage(1, 1, BufferedImage.TYPE_BYTE_GRAY), 0, 0, width - 1,
        height - 1);
  }

  private static BufferedImage convert(BufferedImage source, int type) {
    BufferedImage out = new BufferedImage(source.getWidth(), source.getHeight(), type);
    Graphics2D g = out.createGraphics();
    g.drawImage(source, 0, 0, null);
    g.dispose();
    return out;
  }

  private String write(String name, BufferedImage image, String format) throws IOException {
    File file = dir.resolve(name).toFile();
    assertTrue(ImageIO.write(image, format, file), format);
    return file.getPath();
  }

  private String write(String name, byte[] bytes) throws IOException {
    return Files.write(dir.resolve(name), bytes).toString();
  }

  private String writeTiff(String name, BufferedImage... pages) throws IOException {
    File file = dir.resolve(name).toFile();
    ImageWriter writer = ImageIO.getImageWritersByFormatName("tiff").next();
    try (ImageOutputStream out = ImageIO.createImageOutputStream(file)) {
      writer.setOutput(out);
      writer.prepareWriteSequence(null);
      for (BufferedImage page : pages) {
        writer.writeToSequence(new IIOImage(page, null, null), null);
      }
      writer.endWriteSequence();
    } finally {
      writer.dispose();
    }
    return file.getPath();
  }

  private List<BarcodeReaderResult> results(int count) {
    List<BarcodeReaderResult> list = new ArrayList<>();
    for (int i = 0; i < count; i++) {
      list.add(reader.getResultAt(i));
    }
    return list;
  }

  /** The read found the fixture's symbol exactly once; returns its result. */
  private BarcodeReaderResult readOnce(int count, String what) {
    assertEquals(1, count, what + ": " + results(Math.max(count, 0)));
    BarcodeReaderResult r = reader.getResultAt(0);
    assertNotNull(r, what);
    assertEquals("EAN13", r.typeName, what);
    assertEquals(0x40, r.type, what);
    assertEquals(DIGITS, r.value, what);
    return r;
  }

  @Test
  void readsTheSymbolFromEachFileFormat() throws IOException {
    BufferedImage blank = white(code.getWidth(), code.getHeight());
    String tiff = writeTiff("pages.tif", blank, blank, code);
    String fixture = new File(System.getProperty("kelvro.testdata"),
        "engine/reader/data/reads/ean13-5901234123457.png").getPath();

    readOnce(reader.readFile(fixture, 0), "png");
    readOnce(reader.readFile(write("code.jpg", code, "jpg"), 0), "jpg");
    readOnce(reader.readFile(write("CODE.JPG", code, "jpg"), 0), "JPG");
    readOnce(reader.readFile(write("code.bmp", code, "bmp"), 0), "bmp");
    readOnce(reader.readFile(write("code.gif", code, "gif"), 0), "gif");
    readOnce(reader.readFile(tiff, 2), "tiff page 2");
    assertEquals(0, reader.readFile(tiff, 0), "tiff page 0 is blank");
    assertEquals(-3, reader.readFile(tiff, 3), "tiff page 3 does not exist");
  }

  @Test
  void pdfSymbolIsFoundOnceWhetherEmbeddedOrDrawn() throws IOException {
    String image = write("image.pdf", TestPdf.withImage(code, 300, 200));
    String bars = write("bars.pdf", TestPdf.withBars(code, 300, 200));

    BarcodeReaderResult fromImage = readOnce(reader.readFile(image, 0), "embedded image");
    BarcodeReaderResult fromBars = readOnce(reader.readFile(bars, 0), "vector bars");
    // Both results are the rendered page's, in 300 dpi pixels of the same drawing.
    assertTrue(Math.abs(fromImage.left - fromBars.left) <= 8, fromImage + " / " + fromBars);
    assertTrue(Math.abs(fromImage.right - fromBars.right) <= 8, fromImage + " / " + fromBars);

    assertEquals(-3, reader.readFile(image, 1));
    assertEquals(1, reader.getResultsCount(), "a page outside keeps the results");
  }

  @Test
  void pdfIgnoresTheScanRectangle() throws IOException {
    String image = write("image.pdf", TestPdf.withImage(code, 300, 200));
    reader.setActiveScanRectangle(0, 0, 10, 10);
    readOnce(reader.readFile(image, 0), "pdf with a scan rectangle");
  }

  @Test
  void transparentPngReadsAsWhite() throws IOException {
    BufferedImage clear = new BufferedImage(200, 100, BufferedImage.TYPE_INT_ARGB);
    assertEquals(0, reader.readFile(write("clear.png", clear, "png"), 0));

    // Opaque black bars on a transparent black background: only the
    // whitened background gives the bars their contrast.
    BufferedImage bars = new BufferedImage(code.getWidth(), code.getHeight(),
        BufferedImage.TYPE_INT_ARGB);
    for (int y = 0; y < code.getHeight(); y++) {
      for (int x = 0; x < code.getWidth(); x++) {
        bars.setRGB(x, y, (code.getRGB(x, y) & 0xFF) < 128 ? 0xFF000000 : 0x00000000);
      }
    }
    readOnce(reader.readFile(write("bars.png", bars, "png"), 0), "transparent background");
    // The whitening belongs to the "png" extension: the same file under
    // another name reads its transparent pixels as black.
    Files.copy(dir.resolve("bars.png"), dir.resolve("bars.img"));
    assertEquals(0, reader.readFile(dir.resolve("bars.img").toString(), 0));
  }

  @Test
  void bufferedImageReadsTransparentPixelsAsTheirColourUnlessDrawnOnWhite() {
    // Opaque black bars on transparent black, as in the file above.
    BufferedImage picture = new BufferedImage(code.getWidth(), code.getHeight(),
        BufferedImage.TYPE_INT_ARGB);
    for (int y = 0; y < code.getHeight(); y++) {
      for (int x = 0; x < code.getWidth(); x++) {
        picture.setRGB(x, y, (code.getRGB(x, y) & 0xFF) < 128 ? 0xFF000000 : 0x00000000);
      }
    }
    assertEquals(0, reader.readBufferedImage(picture));
    // The two lines that the README gives.
    int w = picture.getWidth();
    int h = picture.getHeight();
    BufferedImage opaque = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
    opaque.createGraphics().drawImage(picture, 0, 0, Color.WHITE, null);
    readOnce(reader.readBufferedImage(opaque), "drawn on white");
  }

  @Test
  void eightBitBuffersListTopOrBottomRowFirst() {
    // The symbol in the top third of the picture.
    BufferedImage tall = grey(code, 0, 0, 0, 2 * code.getHeight());
    int w = tall.getWidth();
    int h = tall.getHeight();
    byte[] topFirst = new byte[w * h];
    tall.getRaster().getDataElements(0, 0, w, h, topFirst);
    byte[] bottomFirst = new byte[w * h];
    for (int y = 0; y < h; y++) {
      System.arraycopy(topFirst, y * w, bottomFirst, (h - 1 - y) * w, w);
    }

    BarcodeReaderResult top = readOnce(reader.readRGBImageBuffer(topFirst, w, h, 8), "height > 0");
    assertTrue(top.bottom < h / 3 + 4, top.toString());
    BarcodeReaderResult same =
        readOnce(reader.readRGBImageBuffer(bottomFirst, w, -h, 8), "height < 0");
    assertEquals(top.top, same.top);
    assertEquals(top.bottom, same.bottom);
    BarcodeReaderResult turned =
        readOnce(reader.readRGBImageBuffer(bottomFirst, w, h, 8), "bottom rows as top rows");
    assertTrue(turned.top > 2 * h / 3 - 4, turned.toString());
  }

  @Test
  void readFailingBeforeProcessingKeepsTheResults() throws IOException {
    byte[] pixels = new byte[code.getWidth() * code.getHeight()];
    code.getRaster().getDataElements(0, 0, code.getWidth(), code.getHeight(), pixels);
    BarcodeReaderResult first = readOnce(reader.readRGBImageBuffer(pixels, code.getWidth(),
        code.getHeight(), 8), "8-bit buffer");
    String pdf = write("one.pdf", TestPdf.withBars(code, 300, 200));

    assertEquals(-3, reader.readRGBImageBuffer(pixels, code.getWidth(), code.getHeight(), 1));
    assertEquals(-3, reader.readFile(dir.resolve("none.png").toString(), 0));
    assertEquals(-3, reader.readFile(dir.resolve("none.jpg").toString(), 0));
    assertEquals(-3, reader.readFile(pdf, 1));
    assertEquals(-3, reader.readFile(pdf, -1));
    BarcodeReaderResult kept = readOnce(reader.getResultsCount(), "after the failed reads");
    assertEquals(first.left, kept.left);
    assertEquals(first.bottom, kept.bottom);
  }

  @Test
  void bufferedImagesOfRgbAndGreyTypes() {
    for (int type : new int[] {BufferedImage.TYPE_INT_RGB, BufferedImage.TYPE_BYTE_GRAY,
        BufferedImage.TYPE_3BYTE_BGR, BufferedImage.TYPE_INT_ARGB}) {
      readOnce(reader.readBufferedImage(convert(code, type)), "BufferedImage type " + type);
    }
  }

  /** The fixture with its dark pixels in one colour and its light ones in another. */
  private static BufferedImage coloured(int dark, int light) {
    BufferedImage out =
        new BufferedImage(code.getWidth(), code.getHeight(), BufferedImage.TYPE_INT_RGB);
    for (int y = 0; y < code.getHeight(); y++) {
      for (int x = 0; x < code.getWidth(); x++) {
        out.setRGB(x, y, (code.getRGB(x, y) & 0xFF) < 128 ? dark : light);
      }
    }
    return out;
  }

  @Test
  void bufferedImageColoursAreReadAsBlueGreenRed() {
    // Grey is (red + 2 green + blue) / 4: pure green is 127, pure blue and
    // pure red 63. Blue or red bars on green are dark bars on a lighter
    // ground; green bars on blue are light bars on a dark ground, which no
    // symbology reads.
    int green = 0x00FF00;
    int blue = 0x0000FF;
    int red = 0xFF0000;
    readOnce(reader.readBufferedImage(coloured(blue, green)), "blue bars on green");
    readOnce(reader.readBufferedImage(coloured(red, green)), "red bars on green");
    assertEquals(0, reader.readBufferedImage(coloured(green, blue)), "green bars on blue");
    assertEquals(0, reader.readBufferedImage(coloured(green, red)), "green bars on red");
  }

  @Test
  void bufferWithoutPixelsIsReadAsAnEmptyPicture() {
    byte[] pixels = new byte[code.getWidth() * code.getHeight()];
    code.getRaster().getDataElements(0, 0, code.getWidth(), code.getHeight(), pixels);
    // width, height, bits per pixel
    int[][] buffers = {{0, code.getHeight(), 8}, {code.getWidth(), 0, 8},
        {0, -code.getHeight(), 8}, {0, code.getHeight(), 24}, {code.getWidth(), 0, 32}};
    for (int[] b : buffers) {
      readOnce(reader.readRGBImageBuffer(pixels, code.getWidth(), code.getHeight(), 8), "buffer");
      String what = b[0] + "x" + b[1] + "x" + b[2];
      assertEquals(0, reader.readRGBImageBuffer(pixels, b[0], b[1], b[2]), what);
      assertEquals(0, reader.getResultsCount(), what + " clears the results");
    }
  }

  @Test
  void scanRectangleCropsAndResultsAreRelativeToIt() throws IOException {
    int x = 240;
    int y = 160;
    BufferedImage page = grey(code, x, y, 300, 200);
    int w = page.getWidth();
    int h = page.getHeight();
    byte[] pixels = new byte[w * h];
    page.getRaster().getDataElements(0, 0, w, h, pixels);
    String png = write("page.png", page, "png");
    String jpg = write("page.jpg", page, "jpg");
    BufferedImage rgb = convert(page, BufferedImage.TYPE_INT_RGB);

    List<ToIntFunction<BarcodeReader>> reads = List.of(
        r -> r.readFile(png, 0),
        r -> r.readFile(jpg, 0),
        r -> r.readRGBImageBuffer(pixels, w, h, 8),
        r -> r.readBufferedImage(rgb));
    String[] names = {"png", "jpg", "8-bit buffer", "BufferedImage"};
    int left = x - 40;
    int top = y - 40;
    for (int i = 0; i < reads.size(); i++) {
      reader.setActiveScanRectangle(0, 0, 0, 0);
      BarcodeReaderResult whole = readOnce(reads.get(i).applyAsInt(reader), names[i]);
      reader.setActiveScanRectangle(left, top, x + code.getWidth() + 40, y + code.getHeight() + 40);
      BarcodeReaderResult part = readOnce(reads.get(i).applyAsInt(reader), names[i] + " cropped");
      assertEquals(whole.left - left, part.left, names[i]);
      assertEquals(whole.top - top, part.top, names[i]);
      assertEquals(whole.right - left, part.right, names[i]);
      assertEquals(whole.bottom - top, part.bottom, names[i]);

      // A rectangle beside the symbol sees none of it.
      reader.setActiveScanRectangle(0, 0, x - 10, h);
      assertEquals(0, reads.get(i).applyAsInt(reader), names[i] + " beside");
    }
  }
}
