import java.io.File;
import java.io.FileDescriptor;
import java.io.FileOutputStream;
import java.io.IOException;
import java.io.PrintStream;
import java.lang.management.ManagementFactory;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.util.ArrayList;
import java.util.Arrays;
import java.util.HashSet;
import java.util.List;
import java.util.Locale;
import java.util.Set;
import qvx.zyt.BarcodeReader;
import qvx.zyt.BarcodeReaderResult;

/**
 * Reads every NAME.png of the sub-folders of a folder of real images with one reader, in one
 * virtual machine, and prints per folder how many images gave their expected text (NAME.txt),
 * the symbols reported in the folders named falsepositives-*, the reads that failed and the
 * images read per second.
 *
 * <p>The expected texts follow a convention of their own, which the comparison bridges: UPC-A
 * and UPC-E may be listed as 12-digit UPC-A (this reader gives 13 digits with a leading 0, and
 * UPC-E as its six digits and check digit); Code 39 without its asterisks; Codabar with its
 * start and stop letters; an add-on directly behind the main symbol's digits; Code 128 with its
 * function characters applied (a GS1 symbol without its leading FNC1, FNC4 as ISO 8859-1); a
 * Code 32 (Italian pharmacode) symbol, which this reader gives as its six Code 39 characters, as
 * "A" and its nine digits; a PDF417 symbol of bytes only (reported as hexadecimal digits) as the
 * text of its bytes. Texts are compared with their line ends as LF and without trailing blanks.
 *
 * <p>Options before the folder: {@code --types all|default|HEX} chooses the symbologies (all
 * by default; "default" leaves the reader's own choice untouched, so that older libraries run
 * with their defaults); {@code --dump} prints every result of every image instead of the table,
 * in the reader's order and without timing, so that two dumps compare with {@code diff}; {@code
 * --cpu} adds a line with the process CPU time spent reading.
 */
public final class BenchRealImages {
  /** Every symbology type bit. */
  private static final long ALL_TYPES = 0xFFFFFFL;
  /** All four directions. */
  private static final long ALL_DIRECTIONS = 15;

  private BenchRealImages() {}

  /** Totals of one folder. */
  private static final class Row {
    final String folder;
    int images;
    int scored;
    int correct;
    int symbols;
    int failed;
    long nanos;

    Row(String folder) {
      this.folder = folder;
    }

    boolean expectsNothing() {
      return folder.startsWith("falsepositives");
    }
  }

  /** The command line's choices. */
  private static final class Options {
    Long types = ALL_TYPES;
    boolean dump;
    boolean cpu;
    File root;
  }

  public static void main(String[] args) throws IOException {
    Options options = parse(args);
    File[] folders = options.root.listFiles(File::isDirectory);
    if (folders == null) {
      System.err.println("BenchRealImages: " + options.root + ": not a readable folder");
      System.exit(2);
    }
    Arrays.sort(folders);

    PrintStream out = new PrintStream(new FileOutputStream(FileDescriptor.out), false,
        StandardCharsets.UTF_8);
    BarcodeReader reader = new BarcodeReader();
    reader.initInstance("BenchRealImages");
    if (options.types != null) {
      reader.setReadInputTypes(options.types);
      reader.setReadInputDirections(ALL_DIRECTIONS);
    }
    if (options.dump) {
      out.println("# types " + (options.types == null ? "default"
          : "0x" + Long.toHexString(options.types).toUpperCase(Locale.ROOT)));
    }
    List<Row> rows = new ArrayList<>();
    long cpuStart = processCpuNanos();
    try {
      for (File folder : folders) {
        rows.add(readFolder(reader, folder, options.dump ? out : null));
      }
    } finally {
      reader.destroyInstance();
    }
    long cpu = processCpuNanos() - cpuStart;
    if (!options.dump) {
      print(out, rows);
    }
    if (options.cpu) {
      out.printf(Locale.ROOT, "read cpu seconds: %.3f%n", cpu / 1e9);
    }
    out.flush();
  }

