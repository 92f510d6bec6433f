#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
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

// A grown region keeps its bytes and reads zero behind them, whether it
// grows within its pages, by whole small pages, from small pages to large
// ones or across large pages, and whatever an earlier owner of its pages
// wrote behind the bytes it was asked for. Its neighbours are untouched,
// a large one starts on a 2 MB boundary, and it is freed with its new size.
TEST(KernelPages, GrownRegionsKeepTheirBytesAndReadZeroBehindThem) {
  constexpr size_t kMb = size_t(1) << 20;
  const std::pair<size_t, size_t> growths[] = {
      {100, 4000},          {100, kPage + 1},    {3 * kPage + 1, 16 * kPage + 1},
      {5 * kPage, 40 * kPage}, {600 * 1024, kMb + 7}, {kMb, kMb + kMb / 2},
      {kMb + 5, 5 * kMb + 3 * kPage}, {2 * kMb, 2 * kMb + 1}};
  for (auto [bytes, newBytes] : growths) {
    // A region of the same pages, written throughout and freed, may be the
    // one handed out next.
    const size_t whole = (bytes + kPage - 1) / kPage * kPage;
    auto* earlier = static_cast<unsigned char*>(PageAlloc(whole));
    ASSERT_NE(earlier, nullptr);
    std::memset(earlier, 0xEE, whole);
    PageFree(earlier, whole);

    auto* before = static_cast<unsigned char*>(PageAlloc(kPage));
    auto* p = static_cast<unsigned char*>(PageAlloc(bytes));
    auto* after = static_cast<unsigned char*>(PageAlloc(kPage));
    ASSERT_TRUE(before != nullptr && p != nullptr && after != nullptr);
    std::memset(before, 0x11, kPage);
    std::memset(after, 0x22, kPage);
    for (size_t i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(i * 7 + 1);

    auto* grown = static_cast<unsigned char*>(PageGrow(p, bytes, newBytes));
    ASSERT_NE(grown, nullptr) << bytes << " -> " << newBytes;
    bool kept = true;
    for (size_t i = 0; i < bytes && kept; ++i) kept = grown[i] == static_cast<unsigned char>(i * 7 + 1);
    EXPECT_TRUE(kept) << bytes << " -> " << newBytes;
    EXPECT_TRUE(AllZero(grown + bytes, newBytes - bytes)) << bytes << " -> " << newBytes;
#if !defined(KELVRO_ASAN)
    if (newBytes >= kMb) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(grown) % (2 * kMb), 0u) << bytes << " -> " << newBytes;
    }
#endif
    std::memset(grown, 0x5A, newBytes);
    for (size_t i = 0; i < kPage; ++i) {
      ASSERT_EQ(before[i], 0x11);
      ASSERT_EQ(after[i], 0x22);
    }
    PageFree(grown, newBytes);
    PageFree(before, kPage);
    PageFree(after, kPage);
  }
  // Not growing leaves the region where it is; there is nothing to grow
  // without one.
  void* p = PageAlloc(3 * kPage);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(PageGrow(p, 3 * kPage, 3 * kPage), p);
  EXPECT_EQ(PageGrow(p, 3 * kPage, kPage), p);
  EXPECT_EQ(PageGrow(nullptr, 0, kPage), nullptr);
  PageFree(p, 3 * kPage);
}

#if !defined(KELVRO_ASAN)
namespace {

// True when the mapping that holds p is advised onto large pages (its
// VmFlags in /proc/self/smaps show "hg").
bool AdvisedOntoLargePages(const void* p) {
  const uintptr_t address = reinterpret_cast<uintptr_t>(p);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long begin = 0;
    unsigned long long end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &begin, &end) == 2) {
      inside = begin <= address && address < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      std::istringstream flags(line.substr(8));
      std::string flag;
      while (flags >> flag) {
        if (flag == "hg") return true;
      }
      return false;
    }
  }
  return false;
}

}  // namespace

// Regions of 1 MB or more are advised onto large pages, also when they grow
// in place or move, and when small pages grow into one, except for a last
// large page that their bytes fill less than half (it would take far more
// memory than they need); smaller regions are not advised.
TEST(KernelPages, LargePagesAreAdvisedWhereARegionFillsAtLeastHalfOfThem) {
  constexpr size_t kMb = size_t(1) << 20;
  const auto advised = [](void* region, size_t offset) {
    return AdvisedOntoLargePages(static_cast<char*>(region) + offset);
  };
  void* small = PageAlloc(kMb - 1);
  void* large = PageAlloc(kMb);
  void* tail = PageAlloc(2 * kMb + kMb / 2);
  ASSERT_TRUE(small != nullptr && large != nullptr && tail != nullptr);
  EXPECT_FALSE(advised(small, 0));
  EXPECT_TRUE(advised(large, 0));
  EXPECT_TRUE(advised(tail, 0));
  EXPECT_FALSE(advised(tail, 2 * kMb));
  // Grown in place or moved (another region may lie right behind it), to
  // sizes whose last large page is filled more and less than half.
  const std::pair<size_t, size_t> growths[] = {{kMb, 3 * kMb}, {3 * kMb, 9 * kMb + kMb / 4},
                                               {9 * kMb + kMb / 4, 11 * kMb}};
  for (auto [bytes, newBytes] : growths) {
    void* grown = PageGrow(large, bytes, newBytes);
    ASSERT_NE(grown, nullptr) << newBytes;
    large = grown;
    std::memset(large, 0x3C, newBytes);
    const size_t lastPage = (newBytes - 1) / (2 * kMb) * (2 * kMb);
    EXPECT_TRUE(advised(large, 0)) << newBytes;
    EXPECT_EQ(advised(large, lastPage), newBytes - lastPage >= kMb) << newBytes;
  }
  void* grownTail = PageGrow(tail, 2 * kMb + kMb / 2, 4 * kMb);
  ASSERT_NE(grownTail, nullptr);
  EXPECT_TRUE(advised(grownTail, 2 * kMb));
  small = PageGrow(small, kMb - 1, 4 * kMb);
  ASSERT_NE(small, nullptr);
  EXPECT_TRUE(advised(small, 0));
  PageFree(small, 4 * kMb);
  PageFree(large, 11 * kMb);
  PageFree(grownTail, 4 * kMb);
}
#endif
