import java.io.File;
import java.lang.management.ManagementFactory;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Locale;
import java.util.concurrent.atomic.AtomicInteger;
import qvx.zyt.BarcodeReader;
import qvx.zyt.BarcodeReaderResult;

/**
 * Reads every NAME.png of the sub-folders of a folder of real images with 1, 2, 4 and 8 threads,
 * one reader per thread (every symbology, all four directions), the threads taking the images
 * from one shared queue; checks that every read gives exactly what one reader alone gives and
 * prints for each thread count the images read per second and the process CPU time (a CPU /
 * wall ratio well below the thread count means threads wait). Exit status 1 when a read differs.
 *
 * <p>Usage: {@code BenchThreads [--rounds N] FOLDER}: each thread count reads the images N times
 * (default 2), so that the run is long enough to measure.
 */
public final class BenchThreads {
  private static final long ALL_TYPES = 0xFFFFFFL;
  private static final long ALL_DIRECTIONS = 15;
  private static final int[] THREADS = {1, 2, 4, 8};

  private BenchThreads() {}

  public static void main(String[] args) throws Exception {
    int rounds = 2;
    int i = 0;
    if (args.length == 3 && args[0].equals("--rounds")) {
      rounds = Integer.parseInt(args[1]);
      i = 2;
    }
    if (args.length != i + 1 || rounds < 1) {
      System.err.println("usage: BenchThreads [--rounds N] FOLDER");
      System.exit(2);
    }
    List<File> images = images(new File(args[i]));
    if (images.isEmpty()) {
      System.err.println("BenchThreads: " + args[i] + ": no images");
      System.exit(2);
    }

    String[] expected = new String[images.size()];
    BarcodeReader single = newReader();
    try {
      for (int k = 0; k < images.size(); k++) {
        expected[k] = read(single, images.get(k));
      }
    } finally {
      single.destroyInstance();
    }

    int differing = 0;
    System.out.printf(Locale.ROOT,
        "| threads | images | seconds | images/s | CPU seconds | CPU / wall | differing |%n");
    System.out.printf(Locale.ROOT,
        "|---------|--------|---------|----------|-------------|------------|-----------|%n");
    for (int threads : THREADS) {
      int total = images.size() * rounds;
      String[] got = new String[total];
      AtomicInteger next = new AtomicInteger();
      List<Thread> workers = new ArrayList<>();
      List<Throwable> failures = new ArrayList<>();
      long start = System.nanoTime();
      long cpuStart = processCpuNanos();
      for (int t = 0; t < threads; t++) {
        Thread worker = new Thread(() -> {
          BarcodeReader reader = newReader();
          try {
            for (int k; (k = next.getAndIncrement()) < total; ) {
              got[k] = read(reader, images.get(k % images.size()));
            }
          } finally {
            reader.destroyInstance();
          }
        });
        worker.setUncaughtExceptionHandler((thread, e) -> {
          synchronized (failures) {
            failures.add(e);
          }
        });
        workers.add(worker);
        worker.start();
      }
      for (Thread worker : workers) {
        worker.join();
      }
      double seconds = (System.nanoTime() - start) / 1e9;
      double cpu = (processCpuNanos() - cpuStart) / 1e9;
      int wrong = failures.size();
      for (int k = 0; k < total; k++) {
        if (got[k] == null || !got[k].equals(expected[k % images.size()])) {
          wrong++;
          if (wrong <= 5) {
            System.err.println("differs with " + threads + " threads: "
                + images.get(k % images.size()));
          }
        }
      }
      differing += wrong;
      System.out.printf(Locale.ROOT, "| %7d | %6d | %7.2f | %8.1f | %11.2f | %10.2f | %9d |%n",
          threads, total, seconds, total / seconds, cpu, cpu / seconds, wrong);
    }
    System.exit(differing == 0 ? 0 : 1);
  }

  /** CPU time of the whole process (every thread, user and system), or 0 when unknown. */
  private static long processCpuNanos() {
    if (ManagementFactory.getOperatingSystemMXBean()
        instanceof com.sun.management.OperatingSystemMXBean os) {
      return Math.max(0, os.getProcessCpuTime());
    }
    return 0;
  }

  private static BarcodeReader newReader() {
    BarcodeReader reader = new BarcodeReader();
    reader.initInstance("BenchThreads");
    reader.setReadInputTypes(ALL_TYPES);
    reader.setReadInputDirections(ALL_DIRECTIONS);
    return reader;
  }

  /** Everything the read gives, as the real-image dump writes it. */
  private static String read(BarcodeReader reader, File image) {
    int count = reader.readFile(image.getPath(), 0);
    List<BarcodeReaderResult> results = new ArrayList<>();
    for (int k = 0; k < count; k++) {
      results.add(reader.getResultAt(k));
    }
    return BenchRealImages.dumpLines(image.getName(), count, results);
  }

  private static List<File> images(File root) {
    List<File> images = new ArrayList<>();
    File[] folders = root.listFiles(File::isDirectory);
    if (folders == null) {
      return images;
    }
    Arrays.sort(folders);
    for (File folder : folders) {
      File[] files = folder.listFiles((dir, name) -> name.endsWith(".png"));
      Arrays.sort(files);
      images.addAll(Arrays.asList(files));
    }
    return images;
  }
}
