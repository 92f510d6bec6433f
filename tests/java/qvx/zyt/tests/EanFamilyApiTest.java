package qvx.zyt.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.awt.Color;
import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.util.ArrayList;
import java.util.List;
import javax.imageio.ImageIO;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.api.Test;
import qvx.zyt.BarcodeReader;
import qvx.zyt.BarcodeReaderResult;

/** EAN-8, UPC-E and the EAN-13 add-ons through the Java API, each a result of its own. */
class EanFamilyApiTest {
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

  private static File fixture(String name) {
    return new File(System.getProperty("kelvro.testdata"),
        "engine/decoders/linear/data/ean/" + name);
  }

  /** The results as "type typeName value", in the reader's order. */
  private List<String> results(int count) {
    List<String> list = new ArrayList<>();
    for (int i = 0; i < count; i++) {
      BarcodeReaderResult r = reader.getResultAt(i);
      list.add(String.format("0x%x %s %s", r.type, r.typeName, r.value));
    }
    return list;
  }

  @Test
  void readsEan8UpcEAndAddOnsFromFilesAndImages() throws IOException {
    int count = reader.readFile(fixture("ean13-5901234123457+52495-gap12-0.png").getPath(), 0);
    assertEquals(List.of("0x40 EAN13 5901234123457", "0x2000 +5 52495"), results(count));
    count = reader.readFile(fixture("ean13-8712345678951+99-gapdefault-90.png").getPath(), 0);
    assertEquals(List.of("0x40 EAN13 8712345678951", "0x1000 +2 99"), results(count));
    count = reader.readFile(fixture("ean8-55123457-180.png").getPath(), 0);
    assertEquals(List.of("0x80 EAN8 55123457"), results(count));

    // UPC-E on a white margin: zint's right quiet zone alone is too narrow
    // for the reader.
    BufferedImage upcE = ImageIO.read(fixture("upce-2596655-0.png"));
    BufferedImage page = new BufferedImage(upcE.getWidth() + 40, upcE.getHeight() + 40,
        BufferedImage.TYPE_INT_RGB);
    Graphics2D g = page.createGraphics();
    g.setColor(Color.WHITE);
    g.fillRect(0, 0, page.getWidth(), page.getHeight());
    g.drawImage(upcE, 20, 20, null);
    g.dispose();
    count = reader.readBufferedImage(page);
    assertEquals(List.of("0x200000 UPC-E 2596655"), results(count));

    // Without the add-on types only the main symbol is read.
    reader.setReadInputTypes(0x40);
    count = reader.readFile(fixture("ean13-5901234123457+52495-gap12-0.png").getPath(), 0);
    assertEquals(List.of("0x40 EAN13 5901234123457"), results(count));
  }
}
