// CWImage2's loaders from outside data: image files (through the image
// library, or the raw grey format of the system's own), decoded pictures
// and pixel buffers.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "CWImage2.h"
#include "CWImageDecoder.h"
#include "KernelFile.h"
#include "PixelBudget.h"
#include "TextHelpers.h"

namespace {

constexpr int kPageMissing = -3;

// Raw grey file: a 4-byte header (signed 16-bit width, then a row word
// whose sum with 20 is the row count) and one grey byte per pixel.
constexpr unsigned kRawHeaderSize = 4;
constexpr unsigned kRawRowBias = 20;

uint16_t WordAt(const BYTE* p) { return uint16_t(p[0] | p[1] << 8); }

}  // namespace

bool CWImage2::IsOcrRawPath(const char16_t* path) {
  return path && std::u16string_view(path).find(u".ocr") != std::u16string_view::npos;
}

int CWImage2::Load(const char16_t* path, int32_t page) {
  if (!path) return -1;
  const std::u16string_view pathView(path);
  int status;
  if (IsOcrRawPath(path)) {
    status = LoadOcrRaw(path);
  } else {
    CWImageDecoder decoder;
    // An empty image (such as one reused from read to read after Clear)
    // has nothing to keep: the frame is decoded straight into its pixel
    // block, on pages it already holds, instead of into new memory that is
    // then copied.
    if (GetWidth() == 0) decoder.SetFrameStorage(&m_pixels);
    status = decoder.LoadPage(path, page);
    // A file that was read tells its frame count, held page or not.
    if (status == 0 || status == kPageMissing) m_frameCount = decoder.GetNumFrames();
    if (status == 0) status = LoadFromCxImage(&decoder);
  }
  if (status != 0) return status;
  const size_t kept = std::min<size_t>(pathView.size(), MAX_PATH - 1);
  pathView.copy(m_filePath, kept);
  m_filePath[kept] = 0;
  return 0;
}

int CWImage2::LoadOcrRaw(const char16_t* path) {
  // The header comes first: a picture beyond the budget is refused before
  // anything else is read, and of the rest only the bytes that are picture
  // pixels are read, whatever follows them.
  KernelFile file;
  uint64_t fileSize = 0;
  BYTE header[kRawHeaderSize];
  if (file.OpenRead(Utf16ToUtf8(path)) != 0 || file.Size(fileSize) != 0 ||
      fileSize < kRawHeaderSize || file.ReadExact(header, kRawHeaderSize) != 0)
    return -1;
  const int32_t width = int16_t(WordAt(header));
  const int32_t rows = int16_t(uint16_t(WordAt(header + 2) + kRawRowBias));
  // The picture gets a white frame one pixel wide. Sizes that leave no
  // image, or an image beyond the pixel budget, are refused before the
  // image is touched.
  const int32_t imageWidth = width + 2, imageHeight = rows + 2;
  if (!FitsPixelBudget(imageWidth, imageHeight)) return -1;
  const uint64_t pictureBytes = width > 0 && rows > 0 ? uint64_t(width) * uint64_t(rows) : 0;
  // A file holds at least the rows its row word counts (the 20 rows more
  // that the picture has are white when the file ends there); a shorter
  // file is cut off and is refused before the picture's memory is taken.
  const uint64_t writtenBytes =
      width > 0 && rows > int32_t(kRawRowBias) ? uint64_t(width) * uint64_t(rows - int32_t(kRawRowBias)) : 0;
  if (fileSize - kRawHeaderSize < writtenBytes) return -1;
  const size_t dataSize = size_t(std::min(fileSize - kRawHeaderSize, pictureBytes));
  CWBlock data;
  if (dataSize > 0 && (!data.SetSizeForOverwrite(unsigned(dataSize)) ||
                       file.ReadExact(data.GetData(), dataSize) != 0))
    return -1;
  if (!Create(imageWidth, imageHeight)) return -1;

  // Everything starts white and opaque: the frame, and picture pixels for
  // which the file holds no byte.
  BYTE* pixels = GetBits();
  std::memset(pixels, 255, size_t(imageWidth) * size_t(imageHeight) * 4);
  const BYTE* bytes = data.GetData();
  // The file's first row is the picture's bottom row: stored row 1.
  for (int32_t s = 1; width > 0 && s <= rows; ++s) {
    const size_t start = size_t(s - 1) * size_t(width);
    if (start >= dataSize) break;
    const size_t count = std::min(size_t(width), dataSize - start);
    BYTE* out = pixels + (size_t(s) * size_t(imageWidth) + 1) * 4;
    for (size_t c = 0; c < count; ++c, out += 4) out[0] = out[1] = out[2] = bytes[start + c];
  }
  return 0;
}

int CWImage2::LoadFromCxImage(const CWImageDecoder* source) {
  if (!source || !source->IsValid()) return -1;
  const int32_t width = source->GetWidth(), height = source->GetHeight();
  if (!Create(width, height)) return -1;
  m_header.biXPelsPerMeter = source->GetXDPI();
  m_header.biYPelsPerMeter = source->GetYDPI();
  // The decoder keeps its rows in this image's own layout, in the image's
  // own block when it was lent (Create keeps those bytes: the size stays).
  BYTE* pixels = GetBits();
  if (pixels != source->GetBits())
    std::memcpy(pixels, source->GetBits(), size_t(width) * size_t(height) * 4);
  if (!source->AlphaIsValid())
    for (size_t i = 3; i < size_t(width) * size_t(height) * 4; i += 4) pixels[i] = 255;
  return 0;
}

int CWImage2::LoadFromBuffer(const BYTE* bits, int32_t width, int32_t height,
                             int32_t bitsPerPixel, int32_t stride) {
  const int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
  if (rows > INT32_MAX || !Create(width, int32_t(rows))) return -1;
  // A buffer listed top row first is turned bottom-up.
  const int flip = height >= 0 ? 1 : 0;
  BYTE* dst = GetBits();
  switch (bitsPerPixel) {
    case 8: return CopyFrom8Bit(dst, bits, width, int32_t(rows), nullptr, flip);
    case 16: return CopyFrom16Bit(dst, bits, width, int32_t(rows), flip);
    case 24: return CopyFrom24Bit(dst, bits, width, int32_t(rows), flip, stride);
    case 32: return CopyFrom32Bit(dst, bits, width, int32_t(rows), nullptr, flip);
    default: return -1;
  }
}
