// Page allocation for buffers that live outside the heap. Memory comes
// from mmap; a region is either reserved and committed at once (PageAlloc,
// PageFree) or reserved as inaccessible address space whose parts are
// committed and decommitted later (PageReserve, PageCommit, PageDecommit,
// PageUnreserve). Committed memory reads as zero until it is written.
#pragma once

#include <cstddef>

// Reserve and commit `bytes` of read/write memory, zeroed; null on failure
// or for 0. A region of 1 MB or more starts on a 2 MB boundary and spans
// whole 2 MB pages, backed by large pages where the system has them.
void* PageAlloc(size_t bytes);

// Release a region from PageAlloc; `bytes` is the size it was allocated
// with. A small region may be kept for a later PageAlloc of the same number
// of pages (which zeroes it) instead of going back to the system: unmapping
// costs a system call and, while the process's threads run on several
// processors, a flush of every one's address translations.
void PageFree(void* address, size_t bytes);

// Grow a region from PageAlloc of `bytes` to `newBytes` (more): its first
// `bytes` keep their contents and the others read as zero. The pages the
// region had stay as they are, moved rather than copied when the region
// cannot grow where it lies, so that only the added pages are new to the
// process. Returns the region's address, which may have changed (the old
// one is then no longer valid), or null with the region unchanged when the
// memory cannot be had. A region of newBytes >= 1 MB spans whole 2 MB pages
// on a 2 MB boundary, as PageAlloc gives; the region is freed with PageFree
// and newBytes.
void* PageGrow(void* address, size_t bytes, size_t newBytes);

// Reserve `bytes` of address space that cannot be touched until committed.
void* PageReserve(size_t bytes);

// Make the pages covering [address, address + bytes) readable and writable.
// The range must lie inside a region from PageReserve.
bool PageCommit(void* address, size_t bytes);

// Give the pages covering the range back to the system; they read as zero
// and become inaccessible until committed again. The range must lie inside
// a region from PageReserve.
bool PageDecommit(void* address, size_t bytes);

// Release a whole region from PageReserve, committed parts included; `bytes`
// is the size it was reserved with.
void PageUnreserve(void* address, size_t bytes);
