import java.io.File;
import java.io.PrintStream;
import java.nio.charset.StandardCharsets;
import qvx.zyt.BarcodeReader;
import qvx.zyt.BarcodeReaderResult;

/**
 * Reads the barcodes of the first page of each image file named on the command line and prints
 * one line per symbol:
 *
 * <pre>path TAB typeName TAB value TAB direction TAB left,top,right,bottom</pre>
 *
 * In the value, a backslash, tab, carriage return and line feed are written as {@code \\},
 * {@code \t}, {@code \r} and {@code \n}, so that every symbol stays on one line. A file that
 * cannot be read gets a message on standard error; the program then goes on with the next file
 * and exits with status 1 at the end.
 */
public final class ReadBarcodes {
  /** Every symbology the library reads. */
  private static final long ALL_TYPES = 0x3F32FBL;

  private ReadBarcodes() {}

  public static void main(String[] args) {
    if (args.length == 0) {
      System.err.println("usage: ReadBarcodes FILE...");
      System.exit(2);
    }
    PrintStream out = new PrintStream(System.out, false, StandardCharsets.UTF_8);
    BarcodeReader reader = new BarcodeReader();
    reader.initInstance("ReadBarcodes");
    int failures = 0;
    try {
      reader.setReadInputTypes(ALL_TYPES);
      for (String path : args) {
        if (!read(reader, path, out)) {
          failures++;
        }
      }
    } finally {
      reader.destroyInstance();
      out.flush();
    }
    System.exit(failures == 0 ? 0 : 1);
  }

  /** Prints the symbols of one file; false, with a message, when the file cannot be read. */
  private static boolean read(BarcodeReader reader, String path, PrintStream out) {
    File file = new File(path);
    if (!file.isFile() || !file.canRead()) {
      System.err.println("ReadBarcodes: " + path + ": no such readable file");
      return false;
    }
    int count = reader.readFile(path, 0);
    if (count < 0) {
      System.err.println("ReadBarcodes: " + path + ": cannot read the image (status " + count + ")");
      return false;
    }
    for (int i = 0; i < count; i++) {
      BarcodeReaderResult r = reader.getResultAt(i);
      if (r != null) {
        out.println(path + '\t' + r.typeName + '\t' + escape(r.value) + '\t' + r.direction + '\t'
            + r.left + ',' + r.top + ',' + r.right + ',' + r.bottom);
      }
    }
    return true;
  }

  private static String escape(String value) {
    if (value == null) {
      return "";
    }
    StringBuilder b = new StringBuilder(value.length());
    for (char c : value.toCharArray()) {
      switch (c) {
        case '\\' -> b.append("\\\\");
        case '\t' -> b.append("\\t");
        case '\r' -> b.append("\\r");
        case '\n' -> b.append("\\n");
        default -> b.append(c);
      }
    }
    return b.toString();
  }
}
