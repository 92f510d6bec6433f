// Growable byte buffer backed by page allocations rather than the heap.
// The used size never exceeds the committed capacity; bytes that enter the
// used range by growth read as zero unless they were copied in.
#pragma once

#include <cstring>

#include "SanitizerBuild.h"
#include "WinTypes.h"

class CWBlock {
 public:
  CWBlock() = default;
  CWBlock(const CWBlock& other);
  CWBlock(CWBlock&& other) noexcept;
  CWBlock& operator=(const CWBlock& other) { return Assign(other); }
  CWBlock& operator=(CWBlock&& other) noexcept;
  virtual ~CWBlock();

  // Release the storage; data, size and capacity become 0.
  void Free();

  BYTE* GetData() const { return m_data; }
  unsigned GetSize() const { return m_size; }
  unsigned GetCapacity() const { return m_capacity; }

  // Set the used size. Within the capacity the storage is kept (new bytes
  // are zeroed); beyond it exactly `size` bytes are committed, at `address`
  // when one is given (inside the caller's own page reservation); without
  // one the block's own storage grows with the pages it has, which may
  // move, so that only the added pages are new. Returns 1,
  // or 0 with the block unchanged when no storage could be had (also for 0
  // bytes on a block without storage). `reallocated` receives 1 when new
  // storage was committed.
  int SetSize(unsigned size, void* address = nullptr, int* reallocated = nullptr) {
#if !defined(KELVRO_ASAN)
    // Within the capacity, as most calls are: inline.
    if (m_data != nullptr && m_capacity >= size) {
      if (reallocated) *reallocated = 0;
      if (size > m_size) std::memset(m_data + m_size, 0, size - m_size);
      m_size = size;
      return 1;
    }
#endif
    return Resize(size, address, reallocated);
  }

  // Set the used size for a caller that writes every used byte itself: the
  // bytes are left as they are, not zeroed. Within the capacity the storage
  // is kept; beyond it the block holds exactly `size` bytes, its own storage
  // grown with its pages (the old bytes may stay, the added ones read zero)
  // or new storage in place of placed storage. Returns 1, or 0 with the
  // block unchanged as SetSize does.
  int SetSizeForOverwrite(unsigned size) {
#if !defined(KELVRO_ASAN)
    if (m_data != nullptr && m_capacity >= size) {
      m_size = size;
      return 1;
    }
#endif
    return ResizeForOverwrite(size);
  }

  // Make the capacity at least `capacity` bytes, the size and the used
  // bytes unchanged; the added storage is not touched, so that it costs no
  // memory until it is written and a block reserved at 1 MB or more lies
  // on large pages. Returns 1, or 0 with the block unchanged when no
  // storage could be had.
  int Reserve(unsigned capacity);

  // Append n bytes from src, keeping 8192 bytes of slack after a growth.
  // src may point into this block's own data. Returns 1, or 0 (unchanged)
  // for a null source, n = 0, a size that does not fit or no memory.
  int Append(const void* src, unsigned n, void* address = nullptr);

  // Make this block a copy of other's used bytes; unchanged on failure.
  CWBlock& Assign(const CWBlock& other);

  // Zero every committed byte; the size stays.
  void ZeroAll();

  // Exchange storage, size and capacity with other: two lists that trade
  // roles swap their bytes without copying them.
  void Swap(CWBlock& other) noexcept;

 private:
  class SlackGuard;

  // SetSize and SetSizeForOverwrite in full, under AddressSanitizer for
  // every call, else for those beyond the capacity.
  int Resize(unsigned size, void* address, int* reallocated);
  int ResizeForOverwrite(unsigned size);
  // Commit `bytes` of zeroed storage, at `address` when given.
  static BYTE* Commit(unsigned bytes, void* address);
  // Grow the block's own (not placed) storage to `capacity` bytes with its
  // pages, which may move: the old bytes stay, the added ones read zero.
  // False, with the block unchanged, for a block without such storage or
  // when the memory cannot be had.
  bool GrowStorage(unsigned capacity);
  void ReleaseStorage();
  // Take over new storage after the old contents were copied into it.
  void Replace(BYTE* storage, unsigned capacity, bool placed);

  unsigned m_capacity = 0;
  unsigned m_placed = 0;
  BYTE* m_data = nullptr;
  unsigned m_size = 0;
};
