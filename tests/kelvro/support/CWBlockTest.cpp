#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "CWBlock.h"
#include "CWDynArray.h"
#include "KernelPages.h"
#include "SanitizerBuild.h"

namespace {

// Also reads committed bytes beyond a block's size, which the sanitizer
// build poisons.
__attribute__((no_sanitize_address)) bool AllZero(const BYTE* p, unsigned from, unsigned to) {
  for (unsigned i = from; i < to; ++i)
    if (p[i] != 0) return false;
  return true;
}

void Fill(CWBlock& b, BYTE first) {
  for (unsigned i = 0; i < b.GetSize(); ++i) b.GetData()[i] = static_cast<BYTE>(first + i);
}

struct Segm {  // a 12-byte run record
  int32_t start;
  int32_t length;
  int32_t colour;
};

}  // namespace

TEST(CWBlock, NewBlockIsEmptyAndFreeIsHarmless) {
  CWBlock b;
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.GetSize(), 0u);
  EXPECT_EQ(b.GetCapacity(), 0u);
  b.Free();
  EXPECT_EQ(b.GetData(), nullptr);
  EXPECT_EQ(b.SetSize(0), 0) << "nothing can be committed for zero bytes";
  EXPECT_EQ(b.GetData(), nullptr);
}

TEST(CWBlock, SetSizeZeroesGrowthAndKeepsCapacityOnShrink) {
  CWBlock b;
  int reallocated = -1;
  ASSERT_EQ(b.SetSize(100, nullptr, &reallocated), 1);
  EXPECT_EQ(reallocated, 1);
  EXPECT_EQ(b.GetCapacity(), 100u);
  EXPECT_TRUE(AllZero(b.GetData(), 0, 100));
  Fill(b, 1);

  ASSERT_EQ(b.SetSize(40, nullptr, &reallocated), 1);
  EXPECT_EQ(reallocated, 0);
  EXPECT_EQ(b.GetCapacity(), 100u);
  EXPECT_EQ(b.GetData()[39], 40);

  ASSERT_EQ(b.SetSize(100), 1);
  EXPECT_EQ(b.GetData()[0], 1);
  EXPECT_EQ(b.GetData()[39], 40);
  EXPECT_TRUE(AllZero(b.GetData(), 40, 100));

  // Growth beyond the capacity commits exactly the size and keeps the bytes.
  ASSERT_EQ(b.SetSize(5000, nullptr, &reallocated), 1);
  EXPECT_EQ(reallocated, 1);
  EXPECT_EQ(b.GetCapacity(), 5000u);
  EXPECT_EQ(b.GetData()[39], 40);
  EXPECT_TRUE(AllZero(b.GetData(), 100, 5000));
}

// Growth past the capacity, small and large storage alike, keeps the used
// bytes and zeroes every other one: those beyond the old capacity and those
// the block held beyond its size before.
TEST(CWBlock, GrowthPastTheCapacityKeepsTheUsedBytesAndZeroesTheRest) {
  constexpr unsigned kMb = 1u << 20;
  struct Case {
    unsigned capacity, used, grown;
  };
  const Case cases[] = {{100, 40, 5000},          {5000, 10, 3 * 4096 + 1},
                        {600 * 1024, 1000, kMb + kMb / 4}, {kMb + 3, kMb, 2 * kMb - 1},
                        {kMb + kMb / 4, 5, 5 * kMb + 17},  {2 * kMb, 2 * kMb, 2 * kMb + 1}};
  for (const Case& c : cases) {
    CWBlock b;
    ASSERT_EQ(b.SetSize(c.capacity), 1);
    Fill(b, 3);
    ASSERT_EQ(b.SetSize(c.used), 1);
    int reallocated = 0;
    ASSERT_EQ(b.SetSize(c.grown, nullptr, &reallocated), 1) << c.grown;
    EXPECT_EQ(reallocated, 1);
    EXPECT_EQ(b.GetCapacity(), c.grown);
    bool kept = true;
    for (unsigned i = 0; i < c.used && kept; ++i) kept = b.GetData()[i] == static_cast<BYTE>(3 + i);
    EXPECT_TRUE(kept) << c.capacity << " " << c.used << " " << c.grown;
    EXPECT_TRUE(AllZero(b.GetData(), c.used, c.grown)) << c.capacity << " " << c.used << " " << c.grown;
    Fill(b, 9);  // the whole storage is writable
  }
}