  private static Options parse(String[] args) {
    Options options = new Options();
    int i = 0;
    try {
      for (; i < args.length - 1; ++i) {
        switch (args[i]) {
          case "--dump" -> options.dump = true;
          case "--cpu" -> options.cpu = true;
          case "--types" -> options.types = parseTypes(args[++i]);
          default -> throw new IllegalArgumentException(args[i]);
        }
      }
    } catch (IllegalArgumentException | ArrayIndexOutOfBoundsException e) {
      i = -1;
    }
    if (i != args.length - 1) {
      System.err.println("usage: BenchRealImages [--types all|default|HEX] [--dump] [--cpu] FOLDER");
      System.exit(2);
    }
    options.root = new File(args[i]);
    return options;
  }

  /** The type bits of a --types argument; null for the reader's defaults. */
  private static Long parseTypes(String s) {
    return switch (s) {
      case "all" -> ALL_TYPES;
      case "default" -> null;
      default -> Long.parseLong(s.startsWith("0x") ? s.substring(2) : s, 16);
    };
  }

  /** CPU time of the whole process (every thread, user and system), or 0 when unknown. */
  private static long processCpuNanos() {
    if (ManagementFactory.getOperatingSystemMXBean()
        instanceof com.sun.management.OperatingSystemMXBean os) {
      return Math.max(0, os.getProcessCpuTime());
    }
    return 0;
  }

  private static Row readFolder(BarcodeReader reader, File folder, PrintStream dump)
      throws IOException {
    Row row = new Row(folder.getName());
    File[] images = folder.listFiles((dir, name) -> name.endsWith(".png"));
    Arrays.sort(images);
    for (File image : images) {
      long start = System.nanoTime();
      int count = reader.readFile(image.getPath(), 0);
      List<BarcodeReaderResult> results = new ArrayList<>();
      for (int i = 0; i < count; i++) {
        results.add(reader.getResultAt(i));
      }
      row.nanos += System.nanoTime() - start;
      if (dump != null) {
        dump(dump, folder.getName() + "/" + image.getName(), count, results);
      }
      row.images++;
      if (count < 0) {
        row.failed++;
      } else {
        row.symbols += count;
      }
      String expected = row.expectsNothing() ? null : expectedText(image);
      if (expected != null) {
        row.scored++;
        if (matches(row.folder, expected, results)) {
          row.correct++;
        }
      }
    }
    return row;
  }

  /**
   * One line with the image's status (the result count or the failure code), then one line per
   * result with everything it carries: type name, type bit, direction, rectangle, text and raw
   * bytes (hexadecimal; "-" for none).
   */
  private static void dump(PrintStream out, String name, int count,
      List<BarcodeReaderResult> results) {
    out.print(dumpLines(name, count, results));
  }

  /** The dump lines of one image's read. */
  static String dumpLines(String name, int count, List<BarcodeReaderResult> results) {
    StringBuilder out = new StringBuilder();
    out.append(name).append("\tstatus ").append(count).append('\n');
    for (int i = 0; i < results.size(); i++) {
      BarcodeReaderResult r = results.get(i);
      out.append(name).append('\t').append(i).append('\t');
      if (r == null) {
        out.append("null\n");
        continue;
      }
      out.append(r.typeName + "\t0x" + Long.toHexString(r.type) + "\t" + r.direction + "\t"
          + r.left + "," + r.top + "," + r.right + "," + r.bottom + "\t" + escape(r.value) + "\t"
          + hex(r.binaryValue)).append('\n');
    }
    return out.toString();
  }

  /** Text on one line: backslash, tab and every control character as escapes; null as "null". */
  private static String escape(String value) {
    if (value == null) {
      return "null";
    }
    StringBuilder b = new StringBuilder(value.length());
    for (char c : value.toCharArray()) {
      if (c == '\\') {
        b.append("\\\\");
      } else if (c < 0x20 || c == 0x7F) {
        b.append(String.format(Locale.ROOT, "\\x%02X", (int) c));
      } else {
        b.append(c);
      }
    }
    return '"' + b.toString() + '"';
  }

