#include "CW3CRGrayMask.h"

#include <algorithm>
#include <cstring>

#include "CWImage2.h"
#include "CWTracer.h"
#include "SourceCopy.h"

namespace {

// Grey level of a B, G, R, A pixel; alpha is ignored.
inline BYTE GreyOf(const BYTE* bgra) {
  return BYTE((unsigned(bgra[2]) + 2 * unsigned(bgra[1]) + unsigned(bgra[0])) >> 2);
}

// Width and height of a rectangle, computed without overflow.
int64_t RectWidth(const RECT& r) { return int64_t(r.right) - r.left; }
int64_t RectHeight(const RECT& r) { return int64_t(r.bottom) - r.top; }

}  // namespace

CW3CRGrayMask::CW3CRGrayMask() : m_header(EmptyBitmapHeader()) {}

CW3CRGrayMask::~CW3CRGrayMask() { m_pixels.Free(); }

void CW3CRGrayMask::MakeEmpty() { m_header = EmptyBitmapHeader(); }

void CW3CRGrayMask::Clear() {
  MakeEmpty();
  // Size 0 within the capacity keeps the storage; growing again zeroes.
  m_pixels.SetSize(0);
  m_loaded = 0;
}

int CW3CRGrayMask::Create(int width, int height) { return Shape(width, height, true); }

int CW3CRGrayMask::CreateForOverwrite(int width, int height) {
  return Shape(width, height, false);
}

int CW3CRGrayMask::Shape(int width, int height, bool keepBytes) {
  MakeEmpty();
  if (width < 1 || height < 1) return 0;
  const uint64_t bytes = (uint64_t(height) + 1) * uint64_t(width);
  if (bytes > UINT32_MAX) return kNoMemory;
  const int sized = keepBytes ? m_pixels.SetSize(unsigned(bytes))
                              : m_pixels.SetSizeForOverwrite(unsigned(bytes));
  if (!sized) return kNoMemory;
  m_header.biSize = sizeof(BITMAPINFOHEADER);
  m_header.biWidth = width;
  m_header.biHeight = height;
  m_header.biPlanes = 1;
  m_header.biBitCount = 8;
  m_header.biCompression = BI_RGB;
  return 0;
}

int CW3CRGrayMask::Reserve(unsigned bytes) { return m_pixels.Reserve(bytes) ? 0 : kNoMemory; }

void CW3CRGrayMask::Fill(BYTE value) {
  if (GetWidth() > 0 && GetHeight() > 0)
    std::memset(GetBits(), value, size_t(GetWidth()) * size_t(GetHeight()));
}

int CW3CRGrayMask::CopyFrom(const CW3CRGrayMask* src) {
  if (!src || src == this) return 0;
  const int status = Create(src->GetWidth(), src->GetHeight());
  if (status != 0) return status;
  if (GetWidth() > 0)
    std::memcpy(GetBits(), src->GetBits(), (size_t(GetHeight()) + 1) * size_t(GetWidth()));
  m_loaded = src->m_loaded;
  return 0;
}

int CW3CRGrayMask::CopyRect(const CW3CRGrayMask* src, const RECT* rect) {
  if (!src || !rect || RectWidth(*rect) < 1 || RectHeight(*rect) < 1) {
    const int status = CopyFrom(src);
    m_loaded = 1;
    return status;
  }
  if (src == this) {
    CW3CRGrayMask copy;
    const int status = copy.CopyFrom(this);
    if (status != 0) {
      m_loaded = 1;
      return status;
    }
    return CopyRect(&copy, rect);
  }
  m_loaded = 1;
  const int w = int(std::min<int64_t>(RectWidth(*rect), src->GetWidth()));
  const int h = int(std::min<int64_t>(RectHeight(*rect), src->GetHeight()));
  if (w < 1 || h < 1) {
    MakeEmpty();  // an empty source gives an empty copy, not the old pixels
    return 0;
  }
  const int status = Create(w, h);
  if (status != 0) return status;
  // Columns i whose source column rect.left + i lies inside src.
  const int64_t i0 = std::clamp<int64_t>(-int64_t(rect->left), 0, w);
  const int64_t i1 = std::clamp<int64_t>(int64_t(src->GetWidth()) - rect->left, i0, w);
  for (int j = 0; j < h; ++j) {
    BYTE* out = GetRow(j);
    const int64_t sy = int64_t(rect->top) + j;
    const BYTE* in = (sy >= 0 && sy < src->GetHeight()) ? src->GetRow(int(sy)) : nullptr;
    if (!in) {
      std::memset(out, 0, size_t(w));
      continue;
    }
    std::memset(out, 0, size_t(i0));
    std::memcpy(out + i0, in + (rect->left + i0), size_t(i1 - i0));
    std::memset(out + i1, 0, size_t(w - i1));
  }
  return 0;
}