TEST(CWBlock, SetSizeForOverwriteNeitherZeroesNorCopies) {
  CWBlock b;
  EXPECT_EQ(b.SetSizeForOverwrite(0), 0) << "nothing can be committed for zero bytes";
  EXPECT_EQ(b.GetData(), nullptr);

  ASSERT_EQ(b.SetSizeForOverwrite(100), 1);
  EXPECT_EQ(b.GetCapacity(), 100u);
  Fill(b, 1);
  const BYTE* storage = b.GetData();

  // Within the capacity: same storage, the old bytes are simply in use again.
  ASSERT_EQ(b.SetSizeForOverwrite(10), 1);
  ASSERT_EQ(b.SetSizeForOverwrite(100), 1);
  EXPECT_EQ(b.GetData(), storage);
  EXPECT_EQ(b.GetCapacity(), 100u);
  EXPECT_EQ(b.GetData()[99], 100);

  // Beyond it: exactly the size; the storage grows with its pages, so the
  // old bytes may still be there, and the added ones read zero.
  ASSERT_EQ(b.SetSizeForOverwrite(5000), 1);
  EXPECT_EQ(b.GetSize(), 5000u);
  EXPECT_EQ(b.GetCapacity(), 5000u);
  EXPECT_TRUE(AllZero(b.GetData(), 100, 5000));

  // The ordinary growth that follows still zeroes what enters the used range.
  Fill(b, 7);
  ASSERT_EQ(b.SetSize(20), 1);
  ASSERT_EQ(b.SetSize(60), 1);
  EXPECT_EQ(b.GetData()[19], 26);
  EXPECT_TRUE(AllZero(b.GetData(), 20, 60));
}

TEST(CWBlock, SetSizeForOverwriteReleasesPlacedStorageAsPlaced) {
  const unsigned page = 4096;
  void* region = PageReserve(4 * page);
  ASSERT_NE(region, nullptr);
  {
    CWBlock b;
    ASSERT_EQ(b.SetSize(page, region), 1);
    ASSERT_EQ(b.SetSizeForOverwrite(3 * page), 1);
    EXPECT_NE(b.GetData(), region) << "new storage is the block's own";
    b.GetData()[3 * page - 1] = 1;
  }
  // The reservation is still the caller's: it can be committed again.
  ASSERT_TRUE(PageCommit(region, page));
  static_cast<BYTE*>(region)[0] = 2;
  PageUnreserve(region, 4 * page);
}

TEST(CWBlock, SetSizeAtPlacementAddressInsideOwnReservation) {
  const size_t region = 1 << 20;
  void* base = PageReserve(region);
  ASSERT_NE(base, nullptr);
  {
    CWBlock b;
    ASSERT_EQ(b.SetSize(10), 1);
    b.GetData()[3] = 7;
    ASSERT_EQ(b.SetSize(8192, base), 1);
    EXPECT_EQ(b.GetData(), base);
    EXPECT_EQ(b.GetData()[3], 7);
    EXPECT_TRUE(AllZero(b.GetData(), 10, 8192));
  }  // decommitted, not unmapped: the reservation stays usable
  ASSERT_TRUE(PageCommit(base, 4096));
  EXPECT_EQ(static_cast<BYTE*>(base)[3], 0);
  PageUnreserve(base, region);
}

