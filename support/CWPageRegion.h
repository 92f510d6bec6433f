// One reserved range of address space whose parts are committed and
// decommitted on demand. The range is inaccessible until a part of it is
// committed. Every request is checked against the reservation: a part that
// would reach beyond it is refused, never mapped somewhere else.
#pragma once

#include <cstddef>

#include "WinTypes.h"

class CWPageRegion {
 public:
  CWPageRegion() = default;
  CWPageRegion(const CWPageRegion&) = delete;
  CWPageRegion& operator=(const CWPageRegion&) = delete;
  ~CWPageRegion() { Release(); }

  // Give up any earlier reservation, then reserve `bytes` of address space.
  // False, with nothing reserved, when the space cannot be had.
  bool Reserve(size_t bytes);

  // Return the whole reservation, committed parts included.
  void Release();

  BYTE* GetBase() const { return m_base; }
  size_t GetSize() const { return m_size; }

  // Make bytes [offset, offset + bytes) readable and writable; their old
  // contents are kept. Null when the range is empty, reaches beyond the
  // reservation or cannot be committed.
  BYTE* Commit(size_t offset, size_t bytes);

  // Make the pages of the range inaccessible again (they read as zero when
  // committed anew). False when the range lies outside the reservation.
  bool Decommit(size_t offset, size_t bytes);

 private:
  bool Holds(size_t offset, size_t bytes) const {
    return m_base != nullptr && bytes != 0 && offset <= m_size && bytes <= m_size - offset;
  }

  BYTE* m_base = nullptr;
  size_t m_size = 0;
};
