#include "CKVBDatamatrixLineIndex.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

namespace {

std::multiset<int> Near(const CKVBDatamatrixLineIndex& index, int lo, int hi) {
  std::multiset<int> items;
  index.ForEachNear(lo, hi, [&](int item) { items.insert(item); });
  return items;
}

// Every item filed under a coordinate in the range is visited, whatever the
// line length, including coordinates before the line and beyond it; an item
// filed twice is visited twice; Clear and Reset forget every item.
TEST(DatamatrixLineIndex, VisitsEveryItemFiledInTheRange) {
  std::mt19937 random(5);
  for (int trial = 0; trial < 300; ++trial) {
    const int length = int(random() % 200);
    CKVBDatamatrixLineIndex index;
    index.Reset(length);
    std::vector<int> coordinates;
    for (int item = 0; item < 60; ++item) {
      coordinates.push_back(int(random() % (length + 80)) - 40);
      index.Add(item, coordinates.back());
    }
    for (int query = 0; query < 40; ++query) {
      const int lo = int(random() % (length + 80)) - 45;
      const int hi = lo + int(random() % 12);
      const std::multiset<int> visited = Near(index, lo, hi);
      for (int item = 0; item < 60; ++item) {
        if (coordinates[size_t(item)] >= lo && coordinates[size_t(item)] <= hi) {
          EXPECT_EQ(visited.count(item), 1u) << length << " " << lo << " " << item;
        }
      }
    }
  }
  CKVBDatamatrixLineIndex index;
  index.Reset(100);
  index.Add(3, 50);
  index.Add(3, 52);
  EXPECT_EQ(Near(index, 48, 53).count(3), 2u);
  index.Clear();
  EXPECT_TRUE(Near(index, -1000, 1000).empty());
  index.Add(4, 10);
  index.Reset(30);
  EXPECT_TRUE(Near(index, -1000, 1000).empty());
}

// Items far apart on a long line are not all visited by one lookup.
TEST(DatamatrixLineIndex, LooksOnlyNearTheRange) {
  CKVBDatamatrixLineIndex index;
  index.Reset(1000);
  for (int item = 0; item < 100; ++item) index.Add(item, 10 * item);
  EXPECT_LE(Near(index, 500, 510).size(), 4u);
}

}  // namespace
