#include "CKVBDatamatrixLineIndex.h"

#include <algorithm>

void CKVBDatamatrixLineIndex::Reset(int length) {
  m_heads.assign(size_t(std::max(length, 0) / kBucket) + 1, -1);
  m_entries.clear();
}

void CKVBDatamatrixLineIndex::Clear() {
  std::fill(m_heads.begin(), m_heads.end(), -1);
  m_entries.clear();
}

void CKVBDatamatrixLineIndex::Add(int item, int coordinate) {
  const int b = Bucket(coordinate);
  m_entries.push_back(Entry{item, m_heads[size_t(b)]});
  m_heads[size_t(b)] = int32_t(m_entries.size() - 1);
}

int CKVBDatamatrixLineIndex::Bucket(int coordinate) const {
  return std::clamp(coordinate / kBucket, 0, int(m_heads.size()) - 1);
}
