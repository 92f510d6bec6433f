// BMP, TGA, PCX, ICO, WBMP and JPEG files through GraphicsMagick. The
// format is always named, and every other reader of the library is
// unregistered at start: no bytes reach a reader (or a helper program such
// as a PostScript interpreter) that was not chosen for them.
#include <magick/api.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "CWByteSource.h"
#include "CWImageDecoder.h"
#include "CWJPEGCoder.h"
#include "PixelBudget.h"

namespace {

// The readers this route uses; ICODIB and PNG read the pictures inside icons.
bool IsKeptFormat(std::string_view name) {
  for (std::string_view kept : {"BMP", "TGA", "PCX", "ICO", "ICODIB", "WBMP", "JPEG", "PNG"})
    if (name == kept) return true;
  return false;
}

// Once per process, from any thread: the library without its signal
// handlers (the host has its own) and with only the readers above, reading
// with one thread, keeping pictures in memory only, and refusing pictures
// over the budget itself too.
void StartMagick() {
  static std::once_flag once;
  std::call_once(once, [] {
    ExceptionInfo exception;
    GetExceptionInfo(&exception);
    InitializeMagickEx(nullptr, MAGICK_OPT_NO_SIGNAL_HANDER, &exception);
    std::vector<std::string> unused;
    if (MagickInfo** formats = GetMagickInfoArray(&exception)) {
      for (MagickInfo** f = formats; *f; ++f)
        if ((*f)->name && !IsKeptFormat((*f)->name)) unused.emplace_back((*f)->name);
      MagickFree(formats);
    }
    for (const std::string& name : unused) UnregisterMagickInfo(name.c_str());
    DestroyExceptionInfo(&exception);
    SetMagickResourceLimit(PixelsResource, kMaxPicturePixels);
    SetMagickResourceLimit(ThreadsResource, 1);
    SetMagickResourceLimit(DiskResource, 0);
  });
}

struct ImageInfoFree {
  void operator()(ImageInfo* info) const { DestroyImageInfo(info); }
};
struct ImageListFree {
  void operator()(Image* images) const { DestroyImageList(images); }
};
using ImageList = std::unique_ptr<Image, ImageListFree>;

// Exceptions recorded by one call, freed with the object.
struct Exception {
  Exception() { GetExceptionInfo(&info); }
  Exception(const Exception&) = delete;
  Exception& operator=(const Exception&) = delete;
  ~Exception() { DestroyExceptionInfo(&info); }
  ExceptionInfo info;
};

// What GraphicsMagick reads: a stream over the file, or bytes in memory.
struct MagickInput {
  std::FILE* stream;
  const uint8_t* data;
  size_t size;
};

// Read the images of the input as the format; with ping, their sizes only.
ImageList Read(const char* format, const MagickInput& input, bool ping) {
  std::unique_ptr<ImageInfo, ImageInfoFree> info(CloneImageInfo(nullptr));
  if (!info) return nullptr;
  // "FORMAT:" before the (unused) name makes the library take the format
  // as given instead of guessing it from the bytes.
  std::snprintf(info->filename, MaxTextExtent, "%s:picture", format);
  std::strncpy(info->magick, format, MaxTextExtent - 1);
  info->affirm = MagickTrue;
  info->ping = ping ? MagickTrue : MagickFalse;
  Exception exception;
  // JPEG streams end at the scan limit of the own decoder.
  const std::string scans = std::to_string(CWJPEGCoder::kMaxScans);
  if (!AddDefinition(info.get(), "jpeg", "max-scan-number", scans.c_str(), &exception.info))
    return nullptr;
  ImageList images;
  if (input.stream) {
    // The stream is read from its start, as far as the reader goes.
    if (std::fseek(input.stream, 0, SEEK_SET) != 0) return nullptr;
    info->file = input.stream;
    images.reset(ReadImage(info.get(), &exception.info));
    info->file = nullptr;
  } else {
    images.reset(BlobToImage(info.get(), input.data, input.size, &exception.info));
  }
  // Warnings (a damaged tail, an unknown field) keep the picture.
  if (exception.info.severity >= ErrorException) return nullptr;
  return images;
}

uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// BMP header fields: offset of the pixels, info header size, height,
// bits per pixel, coding.
constexpr size_t kBmpPixelOffset = 10, kBmpHeaderSize = 14, kBmpWidth = 18, kBmpHeight = 22,
                 kBmpBits = 28, kBmpCoding = 30;
constexpr uint32_t kBmpBitFields = 3, kBmpAlphaBitFields = 6;

bool HasBitFields(const uint8_t* data) {
  const uint32_t coding = Le32(data + kBmpCoding);
  return coding == kBmpBitFields || coding == kBmpAlphaBitFields;
}

// Windows stores rows top-down (a negative height) with bit-field masks,
// which GraphicsMagick refuses: a copy of the header and the rows, in the
// other order and with the height made positive; nothing for any other
// file, or when the rows are not all there or over the pixel budget.
std::vector<uint8_t> BottomUpCopy(CWByteSource& source) {
  uint8_t header[54];
  source.Seek(0);
  if (source.Read(header, sizeof header) != sizeof header || Le32(header + kBmpHeaderSize) < 40 ||
      !HasBitFields(header))
    return {};
  const int64_t width = int32_t(Le32(header + kBmpWidth));
  const int64_t height = int32_t(Le32(header + kBmpHeight));
  const uint64_t bits = uint16_t(header[kBmpBits] | header[kBmpBits + 1] << 8);
  const uint64_t offset = Le32(header + kBmpPixelOffset);
  if (height >= 0 || !FitsPixelBudget(width, -height) || bits == 0 || bits > 32) return {};
  const uint64_t rows = uint64_t(-height);
  const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
  const uint64_t size = source.Size();
  if (offset > size || rows > (size - offset) / stride) return {};
  // The rows end the copy: what the file holds past them plays no part.
  std::vector<uint8_t> copy(size_t(offset + rows * stride));
  source.Seek(0);
  if (source.Read(copy.data(), copy.size()) != copy.size()) return {};
  const uint32_t positive = uint32_t(rows);
  for (int i = 0; i < 4; ++i) copy[kBmpHeight + size_t(i)] = uint8_t(positive >> (8 * i));
  uint8_t* pixels = copy.data() + offset;
  for (uint64_t top = 0, bottom = rows - 1; top < bottom; ++top, --bottom)
    std::swap_ranges(pixels + top * stride, pixels + (top + 1) * stride, pixels + bottom * stride);
  return copy;
}

// Whether a BMP names an alpha mask; GraphicsMagick also reports alpha for
// files that have none (a 52-byte header, a 32-bit picture without masks).
bool NamesAlpha(CWByteSource& source) {
  uint8_t header[14 + 56];
  source.Seek(0);
  const size_t size = source.Read(header, sizeof header);
  if (size < 54) return false;
  const uint32_t headerSize = Le32(header + kBmpHeaderSize);
  const size_t mask = headerSize >= 56 ? kBmpHeaderSize + 52 : kBmpHeaderSize + 40 + 12;
  if (size < mask + 4 || !HasBitFields(header)) return false;
  if (headerSize < 56 && Le32(header + kBmpCoding) != kBmpAlphaBitFields) return false;
  return Le32(header + mask) != 0;
}

}  // namespace