void CW3CRGrayMask::LoadFromWholeImage(const CWImage2* image) {
  if (image && !LoadWholePicture(image->GetBits(), image->GetWidth(), image->GetHeight(), 4)) return;
  m_loaded = 1;
}

void CW3CRGrayMask::LoadFromImage(const CWImage2* image, const RECT* rect) {
  if (image)
    LoadPicture(image->GetBits(), image->GetWidth(), image->GetHeight(), 4, rect, image);
  else
    LoadPicture(nullptr, 0, 0, 4, rect, nullptr);
}

void CW3CRGrayMask::LoadFromPixelRows(const BYTE* bits, int width, int height, int bytesPerPixel,
                                      const RECT* rect) {
  LoadPicture(bits, width, height, bytesPerPixel == 1 ? 1 : 4, rect, bits);
}

namespace {

// Grey of n pixels of `bytes` bytes each: a grey byte, or B, G, R, A.
void GreyRun(BYTE* out, const BYTE* in, size_t n, int bytes) {
  if (bytes == 1) {
    std::memcpy(out, in, n);
    return;
  }
  for (size_t k = 0; k < n; ++k) out[k] = GreyOf(in + 4 * k);
}

}  // namespace

bool CW3CRGrayMask::LoadWholePicture(const BYTE* in, int width, int height, int bytes) {
  // Every picture byte is written below: only the spare row needs zeroing,
  // and only the part of it that lies in the storage the mask had before;
  // storage added by growth reads zero already, so that the long spare row
  // of a picture one pixel high is never touched.
  const size_t room = m_pixels.GetCapacity();
  const bool written = in && width > 0 && height > 0;
  if ((written ? CreateForOverwrite(width, height) : Create(width, height)) != 0) return false;
  if (!written) return true;
  // Both are stored bottom-up with rows back to back: one pass over all.
  const size_t count = size_t(width) * size_t(height);
  GreyRun(GetBits(), in, count, bytes);
  if (count < room) std::memset(GetBits() + count, 0, std::min(size_t(width), room - count));
  return true;
}

