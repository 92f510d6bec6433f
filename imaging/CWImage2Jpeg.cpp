// CWImage2's JPEG loader: the own decoder's 32-bit output written straight
// into the image's pixel block and header.
#include "CWImage2.h"

#include "CWJPEGCoder.h"
#include "CWJPEGMemFile.h"

int CWImage2::LoadJpeg(CWBlock* jpegBytes, int32_t grey) {
  CWJPEGMemFile file(jpegBytes);
  return LoadJpeg(&file, grey);
}

int CWImage2::LoadJpeg(IWJPEGFile* stream, int32_t grey) {
  CWJPEGCoder coder;
  if (!coder.DecodeToBgra(stream, &m_pixels, &m_header, grey)) {
    // The decode may have resized the block and rewritten the header: leave
    // no row table or size describing pixels that are not there.
    MakeEmpty();
    return -1;
  }
  BuildRowTable();
  return 0;
}