// Reserving grows the capacity alone: the size and the used bytes stay, a
// later growth within it takes no new storage and still reads zero, and a
// reservation of 1 MB or more starts on a large page boundary.
TEST(CWBlock, ReserveGrowsTheCapacityOnly) {
  constexpr unsigned kMb = 1u << 20;
  for (const unsigned used : {0u, 10u, 5000u}) {
    CWBlock b;
    if (used != 0) {
      ASSERT_EQ(b.SetSize(used), 1);
      Fill(b, 5);
    }
    ASSERT_EQ(b.Reserve(kMb), 1);
    EXPECT_EQ(b.GetSize(), used);
    EXPECT_EQ(b.GetCapacity(), kMb);
    ASSERT_NE(b.GetData(), nullptr);
#if !defined(KELVRO_ASAN)
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b.GetData()) % (2 * kMb), 0u) << used;
#endif
    for (unsigned i = 0; i < used; ++i) ASSERT_EQ(b.GetData()[i], static_cast<BYTE>(5 + i)) << used;
    const BYTE* storage = b.GetData();
    ASSERT_EQ(b.Reserve(100), 1);  // less than the capacity: nothing changes
    EXPECT_EQ(b.GetCapacity(), kMb);
    int reallocated = -1;
    ASSERT_EQ(b.SetSize(kMb, nullptr, &reallocated), 1);
    EXPECT_EQ(reallocated, 0);
    EXPECT_EQ(b.GetData(), storage);
    EXPECT_TRUE(AllZero(b.GetData(), used, kMb)) << used;
  }
}

TEST(CWBlock, AppendKeepsSlack) {
  CWBlock b;
  const BYTE ten[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_EQ(b.Append(ten, 10), 1);
  EXPECT_EQ(b.GetSize(), 10u);
  EXPECT_EQ(b.GetCapacity(), 8202u);
  const BYTE* first = b.GetData();
  ASSERT_EQ(b.Append(ten, 10), 1);
  EXPECT_EQ(b.GetSize(), 20u);
  EXPECT_EQ(b.GetCapacity(), 8202u);
  EXPECT_EQ(b.GetData(), first) << "no new storage within the slack";
  EXPECT_EQ(std::memcmp(b.GetData() + 10, ten, 10), 0);

  EXPECT_EQ(b.Append(ten, 0), 0);
  EXPECT_EQ(b.Append(nullptr, 5), 0);
  EXPECT_EQ(b.GetSize(), 20u);
}

TEST(CWBlock, AppendFromOwnDataAcrossReallocation) {
  CWBlock b;
  std::vector<BYTE> bytes(8202);
  std::iota(bytes.begin(), bytes.end(), 0);
  ASSERT_EQ(b.Append(bytes.data(), 8202), 1);
  ASSERT_EQ(b.GetCapacity(), 8202u + 8192u);
  ASSERT_EQ(b.Append(bytes.data(), 8192), 1);  // now exactly full
  ASSERT_EQ(b.GetSize(), b.GetCapacity());

  // Appending the block's own first half forces new storage; the source
  // lies inside the storage that the growth releases.
  const unsigned half = b.GetSize() / 2;
  ASSERT_EQ(b.Append(b.GetData(), half), 1);
  ASSERT_EQ(b.GetSize(), 3 * half);
  EXPECT_EQ(std::memcmp(b.GetData() + 2 * half, b.GetData(), half), 0);

  // Within the slack as well.
  const unsigned size = b.GetSize();
  ASSERT_EQ(b.Append(b.GetData() + 1, 100), 1);
  EXPECT_EQ(std::memcmp(b.GetData() + size, b.GetData() + 1, 100), 0);
}

TEST(CWBlock, AppendRefusesSizesThatWrap) {
  CWBlock b;
  const BYTE one = 1;
  ASSERT_EQ(b.Append(&one, 1), 1);
  EXPECT_EQ(b.Append(&one, UINT32_MAX), 0);
  EXPECT_EQ(b.Append(&one, UINT32_MAX - 8192), 0) << "size + n + slack must not wrap";
  EXPECT_EQ(b.GetSize(), 1u);
  EXPECT_EQ(b.GetData()[0], 1);
}

TEST(CWBlock, AssignCopiesUsedBytes) {
  CWBlock source;
  ASSERT_EQ(source.SetSize(5), 1);
  Fill(source, 10);

  CWBlock target;
  ASSERT_EQ(target.SetSize(100), 1);
  Fill(target, 1);
  ASSERT_EQ(target.SetSize(50), 1);
  target.Assign(source);
  EXPECT_EQ(target.GetSize(), 5u);
  EXPECT_EQ(target.GetCapacity(), 100u);
  EXPECT_EQ(std::memcmp(target.GetData(), source.GetData(), 5), 0);
  EXPECT_TRUE(AllZero(target.GetData(), 5, 100));

  // A larger source: exactly its size is committed.
  CWBlock big;
  ASSERT_EQ(big.SetSize(300), 1);
  Fill(big, 3);
  target = big;
  EXPECT_EQ(target.GetSize(), 300u);
  EXPECT_EQ(target.GetCapacity(), 300u);
  EXPECT_EQ(std::memcmp(target.GetData(), big.GetData(), 300), 0);
}

TEST(CWBlock, AssignOntoItselfKeepsContents) {
  CWBlock b;
  ASSERT_EQ(b.SetSize(64), 1);
  Fill(b, 5);
  CWBlock& same = b;
  b.Assign(same);
  b = same;
  ASSERT_EQ(b.GetSize(), 64u);
  for (unsigned i = 0; i < 64; ++i) ASSERT_EQ(b.GetData()[i], 5 + i);
}

TEST(CWBlock, CopiesAreDeepAndMovesTransferStorage) {
  CWBlock a;
  ASSERT_EQ(a.SetSize(16), 1);
  Fill(a, 1);
  CWBlock copy(a);
  ASSERT_NE(copy.GetData(), a.GetData());
  copy.GetData()[0] = 99;
  EXPECT_EQ(a.GetData()[0], 1);

  const BYTE* storage = a.GetData();
  CWBlock moved(std::move(a));
  EXPECT_EQ(moved.GetData(), storage);
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.GetSize(), 0u);

  copy = std::move(moved);
  EXPECT_EQ(copy.GetData(), storage);
  EXPECT_EQ(copy.GetSize(), 16u);
}

