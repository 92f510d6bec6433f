#include "CWImageDecoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "KernelFile.h"
#include "PixelBudget.h"
#include "TextHelpers.h"
#include "WmfRenderer.h"

namespace {

// Files larger than this are no picture within the pixel budget: even
// uncompressed at four bytes a pixel the budget fits in it twice over.
constexpr uint64_t kMaxFileSize = uint64_t(kMaxPicturePixels) * 8;

// Statuses of LoadPage besides an errno value.
constexpr int kNotAnImage = -2;
constexpr int kPageMissing = -3;

bool StartsWith(const uint8_t* data, size_t size, std::string_view signature) {
  return size >= signature.size() && std::memcmp(data, signature.data(), signature.size()) == 0;
}

// The text after the last "." of the file name, in lower case.
std::string Extension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot + 1);
  for (char& c : extension)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return extension;
}

// A TGA file of version 2 ends with this footer; older ones carry no mark.
bool HasTgaFooter(const uint8_t* data, size_t size) {
  static constexpr char kFooter[] = "TRUEVISION-XFILE.";
  return size >= 26 && std::memcmp(data + size - 18, kFooter, sizeof kFooter) == 0;
}

// PCX: the maker byte 10, a known version and run-length or no coding.
bool IsPcx(const uint8_t* data, size_t size) {
  return size >= 128 && data[0] == 10 && (data[1] <= 5 && data[1] != 1) && data[2] <= 1;
}

int32_t ToDpi(double density) {
  if (!(density >= 0.5)) return 72;  // none, or not a number
  return int32_t(std::min(std::lround(density), long(INT32_MAX)));
}

}  // namespace

CWImageDecoder::CWImageDecoder() = default;
CWImageDecoder::~CWImageDecoder() = default;

bool CWImageDecoder::Load(const std::string& utf8Path) {
  m_lastError = 0;
  m_frameCount = 0;
  Drop();
  m_xDpi = m_yDpi = 72;

  // The file is read here whole, so that a failed open is reported with
  // its errno value, which the libraries do not pass on, and so that no
  // library parses the path.
  std::unique_ptr<uint8_t[]> bytes;
  if (m_fileStorage != nullptr) m_fileStorage->SetSize(0);
  size_t size = 0;
  const uint8_t* data = nullptr;
  {
    KernelFile file;
    uint64_t fileSize = 0;
    if ((m_lastError = file.OpenRead(utf8Path)) != 0) return false;
    if ((m_lastError = file.Size(fileSize)) != 0) return false;
    if (fileSize > kMaxFileSize) return false;
    size = size_t(fileSize);
    uint8_t* room = nullptr;
    if (m_fileStorage != nullptr) {
      // Every byte is read into it: nothing to zero.
      if (m_fileStorage->SetSizeForOverwrite(unsigned(std::max<size_t>(size, 1))))
        room = m_fileStorage->GetData();
    } else {
      bytes.reset(new (std::nothrow) uint8_t[std::max<size_t>(size, 1)]);
      room = bytes.get();
    }
    if (!room) return false;
    if ((m_lastError = file.ReadExact(room, size)) != 0) {
      if (m_fileStorage != nullptr) m_fileStorage->SetSize(0);
      return false;
    }
    if (m_fileStorage != nullptr) m_fileStorage->SetSizeForOverwrite(unsigned(size));
    data = room;
  }
  bool read = false;
  if (StartsWith(data, size, "\x89PNG\r\n\x1A\n")) {
    read = LoadPng(data, size, m_greyWanted);
  } else if (StartsWith(data, size, "GIF87a") || StartsWith(data, size, "GIF89a")) {
    read = LoadGif(data, size);
  } else if (StartsWith(data, size, std::string_view("II*\0", 4)) ||
             StartsWith(data, size, std::string_view("MM\0*", 4)) ||
             StartsWith(data, size, std::string_view("II+\0", 4)) ||
             StartsWith(data, size, std::string_view("MM\0+", 4))) {
    read = LoadTiff(data, size);
  } else if (IsWmfHeader(data, size)) {
    read = LoadMetafile(data, size);
  } else if (StartsWith(data, size, "BM")) {
    read = LoadBmp(data, size);
  } else if (StartsWith(data, size, std::string_view("\0\0\1\0", 4))) {
    read = LoadWithMagick("ICO", data, size);
  } else if (StartsWith(data, size, "\xFF\xD8\xFF")) {
    read = LoadWithMagick("JPEG", data, size);
  } else if (IsPcx(data, size)) {
    read = LoadWithMagick("PCX", data, size);
  } else {
    const std::string extension = Extension(utf8Path);
    if (HasTgaFooter(data, size) || extension == "tga" || extension == "targa")
      read = LoadWithMagick("TGA", data, size);
    else if (extension == "wbmp")
      read = LoadWithMagick("WBMP", data, size);
  }
  if (!read) {
    Drop();
    return false;
  }
  if (m_whiten && m_alphaValid) WhitenTransparentPixels();
  return true;
}

