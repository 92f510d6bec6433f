#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "KernelPages.h"
#include "SanitizerBuild.h"

namespace {

constexpr size_t kPage = 4096;

bool AllZero(const unsigned char* p, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i)
    if (p[i] != 0) return false;
  return true;
}

}  // namespace

// Freed regions may be handed out again: whatever their last owner wrote,
// every allocation reads zero, whether it is new, kept from an earlier one
// of the same page count, or beyond what is kept (sizes past the kept page
// counts, and more small regions than the store holds).
TEST(KernelPages, EveryAllocationReadsZeroAfterEarlierOnesWereWrittenAndFreed) {
  const size_t sizes[] = {1, 100, kPage, kPage + 1, 3 * kPage, 16 * kPage, 16 * kPage + 1,
                          64 * kPage};
  for (int round = 0; round < 3; ++round) {
    std::vector<std::pair<unsigned char*, size_t>> regions;
    for (int copy = 0; copy < 40; ++copy) {
      for (size_t bytes : sizes) {
        auto* p = static_cast<unsigned char*>(PageAlloc(bytes));
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(AllZero(p, bytes)) << bytes << " bytes, round " << round;
        std::memset(p, 0xA5, bytes);
        regions.emplace_back(p, bytes);
      }
    }
    // One-page regions beyond what the store keeps go back to the system.
    for (int copy = 0; copy < 4500; ++copy) {
      auto* p = static_cast<unsigned char*>(PageAlloc(kPage));
      ASSERT_NE(p, nullptr);
      ASSERT_TRUE(AllZero(p, kPage));
      p[0] = p[kPage - 1] = 0x5A;
      regions.emplace_back(p, kPage);
    }
    for (auto [p, bytes] : regions) PageFree(p, bytes);
  }
  EXPECT_EQ(PageAlloc(0), nullptr);
  PageFree(nullptr, kPage);
}

// A reservation is released as such, never kept for PageAlloc: the regions
// PageAlloc gives afterwards are writable throughout.
TEST(KernelPages, ReleasedReservationsAreNotHandedOutAsAllocations) {
  for (int k = 0; k < 8; ++k) {
    void* reserved = PageReserve(4 * kPage);
    ASSERT_NE(reserved, nullptr);
    ASSERT_TRUE(PageCommit(reserved, kPage));
    static_cast<unsigned char*>(reserved)[0] = 1;
    PageUnreserve(reserved, 4 * kPage);
  }
  std::vector<unsigned char*> regions;
  for (int k = 0; k < 8; ++k) {
    auto* p = static_cast<unsigned char*>(PageAlloc(4 * kPage));
    ASSERT_NE(p, nullptr);
    std::memset(p, 0x11, 4 * kPage);
    regions.push_back(p);
  }
  for (unsigned char* p : regions) PageFree(p, 4 * kPage);
}

// Regions of 1 MB or more start on a 2 MB boundary (outside the
// AddressSanitizer build, whose regions come from the C heap), read zero and
// can be written throughout. Freeing one gives back its whole mapping and
// nothing of its neighbours: the regions still held stay writable.
TEST(KernelPages, LargeRegionsStartOnLargePageBoundariesAndFreeOnlyThemselves) {
  constexpr size_t kMb = size_t(1) << 20;
  const size_t sizes[] = {kMb - 1, kMb, kMb + 1, 2 * kMb, 2 * kMb + 1, 5 * kMb + 3 * kPage};
  for (int round = 0; round < 2; ++round) {
    std::vector<std::pair<unsigned char*, size_t>> regions;
    for (int copy = 0; copy < 3; ++copy) {
      for (size_t bytes : sizes) {
        auto* p = static_cast<unsigned char*>(PageAlloc(bytes));
        ASSERT_NE(p, nullptr);
        ASSERT_TRUE(AllZero(p, bytes)) << bytes << " bytes, round " << round;
#if !defined(KELVRO_ASAN)
        if (bytes >= kMb) {
          EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % (2 * kMb), 0u) << bytes;
        }
#endif
        std::memset(p, 0x3C, bytes);
        regions.emplace_back(p, bytes);
      }
    }
    for (size_t i = 0; i < regions.size(); i += 2) PageFree(regions[i].first, regions[i].second);
    for (size_t i = 1; i < regions.size(); i += 2) {
      std::memset(regions[i].first, 0xC3, regions[i].second);
      PageFree(regions[i].first, regions[i].second);
    }
  }
}
