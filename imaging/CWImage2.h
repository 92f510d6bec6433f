// In-memory colour picture: 32 bits per pixel in the byte order B, G, R, A,
// rows stored bottom-up like a device-independent bitmap and described by a
// BITMAPINFOHEADER. A colour value is the word A << 24 | R << 16 | G << 8 | B.
// Picture row y counts from the top; stored row s from the bottom
// (s = height - 1 - y).
//
// The header never promises more pixels than the pixel block holds: every
// operation that fails to size the block leaves the image empty.
#pragma once

#include <cstdint>
#include <memory>

#include "CWBlock.h"
#include "WinTypes.h"

class CWImageDecoder;
class IWJPEGFile;

class CWImage2 {
 public:
  CWImage2();
  CWImage2(const CWImage2&) = delete;
  CWImage2& operator=(const CWImage2&) = delete;
  virtual ~CWImage2();

  int32_t GetWidth() const { return m_header.biWidth; }
  int32_t GetHeight() const { return m_header.biHeight; }
  const BITMAPINFOHEADER& GetHeader() const { return m_header; }
  // Pixel bytes, stored row 0 first; null without storage.
  BYTE* GetBits() { return m_pixels.GetData(); }
  const BYTE* GetBits() const { return m_pixels.GetData(); }
  int32_t GetLog2Width() const { return m_log2Width; }
  int32_t GetLog2Height() const { return m_log2Height; }
  // Path of the last successful file load; empty before one.
  const char16_t* GetFilePath() const { return m_filePath; }
  // Frames (pages) of the last file loaded through the image library.
  int32_t GetFrameCount() const { return m_frameCount; }

  // x clamped to [0, width - 1], y to [0, height - 1] (0 for an empty image).
  int32_t ClampX(int32_t x) const;
  int32_t ClampY(int32_t y) const;

  // Pixel at column x, picture row y. Set returns 1, or 0 with nothing
  // written outside the image; get returns 0 outside.
  int SetPixel(int32_t x, int32_t y, uint32_t colour) {
    if (uint32_t(y) >= uint32_t(GetHeight())) return 0;
    return SetDibPixel(x, GetHeight() - 1 - y, colour);
  }
  uint32_t GetPixel(int32_t x, int32_t y) const {
    if (uint32_t(y) >= uint32_t(GetHeight())) return 0;
    return GetDibPixel(x, GetHeight() - 1 - y);
  }

  // Pixel at column x of stored row s.
  int SetDibPixel(int32_t x, int32_t s, uint32_t colour) {
    if (!Contains(x, s)) return 0;
    BYTE* p = m_pixels.GetData() + 4 * size_t(PixelIndex(x, s));
    p[0] = BYTE(colour);
    p[1] = BYTE(colour >> 8);
    p[2] = BYTE(colour >> 16);
    p[3] = BYTE(colour >> 24);
    return 1;
  }
  uint32_t GetDibPixel(int32_t x, int32_t s) const {
    if (!Contains(x, s)) return 0;
    const BYTE* p = m_pixels.GetData() + 4 * size_t(PixelIndex(x, s));
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }

  // Make the image width x height with zeroed new bytes (bytes the block
  // already held keep their values). Returns 1, or 0 with the image left
  // empty when a size is below 1, the byte count does not fit 32 bits or
  // the memory cannot be had.
  int Create(int32_t width, int32_t height);
  // The state of a new image (empty, no path, no frames) that keeps its
  // pixel storage, so that an image reused from read to read spares new
  // pages: the next Create zeroes the bytes it uses, as a new image's read
  // zero.
  void Clear();

  // Rebuild the table of stored-row starts for the current height.
  void BuildRowTable();

  // Base-2 logarithms of width and height, -1 for sizes that are not powers
  // of two.
  void UpdateLog2Sizes();

  // Depth converters into dst, a buffer of the image's size (normally the
  // image's own pixels). With flip set, source row r goes to stored row
  // height - 1 - r (top-down sources end up bottom-up); without it the
  // source is taken in storage order. Every converter but the 32-bit one
  // writes alpha 255. Returns 0, or -1 for a null buffer, a negative size
  // or a size larger than the image's pixel block.
  //
  // 8 bits: grey, or the palette's blue, green and red; rows of width bytes.
  int CopyFrom8Bit(BYTE* dst, const BYTE* src, int32_t width, int32_t height,
                   const RGBQUAD* palette, int flip);
  // 16 bits: little-endian 5-5-5 (blue in the low bits); rows of width x 2.
  int CopyFrom16Bit(BYTE* dst, const BYTE* src, int32_t width, int32_t height, int flip);
  // 24 bits: bytes B, G, R; row r starts at r x stride, a negative stride
  // meaning width x 3.
  int CopyFrom24Bit(BYTE* dst, const BYTE* src, int32_t width, int32_t height, int flip,
                    int32_t stride);
  // 32 bits: copied as they are, alpha kept; a non-null reserved gives -1.
  int CopyFrom32Bit(BYTE* dst, const BYTE* src, int32_t width, int32_t height,
                    const void* reserved, int flip);