int CWImageDecoder::LoadPage(const char16_t* path, int32_t page) {
  SetFrame(page);
  if (!Load(Utf16ToUtf8(path))) return m_lastError != 0 ? m_lastError : kNotAnImage;
  if (page < 0 || (page != 0 && page >= m_frameCount)) return kPageMissing;
  return 0;
}

uint8_t* CWImageDecoder::NewFrame(int64_t width, int64_t height, unsigned bytesPerPixel) {
  Drop();
  if (!FitsPixelBudget(width, height)) return nullptr;
  const size_t bytes = size_t(width) * size_t(height) * bytesPerPixel;
  if (m_storage != nullptr) {
    // Growing from 0 zeroes every byte of the frame.
    if (bytes > UINT32_MAX || !m_storage->SetSize(unsigned(bytes))) return nullptr;
    m_bits = m_storage->GetData();
  } else {
    // calloc takes large blocks straight from the system, already zeroed:
    // pages the decoder never writes cost nothing.
    m_pixels.reset(static_cast<uint8_t*>(std::calloc(bytes, 1)));
    if (!m_pixels) return nullptr;
    m_bits = m_pixels.get();
  }
  m_width = int32_t(width);
  m_height = int32_t(height);
  return m_bits;
}

void CWImageDecoder::KeepGreyFrame() {
  m_grey = true;
  m_alphaValid = false;
  // The lent block's size is the frame's bytes; shrinking keeps them.
  if (m_storage != nullptr) m_storage->SetSize(unsigned(size_t(m_width) * size_t(m_height)));
}

void CWImageDecoder::Drop() {
  m_pixels.reset();
  if (m_storage != nullptr) m_storage->SetSize(0);
  m_bits = nullptr;
  m_width = m_height = 0;
  m_alphaValid = false;
  m_grey = false;
}

void CWImageDecoder::WhitenTransparentPixels() {
  uint8_t* p = m_bits;
  if (!p || m_grey) return;
  for (size_t n = size_t(m_width) * size_t(m_height); n > 0; --n, p += 4)
    if (p[3] == 0) p[0] = p[1] = p[2] = 255;
}

void CWImageDecoder::SetDpi(double x, double y, bool perCentimetre) {
  const double scale = perCentimetre ? 2.54 : 1.0;
  m_xDpi = ToDpi(x * scale);
  m_yDpi = ToDpi(y * scale);
}

bool CWImageDecoder::LoadMetafile(const uint8_t* data, size_t size) {
  // A metafile holds one picture: another page is missing before anything
  // is drawn.
  if (m_frame != 0) {
    m_frameCount = 1;
    return true;
  }
  const std::vector<uint8_t> png = RenderWmfToPng(data, size);
  if (png.empty() || !LoadPng(png.data(), png.size(), false)) return false;
  // The drawing is opaque: whatever the device left transparent is white.
  if (m_alphaValid) {
    uint8_t* p = m_bits;
    for (size_t n = size_t(m_width) * size_t(m_height); n > 0; --n, p += 4) {
      const unsigned alpha = p[3];
      for (int c = 0; c < 3; ++c) p[c] = uint8_t((p[c] * alpha + 255 * (255 - alpha) + 127) / 255);
      p[3] = 255;
    }
    m_alphaValid = false;
  }
  m_xDpi = m_yDpi = kWmfDpi;
  return true;
}
