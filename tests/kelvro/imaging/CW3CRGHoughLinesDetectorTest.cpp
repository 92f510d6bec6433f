#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "AngleHelpers.h"
#include "CW3CRGHoughLinesDetector.h"
#include "CW3CRGrayMask.h"

namespace {

using Peak = CW3CRGHoughLinesDetector::Peak;

// A width x height mask, dark (0) where dark(x, y) holds, else light (255).
void Paint(CW3CRGrayMask& mask, int width, int height,
           const std::function<bool(int, int)>& dark) {
  ASSERT_EQ(mask.Create(width, height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) mask.SetPixel(x, y, dark(x, y) ? 0 : 255);
}

constexpr int kWidth = 60;
constexpr int kHeight = 101;

// Dark on the left of an edge that moves one pixel right every ten rows
// down the picture.
bool SlantRight(int x, int y) { return x < 20 + y / 10; }
// The same edge upside down: it moves left going down.
bool SlantLeft(int x, int y) { return x < 20 + (kHeight - 1 - y) / 10; }
bool Vertical(int x, int) { return x < 30; }
bool Blank(int, int) { return false; }
// Light on the left: no dark-to-light pair.
bool LightToDark(int x, int) { return x >= 30; }

int TanIndex(const CW3CRGHoughLinesDetector& d, int slope) {
  const int32_t* tan = d.GetTanTable().GetItems();
  for (int b = 0; b < d.GetAngleBins(); ++b)
    if (tan[b] == slope) return b;
  return -1;
}

TEST(CW3CRGHoughLinesDetector, TablesForTheReaderRange) {
  CW3CRGHoughLinesDetector d;
  EXPECT_EQ(d.SetAngleRange(-25.0, 25.0), 0);
  ASSERT_EQ(d.GetAngleBins(), 250);
  ASSERT_EQ(d.GetTanTable().GetCount(), 250);
  const int32_t* tan = d.GetTanTable().GetItems();
  EXPECT_EQ(tan[0], -477);
  EXPECT_EQ(tan[125], 0);
  EXPECT_EQ(tan[126], 3);
  EXPECT_EQ(tan[249], 473);
}

struct SlopeCase {
  const char* name;
  bool (*dark)(int, int);
  int expected;
  int tolerance;
};

class DominantSlope : public ::testing::TestWithParam<SlopeCase> {};

TEST_P(DominantSlope, OfSyntheticEdges) {
  const SlopeCase& c = GetParam();
  CW3CRGrayMask mask;
  Paint(mask, kWidth, kHeight, c.dark);
  CW3CRGHoughLinesDetector d;
  d.SetAngleRange(-25.0, 25.0);
  const int slope = d.GetDominantSlope(&mask, 4, kHeight, 0.0, nullptr);
  EXPECT_NEAR(slope, c.expected, c.tolerance);
  if (c.expected != 0) {
    EXPECT_GE(TanIndex(d, slope), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DominantSlope,
    ::testing::Values(SlopeCase{"SlantRight", SlantRight, 102, 6},
                      SlopeCase{"SlantLeft", SlantLeft, -102, 6},
                      SlopeCase{"Vertical", Vertical, 0, 4},
                      SlopeCase{"NoEdges", Blank, 0, 0},
                      SlopeCase{"WrongPolarity", LightToDark, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// Before any SetAngleRange the detector works over -30 .. 30 degrees.
TEST(CW3CRGHoughLinesDetector, UsableBeforeSetAngleRange) {
  CW3CRGHoughLinesDetector d;
  EXPECT_EQ(d.GetAngleBins(), 300);
  EXPECT_EQ(d.GetTanTable().GetCount(), 300);
  CW3CRGrayMask mask;
  Paint(mask, kWidth, kHeight, SlantRight);
  EXPECT_NEAR(d.GetDominantSlope(&mask, 4, kHeight, 0.0, nullptr), 102, 6);
  CW3CRGHoughLinesDetector fresh;
  Peak peaks[5] = {};
  fresh.FindPeaks(peaks, 5);
  EXPECT_EQ(peaks[0].votes, 0);
}

TEST(CW3CRGHoughLinesDetector, WindowAndOffset) {
  CW3CRGrayMask mask;
  // Left half slants right, right half is a vertical edge.
  Paint(mask, 120, kHeight, [](int x, int y) { return x < 60 ? SlantRight(x, y) : x < 90; });
  CW3CRGHoughLinesDetector d;
  d.SetAngleRange(-25.0, 25.0);
  const RECT left = {0, 0, 60, kHeight};
  const int slope = d.GetDominantSlope(&mask, 4, kHeight, 0.0, &left);
  EXPECT_NEAR(slope, 102, 6);
  // One degree is five bins.
  const int bin = TanIndex(d, slope);
  ASSERT_GE(bin, 0);
  EXPECT_EQ(d.GetDominantSlope(&mask, 4, kHeight, 1.0, &left), d.GetTanTable().GetItems()[bin + 5]);
  // An offset that reaches the end of the range is not trusted.
  EXPECT_EQ(d.GetDominantSlope(&mask, 4, kHeight, 40.0, &left), 0);
  EXPECT_EQ(d.GetDominantSlope(&mask, 4, kHeight, -40.0, &left), 0);
  // Peaks outside the vote limits do not count.
  EXPECT_EQ(d.GetDominantSlope(&mask, 4, 5, 0.0, &left), 0);
  EXPECT_EQ(d.GetDominantSlope(&mask, 1000, 2000, 0.0, &left), 0);
}

// Equal votes rank in visiting order: lower distance row, then lower bin.
TEST(CW3CRGHoughLinesDetector, TiesKeepTheLowerBins) {
  // One edge pixel at (1, 1) votes once in every bin. Its distance
  // cos - sin (x 1024, truncated) is below 1024 from bin 126 (0.2 degrees:
  // 1023 - 3) on, which puts those bins in the lowest row, 0 pixels.
  CW3CRGrayMask mask;
  Paint(mask, 10, 10, [](int x, int y) { return x == 1 && y == 1; });
  CW3CRGHoughLinesDetector d;
  d.SetAngleRange(-25.0, 25.0);
  d.Accumulate(&mask, 0, 1, 1, 9, 1, 9);
  Peak peaks[5] = {};
  d.FindPeaks(peaks, 5);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(peaks[k].votes, 1);
    EXPECT_EQ(peaks[k].bin, 126 + k);
    EXPECT_EQ(peaks[k].distance, 0.0);
    EXPECT_DOUBLE_EQ(peaks[k].angle, -25.0 + (126 + k) * 0.2);
    EXPECT_EQ(peaks[k].cell, 10 * 250 + 126 + k);
  }

  // A vertical edge fills one row in several neighbouring bins equally;
  // the peaks are the lowest of them, so the average leans below 0 degrees.
  Paint(mask, kWidth, kHeight, Vertical);
  d.Accumulate(&mask, 0, 1, 1, kWidth - 1, 1, kHeight - 1);
  Peak vertical[3] = {};
  d.FindPeaks(vertical, 3);
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(vertical[k].votes, kHeight - 2);
    EXPECT_EQ(vertical[k].distance, vertical[0].distance);
    EXPECT_EQ(vertical[k].bin, vertical[0].bin + k);
  }
}

TEST(CW3CRGHoughLinesDetector, HorizontalEdges) {
  CW3CRGrayMask mask;
  // Light above row 20, dark from it down: 48 pairs (19, 20) in columns
  // 1 .. 48.
  Paint(mask, 50, 40, [](int, int y) { return y >= 20; });
  CW3CRGHoughLinesDetector d;
  d.SetAngleRange(-25.0, 25.0);
  d.Accumulate(&mask, 1, 0, 0, 50, 0, 40);
  Peak peaks[1] = {};
  d.FindPeaks(peaks, 1);
  EXPECT_EQ(peaks[0].votes, 48);
  // The cosine of 0.2 degrees truncates to 1023, which puts the whole edge
  // one row lower there than at 0 degrees.
  EXPECT_EQ(peaks[0].bin, 126);
  EXPECT_EQ(peaks[0].distance, 18.0);
  // The same window holds no dark-to-light pair.
  Peak none[1] = {};
  d.Accumulate(&mask, 1, 1, 0, 50, 0, 40);
  d.FindPeaks(none, 1);
  EXPECT_EQ(none[0].votes, 0);
}

// The peaks as an accumulator of every distance row gives them: each edge
// pair of the window votes once per bin into row trunc(d / 1024) of
// 2 (width + height) rows, d = cos u - sin v plus the extent across the
// edges; the cells with most votes, the earlier cell first on ties.
std::vector<Peak> PeaksOfEveryRow(const CW3CRGrayMask& mask, double minDeg, int bins,
                                  int orientation, int polarity, int x0, int x1, int y0, int y1,
                                  int n) {
  const int width = mask.GetWidth(), height = mask.GetHeight();
  const int rows = 2 * (width + height);
  const int64_t origin = int64_t(orientation == 0 ? height : width) << 10;
  std::vector<int> cells(size_t(rows) * size_t(bins), 0);
  auto vote = [&](int u, int v) {
    for (int b = 0; b < bins; ++b) {
      const double angle = minDeg + b * 0.2;
      const int64_t d = int64_t(FixedCosDeg(angle, 10)) * u - int64_t(FixedSinDeg(angle, 10)) * v + origin;
      const int64_t row = d >= 0 ? d / 1024 : -(-d / 1024);
      if (row >= 0 && row < rows) ++cells[size_t(row * bins + b)];
    }
  };
  auto edge = [polarity](int p, int q) {
    return polarity == 0 ? (p >= 128 && q < 128) : (p <= 128 && q >= 129);
  };
  for (int y = std::max(y0, 1); y < std::min(y1, orientation == 0 ? height : height - 1); ++y)
    for (int x = std::max(x0, 1); x < std::min(x1, width - 1); ++x) {
      if (orientation == 0 && edge(mask.GetPixel(x, y), mask.GetPixel(x + 1, y))) vote(x, y);
      if (orientation != 0 && edge(mask.GetPixel(x, y), mask.GetPixel(x, y + 1))) vote(y, x);
    }
  std::vector<Peak> peaks(size_t(n), Peak{});
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i] <= peaks.back().votes) continue;
    peaks.back().votes = cells[i];
    peaks.back().cell = int(i);
    for (int k = n - 1; k > 0 && peaks[k].votes > peaks[k - 1].votes; --k) std::swap(peaks[k], peaks[k - 1]);
  }
  for (Peak& p : peaks) {
    p.bin = p.cell % bins;
    p.angle = p.bin * 0.2 + minDeg;
    p.distance = p.cell / bins - double(orientation == 0 ? height : width);
  }
  return peaks;
}

// The accumulator keeps only the distance rows the window reaches; its
// peaks, cells and distances are those of an accumulator of every row, for
// windows anywhere (partly or wholly outside the mask too), both
// orientations and polarities, and masks of random edges and lines. Every
// third mask is stripes one pixel wide read through a window of one to
// three pixels a side, whose edges reach the first and last row the window
// can reach; all of their cells with votes are compared.
TEST(CW3CRGHoughLinesDetector, PeaksAreThoseOfAnAccumulatorOfEveryRow) {
  std::mt19937 random(29);
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const int width = pick(3, 90), height = pick(3, 90);
    const bool stripes = round % 3 == 2;
    const int slant = stripes ? 0 : pick(-20, 20), step = stripes ? 1 : pick(3, 12);
    const int noise = stripes ? 0 : pick(0, 30);
    CW3CRGrayMask mask;
    ASSERT_EQ(mask.Create(width, height), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const bool bar = stripes ? (x + y) % 2 == 0 : ((x * 10 + y * slant) / 10 / step) % 2 == 0;
        const BYTE level = BYTE(bar ? pick(0, 60) : pick(190, 255));
        mask.SetPixel(x, y, pick(0, 99) < noise ? BYTE(pick(0, 255)) : level);
      }
    const double minDeg = round % 2 == 0 ? -30.0 : -25.0;
    CW3CRGHoughLinesDetector d;
    if (round % 2 != 0) d.SetAngleRange(-25.0, 25.0);
    const int orientation = pick(0, 1), polarity = pick(0, 1);
    const int x0 = stripes ? pick(1, width - 2) : pick(-5, width);
    const int x1 = stripes ? x0 + pick(1, 3) : pick(x0, width + 5);
    const int y0 = stripes ? pick(1, height - 2) : pick(-5, height);
    const int y1 = stripes ? y0 + pick(1, 3) : pick(y0, height + 5);
    d.Accumulate(&mask, orientation, polarity, x0, x1, y0, y1);
    // A small window's every voted cell is among its peaks.
    const int n = stripes ? 1000 : 5;
    std::vector<Peak> got(size_t(n), Peak{});
    d.FindPeaks(got.data(), n);
    const std::vector<Peak> want =
        PeaksOfEveryRow(mask, minDeg, d.GetAngleBins(), orientation, polarity, x0, x1, y0, y1, n);
    for (int k = 0; k < n; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(got[k].votes, want[k].votes);
      EXPECT_EQ(got[k].cell, want[k].cell);
      EXPECT_EQ(got[k].bin, want[k].bin);
      EXPECT_DOUBLE_EQ(got[k].distance, want[k].distance);
      EXPECT_DOUBLE_EQ(got[k].angle, want[k].angle);
    }
  }
}

TEST(CW3CRGHoughLinesDetector, AnglesWhoseDistancesGoNegativeVoteAsEveryRowDoes) {
  // Turned ranges put some of a window's distances below 0 or beyond the
  // last row, others not: the votes still fall where an accumulator of
  // every row puts them.
  std::mt19937 random(31);
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  const double ranges[4][2] = {{95.0, 175.0}, {-175.0, -95.0}, {-60.0, 60.0}, {150.0, 210.0}};
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const int width = pick(3, 70), height = pick(3, 70);
    CW3CRGrayMask mask;
    ASSERT_EQ(mask.Create(width, height), 0);
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) mask.SetPixel(x, y, BYTE(pick(0, 1) * 255));
    const double* range = ranges[round % 4];
    CW3CRGHoughLinesDetector d;
    d.SetAngleRange(range[0], range[1]);
    const int orientation = pick(0, 1), polarity = pick(0, 1);
    const int x0 = pick(-5, width), x1 = pick(x0, width + 5);
    const int y0 = pick(-5, height), y1 = pick(y0, height + 5);
    d.Accumulate(&mask, orientation, polarity, x0, x1, y0, y1);
    const int n = 20;
    std::vector<Peak> got(size_t(n), Peak{});
    d.FindPeaks(got.data(), n);
    const std::vector<Peak> want =
        PeaksOfEveryRow(mask, range[0], d.GetAngleBins(), orientation, polarity, x0, x1, y0, y1, n);
    for (int k = 0; k < n; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(got[k].votes, want[k].votes);
      EXPECT_EQ(got[k].cell, want[k].cell);
    }
  }
}

