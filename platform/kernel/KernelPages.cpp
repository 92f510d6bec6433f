#include "KernelPages.h"

#include <cstdint>
#include <sys/mman.h>
#include <unistd.h>

#include "SanitizerBuild.h"

#if defined(KELVRO_ASAN)
#include <sanitizer/asan_interface.h>

#include <cstdlib>
#include <cstring>

// Under AddressSanitizer every region comes from the C heap, which the
// sanitizer watches: an access beyond an allocation, or to a reserved range
// that is not committed, is reported, and LeakSanitizer sees regions that
// are never freed. Reserved ranges start poisoned; committing unpoisons
// exactly the bytes asked for.

void* PageAlloc(size_t bytes) { return bytes == 0 ? nullptr : std::calloc(1, bytes); }

void* PageReserve(size_t bytes) {
  void* p = PageAlloc(bytes);
  if (p != nullptr) ASAN_POISON_MEMORY_REGION(p, bytes);
  return p;
}

bool PageCommit(void* address, size_t bytes) {
  if (address == nullptr || bytes == 0) return false;
  ASAN_UNPOISON_MEMORY_REGION(address, bytes);
  return true;
}

bool PageDecommit(void* address, size_t bytes) {
  if (address == nullptr || bytes == 0) return false;
  ASAN_UNPOISON_MEMORY_REGION(address, bytes);
  std::memset(address, 0, bytes);
  ASAN_POISON_MEMORY_REGION(address, bytes);
  return true;
}

void PageFree(void* address, size_t bytes) {
  if (address == nullptr || bytes == 0) return;
  ASAN_UNPOISON_MEMORY_REGION(address, bytes);
  std::free(address);
}

#else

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

#endif
