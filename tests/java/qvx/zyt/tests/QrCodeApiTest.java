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

/** A QR Code symbol read through the Java API with QR Code as the only type. */
class QrCodeApiTest {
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

  @Test
  void readsAQrCodeSymbol() {
    String text = "Gr\u00fc\u00dfe aus Kelvro, 2 + 2 = 4";
    String file = new File(System.getProperty("kelvro.testdata"),
        "engine/decoders/qr/data/qr-reads/qrencode-v4-5ppm.png")
        .getPath();
    reader.setReadInputTypes(0x80000);
    assertEquals(1, reader.readFile(file, 0));
    BarcodeReaderResult r = reader.getResultAt(0);
    assertEquals(0x80000, r.type);
    assertEquals("QRCODE", r.typeName);
    assertEquals(text, r.value);
    assertArrayEquals(text.getBytes(StandardCharsets.UTF_8), r.binaryValue);
    assertEquals(1, r.direction);
    // 4 modules of quiet zone at 5 pixels per module, 33 modules a side: the
    // symbol from pixel 20 to 185, left and top moved out by a module, right
    // and bottom at the centre of the module beyond the last one.
    assertEquals(15, r.left, 2);
    assertEquals(15, r.top, 2);
    assertEquals(187, r.right, 3);
    assertEquals(187, r.bottom, 3);
  }
}
