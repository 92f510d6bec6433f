#include "CW3ConnComp.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "CW3CRGrayMask.h"
#include "CWTracer.h"

namespace {

constexpr size_t kPage = 4096;
// Smallest region reserved, so that most later calls fit without a new one.
constexpr size_t kMinRegion = 0x200000;

// Whole pages for n bytes, with one page to spare when n fills its pages.
size_t PageRound(size_t n) { return (n / kPage + 1) * kPage; }

// A table of `rows` row pointers at the start of part, followed by the rows
// themselves, `columns` elements each.
template <typename T>
T** LayRowTable(BYTE* part, size_t rows, size_t columns) {
  T** table = reinterpret_cast<T**>(part);
  T* data = reinterpret_cast<T*>(part + rows * sizeof(T*));
  for (size_t r = 0; r < rows; ++r) table[r] = data + r * columns;
  return table;
}

}  // namespace

CW3ConnComp::~CW3ConnComp() { Release(); }

void CW3ConnComp::Release() {
  m_region.Release();
  m_labelPlane = nullptr;
  m_components = nullptr;
  m_componentCount = 0;
  m_mask = nullptr;
  m_width = 0;
  m_height = 0;
  m_area = {0, 0, 0, 0};
  m_equivalence = nullptr;
  m_scratch = nullptr;
  m_labelList = nullptr;
  m_labelLimit = 0;
  m_labelCount = 0;
  for (Committed& part : m_parts) part = {0, 0};
}

int CW3ConnComp::DoProcessInputFrameImage2(CW3CRGrayMask* mask, const RECT* area) {
  m_componentCount = 0;
  if (mask == nullptr) return 0;
  const RECT whole = {0, 0, mask->GetWidth(), mask->GetHeight()};
  const RECT bounds = area != nullptr ? *area : whole;
  // Sizes are kept in 16 bits, like the labels in the equivalence tables.
  const int16_t width = int16_t(int64_t(bounds.right) - bounds.left);
  const int16_t height = int16_t(int64_t(bounds.bottom) - bounds.top);
  if (width < 2 || height < 2) return 0;
  if (!PrepareMemory(width, height)) return kNoMemory;
  m_mask = mask;
  m_area = bounds;
  m_width = width;
  m_height = height;
  m_labelLimit = std::max(width, height);
  m_labelCount = 0;

  ZeroMaskBorder();
  const int32_t count = ForwardPass();
  BackwardPass();
  if (!PrepareRecords(count)) return kNoMemory;
  CountPixels(count);
  m_componentCount = count;
  return 0;
}

bool CW3ConnComp::PrepareMemory(int width, int height) {
  const size_t w = size_t(width);
  const size_t h = size_t(height);
  const size_t m = std::max(w, h);
  size_t need[kPartCount];
  need[kLabelPlane] = h * sizeof(int32_t*) + h * w * sizeof(int32_t);
  need[kEquivalence] = m * sizeof(BYTE*) + m * m;
  need[kScratch] = need[kEquivalence];
  need[kLabelList] = m * sizeof(int16_t);
  // A new label needs a pixel without labelled neighbours above or to the
  // left, so there is at most one per 2 x 2 block.
  need[kRecords] = w * h * sizeof(SW3ConnCompRecord) / 4 + kPage;
  size_t total = 0;
  for (size_t n : need) total += PageRound(n);

  bool reuse = m_region.GetBase() != nullptr && m_region.GetSize() >= total;
  for (int p = 0; p < kPartCount; ++p) reuse = reuse && m_parts[p].size >= need[p];
  if (reuse) {
    // Records are initialised when their number is known.
    for (int p = 0; p < kRecords; ++p) std::memset(PartAddress(p), 0, need[p]);
  } else {
    Release();
    if (!m_region.Reserve(std::max(total, kMinRegion))) return false;
    size_t offset = 0;
    for (int p = 0; p < kPartCount; ++p) {
      const size_t size = PageRound(need[p]);
      if (m_region.Commit(offset, size) == nullptr) {
        Release();
        return false;
      }
      m_parts[p] = {offset, size};
      offset += size;
    }
  }
  // The parts may have served a larger area before: lay the row tables out
  // for this one.
  m_labelPlane = LayRowTable<int32_t>(PartAddress(kLabelPlane), h, w);
  m_equivalence = LayRowTable<BYTE>(PartAddress(kEquivalence), m, m);
  m_scratch = LayRowTable<BYTE>(PartAddress(kScratch), m, m);
  m_labelList = reinterpret_cast<int16_t*>(PartAddress(kLabelList));
  return true;
}

