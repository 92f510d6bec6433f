package qvx.zyt;

import java.awt.image.BufferedImage;

/**
 * Barcode reader backed by the native Kelvro library. Call {@link #initInstance} first and
 * {@link #destroyInstance} when done; in between, choose the scan rectangle, the symbologies and
 * the directions, read an image and fetch its results one by one.
 */
public class BarcodeReader {
  static {
    System.loadLibrary("Kelvro");
  }

  /** Address of the native reader; 0 while the object holds none. */
  private long m_nRF;

  /** Creates the native reader. The argument only has to be a readable string. */
  public native void initInstance(String name);

  /** Deletes the native reader. */
  public native void destroyInstance();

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
   * @return the number of results, -1 without a reader, -2 when the path cannot be had, -3 when
   *     the read failed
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
