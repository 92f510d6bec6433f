#include "CKVBLineHits.h"

namespace {

// dst = src in full, the hit count and the once-only flags included; false
// when dst could not get the memory for src's records, text or bytes.
bool CopyWhole(const CKVBSerie& src, CKVBSerie& dst) {
  dst.CopyFrom(&src);
  dst.m_hits = src.m_hits;
  dst.m_mirrored = src.m_mirrored;
  dst.m_slopeCorrected = src.m_slopeCorrected;
  return dst.m_symbols.GetSize() == src.m_symbols.GetSize() &&
         dst.m_text.GetSize() == src.m_text.GetSize() &&
         dst.m_bytes.GetSize() == src.m_bytes.GetSize();
}

}  // namespace

void CKVBLineHits::Clear() {
  m_complete = false;
  m_count = 0;
}

void CKVBLineHits::Start(int line, int row) {
  m_line = line;
  m_row = row;
  m_complete = false;
  m_failed = false;
  m_found = false;
  m_count = 0;
}

void CKVBLineHits::Record(const CKVBSerie& hit, bool pdf417) {
  if (size_t(m_count) == m_hits.size()) {
    m_hits.push_back(std::make_unique<CKVBSerie>());
    m_pdf417.push_back(false);
  }
  m_failed |= !CopyWhole(hit, *m_hits[size_t(m_count)]);
  m_pdf417[size_t(m_count)] = pdf417;
  ++m_count;
}

void CKVBLineHits::Finish(bool found) {
  m_found = found;
  m_complete = !m_failed;
}

bool CKVBLineHits::CopyHit(int index, int row, CKVBSerie& out) const {
  const CKVBSerie& hit = *m_hits[size_t(index)];
  if (!CopyWhole(hit, out)) {
    return false;
  }
  out.m_yMin = hit.m_yMin + (row - m_row);
  out.m_yMax = hit.m_yMax + (row - m_row);
  return true;
}
