#include "KVBDatamatrixScan.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "MaskFixtures.h"

namespace {

using Runs = std::vector<std::pair<int, int>>;

// The scan's walk pixel by pixel: a counter of light pixels, a dark pixel
// after a light one with the counter at 5 or more starts a reported run,
// any other dark pixel resets the counter, a reported run does not.
Runs WalkedRuns(const std::vector<uint8_t>& line) {
  Runs runs;
  const int n = int(line.size());
  int counter = 0;
  for (int i = 0; i < n;) {
    if (line[size_t(i)] != 0) {
      ++counter;
      ++i;
    } else if (i > 0 && line[size_t(i - 1)] != 0 && counter >= 5) {
      int end = i;
      while (end < n && line[size_t(end)] == 0) ++end;
      runs.emplace_back(i, end);
      counter = end < n ? counter + 1 : 0;
      i = end < n ? end + 1 : end;
    } else {
      counter = 0;
      ++i;
    }
  }
  return runs;
}

// Lines of dark and light stretches around the limit of 5, light pixels of
// any non-zero value, across blocks of sixteen and eight bytes and words of
// 64 pixels; read forward and
// backward (the backward walk over the reversed line, its runs given back
// in the line's own pixels).
TEST(DatamatrixScan, ReportsTheRunsOfThePixelWalk) {
  std::mt19937 random(17);
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<uint8_t> line;
    const int n = int(random() % 150);
    while (int(line.size()) < n) {
      const bool dark = random() % 2 == 0;
      const int length = 1 + int(random() % (trial % 3 == 0 ? 12 : 7));
      for (int k = 0; k < length; ++k) {
        line.push_back(dark ? 0 : uint8_t(1 + random() % 255));
      }
    }
    line.resize(size_t(n));
    std::vector<uint64_t> bits(size_t(n + 63) / 64 + 1, ~uint64_t(0));
    kvb_dm_scan::PackDark(line.data(), n, bits.data());
    // The packed words are those of a pixel-by-pixel packing (sixteen,
    // eight and single pixels alike), the word after them untouched.
    std::vector<uint64_t> plain(bits.size(), 0);
    plain.back() = ~uint64_t(0);
    for (int k = 0; k < n; ++k) plain[size_t(k / 64)] |= uint64_t(line[size_t(k)] == 0) << (k % 64);
    EXPECT_EQ(bits, plain) << "trial " << trial;
    std::vector<int32_t> collected;
    kvb_dm_scan::CollectDarkRuns(bits.data(), n, collected);
    EXPECT_EQ(kvb_dm_scan::CountDarkRunEnds(bits.data(), n), collected.size()) << "trial " << trial;

    // Each reported run comes with its place among the collected pairs.
    const auto placed = [&](int f, int e, size_t index) {
      return 2 * index + 1 < collected.size() && collected[2 * index] == f && collected[2 * index + 1] == e;
    };
    Runs forward;
    kvb_dm_scan::ForEachForwardRun(collected, [&](int f, int e, size_t index) {
      EXPECT_TRUE(placed(f, e, index)) << "trial " << trial;
      forward.emplace_back(f, e);
    });
    EXPECT_EQ(forward, WalkedRuns(line)) << "trial " << trial;

    const std::vector<uint8_t> reversed(line.rbegin(), line.rend());
    Runs expected;
    for (const auto& [f, e] : WalkedRuns(reversed)) expected.emplace_back(n - e, n - f);
    Runs backward;
    kvb_dm_scan::ForEachBackwardRun(collected, n, [&](int f, int e, size_t index) {
      EXPECT_TRUE(placed(f, e, index)) << "trial " << trial;
      backward.emplace_back(f, e);
    });
    EXPECT_EQ(backward, expected) << "trial " << trial;
  }
}

// Every column's runs are those of the column read as a line, for widths
// and heights on both sides of the 64-pixel words, light pixels of any
// non-zero value.
TEST(DatamatrixScan, ColumnRunsAreTheRunsOfEachColumn) {
  std::mt19937 random(3);
  // Stale contents are replaced.
  std::vector<int32_t> runs(5, 7);
  std::vector<size_t> starts(9, 3);
  for (const auto& [w, h] : {std::pair{1, 1}, {63, 2}, {64, 64}, {65, 9}, {130, 70}, {5, 129}}) {
    const int words = (w + 63) / 64;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    for (uint8_t& p : pixels) p = random() % 3 == 0 ? 0 : uint8_t(1 + random() % 255);
    std::vector<uint64_t> rows(size_t(words) * size_t(h));
    for (int y = 0; y < h; ++y) {
      kvb_dm_scan::PackDark(pixels.data() + size_t(y) * size_t(w), w,
                            rows.data() + size_t(y) * size_t(words));
    }
    kvb_dm_scan::CollectColumnDarkRuns(rows.data(), words, w, h, runs, starts);
    ASSERT_EQ(starts.size(), size_t(w) + 1);
    EXPECT_EQ(starts.front(), 0u);
    EXPECT_EQ(starts.back(), runs.size());
    for (int x = 0; x < w; ++x) {
      std::vector<uint8_t> column(static_cast<size_t>(h));
      for (int y = 0; y < h; ++y) column[size_t(y)] = pixels[size_t(y) * size_t(w) + size_t(x)];
      std::vector<uint64_t> bits(size_t(h + 63) / 64);
      kvb_dm_scan::PackDark(column.data(), h, bits.data());
      std::vector<int32_t> expected;
      kvb_dm_scan::CollectDarkRuns(bits.data(), h, expected);
      ASSERT_LE(starts[size_t(x)], starts[size_t(x) + 1]);
      const std::vector<int32_t> collected(runs.begin() + ptrdiff_t(starts[size_t(x)]),
                                           runs.begin() + ptrdiff_t(starts[size_t(x) + 1]));
      ASSERT_EQ(collected, expected) << w << "x" << h << " column " << x;
    }
  }
}

}  // namespace
