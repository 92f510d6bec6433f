// Raw pixels through the reader's buffer entry, every symbology enabled.
// The first bytes choose the depth, the size (negative heights list the
// bottom row first), the 24-bit stride and the scan rectangle; the pixel
// buffer holds exactly the bytes the call promises, filled with the rest
// of the input over and over.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>

#include "CKVBReader.h"

namespace {

constexpr int32_t kDepths[] = {8, 16, 24, 32, 1, 4, 15, 0};
constexpr size_t kHeaderBytes = 10;

// Bytes a caller hands over for these arguments (0 when no buffer fits
// them, e.g. for a negative width).
int64_t BufferBytes(int32_t depth, int32_t width, int32_t height, int32_t stride) {
  const int64_t rows = height < 0 ? -int64_t(height) : height;
  if (width < 1 || rows < 1) return 0;
  switch (depth) {
    case 8: return rows * width;
    case 16: return rows * width * 2;
    case 24: return (rows - 1) * (stride < 0 ? int64_t(width) * 3 : stride) + int64_t(width) * 3;
    case 32: return rows * width * 4;
    default: return 0;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < kHeaderBytes) return 0;
  const int32_t depth = kDepths[data[0] % std::size(kDepths)];
  const int32_t width = int32_t((data[1] | data[2] << 8) % 600) - 4;
  const int32_t height = int32_t((data[3] | data[4] << 8) % 1200) - 600;
  const int32_t stride = data[5] % 3 == 0   ? -1
                         : data[5] % 3 == 1 ? width * 3 + data[5] / 3 % 8
                                            : data[5] / 3;
  CKVBReader reader;
  reader.SetInputTypes(0xFFFFFFFF);
  if (data[6] & 1) {
    const RECT rect{int8_t(data[7]) * 4, int8_t(data[8]) * 4, int8_t(data[9]) * 4,
                    int8_t(data[6]) * 2};
    reader.SetScanRectangle(&rect);
  }
  const int64_t bytes = BufferBytes(depth, width, height, stride);
  std::unique_ptr<uint8_t[]> pixels(new uint8_t[size_t(bytes)]);
  const uint8_t* fill = data + kHeaderBytes;
  const size_t fillSize = size - kHeaderBytes;
  for (int64_t i = 0; i < bytes; ++i) pixels[size_t(i)] = fillSize ? fill[size_t(i) % fillSize] : 0;
  reader.ReadBuffer(pixels.get(), width, height, depth, stride);
  return 0;
}
