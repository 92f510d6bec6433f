#include "KVBRuns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <random>
#include <vector>

#include "MaskFixtures.h"

bool operator==(const SKVBSegm& a, const SKVBSegm& b) {
  return a.start == b.start && a.length == b.length && a.dark == b.dark;
}

void PrintTo(const SKVBSegm& run, std::ostream* os) {
  *os << "{" << run.start << ", " << run.length << (run.dark ? ", dark}" : ", light}");
}

namespace {

using Runs = std::vector<SKVBSegm>;
constexpr int D = 1;  // dark
constexpr int L = 0;  // light

Runs ToVector(const CWDynArray<SKVBSegm>& runs) {
  return Runs(runs.GetItems(), runs.GetItems() + runs.GetCount());
}

void Assign(CWDynArray<SKVBSegm>& list, const Runs& runs) {
  list.SetSize(0);
  if (!runs.empty()) {
    std::copy(runs.begin(), runs.end(), list.AddItems(unsigned(runs.size())));
  }
}

TEST(KVBRuns, RowRunsByEdgeTracking) {
  struct Case {
    const char* what;
    std::vector<uint8_t> row;
    Runs runs;
  };
  const Case cases[] = {
      {"one grey level", {100, 100, 100, 100, 100, 100}, {}},
      {"steps of at most 40", {100, 120, 140, 110, 130, 100}, {}},
      {"binary, dark first", {0, 0, 255, 255, 255, 0}, {{0, 2, D}, {2, 3, L}, {5, 1, D}}},
      {"binary, light first", {255, 0, 0, 255}, {{0, 1, L}, {1, 2, D}, {3, 1, L}}},
      {"dark first only at exactly 0", {1, 255, 255, 0}, {{0, 3, L}, {3, 1, D}}},
      {"exactly 0 first", {0, 255, 255, 0}, {{0, 1, D}, {1, 2, L}, {3, 1, D}}},
      // The light run keeps its reference at 200, so 140 is a falling edge;
      // the dark run follows the samples down, so the steps of 30 stay level.
      {"grey ramp", {200, 170, 140, 110, 80}, {{0, 2, L}, {2, 3, D}}},
      {"edge of exactly 40 is no edge", {200, 160, 200, 159}, {{0, 3, L}, {3, 1, D}}},
  };
  for (const Case& c : cases) {
    CW3CRGrayMask mask;
    LoadRow(mask, c.row);
    CWDynArray<SKVBSegm> runs;
    Assign(runs, {{7, 7, 1}});
    ExtractRowRuns(&mask, 0, runs);
    EXPECT_EQ(ToVector(runs), c.runs) << c.what;
  }
}

// The edge tracker along a row, sample by sample: it opens dark on exactly
// 0; a jump of more than 40 from the reference level switches colour when
// it goes the other way (a rise in a bar, a fall in a space) and becomes
// the reference; a smaller step moves the reference to the darkest sample
// of a bar or the brightest of a space. A row that never switches has no
// runs.
Runs TrackedRowRuns(const std::vector<uint8_t>& row) {
  Runs runs;
  int level = row[0], start = 0, dark = row[0] == 0 ? D : L;
  for (int k = 1; k < int(row.size()); ++k) {
    const int v = row[size_t(k)];
    if (std::abs(v - level) > 40) {
      if ((v > level) == (dark == D)) {
        runs.push_back({start, k - start, dark});
        start = k;
        dark ^= 1;
      }
      level = v;
    } else {
      level = dark == D ? std::min(level, v) : std::max(level, v);
    }
  }
  if (!runs.empty()) runs.push_back({start, int(row.size()) - start, dark});
  return runs;
}

TEST(KVBRuns, BinaryRowsGiveTheRunsOfThePlainTracker) {
  // Rows of 0 and 255 in stretches short and longer than a word, opening
  // either way, some without a change, and some with one grey byte, which
  // the tracker follows sample by sample; some rows span several blocks of
  // 64 bytes, whose grey byte may come behind many changes.
  std::mt19937 random(12);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  CW3CRGrayMask mask;
  for (int trial = 0; trial < 800; ++trial) {
    const int width = trial % 4 == 1 ? uniform(200, 700) : uniform(1, 200);
    std::vector<uint8_t> row;
    uint8_t value = uniform(0, 1) == 0 ? 0 : 255;
    while (int(row.size()) < width) {
      row.insert(row.end(), size_t(trial % 10 == 0 ? width : uniform(1, 30)), value);
      value = uint8_t(255 - value);
    }
    row.resize(size_t(width));
    if (trial % 3 == 0) row[size_t(uniform(0, width - 1))] = uint8_t(uniform(1, 254));
    LoadRow(mask, row);
    CWDynArray<SKVBSegm> runs;
    Assign(runs, {{7, 7, 1}});
    ExtractRowRuns(&mask, 0, runs);
    ASSERT_EQ(ToVector(runs), TrackedRowRuns(row)) << "trial " << trial;
  }
}

TEST(KVBRuns, GreyRowsGiveTheRunsOfThePlainTracker) {
  // Grey rows: uniform noise, noise on one level, and bars and spaces with
  // noise on a slope, some clipped at 0 and 255; widths around the sixteen
  // samples taken at once and longer, and single samples.
  std::mt19937 random(31);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  CW3CRGrayMask mask;
  for (int trial = 0; trial < 1500; ++trial) {
    const int width = trial % 50 == 0 ? uniform(300, 3000) : uniform(1, 70);
    std::vector<uint8_t> row(size_t(width), 0);
    const int kind = trial % 3;
    const int base = uniform(0, 255), noise = uniform(0, 45), slope = uniform(-300, 300);
    const int dark = uniform(-20, 120), light = dark + uniform(20, 200);
    bool bar = uniform(0, 1) == 1;
    for (int x = 0; x < width;) {
      for (int n = uniform(1, 25); n > 0 && x < width; --n, ++x) {
        const int level = kind == 0   ? uniform(0, 255)
                          : kind == 1 ? base + uniform(-noise, noise)
                                      : (bar ? dark : light) + slope * x / width +
                                            uniform(-noise, noise);
        row[size_t(x)] = uint8_t(std::clamp(level, 0, 255));
      }
      bar = !bar;
    }
    LoadRow(mask, row);
    CWDynArray<SKVBSegm> runs;
    Assign(runs, {{7, 7, 1}});
    ExtractRowRuns(&mask, 0, runs);
    ASSERT_EQ(ToVector(runs), TrackedRowRuns(row)) << "trial " << trial;
  }
}

TEST(KVBRuns, RowRunsByThreshold) {
  struct Case {
    std::vector<uint8_t> row;
    int threshold;
    Runs runs;
  };
  const Case cases[] = {
      // A sample equal to the threshold is dark.
      {{10, 200, 128, 129, 0}, 128, {{0, 1, D}, {1, 1, L}, {2, 1, D}, {3, 1, L}, {4, 1, D}}},
      {{0, 1, 2, 2}, 1, {{0, 2, D}, {2, 2, L}}},
      {{250, 250, 30, 30, 30}, 200, {{0, 2, L}, {2, 3, D}}},
      {{90, 10, 60, 99}, 100, {}},
  };
  for (const Case& c : cases) {
    CW3CRGrayMask mask;
    LoadRow(mask, c.row);
    CWDynArray<SKVBSegm> runs;
    ExtractRowThresholdRuns(&mask, 0, runs, c.threshold);
    EXPECT_EQ(ToVector(runs), c.runs) << "threshold " << c.threshold;
  }
}

TEST(KVBRuns, SlopedEdgeRunsStartLight) {
  // The dark start and the light stretch after it form one light run; the
  // first dark run opens at the next falling edge.
  CW3CRGrayMask mask;
  LoadRow(mask, {0, 0, 255, 255, 0, 0, 255});
  CWDynArray<SKVBSegm> runs;
  ExtractRuns(&mask, 0, runs, 0, 7, 0, 10);
  EXPECT_EQ(ToVector(runs), (Runs{{0, 4, L}, {4, 2, D}, {6, 1, L}}));
  ExtractThresholdRuns(&mask, 0, runs, 0, 7, 0, 10, 128);
  EXPECT_EQ(ToVector(runs), (Runs{{0, 2, D}, {2, 2, L}, {4, 2, D}, {6, 1, L}}));
}

TEST(KVBRuns, SlopedLinesRoundTowardZeroAndSkipRowsOutside) {
  // Rows from the top: dark, light, dark. From row 2 with slope -1/2 the
  // samples lie in rows 2, 2, 1, 1, 0, 0 and then above the mask (rounding
  // -1/2 toward zero keeps column 1 in row 2).
  CW3CRGrayMask mask;
  LoadRows(mask, {std::vector<uint8_t>(8, 0), std::vector<uint8_t>(8, 255),
                  std::vector<uint8_t>(8, 0)});
  CWDynArray<SKVBSegm> runs;
  ExtractThresholdRuns(&mask, 2, runs, 0, 8, -512, 10, 128);
  EXPECT_EQ(ToVector(runs), (Runs{{0, 2, D}, {2, 2, L}, {4, 2, D}}));
  ExtractRuns(&mask, 2, runs, 0, 8, -512, 10);
  EXPECT_EQ(ToVector(runs), (Runs{{0, 4, L}, {4, 2, D}}));
}

TEST(KVBRuns, SlopedLineEnteringFromAboveStartsAtItsFirstSampleInside) {
  // One row down per column from row -2: columns 0 and 1 lie above the mask.
  CW3CRGrayMask mask;
  LoadRows(mask, {std::vector<uint8_t>(6, 255), std::vector<uint8_t>(6, 255),
                  std::vector<uint8_t>(6, 0), std::vector<uint8_t>(6, 0)});
  CWDynArray<SKVBSegm> runs;
  ExtractRuns(&mask, -2, runs, 0, 6, 1024, 10);
  EXPECT_EQ(ToVector(runs), (Runs{{2, 2, L}, {4, 2, D}}));
  ExtractThresholdRuns(&mask, -2, runs, 0, 6, 1024, 10, 128);
  EXPECT_EQ(ToVector(runs), (Runs{{2, 2, L}, {4, 2, D}}));
}

TEST(KVBRuns, SlopedColumnsOutsideTheMaskReadDark) {
  CW3CRGrayMask mask;
  LoadRow(mask, {255, 255, 255, 255});
  CWDynArray<SKVBSegm> runs;
  ExtractThresholdRuns(&mask, 0, runs, -2, 4, 0, 10, 128);
  EXPECT_EQ(ToVector(runs), (Runs{{-2, 2, D}, {0, 4, L}}));
  // A line longer than the mask has room for all its runs.
  LoadRow(mask, {255, 0});
  ExtractThresholdRuns(&mask, 0, runs, -3, 6, 0, 10, 128);
  EXPECT_EQ(ToVector(runs), (Runs{{-3, 3, D}, {0, 1, L}, {1, 5, D}}));
}

TEST(KVBRuns, LinesOutsideTheMask) {
  CW3CRGrayMask mask;
  LoadRows(mask, {{0, 255, 0}, {255, 0, 255}});
  const Runs older = {{0, 5, D}, {5, 5, L}};
  CWDynArray<SKVBSegm> runs;

  // Rows and columns outside the mask leave the list as it was.
  for (int y : {-1, 2}) {
    Assign(runs, older);
    ExtractRowRuns(&mask, y, runs);
    EXPECT_EQ(ToVector(runs), older) << "row " << y;
    ExtractRowThresholdRuns(&mask, y, runs, 128);
    EXPECT_EQ(ToVector(runs), older) << "row " << y;
  }
  for (int x : {-1, 3}) {
    Assign(runs, older);
    ExtractColumnRuns(&mask, x, runs, 0, 2, 128);
    EXPECT_EQ(ToVector(runs), older) << "column " << x;
  }
  // So does a null mask.
  ExtractRowRuns(nullptr, 0, runs);
  ExtractRuns(nullptr, 0, runs, 0, 3, 0, 10);
  EXPECT_EQ(ToVector(runs), older);

  // Sloped lines entirely outside, or of a single sample, give no runs.
  Assign(runs, older);
  ExtractRuns(&mask, -5, runs, 0, 3, 0, 10);
  EXPECT_EQ(ToVector(runs), Runs{});
  Assign(runs, older);
  ExtractThresholdRuns(&mask, 7, runs, 0, 3, 0, 10, 128);
  EXPECT_EQ(ToVector(runs), Runs{});
  Assign(runs, older);
  ExtractThresholdRuns(&mask, 0, runs, 1, 2, 0, 10, 128);
  EXPECT_EQ(ToVector(runs), Runs{});
}

TEST(KVBRuns, ColumnRunsClampTheirRows) {
  // Column 1 from the top: dark, dark, light, light, light, dark.
  CW3CRGrayMask mask;
  LoadRows(mask, {{9, 0}, {9, 0}, {9, 255}, {9, 255}, {9, 255}, {9, 0}});
  struct Case {
    int y0, y1;
    Runs runs;
  };
  const Case cases[] = {
      // Rows 0 .. height - 2: the bottom row is never sampled.
      {-5, 6 + 10, {{0, 2, D}, {2, 3, L}}},
      {1, 4, {{1, 1, D}, {2, 2, L}}},
      {2, 5, {}},
      {4, 2, {}},
  };
  for (const Case& c : cases) {
    CWDynArray<SKVBSegm> runs;
    Assign(runs, {{0, 1, D}, {1, 1, L}});
    ExtractColumnRuns(&mask, 1, runs, c.y0, c.y1, 128);
    EXPECT_EQ(ToVector(runs), c.runs) << "rows " << c.y0 << " .. " << c.y1;
  }
}

TEST(KVBRuns, MirrorReadsTheLineFromTheOtherEnd) {
  CWDynArray<SKVBSegm> src, dst;
  Assign(src, {{0, 4, L}, {4, 2, D}, {6, 4, L}});
  MirrorRuns(src, dst, 10);
  EXPECT_EQ(ToVector(dst), (Runs{{1, 4, L}, {5, 2, D}, {7, 4, L}}));

  Assign(src, {{0, 3, D}, {3, 1, L}, {4, 2, D}, {6, 4, L}});
  MirrorRuns(src, src, 10);  // in place
  EXPECT_EQ(ToVector(src), (Runs{{1, 4, L}, {5, 2, D}, {7, 1, L}, {8, 3, D}}));
}

TEST(KVBRuns, MirrorOfAnEmptyListEmptiesTheDestination) {
  // The destination must not keep an older line for the decoders to read.
  CWDynArray<SKVBSegm> src, dst;
  Assign(dst, {{0, 4, L}, {4, 2, D}, {6, 4, L}});
  MirrorRuns(src, dst, 10);
  EXPECT_EQ(dst.GetCount(), 0);
  CW3CRGrayMask mask;
  LoadRow(mask, {100, 100, 100});
  ExtractRowRuns(&mask, 0, src);
  Assign(dst, {{0, 4, L}});
  MirrorRuns(src, dst, 3);
  EXPECT_EQ(dst.GetCount(), 0);
}

// Runs of constant colour, light above the threshold; none for one colour.
Runs ConstantColourRuns(const std::vector<uint8_t>& samples, int first, int threshold) {
  Runs runs;
  for (size_t k = 0; k < samples.size(); ++k) {
    const int dark = samples[k] > threshold ? 0 : 1;
    if (runs.empty() || runs.back().dark != dark) {
      runs.push_back({first + int(k), 1, dark});
    } else {
      ++runs.back().length;
    }
  }
  return runs.size() > 1 ? runs : Runs{};
}

// Colours alternate, starts increase, runs do not overlap and have samples.
void ExpectWellFormed(const Runs& runs, const char* what) {
  for (size_t i = 0; i < runs.size(); ++i) {
    EXPECT_GE(runs[i].length, 1) << what << " run " << i;
    if (i > 0) {
      EXPECT_NE(runs[i].dark, runs[i - 1].dark) << what << " run " << i;
      EXPECT_GE(runs[i].start, runs[i - 1].start + runs[i - 1].length) << what << " run " << i;
    }
  }
}

// Runs that tile [first, end) exactly.
void ExpectTiling(const Runs& runs, int first, int end, const char* what) {
  ExpectWellFormed(runs, what);
  if (runs.empty()) {
    return;
  }
  EXPECT_EQ(runs.front().start, first) << what;
  for (size_t i = 1; i < runs.size(); ++i) {
    EXPECT_EQ(runs[i].start, runs[i - 1].start + runs[i - 1].length) << what << " run " << i;
  }
  EXPECT_EQ(runs.back().start + runs.back().length, end) << what;
}

void ExpectMirrorTwiceIsIdentity(const CWDynArray<SKVBSegm>& runs, int width) {
  CWDynArray<SKVBSegm> once, twice;
  MirrorRuns(runs, once, width);
  ExpectWellFormed(ToVector(once), "mirrored");
  MirrorRuns(once, twice, width);
  EXPECT_EQ(ToVector(twice), ToVector(runs));
}

TEST(KVBRuns, RandomLinesGiveWellFormedRuns) {
  std::mt19937 random(20240611);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  for (int trial = 0; trial < 300; ++trial) {
    const int width = uniform(1, 70);
    const int height = uniform(1, 6);
    const bool binary = trial % 2 == 0;
    std::vector<uint8_t> bits(size_t(width) * height);
    // Stretches of random length and level, binary or grey.
    for (size_t k = 0; k < bits.size();) {
      const uint8_t level = binary ? uint8_t(uniform(0, 1) * 255) : uint8_t(uniform(0, 255));
      for (int n = uniform(1, 6); n > 0 && k < bits.size(); --n, ++k) {
        bits[k] = binary ? level : uint8_t(std::clamp(level + uniform(-30, 30), 0, 255));
      }
    }
    CW3CRGrayMask mask;
    LoadMask(mask, width, height, bits);
    CWDynArray<SKVBSegm> runs;

    for (int y = 0; y < height; ++y) {
      const std::vector<uint8_t> row(bits.begin() + y * width, bits.begin() + (y + 1) * width);
      ExtractRowRuns(&mask, y, runs);
      ExpectTiling(ToVector(runs), 0, width, "row edges");
      if (binary) {
        EXPECT_EQ(ToVector(runs), ConstantColourRuns(row, 0, 127)) << "binary row " << y;
      }
      ExpectMirrorTwiceIsIdentity(runs, width);

      const int threshold = uniform(1, 255);
      ExtractRowThresholdRuns(&mask, y, runs, threshold);
      EXPECT_EQ(ToVector(runs), ConstantColourRuns(row, 0, threshold)) << "threshold " << threshold;
      ExpectMirrorTwiceIsIdentity(runs, width);

      const int x0 = uniform(-5, 5);
      const int x1 = width + uniform(-5, 5);
      const int slope = uniform(-2048, 2048);
      ExtractRuns(&mask, y, runs, x0, x1, slope, 10);
      ExpectWellFormed(ToVector(runs), "sloped edges");
      ExtractThresholdRuns(&mask, y, runs, x0, x1, slope, 10, threshold);
      const Runs sloped = ToVector(runs);
      ExpectWellFormed(sloped, "sloped threshold");
      for (const SKVBSegm& run : sloped) {
        EXPECT_GE(run.start, x0);
        EXPECT_LE(run.start + run.length, x1);
      }
      if (slope == 0) {
        std::vector<uint8_t> line;
        for (int x = x0; x < x1; ++x) {
          line.push_back(mask.GetPixel(x, y));
        }
        // Any threshold sees a grey above it as light, which the first
        // sample of a line always takes unless the threshold is 0.
        EXPECT_EQ(sloped, ConstantColourRuns(line, x0, threshold));
      }
    }
    for (int x = 0; x < width; ++x) {
      const int threshold = uniform(1, 255);
      ExtractColumnRuns(&mask, x, runs, 0, height, threshold);
      std::vector<uint8_t> column;
      for (int y = 0; y + 1 < height; ++y) {
        column.push_back(bits[size_t(y) * width + x]);
      }
      EXPECT_EQ(ToVector(runs), ConstantColourRuns(column, 0, threshold)) << "column " << x;
      ExpectTiling(ToVector(runs), 0, height - 1, "column");
    }
  }
}

TEST(KVBRuns, RowRunsTakeRepeatedBytesLikeAnyOtherSample) {
  // Stretches of equal bytes, short and longer than a machine word, at
  // levels near and far from each other. The level line through the same
  // columns (slope 0) steps over every sample one by one and, with a first
  // pixel that is not 0, starts in the same colour.
  std::mt19937 random(7);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  for (int trial = 0; trial < 400; ++trial) {
    const int width = uniform(1, 90);
    std::vector<uint8_t> row;
    int level = uniform(1, 255);
    while (int(row.size()) < width) {
      level = std::clamp(level + uniform(-70, 70), 0, 255);
      row.insert(row.end(), size_t(uniform(1, 20)), uint8_t(level));
    }
    row.resize(size_t(width));
    row[0] = uint8_t(std::max<int>(row[0], 1));
    CW3CRGrayMask mask;
    LoadRow(mask, row);
    CWDynArray<SKVBSegm> byRow, byLine;
    ExtractRowRuns(&mask, 0, byRow);
    ExtractRuns(&mask, 0, byLine, 0, width, 0, 10);
    ASSERT_EQ(ToVector(byRow), ToVector(byLine)) << "trial " << trial;
  }
}

TEST(KVBRuns, ThresholdedRowsGiveTheRunsOfTheSampleBySampleTracker) {
  // Rows of up to five machine words of 64 samples, noisy or in stretches,
  // at every threshold including 0 (a row opening on 0 opens light) and
  // beyond the byte range; the same samples down a column of the turned
  // mask are tracked one by one.
  std::mt19937 random(31);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  for (int trial = 0; trial < 200; ++trial) {
    const int width = uniform(1, 320);
    std::vector<uint8_t> row;
    int level = uniform(0, 255);
    while (int(row.size()) < width) {
      level = trial % 3 == 0 ? uniform(0, 255) : std::clamp(level + uniform(-90, 90), 0, 255);
      row.insert(row.end(), size_t(trial % 3 == 0 ? 1 : uniform(1, 70)), uint8_t(level));
    }
    row.resize(size_t(width));
    if (trial % 4 == 0) row[0] = 0;
    CW3CRGrayMask mask, column;
    LoadRow(mask, row);
    // Column runs end one row short of the mask's height.
    std::vector<uint8_t> turned(row);
    turned.push_back(0);
    LoadMask(column, 1, width + 1, turned);
    for (int threshold = -1; threshold <= 256; threshold += trial % 2 == 0 ? 1 : 37) {
      CWDynArray<SKVBSegm> byRow, byColumn;
      ExtractRowThresholdRuns(&mask, 0, byRow, threshold);
      ExtractColumnRuns(&column, 0, byColumn, 0, width + 1, threshold);
      ASSERT_EQ(ToVector(byRow), ToVector(byColumn)) << "trial " << trial << " threshold " << threshold;
    }
  }
}

TEST(KVBRuns, BinaryLinesGiveTheRunsOfTheEdgeTracker) {
  // Binary masks of bars of random widths and heights, some rows starting
  // dark, read along lines of every slope from rows inside, above and below
  // the mask, at both binary scales, and lines steeper than one row per
  // column.
  std::mt19937 random(5);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const int slopes[] = {0, 35, -35, 180, -217, 455, -455, 1024, -1024, 1500, -3000};
  for (int trial = 0; trial < 60; ++trial) {
    const int width = uniform(1, 150);
    const int height = uniform(1, 40);
    CW3CRGrayMask mask;
    LoadRandomBars(mask, random, width, height, 30);
    for (int slope : slopes) {
      for (int shift : {10, 11}) {
        for (int y : {-3, 0, height / 2, height - 1, height + 2}) {
          CWDynArray<SKVBSegm> tracked, binary;
          ExtractRuns(&mask, y, tracked, 0, width, slope, shift);
          Assign(binary, {{1, 2, D}});  // a line off the mask empties the list
          ExtractBinaryRuns(&mask, y, binary, slope, shift);
          ASSERT_EQ(ToVector(binary), ToVector(tracked))
              << "trial " << trial << " slope " << slope << " shift " << shift << " row " << y;
        }
      }
    }
  }
}

}  // namespace

