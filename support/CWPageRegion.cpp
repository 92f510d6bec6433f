/*
 * Thin bounds-checking layer over the page reservation functions for one range.
 */
#include "CWPageRegion.h"

#include "KernelPages.h"

bool CWPageRegion::Reserve(size_t bytes) {
  // Dropped first, so a failed Reserve leaves nothing reserved.
  Release();
  m_base = static_cast<BYTE*>(PageReserve(bytes));
  if (m_base == nullptr) return false;
  m_size = bytes;
  return true;
}

void CWPageRegion::Release() {
  PageUnreserve(m_base, m_size);
  m_base = nullptr;
  m_size = 0;
}

BYTE* CWPageRegion::Commit(size_t offset, size_t bytes) {
  // Holds refuses empty, unreserved and out-of-range parts, and its subtraction cannot overflow.
  if (!Holds(offset, bytes)) return nullptr;
  BYTE* part = m_base + offset;
  return PageCommit(part, bytes) ? part : nullptr;
}

bool CWPageRegion::Decommit(size_t offset, size_t bytes) {
  return Holds(offset, bytes) && PageDecommit(m_base + offset, bytes);
}
