#include "CWPageAllocator.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <numeric>
#include <vector>

// A vector that grows from heap blocks into page blocks (1 MB and more) and
// is copied and shrunk back keeps every element.
TEST(CWPageAllocator, VectorsKeepTheirElementsAcrossTheHeapAndPageBlocks) {
  CWPageVector<uint32_t> values;
  for (uint32_t k = 0; k < 3'000'000; ++k) {
    values.push_back(k);
    if (k == 1000) {
      EXPECT_LT(values.capacity() * sizeof(uint32_t), size_t(1) << 20);
    }
  }
  CWPageVector<uint32_t> copy = values;
  ASSERT_EQ(copy.size(), values.size());
  for (size_t k = 0; k < copy.size(); k += 4099) EXPECT_EQ(copy[k], k);
  EXPECT_EQ(copy.back(), 2'999'999u);
  copy.resize(10);
  copy.shrink_to_fit();
  std::vector<uint32_t> first(10);
  std::iota(first.begin(), first.end(), 0u);
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), first.begin(), first.end()));
  // A block of the exact threshold comes from pages and reads zero.
  CWPageVector<uint8_t> paged(size_t(1) << 20);
  EXPECT_EQ(std::count(paged.begin(), paged.end(), 0), 1 << 20);
}
