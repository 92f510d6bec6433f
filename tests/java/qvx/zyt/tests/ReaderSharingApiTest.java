package qvx.zyt.tests;

import static java.nio.charset.StandardCharsets.UTF_8;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.io.TempDir;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import qvx.zyt.BarcodeReader;

/**
 * What Java's own monitors, threads and copies can do to a reader: each sequence of {@link
 * ReaderSharingChild} runs in a virtual machine of its own, with the JNI checks on, and must end
 * normally with the line given here. A read never goes on with a freed reader, and never two reads
 * run on one native reader.
 *
 * <p>The first sequences read the symbol through a getRGB that waits on the reader's monitor
 * (which gives the monitor away) until another thread's call on the reader is under way: that call
 * waits for the read, then does its work; the read gives its result, fetched under the monitor as
 * the README shows. Then a copy of a reader, refused, and the release of a dropped reader.
 */
class ReaderSharingApiTest {
  private static final String PICTURE = new File(System.getProperty("kelvro.testdata"),
      "engine/reader/data/reads/ean13-5901234123457.png").getPath();
  private static final long TIMEOUT_SECONDS = 120;

  /** The child's working folder, which receives the virtual machine's report should it crash. */
  @TempDir Path folder;

  private static String jarOf(Class<?> type) throws Exception {
    return Paths.get(type.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
  }

  @ParameterizedTest(name = "{0}")
  @CsvSource(delimiter = '|', value = {
      "close        | read 1 5901234123457; other call waited true, then gave closed;"
          + " count after both -1",
      "initInstance | read 1 5901234123457; other call waited true, then gave made again;"
          + " count after both 0",
      "readFile     | read 1 5901234123457; other call waited true, then gave 1 5901234123457;"
          + " count after both 1",
      "interruptedClose | read 1; close waited true; count after both -1;"
          + " interrupted after close true",
      "closeWhileGetRgbThrows | read thrown by getRGB; close waited true; count after both -1",
      "clone        | copy refused; read 1; then -1",
      "cloneAndDrop | copy refused; original gone true; others read 20",
      "droppedDuringItsRead | read 1; alive in its read true; gone after true",
  })
  void sequenceEndsWithItsLine(String sequence, String expected) throws Exception {
    String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
    String classPath = jarOf(BarcodeReader.class) + File.pathSeparator
        + jarOf(ReaderSharingChild.class);
    Process child = new ProcessBuilder(java, "-Xcheck:jni", "-Djava.awt.headless=true",
        "-Djava.library.path=" + System.getProperty("java.library.path"), "-cp", classPath,
        ReaderSharingChild.class.getName(), sequence, PICTURE)
        .directory(folder.toFile())
        .redirectErrorStream(true)
        .redirectOutput(ProcessBuilder.Redirect.PIPE)
        .start();
    boolean ended = child.waitFor(TIMEOUT_SECONDS, TimeUnit.SECONDS);
    if (!ended) child.destroyForcibly().waitFor();
    String output = new String(child.getInputStream().readAllBytes(), UTF_8);
    assertTrue(ended, sequence + " still runs after " + TIMEOUT_SECONDS + " s: " + output);
    assertEquals(0, child.exitValue(), output);
    // A JNI warning or a stack trace would stand beside the line.
    assertEquals(expected + System.lineSeparator(), output);
  }
}
