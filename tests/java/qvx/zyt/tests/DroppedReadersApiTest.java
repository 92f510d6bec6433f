package qvx.zyt.tests;

import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Arrays;
import org.junit.jupiter.api.Tag;
import org.junit.jupiter.api.Test;
import qvx.zyt.BarcodeReader;

/**
 * Readers dropped without destroyInstance are freed once the garbage collector finds them
 * unreachable: 2,000 readers that read once each (some megabytes of native storage apiece) leave
 * the resident size within 100 MB of where it started after a few collections. Runs in a virtual
 * machine of its own (tag "memory"), so that nothing else moves the resident size.
 */
@Tag("memory")
class DroppedReadersApiTest {
  private static final int READERS = 2000;
  /** Readers dropped between collections. */
  private static final int BATCH = 20;
  private static final long BOUND_KB = 100 * 1024;
  /** Far beyond what the readers of one batch hold: readers are not being freed at all. */
  private static final long RUNAWAY_KB = 1024 * 1024;

  private static long residentKb() throws IOException {
    for (String line : Files.readAllLines(Path.of("/proc/self/status"))) {
      if (line.startsWith("VmRSS:")) return Long.parseLong(line.replaceAll("[^0-9]", ""));
    }
    throw new IllegalStateException("no VmRSS in /proc/self/status");
  }

  private static void readOnce(byte[] pixels) {
    BarcodeReader reader = new BarcodeReader();
    reader.initInstance("dropped");
    reader.readRGBImageBuffer(pixels, 64, 64, 8);
  }

  /** A few collections, with time for the release actions that they start. */
  private static void collect() throws InterruptedException {
    for (int i = 0; i < 3; i++) {
      System.gc();
      Thread.sleep(50);
    }
  }

  @Test
  void droppedReadersAreFreed() throws Exception {
    byte[] pixels = new byte[64 * 64];
    Arrays.fill(pixels, (byte) 255);
    // The library's and the virtual machine's own first-use storage comes
    // before the start is measured.
    for (int i = 0; i < BATCH; i++) readOnce(pixels);
    collect();
    long start = residentKb();
    for (int i = 1; i <= READERS; i++) {
      readOnce(pixels);
      if (i % BATCH == 0) {
        System.gc();
        long grown = residentKb() - start;
        assertTrue(grown < RUNAWAY_KB, "after " + i + " readers the resident size grew by "
            + grown + " kB: dropped readers are not freed");
      }
    }
    collect();
    long grown = residentKb() - start;
    assertTrue(grown < BOUND_KB, "2,000 dropped readers left " + grown + " kB");
  }
}
