package qvx.zyt.tests;

import java.awt.image.BufferedImage;
import java.io.ByteArrayOutputStream;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Locale;
import java.util.zip.DeflaterOutputStream;

/** One-page PDF files for the tests: a grey picture as an embedded image or drawn as bars. */
final class TestPdf {
  private final List<byte[]> objects = new ArrayList<>();

  private TestPdf() {}

  /** A page of width x height points with the picture at half a point per pixel. */
  static byte[] withImage(BufferedImage grey, double width, double height) {
    TestPdf pdf = new TestPdf();
    int w = grey.getWidth();
    int h = grey.getHeight();
    byte[] pixels = new byte[w * h];
    grey.getRaster().getDataElements(0, 0, w, h, pixels);
    int image = pdf.stream("/Type /XObject /Subtype /Image /Width " + w + " /Height " + h
        + " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode", deflate(pixels));
    String content = String.format(Locale.ROOT, "q %.1f 0 0 %.1f 20 20 cm /Im1 Do Q", w / 2.0,
        h / 2.0);
    return pdf.page(width, height, content, "/XObject << /Im1 " + image + " 0 R >>");
  }

  /**
   * A page whose dark runs along the picture's middle row are filled rectangles, each as tall as
   * the dark column it starts, half a point per pixel: the picture's bars as vector graphics.
   */
  static byte[] withBars(BufferedImage grey, double width, double height) {
    StringBuilder content = new StringBuilder("0 g\n");
    int row = grey.getHeight() / 2;
    double top = height - 20;
    for (int x = 0; x < grey.getWidth(); ) {
      if (!dark(grey, x, row)) {
        x++;
        continue;
      }
      int start = x;
      while (x < grey.getWidth() && dark(grey, x, row)) {
        x++;
      }
      int bottom = row;
      while (bottom + 1 < grey.getHeight() && dark(grey, start, bottom + 1)) {
        bottom++;
      }
      content.append(String.format(Locale.ROOT, "%.1f %.1f %.1f %.1f re f%n", 20 + start / 2.0,
          top - (bottom + 1) / 2.0, (x - start) / 2.0, (bottom + 1) / 2.0));
    }
    return new TestPdf().page(width, height, content.toString(), "");
  }

  private static boolean dark(BufferedImage grey, int x, int y) {
    return (grey.getRGB(x, y) & 0xFF) < 128;
  }

  private static byte[] deflate(byte[] data) {
    ByteArrayOutputStream out = new ByteArrayOutputStream();
    try (DeflaterOutputStream z = new DeflaterOutputStream(out)) {
      z.write(data);
    } catch (java.io.IOException e) {
      throw new IllegalStateException(e);
    }
    return out.toByteArray();
  }

  private int add(String body) {
    objects.add(body.getBytes(StandardCharsets.ISO_8859_1));
    return objects.size();
  }

  private int stream(String dict, byte[] data) {
    ByteArrayOutputStream b = new ByteArrayOutputStream();
    b.writeBytes(("<< " + dict + " /Length " + data.length + " >>\nstream\n")
        .getBytes(StandardCharsets.ISO_8859_1));
    b.writeBytes(data);
    b.writeBytes("\nendstream".getBytes(StandardCharsets.ISO_8859_1));
    objects.add(b.toByteArray());
    return objects.size();
  }

  /** Builds the file: catalog, page tree and the page, behind the objects added so far. */
  private byte[] page(double width, double height, String content, String resources) {
    int contents = stream("", content.getBytes(StandardCharsets.ISO_8859_1));
    // The page comes next, then the page tree and the catalog.
    int treeNumber = objects.size() + 2;
    int page = add(String.format(Locale.ROOT,
        "<< /Type /Page /Parent %d 0 R /MediaBox [0 0 %.1f %.1f] /Resources << %s >>"
            + " /Contents %d 0 R >>", treeNumber, width, height, resources, contents));
    int tree = add("<< /Type /Pages /Kids [" + page + " 0 R] /Count 1 >>");
    int catalog = add("<< /Type /Catalog /Pages " + tree + " 0 R >>");

    ByteArrayOutputStream pdf = new ByteArrayOutputStream();
    pdf.writeBytes("%PDF-1.4\n".getBytes(StandardCharsets.ISO_8859_1));
    List<Integer> offsets = new ArrayList<>();
    for (int i = 0; i < objects.size(); i++) {
      offsets.add(pdf.size());
      pdf.writeBytes(((i + 1) + " 0 obj\n").getBytes(StandardCharsets.ISO_8859_1));
      pdf.writeBytes(objects.get(i));
      pdf.writeBytes("\nendobj\n".getBytes(StandardCharsets.ISO_8859_1));
    }
    int xref = pdf.size();
    StringBuilder tail = new StringBuilder("xref\n0 " + (objects.size() + 1) + "\n");
    tail.append("0000000000 65535 f \n");
    for (int offset : offsets) {
      tail.append(String.format(Locale.ROOT, "%010d 00000 n \n", offset));
    }
    tail.append("trailer\n<< /Size ").append(objects.size() + 1).append(" /Root ")
        .append(catalog).append(" 0 R >>\nstartxref\n").append(xref).append("\n%%EOF\n");
    pdf.writeBytes(tail.toString().getBytes(StandardCharsets.ISO_8859_1));
    return pdf.toByteArray();
  }
}
