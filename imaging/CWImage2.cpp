/*
 * Implements CWImage2's pixel work: sizing the 32-bit block and header, converting 8-, 16-, 24-
 * and 32-bit rows into it, drawing one image onto another, and loading a device-independent
 * bitmap. Create sets the header and then builds the row table that PixelIndex reads. MakeEmpty
 * undoes all of it whenever sizing fails. The converters share CanConvert and DetachSource, so a
 * source lying inside the destination block is read from a copy. LoadFromDib copies the header,
 * detaches the bits, calls Create, then picks a converter by depth and compression.
 */
#include "CWImage2.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "SourceCopy.h"

namespace {

// The max is applied last, so a negative high (an empty image gives width - 1 = -1) yields 0 for
// any v. For example, v = 5 with high = -1 gives min -1, then 0.
int64_t Clamp64(int64_t v, int64_t high) {
  return std::max<int64_t>(0, std::min(v, high));
}

// Destination of source row r: flipped rows go bottom-up.
size_t StoredRow(int32_t r, int32_t height, int flip) {
  // With height 4 and flip set, source row 0 goes to stored row 3 and row 3 goes to row 0.
  return size_t(flip ? height - 1 - r : r);
}

}  // namespace

CWImage2::CWImage2() : m_header(EmptyBitmapHeader()) {}

CWImage2::~CWImage2() {
  m_rowTable.reset();
  m_pixels.Free();
}

int32_t CWImage2::ClampX(int32_t x) const {
  return int32_t(Clamp64(x, int64_t(GetWidth()) - 1));
}

int32_t CWImage2::ClampY(int32_t y) const {
  return int32_t(Clamp64(y, int64_t(GetHeight()) - 1));
}

void CWImage2::MakeEmpty() {
  m_pixels.SetSize(0);
  m_header = EmptyBitmapHeader();
  m_rowTable.reset();
  m_log2Width = -1;
  m_log2Height = -1;
}

void CWImage2::Clear() {
  MakeEmpty();
  m_filePath[0] = 0;
  m_frameCount = 0;
}

int CWImage2::Create(int32_t width, int32_t height) {
  // The byte count is formed in 64 bits before any check. For example, 40000 x 40000 x 4 is 6.4e9,
  // which is above UINT32_MAX, so that size is refused before SetSize is reached.
  const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4;
  if (width < 1 || height < 1 || bytes > UINT32_MAX || !m_pixels.SetSize(unsigned(bytes))) {
    MakeEmpty();
    return 0;
  }
  // The size changes here, so earlier log2 values no longer hold; UpdateLog2Sizes sets them again.
  m_log2Width = -1;
  m_log2Height = -1;
  m_header = EmptyBitmapHeader();
  m_header.biSize = sizeof(BITMAPINFOHEADER);
  m_header.biBitCount = 32;
  m_header.biHeight = height;
  m_header.biWidth = width;
  m_header.biPlanes = 1;
  m_header.biCompression = BI_RGB;
  // This must follow the header writes, because BuildRowTable reads the new height and width.
  BuildRowTable();
  return 1;
}

void CWImage2::BuildRowTable() {
  m_rowTable.reset();
  const int32_t height = GetHeight();
  if (height < 1) return;
  m_rowTable.reset(new (std::nothrow) int32_t[size_t(height)]);
  if (!m_rowTable) return;  // pixel access then computes the row start itself
  // Entry s is the pixel index where stored row s starts. With width 10, row 3 starts at 30.
  for (int32_t s = 0; s < height; ++s) m_rowTable[s] = s * GetWidth();
}

void CWImage2::UpdateLog2Sizes() {
  // For example, 8 halves three times to 1, giving 3. 12 stops at 3, which is above 1, giving -1.
  // 1 gives 0.
  auto log2 = [](int32_t v) {
    int32_t count = 0;
    while (v >= 1 && v % 2 == 0) {
      v /= 2;
      ++count;
    }
    return v > 1 ? -1 : count;
  };
  m_log2Width = log2(GetWidth());
  m_log2Height = log2(GetHeight());
}

bool CWImage2::CanConvert(const BYTE* dst, const void* src, int32_t width,
                          int32_t height) const {
  if (!dst || !src || width < 0 || height < 0) return false;
  // The check is against the pixel block's byte size, not the header. A 100 x 100 conversion needs
  // at least 40000 bytes.
  return uint64_t(width) * uint64_t(height) * 4 <= m_pixels.GetSize();
}