  private static String hex(byte[] bytes) {
    if (bytes == null) {
      return "-";
    }
    StringBuilder b = new StringBuilder(2 * bytes.length + 1).append('[');
    for (byte x : bytes) {
      b.append(String.format(Locale.ROOT, "%02X", x & 0xFF));
    }
    return b.append(']').toString();
  }

  /** The text of NAME.txt beside NAME.png without its line end, or null without one. */
  private static String expectedText(File image) throws IOException {
    String name = image.getName();
    File text = new File(image.getParentFile(), name.substring(0, name.length() - 4) + ".txt");
    if (!text.isFile()) {
      return null;
    }
    String s = Files.readString(text.toPath(), StandardCharsets.UTF_8);
    while (s.endsWith("\n") || s.endsWith("\r")) {
      s = s.substring(0, s.length() - 1);
    }
    return s;
  }

  private static boolean matches(String folder, String listed, List<BarcodeReaderResult> results) {
    String expected = normalised(listed);
    Set<String> wanted = new HashSet<>();
    wanted.add(expected);
    if (folder.startsWith("ean") || folder.startsWith("upc")) {
      wanted.add("0" + expected);
    }
    if (folder.startsWith("codabar") && expected.length() >= 2) {
      wanted.add(expected.substring(1, expected.length() - 1));
    }
    for (String form : readForms(results)) {
      if (wanted.contains(normalised(form))) {
        return true;
      }
    }
    return false;
  }

  /**
   * A text with its line ends as LF and without blanks at the end of a line or line ends at its
   * end: some listed texts give LF where the symbol carries CR LF, or lose trailing blanks.
   */
  private static String normalised(String s) {
    return s.replace("\r\n", "\n").replace('\r', '\n').replaceAll("[ \t]+(?=\n|$)", "")
        .replaceAll("\n+$", "");
  }

  /** Each result's text in the listing's convention, and every main symbol with each add-on. */
  private static List<String> readForms(List<BarcodeReaderResult> results) {
    List<String> forms = new ArrayList<>();
    List<String> mains = new ArrayList<>();
    List<String> addOns = new ArrayList<>();
    for (BarcodeReaderResult r : results) {
      if (r == null || r.value == null) {
        continue;
      }
      String form = switch (r.typeName) {
        case "UPC-E" -> expandUpcE(r.value);
        case "CODE39" -> r.value.replaceAll("^\\*|\\*$", "");
        case "CODE128" -> applyCode128Functions(r.value);
        default -> r.value;
      };
      forms.add(form);
      if (r.typeName.equals("CODE39")) {
        String code32 = code32Digits(form);
        if (code32 != null) {
          forms.add(code32);
        }
      }
      if (r.typeName.equals("PDF417")) {
        forms.addAll(pdf417ByteTexts(form));
      }
      switch (r.typeName) {
        case "EAN13", "EAN8", "UPC-E" -> mains.add(form);
        case "+2", "+5" -> addOns.add(form);
        default -> { }
      }
    }
    for (String main : mains) {
      for (String addOn : addOns) {
        forms.add(main + addOn);
      }
    }
    return forms;
  }

  /**
   * Code 128 text with its function characters applied: a leading FNC1 dropped, a later one as
   * the GS1 separator 0x1D; FNC4 adds 128 to the next character, two in a row switch that on
   * for every character until the next two (where a single FNC4 leaves the next one as it is).
   * The text does not tell code set C's digit pairs, which FNC4 leaves alone, from other digits:
   * digits are taken as they are while it is switched on.
   */
  private static String applyCode128Functions(String v) {
    String fnc1 = "[FNC1]";
    String fnc4 = "[FNC4]";
    if (v.startsWith(fnc1)) {
      v = v.substring(fnc1.length());
    }
    v = v.replace(fnc1, "\u001d");
    StringBuilder out = new StringBuilder();
    boolean latched = false;
    int i = 0;
    while (i < v.length()) {
      if (v.startsWith(fnc4 + fnc4, i)) {
        latched = !latched;
        i += 2 * fnc4.length();
        continue;
      }
      boolean single = v.startsWith(fnc4, i);
      if (single) {
        i += fnc4.length();
        if (i >= v.length()) {
          break;
        }
      }
      char c = v.charAt(i++);
      boolean shifted = latched ? !single && !Character.isDigit(c) : single;
      out.append(shifted ? (char) (c + 128) : c);
    }
    return out.toString();
  }

