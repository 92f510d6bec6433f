// Image files decoded through maintained libraries: PNG by libpng, TIFF by
// libtiff, GIF by giflib, BMP, TGA, PCX, ICO, WBMP and JPEG by
// GraphicsMagick, Windows metafiles by libwmf. The decoder offers what the
// image loader needs: frame selection, frame count, size, resolution, and
// the colour and alpha of each pixel. Pixel rows count from the bottom (row 0
// is the bottom picture row), like a device-independent bitmap.
//
// Every route reads the picture's size from its header and refuses one over
// the shared pixel budget before any pixel memory is committed. The header
// keeps the libraries' declarations out: they clash with the library's
// Windows record types.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

#include "CWBlock.h"

class CWImageDecoder {
 public:
  CWImageDecoder();
  CWImageDecoder(const CWImageDecoder&) = delete;
  CWImageDecoder& operator=(const CWImageDecoder&) = delete;
  ~CWImageDecoder();

  // Frame (page) that Load decodes; 0 at construction.
  void SetFrame(int32_t frame) { m_frame = frame; }

  // Decode into storage, the caller's block, instead of new memory: its
  // size becomes the frame's bytes (0 when no frame is decoded), and the
  // pages it already holds are used again. Null: new memory of the
  // decoder's own (the default).
  void SetFrameStorage(CWBlock* storage) { m_storage = storage; }

  // Read the file at utf8Path, its format found from its contents (from its
  // extension for TGA and WBMP, which have no signature), and decode the
  // selected frame. True when the file was read: the frame count is then
  // known, and the pixels are there when the selected frame lies within the
  // file. False when it was not: GetLastError() then holds the errno value
  // of a failed open, or 0 for a file that is no readable image or whose
  // picture is over the pixel budget.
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
  // The decoded frame: rows of GetWidth() pixels with the bytes B, G, R, A,
  // bottom row first and no padding; null when no frame was decoded.
  const uint8_t* GetBits() const { return m_bits; }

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
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  // The pixel bytes B, G, R, A of x in row s, or null.
  const uint8_t* Pixel(int32_t x, int32_t s) const {
    if (!m_bits || uint32_t(x) >= uint32_t(m_width) || uint32_t(s) >= uint32_t(m_height))
      return nullptr;
    return m_bits + (size_t(s) * size_t(m_width) + size_t(x)) * 4;
  }

  // Zeroed room for a width x height frame, kept as the decoded frame; null
  // (and nothing kept) when the size is outside the pixel budget or memory
  // is short. A route that fails after this calls Drop.
  uint8_t* NewFrame(int64_t width, int64_t height);
  void Drop();
  // Resolution from a density and whether it counts per centimetre; 72
  // for none.
  void SetDpi(double x, double y, bool perCentimetre);

  // The routes, each over the file's bytes. They return false for a file
  // they cannot read; true with a frame count (and pixels when the selected
  // frame lies within the file) otherwise.
  bool LoadPng(const uint8_t* data, size_t size);
  bool LoadTiff(const uint8_t* data, size_t size);
  bool LoadGif(const uint8_t* data, size_t size);
  bool LoadWithMagick(const char* format, const uint8_t* data, size_t size);
  bool LoadBmp(const uint8_t* data, size_t size);
  bool LoadMetafile(const uint8_t* data, size_t size);

  int32_t m_frame = 0;
  int m_lastError = 0;
  int32_t m_frameCount = 0;
  std::unique_ptr<uint8_t, FreeDeleter> m_pixels;
  CWBlock* m_storage = nullptr;
  uint8_t* m_bits = nullptr;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_xDpi = 0;
  int32_t m_yDpi = 0;
  bool m_alphaValid = false;
};
