/*
 * Keeps untyped pointers in one slot block that starts at 5 slots and, when full, is replaced by a
 * block of twice the capacity plus 5, from calloc up to 64 slots and from PageAlloc above. m_count
 * counts the live entries and m_written the highest count since the last reset, so RemoveAll needs
 * to zero only the slots that were ever filled.
 */
#include "CWPtArray.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "KernelPages.h"

namespace {

constexpr int kInitialCapacity = 5;
constexpr int kGrowthExtra = 5;
constexpr int kHeapSlotLimit = 64;

void** AllocateSlots(int capacity) {
  if (capacity <= kHeapSlotLimit) return static_cast<void**>(std::calloc(capacity, sizeof(void*)));
  return static_cast<void**>(PageAlloc(size_t(capacity) * sizeof(void*)));
}

void FreeSlots(void** slots, int capacity) {
  if (slots == nullptr) return;
  if (capacity <= kHeapSlotLimit)
    std::free(slots);
  else
    PageFree(slots, size_t(capacity) * sizeof(void*));
}

}  // namespace

CWPtArray::CWPtArray() : m_slots(AllocateSlots(kInitialCapacity)) {
  // If the first allocation fails, the capacity stays 0, and InsertAt then refuses every
  // insertion.
  if (m_slots != nullptr) m_capacity = kInitialCapacity;
}

CWPtArray::~CWPtArray() { FreeSlots(m_slots, m_capacity); }

void* CWPtArray::GetAt(int index) const {
  if (index < 0 || index >= m_count) return nullptr;
  return m_slots[index];
}

int CWPtArray::Find(const void* p) const {
  for (int i = 0; i < m_count; ++i)
    if (m_slots[i] == p) return i;
  return -1;
}

int CWPtArray::Add(void* p) {
  const int before = m_count;
  InsertAt(m_count, p);
  return m_count > before ? 1 : 0;
}

void CWPtArray::InsertAt(int index, void* p) {
  if (index < 0 || index > m_count) return;
  if (m_count >= m_capacity) {
    // For example, a full array of 5 calls Grow(10), which makes 15 slots.
    if (m_capacity < 1 || m_capacity > (INT_MAX - kGrowthExtra) / 2) return;
    if (!Grow(2 * m_capacity)) return;
  }
  if (index < m_count)
    std::memmove(m_slots + index + 1, m_slots + index, size_t(m_count - index) * sizeof(void*));
  m_slots[index] = p;
  ++m_count;
  if (m_count > m_written) m_written = m_count;
}

int CWPtArray::RemoveAt(int index) {
  if (index < 0 || index >= m_count) return 0;
  // The vacated last slot keeps its old pointer until RemoveAll zeroes it through m_written.
  std::memmove(m_slots + index, m_slots + index + 1, size_t(m_count - index - 1) * sizeof(void*));
  --m_count;
  return 1;
}

void CWPtArray::RemoveAll() {
  if (m_slots != nullptr) std::memset(m_slots, 0, size_t(m_written) * sizeof(void*));
  m_count = 0;
  m_written = 0;
}

int CWPtArray::Grow(int n) {
  if (n < 1 || n > INT_MAX - kGrowthExtra) return 0;
  const int capacity = n + kGrowthExtra;
  if (capacity < m_count) return 0;
  void** slots = AllocateSlots(capacity);
  if (slots == nullptr) return 0;
  if (m_count > 0) std::memcpy(slots, m_slots, size_t(m_count) * sizeof(void*));
  FreeSlots(m_slots, m_capacity);
  m_slots = slots;
  m_capacity = capacity;
  // Only the live slots were copied; the other slots of the new block were never written.
  m_written = m_count;
  return 1;
}
