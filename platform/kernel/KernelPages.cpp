#include "KernelPages.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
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

void PageUnreserve(void* address, size_t bytes) { PageFree(address, bytes); }

void* PageGrow(void* address, size_t bytes, size_t newBytes) {
  if (address == nullptr || bytes == 0) return nullptr;
  if (newBytes <= bytes) return address;
  void* grown = std::calloc(1, newBytes);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, address, bytes);
  std::free(address);
  return grown;
}

#else

namespace {

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// The bytes of the whole pages that hold `bytes`; 0 for 0 or a size whose
// pages would not fit.
size_t WholePages(size_t bytes) {
  const size_t page = PageSize();
  if (bytes > SIZE_MAX - (page - 1)) return 0;
  return (bytes + page - 1) & ~(page - 1);
}

// Regions are mapped and unmapped in whole pages, as the system does anyway:
// a thread checker that follows mappings forgets the accesses to exactly the
// bytes it is told of, so a region unmapped with its size in bytes left the
// accesses to the rest of its last page on record, and a later region there,
// kept and zeroed whole for another thread, appeared to race with them.
void* MapRegion(size_t bytes, int protection) {
  const size_t span = WholePages(bytes);
  if (span == 0) return nullptr;
  void* p = mmap(nullptr, span, protection, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}

// Read/write regions of 1 MB or more take whole 2 MB pages, starting on a
// 2 MB boundary, and the system is asked to back them with large pages. On
// the virtual machines measured, every first touch of a 4 KB page costs a
// fault of 20 to 60 microseconds (64 MB: 16,384 faults, 0.35-0.57 s), where
// a 2 MB page costs 0.3 ms once the host backs the memory and about 6 ms
// when it must back it anew (64 MB: 10-180 ms): a fresh reader's first read
// of an A4 page of noise took 81,000 faults in small pages and 4,100 so,
// 8.7 s and 3.9 s. The last large page of a region is asked for only when
// the region's bytes fill at least half of it, and left to small pages
// otherwise, so that a region takes less than 1 MB more than its bytes: an
// A4 page read 200 times peaked 4 MB above the heap's small pages with
// whole large pages, and below them so.
constexpr size_t kLargePage = size_t(2) << 20;
constexpr size_t kLargeFrom = size_t(1) << 20;

// The bytes mapped for a read/write region of `bytes`; 0 for a size whose
// pages would not fit.
size_t MappedSpan(size_t bytes) {
  if (bytes < kLargeFrom) return WholePages(bytes);
  if (bytes > SIZE_MAX - 2 * kLargePage) return 0;
  return (bytes + kLargePage - 1) & ~(kLargePage - 1);
}

// A region of span bytes (whole large pages) on a large page boundary:
// mapped with one large page to spare, whose pages before and after the
// boundary-aligned region go back at once. Null on failure.
// Advises the region of `bytes` (at least kLargeFrom) at `start`, a large
// page boundary, onto large pages up to the large page boundary nearest
// its end, and the rest of its mapped span onto small pages.
void AdviseLargePages(void* start, size_t bytes) {
  unsigned char* const region = static_cast<unsigned char*>(start);
  const size_t large = (bytes + kLargePage / 2) & ~(kLargePage - 1);
  const size_t span = MappedSpan(bytes);
  madvise(region, large, MADV_HUGEPAGE);
  if (span > large) madvise(region + large, span - large, MADV_NOHUGEPAGE);
}

void* MapLargePages(size_t span) {
  void* p = mmap(nullptr, span + kLargePage, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
  const uintptr_t start = (begin + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
  const uintptr_t end = begin + span + kLargePage;
  if (start > begin) munmap(p, start - begin);
  if (end > start + span) munmap(reinterpret_cast<void*>(start + span), end - (start + span));
  return reinterpret_cast<void*>(start);
}

void UnmapRegion(void* address, size_t bytes) {
  if (address != nullptr && bytes != 0) munmap(address, WholePages(bytes));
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

// Freed regions of up to kKeptPages pages wait, one list per page count,
// for the next allocation of their size, up to kKeptBytes in all: room for
// the series of a picture with thousands of candidates, whose merges free
// them all at once. Each list is linked through the first word of its
// regions.
constexpr size_t kKeptPages = 16;
constexpr size_t kKeptBytes = size_t(16) << 20;

constinit std::mutex g_keptLock;
constinit void* g_kept[kKeptPages + 1] = {};
constinit size_t g_keptBytes = 0;

size_t PageCount(size_t bytes) { return WholePages(bytes) / PageSize(); }

// A kept region of that many pages, taken off its list; null when none.
void* TakeKept(size_t pages) {
  if (pages == 0 || pages > kKeptPages) return nullptr;
  std::lock_guard<std::mutex> guard(g_keptLock);
  void* region = g_kept[pages];
  if (region != nullptr) {
    g_kept[pages] = *static_cast<void**>(region);
    g_keptBytes -= pages * PageSize();
  }
  return region;
}

// True when the region joined the list of its page count.
bool Keep(void* region, size_t pages) {
  if (pages == 0 || pages > kKeptPages) return false;
  std::lock_guard<std::mutex> guard(g_keptLock);
  if (g_keptBytes + pages * PageSize() > kKeptBytes) return false;
  *static_cast<void**>(region) = g_kept[pages];
  g_kept[pages] = region;
  g_keptBytes += pages * PageSize();
  return true;
}

}  // namespace

void* PageAlloc(size_t bytes) {
  if (bytes == 0) return nullptr;
  const size_t pages = PageCount(bytes);
  if (void* region = TakeKept(pages)) {
    // Only the bytes asked for are the caller's; the rest of the last page
    // is never read.
    std::memset(region, 0, bytes);
    return region;
  }
  if (bytes < kLargeFrom) return MapRegion(bytes, PROT_READ | PROT_WRITE);
  const size_t span = MappedSpan(bytes);
  void* region = span != 0 ? MapLargePages(span) : nullptr;
  if (region != nullptr) AdviseLargePages(region, bytes);
  return region;
}

void PageFree(void* address, size_t bytes) {
  if (address == nullptr || bytes == 0 || Keep(address, PageCount(bytes))) return;
  munmap(address, MappedSpan(bytes));
}

#if defined(KELVRO_TSAN)
// The thread checker does not follow mremap: its record of the moved pages
// would stay at their old addresses. A grown region is a new one here.
void* PageGrow(void* address, size_t bytes, size_t newBytes) {
  if (address == nullptr || bytes == 0) return nullptr;
  if (newBytes <= bytes) return address;
  void* grown = PageAlloc(newBytes);
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, address, bytes);
  PageFree(address, bytes);
  return grown;
}
#else
void* PageGrow(void* address, size_t bytes, size_t newBytes) {
  if (address == nullptr || bytes == 0) return nullptr;
  if (newBytes <= bytes) return address;
  const size_t span = MappedSpan(bytes);
  const size_t newSpan = MappedSpan(newBytes);
  if (span == 0 || newSpan == 0) return nullptr;
  // Behind the bytes asked for, only the rest of their last page may have
  // been written (by an earlier owner of a kept region); the region's
  // other pages have never been touched.
  unsigned char* const region = static_cast<unsigned char*>(address);
  std::memset(region + bytes, 0, std::min(newBytes, WholePages(bytes)) - bytes);
  if (newSpan == span) {
    if (bytes >= kLargeFrom) AdviseLargePages(address, newBytes);
    return address;
  }
  if (newBytes < kLargeFrom) {
    void* p = mremap(address, span, newSpan, MREMAP_MAYMOVE);
    return p == MAP_FAILED ? nullptr : p;
  }
  if (bytes < kLargeFrom) {
    // Small pages moved into a large region would keep its first large
    // page from forming: the added bytes there would fault page by page.
    // The few small pages are copied instead.
    void* grown = PageAlloc(newBytes);
    if (grown == nullptr) return nullptr;
    std::memcpy(grown, address, bytes);
    PageFree(address, bytes);
    return grown;
  }
  // A large region grows where it lies when the address space behind it is
  // free; otherwise its pages move to a new large page boundary. Its pages
  // are first advised alike, which makes them one mapping again (only a
  // range within one mapping can grow or move), then advised for the new
  // size.
  madvise(address, span, MADV_HUGEPAGE);
  if (mremap(address, span, newSpan, 0) != MAP_FAILED) {
    AdviseLargePages(address, newBytes);
    return address;
  }
  void* reserved = mmap(nullptr, newSpan + kLargePage, PROT_NONE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) return nullptr;
  const uintptr_t begin = reinterpret_cast<uintptr_t>(reserved);
  const uintptr_t start = (begin + kLargePage - 1) & ~uintptr_t(kLargePage - 1);
  const uintptr_t end = begin + newSpan + kLargePage;
  void* p = mremap(address, span, newSpan, MREMAP_MAYMOVE | MREMAP_FIXED,
                   reinterpret_cast<void*>(start));
  if (p == MAP_FAILED) {
    munmap(reserved, newSpan + kLargePage);
    return nullptr;
  }
  if (start > begin) munmap(reserved, start - begin);
  if (end > start + newSpan) munmap(reinterpret_cast<void*>(start + newSpan), end - (start + newSpan));
  AdviseLargePages(p, newBytes);
  return p;
}
#endif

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

void PageUnreserve(void* address, size_t bytes) { UnmapRegion(address, bytes); }

#endif