  /** Six Code 32 characters as "A" and the nine digits they stand for, else null. */
  private static String code32Digits(String v) {
    String alphabet = "0123456789BCDFGHJKLMNPQRSTUVWXYZ";
    if (v.length() != 6) {
      return null;
    }
    long value = 0;
    for (char c : v.toCharArray()) {
      int digit = alphabet.indexOf(c);
      if (digit < 0) {
        return null;
      }
      value = value * 32 + digit;
    }
    return value < 1_000_000_000L ? String.format(Locale.ROOT, "A%09d", value) : null;
  }

  /**
   * A PDF417 symbol of bytes only comes as the hexadecimal digits of its bytes; the listing
   * has their text: the bytes read as UTF-8 and as ISO 8859-1.
   */
  private static List<String> pdf417ByteTexts(String v) {
    if (v.isEmpty() || v.length() % 2 != 0 || !v.matches("[0-9A-F]+")) {
      return List.of();
    }
    byte[] bytes = new byte[v.length() / 2];
    for (int i = 0; i < bytes.length; ++i) {
      bytes[i] = (byte) Integer.parseInt(v.substring(2 * i, 2 * i + 2), 16);
    }
    return List.of(new String(bytes, StandardCharsets.UTF_8),
        new String(bytes, StandardCharsets.ISO_8859_1));
  }

  /** UPC-E (six digits and check digit, number system 0) as 13-digit EAN-13 text. */
  private static String expandUpcE(String v) {
    if (v.length() != 7 || !v.chars().allMatch(Character::isDigit)) {
      return v;
    }
    String d = v.substring(0, 6);
    char last = d.charAt(5);
    String body = switch (last) {
      case '0', '1', '2' -> d.substring(0, 2) + last + "0000" + d.substring(2, 5);
      case '3' -> d.substring(0, 3) + "00000" + d.substring(3, 5);
      case '4' -> d.substring(0, 4) + "00000" + d.charAt(4);
      default -> d.substring(0, 5) + "0000" + last;
    };
    return "00" + body + v.charAt(6);
  }

  private static void print(PrintStream out, List<Row> rows) {
    String format = "| %-20s | %9s | %6s | %15s | %6s | %8s |%n";
    out.printf(Locale.ROOT, format, "folder", "correct", "images", "false positives",
        "failed", "images/s");
    out.printf(Locale.ROOT, "|%s|%s|%s|%s|%s|%s|%n", "-".repeat(22), "-".repeat(11),
        "-".repeat(8), "-".repeat(17), "-".repeat(8), "-".repeat(10));
    Row total = new Row("total");
    for (Row r : rows) {
      print(out, format, r);
      total.images += r.images;
      total.scored += r.scored;
      total.correct += r.correct;
      total.failed += r.failed;
      total.nanos += r.nanos;
      if (r.expectsNothing()) {
        total.symbols += r.symbols;
      }
    }
    print(out, format, total);
  }

  /**
   * One table row: the images that gave their expected text out of those that have one, and in
   * the false-positive folders (and the total) the symbols reported where none should be.
   */
  private static void print(PrintStream out, String format, Row r) {
    boolean scored = !r.expectsNothing();
    boolean falsePositives = r.expectsNothing() || r.folder.equals("total");
    out.printf(Locale.ROOT, format, r.folder, scored ? r.correct + "/" + r.scored : "-",
        String.valueOf(r.images), falsePositives ? String.valueOf(r.symbols) : "-",
        String.valueOf(r.failed), rate(r));
  }

  private static String rate(Row r) {
    if (r.nanos == 0) {
      return "-";
    }
    return String.format(Locale.ROOT, "%.1f", r.images * 1e9 / r.nanos);
  }
}
