#include "CWImageDecoder.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <string_view>
#include <vector>

#include "CWByteSource.h"
#include "KernelFile.h"
#include "PixelBudget.h"
#include "TextHelpers.h"
#include "WmfRenderer.h"

namespace {

// Files larger than this are no picture within the pixel budget: even
// uncompressed at four bytes a pixel the budget fits in it twice over.
constexpr uint64_t kMaxFileSize = uint64_t(kMaxPicturePixels) * 8;

// Bytes of a file's start that tell its format, and of a TGA file's footer.
constexpr size_t kHeadSize = 16;
constexpr size_t kTgaFooterSize = 26;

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

// A TGA file of version 2 ends with this footer (its last 18 bytes);
// older ones carry no mark.
bool HasTgaFooter(const uint8_t* tail, size_t size) {
  static constexpr char kFooter[] = "TRUEVISION-XFILE.";
  return size >= sizeof kFooter && std::memcmp(tail + size - sizeof kFooter, kFooter, sizeof kFooter) == 0;
}

// PCX: the maker byte 10, a known version and run-length or no coding, in
// a file that holds at least its 128-byte header.
bool IsPcx(const uint8_t* head, size_t headSize, uint64_t fileSize) {
  return fileSize >= 128 && headSize >= 3 && head[0] == 10 && (head[1] <= 5 && head[1] != 1) &&
         head[2] <= 1;
}

struct StreamCloser {
  void operator()(std::FILE* stream) const { std::fclose(stream); }
};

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

  // The file is opened here, so that a failed open is reported with its
  // errno value, which the libraries do not pass on, and so that no
  // library parses the path. Its first bytes tell the format.
  KernelFile file;
  uint64_t size = 0;
  if ((m_lastError = file.OpenRead(utf8Path)) != 0) return false;
  if ((m_lastError = file.Size(size)) != 0) return false;
  if (size > kMaxFileSize) return false;
  CWByteSource source(file, size);
  uint8_t head[kHeadSize];
  const size_t headSize = source.Read(head, sizeof head);
  source.Seek(0);
  // GraphicsMagick reads a stream of its own over the file.
  const auto Stream = [&file] { return std::unique_ptr<std::FILE, StreamCloser>(file.OpenStream()); };
  bool read = false;
  if (StartsWith(head, headSize, "\x89PNG\r\n\x1A\n")) {
    read = LoadPng(source, m_greyWanted);
  } else if (StartsWith(head, headSize, "GIF87a") || StartsWith(head, headSize, "GIF89a")) {
    read = LoadGif(source);
  } else if (StartsWith(head, headSize, std::string_view("II*\0", 4)) ||
             StartsWith(head, headSize, std::string_view("MM\0*", 4)) ||
             StartsWith(head, headSize, std::string_view("II+\0", 4)) ||
             StartsWith(head, headSize, std::string_view("MM\0+", 4))) {
    read = LoadTiff(source);
  } else if (IsWmfHeader(head, headSize)) {
    read = LoadMetafile(source);
  } else if (StartsWith(head, headSize, "BM")) {
    read = LoadBmp(source, Stream().get());
  } else if (StartsWith(head, headSize, std::string_view("\0\0\1\0", 4))) {
    read = LoadWithMagick("ICO", Stream().get());
  } else if (StartsWith(head, headSize, "\xFF\xD8\xFF")) {
    read = LoadWithMagick("JPEG", Stream().get());
  } else if (IsPcx(head, headSize, size)) {
    read = LoadWithMagick("PCX", Stream().get());
  } else {
    const std::string extension = Extension(utf8Path);
    uint8_t tail[kTgaFooterSize] = {};
    size_t tailSize = 0;
    if (size >= kTgaFooterSize) {
      source.Seek(size - kTgaFooterSize);
      tailSize = source.Read(tail, sizeof tail);
    }
    if (HasTgaFooter(tail, tailSize) || extension == "tga" || extension == "targa")
      read = LoadWithMagick("TGA", Stream().get());
    else if (extension == "wbmp")
      read = LoadWithMagick("WBMP", Stream().get());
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

uint8_t* CWImageDecoder::NewFrame(int64_t width, int64_t height, unsigned bytesPerPixel,
                                  FrameFill fill) {
  Drop();
  if (!FitsPixelBudget(width, height)) return nullptr;
  const size_t bytes = size_t(width) * size_t(height) * bytesPerPixel;
  if (m_storage != nullptr) {
    // Growing from 0 zeroes every byte of the frame; a frame the route
    // overwrites keeps the bytes the block held.
    if (bytes > UINT32_MAX) return nullptr;
    const unsigned size = unsigned(bytes);
    const int sized = fill == FrameFill::kZeroed ? m_storage->SetSize(size)
                                                 : m_storage->SetSizeForOverwrite(size);
    if (!sized) return nullptr;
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

bool CWImageDecoder::LoadMetafile(CWByteSource& source) {
  // A metafile holds one picture: another page is missing before anything
  // is drawn.
  if (m_frame != 0) {
    m_frameCount = 1;
    return true;
  }
  const std::vector<uint8_t> png = RenderWmfToPng(source);
  CWByteSource drawing(png.data(), png.size());
  if (png.empty() || !LoadPng(drawing, false)) return false;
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