  // Copy (blend = 0) or alpha-blend a rectangle of source into this image.
  virtual void Draw(const CWImage2* source, int32_t dstX, int32_t dstY, int32_t srcX,
                    int32_t srcY, int32_t width, int32_t height, int32_t blend);
  // Paint colour into this image with the source's alpha as coverage.
  virtual void DrawColored(const CWImage2* source, int32_t dstX, int32_t dstY, int32_t srcX,
                           int32_t srcY, int32_t width, int32_t height, uint32_t colour);
  // Fill the image from a device-independent bitmap in memory (first row the
  // bottom row). Returns 0; -1 for null input, a bad size, no memory or a
  // failed conversion; 20001 for a depth it does not convert.
  virtual int LoadFromDib(const BITMAPINFOHEADER* header, const void* bits,
                          const RGBQUAD* palette, const void* reserved);
  // Does nothing; always -1.
  virtual int ReservedOperation(int32_t a, int32_t b, int32_t c);

  // Decode the JPEG bytes of jpegBytes into this image (grey when grey is not
  // 0). Returns 0; -1 with the image left empty when the decode fails.
  // Resolution fields, log2 sizes and path are not touched on success.
  int LoadJpeg(CWBlock* jpegBytes, int32_t grey);
  // The same for a JPEG stream read from its position on.
  int LoadJpeg(IWJPEGFile* stream, int32_t grey);

  // Load page `page` (from 0) of an image file. A path that contains ".ocr"
  // (anywhere, case-sensitive) is read as a raw grey file and the page is
  // ignored; any other file goes through the image library. Returns 0 and
  // keeps the path (its first MAX_PATH - 1 characters). Otherwise the path
  // and the image are left as they were (an image that cannot get its
  // memory is left empty) and the result is -1 for a null path, or a raw
  // file that cannot be read, has no valid size or a size beyond the pixel
  // budget (PixelBudget.h, frame included), or is cut off before the rows
  // its row word counts; the errno value of a
  // file that cannot be opened; -2 for a file that the image library cannot
  // read; -3 for a page outside the file (negative ones included). The
  // frame count is that of the last file the image library read.
  int Load(const char16_t* path, int32_t page);
  // True when Load reads the path as an OCR raw grey file: it holds ".ocr".
  static bool IsOcrRawPath(const char16_t* path);
  // Fill the image from a decoded picture: its size, resolution (in the
  // header's two resolution fields, in dots per inch), colours and alpha
  // (255 when the picture has none). 0; -1 for a null or empty source or
  // when the image cannot get its memory.
  int LoadFromCxImage(const CWImageDecoder* source);
  // Fill the image from packed pixel rows of 8 (grey), 16, 24 or 32 bits.
  // A height >= 0 lists the top row first, a negative one the bottom row;
  // the stride (negative: width x 3) is used at 24 bits only. Creates the
  // image first, then returns the converter's result, or -1 for any other
  // depth or a size that cannot be created.
  int LoadFromBuffer(const BYTE* bits, int32_t width, int32_t height, int32_t bitsPerPixel,
                     int32_t stride);

 private:
  static constexpr int kUnsupportedDepth = 20001;

  bool Contains(int32_t x, int32_t s) const {
    return uint32_t(x) < uint32_t(GetWidth()) && uint32_t(s) < uint32_t(GetHeight());
  }
  int32_t PixelIndex(int32_t x, int32_t s) const {
    return (m_rowTable ? m_rowTable[s] : s * GetWidth()) + x;
  }
  // Header, row table, log2 sizes and pixel block all emptied.
  void MakeEmpty();
  // The raw grey file format: 0, or -1 as Load describes.
  int LoadOcrRaw(const char16_t* path);
  // Checks shared by the converters: buffers present and the size fits.
  bool CanConvert(const BYTE* dst, const void* src, int32_t width, int32_t height) const;
  // src, or a copy of its `bytes` when they overlap the destination.
  const BYTE* DetachSource(const BYTE* dst, const BYTE* src, size_t bytes,
                           std::unique_ptr<BYTE[]>& copy) const;

  CWBlock m_pixels;
  BITMAPINFOHEADER m_header;
  int32_t m_log2Width = -1;
  int32_t m_log2Height = -1;
  char16_t m_filePath[MAX_PATH] = {};
  std::unique_ptr<int32_t[]> m_rowTable;
  int32_t m_frameCount = 0;
};