void CW3CRGrayMask::LoadPicture(const BYTE* bits, int imageWidth, int imageHeight, int bytes,
                                const RECT* rect, const void* imageAddress) {
  const void* rectAddress = rect;
  const bool picture = imageAddress != nullptr;
  Trace(5, L"CW3CRGrayMask::LoadFromImage. %p, %p >>\r\n", imageAddress, rectAddress);
  if (!rect || RectWidth(*rect) < 1 || RectHeight(*rect) < 1) {
    Trace(5, L"CW3CRGrayMask::LoadFromImage. 6. \r\n");
    if (picture) LoadWholePicture(bits, imageWidth, imageHeight, bytes);
  } else {
    Trace(5, L"CW3CRGrayMask::LoadFromImage. 1. %d %d %d %d \r\n", rect->left, rect->top,
          rect->right, rect->bottom);
    if (picture) {
      Trace(5, L"CW3CRGrayMask::LoadFromImage. 2. \r\n");
      const int w = int(std::min<int64_t>(RectWidth(*rect), imageWidth));
      const int h = int(std::min<int64_t>(RectHeight(*rect), imageHeight));
      Trace(5, L"CW3CRGrayMask::LoadFromImage. 3. %d %d\r\n", w, h);
      if (w >= 1 && h >= 1) {
        if (Create(w, h) != 0) return;
        Trace(5, L"CW3CRGrayMask::LoadFromImage. 4. \r\n");
        // Columns i whose image column rect.left + i lies inside the image.
        const int64_t i0 = std::clamp<int64_t>(-int64_t(rect->left), 0, w);
        const int64_t i1 = std::clamp<int64_t>(int64_t(imageWidth) - rect->left, i0, w);
        for (int j = 0; j < h; ++j) {
          BYTE* out = GetRow(j);
          const int64_t y = int64_t(rect->top) + j;
          if (!bits || y < 0 || y >= imageHeight) {
            std::memset(out, 0, size_t(w));  // outside the image reads black
            continue;
          }
          const BYTE* in = bits + (size_t(imageHeight - 1 - y) * size_t(imageWidth) +
                                   size_t(rect->left + i0)) * size_t(bytes);
          std::memset(out, 0, size_t(i0));
          GreyRun(out + i0, in, size_t(i1 - i0), bytes);
          std::memset(out + i1, 0, size_t(w - i1));
        }
        Trace(5, L"CW3CRGrayMask::LoadFromImage. 5. \r\n");
      } else {
        MakeEmpty();  // an empty image gives an empty mask, not the old pixels
      }
    }
  }
  Trace(5, L"CW3CRGrayMask::LoadFromImage. %p, %p <<\r\n", imageAddress, rectAddress);
  m_loaded = 1;
}

void CW3CRGrayMask::LoadFromGray8(const BYTE* bits, int width, int height, const RECT* clip,
                                  int stride) {
  LoadGray8(bits, width, height, clip, stride, false);
}

void CW3CRGrayMask::LoadFromGray8BottomUp(const BYTE* bits, int width, int height,
                                          const RECT* clip, int stride) {
  LoadGray8(bits, width, height, clip, stride, true);
}

void CW3CRGrayMask::LoadGray8(const BYTE* bits, int width, int height, const RECT* clip,
                              int stride, bool bottomUp) {
  if (!bits) return;
  if (stride == -1) stride = width;
  if (width < 1 || height < 1 || stride < 0) {
    MakeEmpty();  // nothing sensible to read
    return;
  }
  int64_t left = 0, top = 0, right = width, bottom = height;
  if (clip && RectWidth(*clip) >= 1 && RectHeight(*clip) >= 1) {
    left = std::clamp<int64_t>(clip->left, 0, width);
    right = std::clamp<int64_t>(clip->right, 0, width);
    top = std::clamp<int64_t>(clip->top, 0, height);
    bottom = std::clamp<int64_t>(clip->bottom, 0, height);
  }
  const int w = int(std::min<int64_t>(right - left, width));
  const int h = int(std::min<int64_t>(bottom - top, height));
  // Rows taken from this mask's own pixels are copied before Create
  // resizes the block under them.
  std::unique_ptr<BYTE[]> copy;
  bits = DetachFromStorage(bits, size_t(height - 1) * size_t(stride) + size_t(width), GetBits(),
                           m_pixels.GetCapacity(), copy);
  if (!bits) {
    MakeEmpty();
    return;
  }
  if (Create(w, h) != 0 || w < 1 || h < 1) return;
  // Stored row j (counted from the bottom) comes from one buffer row.
  const int64_t first = bottomUp ? height - bottom : bottom - 1;
  const int64_t step = bottomUp ? 1 : -1;
  for (int j = 0; j < h; ++j) {
    const BYTE* in = bits + (first + step * j) * int64_t(stride) + left;
    std::memcpy(RowStart(j), in, size_t(w));
  }
}
