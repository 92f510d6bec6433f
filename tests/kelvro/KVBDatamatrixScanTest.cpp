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
// any non-zero value, across words of eight bytes; read forward and
// backward (the backward walk over the reversed line, its runs given back
// in the line's own pixels).
TEST(DatamatrixScan, ReportsTheRunsOfThePixelWalk) {
  std::mt19937 random(17);
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<uint8_t> line;
    const int n = int(random() % 90);
    while (int(line.size()) < n) {
      const bool dark = random() % 2 == 0;
      const int length = 1 + int(random() % (trial % 3 == 0 ? 12 : 7));
      for (int k = 0; k < length; ++k) {
        line.push_back(dark ? 0 : uint8_t(1 + random() % 255));
      }
    }
    line.resize(size_t(n));
    std::vector<int32_t> collected;
    kvb_dm_scan::CollectDarkRuns(line.data(), n, collected);

    Runs forward;
    kvb_dm_scan::ForEachForwardRun(collected, [&](int f, int e) { forward.emplace_back(f, e); });
    EXPECT_EQ(forward, WalkedRuns(line)) << "trial " << trial;

    const std::vector<uint8_t> reversed(line.rbegin(), line.rend());
    Runs expected;
    for (const auto& [f, e] : WalkedRuns(reversed)) expected.emplace_back(n - e, n - f);
    Runs backward;
    kvb_dm_scan::ForEachBackwardRun(collected, n,
                                    [&](int f, int e) { backward.emplace_back(f, e); });
    EXPECT_EQ(backward, expected) << "trial " << trial;
  }
}

// Every pixel lands at its mirrored place, for sizes on both sides of the
// 32-pixel tiles.
TEST(DatamatrixScan, TransposeTurnsColumnsIntoRows) {
  std::mt19937 random(3);
  for (const auto& [w, h] : {std::pair{1, 1}, {31, 33}, {32, 32}, {70, 5}, {5, 70}, {65, 97}}) {
    std::vector<uint8_t> pixels(size_t(w) * size_t(h));
    for (uint8_t& p : pixels) p = uint8_t(random());
    CW3CRGrayMask in, out;
    LoadMask(in, w, h, pixels);
    ASSERT_TRUE(kvb_dm_scan::Transpose(in, out));
    ASSERT_EQ(out.GetWidth(), h);
    ASSERT_EQ(out.GetHeight(), w);
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        ASSERT_EQ(out.GetPixel(y, x), in.GetPixel(x, y)) << w << "x" << h << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace
