package qvx.zyt;

import java.awt.image.BufferedImage;
import java.lang.ref.Cleaner;

/**
 * Barcode reader backed by the native Kelvro library. Call {@link #initInstance} first and
 * {@link #destroyInstance} (or {@link #close}) when done; in between, choose the scan rectangle,
 * the symbologies and the directions, read an image and fetch its results one by one.
 *
 * <p>One reader reads one image at a time: calls from several threads on the same reader take
 * turns. Each native method holds the object's monitor while it runs, so {@code synchronized
 * (reader)} keeps a read and the fetch of its results together. A call also waits while another
 * thread's call on the reader is still running, even when that call has given the monitor away
 * (a {@code getRGB} that calls {@code reader.wait()}): it waits in {@code reader.wait()} itself,
 * and the call it waited for ends with {@code reader.notifyAll()}, which code waiting on the
 * reader's monitor sees as any other wake-up. An interrupt does not end such a wait; the thread is
 * interrupted again once its call has its turn. In particular {@link #close} from another thread
 * waits for a read in progress and frees the native reader after it. To read in parallel, give
 * each thread its own reader. A call on the reader from inside one of its own reads by the same
 * thread (from the {@code getRGB} of the image being read, for instance) is refused: it changes
 * nothing and returns the method's "no reader" status (-1, -2 for {@link #readBufferedImage},
 * null for {@link #getResultAt}).
 *
 * <p>The native reader holds several megabytes: close it (try-with-resources) as soon as it is no
 * longer needed. A reader that is dropped without being closed is freed after the garbage
 * collector finds it unreachable. A reader cannot be copied: {@link #clone} is refused.
 */
public class BarcodeReader implements AutoCloseable {
  static {
    System.loadLibrary("Kelvro");
  }

  /** Frees the native readers of objects dropped without destroyInstance. */
  private static final Cleaner CLEANER = Cleaner.create();

  /** Address of the native reader; 0 while the object holds none. */
  private long m_nRF;

  /** Frees the native reader once this object is unreachable. */
  private final ReaderRelease m_release = new ReaderRelease();

  /**
   * Set by the native methods while one of them runs: which thread's call holds the reader (0 when
   * none). Read and written only under the object's monitor.
   */
  private long m_nCaller;

  /** Calls of other threads waiting for the one that holds the reader; under the monitor too. */
  private int m_nWaiting;

  public BarcodeReader() {
    CLEANER.register(this, m_release);
  }

  /**
   * The release action of a reader object. It must not refer to the object itself, so it keeps its
   * own copy of the native reader's address, which initInstance and destroyInstance keep equal to
   * m_nRF.
   */
  private static final class ReaderRelease implements Runnable {
    private long m_reader;

    @Override
    public void run() {
      long reader = m_reader;
      m_reader = 0;
      releaseReader(reader);
    }
  }

  /**
   * Refused: a copy would share the native reader with this object, and each would free it.
   * (Kept overridable so that subclasses still compile; a subclass that copies itself through
   * {@code super.clone()} is refused all the same.)
   *
   * @throws CloneNotSupportedException always
   */
  @Override
  protected Object clone() throws CloneNotSupportedException {
    throw new CloneNotSupportedException("a BarcodeReader cannot be copied: make a new one");
  }

  /** Deletes a native reader whose object is gone; 0 deletes nothing. */
  private static native void releaseReader(long reader);

  /** Creates the native reader. The argument only has to be a readable string. */
  public native void initInstance(String name);

  /**
   * Deletes the native reader. Called from inside a read of this reader, it does nothing; called
   * from another thread while a read runs, it waits for the read to end.
   */
  public native void destroyInstance();

  /** Deletes the native reader, as {@link #destroyInstance} does; calling it again does nothing. */
  @Override
  public void close() {
    destroyInstance();
  }

  /** Crop applied to every image but PDF pages; all zero means the whole image. */
  public native void setActiveScanRectangle(int left, int top, int right, int bottom);

  /** Enabled symbologies as a set of type bits (the low 32 bits count). */
  public native void setReadInputTypes(long types);

  /**
   * Scan directions (the low 32 bits count): 1 left to right, 2 right to left, 4 top to bottom, 8
   * bottom to top.
   */
  public native void setReadInputDirections(long directions);

  /**
   * Reads one page of an image file.
   *
   * @return the number of results, -1 without a reader, -2 when the path cannot be had (null,
   *     holding a NUL character, or naming a folder, a FIFO, a device or anything else that is not
   *     a regular file), -3 when the read failed
   */
  public native int readFile(String path, int page);

  /**
   * Reads packed pixel rows: 8 bits grey, or 16, 24, 32 bits colour. A positive height means the
   * top row comes first, a negative one the bottom row.
   *
   * @return the number of results, -1 without a reader, -2 for a missing, empty or too short
   *     array, -3 when the read failed
   */
  public native int readRGBImageBuffer(byte[] pixels, int width, int height, int bitsPerPixel);

  /**
   * Reads the pixels of an image. The alpha byte of each pixel is dropped: a transparent pixel
   * reads as its colour, for most pictures black (a transparent pixel is often 0x00000000). Draw a
   * picture with transparency on white first:
   *
   * <pre>{@code
   * BufferedImage opaque = new BufferedImage(w, h, BufferedImage.TYPE_INT_RGB);
   * opaque.createGraphics().drawImage(picture, 0, 0, Color.WHITE, null);
   * }</pre>
   *
   * @return the number of results, -1 for a missing image, -2 without a reader, -3 or -4 when the
   *     pixels cannot be had, -5 when the read failed
   */
  public native int readBufferedImage(BufferedImage image);

  /**
   * The number of results that the reader keeps: those of the last read that processed a
   * picture. A read that gives 0 or more has replaced them; a read that failed (a negative status)
   * before any of its pictures was processed (a file or page that cannot be had or decoded, a
   * buffer or image that is refused) leaves those of an earlier read in place. Check the read's
   * status before fetching. (A PDF page that cannot be rendered gives -3 but keeps the results of
   * its embedded images, which were read first.)
   *
   * @return the number of results kept, or -1 without a reader
   */
  public native int getResultsCount();

  /**
   * Result {@code index} of those the reader keeps: after a failed read (negative status), still
   * those of the read before it (see {@link #getResultsCount}).
   *
   * @return the result, or null for an index outside [0, count) or without a reader
   */
  public native BarcodeReaderResult getResultAt(int index);

  /** Prints a fixed line on the process's standard output; the argument is ignored. */
  public native void callLog(int ignored);
}
