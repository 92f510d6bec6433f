// The JPEG decoder on bytes in memory: the planar and the 32-bit output of
// the coder, and the image's JPEG load (grey when the last byte is odd).
#include <cstddef>
#include <cstdint>

#include "CWBlock.h"
#include "CWImage2.h"
#include "CWJPEGCoder.h"
#include "CWJPEGMemFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CWBlock bytes;
  if (size > 0 && !bytes.Append(data, uint32_t(size))) return 0;
  CWJPEGCoder coder;
  BITMAPINFOHEADER header;
  {
    CWJPEGMemFile file(&bytes);
    CWBlock planes;
    coder.DecodeToYv12(&file, &planes, &header, 1);
  }
  {
    CWJPEGMemFile file(&bytes);
    CWBlock pixels;
    coder.DecodeToBgra(&file, &pixels, &header, 0);
  }
  CWImage2 image;
  image.LoadJpeg(&bytes, size > 0 ? data[size - 1] & 1 : 0);
  return 0;
}
