// The reader's read entries: the file entry, which picks a route by the
// file name's extension (PDF pages, JPEG files through the own decoder,
// every other image file through the image loader), and the buffer entry
// for raw pixels. Each turns its input into grey masks for the process step;
// a read that fails before its first process step leaves the previous
// results in place.
#include <cstdint>

#include "CKVBReader.h"
#include "CW3CRGrayMask.h"
#include "CWBlock.h"
#include "CWImage2.h"
#include "CWImageDecoder.h"
#include "CWJPEGCoder.h"
#include "CWJPEGDiskFile.h"
#include "CWTracer.h"
#include "FileHelpers.h"
#include "KVBFileKind.h"
#include "PixelBudget.h"
#include "TextHelpers.h"

namespace {

constexpr int32_t kBadArgument = -1;
constexpr int32_t kJpegUndecodable = -4;
// A file that was read but gave no frame (the image loader's status).
constexpr int32_t kNoFrame = -1;


// The luminance plane of a JPEG through the own planar decoder, with planes
// as its storage; false when the stream does not decode that way.
bool DecodeLuminance(IWJPEGFile& file, const RECT& crop, CWBlock& planes, CW3CRGrayMask& grey) {
  CWJPEGCoder coder;
  BITMAPINFOHEADER header;
  if (!coder.DecodeToYv12(&file, &planes, &header, 1)) return false;
  const uint64_t lumaBytes = uint64_t(header.biWidth) * uint64_t(header.biHeight);
  if (header.biWidth < 1 || header.biHeight < 1 || planes.GetSize() < lumaBytes) return false;
  grey.LoadFromGray8(planes.GetData(), header.biWidth, header.biHeight, &crop, -1);
  return true;
}

}  // namespace

int32_t CKVBReader::ReadFile(const char16_t* path, int32_t page) {
  Trace(5, L"711001. %d\r\n", 0);
  if (!path) {
    Trace(5, L"711012. %d\r\n", kBadArgument);
    return kBadArgument;
  }
  const KVBFileKind kind = KVBFileKindOf(path);
  int32_t status;
  if (kind == KVBFileKind::Pdf) {
    status = ReadPdfPage(path, page);
  } else {
    Trace(5, L"711006. %d\r\n", -1);
    Trace(5, L"711007. %d\r\n", 0);
    if (kind == KVBFileKind::Jpg && page == 0)
      status = ReadJpegFile(path);
    else
      status = ReadImageFile(path, page, kind == KVBFileKind::Png);
  }
  Trace(5, L"711012. %d\r\n", status);
  return status;
}

int32_t CKVBReader::ReadJpegFile(const char16_t* path) {
  Trace(5, L"711008.1. %ls\r\n", Utf16ToWide(path).c_str());
  // The decoders read the file as they go, so that what lies past the
  // picture's data costs no memory, and a picture beyond the budget is
  // refused from its header before the rest of the file is read. An
  // unreadable file reads as empty, and both decoders fail on it. The
  // planes go to storage kept from read to read, emptied first so that
  // every byte reads as it would in new storage: a first touch of a new
  // page costs far more than zeroing a used one.
  CWJPEGDiskFile file;
  file.OpenPath(Utf16ToUtf8(path));
  CWBlock& planes = m_jpegPlanes;
  planes.Reserve(kKeptRoom);
  planes.SetSize(0);

  CW3CRGrayMask& grey = m_readMask;
  grey.Clear();
  grey.Reserve(kKeptRoom);
  int32_t status = 0;
  if (!DecodeLuminance(file, m_scanRect, planes, grey)) {
    // Colour spaces the planar decoder does not take go through the
    // general conversion, from the start of the file again.
    CWImage2& image = m_readImage;
    image.Clear();
    file.Seek(0, 0);
    if (image.LoadJpeg(&file, 1) != 0)
      status = kJpegUndecodable;
    else
      grey.LoadFromImage(&image, &m_scanRect);
  }
  Trace(5, L"711008.2 %d\r\n", status);
  if (status == 0) status = ProcessMask(&grey, 1);
  Trace(5, L"711008.3 %d\r\n", status);
  return status;
}