TEST(CWBlock, SwapTradesStorageSizeAndCapacity) {
  CWBlock a;
  CWBlock b;
  ASSERT_EQ(a.SetSize(40), 1);
  Fill(a, 1);
  ASSERT_EQ(a.SetSize(24), 1);
  const BYTE* storageA = a.GetData();
  const unsigned capacityA = a.GetCapacity();
  a.Swap(b);
  EXPECT_EQ(a.GetData(), nullptr);
  EXPECT_EQ(a.GetSize(), 0u);
  EXPECT_EQ(a.GetCapacity(), 0u);
  EXPECT_EQ(b.GetData(), storageA);
  EXPECT_EQ(b.GetSize(), 24u);
  EXPECT_EQ(b.GetCapacity(), capacityA);
  // Within the traded capacity the block grows without new storage and
  // zeroes what enters its size.
  ASSERT_EQ(b.SetSize(40), 1);
  EXPECT_EQ(b.GetData(), storageA);
  for (unsigned i = 0; i < 24; ++i) ASSERT_EQ(b.GetData()[i], 1 + i);
  EXPECT_TRUE(AllZero(b.GetData(), 24, 40));
  // Each block frees the storage it holds.
  a.Swap(b);
  b.Free();
  EXPECT_EQ(a.GetData(), storageA);
  EXPECT_EQ(a.GetSize(), 40u);
}

