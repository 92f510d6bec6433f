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
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "CWBlock.h"

class CWByteSource;

class CWImageDecoder {
 public:
  // Most frames a GIF file may hold (as many as libtiff reads of a TIFF
  // file's pages); a file with more is not read.
  static constexpr int32_t kMaxGifFrames = int32_t(1) << 20;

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

  // Ask for the frame in grey levels: a route that can decode straight to
  // grey (PNG) gives one byte a pixel, the grey (R + 2G + B) >> 2 of the
  // colour pixel it gives otherwise; the others give colour. IsGrey() tells
  // which came. Off at construction.
  void SetGreyWanted(bool wanted) { m_greyWanted = wanted; }

  // Fully transparent pixels come out white: a colour frame's keep alpha 0,
  // a grey frame's are 255. Off at construction.
  void SetWhitenTransparent(bool whiten) { m_whiten = whiten; }

  // Read the file at utf8Path, its format found from its contents (from its
  // extension for TGA and WBMP, which have no signature), and decode the
  // selected frame. The file is read as its decoder asks for the bytes:
  // the header first, refused when its picture is over the budget, then
  // only as far as the decoder goes. True when the file was read: the frame count is then
  // known, and the pixels are there when the selected frame lies within the
  // file. False when it was not: GetLastError() then holds the errno value
  // of a failed open, or 0 for a file that is no readable image or whose
  // picture is over the pixel budget.
  bool Load(const std::string& utf8Path);

  // Load for frame `page` (SetFrame included), with the image loader's
  // statuses: 0 when the file was read and holds the page (the frame is
  // then there unless the file had no frame to give); for a file that was
  // not read, the errno value of a failed open, else -2; -3 for a page the
  // file does not hold (a negative one included).
  int LoadPage(const char16_t* path, int32_t page);

  int GetLastError() const { return m_lastError; }
  int32_t GetNumFrames() const { return m_frameCount; }
  // True when the selected frame was decoded.
  bool IsValid() const { return m_bits != nullptr; }
  // True when the decoded frame is grey (see SetGreyWanted).
  bool IsGrey() const { return m_grey; }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  // Resolution in dots per inch; 72 when the file names none.
  int32_t GetXDPI() const { return m_xDpi; }
  int32_t GetYDPI() const { return m_yDpi; }
  // True when the picture carries transparency (an alpha channel or a
  // transparent palette entry); never for a grey frame.
  bool AlphaIsValid() const { return m_alphaValid; }
  // The decoded frame: rows of GetWidth() pixels with the bytes B, G, R, A
  // (one grey byte for a grey frame), bottom row first and no padding; null
  // when no frame was decoded.
  const uint8_t* GetBits() const { return m_bits; }

  // Colour of pixel x of row s as R << 16 | G << 8 | B (grey g as g, g, g),
  // and its alpha (255 in a grey frame); 0 outside the decoded frame.
  uint32_t GetPixelColor(int32_t x, int32_t s) const {
    const uint8_t* p = Pixel(x, s);
    if (!p) return 0;
    return m_grey ? uint32_t(*p) * 0x010101u : uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  uint8_t AlphaGet(int32_t x, int32_t s) const {
    const uint8_t* p = Pixel(x, s);
    return p ? (m_grey ? 255 : p[3]) : 0;
  }

 private:
  struct FreeDeleter {
    void operator()(uint8_t* p) const { std::free(p); }
  };

  // The pixel bytes of x in row s, or null.
  const uint8_t* Pixel(int32_t x, int32_t s) const {
    if (!m_bits || uint32_t(x) >= uint32_t(m_width) || uint32_t(s) >= uint32_t(m_height))
      return nullptr;
    return m_bits + (size_t(s) * size_t(m_width) + size_t(x)) * (m_grey ? 1 : 4);
  }

  // Whether a new frame's bytes read zero, or are left for a route that
  // writes every byte of the frame before it is used.
  enum class FrameFill { kZeroed, kOverwritten };

  // Room for a width x height frame of bytesPerPixel bytes a pixel (a grey
  // route's rows before they become grey), kept as the decoded frame; null
  // (and nothing kept) when the size is outside the pixel budget or memory
  // is short. A route that fails after this calls Drop.
  uint8_t* NewFrame(int64_t width, int64_t height, unsigned bytesPerPixel = 4,
                    FrameFill fill = FrameFill::kZeroed);
  // The frame made grey by its route: one byte a pixel from here on.
  void KeepGreyFrame();
  void Drop();
  // Fully transparent pixels of a colour frame with alpha made white.
  void WhitenTransparentPixels();
  // Resolution from a density and whether it counts per centimetre; 72
  // for none.
  void SetDpi(double x, double y, bool perCentimetre);

  // The routes, each over the file's bytes from its start. They return
  // false for a file they cannot read; true with a frame count (and pixels
  // when the selected frame lies within the file) otherwise.
  // grey: decode to grey levels (SetGreyWanted), whitened when asked.
  bool LoadPng(CWByteSource& source, bool grey);
  bool LoadTiff(CWByteSource& source);
  bool LoadGif(CWByteSource& source);
  // GraphicsMagick reads the stream when it is not null, else the bytes.
  bool LoadWithMagick(const char* format, std::FILE* stream, const uint8_t* data = nullptr,
                      size_t size = 0);
  bool LoadBmp(CWByteSource& source, std::FILE* stream);
  bool LoadMetafile(CWByteSource& source);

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
  bool m_greyWanted = false;
  bool m_whiten = false;
  bool m_grey = false;
};
