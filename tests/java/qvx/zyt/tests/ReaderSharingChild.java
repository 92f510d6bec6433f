package qvx.zyt.tests;

import java.awt.Graphics2D;
import java.awt.image.BufferedImage;
import java.io.File;
import java.lang.ref.WeakReference;
import java.util.function.Function;
import java.util.function.UnaryOperator;
import javax.imageio.ImageIO;
import qvx.zyt.BarcodeReader;
import qvx.zyt.BarcodeReaderResult;

/**
 * Run in a virtual machine of its own by {@link ReaderSharingApiTest}: one sequence of calls that
 * once ended the process (a getRGB that waits on the reader's monitor while another thread uses
 * the reader, a copy of a reader), named by the first argument; the second is the picture of an
 * EAN-13 symbol. Prints one line that tells what each call gave.
 */
public final class ReaderSharingChild {
  private ReaderSharingChild() {}

  /** A reader subclass that copies itself, as a caller may write one. */
  static final class Twin extends BarcodeReader implements Cloneable {
    @Override
    public Twin clone() {
      try {
        return (Twin) super.clone();
      } catch (CloneNotSupportedException e) {
        return null;
      }
    }
  }

  private static String picture;
  private static BufferedImage symbol;

  public static void main(String[] args) throws Exception {
    picture = args[1];
    BufferedImage source = ImageIO.read(new File(picture));
    symbol = new BufferedImage(source.getWidth(), source.getHeight(), BufferedImage.TYPE_INT_RGB);
    Graphics2D g = symbol.createGraphics();
    g.drawImage(source, 0, 0, null);
    g.dispose();
    String line = switch (args[0]) {
      case "close" -> whileGetRgbWaits(r -> {
        r.close();
        return "closed";
      });
      case "initInstance" -> whileGetRgbWaits(r -> {
        r.initInstance("again");
        return "made again";
      });
      case "readFile" -> whileGetRgbWaits(ReaderSharingChild::readAndFetch);
      case "interruptedClose" -> interruptedCloseWhileGetRgbWaits();
      case "closeWhileGetRgbThrows" -> closeWhileGetRgbThrows();
      case "clone" -> cloneAndClose();
      case "cloneAndDrop" -> cloneAndDrop();
      case "droppedDuringItsRead" -> droppedDuringItsRead();
      default -> throw new IllegalArgumentException(args[0]);
    };
    System.out.println(line);
  }

  private static BarcodeReader newReader() {
    BarcodeReader reader = new BarcodeReader();
    reader.initInstance("shared");
    reader.setReadInputTypes(0x40);
    return reader;
  }

  /** A read of the file and the fetch of its first result, kept together under the monitor. */
  private static String readAndFetch(BarcodeReader reader) {
    synchronized (reader) {
      int status = reader.readFile(picture, 0);
      BarcodeReaderResult first = status > 0 ? reader.getResultAt(0) : null;
      return status + " " + (first == null ? "-" : first.value);
    }
  }

  /**
   * A picture of the symbol's size whose getRGB takes its pixels from {@code source}, hands them to
   * {@code then} and returns what that returns.
   */
  private static BufferedImage withGetRgb(BufferedImage source, UnaryOperator<int[]> then) {
    return new BufferedImage(symbol.getWidth(), symbol.getHeight(), BufferedImage.TYPE_INT_RGB) {
      @Override
      public int[] getRGB(int x, int y, int w, int h, int[] out, int offset, int scan) {
        return then.apply(source.getRGB(x, y, w, h, out, offset, scan));
      }
    };
  }

  /**
   * The symbol, whose getRGB starts the other thread and waits on the reader's monitor (giving it
   * away) until that thread waits too, or has ended; {@code waited} then tells which.
   */
  private static BufferedImage waitingInGetRgb(BarcodeReader reader, Thread other,
      boolean[] waited) {
    return withGetRgb(symbol, pixels -> {
      synchronized (reader) {
        other.start();
        try {
          while (other.getState() != Thread.State.WAITING
              && other.getState() != Thread.State.TERMINATED) {
            reader.wait(5);
          }
        } catch (InterruptedException e) {
          throw new IllegalStateException(e);
        }
        waited[0] = other.getState() == Thread.State.WAITING;
      }
      return pixels;
    });
  }

  /**
   * Another thread's call on the reader while the read's getRGB waits on the monitor. The read and
   * the fetch of its result are held together under the monitor, as the README shows; then the
   * reader's count after both calls.
   */
  private static String whileGetRgbWaits(Function<BarcodeReader, String> call)
      throws InterruptedException {
    BarcodeReader reader = newReader();
    String[] answer = new String[1];
    Thread other = new Thread(() -> answer[0] = call.apply(reader));
    boolean[] waited = new boolean[1];
    BufferedImage image = waitingInGetRgb(reader, other, waited);
    String read;
    synchronized (reader) {
      int status = reader.readBufferedImage(image);
      BarcodeReaderResult first = status > 0 ? reader.getResultAt(0) : null;
      read = status + " " + (first == null ? "-" : first.value);
    }
    other.join();
    String line = "read " + read + "; other call waited " + waited[0] + ", then gave " + answer[0]
        + "; count after both " + reader.getResultsCount();
    reader.close();
    return line;
  }

