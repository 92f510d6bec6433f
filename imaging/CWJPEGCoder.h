// Decodes a JPEG stream read through an IWJPEGFile with libjpeg, either to
// planar "YV12" planes (luminance, then Cb and Cr at half size) or to a
// bottom-up 32-bit BGRA picture.
#pragma once

#include "WinTypes.h"

#include <cstdint>

class CWBlock;
class IWJPEGFile;

class CWJPEGCoder {
public:
  // biCompression of the planar output: the characters "YV12".
  static constexpr DWORD kYv12 = 0x32315659;
  // Most scans a stream may hold. A progressive stream needs about ten;
  // each scan is a pass over the whole picture, so a stream of thousands of
  // (even empty) scans would cost minutes. A stream with more fails.
  static constexpr int kMaxScans = 256;

  CWJPEGCoder() = default;
  virtual ~CWJPEGCoder() = default;

  // Both decodes fail on a picture beyond the pixel budget (PixelBudget.h),
  // found from the header before any pixel memory is taken, and on a stream
  // of more than kMaxScans scans, found as the scans are read.

  // Planar output: a block of (w * h * 3) / 2 bytes holding the luminance
  // plane (w * h, top row first), then Cb and Cr ((w / 2) * (h / 2) each).
  // Only YCbCr and greyscale files decode this way. 1 on success; on
  // failure 0, with the block freed and the header zeroed.
  int DecodeToYv12(IWJPEGFile* stream, CWBlock* out, BITMAPINFOHEADER* outHeader, int32_t grey);

  // 32-bit output: w * h * 4 bytes B, G, R, A, bottom row first; CMYK and
  // YCCK files are converted to colour (to grey when grey is set). 1 on
  // success; on failure 0, with the block freed and the header zeroed.
  int DecodeToBgra(IWJPEGFile* stream, CWBlock* out, BITMAPINFOHEADER* outHeader, int32_t grey);
};
