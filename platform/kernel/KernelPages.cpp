#include "KernelPages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

namespace {

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

void* MapRegion(size_t bytes, int protection) {
  if (bytes == 0) return nullptr;
  void* p = mmap(nullptr, bytes, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// The whole pages that cover [address, address + bytes).
bool PageSpan(void* address, size_t bytes, void*& start, size_t& length) {
  if (address == nullptr || bytes == 0) return false;
  const uintptr_t page = PageSize();
  const uintptr_t begin = reinterpret_cast<uintptr_t>(address);
  if (bytes > UINTPTR_MAX - begin - page) return false;
  const uintptr_t first = begin & ~(page - 1);
  const uintptr_t end = (begin + bytes + page - 1) & ~(page - 1);
  start = reinterpret_cast<void*>(first);
  length = end - first;
  return true;
}

}  // namespace

void* PageAlloc(size_t bytes) {
  void* p = MapRegion(bytes, PROT_READ | PROT_WRITE);
  if (p != nullptr && bytes >= (size_t(2) << 20)) madvise(p, bytes, MADV_HUGEPAGE);
  return p;
}

void* PageReserve(size_t bytes) { return MapRegion(bytes, PROT_NONE); }

bool PageCommit(void* address, size_t bytes) {
  void* start;
  size_t length;
  if (!PageSpan(address, bytes, start, length)) return false;
  return mprotect(start, length, PROT_READ | PROT_WRITE) == 0;
}

bool PageDecommit(void* address, size_t bytes) {
  void* start;
  size_t length;
  if (!PageSpan(address, bytes, start, length)) return false;
  if (madvise(start, length, MADV_DONTNEED) != 0) return false;
  return mprotect(start, length, PROT_NONE) == 0;
}

void PageFree(void* address, size_t bytes) {
  if (address != nullptr && bytes != 0) munmap(address, bytes);
}