  /**
   * A close that waits for the read is interrupted: it waits on, closes after the read, and its
   * thread is interrupted again when close returns.
   */
  private static String interruptedCloseWhileGetRgbWaits() throws InterruptedException {
    BarcodeReader reader = newReader();
    boolean[] interruptedAfter = new boolean[1];
    Thread closer = new Thread(() -> {
      reader.close();
      interruptedAfter[0] = Thread.currentThread().isInterrupted();
    });
    boolean[] waited = new boolean[1];
    BufferedImage waiting = waitingInGetRgb(reader, closer, waited);
    BufferedImage image = withGetRgb(waiting, pixels -> {
      closer.interrupt();
      // Time for the interrupt to reach the closer's wait while the read runs.
      synchronized (reader) {
        try {
          reader.wait(50);
        } catch (InterruptedException e) {
          throw new IllegalStateException(e);
        }
      }
      return pixels;
    });
    int status = reader.readBufferedImage(image);
    closer.join();
    return "read " + status + "; close waited " + waited[0] + "; count after both "
        + reader.getResultsCount() + "; interrupted after close " + interruptedAfter[0];
  }

  /**
   * A close that waits for the read, whose getRGB then throws: the exception reaches the read's
   * caller, and the close goes on after the read.
   */
  private static String closeWhileGetRgbThrows() throws InterruptedException {
    BarcodeReader reader = newReader();
    Thread closer = new Thread(reader::close);
    boolean[] waited = new boolean[1];
    BufferedImage waiting = waitingInGetRgb(reader, closer, waited);
    BufferedImage image = withGetRgb(waiting, pixels -> {
      throw new IllegalStateException("thrown by getRGB");
    });
    String read;
    try {
      read = "gave " + reader.readBufferedImage(image);
    } catch (IllegalStateException e) {
      read = e.getMessage();
    }
    closer.join();
    return "read " + read + "; close waited " + waited[0] + "; count after both "
        + reader.getResultsCount();
  }

  /** A copy is refused; the reader reads on and closes once. */
  private static String cloneAndClose() {
    Twin reader = new Twin();
    reader.initInstance("x");
    Twin copy = reader.clone();
    String line = "copy " + (copy == null ? "refused" : "made") + "; read "
        + reader.readFile(picture, 0);
    reader.close();
    if (copy != null) copy.close();
    reader.close();
    return line + "; then " + reader.getResultsCount();
  }

  /** Collections until the object behind {@code dropped} is gone, and its release has run. */
  private static void collectUntilGone(WeakReference<?> dropped) throws InterruptedException {
    for (int i = 0; i < 100 && dropped.get() != null; i++) {
      System.gc();
      Thread.sleep(10);
    }
    System.gc();
    Thread.sleep(100);
  }

  /**
   * The original is dropped and freed by the collector; a copy, if one were made, would read on with
   * what the original's release freed. Then other readers read, in memory the release gave back.
   */
  private static String cloneAndDrop() throws InterruptedException {
    Twin reader = new Twin();
    reader.initInstance("x");
    Twin copy = reader.clone();
    reader.readFile(picture, 0);
    WeakReference<Twin> dropped = new WeakReference<>(reader);
    reader = null;
    collectUntilGone(dropped);
    int reads = 0;
    for (int i = 0; i < 20; i++) {
      try (BarcodeReader other = newReader()) {
        reads += other.readFile(picture, 0);
      }
    }
    String line = "copy " + (copy == null ? "refused" : "made") + "; original gone "
        + (dropped.get() == null) + "; others read " + reads;
    if (copy != null) line += "; copy read " + copy.readFile(picture, 0);
    return line;
  }

  /**
   * A reader that nothing but its running read refers to: collections from inside the read leave
   * it (the read's native frame holds it), and it is freed after.
   */
  private static String droppedDuringItsRead() throws InterruptedException {
    WeakReference<?>[] held = new WeakReference<?>[1];
    boolean[] aliveInRead = new boolean[1];
    BufferedImage image = withGetRgb(symbol, pixels -> {
      for (int i = 0; i < 5; i++) {
        System.gc();
        try {
          Thread.sleep(20);
        } catch (InterruptedException e) {
          throw new IllegalStateException(e);
        }
      }
      aliveInRead[0] = held[0].get() != null;
      return pixels;
    });
    int status = readDropped(image, held);
    collectUntilGone(held[0]);
    return "read " + status + "; alive in its read " + aliveInRead[0] + "; gone after "
        + (held[0].get() == null);
  }

  /** Reads with a new reader that only the read itself refers to. */
  private static int readDropped(BufferedImage image, WeakReference<?>[] held) {
    BarcodeReader reader = newReader();
    held[0] = new WeakReference<>(reader);
    return reader.readBufferedImage(image);
  }
}