bool CW3ConnComp::PrepareRecords(int32_t count) {
  const size_t bytes = size_t(count) * sizeof(SW3ConnCompRecord);
  Committed& part = m_parts[kRecords];
  if (part.size < bytes) {
    // The record part is the last one: grow it into the free space behind
    // it, which must still lie inside the region.
    m_region.Decommit(part.offset, part.size);
    const size_t offset = part.offset + part.size;
    part.size = 0;
    m_components = nullptr;
    const size_t size = PageRound(bytes);
    if (m_region.Commit(offset, size) == nullptr) return false;
    part = {offset, size};
  }
  m_components = reinterpret_cast<SW3ConnCompRecord*>(PartAddress(kRecords));
  for (int32_t k = 0; k < count; ++k) {
    m_components[k] = {0, m_width, m_height, 0, 0, nullptr, 0, m_mask, {0, 0, 0}};
  }
  return true;
}

void CW3ConnComp::ZeroMaskBorder() {
  for (int x = 0; x < m_width; ++x) {
    m_mask->SetPixel(x, 0, 0);
    m_mask->SetPixel(x, m_height - 1, 0);
  }
  for (int y = 0; y < m_height; ++y) {
    m_mask->SetPixel(0, y, 0);
    m_mask->SetPixel(m_width - 1, y, 0);
  }
}

bool CW3ConnComp::IsForeground(int x, int y) const {
  const int64_t mx = int64_t(m_area.left) + x;
  const int64_t my = int64_t(m_area.top) + y;
  if (mx < 0 || my < 0 || mx >= m_mask->GetWidth() || my >= m_mask->GetHeight()) return true;
  return m_mask->GetPixel(int(mx), int(my)) == 0;
}

int32_t CW3ConnComp::ForwardPass() {
  int32_t next = 1;
  for (int y = 1; y < m_height - 1; ++y) {
    EmptyTable();
    const int32_t* above = m_labelPlane[y - 1];
    int32_t* row = m_labelPlane[y];
    for (int x = 1; x < m_width - 1; ++x) {
      if (!IsForeground(x, y)) continue;
      const int32_t neighbours[4] = {above[x - 1], above[x], above[x + 1], row[x - 1]};
      int32_t smallest = 0;
      for (int32_t n : neighbours) {
        if (n > 0 && (smallest == 0 || n < smallest)) smallest = n;
      }
      if (smallest == 0) {
        row[x] = next++;
        continue;
      }
      row[x] = smallest;
      for (int32_t n : neighbours) {
        if (n > 0 && n != smallest) RecordPair(n, smallest);
      }
    }
    CloseTable();
    for (int x = 1; x < m_width - 1; ++x) {
      if (row[x] != 0) row[x] = SmallestEquivalent(row[x]);
    }
  }
  return next - 1;
}

void CW3ConnComp::BackwardPass() {
  for (int y = m_height - 2; y >= 1; --y) {
    EmptyTable();
    const int32_t* below = m_labelPlane[y + 1];
    int32_t* row = m_labelPlane[y];
    for (int x = 1; x < m_width - 1; ++x) {
      const int32_t label = row[x];
      if (label == 0) continue;
      const int32_t neighbours[4] = {below[x - 1], below[x], below[x + 1], row[x - 1]};
      for (int32_t n : neighbours) {
        if (n > 0 && n != label) RecordPair(n, label);
      }
    }
    CloseTable();
    for (int x = 1; x < m_width - 1; ++x) {
      if (row[x] != 0) row[x] = SmallestEquivalent(row[x]);
    }
  }
}