int32_t CKVBReader::ReadImageFile(const char16_t* path, int32_t page, bool png) {
  Trace(5, L"711009.1. %ls\r\n", Utf16ToWide(path).c_str());
  // The picture: an OCR raw grey file through the reader's colour image,
  // every other file through the image decoder, which gives grey levels
  // straight away where its route can (PNG) and makes fully transparent
  // pixels of a PNG file white. Both keep their storage from read to read.
  CWImage2& image = m_readImage;
  CWImageDecoder decoder;
  int32_t status;
  const BYTE* bits;
  int32_t width, height, bytesPerPixel;
  if (CWImage2::IsOcrRawPath(path)) {
    image.Clear();
    status = image.Load(path, page);
    bits = image.GetBits();
    width = image.GetWidth();
    height = image.GetHeight();
    bytesPerPixel = 4;
  } else {
    m_frameBytes.Reserve(kKeptRoom);
    decoder.SetFrameStorage(&m_frameBytes);
    decoder.SetGreyWanted(true);
    decoder.SetWhitenTransparent(png);
    status = decoder.LoadPage(path, page);
    if (status == 0 && !decoder.IsValid()) status = kNoFrame;
    bits = decoder.GetBits();
    width = decoder.GetWidth();
    height = decoder.GetHeight();
    bytesPerPixel = decoder.IsGrey() ? 1 : 4;
  }
  Trace(5, L"711009.2 %d\r\n", status);
  if (status != 0) return status;
  Trace(5, L"711010. %d (%d, %d) %d %d %d %d\r\n", status, width, height, m_scanRect.left,
        m_scanRect.top, m_scanRect.right, m_scanRect.bottom);

  CW3CRGrayMask& grey = m_readMask;
  grey.Clear();
  grey.Reserve(kKeptRoom);
  try {
    grey.LoadFromPixelRows(bits, width, height, bytesPerPixel, &m_scanRect);
  } catch (...) {
    // The read goes on with the grey mask as far as it got.
    Trace(5, L"711010. Exception.\r\n");
  }
  Trace(5, L"711011. %d\r\n", status);
  status = ProcessMask(&grey, 1);
  Trace(5, L"711012. %d\r\n", status);
  return status;
}

int32_t CKVBReader::ReadBuffer(const void* bits, int32_t width, int32_t height,
                               int32_t bitsPerPixel, int32_t stride) {
  Trace(5, L"4811012. %d\r\n", -1);
  // A picture beyond the pixel budget is refused before anything is taken
  // from it; the sign of the height only gives the row order, and a height
  // of INT32_MIN has no row count. Rows without a pixel (a width or a height
  // of 0) of a depth the reader takes are read as an empty picture: the read
  // finds nothing and clears the earlier results.
  const int64_t rows = height < 0 ? -int64_t(height) : int64_t(height);
  const bool takenDepth =
      bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
  const bool noPixels = takenDepth && height != INT32_MIN && (width == 0 || height == 0);
  if (!noPixels && !FitsPixelBudget(width, rows)) return kBadArgument;
  const BYTE* pixels = static_cast<const BYTE*>(bits);
  CW3CRGrayMask& grey = m_readMask;
  grey.Clear();
  grey.Reserve(kKeptRoom);
  if (noPixels) return ProcessMask(&grey, 1);
  if (bitsPerPixel == 8) {
    // Grey rows lie exactly width bytes apart, whatever the stride says. A
    // positive height lists the top row first, any other the bottom row.
    if (height >= 1)
      grey.LoadFromGray8(pixels, width, height, &m_scanRect, width);
    else
      grey.LoadFromGray8BottomUp(pixels, width, -height, &m_scanRect, width);
  } else {
    CWImage2& image = m_readImage;
    image.Clear();
    const int status = image.LoadFromBuffer(pixels, width, height, bitsPerPixel, stride);
    // A depth the image cannot take ends the read before any processing.
    if (status != 0) return status;
    grey.LoadFromImage(&image, &m_scanRect);
  }
  return ProcessMask(&grey, 1);
}
