/*
 * Empties the index; Reset also sizes one head per kBucket coordinates, plus one.
 */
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
