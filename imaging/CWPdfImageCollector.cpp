/*
 * Turns every image the interpreter hands to drawImage or drawImageMask into a grey mask. Collects
 * first charges the image to the budget and filters out repeats, oversized images and JPEGs of too
 * many scans. The stream is then decoded along one of three paths: the own JPEG decoder for stored
 * DCT data, bit unpacking for one-bit images, or the library's colour map for the rest. Append
 * hands the result to the array. Every other drawing call only charges the budget, and tiling
 * patterns are let through cell by cell while the budget lasts.
 */
#include "CWPdfImageCollector.h"

#include <GfxState.h>
#include <goo/GooString.h>
#include <Stream.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "CWBlock.h"
#include "CWInlineJpeg.h"
#include "CWJPEGCoder.h"
#include "CWJPEGMemFile.h"
#include "JpegScanCount.h"
#include "PixelBudget.h"

namespace {

// The stored bytes of a JPEG stream are read into a block that doubles as
// it fills, from this size up to a limit: four bytes for every pixel of the
// largest picture the budget lets through, far more than any JPEG of that
// size needs, so that a stream inflated without end is cut off.
constexpr unsigned kFirstJpegCapacity = 64 * 1024;
constexpr uint64_t kMaxJpegBytes = 4 * uint64_t(kMaxPicturePixels);

// Reads the stream to its end into out; false when it holds more than
// kMaxJpegBytes or no memory is left for it.
bool ReadAll(Stream* raw, CWBlock& out) {
  uint64_t used = 0;
  for (;;) {
    if (used == out.GetSize()) {
      // At the cap the stream must end exactly there; one more byte refuses the whole JPEG.
      // Capacity doubles from 64 KiB: a 100 KiB stream fills 64 KiB, grows to 128 KiB, ends, and
      // the final SetSize trims it to 100 KiB.
      if (used == kMaxJpegBytes) return raw->lookChar() == EOF;
      const uint64_t capacity = std::min(std::max<uint64_t>(kFirstJpegCapacity, 2 * used), kMaxJpegBytes);
      if (!out.SetSize(unsigned(capacity))) return false;
    }
    const uint64_t room = std::min<uint64_t>(out.GetSize() - used, INT_MAX);
    const int n = raw->doGetChars(int(room), out.GetData() + used);
    if (n <= 0) break;
    used += unsigned(n);
  }
  return out.SetSize(unsigned(used)) != 0;
}

}  // namespace

CWPdfImageCollector::CWPdfImageCollector(CWObjArray<CW3CRGrayMask>* out, int64_t budget)
    : m_out(out), m_budget(budget) {}

bool CWPdfImageCollector::tilingPatternFill(GfxState*, Gfx*, Catalog*, GfxTilingPattern*,
                                            const double*, int x0, int y0, int x1, int y1, double,
                                            double) {
  // Differences are taken in int64 and negative ranges count 0, so the product of two int ranges
  // cannot overflow.
  const int64_t cells = std::max<int64_t>(0, int64_t(x1) - x0) * std::max<int64_t>(0, int64_t(y1) - y0);
  // false lets the interpreter draw the cells; true leaves them out.
  return !m_budget.SpendCells(cells);
}

void CWPdfImageCollector::drawString(GfxState*, const GooString* s) {
  m_budget.SpendText(s->getLength());
}

bool CWPdfImageCollector::Collects(GfxState* state, const Object* ref, Stream* str, int width, int height,
                                   bool inlineImg) {
  // The reference is recorded on first meeting whatever follows, so an image skipped once is not
  // retried when drawn again; a missing or non-reference ref is never a repeat.
  const bool again = ref != nullptr && ref->isRef() && !m_seen.insert(ref->getRef()).second;
  if (again || !FitsPixelBudget(width, height)) {
    // A skipped image still costs one step.
    m_budget.SpendImage(state, 0, false);
    return false;
  }
  return m_budget.SpendImage(state, int64_t(width) * height, false) && !HasTooManyJpegScans(str, inlineImg);
}

void CWPdfImageCollector::drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                                        bool, bool, bool inlineImg) {
  if (!Collects(state, ref, str, width, height, inlineImg)) return;
  const CWInlineJpeg inlineJpeg(str, inlineImg);
  if (!inlineJpeg.IsAccepted()) return;
  if (str->getKind() == strDCT && !inlineImg)
    AddJpeg(str);
  else
    AddOneBit(inlineJpeg.Samples(), width, height);
}

