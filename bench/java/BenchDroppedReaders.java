import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import java.util.Locale;
import qvx.zyt.BarcodeReader;

/**
 * Resident memory of readers dropped without destroyInstance: N readers (default 2000) each read
 * a white 64 x 64 picture once and are dropped; every K readers (default 20) the garbage collector
 * runs. The resident size (VmRSS) is printed before the first reader, every 100 readers, and after
 * a few collections at the end, with the peak (VmHWM).
 *
 * <p>Usage: {@code BenchDroppedReaders [--readers N] [--every K]}.
 */
public final class BenchDroppedReaders {
  private BenchDroppedReaders() {}

  public static void main(String[] args) throws IOException, InterruptedException {
    int readers = 2000;
    int every = 20;
    try {
      if (args.length % 2 != 0) throw new IllegalArgumentException();
      for (int i = 0; i < args.length; i += 2) {
        switch (args[i]) {
          case "--readers" -> readers = Integer.parseInt(args[i + 1]);
          case "--every" -> every = Integer.parseInt(args[i + 1]);
          default -> throw new IllegalArgumentException(args[i]);
        }
      }
      if (readers < 1 || every < 1) throw new IllegalArgumentException();
    } catch (RuntimeException e) {
      System.err.println("usage: BenchDroppedReaders [--readers N] [--every K]");
      System.exit(2);
    }
    byte[] pixels = new byte[64 * 64];
    Arrays.fill(pixels, (byte) 255);
    for (int i = 0; i < every; i++) readOnce(pixels);
    collect();
    long start = status("VmRSS");
    System.out.printf(Locale.ROOT, "%d readers, a collection every %d%n", readers, every);
    System.out.printf(Locale.ROOT, "before the readers: RSS %d kB%n", start);
    long began = System.nanoTime();
    for (int i = 1; i <= readers; i++) {
      readOnce(pixels);
      if (i % every == 0) System.gc();
      if (i % 100 == 0 || i == readers) {
        long now = status("VmRSS");
        System.out.printf(Locale.ROOT, "after %5d readers: RSS %d kB (%+d)%n", i, now, now - start);
      }
    }
    double seconds = (System.nanoTime() - began) / 1e9;
    collect();
    long end = status("VmRSS");
    System.out.printf(Locale.ROOT, "after the last collections: RSS %d kB (%+d)%n", end,
        end - start);
    System.out.printf(Locale.ROOT, "peak RSS %d kB; %.1f s, %.1f ms per reader%n",
        status("VmHWM"), seconds, seconds * 1000 / readers);
  }

  /** One reader that reads the picture once and is dropped. */
  private static void readOnce(byte[] pixels) {
    BarcodeReader reader = new BarcodeReader();
    reader.initInstance("BenchDroppedReaders");
    reader.readRGBImageBuffer(pixels, 64, 64, 8);
  }

  /** A few collections, with time for the release actions that they start. */
  private static void collect() throws InterruptedException {
    for (int i = 0; i < 3; i++) {
      System.gc();
      Thread.sleep(50);
    }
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
