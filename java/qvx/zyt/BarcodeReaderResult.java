package qvx.zyt;

/** One decoded symbol. Filled by the native library; the rectangle is in pixels. */
public class BarcodeReaderResult {
  /** Raw bytes of the symbol, or null when it has none. */
  public byte[] binaryValue;
  /** Decoded text; empty when the symbol has none. */
  public String value;
  /** Symbology type bit, for example 0x40 for EAN-13. */
  public long type;
  /** Symbology name, for example "EAN13". */
  public String typeName;
  /** Reading direction: 1, 2, 4 or 8. */
  public long direction;

  public long left;
  public long top;
  public long right;
  public long bottom;

  @Override
  public String toString() {
    return typeName + " " + value + " dir " + direction
        + " (" + left + "," + top + "," + right + "," + bottom + ")";
  }
}
