import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Locale;
import javax.imageio.ImageIO;
import qvx.zyt.BarcodeReader;

/**
 * Resident memory of repeated reads: an A4 page at the given resolution (8-bit grey, white, with
 * the symbol picture pasted near its foot, one source pixel per dpi / 150 pixels) is read N times
 * by one reader (every symbology unless --types says otherwise); the resident size (VmRSS) is
 * printed before the first read and after every 100 reads, and the peak (VmHWM) at the end. Exit
 * status 1 when the last read found nothing.
 *
 * <p>Usage: {@code BenchMemory [--dpi D] [--reads N] [--types all|default|HEX] SYMBOL.png}.
 */
public final class BenchMemory {
  private BenchMemory() {}

  public static void main(String[] args) throws IOException {
    int dpi = 300;
    int reads = 1000;
    Long types = 0xFFFFFFL;
    int i = 0;
    try {
      for (; i < args.length - 1; i += 2) {
        switch (args[i]) {
          case "--dpi" -> dpi = Integer.parseInt(args[i + 1]);
          case "--reads" -> reads = Integer.parseInt(args[i + 1]);
          case "--types" -> types = args[i + 1].equals("default") ? null
              : args[i + 1].equals("all") ? Long.valueOf(0xFFFFFFL)
              : Long.valueOf(Long.parseLong(args[i + 1].replaceFirst("^0x", ""), 16));
          default -> throw new IllegalArgumentException(args[i]);
        }
      }
    } catch (RuntimeException e) {
      i = -1;
    }
    if (i != args.length - 1 || dpi < 72 || dpi > 1200 || reads < 1) {
      System.err.println(
          "usage: BenchMemory [--dpi D] [--reads N] [--types all|default|HEX] SYMBOL.png");
      System.exit(2);
    }
    BufferedImage symbol = ImageIO.read(new File(args[i]));
    if (symbol == null) {
      System.err.println("BenchMemory: " + args[i] + ": not a readable image");
      System.exit(2);
    }
    int width = (int) Math.round(210 / 25.4 * dpi);
    int height = (int) Math.round(297 / 25.4 * dpi);
    byte[] page = page(symbol, width, height, Math.max(1, dpi / 150));

    BarcodeReader reader = new BarcodeReader();
    reader.initInstance("BenchMemory");
    if (types != null) {
      reader.setReadInputTypes(types);
    }
    System.out.printf(Locale.ROOT, "page %d x %d (%d dpi), %d reads%n", width, height, dpi, reads);
    System.out.printf(Locale.ROOT, "before the reads: RSS %d kB%n", status("VmRSS"));
    int count = 0;
    try {
      for (int r = 1; r <= reads; r++) {
        count = reader.readRGBImageBuffer(page, width, height, 8);
        if (r % 100 == 0 || r == reads) {
          System.out.printf(Locale.ROOT, "after %4d reads: RSS %d kB (results %d)%n", r,
              status("VmRSS"), count);
        }
      }
    } finally {
      reader.destroyInstance();
    }
    System.out.printf(Locale.ROOT, "peak RSS %d kB%n", status("VmHWM"));
    System.exit(count > 0 ? 0 : 1);
  }

  /** White page with the symbol pasted near its bottom right, each pixel scale x scale. */
  private static byte[] page(BufferedImage symbol, int width, int height, int scale) {
    byte[] page = new byte[width * height];
    java.util.Arrays.fill(page, (byte) 255);
    int x0 = width * 2 / 3 - symbol.getWidth() * scale / 2;
    int y0 = height * 4 / 5;
    for (int y = 0; y < symbol.getHeight() * scale && y0 + y < height; y++) {
      for (int x = 0; x < symbol.getWidth() * scale && x0 + x < width; x++) {
        int rgb = symbol.getRGB(x / scale, y / scale);
        int grey = ((rgb >> 16 & 255) * 30 + (rgb >> 8 & 255) * 59 + (rgb & 255) * 11) / 100;
        page[(y0 + y) * width + x0 + x] = (byte) grey;
      }
    }
    return page;
  }

  /** A field of /proc/self/status in kB, or -1. */
  private static long status(String field) throws IOException {
    for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
      if (line.startsWith(field + ":")) {
        return Long.parseLong(line.replaceAll("[^0-9]", ""));
      }
    }
    return -1;
  }
}