TEST(CWBlock, ZeroAllClearsCapacityKeepsSize) {
  CWBlock b;
  ASSERT_EQ(b.SetSize(30), 1);
  Fill(b, 1);
  ASSERT_EQ(b.SetSize(10), 1);
  b.ZeroAll();
  EXPECT_EQ(b.GetSize(), 10u);
  EXPECT_TRUE(AllZero(b.GetData(), 0, 30));
}

TEST(CWDynArray, AddItemsAndRemoveAt) {
  static_assert(sizeof(Segm) == 12);
  CWDynArray<Segm> runs;
  Segm* added = runs.AddItems(3);
  ASSERT_NE(added, nullptr);
  EXPECT_EQ(runs.GetCount(), 3);
  EXPECT_EQ(runs.GetSize(), 36u);
  EXPECT_TRUE(AllZero(runs.GetData(), 0, 36));
  for (int i = 0; i < 3; ++i) added[i].start = i;

  runs.RemoveAt(5);
  runs.RemoveAt(-1);
  EXPECT_EQ(runs.GetCount(), 3);
  runs.RemoveAt(0);
  ASSERT_EQ(runs.GetCount(), 2);
  EXPECT_EQ(runs.GetItems()[0].start, 1);
  EXPECT_EQ(runs.GetItems()[1].start, 2);

  Segm* more = runs.AddItems(2);
  ASSERT_EQ(more, runs.GetItems() + 2);
  EXPECT_EQ(more[0].start, 0) << "records beyond a shrink are zero again";
}

TEST(CWDynArray, ReservedRecordsNeedNoNewStorage) {
  CWDynArray<int32_t> list;
  ASSERT_NE(list.AddItems(256), nullptr);
  list.SetSize(0);
  const BYTE* storage = list.GetData();
  for (int i = 0; i < 256; ++i) *list.AddItems(1) = i;
  EXPECT_EQ(list.GetData(), storage);
  EXPECT_EQ(list.GetCount(), 256);
  EXPECT_EQ(list.GetItems()[255], 255);
}

TEST(CWDynArray, AddItemsRefusesCountsThatOverflow) {
  struct Big {
    BYTE bytes[384];
  };
  CWDynArray<Big> lines;
  ASSERT_NE(lines.AddItems(1), nullptr);
  EXPECT_EQ(lines.AddItems(UINT32_MAX / 384 + 1), nullptr);
  EXPECT_EQ(lines.AddItems(UINT32_MAX), nullptr);
  EXPECT_EQ(lines.GetCount(), 1);
}

TEST(CWDynArray, CopyIsDeep) {
  CWDynArray<int32_t> a;
  *a.AddItems(1) = 42;
  CWDynArray<int32_t> b = a;
  b.GetItems()[0] = 7;
  EXPECT_EQ(a.GetItems()[0], 42);
  a = b;
  EXPECT_EQ(a.GetItems()[0], 7);
  EXPECT_NE(a.GetData(), b.GetData());
}

#if defined(KELVRO_ASAN)
// The sanitizer build takes its pages from the watched heap and poisons the
// storage beyond a block's size, so that overflows of blocks are reported.
TEST(CWBlockSanitizer, AccessBeyondTheSizeIsReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto writeAt = [](unsigned offset) {
    CWBlock b;
    b.Append("x", 1);
    b.SetSize(100);
    volatile BYTE* data = b.GetData();
    data[offset] = 1;
  };
  writeAt(99);
  EXPECT_DEATH(writeAt(100), "AddressSanitizer");
  EXPECT_DEATH(writeAt(4000), "AddressSanitizer");
}

TEST(CWBlockSanitizer, UncommittedReservedBytesAreReported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  void* region = PageReserve(1 << 16);
  ASSERT_NE(region, nullptr);
  ASSERT_TRUE(PageCommit(region, 64));
  static_cast<volatile BYTE*>(region)[63] = 1;
  EXPECT_DEATH(static_cast<volatile BYTE*>(region)[64] = 1, "AddressSanitizer");
  PageUnreserve(region, 1 << 16);
}
#endif
