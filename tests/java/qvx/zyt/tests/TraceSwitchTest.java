package qvx.zyt.tests;

import static java.nio.charset.StandardCharsets.ISO_8859_1;
import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.File;
import java.io.IOException;
import java.net.URISyntaxException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.nio.file.Paths;
import java.util.Set;
import java.util.regex.Pattern;
import java.util.stream.Collectors;
import java.util.stream.Stream;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.io.TempDir;
import qvx.zyt.BarcodeReader;

/**
 * The trace switch next to the library. Each case copies the built library into a folder of its
 * own and loads the copy in a new virtual machine, which runs one read ({@link TraceSwitchChild}):
 * the library looks for its switch only when it is loaded.
 */
class TraceSwitchTest {
  private static final String LIBRARY = System.mapLibraryName("Kelvro");
  /** A trace line of the read's start: header "date|time|thread|", then the message. */
  private static final Pattern READ_START =
      Pattern.compile("(?m)^\\d{2}/\\d{2}/\\d{4}\\|\\d{2}:\\d{2}:\\d{2}:\\d{3}\\|\\d+\\|711001\\. ");

  @TempDir Path folder;

  private static Path builtLibrary() {
    for (String dir : System.getProperty("java.library.path").split(File.pathSeparator)) {
      Path candidate = Paths.get(dir, LIBRARY);
      if (Files.isRegularFile(candidate)) return candidate;
    }
    throw new IllegalStateException(LIBRARY + " is not on java.library.path");
  }

  private static String jarOf(Class<?> type) throws URISyntaxException {
    return Paths.get(type.getProtectionDomain().getCodeSource().getLocation().toURI()).toString();
  }

  /** Copies the library into the folder and runs one read in a virtual machine that loads it. */
  private void loadCopyAndRead() throws Exception {
    Files.copy(builtLibrary(), folder.resolve(LIBRARY));
    String java = Paths.get(System.getProperty("java.home"), "bin", "java").toString();
    String classPath =
        jarOf(BarcodeReader.class) + File.pathSeparator + jarOf(TraceSwitchChild.class);
    Process child =
        new ProcessBuilder(java, "-Djava.awt.headless=true", "-Djava.library.path=" + folder,
                "-cp", classPath, TraceSwitchChild.class.getName())
            .redirectErrorStream(true)
            .start();
    String output = new String(child.getInputStream().readAllBytes(), ISO_8859_1);
    assertEquals(0, child.waitFor(), output);
  }

  private Set<String> filesInFolder() throws IOException {
    try (Stream<Path> files = Files.list(folder)) {
      return files.map(f -> f.getFileName().toString()).collect(Collectors.toSet());
    }
  }

  @Test
  void switchFileNextToTheLibraryReceivesTheTrace() throws Exception {
    Path trace = folder.resolve(LIBRARY + ".trace");
    Files.createFile(trace);
    loadCopyAndRead();
    String text = Files.readString(trace, ISO_8859_1);
    assertTrue(READ_START.matcher(text).find(), text);
    assertTrue(text.endsWith("\r\n"), text);
  }

  @Test
  void traceIsAppendedToWhatTheSwitchFileHolds() throws Exception {
    Path trace = folder.resolve(LIBRARY + ".trace");
    Files.writeString(trace, "kept\r\n", ISO_8859_1);
    loadCopyAndRead();
    String text = Files.readString(trace, ISO_8859_1);
    assertTrue(text.startsWith("kept\r\n"), text);
    assertTrue(READ_START.matcher(text).find(), text);
  }

  @Test
  void withoutTheSwitchNothingIsWritten() throws Exception {
    loadCopyAndRead();
    assertEquals(Set.of(LIBRARY), filesInFolder());
  }

  @Test
  void switchNamedWithoutTheLibraryExtensionDoesNothing() throws Exception {
    Path wrong = folder.resolve("libKelvro.trace");
    Files.createFile(wrong);
    loadCopyAndRead();
    assertEquals(Set.of(LIBRARY, "libKelvro.trace"), filesInFolder());
    assertEquals(0, Files.size(wrong));
  }
}
