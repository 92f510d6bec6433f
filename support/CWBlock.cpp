#include "CWBlock.h"

#include <cstdint>
#include <cstring>
#include <utility>

#include "KernelPages.h"
#include "SanitizerBuild.h"

#if defined(KELVRO_ASAN)
#include <sanitizer/asan_interface.h>
#endif

namespace {
constexpr unsigned kAppendSlack = 8192;
}

#if defined(KELVRO_ASAN)
// Under AddressSanitizer the committed bytes beyond the used size are
// poisoned, so that a read or write past the size is reported even where the
// storage goes on. Each operation opens the whole storage while it works and
// closes the unused part again when it returns.
class CWBlock::SlackGuard {
 public:
  explicit SlackGuard(CWBlock& block) : m_block(block) {
    if (m_block.m_data != nullptr) ASAN_UNPOISON_MEMORY_REGION(m_block.m_data, m_block.m_capacity);
  }
  ~SlackGuard() {
    if (m_block.m_data != nullptr && m_block.m_capacity > m_block.m_size) {
      ASAN_POISON_MEMORY_REGION(m_block.m_data + m_block.m_size,
                                m_block.m_capacity - m_block.m_size);
    }
  }
  SlackGuard(const SlackGuard&) = delete;
  SlackGuard& operator=(const SlackGuard&) = delete;

 private:
  CWBlock& m_block;
};
#else
class CWBlock::SlackGuard {
 public:
  explicit SlackGuard(CWBlock&) {}
};
#endif

CWBlock::CWBlock(const CWBlock& other) { Assign(other); }

CWBlock::CWBlock(CWBlock&& other) noexcept
    : m_capacity(std::exchange(other.m_capacity, 0u)),
      m_placed(std::exchange(other.m_placed, 0u)),
      m_data(std::exchange(other.m_data, nullptr)),
      m_size(std::exchange(other.m_size, 0u)) {}

CWBlock& CWBlock::operator=(CWBlock&& other) noexcept {
  if (this != &other) {
    Free();
    m_capacity = std::exchange(other.m_capacity, 0u);
    m_placed = std::exchange(other.m_placed, 0u);
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0u);
  }
  return *this;
}

CWBlock::~CWBlock() { Free(); }

BYTE* CWBlock::Commit(unsigned bytes, void* address) {
  if (bytes == 0) return nullptr;
  if (address == nullptr) return static_cast<BYTE*>(PageAlloc(bytes));
  if (!PageCommit(address, bytes)) return nullptr;
  // Pages committed earlier inside the reservation keep their contents.
  std::memset(address, 0, bytes);
  return static_cast<BYTE*>(address);
}

bool CWBlock::GrowStorage(unsigned capacity) {
  if (m_data == nullptr || m_placed) return false;
  void* grown = PageGrow(m_data, m_capacity, capacity);
  if (grown == nullptr) return false;
  m_data = static_cast<BYTE*>(grown);
  m_capacity = capacity;
  return true;
}

void CWBlock::ReleaseStorage() {
  if (m_data == nullptr) return;
  // Placed storage belongs to the caller's reservation: only decommit it.
  if (m_placed)
    PageDecommit(m_data, m_capacity);
  else
    PageFree(m_data, m_capacity);
}

void CWBlock::Replace(BYTE* storage, unsigned capacity, bool placed) {
  ReleaseStorage();
  m_data = storage;
  m_capacity = capacity;
  m_placed = placed ? 1 : 0;
}

void CWBlock::Free() {
  ReleaseStorage();
  m_data = nullptr;
  m_size = 0;
  m_capacity = 0;
}

