package qvx.zyt;

import java.awt.image.BufferedImage;
import java.lang.ref.Cleaner;

/**
 * Barcode reader backed by the native Kelvro library. Call {@link #initInstance} first and
 * {@link #destroyInstance} (or {@link #close}) when done; in between, choose the scan rectangle,
 * the symbologies and the directions, read an image and fetch its results one by one.
 *
 * <p>One reader reads one image at a time: calls from several threads on the same reader take
 * turns (each native method holds the object's monitor while it runs, so {@code synchronized
 * (reader)} keeps a read and the fetch of its results together). To read in parallel, give each
 * thread its own reader. A call on the reader from inside one of its own reads (from the {@code
 * getRGB} of the image being read, for instance) is refused: it changes nothing and returns the
 * method's "no reader" status (-1, -2 for {@link #readBufferedImage}, null for {@link
 * #getResultAt}).
 *
 * <p>The native reader holds several megabytes: close it (try-with-resources) as soon as it is no
 * longer needed. A reader that is dropped without being closed is freed after the garbage
 * collector finds it unreachable.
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

  /** Deletes a native reader whose object is gone; 0 deletes nothing. */
  private static native void releaseReader(long reader);

  /** Creates the native reader. The argument only has to be a readable string. */
  public native void initInstance(String name);

  /** Deletes the native reader. Called from inside a read of this reader, it does nothing. */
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
   * Reads the pixels of an image.
   *
   * @return the number of results, -1 for a missing image, -2 without a reader, -3 or -4 when the
   *     pixels cannot be had, -5 when the read failed
   */
  public native int readBufferedImage(BufferedImage image);

  /** @return the number of results of the last read, or -1 without a reader */
  public native int getResultsCount();

  /** @return result {@code index} of the last read, or null */
  public native BarcodeReaderResult getResultAt(int index);

  /** Prints a fixed line on the process's standard output; the argument is ignored. */
  public native void callLog(int ignored);
}
