// Array of plain fixed-size records kept in a CWBlock. Records are raw
// bytes: no constructor or destructor runs, and new records are all zero.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "CWBlock.h"

template <typename T>
class CWDynArray : public CWBlock {
  static_assert(std::is_trivially_copyable_v<T>, "CWDynArray holds plain records only");

 public:
  CWDynArray() = default;
  CWDynArray(const CWDynArray&) = default;
  CWDynArray(CWDynArray&&) noexcept = default;
  CWDynArray& operator=(const CWDynArray&) = default;
  CWDynArray& operator=(CWDynArray&&) noexcept = default;
  ~CWDynArray() override = default;

  int GetCount() const { return static_cast<int>(GetSize() / sizeof(T)); }

  T* GetItems() const { return reinterpret_cast<T*>(GetData()); }

  // Pointer to the first of n new zeroed records at the end; null, with the
  // array unchanged, when it cannot grow or the size would not fit.
  T* AddItems(unsigned n) {
    const int count = GetCount();
    const uint64_t size = uint64_t(GetSize()) + uint64_t(n) * sizeof(T);
    if (size > UINT32_MAX) return nullptr;
    if (!SetSize(static_cast<unsigned>(size))) return nullptr;
    return GetItems() + count;
  }

  // Remove record index, moving the later records down; any index outside
  // 0 .. count - 1 leaves the array unchanged.
  void RemoveAt(int index) {
    const int count = GetCount();
    if (index < 0 || index >= count) return;
    T* items = GetItems();
    std::memmove(items + index, items + index + 1, (count - index - 1) * sizeof(T));
    SetSize(GetSize() - sizeof(T));
  }
};
