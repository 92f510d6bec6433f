#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <random>
#include <vector>

#include "CKVBBitMask.h"
#include "KVBRuns.h"
#include "MaskFixtures.h"

namespace {

// The colour changes between neighbouring samples of the line from row y:
// column k in row y + k * slope / 2^shift rounded toward zero, rows outside
// the mask left out.
int ChangesAlongLine(const CW3CRGrayMask& mask, int y, int slope, int shift) {
  int changes = 0;
  int previous = -1;
  for (int k = 0; k < mask.GetWidth(); ++k) {
    const int64_t product = int64_t{k} * slope;
    const int64_t d = product >= 0 ? product >> shift : -((-product) >> shift);
    const int64_t row = y + d;
    if (row < 0 || row >= mask.GetHeight()) continue;
    const int value = mask.GetPixel(k, int(row));
    if (previous >= 0 && value != previous) ++changes;
    previous = value;
  }
  return changes;
}

TEST(CKVBBitMask, CountsTheChangesOfEveryBinaryLine) {
  // Binary masks of random bars, wider than a word and not a multiple of
  // one, read along lines of every slope at both binary scales and lines
  // steeper than one row per column; the count bounds the line's runs.
  std::mt19937 random(7);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const int slopes[] = {0, 35, -35, 180, -217, 455, -455, 1024, -1024, 1500, -3000};
  for (int trial = 0; trial < 40; ++trial) {
    const int width = uniform(1, 300);
    const int height = uniform(1, 40);
    std::vector<uint8_t> bits(size_t(width) * height, 255);
    for (int bars = uniform(0, 60); bars > 0; --bars) {
      const int x = uniform(0, width - 1), w = uniform(1, 12);
      const int y = uniform(0, height - 1), h = uniform(1, height);
      for (int r = y; r < std::min(height, y + h); ++r) {
        for (int c = x; c < std::min(width, x + w); ++c) bits[size_t(r) * width + c] = 0;
      }
    }
    CW3CRGrayMask mask;
    LoadMask(mask, width, height, bits);
    CKVBBitMask packed;
    ASSERT_TRUE(packed.Load(mask));
    for (int slope : slopes) {
      for (int shift : {10, 11}) {
        packed.SetSlope(slope, shift);
        for (int y = 0; y < height; ++y) {
          const int expected = ChangesAlongLine(mask, y, slope, shift);
          const int counted = packed.CountSlopedChanges(y, INT_MAX);
          ASSERT_EQ(counted, expected)
              << "trial " << trial << " slope " << slope << " shift " << shift << " row " << y;
          // Counting may stop at the limit, never below it.
          for (int limit : {1, expected, expected + 1}) {
            EXPECT_EQ(packed.CountSlopedChanges(y, limit) >= limit, expected >= limit);
          }
          CWDynArray<SKVBSegm> runs;
          ExtractBinaryRuns(&mask, y, runs, slope, shift);
          EXPECT_LE(runs.GetCount(), counted + 1);
        }
        // A line from outside the mask is not counted.
        EXPECT_EQ(packed.CountSlopedChanges(-1, 130), 130);
        EXPECT_EQ(packed.CountSlopedChanges(height, 130), 130);
      }
    }
  }
}

TEST(CKVBBitMask, RefusesMasksThatAreNotBinary) {
  struct Case {
    const char* what;
    int width;
    int x;  // where the grey pixel goes, -1 for none
    bool loads;
  };
  const Case cases[] = {
      {"0 and 255 only", 21, -1, true},
      {"a grey pixel among eight at once", 21, 5, false},
      {"a grey pixel in the row's tail", 21, 20, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bits(size_t(c.width) * 2, 255);
    bits[3] = 0;
    if (c.x >= 0) bits[size_t(c.width) + c.x] = 254;
    CW3CRGrayMask mask;
    LoadMask(mask, c.width, 2, bits);
    CKVBBitMask packed;
    EXPECT_EQ(packed.Load(mask), c.loads) << c.what;
    if (!c.loads) {
      // Nothing packed: every line counts as not counted.
      packed.SetSlope(0, 10);
      EXPECT_EQ(packed.CountSlopedChanges(0, 130), 130) << c.what;
    }
  }
  CW3CRGrayMask empty;
  CKVBBitMask packed;
  EXPECT_FALSE(packed.Load(empty));
}

}  // namespace