const BYTE* CWImage2::DetachSource(const BYTE* dst, const BYTE* src, size_t bytes,
                                   std::unique_ptr<BYTE[]>& copy) const {
  // dst holds the image's size; a source inside it is read from a copy.
  return DetachFromStorage(src, bytes, dst, m_pixels.GetSize(), copy);
}

int CWImage2::CopyFrom8Bit(BYTE* dst, const BYTE* src, int32_t width, int32_t height,
                           const RGBQUAD* palette, int flip) {
  if (!CanConvert(dst, src, width, height)) return -1;
  std::unique_ptr<BYTE[]> copy;
  src = DetachSource(dst, src, size_t(width) * size_t(height), copy);
  if (!src) return -1;
  for (int32_t r = 0; r < height; ++r) {
    const BYTE* in = src + size_t(r) * size_t(width);
    // Output rows are spaced by this call's width x 4 bytes, so dst is laid out for the width
    // passed in.
    BYTE* out = dst + StoredRow(r, height, flip) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x, out += 4) {
      const BYTE v = in[x];
      // The palette is indexed by the byte value itself, so it is read up to the largest value
      // present in the source.
      if (palette) {
        out[0] = palette[v].rgbBlue;
        out[1] = palette[v].rgbGreen;
        out[2] = palette[v].rgbRed;
      } else {
        out[0] = out[1] = out[2] = v;
      }
      out[3] = 255;
    }
  }
  return 0;
}

int CWImage2::CopyFrom16Bit(BYTE* dst, const BYTE* src, int32_t width, int32_t height,
                            int flip) {
  if (!CanConvert(dst, src, width, height)) return -1;
  std::unique_ptr<BYTE[]> copy;
  src = DetachSource(dst, src, size_t(width) * size_t(height) * 2, copy);
  if (!src) return -1;
  for (int32_t r = 0; r < height; ++r) {
    const BYTE* in = src + size_t(r) * size_t(width) * 2;
    BYTE* out = dst + StoredRow(r, height, flip) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x, in += 2, out += 4) {
      const unsigned v = unsigned(in[0]) | unsigned(in[1]) << 8;
      // Each 5-bit field is scaled by 8, so 31 becomes 248. A word of 0x7FFF therefore gives 248
      // in all three channels.
      out[0] = BYTE((v & 31) * 8);
      out[1] = BYTE(((v >> 5) & 31) * 8);
      out[2] = BYTE(((v >> 10) & 31) * 8);
      out[3] = 255;
    }
  }
  return 0;
}

int CWImage2::CopyFrom24Bit(BYTE* dst, const BYTE* src, int32_t width, int32_t height, int flip,
                            int32_t stride) {
  if (!CanConvert(dst, src, width, height)) return -1;
  // LoadFromDib passes the DIB stride, padded to 4 bytes. A negative stride means tightly packed
  // rows.
  const ptrdiff_t rowBytes = stride < 0 ? ptrdiff_t(width) * 3 : ptrdiff_t(stride);
  std::unique_ptr<BYTE[]> copy;
  // Only the last row is counted without padding. For example, width 5, stride 16 and height 2
  // gives 16 + 15 = 31 bytes. With height 0 nothing is detached.
  if (height > 0) src = DetachSource(dst, src, size_t((height - 1) * rowBytes) + size_t(width) * 3, copy);
  if (!src) return -1;
  for (int32_t r = 0; r < height; ++r) {
    const BYTE* in = src + r * rowBytes;
    BYTE* out = dst + StoredRow(r, height, flip) * size_t(width) * 4;
    for (int32_t x = 0; x < width; ++x, in += 3, out += 4) {
      out[0] = in[0];
      out[1] = in[1];
      out[2] = in[2];
      out[3] = 255;
    }
  }
  return 0;
}

int CWImage2::CopyFrom32Bit(BYTE* dst, const BYTE* src, int32_t width, int32_t height,
                            const void* reserved, int flip) {
  if (reserved || !CanConvert(dst, src, width, height)) return -1;
  const size_t rowBytes = size_t(width) * 4;
  std::unique_ptr<BYTE[]> copy;
  src = DetachSource(dst, src, rowBytes * size_t(height), copy);
  if (!src) return -1;
  // Without flip, source order is storage order, so one copy does all rows. The size test skips
  // memcpy when there are no bytes.
  if (!flip) {
    if (rowBytes * size_t(height) > 0) std::memcpy(dst, src, rowBytes * size_t(height));
    return 0;
  }
  for (int32_t r = 0; r < height; ++r)
    std::memcpy(dst + StoredRow(r, height, flip) * rowBytes, src + size_t(r) * rowBytes, rowBytes);
  return 0;
}

