/*
 * Copies, resets, compares and merges series. CopyFrom copies the box, type, name, direction,
 * records, text, bytes and slope but leaves the hit count and the two once-only flags alone, so
 * Clone gives a copy with 0 hits and clear flags. A decoder fills a series through ResetToLine and
 * the records it returns. The candidate list then grows one series by others with AddHit, Absorb
 * or AddHitWithSymbols, which count hits and widen the box. SymbolWidth sets how many hits
 * IsConfirmed needs, and Mirror and CorrectSlope each act at most once, guarded by their flags.
 */
#include "CKVBSerie.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace {

// value / 2^shift rounded toward zero: the magnitude is shifted and the sign
// restored, so -205 * 100 >> 10 gives -20 rather than -21.
int64_t ScaleDown(int64_t value, int32_t shift) {
  // Only the low five bits of the shift are used, so the shift never reaches the 64-bit width; a
  // shift of 33 acts as 1.
  const int s = shift & 31;
  return value >= 0 ? value >> s : -((-value) >> s);
}

}  // namespace

void CKVBSerie::CopyFrom(const CKVBSerie* src) {
  if (src == nullptr || src == this) {
    return;
  }
  m_symbols.SetSize(0);
  m_text.SetSize(0);
  m_bytes.SetSize(0);
  m_type = src->m_type;
  m_yMin = src->m_yMin;
  m_xMin = src->m_xMin;
  m_xMax = src->m_xMax;
  m_yMax = src->m_yMax;
  m_name = src->m_name;
  m_direction = src->m_direction;
  m_symbols.Assign(src->m_symbols);
  m_text.Assign(src->m_text);
  m_bytes.Assign(src->m_bytes);
  m_slope = src->m_slope;
  m_shift = src->m_shift;
}

CKVBSerie* CKVBSerie::Clone() const {
  CKVBSerie* copy = new (std::nothrow) CKVBSerie;
  if (copy != nullptr) {
    copy->CopyFrom(this);
  }
  return copy;
}

void CKVBSerie::Reset() {
  m_type = 0;
  m_yMin = m_yMax = m_xMin = m_xMax = 0;
  m_hits = 0;
  m_slope = 0;
  m_shift = 0;
  m_symbols.SetSize(0);
  m_text.SetSize(0);
  m_bytes.SetSize(0);
}

SKVBSerieChar* CKVBSerie::ResetToLine(uint32_t type, const char16_t* name, int32_t row,
                                      int32_t xMin, int32_t xMax, int records) {
  Reset();
  m_type = type;
  m_name = name;
  m_yMin = m_yMax = row;
  m_xMin = xMin;
  m_xMax = xMax;
  // A negative count adds no records and gives null, but the series has already been reset to the
  // line.
  return records >= 0 ? m_symbols.AddItems(unsigned(records)) : nullptr;
}

const char16_t* CKVBSerie::GetText() const {
  // Fewer than two bytes cannot even hold the terminating zero, so such a block reads as empty
  // text.
  if (m_text.GetSize() < sizeof(char16_t) || m_text.GetData() == nullptr) {
    return u"";
  }
  return reinterpret_cast<const char16_t*>(m_text.GetData());
}

void CKVBSerie::SetText(const char16_t* text) {
  if (text == nullptr) {
    return;
  }
  // One unit more for the terminating zero, which GetText relies on: "AB" gives 3 units, 6 bytes.
  const size_t units = std::char_traits<char16_t>::length(text) + 1;
  const unsigned bytes = static_cast<unsigned>(units * sizeof(char16_t));
  if (m_text.SetSize(bytes) == 0) {
    // Without room for the new text, keep none rather than the old one.
    m_text.SetSize(0);
    return;
  }
  std::memcpy(m_text.GetData(), text, bytes);
}

int32_t CKVBSerie::GetSymbolCode(int index) const {
  if (index < 0 || index >= m_symbols.GetCount()) {
    return 0;
  }
  return m_symbols.GetItems()[index].code;
}