void CWPdfImageCollector::drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                    GfxImageColorMap* colorMap, bool, const int*, bool inlineImg) {
  if (!Collects(state, ref, str, width, height, inlineImg)) return;
  const CWInlineJpeg inlineJpeg(str, inlineImg);
  if (!inlineJpeg.IsAccepted()) return;
  const int components = colorMap->getNumPixelComps();
  if (str->getKind() == strDCT && (components == 1 || components == 3) && !inlineImg)
    AddJpeg(str);
  else if (components == 1 && colorMap->getBits() == 1)
    AddOneBit(inlineJpeg.Samples(), width, height);
  else
    AddColourMapped(inlineJpeg.Samples(), width, height, colorMap);
}

void CWPdfImageCollector::AddJpeg(Stream* str) {
  Stream* raw = str->getNextStream();
  if (raw == nullptr) return;
  CWBlock jpeg;
  raw->reset();
  const bool complete = ReadAll(raw, jpeg);
  raw->close();
  // An incomplete read, too long or out of memory, drops the image before any decoding.
  if (!complete) return;

  CWJPEGMemFile file(&jpeg);
  CWBlock planes;
  BITMAPINFOHEADER header;
  CWJPEGCoder coder;
  if (!coder.DecodeToYv12(&file, &planes, &header, 1)) return;
  auto mask = std::make_unique<CW3CRGrayMask>();
  // The decoded planes begin with the luminance plane, biWidth bytes per row, and only that plane
  // is loaded.
  mask->LoadFromGray8(planes.GetData(), header.biWidth, header.biHeight, nullptr, header.biWidth);
  Append(std::move(mask));
}

void CWPdfImageCollector::AddOneBit(Stream* str, int width, int height) {
  const int rowBytes = (width + 7) / 8;
  // Each row is unpacked to a full multiple of 8 samples: width 10 gives 2 bytes and a stride of
  // 16, and the last 6 columns are padding that loading with width 10 leaves out.
  const int stride = rowBytes * 8;
  CWBlock samples;
  if (!samples.SetSize(unsigned(int64_t(stride) * height))) return;
  str->reset();
  // Bytes beyond rowBytes x height are not read; missing ones stay 0.
  std::vector<unsigned char> packed(static_cast<size_t>(rowBytes));
  for (int y = 0; y < height; ++y) {
    const int n = str->doGetChars(rowBytes, packed.data());
    BYTE* out = samples.GetData() + size_t(y) * stride;
    for (int i = 0; i < n; ++i)
      for (int bit = 0; bit < 8; ++bit) out[i * 8 + bit] = (packed[size_t(i)] & (0x80 >> bit)) ? 255 : 0;
    // A short read ends the image early; the rows already unpacked are kept.
    if (n < rowBytes) break;
  }
  str->close();
  auto mask = std::make_unique<CW3CRGrayMask>();
  mask->LoadFromGray8(samples.GetData(), width, height, nullptr, stride);
  Append(std::move(mask));
}

void CWPdfImageCollector::AddColourMapped(Stream* str, int width, int height, GfxImageColorMap* colorMap) {
  CWBlock grey;
  if (!grey.SetSize(unsigned(int64_t(width) * height))) return;
  ImageStream image(str, width, colorMap->getNumPixelComps(), colorMap->getBits());
  image.reset();
  bool complete = true;
  // Unlike one-bit images, a row that cannot be read drops the whole image.
  for (int y = 0; y < height && complete; ++y) {
    unsigned char* line = image.getLine();
    complete = line != nullptr;
    if (complete) colorMap->getGrayLine(line, grey.GetData() + size_t(y) * width, width);
  }
  image.close();
  if (!complete) return;
  auto mask = std::make_unique<CW3CRGrayMask>();
  mask->LoadFromGray8(grey.GetData(), width, height, nullptr, width);
  Append(std::move(mask));
}

void CWPdfImageCollector::Append(std::unique_ptr<CW3CRGrayMask> mask) {
  // Ownership passes to the array only when Add accepts the mask; otherwise the unique_ptr frees
  // it.
  if (m_out == nullptr || mask->GetWidth() < 1) return;
  if (m_out->Add(mask.get())) mask.release();
}
