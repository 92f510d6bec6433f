package qvx.zyt.tests;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.charset.StandardCharsets;
import java.nio.file.Path;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import qvx.zyt.BarcodeReader;
import qvx.zyt.BarcodeReaderResult;

/** PDF417 through the Java API: off by default, read in each turn when enabled. */
class Pdf417ApiTest {
  private static final long PDF417 = 0x40000;
  private static final int MARGIN = 30;
  private static final String MIXED = "Mixed text: 12 Apples & 7 pears, $3.50/kg!";

  @TempDir Path dir;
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

  /** The zint-drawn symbol on a white page with a margin, as a PNG file. */
  private String onPage(String name, BufferedImage[] symbolOut) throws IOException {
    BufferedImage symbol =
        ImageIO.read(new File(System.getProperty("kelvro.testdata"),
            "engine/decoders/pdf417/data/pdf417/" + name));
    BufferedImage page = new BufferedImage(symbol.getWidth() + 2 * MARGIN,
        symbol.getHeight() + 2 * MARGIN, BufferedImage.TYPE_BYTE_GRAY);
    Graphics2D g = page.createGraphics();
    g.setColor(Color.WHITE);
    g.fillRect(0, 0, page.getWidth(), page.getHeight());
    g.drawImage(symbol, MARGIN, MARGIN, null);
    g.dispose();
    symbolOut[0] = symbol;
    File file = dir.resolve(name).toFile();
    assertTrue(ImageIO.write(page, "png", file));
    return file.getPath();
  }

  private static void near(long expected, long actual, String what) {
    assertTrue(Math.abs(expected - actual) <= 12, what + ": " + actual + " for " + expected);
  }

  @Test
  void readsATextSymbolInEachTurnOnlyWhenEnabled() throws IOException {
    String[] files = {"mixed-0.png", "mixed-90.png", "mixed-180.png", "mixed-270.png"};
    long[] directions = {1, 4, 2, 8};
    // The text's UTF-16 units, little-endian, and a terminating zero.
    byte[] units = (MIXED + "\0").getBytes(StandardCharsets.UTF_16LE);
    for (int i = 0; i < files.length; i++) {
      BufferedImage[] symbol = new BufferedImage[1];
      String file = onPage(files[i], symbol);
      reader.setReadInputTypes(0xF0FFFF);
      assertEquals(0, reader.readFile(file, 0), files[i] + ": PDF417 is off by default");

      reader.setReadInputTypes(PDF417);
      assertEquals(1, reader.readFile(file, 0), files[i]);
      BarcodeReaderResult r = reader.getResultAt(0);
      assertEquals(PDF417, r.type, files[i]);
      assertEquals("PDF417", r.typeName, files[i]);
      assertEquals(MIXED, r.value, files[i]);
      assertArrayEquals(units, r.binaryValue, files[i]);
      assertEquals(directions[i], r.direction, files[i]);
      near(MARGIN, r.left, files[i] + " left");
      near(MARGIN, r.top, files[i] + " top");
      near(MARGIN + symbol[0].getWidth() - 1, r.right, files[i] + " right");
      near(MARGIN + symbol[0].getHeight() - 1, r.bottom, files[i] + " bottom");
    }
  }

  @Test
  void aSymbolOfBytesGivesTheirHexadecimalDigitsAndTheBytes() throws IOException {
    String file = onPage("bytes-0.png", new BufferedImage[1]);
    reader.setReadInputTypes(PDF417);
    assertEquals(1, reader.readFile(file, 0));
    BarcodeReaderResult r = reader.getResultAt(0);
    byte[] bytes = new byte[40];
    StringBuilder hex = new StringBuilder();
    for (int k = 0; k < bytes.length; k++) {
      bytes[k] = (byte) (0x80 + k);
      hex.append(String.format("%02X", 0x80 + k));
    }
    assertEquals(hex.toString(), r.value);
    assertArrayEquals(bytes, r.binaryValue);
  }
}