int32_t CKVBSerie::SymbolWidth() const {
  const int n = m_symbols.GetCount();
  if (n < 1) {
    return 0;
  }
  const SKVBSerieChar* symbols = m_symbols.GetItems();
  // The first record's span; when it is zero, the mean span of all records: records from x 10 to x
  // 90 with n = 4 give 20.
  const int32_t width = symbols[0].end - symbols[0].start;
  if (width != 0) {
    return width;
  }
  return (symbols[n - 1].end - symbols[0].start) / n;
}

// Width 20 gives a tolerance of 10; width 6 gives 4.
int32_t CKVBSerie::HitTolerance() const { return std::max(4, SymbolWidth() / 2); }

bool CKVBSerie::IsConfirmed() const {
  // Width 60 needs 6 hits; any width below 50 needs 4.
  return m_hits >= std::max(SymbolWidth() / 10, 4);
}

bool CKVBSerie::HasSameText(const CKVBSerie* other) const {
  if (other == nullptr) {
    return false;
  }
  // One pass to the first difference or the common end, rather than
  // measuring both texts before comparing them.
  const char16_t* mine = GetText();
  const char16_t* theirs = other->GetText();
  for (size_t k = 0;; ++k) {
    if (mine[k] != theirs[k]) {
      return false;
    }
    if (mine[k] == u'\0') {
      return true;
    }
  }
}

bool CKVBSerie::HasSameCodes(const CKVBSerie* other) const {
  if (other == nullptr) {
    return false;
  }
  const int n = m_symbols.GetCount();
  // Two series without records never count as having the same codes.
  if (n == 0 || n != other->m_symbols.GetCount()) {
    return false;
  }
  const SKVBSerieChar* mine = m_symbols.GetItems();
  const SKVBSerieChar* theirs = other->m_symbols.GetItems();
  for (int k = 0; k < n; ++k) {
    if (mine[k].code != theirs[k].code) {
      return false;
    }
  }
  return true;
}

void CKVBSerie::GrowBox(const CKVBSerie& other) {
  m_xMin = std::min(m_xMin, other.m_xMin);
  m_yMin = std::min(m_yMin, other.m_yMin);
  m_xMax = std::max(m_xMax, other.m_xMax);
  m_yMax = std::max(m_yMax, other.m_yMax);
}

void CKVBSerie::AddHit(const CKVBSerie* other) {
  if (other == nullptr) {
    return;
  }
  ++m_hits;
  GrowBox(*other);
}

void CKVBSerie::Absorb(const CKVBSerie* other) {
  if (other == nullptr) {
    return;
  }
  m_hits += other->m_hits;
  GrowBox(*other);
}

void CKVBSerie::AddHitWithSymbols(const CKVBSerie* other) {
  if (other == nullptr) {
    return;
  }
  AddHit(other);
  // Only the records both series have are widened; extra records of the longer one are left as
  // they are.
  const int n = std::min(m_symbols.GetCount(), other->m_symbols.GetCount());
  SKVBSerieChar* mine = m_symbols.GetItems();
  const SKVBSerieChar* theirs = other->m_symbols.GetItems();
  for (int k = 0; k < n; ++k) {
    mine[k].start = std::min(mine[k].start, theirs[k].start);
    mine[k].end = std::max(mine[k].end, theirs[k].end);
  }
}

void CKVBSerie::Mirror(int32_t width) {
  // With width 100, an x-range of 10 .. 30 becomes 70 .. 90.
  if (m_mirrored != 0 || (m_direction != 2 && m_direction != 8)) {
    return;
  }
  const int32_t oldMin = m_xMin;
  m_xMin = width - m_xMax;
  m_xMax = width - oldMin;
  m_mirrored = 1;
}

void CKVBSerie::CorrectSlope() {
  if (m_slopeCorrected != 0) {
    return;
  }
  // The product is taken in 64 bits so that it cannot overflow. With x-min 205, slope -100 and
  // shift 10, y-min moves by -20. A negative slope can bring y-min below y-max's new value or
  // above it, hence the swap.
  m_yMin += static_cast<int32_t>(ScaleDown(int64_t{m_xMin} * m_slope, m_shift));
  m_yMax += static_cast<int32_t>(ScaleDown(int64_t{m_xMax} * m_slope, m_shift));
  if (m_yMin > m_yMax) {
    std::swap(m_yMin, m_yMax);
  }
  m_slopeCorrected = 1;
}
