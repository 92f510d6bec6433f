// 8-bit single-channel image: grey pictures (0 black .. 255 white) and
// binary masks (0 dark, 255 light). Rows are stored bottom-up: the pixel at
// column x of picture row y (counted from the top) is the byte at
// (height - 1 - y) x width + x. The pixel block holds (height + 1) x width
// bytes, the picture rows followed by one spare row.
//
// The header never promises more pixels than the block holds: a Create that
// cannot have its memory leaves the mask empty and reports kNoMemory.
#pragma once

#include <cstdint>
#include <memory>

#include "CWBlock.h"
#include "WinTypes.h"

class CWImage2;

class CW3CRGrayMask {
 public:
  // Status of Create (and of the operations that report it) without memory.
  static constexpr int kNoMemory = 8;

  CW3CRGrayMask();
  CW3CRGrayMask(const CW3CRGrayMask&) = delete;
  CW3CRGrayMask& operator=(const CW3CRGrayMask&) = delete;
  virtual ~CW3CRGrayMask();

  int GetWidth() const { return m_header.biWidth; }
  int GetHeight() const { return m_header.biHeight; }
  const BITMAPINFOHEADER& GetHeader() const { return m_header; }
  // 1 after a load from a 32-bit image or a rectangle copy.
  int IsLoaded() const { return m_loaded; }
  // Pixel bytes, stored row 0 (the bottom picture row) first; rows are
  // width bytes apart. Null without storage.
  BYTE* GetBits() { return m_pixels.GetData(); }
  const BYTE* GetBits() const { return m_pixels.GetData(); }
  // First byte of picture row y (from the top); null outside the mask.
  BYTE* GetRow(int y) {
    return uint32_t(y) < uint32_t(GetHeight()) ? RowStart(GetHeight() - 1 - y) : nullptr;
  }
  const BYTE* GetRow(int y) const {
    return uint32_t(y) < uint32_t(GetHeight()) ? RowStart(GetHeight() - 1 - y) : nullptr;
  }

  // Pixel at column x of picture row y; reads 0 and ignores writes outside.
  BYTE GetPixel(int x, int y) const {
    if (uint32_t(x) >= uint32_t(GetWidth()) || uint32_t(y) >= uint32_t(GetHeight())) return 0;
    return RowStart(GetHeight() - 1 - y)[x];
  }
  void SetPixel(int x, int y, BYTE value) {
    if (uint32_t(x) >= uint32_t(GetWidth()) || uint32_t(y) >= uint32_t(GetHeight())) return;
    RowStart(GetHeight() - 1 - y)[x] = value;
  }

  // Set every pixel of the picture rows to value.
  void Fill(BYTE value);

  // Make the mask width x height. Returns 0, or kNoMemory with the mask
  // empty. A size below 1 returns 0 and leaves the mask empty. Bytes the
  // block already held keep their values; only new bytes are zero.
  int Create(int width, int height);
  // The state of a new mask (empty, not loaded) that keeps its storage, so
  // that a mask reused from read to read spares new pages: the next Create
  // zeroes the bytes it uses, as a new mask's read zero.
  void Clear();
  // Create for a caller that writes every pixel it reads afterwards: the
  // pixel bytes, spare row included, are left as the storage holds them,
  // not zeroed.
  int CreateForOverwrite(int width, int height);

  // Room for `bytes` pixel bytes (spare row included), the mask unchanged:
  // a later Create of up to that many bytes takes no new storage. Returns 0,
  // or kNoMemory with the mask unchanged.
  int Reserve(unsigned bytes);

  // Same size, whole pixel block (spare row included) and loaded flag.
  int CopyFrom(const CW3CRGrayMask* src);
  // A rectangle of src (the whole mask without one, or for an empty one);
  // pixels outside src read 0. Sets the loaded flag.
  int CopyRect(const CW3CRGrayMask* src, const RECT* rect);

