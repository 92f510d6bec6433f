// An allocator for standard containers whose storage may grow large with a
// picture: blocks of 1 MB or more come from whole pages of their own
// (PageAlloc: large pages on 2 MB boundaries, like the library's other
// large storage), smaller ones from the heap. A large heap block lies in
// small pages, each costing a fault on first touch (20 to 60 microseconds
// on the virtual machines measured), where a large page costs one per 2 MB;
// the blocks go back to the system as soon as they are freed, where the
// heap keeps freed blocks of up to 32 MB for later use (an A4 page of noise
// peaked at 297 MB with them on the heap, 285 MB so).
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <vector>

#include "KernelPages.h"

template <typename T>
class CWPageAllocator {
 public:
  using value_type = T;

  CWPageAllocator() = default;
  template <typename U>
  CWPageAllocator(const CWPageAllocator<U>&) noexcept {}

  T* allocate(size_t n) {
    if (n > SIZE_MAX / sizeof(T)) throw std::bad_alloc();
    const size_t bytes = n * sizeof(T);
    if (bytes < kPagedFrom) return static_cast<T*>(::operator new(bytes));
    void* block = PageAlloc(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }

  void deallocate(T* block, size_t n) noexcept {
    const size_t bytes = n * sizeof(T);
    if (bytes < kPagedFrom) {
      ::operator delete(block);
    } else {
      PageFree(block, bytes);
    }
  }

  template <typename U>
  bool operator==(const CWPageAllocator<U>&) const noexcept {
    return true;
  }

 private:
  static constexpr size_t kPagedFrom = size_t(1) << 20;
};

// A vector whose storage, once large, lies in whole pages.
template <typename T>
using CWPageVector = std::vector<T, CWPageAllocator<T>>;