void CWImage2::Draw(const CWImage2* source, int32_t dstX, int32_t dstY, int32_t srcX,
                    int32_t srcY, int32_t width, int32_t height, int32_t blend) {
  if (!source || !GetBits() || m_pixels.GetSize() == 0) return;
  CWImage2 snapshot;  // drawing an image onto itself reads an unchanged copy
  if (source == this) {
    // The snapshot is sized to this image; if that fails, nothing is drawn.
    if (!snapshot.Create(GetWidth(), GetHeight())) return;
    std::memcpy(snapshot.GetBits(), GetBits(), snapshot.m_pixels.GetSize());
    source = &snapshot;
  }
  // Both ends of the rectangle are clamped into the image, and the loops below include the end
  // value.
  const int64_t x0 = ClampX(dstX), x1 = Clamp64(int64_t(dstX) + width, GetWidth() - 1);
  const int64_t y0 = ClampY(dstY), y1 = Clamp64(int64_t(dstY) + height, GetHeight() - 1);
  for (int64_t y = y0; y <= y1; ++y) {
    const int64_t sy = srcY + (y - y0);
    // Source rows and columns outside the source image are skipped, leaving the destination as it
    // was.
    if (sy < 0 || sy >= source->GetHeight()) continue;
    for (int64_t x = x0; x <= x1; ++x) {
      const int64_t sx = srcX + (x - x0);
      if (sx < 0 || sx >= source->GetWidth()) continue;
      const uint32_t s = source->GetPixel(int32_t(sx), int32_t(sy));
      if (!blend) {
        SetPixel(int32_t(x), int32_t(y), s);
        continue;
      }
      // The output alpha is the sum of both alphas, capped at 255. Each channel is d x (255 - a)
      // >> 8 plus s x a >> 8, also capped. For example, a = 128, d = 200 and s = 100 give 99 + 50
      // = 149.
      const uint32_t a = s >> 24;
      // A fully transparent source pixel leaves the destination untouched.
      if (a == 0) continue;
      const uint32_t d = GetPixel(int32_t(x), int32_t(y));
      uint32_t out = std::min<uint32_t>((d >> 24) + a, 255) << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = ((255 - a) * ((d >> shift) & 255)) >> 8;
        out |= std::min<uint32_t>(c + ((((s >> shift) & 255) * a) >> 8), 255) << shift;
      }
      SetPixel(int32_t(x), int32_t(y), out);
    }
  }
}

void CWImage2::DrawColored(const CWImage2* source, int32_t dstX, int32_t dstY, int32_t srcX,
                           int32_t srcY, int32_t width, int32_t height, uint32_t colour) {
  if (!source || !GetBits() || m_pixels.GetSize() == 0) return;
  int64_t dx = dstX, dy = dstY, sx0 = srcX, sy0 = srcY, w = width, h = height;
  // A negative destination trims the rectangle and moves the source origin by the same amount. For
  // example, dx = -3, w = 10 and srcX = 0 become dx 0, w 7 and sx0 3.
  if (dy < 0) {
    h += dy;
    sy0 -= dy;
    dy = 0;
  }
  if (dx < 0) {
    w += dx;
    sx0 -= dx;
    dx = 0;
  }
  // This returns when nothing is left after trimming or when the start lies past the image.
  if (w < 1 || h < 1 || dx >= GetWidth() || dy >= GetHeight()) return;
  CWImage2 snapshot;  // the source's alpha must not change while it is read
  if (source == this) {
    if (!snapshot.Create(GetWidth(), GetHeight())) return;
    std::memcpy(snapshot.GetBits(), GetBits(), snapshot.m_pixels.GetSize());
    source = &snapshot;
  }
  // These ends are exclusive and are clipped to the image.
  const int64_t xEnd = std::min<int64_t>(dx + w, GetWidth());
  const int64_t yEnd = std::min<int64_t>(dy + h, GetHeight());
  for (int64_t y = dy; y < yEnd; ++y) {
    const int64_t sy = sy0 + (y - dy);
    if (sy < 0 || sy >= source->GetHeight()) continue;
    for (int64_t x = dx; x < xEnd; ++x) {
      const int64_t sx = sx0 + (x - dx);
      if (sx < 0 || sx >= source->GetWidth()) continue;
      // Only the source's alpha is used as coverage; the colour's own top byte does not take part
      // in the blend.
      const uint32_t a = source->GetPixel(int32_t(sx), int32_t(sy)) >> 24;
      if (a == 0) continue;
      const uint32_t d = GetPixel(int32_t(x), int32_t(y));
      uint32_t out = std::min<uint32_t>((d >> 24) + a, 255) << 24;
      for (int shift = 0; shift < 24; shift += 8) {
        const uint32_t c = ((255 - a) * ((d >> shift) & 255)) >> 8;
        out |= std::min<uint32_t>(c + ((((colour >> shift) & 255) * a) >> 8), 255) << shift;
      }
      SetPixel(int32_t(x), int32_t(y), out);
    }
  }
}

