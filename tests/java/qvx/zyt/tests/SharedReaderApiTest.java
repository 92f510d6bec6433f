package qvx.zyt.tests;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.List;
import java.util.Objects;
import java.util.concurrent.ConcurrentLinkedQueue;
import java.util.stream.Stream;
import org.junit.jupiter.api.AfterEach;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.BeforeEach;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.ValueSource;
import qvx.zyt.BarcodeReader;
import qvx.zyt.BarcodeReaderResult;

/**
 * One reader shared by several threads: the calls take turns, so every read gives what one reader
 * alone gives for its picture, and a read and the fetch of its results held together with {@code
 * synchronized (reader)} belong to each other.
 */
class SharedReaderApiTest {
  /** The first symbol picture of every fixture folder. */
  private static final List<String> IMAGES = new ArrayList<>();
  /** What one reader alone gives for each picture: its status, then each result. */
  private static final List<String> EXPECTED = new ArrayList<>();

  private BarcodeReader shared;

  @BeforeAll
  static void readEachAlone() throws IOException {
    try (Stream<Path> folders = Files.find(Path.of(System.getProperty("kelvro.testdata")),
        Integer.MAX_VALUE, (p, a) -> a.isDirectory() && p.getParent().endsWith("data"))) {
      for (Path folder : folders.filter(Files::isDirectory).sorted().toList()) {
        File[] pngs = folder.toFile().listFiles((d, name) -> name.endsWith(".png"));
        if (pngs != null && pngs.length > 0) {
          Arrays.sort(pngs);
          IMAGES.add(pngs[0].getPath());
        }
      }
    }
    try (BarcodeReader alone = newReader()) {
      for (String image : IMAGES) {
        EXPECTED.add(readAndFetch(alone, image));
      }
    }
  }

  private static BarcodeReader newReader() {
    BarcodeReader reader = new BarcodeReader();
    reader.initInstance("shared");
    reader.setReadInputTypes(0xFFFFFFL);
    return reader;
  }

  private static String readAndFetch(BarcodeReader reader, String image) {
    synchronized (reader) {
      int status = reader.readFile(image, 0);
      StringBuilder out = new StringBuilder().append(status);
      for (int i = 0; i < status; i++) {
        BarcodeReaderResult r = reader.getResultAt(i);
        out.append('\n').append(r == null ? "missing" : r.toString());
      }
      return out.toString();
    }
  }

  private static int countOf(String fetched) {
    return Integer.parseInt(fetched.split("\n", 2)[0]);
  }

  @BeforeEach
  void create() {
    shared = newReader();
  }

  @AfterEach
  void close() {
    shared.close();
  }

  @ParameterizedTest
  @ValueSource(ints = {2, 8})
  void threadsSharingAReaderReadWhatOneReaderReads(int threads) throws InterruptedException {
    long symbols = EXPECTED.stream().filter(e -> countOf(e) > 0).count();
    assertTrue(IMAGES.size() >= 4 && symbols >= 4, "the fixtures hold symbols: " + EXPECTED);

    // Each thread reads every picture once, from a picture of its own on,
    // alternating plain reads (whose status is the count) with reads whose
    // results are fetched under the reader's monitor.
    ConcurrentLinkedQueue<String> wrong = new ConcurrentLinkedQueue<>();
    ConcurrentLinkedQueue<Throwable> failures = new ConcurrentLinkedQueue<>();
    List<Thread> running = new ArrayList<>();
    for (int t = 0; t < threads; t++) {
      int first = t * 3;
      Thread thread = new Thread(() -> {
        for (int n = 0; n < IMAGES.size(); n++) {
          int i = (first + n) % IMAGES.size();
          String image = IMAGES.get(i);
          if (n % 2 == 0) {
            int status = shared.readFile(image, 0);
            if (status != countOf(EXPECTED.get(i))) wrong.add(image + ": " + status);
          } else {
            String fetched = readAndFetch(shared, image);
            if (!Objects.equals(fetched, EXPECTED.get(i))) wrong.add(image + ": " + fetched);
          }
        }
      });
      thread.setUncaughtExceptionHandler((th, e) -> failures.add(e));
      running.add(thread);
      thread.start();
    }
    for (Thread thread : running) thread.join();
    assertEquals(List.of(), List.copyOf(failures));
    assertEquals(List.of(), List.copyOf(wrong));
  }
}