TEST(KVBRuns, ColumnBlockRunsAreThoseOfEachColumn) {
  // Blocks of up to sixteen columns, inside the mask, across its sides or
  // beyond them, rows clamped at both ends, thresholds inside and outside
  // 0 .. 255 (a column may open against its side) and samples on the
  // threshold itself: each column's list is ExtractColumnRuns', and a
  // column outside the mask gets none.
  std::mt19937 random(41);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  for (int trial = 0; trial < 300; ++trial) {
    const int width = uniform(1, 40);
    const int height = uniform(1, 40);
    const int levels = uniform(2, 6);
    CW3CRGrayMask mask;
    mask.Create(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        mask.SetPixel(x, y, BYTE(uniform(0, levels - 1) * 255 / (levels - 1)));
      }
    }
    const int threshold =
        trial % 5 == 0 ? uniform(-2, 257) : 255 * uniform(0, levels - 1) / (levels - 1);
    const int x = uniform(-18, width + 2);
    const int n = uniform(0, 17);
    const int y0 = uniform(-3, height);
    const int y1 = uniform(-3, height + 3);
    CWDynArray<SKVBSegm> block[16];
    for (CWDynArray<SKVBSegm>& list : block) {
      Assign(list, {{0, 1, D}});  // an earlier column's runs
    }
    ExtractColumnBlockRuns(&mask, x, n, block, y0, y1, threshold);
    CWDynArray<SKVBSegm> runs;
    for (int j = 0; j < 16; ++j) {
      SCOPED_TRACE(testing::Message() << "trial " << trial << " column " << x + j);
      if (j >= std::min(n, 16)) {
        EXPECT_EQ(ToVector(block[j]), Runs({{0, 1, D}}));
      } else if (x + j < 0 || x + j >= width) {
        EXPECT_TRUE(ToVector(block[j]).empty());
      } else {
        runs.SetSize(0);
        ExtractColumnRuns(&mask, x + j, runs, y0, y1, threshold);
        EXPECT_EQ(ToVector(block[j]), ToVector(runs));
      }
    }
  }
}