// Votes are counted in 32 bits while every term of a distance fits in
// them, in 64 bits beyond: windows at the far end of masks just narrower and
// just wider than that bound (distances of 2^31 in 2^-10 of a row) vote
// into the cells where exact distances put them.
TEST(CW3CRGHoughLinesDetector, VotesFarAlongWideMasksFallWhereExactDistancesPutThem) {
  std::mt19937 random(37);
  auto pick = [&random](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  constexpr int height = 6, window = 40;
  for (const int width : {2097000, 2098000}) {
    SCOPED_TRACE(width);
    CW3CRGrayMask mask;
    ASSERT_EQ(mask.Create(width, height), 0);
    for (int y = 0; y < height; ++y)
      for (int x = width - window; x < width; ++x) mask.SetPixel(x, y, BYTE(pick(0, 1) * 255));
    CW3CRGHoughLinesDetector d;
    d.SetAngleRange(-25.0, 25.0);
    d.Accumulate(&mask, 0, 1, width - window, width, 0, height);
    // The exact cells: row trunc(d / 1024) of bin b, d = cos x - sin y + height << 10.
    const int bins = d.GetAngleBins();
    std::map<int64_t, int> cells;
    for (int y = 1; y < height; ++y)
      for (int x = width - window; x < width - 1; ++x) {
        if (!(mask.GetPixel(x, y) <= 128 && mask.GetPixel(x + 1, y) >= 129)) continue;
        for (int b = 0; b < bins; ++b) {
          const double angle = -25.0 + b * 0.2;
          const int64_t distance = int64_t(FixedCosDeg(angle, 10)) * x -
                                   int64_t(FixedSinDeg(angle, 10)) * y + (int64_t(height) << 10);
          ++cells[distance / 1024 * bins + b];
        }
      }
    ASSERT_FALSE(cells.empty());
    std::vector<std::pair<int, int64_t>> best;  // votes, cell: most votes, then the earlier cell
    for (const auto& [cell, votes] : cells) best.push_back({votes, cell});
    std::stable_sort(best.begin(), best.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    constexpr int n = 8;
    Peak got[n] = {};
    d.FindPeaks(got, n);
    for (int k = 0; k < n; ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(got[k].votes, best[size_t(k)].first);
      EXPECT_EQ(got[k].cell, best[size_t(k)].second);
    }
  }
}

// An accumulator too large to be had stays empty and nothing votes.
TEST(CW3CRGHoughLinesDetector, AccumulatorThatCannotGrow) {
  CW3CRGrayMask mask;
  const int height = 2200000;
  ASSERT_EQ(mask.Create(3, height), 0);
  mask.Fill(255);
  for (int y = 0; y < 50; ++y) mask.SetPixel(1, y, 0);
  CW3CRGHoughLinesDetector d;
  d.SetAngleRange(-25.0, 25.0);
  const RECT top = {0, 0, 3, 50};
  EXPECT_EQ(d.GetDominantSlope(&mask, 4, 100, 0.0, &top), 0);
  Peak peaks[5] = {};
  d.FindPeaks(peaks, 5);
  EXPECT_EQ(peaks[0].votes, 0);
}

TEST(CW3CRGHoughLinesDetector, EmptyRangeOrNoMask) {
  CW3CRGrayMask mask;
  Paint(mask, kWidth, kHeight, SlantRight);
  CW3CRGHoughLinesDetector d;
  d.SetAngleRange(10.0, 10.0);
  EXPECT_EQ(d.GetAngleBins(), 0);
  EXPECT_EQ(d.GetDominantSlope(&mask, 4, kHeight, 0.0, nullptr), 0);
  d.SetAngleRange(-25.0, 25.0);
  EXPECT_EQ(d.GetDominantSlope(nullptr, 4, kHeight, 0.0, nullptr), 0);
}

}  // namespace