int CWImage2::LoadFromDib(const BITMAPINFOHEADER* header, const void* bits,
                          const RGBQUAD* palette, const void* reserved) {
  if (!header || !bits) return -1;
  // Read once: the header may be this image's own, which Create rewrites.
  const BITMAPINFOHEADER given = *header;
  const int32_t width = given.biWidth;
  const int32_t height = given.biHeight;
  // Bad sizes empty the image before any memory is touched.
  if (width < 1 || height < 1 || uint64_t(width) * uint64_t(height) * 4 > UINT32_MAX) {
    MakeEmpty();
    return -1;
  }
  // Bitmap bits inside this image's own pixels are copied before the block
  // is resized under them.
  const size_t pixels = size_t(width) * size_t(height);
  // DIB rows of 24 bits are padded to 4 bytes. Width 5 gives (120 + 31) / 32 x 4 = 16 bytes.
  const int32_t stride24 = int32_t((int64_t(width) * 24 + 31) / 32 * 4);
  size_t srcBytes = 0;
  switch (given.biBitCount) {
    case 8: srcBytes = pixels; break;
    case 16: srcBytes = pixels * 2; break;
    case 24: srcBytes = size_t(stride24) * size_t(height); break;
    case 32: srcBytes = pixels * 4; break;
    default: break;
  }
  std::unique_ptr<BYTE[]> copy;
  // The whole capacity is compared, not only the used size, because Create may resize within it.
  // For depths outside the switch, srcBytes stays 0.
  const BYTE* src = DetachFromStorage(static_cast<const BYTE*>(bits), srcBytes, m_pixels.GetData(),
                                      m_pixels.GetCapacity(), copy);
  if (!src || !Create(width, height)) {
    MakeEmpty();
    return -1;
  }
  // The caller's header is read only; the rewritten values live in ours.
  m_header = given;
  m_header.biBitCount = 32;
  if (given.biCompression != BI_RGB) m_header.biCompression = 3;  // bit fields
  BYTE* dst = GetBits();
  int status = kUnsupportedDepth;
  // With compression other than BI_RGB, only 16 and 32 bits are converted; any other depth keeps
  // kUnsupportedDepth.
  if (given.biCompression != BI_RGB) {
    if (given.biBitCount == 16) status = CopyFrom16Bit(dst, src, width, height, 0);
    if (given.biBitCount == 32) status = CopyFrom32Bit(dst, src, width, height, reserved, 0);
  } else {
    switch (given.biBitCount) {
      case 8: status = CopyFrom8Bit(dst, src, width, height, palette, 0); break;
      case 16: status = CopyFrom16Bit(dst, src, width, height, 0); break;
      case 24: status = CopyFrom24Bit(dst, src, width, height, 0, stride24); break;
      case 32: status = CopyFrom32Bit(dst, src, width, height, reserved, 0); break;
      default: break;
    }
  }
  // On a converter error the created size stays, and biSizeImage and the log2 sizes are not set
  // (the log2 sizes remain -1 from Create).
  if (status != 0) return status;
  m_header.biSizeImage = uint32_t(width) * uint32_t(height) * 4;
  UpdateLog2Sizes();
  return 0;
}

// The arguments are ignored.
int CWImage2::ReservedOperation(int32_t, int32_t, int32_t) { return -1; }
