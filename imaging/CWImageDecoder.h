// Image files decoded by the image library: FreeImage for the bitmap
// formats, libwmf for Windows metafiles. The decoder offers what the image
// loader needs: frame selection, frame count, size, resolution, and the
// colour and alpha of each pixel. Pixel rows count from the bottom (row 0 is
// the bottom picture row), like a device-independent bitmap.
//
// The header keeps FreeImage's own declarations out: they clash with the
// library's Windows record types.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct FIBITMAP;

class CWImageDecoder {
 public:
  CWImageDecoder();
  CWImageDecoder(const CWImageDecoder&) = delete;
  CWImageDecoder& operator=(const CWImageDecoder&) = delete;
  ~CWImageDecoder();

  // Frame (page) that Load decodes; 0 at construction.
  void SetFrame(int32_t frame) { m_frame = frame; }

  // Read the file at utf8Path, its format found from its contents (from its
  // extension when the contents match no format), and decode the selected
  // frame. True when the file was read: the frame count is then known, and
  // the pixels are there when the selected frame lies within the file.
  // False when it was not: GetLastError() then holds the errno value of a
  // failed open, or 0 for a file that is no readable image.
  bool Load(const std::string& utf8Path);

  int GetLastError() const { return m_lastError; }
  int32_t GetNumFrames() const { return m_frameCount; }
  // True when the selected frame was decoded.
  bool IsValid() const { return m_bits != nullptr; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  // Resolution in dots per inch; 72 when the file names none.
  int32_t GetXDPI() const { return m_xDpi; }
  int32_t GetYDPI() const { return m_yDpi; }
  // True when the picture carries transparency (an alpha channel or a
  // transparent palette entry).
  bool AlphaIsValid() const { return m_alphaValid; }

  // Colour of pixel x of row s as R << 16 | G << 8 | B, and its alpha; 0
  // outside the decoded frame.
  uint32_t GetPixelColor(int32_t x, int32_t s) const {
    const uint8_t* p = Pixel(x, s);
    return p ? uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0] : 0;
  }
  uint8_t AlphaGet(int32_t x, int32_t s) const {
    const uint8_t* p = Pixel(x, s);
    return p ? p[3] : 0;
  }

 private:
  struct BitmapDeleter {
    void operator()(FIBITMAP* bitmap) const;
  };
  using Bitmap = std::unique_ptr<FIBITMAP, BitmapDeleter>;

  // The 32-bit pixel bytes B, G, R, A of x in row s, or null.
  const uint8_t* Pixel(int32_t x, int32_t s) const {
    if (!m_bits || uint32_t(x) >= uint32_t(m_width) || uint32_t(s) >= uint32_t(m_height))
      return nullptr;
    return m_bits + size_t(s) * m_pitch + 4 * size_t(x);
  }
  bool LoadBitmapFile(const std::string& utf8Path);
  bool LoadMetafile(const std::string& utf8Path);
  // Keep a 32-bit copy of the frame with its resolution and alpha flag;
  // false when it cannot be converted.
  bool Keep(FIBITMAP* frame);

  int32_t m_frame = 0;
  int m_lastError = 0;
  int32_t m_frameCount = 0;
  Bitmap m_picture;
  const uint8_t* m_bits = nullptr;
  size_t m_pitch = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_xDpi = 0;
  int32_t m_yDpi = 0;
  bool m_alphaValid = false;
};