int CWBlock::Resize(unsigned size, void* address, int* reallocated) {
  SlackGuard guard(*this);
  if (m_data != nullptr && m_capacity >= size) {
    if (reallocated) *reallocated = 0;
    if (size > m_size) std::memset(m_data + m_size, 0, size - m_size);
    m_size = size;
    return 1;
  }
  const unsigned oldCapacity = m_capacity;
  if (address == nullptr && GrowStorage(size)) {
    // The bytes behind the old size were used before: they read zero again.
    std::memset(m_data + m_size, 0, oldCapacity - m_size);
  } else {
    BYTE* storage = Commit(size, address);
    if (storage == nullptr) return 0;
    if (m_data != nullptr) std::memcpy(storage, m_data, m_size);
    Replace(storage, size, address != nullptr);
  }
  if (reallocated) *reallocated = 1;
  m_size = size;
  return 1;
}

int CWBlock::ResizeForOverwrite(unsigned size) {
  SlackGuard guard(*this);
  if (m_data != nullptr && m_capacity >= size) {
    m_size = size;
    return 1;
  }
  if (!GrowStorage(size)) {
    BYTE* storage = Commit(size, nullptr);
    if (storage == nullptr) return 0;
    Replace(storage, size, false);
  }
  m_size = size;
  return 1;
}

int CWBlock::Reserve(unsigned capacity) {
  SlackGuard guard(*this);
  if (capacity <= m_capacity || GrowStorage(capacity)) return 1;
  BYTE* storage = Commit(capacity, nullptr);
  if (storage == nullptr) return 0;
  if (m_data != nullptr) std::memcpy(storage, m_data, m_size);
  Replace(storage, capacity, false);
  return 1;
}

int CWBlock::Append(const void* src, unsigned n, void* address) {
  SlackGuard guard(*this);
  if (src == nullptr || n == 0) return 0;
  if (n > UINT32_MAX - m_size) return 0;
  const unsigned needed = m_size + n;
  if (m_data == nullptr || m_capacity < needed) {
    if (needed > UINT32_MAX - kAppendSlack) return 0;
    const unsigned capacity = needed + kAppendSlack;
    // src may lie inside the old storage, which growing may move.
    const uintptr_t from = reinterpret_cast<uintptr_t>(src);
    const uintptr_t base = reinterpret_cast<uintptr_t>(m_data);
    const bool inside = m_data != nullptr && from >= base && from - base < m_capacity;
    if (address == nullptr && GrowStorage(capacity)) {
      const void* moved = inside ? m_data + (from - base) : src;
      std::memmove(m_data + m_size, moved, n);
    } else {
      BYTE* storage = Commit(capacity, address);
      if (storage == nullptr) return 0;
      if (m_data != nullptr) std::memcpy(storage, m_data, m_size);
      // Copy the new bytes before the old storage goes: src may lie inside it.
      std::memcpy(storage + m_size, src, n);
      Replace(storage, capacity, address != nullptr);
    }
  } else {
    std::memmove(m_data + m_size, src, n);
  }
  m_size = needed;
  return 1;
}

CWBlock& CWBlock::Assign(const CWBlock& other) {
  if (&other == this) return *this;
  SlackGuard guard(*this);
  if (other.m_size <= m_capacity) {
    if (m_data != nullptr) {
      std::memset(m_data, 0, m_capacity);
      if (other.m_size != 0) std::memcpy(m_data, other.m_data, other.m_size);
    }
    m_size = other.m_size;
    return *this;
  }
  if (GrowStorage(other.m_size)) {
    std::memcpy(m_data, other.m_data, other.m_size);
  } else {
    BYTE* storage = Commit(other.m_size, nullptr);
    if (storage == nullptr) return *this;
    std::memcpy(storage, other.m_data, other.m_size);
    // The placed flag describes where the storage lives; fresh storage is
    // never placed, so release the old storage by its own kind first.
    Replace(storage, other.m_size, false);
  }
  m_size = other.m_size;
  return *this;
}

void CWBlock::Swap(CWBlock& other) noexcept {
  std::swap(m_capacity, other.m_capacity);
  std::swap(m_placed, other.m_placed);
  std::swap(m_data, other.m_data);
  std::swap(m_size, other.m_size);
}

void CWBlock::ZeroAll() {
  SlackGuard guard(*this);
  if (m_data != nullptr) std::memset(m_data, 0, m_capacity);
}