  // Grey (R + 2G + B) >> 2 of the whole image, or of a rectangle of it
  // (pixels outside the image are black). Both set the loaded flag.
  void LoadFromWholeImage(const CWImage2* image);
  void LoadFromImage(const CWImage2* image, const RECT* rect);
  // LoadFromImage for a picture in memory: rows bottom row first, width
  // pixels apart with no padding, each pixel one grey byte (bytesPerPixel
  // 1) or the bytes B, G, R, A (4). Null bits leave the mask as it is.
  void LoadFromPixelRows(const BYTE* bits, int width, int height, int bytesPerPixel,
                         const RECT* rect);

  // 8-bit rows whose first row in memory is the top picture row (the bottom
  // one for the BottomUp variant). stride is the distance between rows,
  // -1 meaning width; clip is in picture coordinates, right and bottom
  // exclusive, clamped to the buffer; null or empty means the whole buffer.
  void LoadFromGray8(const BYTE* bits, int width, int height, const RECT* clip, int stride);
  void LoadFromGray8BottomUp(const BYTE* bits, int width, int height, const RECT* clip,
                             int stride);

  // This = src scaled bilinearly to width x height (10-bit fixed point).
  // Returns the Create status; 0 without change for a zero size.
  int Resample(const CW3CRGrayMask* src, int width, int height);
  // Pixels below t become 0, the others 255.
  void Threshold(BYTE t);
  // 255 - value for every pixel with x0 <= x <= x1 and y0 <= y <= y1.
  void InvertRect(int x0, int x1, int y0, int y1);
  // This = src turned by 90 degrees: column x of picture row y goes to
  // column y of picture row (src width - x). Source column 0 is dropped and
  // the top row receives no pixel.
  void Rotate90(const CW3CRGrayMask* src);
  // Iterative (isodata) threshold of the pixels in rect, 255 skipped and
  // positions outside the mask counted as 0; 128 for an empty rectangle.
  int IterativeThreshold(const RECT* rect) const;
  // Binarise against a local mean: a pixel becomes 0 when
  // (p + offset) x count < window sum. The result ends in work and in this
  // mask. halfWidth and halfHeight replace the default window (height / 3,
  // height / 8) only when both are non-zero.
  void AdaptiveBinarize(CW3CRGrayMask* work, int offset, int halfWidth, int halfHeight,
                        int shiftX, int shiftY);
  // The same binarisation of this mask written into out (another mask),
  // this mask unchanged. Returns 0, out's Create status, or kNoMemory (also
  // for a null out or this mask itself) with out empty.
  int AdaptiveBinarizeInto(CW3CRGrayMask* out, int offset, int halfWidth, int halfHeight,
                           int shiftX, int shiftY) const;

 private:
  // Stored rows lie back to back, width bytes each. Their starts are
  // computed rather than kept in a table of a start per row, which would
  // cost four bytes a pixel for a picture one pixel wide.
  BYTE* RowStart(int storedRow) const {
    return m_pixels.GetData() + size_t(storedRow) * size_t(GetWidth());
  }
  // Header cleared; the storage stays for reuse.
  void MakeEmpty();
  // Create, keeping the old bytes (SetSize) or not (SetSizeForOverwrite).
  int Shape(int width, int height, bool keepBytes);
  // The rows of AdaptiveBinarizeInto with sums of type Sum; false without
  // memory.
  template <typename Sum>
  bool AdaptiveRows(CW3CRGrayMask& out, int offset, int64_t hx, int64_t hy, int shiftX,
                    int shiftY) const;
  // The whole picture of LoadFromPixelRows; false, with the mask empty,
  // when it cannot be created.
  bool LoadWholePicture(const BYTE* bits, int width, int height, int bytesPerPixel);
  // LoadFromPixelRows, tracing the picture's address (null: no picture,
  // the mask is not touched).
  void LoadPicture(const BYTE* bits, int width, int height, int bytesPerPixel, const RECT* rect,
                   const void* pictureAddress);
  // Shared part of the two 8-bit loaders.
  void LoadGray8(const BYTE* bits, int width, int height, const RECT* clip, int stride,
                 bool bottomUp);

  CWBlock m_pixels;
  BITMAPINFOHEADER m_header;
  int32_t m_loaded = 0;
};