void CW3ConnComp::CountPixels(int32_t count) {
  for (int y = 0; y < m_height; ++y) {
    const int32_t* row = m_labelPlane[y];
    for (int x = 0; x < m_width; ++x) {
      const int32_t label = row[x];
      if (label <= 0) continue;
      const int32_t k = label - 1;
      if (k >= count) {
        // Every label lies in 1 .. count; anything else is a broken plane.
        Trace(4, L"DoProcessInputFrameImage2. Step 335 Value1=%d, Value2=%d, Value3=%p\r\n", k,
              count, static_cast<void*>(m_components));
        continue;
      }
      SW3ConnCompRecord& record = m_components[k];
      ++record.count;
      record.left = std::min(record.left, x);
      record.top = std::min(record.top, y);
      record.right = std::max(record.right, x + 1);
      record.bottom = std::max(record.bottom, y + 1);
      record.label = uint32_t(label) & 0xFFFF;
    }
  }
}

void CW3ConnComp::EmptyTable() {
  for (uint32_t i = 0; i < m_labelCount; ++i) std::memset(m_equivalence[i], 0, m_labelCount);
  m_labelCount = 0;
}

int CW3ConnComp::FindLabel(int32_t label) const {
  // Entries are 16 bits wide: a label above 32767 is stored but never found.
  for (uint32_t i = 0; i < m_labelCount; ++i) {
    if (int32_t(m_labelList[i]) == label) return int(i);
  }
  return -1;
}

void CW3ConnComp::RecordPair(int32_t a, int32_t b) {
  int ia = FindLabel(a);
  if (ia < 0) {
    // A full table drops the pair: those regions stay split.
    if (m_labelCount >= uint32_t(m_labelLimit)) return;
    ia = int(m_labelCount);
    m_labelList[m_labelCount++] = int16_t(a);
  }
  int ib = FindLabel(b);
  if (ib < 0) {
    if (m_labelCount >= uint32_t(m_labelLimit)) return;
    ib = int(m_labelCount);
    m_labelList[m_labelCount++] = int16_t(b);
  }
  m_equivalence[ia][ib] = 1;
  m_equivalence[ib][ia] = 1;
}

void CW3ConnComp::CloseTable() {
  const uint32_t n = m_labelCount;
  for (uint32_t i = 0; i < n; ++i) m_equivalence[i][i] = 1;
  // Warshall's closure, the two matrices serving as source and destination
  // in turn.
  BYTE** src = m_equivalence;
  BYTE** dst = m_scratch;
  for (uint32_t k = 0; k < n; ++k) {
    const BYTE* pivotRow = src[k];
    for (uint32_t i = 0; i < n; ++i) {
      const BYTE* in = src[i];
      BYTE* out = dst[i];
      const BYTE viaPivot = in[k];
      for (uint32_t j = 0; j < n; ++j) out[j] = BYTE(in[j] | (viaPivot & pivotRow[j]));
    }
    std::swap(src, dst);
  }
  if (src != m_equivalence) {
    for (uint32_t i = 0; i < n; ++i) std::memcpy(m_equivalence[i], src[i], n);
  }
}

int32_t CW3ConnComp::SmallestEquivalent(int32_t label) const {
  const int i = FindLabel(label);
  if (i < 0) return label;
  const BYTE* row = m_equivalence[i];
  int16_t best = INT16_MAX;
  for (uint32_t j = 0; j < m_labelCount; ++j) {
    if (row[j] && m_labelList[j] < best) best = m_labelList[j];
  }
  // Only ever lower a label, so that it stays within the provisional range.
  return uint32_t(int32_t(best)) < uint32_t(label) ? best : label;
}
