#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <tuple>
#include <vector>

#include "CKVBBitMask.h"
#include "KVBRuns.h"
#include "MaskFixtures.h"

namespace {

// The colour changes between neighbouring samples of the line from row y:
// column k in row y + k * slope / 2^shift rounded toward zero; with
// `outsideReadsZero` a sample in a row outside the mask reads 0, otherwise
// it is left out.
int ChangesAlongLine(const CW3CRGrayMask& mask, int y, int slope, int shift,
                     bool outsideReadsZero) {
  int changes = 0;
  int previous = -1;
  for (int k = 0; k < mask.GetWidth(); ++k) {
    const int64_t product = int64_t{k} * slope;
    const int64_t d = product >= 0 ? product >> shift : -((-product) >> shift);
    const int64_t row = y + d;
    const bool inside = row >= 0 && row < mask.GetHeight();
    if (!inside && !outsideReadsZero) continue;
    const int value = inside ? mask.GetPixel(k, int(row)) : 0;
    if (previous >= 0 && value != previous) ++changes;
    previous = value;
  }
  return changes;
}

// A run list as (start, length, dark) triples.
std::vector<std::tuple<int, int, int>> Triples(const CWDynArray<SKVBSegm>& runs) {
  std::vector<std::tuple<int, int, int>> triples;
  for (int i = 0; i < runs.GetCount(); ++i) {
    const SKVBSegm& run = runs.GetItems()[i];
    triples.emplace_back(run.start, run.length, run.dark);
  }
  return triples;
}

// A list of one run, which a line off the mask empties.
void OneRun(CWDynArray<SKVBSegm>& runs) {
  runs.SetSize(0);
  *runs.AddItems(1) = SKVBSegm{1, 2, 1};
}

TEST(CKVBBitMask, FindsTheLinesWithFewChanges) {
  // Binary masks of random bars, wider and taller than a word and not a
  // multiple of one, read along lines of every slope at both binary scales
  // and lines steeper than one row per column: a line has few changes
  // exactly when it changes colour fewer times than the limit with the
  // samples outside the mask read as 0, which bounds its runs.
  std::mt19937 random(7);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const int slopes[] = {0, 35, -35, 180, -217, 455, -455, 1024, -1024, 1500, -3000};
  CWDynArray<SKVBSegm> runs;
  // One packed mask for all, as the reader keeps one: each load reuses
  // storage that earlier masks filled.
  // Every other mask has the shape of the one before it, as the masks of
  // one direction pass have.
  // Some masks are wide and of random pixels: lines of hundreds of changes.
  // The last are tall, so that planes hold several sets of 256 lines, which
  // are counted together, and a partial set.
  CKVBBitMask packed;
  int width = 0, height = 0, interleave = 0;
  for (int trial = 0; trial < 40; ++trial) {
    const bool pixels = trial % 6 >= 4;
    const bool tall = trial >= 36;
    if (trial % 2 == 0) {
      width = tall ? uniform(40, 160) : pixels ? uniform(300, 700) : uniform(1, 300);
      height = tall ? uniform(560, 800) : pixels ? uniform(1, 40) : uniform(1, 150);
      interleave = tall ? uniform(1, 2) : uniform(1, 5);
    }
    CW3CRGrayMask mask;
    if (pixels) {
      std::vector<uint8_t> bits(size_t(width) * size_t(height));
      for (uint8_t& bit : bits) bit = uniform(0, 3) == 0 ? 255 : 0;
      LoadMask(mask, width, height, bits);
    } else {
      LoadRandomBars(mask, random, width, height, 80);
    }
    ASSERT_TRUE(packed.Load(mask, interleave));
    for (int slope : slopes) {
      for (int shift : {10, 11}) {
        for (int y = 0; y < height; ++y) {
          const int bound = ChangesAlongLine(mask, y, slope, shift, true);
          const int changes = ChangesAlongLine(mask, y, slope, shift, false);
          ASSERT_LE(changes, bound);
          ExtractBinaryRuns(&mask, y, runs, slope, shift);
          ASSERT_LE(runs.GetCount(), changes + 1);
        }
        std::vector<int> bounds;
        for (int y = 0; y < height; ++y) {
          bounds.push_back(ChangesAlongLine(mask, y, slope, shift, true));
        }
        for (int limit : {1, 3, 8, 40, 129, CKVBBitMask::kMostChanges}) {
          packed.SelectLines(slope, shift, limit);
          // Rows of every plane, in scan order and back again.
          for (int y = 0; y < height; ++y) {
            const int bound = ChangesAlongLine(mask, y, slope, shift, true);
            ASSERT_EQ(packed.HasFewChanges(y), bound < limit)
                << "trial " << trial << " slope " << slope << " shift " << shift << " row " << y
                << " limit " << limit << " interleave " << interleave;
          }
          if (height > 1) {
            const int bound = ChangesAlongLine(mask, 0, slope, shift, true);
            EXPECT_EQ(packed.HasFewChanges(0), bound < limit);
          }
          // Skipping the lines with few changes, a plane at a time and in
          // other steps, lands on the next line with more or behind the
          // mask.
          for (int step : {interleave, interleave + 1, 1}) {
            for (int y = 0; y < height; ++y) {
              int expected = y;
              while (expected < height && bounds[size_t(expected)] < limit) {
                expected += step;
              }
              const int skipped = packed.SkipFewChanges(y, step);
              if (expected < height) {
                ASSERT_EQ(skipped, expected) << "row " << y << " step " << step;
              } else {
                ASSERT_GE(skipped, height) << "row " << y << " step " << step;
              }
            }
          }
          EXPECT_FALSE(packed.HasFewChanges(-1));
          EXPECT_FALSE(packed.HasFewChanges(height));
        }
        // Higher limits count no line.
        packed.SelectLines(slope, shift, CKVBBitMask::kMostChanges + 1);
        for (int y = 0; y < height; ++y) ASSERT_FALSE(packed.HasFewChanges(y));
      }
    }
  }
}

TEST(CKVBBitMask, ReadsTheRunsOfBinaryRunExtraction) {
  // Masks of random bars and of random pixels (a change at almost every
  // other sample), wider than a word or two and not a multiple of one, read
  // along lines of every slope from rows inside, above and below the mask,
  // at both binary scales and steeper than one row per column: the packed
  // rows give the runs of ExtractBinaryRuns.
  std::mt19937 random(9);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const int slopes[] = {0, 35, -35, 180, -217, 455, -455, 1024, -1024, 1500, -3000};
  CWDynArray<SKVBSegm> expected;
  CWDynArray<SKVBSegm> runs;
  CKVBBitMask packed;  // reused, as the reader reuses its own
  for (int trial = 0; trial < 40; ++trial) {
    const int width = uniform(1, 200);
    const int height = uniform(1, 70);
    CW3CRGrayMask mask;
    if (trial % 2 == 0) {
      LoadRandomBars(mask, random, width, height, 60);
    } else {
      std::vector<uint8_t> pixels(size_t(width) * size_t(height));
      for (uint8_t& pixel : pixels) pixel = uniform(0, 1) != 0 ? 255 : 0;
      LoadMask(mask, width, height, pixels);
    }
    ASSERT_TRUE(packed.Load(mask, uniform(1, 5)));
    for (int slope : slopes) {
      for (int shift : {10, 11}) {
        for (int y = -3; y < height + 3; ++y) {
          OneRun(runs);
          ExtractBinaryRuns(&mask, y, expected, slope, shift);
          ASSERT_TRUE(packed.ExtractRuns(y, slope, shift, runs));
          ASSERT_EQ(Triples(runs), Triples(expected))
              << "trial " << trial << " slope " << slope << " shift " << shift << " row " << y;
          // The same runs as edges.
          const int32_t* edges = nullptr;
          const int count = packed.ExtractEdges(y, slope, shift, &edges);
          ASSERT_EQ(count, expected.GetCount());
          for (int k = 0; k < count; ++k) {
            const SKVBSegm& run = expected.GetItems()[k];
            ASSERT_EQ(edges[k], run.start);
            ASSERT_EQ(edges[k + 1], run.start + run.length);
            ASSERT_EQ(k & 1, run.dark);
          }
        }
      }
    }
  }
  // Nothing packed: the list stays as it was.
  CKVBBitMask empty;
  OneRun(runs);
  EXPECT_FALSE(empty.ExtractRuns(0, 0, 10, runs));
  EXPECT_EQ(runs.GetCount(), 1);
  const int32_t* edges = nullptr;
  EXPECT_EQ(empty.ExtractEdges(0, 0, 10, &edges), -1);
}

TEST(CKVBBitMask, PacksARowAsPixelByPixel) {
  // Rows of random 0 and 255 pixels of every width up to a few words, some
  // with one grey pixel anywhere (the vector part, the eights, the tail):
  // the packed words and the answer are those of packing pixel by pixel.
  std::mt19937 random(11);
  for (int width = 1; width <= 300; ++width) {
    for (int grey = -1; grey < width; grey += width < 20 ? 1 : 7) {
      std::vector<uint8_t> pixels(static_cast<size_t>(width));
      for (uint8_t& pixel : pixels) pixel = (random() & 1) != 0 ? 255 : 0;
      if (grey >= 0) pixels[size_t(grey)] = uint8_t(1 + random() % 254);
      const size_t words = size_t(width + 63) / 64;
      std::vector<uint64_t> expected(words, 0);
      bool binary = true;
      for (int x = 0; x < width; ++x) {
        binary = binary && (pixels[size_t(x)] == 0 || pixels[size_t(x)] == 255);
        if (pixels[size_t(x)] == 255) expected[size_t(x / 64)] |= uint64_t{1} << (x % 64);
      }
      // Words left over from an earlier row: the last one is cleared.
      std::vector<uint64_t> packed(words, ~uint64_t{0});
      ASSERT_EQ(CKVBBitMask::PackRow(pixels.data(), width, packed.data()), binary)
          << "width " << width << " grey at " << grey;
      if (binary) {
        ASSERT_EQ(packed, expected) << "width " << width;
      }
    }
  }
}

TEST(CKVBBitMask, PacksMasksOfAnyWidth) {
  // Wider than 32767 columns (the doubled width of an A4 page 8 times
  // over): lines with and without many changes, counted and read as runs
  // as on a narrow mask. Bars of 1 to 4 columns on the first 640 columns,
  // light behind them, and a dark column at the far end.
  const int width = 40000, height = 9;
  std::vector<uint8_t> bits(size_t(width) * height, 255);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < 640; x += 8) {
      for (int k = 0; k < 1 + (x / 8 + y) % 4; ++k) bits[size_t(y) * width + x + k] = 0;
    }
    bits[size_t(y) * width + width - 1] = 0;
  }
  CW3CRGrayMask mask;
  LoadMask(mask, width, height, bits);
  CKVBBitMask packed;
  ASSERT_TRUE(packed.Load(mask, 4));
  CWDynArray<SKVBSegm> expected;
  CWDynArray<SKVBSegm> runs;
  for (int slope : {0, 35, -35}) {
    for (int limit : {100, 190}) {
      packed.SelectLines(slope, 10, limit);
      for (int y = 0; y < height; ++y) {
        EXPECT_EQ(packed.HasFewChanges(y), ChangesAlongLine(mask, y, slope, 10, true) < limit)
            << "slope " << slope << " row " << y << " limit " << limit;
      }
    }
    for (int y = 0; y < height; ++y) {
      ExtractBinaryRuns(&mask, y, expected, slope, 10);
      ASSERT_TRUE(packed.ExtractRuns(y, slope, 10, runs));
      EXPECT_EQ(Triples(runs), Triples(expected)) << "slope " << slope << " row " << y;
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
      {"0 and 255 only, 64 at once", 150, -1, true},
      {"a grey pixel among 64 at once", 150, 70, false},
      {"a grey pixel behind the words of 64", 150, 131, false},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bits(size_t(c.width) * 2, 255);
    bits[3] = 0;
    if (c.x >= 0) bits[size_t(c.width) + c.x] = 254;
    CW3CRGrayMask mask;
    LoadMask(mask, c.width, 2, bits);
    CKVBBitMask packed;
    EXPECT_EQ(packed.Load(mask, 4), c.loads) << c.what;
    // Without a packed mask no line has few changes.
    packed.SelectLines(0, 10, 130);
    EXPECT_EQ(packed.HasFewChanges(0), c.loads) << c.what;
  }
  CW3CRGrayMask empty;
  CKVBBitMask packed;
  EXPECT_FALSE(packed.Load(empty, 4));
  CW3CRGrayMask blank;
  LoadMask(blank, 3, 3, std::vector<uint8_t>(9, 255));
  EXPECT_FALSE(packed.Load(blank, 0));
}

