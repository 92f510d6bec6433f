#include "CWImageDecoder.h"

#include <FreeImage.h>
#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>

#include "KernelFile.h"
#include "WmfRenderer.h"

namespace {

// libtiff reports through process-wide handlers that print on stderr, and
// FreeImage leaves them in place: loading an image must print nothing.
void SilenceLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

// Dots per inch from FreeImage's dots per metre; 72 when the file names no
// resolution (FreeImage then holds its default of 72 dpi, or 0).
int32_t Dpi(unsigned dotsPerMetre) {
  if (dotsPerMetre == 0) return 72;
  return int32_t(std::min<long>(std::lround(dotsPerMetre * 0.0254), INT32_MAX));
}

// Formats that FreeImage reads page by page.
bool IsMultiPage(FREE_IMAGE_FORMAT format) {
  return format == FIF_TIFF || format == FIF_GIF || format == FIF_ICO;
}

// A 32-bit copy of any picture FreeImage decodes. 16-bit samples keep their
// high byte; other sample types are scaled into 8 bits.
FIBITMAP* To32Bits(FIBITMAP* frame) {
  switch (FreeImage_GetImageType(frame)) {
    case FIT_BITMAP:
    case FIT_RGB16:
    case FIT_RGBA16:
      return FreeImage_ConvertTo32Bits(frame);
    case FIT_UINT16: {
      FIBITMAP* grey = FreeImage_ConvertTo8Bits(frame);
      FIBITMAP* picture = grey ? FreeImage_ConvertTo32Bits(grey) : nullptr;
      FreeImage_Unload(grey);
      return picture;
    }
    default: {
      FIBITMAP* standard = FreeImage_ConvertToType(frame, FIT_BITMAP, TRUE);
      FIBITMAP* picture = standard ? FreeImage_ConvertTo32Bits(standard) : nullptr;
      FreeImage_Unload(standard);
      return picture;
    }
  }
}

struct PagesCloser {
  void operator()(FIMULTIBITMAP* pages) const { FreeImage_CloseMultiBitmap(pages, 0); }
};
using Pages = std::unique_ptr<FIMULTIBITMAP, PagesCloser>;

}  // namespace

void CWImageDecoder::BitmapDeleter::operator()(FIBITMAP* bitmap) const {
  FreeImage_Unload(bitmap);
}

CWImageDecoder::CWImageDecoder() = default;
CWImageDecoder::~CWImageDecoder() = default;

bool CWImageDecoder::Load(const std::string& utf8Path) {
  m_lastError = 0;
  m_frameCount = 0;
  m_picture.reset();
  m_bits = nullptr;
  m_pitch = 0;
  m_width = m_height = m_xDpi = m_yDpi = 0;
  m_alphaValid = false;
  SilenceLibraries();

  // The file is opened here first so that a failed open is reported with
  // its errno value, which the libraries do not pass on.
  uint8_t head[18] = {};
  size_t headSize = 0;
  {
    KernelFile file;
    uint64_t size = 0;
    if ((m_lastError = file.OpenRead(utf8Path)) != 0) return false;
    if ((m_lastError = file.Size(size)) != 0) return false;
    headSize = size_t(std::min<uint64_t>(size, sizeof head));
    if ((m_lastError = file.ReadExact(head, headSize)) != 0) return false;
  }
  return IsWmfHeader(head, headSize) ? LoadMetafile(utf8Path) : LoadBitmapFile(utf8Path);
}

bool CWImageDecoder::LoadBitmapFile(const std::string& utf8Path) {
  const char* path = utf8Path.c_str();
  FREE_IMAGE_FORMAT format = FreeImage_GetFileType(path, 0);
  if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(path);  // WBMP has no signature
  if (format == FIF_UNKNOWN || !FreeImage_FIFSupportsReading(format)) return false;

  if (!IsMultiPage(format)) {
    Bitmap frame(FreeImage_Load(format, path, 0));
    if (!frame) return false;
    m_frameCount = 1;
    return m_frame != 0 || Keep(frame.get());
  }
  Pages pages(FreeImage_OpenMultiBitmap(format, path, FALSE, TRUE, FALSE, 0));
  if (!pages) return false;
  m_frameCount = FreeImage_GetPageCount(pages.get());
  if (m_frameCount < 1) return false;
  // FreeImage does not check the page it is asked for.
  if (m_frame < 0 || m_frame >= m_frameCount) return true;
  FIBITMAP* frame = FreeImage_LockPage(pages.get(), m_frame);
  if (!frame) return false;
  const bool kept = Keep(frame);
  FreeImage_UnlockPage(pages.get(), frame, FALSE);
  return kept;
}

bool CWImageDecoder::LoadMetafile(const std::string& utf8Path) {
  Bitmap picture(RenderWmfOnWhite(utf8Path));
  if (!picture) return false;
  m_frameCount = 1;
  return m_frame != 0 || Keep(picture.get());
}

bool CWImageDecoder::Keep(FIBITMAP* frame) {
  Bitmap picture(To32Bits(frame));
  if (!picture) return false;
  const unsigned width = FreeImage_GetWidth(picture.get());
  const unsigned height = FreeImage_GetHeight(picture.get());
  if (width < 1 || height < 1 || width > INT32_MAX || height > INT32_MAX) return false;
  m_bits = FreeImage_GetBits(picture.get());
  if (!m_bits) return false;
  m_pitch = FreeImage_GetPitch(picture.get());
  m_width = int32_t(width);
  m_height = int32_t(height);
  m_xDpi = Dpi(FreeImage_GetDotsPerMeterX(frame));
  m_yDpi = Dpi(FreeImage_GetDotsPerMeterY(frame));
  m_alphaValid = FreeImage_IsTransparent(frame);
  m_picture = std::move(picture);
  return true;
}
