package qvx.zyt.tests;

import qvx.zyt.BarcodeReader;

/**
 * Run in a virtual machine of its own by {@link TraceSwitchTest}: loads the library found on
 * java.library.path and starts one read of a file that does not exist.
 */
public final class TraceSwitchChild {
  private TraceSwitchChild() {}

  public static void main(String[] args) {
    BarcodeReader reader = new BarcodeReader();
    reader.initInstance("trace switch");
    int status = reader.readFile("trace-switch-missing.png", 0);
    reader.destroyInstance();
    System.exit(status == -3 ? 0 : 1);
  }
}