bool CWImageDecoder::LoadBmp(CWByteSource& source, std::FILE* stream) {
  const std::vector<uint8_t> bottomUp = BottomUpCopy(source);
  const bool read = bottomUp.empty() ? LoadWithMagick("BMP", stream)
                                     : LoadWithMagick("BMP", nullptr, bottomUp.data(), bottomUp.size());
  if (read && !NamesAlpha(source)) m_alphaValid = false;
  return read;
}

bool CWImageDecoder::LoadWithMagick(const char* format, std::FILE* stream, const uint8_t* data,
                                    size_t size) {
  // Only icons hold several pictures: any other file's page besides the
  // first is missing before a byte of it is decoded.
  if (m_frame != 0 && std::string_view(format) != "ICO") {
    m_frameCount = 1;
    return true;
  }
  if (!stream && !data) return false;
  StartMagick();
  const MagickInput input{stream, data, size};
  const ImageList header = Read(format, input, true);
  if (!header) return false;
  const unsigned long frames = GetImageListLength(header.get());
  if (frames < 1 || frames > INT32_MAX) return false;
  m_frameCount = int32_t(frames);
  if (m_frame < 0 || m_frame >= m_frameCount) return true;
  // Every frame is decoded (only icons have several): all of them
  // together must fit the budget.
  int64_t pixels = 0;
  for (const Image* frame = header.get(); frame; frame = frame->next) {
    if (!FitsPixelBudget(int64_t(frame->columns), int64_t(frame->rows))) return false;
    pixels += int64_t(frame->columns) * int64_t(frame->rows);
  }
  if (pixels > kMaxPicturePixels) return false;
  const Image* selected = GetImageFromList(header.get(), m_frame);

  const ImageList images = Read(format, input, false);
  Image* image = images ? GetImageFromList(images.get(), m_frame) : nullptr;
  if (!image || GetImageListLength(images.get()) != frames ||
      image->columns != selected->columns || image->rows != selected->rows)
    return false;
  if (image->colorspace != RGBColorspace && !TransformColorspace(image, RGBColorspace))
    return false;
  const int64_t width = int64_t(image->columns), height = int64_t(image->rows);
  uint8_t* bits = NewFrame(width, height);
  if (!bits) return false;
  Exception exception;
  for (int64_t y = 0; y < height; ++y) {
    uint8_t* row = bits + size_t(height - 1 - y) * size_t(width) * 4;
    if (!DispatchImage(image, 0, long(y), static_cast<unsigned long>(width), 1, "BGRA", CharPixel,
                       row, &exception.info))
      return false;
  }
  m_alphaValid = image->matte != MagickFalse;
  if (image->units != UndefinedResolution)
    SetDpi(image->x_resolution, image->y_resolution,
           image->units == PixelsPerCentimeterResolution);
  return true;
}