TEST(CKVBBitMask, CountsAMaskOfTheShapeOfARefusedOneWhole) {
  // A mask refused for a grey pixel in its first row leaves the table of its
  // shape uncounted; the next mask of that shape, binary, finds the lines
  // with few changes as a fresh packed mask does, although the storage
  // holds the counts of an earlier, larger mask of random pixels.
  std::mt19937 random(19);
  const auto randomMask = [&random](CW3CRGrayMask& mask, int width, int height) {
    std::vector<uint8_t> bits(size_t(width) * size_t(height));
    for (uint8_t& bit : bits) bit = random() % 3 == 0 ? 255 : 0;
    LoadMask(mask, width, height, bits);
  };
  for (int interleave : {1, 4}) {
    CKVBBitMask packed;
    CW3CRGrayMask large;
    randomMask(large, 400, 700);
    ASSERT_TRUE(packed.Load(large, interleave));
    const int width = 300, height = 130;
    CW3CRGrayMask grey;
    randomMask(grey, width, height);
    grey.SetPixel(7, 0, 128);
    ASSERT_FALSE(packed.Load(grey, interleave));
    CW3CRGrayMask mask;
    randomMask(mask, width, height);
    ASSERT_TRUE(packed.Load(mask, interleave));
    for (int slope : {0, 217, -455}) {
      for (int limit : {40, 129}) {
        packed.SelectLines(slope, 10, limit);
        for (int y = 0; y < height; ++y) {
          ASSERT_EQ(packed.HasFewChanges(y), ChangesAlongLine(mask, y, slope, 10, true) < limit)
              << "interleave " << interleave << " slope " << slope << " limit " << limit
              << " row " << y;
        }
      }
    }
  }
}

}  // namespace
