// Page allocation for buffers that live outside the heap. Memory comes
// straight from mmap; a region is either reserved and committed at once
// (PageAlloc) or reserved as inaccessible address space whose parts are
// committed and decommitted later (PageReserve, PageCommit, PageDecommit).
// Committed memory reads as zero until it is written.
#pragma once

#include <cstddef>

// Reserve and commit `bytes` of read/write memory; null on failure or for 0.
void* PageAlloc(size_t bytes);

// Reserve `bytes` of address space that cannot be touched until committed.
void* PageReserve(size_t bytes);

// Make the pages covering [address, address + bytes) readable and writable.
// The range must lie inside a region from PageReserve or PageAlloc.
bool PageCommit(void* address, size_t bytes);

// Give the pages covering the range back to the system; they read as zero
// and become inaccessible until committed again.
bool PageDecommit(void* address, size_t bytes);

// Release a whole region from PageAlloc or PageReserve; `bytes` is the size
// it was allocated or reserved with.
void PageFree(void* address, size_t bytes);
