#include "KVBBinarizers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <vector>

#include "MaskFixtures.h"

namespace {

using Rows = std::vector<std::vector<uint8_t>>;
constexpr uint8_t B = 0;    // dark
constexpr uint8_t W = 255;  // light

std::vector<uint8_t> Repeat(uint8_t value, int count) {
  return std::vector<uint8_t>(size_t(count), value);
}

// Bars and noise on an uneven background, so that every binariser sets
// pixels both ways.
std::vector<uint8_t> Scene(int width, int height) {
  std::mt19937 random(3);
  std::vector<uint8_t> bits;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int bar = (x / 3) % 3 == 0 ? 120 : 0;
      bits.push_back(uint8_t(std::clamp(200 - bar + 2 * y - int(random() % 25), 0, 255)));
    }
  }
  return bits;
}

TEST(KVBBinarizers, OutputsDoNotDependOnWhatTheMaskHeldBefore) {
  const std::pair<const char*, std::function<void(const CW3CRGrayMask*, CW3CRGrayMask*)>>
      binarisers[] = {
          {"block", BinarizeByBlockHistogram},
          {"edges", [](auto* s, auto* d) { BinarizeByEdges(0, s, d); }},
          {"filtered edges", [](auto* s, auto* d) { BinarizeByEdges(1, s, d); }},
          {"rows", BinarizeByRowThreshold},
      };
  // Earlier contents: the same shape, fewer bytes, more bytes, another
  // shape of the same bytes; black, white and a pattern.
  const struct {
    int width, height;
    uint8_t level;
  } before[] = {{40, 12, 0}, {40, 12, 255}, {7, 3, 0}, {90, 30, 0}, {12, 40, 255}, {41, 12, 77}};
  for (const auto& [name, binarise] : binarisers) {
    for (const auto& [width, height] : {std::pair{40, 12}, {40, 1}, {40, 2}, {9, 6}}) {
      CW3CRGrayMask grey, fresh;
      LoadMask(grey, width, height, Scene(width, height));
      binarise(&grey, &fresh);
      for (const auto& b : before) {
        CW3CRGrayMask used;
        LoadMask(used, b.width, b.height, Repeat(b.level, b.width * b.height));
        binarise(&grey, &used);
        EXPECT_EQ(RowsOf(used), RowsOf(fresh))
            << name << " " << width << "x" << height << " over " << b.width << "x" << b.height
            << " of " << int(b.level);
      }
    }
  }
}

TEST(KVBBinarizers, UniformGrey) {
  for (int level : {0, 40, 41, 100, 126, 200, 255}) {
    CW3CRGrayMask src, block, edges, filtered, rows;
    LoadMask(src, 12, 20, Repeat(uint8_t(level), 12 * 20));
    BinarizeByBlockHistogram(&src, &block);
    BinarizeByEdges(0, &src, &edges);
    BinarizeByEdges(1, &src, &filtered);
    BinarizeByRowThreshold(&src, &rows);
    const Rows white(20, Repeat(W, 12));
    const Rows edgeLevel(20, Repeat(level <= 40 ? B : W, 12));
    EXPECT_EQ(RowsOf(block), white) << "level " << level;
    EXPECT_EQ(RowsOf(rows), white) << "level " << level;
    EXPECT_EQ(RowsOf(edges), edgeLevel) << "level " << level;
    EXPECT_EQ(RowsOf(filtered), edgeLevel) << "level " << level;
  }
}

TEST(KVBBinarizers, NullOrEmptyMasksProduceNothing) {
  CW3CRGrayMask src, dst, empty;
  LoadMask(src, 3, 3, Repeat(0, 9));
  LoadMask(dst, 2, 1, {7, 7});
  BinarizeByBlockHistogram(nullptr, &dst);
  BinarizeByBlockHistogram(&src, nullptr);
  BinarizeByEdges(1, nullptr, &dst);
  BinarizeByRowThreshold(&src, nullptr);
  BinarizeByRowThreshold(&empty, &dst);
  TrackRowEdges(&src, 0, nullptr);
  ThresholdRowByContrast(nullptr, 0, &dst);
  EXPECT_EQ(RowsOf(dst), (Rows{{7, 7}}));
}

TEST(KVBBinarizers, BlockThresholdBandsRunUpFromTheBottomRow) {
  // 18 rows: stored row 1 (picture row 16) opens the lower band with
  // threshold 130 (peaks 6 and 254), stored row 9 (picture row 8) the upper
  // band with threshold 175 (peaks 96 and 254). The grey 150 between is
  // light below and dark above. The top and bottom rows stay light even
  // where they are black. Bands counted from the top would differ.
  Rows src(18, Repeat(150, 8));
  src[0] = Repeat(0, 8);
  src[17] = Repeat(0, 8);
  src[16] = {10, 250, 10, 250, 10, 250, 10, 250};
  src[8] = {100, 250, 100, 250, 100, 250, 100, 250};
  CW3CRGrayMask grey, block;
  LoadRows(grey, src);
  BinarizeByBlockHistogram(&grey, &block);

  Rows expected(18);
  expected[0] = Repeat(W, 8);
  for (int y = 1; y <= 7; ++y) expected[y] = Repeat(B, 8);
  expected[8] = {B, W, B, W, B, W, B, W};
  for (int y = 9; y <= 15; ++y) expected[y] = Repeat(W, 8);
  expected[16] = {B, W, B, W, B, W, B, W};
  expected[17] = Repeat(W, 8);
  EXPECT_EQ(RowsOf(block), expected);
}

// A band's threshold written plainly: the spread of level l counts the
// values within 4 of it; the dark peak is the lowest best level of 0 .. 127,
// the bright peak the highest best of 128 .. 255, a side without values
// giving 0.
int ReferenceBandThreshold(const std::vector<uint8_t>& row) {
  const auto spread = [&row](int l) {
    return int(std::count_if(row.begin(), row.end(), [l](int v) { return std::abs(v - l) <= 4; }));
  };
  int dark = 0, bright = 0;
  for (int l = 0, best = 0; l < 128; ++l) {
    if (spread(l) > best) best = spread(l), dark = l;
  }
  for (int l = 255, best = 0; l >= 128; --l) {
    if (spread(l) > best) best = spread(l), bright = l;
  }
  return (dark + bright) / 2;
}

TEST(KVBBinarizers, BlockThresholdsAreThoseOfThePlainPeaks) {
  // Bands opened by rows of a few levels (ties between peaks), of one side
  // of 128 only, and near the ends of the grey range. Five picture rows:
  // the opening row is stored row 1 (picture row 3); picture rows 2 and 1,
  // one level below the threshold and at it, show where it lies.
  std::mt19937 random(17);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  CW3CRGrayMask grey, mask;
  for (int trial = 0; trial < 300; ++trial) {
    const int width = uniform(1, 40);
    const int lo = trial % 3 == 0 ? 128 : 0, hi = trial % 3 == 1 ? 127 : 255;
    std::vector<int> levels(static_cast<size_t>(uniform(1, 4)));
    for (int& v : levels) v = uniform(lo, hi);
    std::vector<uint8_t> opening(static_cast<size_t>(width));
    for (uint8_t& v : opening) v = uint8_t(levels[size_t(uniform(0, int(levels.size()) - 1))]);
    const int t = ReferenceBandThreshold(opening);
    LoadRows(grey, {Repeat(0, width), Repeat(uint8_t(t), width),
                    Repeat(uint8_t(std::max(t - 1, 0)), width), opening, Repeat(0, width)});
    BinarizeByBlockHistogram(&grey, &mask);
    std::vector<uint8_t> openingMask;
    for (uint8_t v : opening) openingMask.push_back(v < t ? B : W);
    const Rows expected = {Repeat(W, width), Repeat(W, width), Repeat(t > 0 ? B : W, width),
                           openingMask, Repeat(W, width)};
    ASSERT_EQ(RowsOf(mask), expected) << "trial " << trial << " threshold " << t;
  }
}

TEST(KVBBinarizers, BlockThresholdSizesTheMaskItFills) {
  CW3CRGrayMask grey, block;
  LoadMask(grey, 5, 4, Repeat(90, 20));
  LoadMask(block, 2, 2, Repeat(0, 4));
  BinarizeByBlockHistogram(&grey, &block);
  EXPECT_EQ(block.GetWidth(), 5);
  EXPECT_EQ(block.GetHeight(), 4);
  EXPECT_EQ(RowsOf(block), Rows(4, Repeat(W, 5)));
}

TEST(KVBBinarizers, EdgeTrackerThresholds) {
  struct Case {
    const char* what;
    std::vector<uint8_t> row;
    std::vector<uint8_t> mask;
  };
  const Case cases[] = {
      {"40 starts dark", {40, 40}, {B, B}},
      {"41 starts light", {41, 41}, {W, W}},
      {"a step of 40 is no edge", {200, 160, 160}, {W, W, W}},
      {"a step of 41 is an edge", {200, 159, 159}, {W, B, B}},
      // A 200-level drop resets the threshold to 40: a rise of 45 is light.
      {"jump of 200 gives 40", {250, 50, 95}, {W, B, W}},
      // A 120-level drop gives 60: a rise of 50 stays dark.
      {"jump of 120 gives 60", {200, 80, 130, 130}, {W, B, B, B}},
      // Without an edge the reference moves halfway to each pixel: 100, 120,
      // 110, so 60 is a drop of 50.
      {"the reference follows the row", {100, 140, 100, 60}, {W, W, W, B}},
      {"rise after dark start", {0, 30, 100, 100}, {B, B, W, W}},
  };
  for (const Case& c : cases) {
    CW3CRGrayMask grey, edges;
    LoadRow(grey, c.row);
    BinarizeByEdges(1, &grey, &edges);  // one row: too low for the filter
    EXPECT_EQ(RowOf(edges, 0), c.mask) << c.what;
  }
}

TEST(KVBBinarizers, TrackRowEdgesLeavesDropsToTheCaller) {
  CW3CRGrayMask grey, out;
  LoadRows(grey, {{200, 100, 100, 250}, {0, 0, 0, 0}});
  LoadRows(out, {Repeat(77, 4), Repeat(77, 4)});
  TrackRowEdges(&grey, 0, &out);
  EXPECT_EQ(RowsOf(out), (Rows{{W, 77, B, W}, Repeat(77, 4)}));
  TrackRowEdges(&grey, 2, &out);  // no such row
  TrackRowEdges(&grey, -1, &out);
  EXPECT_EQ(RowOf(out, 1), Repeat(77, 4));
}

TEST(KVBBinarizers, VerticalFilterRunsOverStoredRowsOneToHeightMinusFive) {
  // Eight rows, dark rows at picture rows 1 and 6. The filter covers stored
  // rows 1 .. 3, that is picture rows 4 .. 6: the dark row 6 darkens row 5
  // above it but not row 7 below (the bottom row), and the dark row 1
  // darkens neither of its neighbours. Rows counted from the top would
  // darken rows 0 and 2 instead.
  Rows src(8, Repeat(W, 3));
  src[1] = Repeat(B, 3);
  src[6] = Repeat(B, 3);
  CW3CRGrayMask grey, plain, filtered;
  LoadRows(grey, src);
  BinarizeByEdges(0, &grey, &plain);
  EXPECT_EQ(RowsOf(plain), src);
  BinarizeByEdges(1, &grey, &filtered);
  Rows expected = src;
  expected[5] = Repeat(B, 3);
  EXPECT_EQ(RowsOf(filtered), expected);
}

TEST(KVBBinarizers, VerticalFilterClosesAOnePixelLightLineAcrossBars) {
  // Dark bars in columns 1 and 3, cut by a light line at picture row 5.
  const std::vector<uint8_t> bars = {W, B, W, B, W};
  Rows src(10, bars);
  src[5] = Repeat(W, 5);
  CW3CRGrayMask grey, filtered;
  LoadRows(grey, src);
  BinarizeByEdges(1, &grey, &filtered);
  const Rows rows = RowsOf(filtered);
  EXPECT_EQ(rows[5], bars);
  // Light pixels between the bars keep their light neighbours.
  EXPECT_EQ(rows[4], bars);
  EXPECT_EQ(rows[6], bars);
}

TEST(KVBBinarizers, VerticalFilterNeedsFiveRows) {
  Rows src(4, Repeat(W, 3));
  src[1] = Repeat(B, 3);
  CW3CRGrayMask grey, filtered;
  LoadRows(grey, src);
  BinarizeByEdges(1, &grey, &filtered);
  EXPECT_EQ(RowsOf(filtered), src);
}

TEST(KVBBinarizers, RowContrastThreshold) {
  struct Case {
    const char* what;
    std::vector<uint8_t> row;
    std::vector<uint8_t> mask;
  };
  const Case cases[] = {
      {"a span of 30 stays light", {100, 130, 100, 130, 115}, Repeat(W, 5)},
      // Pixel 0 is left out of the row's range: 0 .. 130 would be contrast.
      {"pixel 0 is ignored", {0, 100, 130, 100, 130}, Repeat(W, 5)},
      {"a bar between spaces",
       {200, 200, 200, 200, 200, 200, 200, 200, 200, 200, 20, 20, 20, 20, 20, 200, 200},
       {W, W, W, W, W, W, W, W, W, W, B, B, B, B, B, W, W}},
      // The first light stretch floods left to the row's start and stops.
      {"flood reaches pixel 0", {255, 255, 255, 20, 20, 255, 255}, {W, W, W, B, B, W, W}},
      // The dark stretch floods right to the row's end and stops there.
      {"flood reaches the last pixel", {250, 250, 20, 20, 100, 100, 100, 100},
       {W, W, B, B, B, B, B, B}},
  };
  for (const Case& c : cases) {
    CW3CRGrayMask grey, mask;
    LoadRow(grey, c.row);
    BinarizeByRowThreshold(&grey, &mask);
    EXPECT_EQ(RowOf(mask, 0), c.mask) << c.what;
  }
}

TEST(KVBBinarizers, RowContrastFloodsStayInTheirRow) {
  // The dark flood of the lower row runs to its last pixel. Past it lie the
  // bytes of the row above (rows are stored bottom-up), whose grey 50 would
  // be dark enough to flood on into.
  CW3CRGrayMask grey, mask;
  LoadRows(grey, {Repeat(50, 8), {250, 250, 20, 20, 100, 100, 100, 100}, Repeat(50, 8)});
  BinarizeByRowThreshold(&grey, &mask);
  EXPECT_EQ(RowsOf(mask), (Rows{Repeat(W, 8), {W, W, B, B, B, B, B, B}, Repeat(W, 8)}));

  // The light flood of the bottom row reaches pixel 0, the first byte of
  // the mask's storage.
  LoadRows(grey, {Repeat(50, 7), {255, 255, 255, 20, 20, 255, 255}});
  BinarizeByRowThreshold(&grey, &mask);
  EXPECT_EQ(RowsOf(mask), (Rows{Repeat(W, 7), {W, W, W, B, B, W, W}}));
}

// The row contrast threshold written plainly, pixel by pixel: the binariser
// must give the same bytes. Pixels no flood reaches keep their value.
void ReferenceRowThreshold(const std::vector<uint8_t>& row, std::vector<uint8_t>& target) {
  const int width = int(row.size());
  int lo = 255, hi = 0;
  for (int x = 1; x < width; ++x) {
    lo = std::min(lo, int(row[x]));
    hi = std::max(hi, int(row[x]));
  }
  if (hi <= lo + 30) {
    return;
  }
  const int scale = 51200 / (hi - lo), mid = (lo + hi) / 2;
  int steps[256];
  for (int v = 0; v < 256; ++v) {
    steps[v] = v <= lo || v >= hi ? 30
               : v < mid          ? 30 - ((scale * (v - lo)) >> 10)
               : v == mid         ? 5
                                  : 30 - ((scale * (hi - v)) >> 10);
  }
  int prev = 0, edgeX = 0, level = 255;
  bool falling = true, turned = false;
  for (int x = 1; x < width; ++x) {
    const int cur = row[x];
    const bool turns = falling ? cur - prev > steps[cur] : prev - cur > steps[cur];
    if (!turns) {
      if (falling ? cur < prev : cur > prev) {
        prev = cur;
        edgeX = x;
      }
      continue;
    }
    if (turned) {
      const int c = (edgeX + x) / 2, mark = row[c], t = (mark + level) / 2;
      const auto floods = [&](int i) { return falling ? row[i] <= t : row[i] >= t; };
      for (int i = c; i >= 0 && floods(i); --i) target[i] = falling ? 0 : 255;
      for (int i = c; i < width && floods(i); ++i) target[i] = falling ? 0 : 255;
      level = mark;
    }
    turned = true;
    falling = !falling;
    prev = cur;
    edgeX = x;
  }
}

// Rows of many kinds: uniform noise, a little noise on one level, bars and
// spaces (blurred, on a sloping background, some clipped to 0 and 255, some
// all near black or near white), and extremes pinned at 0 and 255 so that
// neighbouring rows share their range.
std::vector<uint8_t> RandomRow(std::mt19937& random, int width) {
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  std::vector<uint8_t> row(static_cast<size_t>(width));
  const int kind = uniform(0, 4);
  if (kind == 0) {
    for (uint8_t& v : row) v = uint8_t(uniform(0, 255));
    return row;
  }
  if (kind == 1) {
    const int base = uniform(0, 255), spread = uniform(1, 45);
    for (uint8_t& v : row) v = uint8_t(std::clamp(base + uniform(-spread, spread), 0, 255));
    return row;
  }
  const int dark = kind == 4 ? uniform(200, 240) : uniform(0, 130);
  const int light = kind == 4 ? 255 : kind == 3 ? uniform(60, 110) : uniform(120, 255);
  const int noise = uniform(0, 30), slope = uniform(-200, 200), blur = uniform(0, 2);
  std::vector<int> levels(static_cast<size_t>(width));
  bool bar = uniform(0, 1) == 1;
  for (int x = 0; x < width;) {
    for (int n = uniform(1, 12); n > 0 && x < width; --n, ++x) {
      levels[size_t(x)] = (bar ? dark : light) + slope * x / std::max(width, 1);
    }
    bar = !bar;
  }
  for (int x = 0; x < width; ++x) {
    int sum = 0, count = 0;
    for (int k = std::max(0, x - blur); k <= std::min(width - 1, x + blur); ++k, ++count) {
      sum += levels[size_t(k)];
    }
    row[size_t(x)] = uint8_t(std::clamp(sum / count + uniform(-noise, noise), 0, 255));
  }
  if (uniform(0, 3) == 0 && width > 2) {
    row[1] = 0;
    row[size_t(width - 1)] = 255;
  }
  return row;
}

TEST(KVBBinarizers, RowContrastGivesTheBytesOfThePlainThreshold) {
  std::mt19937 random(29);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  CW3CRGrayMask grey, mask;
  // One row at a time over random bytes, which pixels no flood reaches keep.
  for (int trial = 0; trial < 3000; ++trial) {
    const int width = trial < 2900 ? uniform(1, 160) : uniform(161, 2000);
    const std::vector<uint8_t> row = RandomRow(random, width);
    std::vector<uint8_t> before(static_cast<size_t>(width));
    for (uint8_t& v : before) v = uint8_t(uniform(0, 255));
    LoadRows(grey, {std::vector<uint8_t>(size_t(width), 77), row});
    LoadRows(mask, {std::vector<uint8_t>(size_t(width), 77), before});
    ThresholdRowByContrast(&grey, 1, &mask);
    std::vector<uint8_t> expected = before;
    ReferenceRowThreshold(row, expected);
    ASSERT_EQ(RowOf(mask, 1), expected) << "trial " << trial;
    ASSERT_EQ(RowOf(mask, 0), std::vector<uint8_t>(size_t(width), 77)) << "trial " << trial;
  }
  // Whole masks, whose rows start light.
  for (int trial = 0; trial < 40; ++trial) {
    const int width = uniform(2, 400);
    Rows rows, expected;
    for (int y = uniform(1, 30); y > 0; --y) {
      rows.push_back(RandomRow(random, width));
      expected.push_back(std::vector<uint8_t>(size_t(width), W));
      ReferenceRowThreshold(rows.back(), expected.back());
    }
    LoadRows(grey, rows);
    BinarizeByRowThreshold(&grey, &mask);
    ASSERT_EQ(RowsOf(mask), expected) << "trial " << trial;
  }
}

// The edge tracker written plainly: the level follows pixels within t of it
// as their mean; a larger jump sets it to the pixel, a rise makes the pixel
// light and a drop leaves it alone, and the first jump of the other way
// changes colour and sets t from the jump.
void ReferenceEdgeTrack(const std::vector<uint8_t>& row, std::vector<uint8_t>& target) {
  int level = row[0], t = 40;
  bool dark = level <= 40;
  target[0] = dark ? 0 : 255;
  const auto thresholdAfter = [](int jump) {
    return jump / 2 < 40 || jump / 2 > 80 ? 40 : jump / 2;
  };
  for (size_t x = 1; x < row.size(); ++x) {
    const int p = row[x];
    if (std::abs(p - level) <= t) {
      level = (level + p) / 2;
      target[x] = dark ? 0 : 255;
      continue;
    }
    if (p > level) {
      if (dark) t = thresholdAfter(p - level);
      dark = false;
      target[x] = 255;
    } else {
      if (!dark) t = thresholdAfter(level - p);
      dark = true;
    }
    level = p;
  }
}

TEST(KVBBinarizers, EdgeTrackerGivesTheBytesOfThePlainTracker) {
  std::mt19937 random(41);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  CW3CRGrayMask grey, mask;
  for (int trial = 0; trial < 3000; ++trial) {
    const int width = trial < 2900 ? uniform(1, 160) : uniform(161, 2000);
    const std::vector<uint8_t> row = RandomRow(random, width);
    std::vector<uint8_t> before(static_cast<size_t>(width));
    for (uint8_t& v : before) v = uint8_t(uniform(0, 255));
    LoadRow(grey, row);
    LoadRow(mask, before);
    TrackRowEdges(&grey, 0, &mask);
    std::vector<uint8_t> expected = before;
    ReferenceEdgeTrack(row, expected);
    ASSERT_EQ(RowOf(mask, 0), expected) << "trial " << trial;
  }
  // Whole masks over random bytes of the same shape: every row starts dark,
  // so a drop is dark whatever the mask held.
  for (int trial = 0; trial < 40; ++trial) {
    const int width = uniform(1, 400);
    Rows rows, before, expected;
    for (int y = uniform(1, 30); y > 0; --y) {
      rows.push_back(RandomRow(random, width));
      before.push_back(std::vector<uint8_t>(size_t(width)));
      for (uint8_t& v : before.back()) v = uint8_t(uniform(0, 255));
      expected.push_back(std::vector<uint8_t>(size_t(width), B));
      ReferenceEdgeTrack(rows.back(), expected.back());
    }
    LoadRows(grey, rows);
    LoadRows(mask, before);
    BinarizeByEdges(0, &grey, &mask);
    ASSERT_EQ(RowsOf(mask), expected) << "trial " << trial;
  }
}

TEST(KVBBinarizers, RowThresholdSizesTheMaskItFills) {
  CW3CRGrayMask grey, mask;
  LoadRows(grey, {{200, 200, 20, 20, 200, 200}, {200, 200, 200, 200, 200, 200}});
  LoadMask(mask, 2, 1, {0, 0});
  BinarizeByRowThreshold(&grey, &mask);
  EXPECT_EQ(mask.GetWidth(), 6);
  EXPECT_EQ(mask.GetHeight(), 2);
  EXPECT_EQ(RowsOf(mask), (Rows{{W, W, B, B, W, W}, Repeat(W, 6)}));
}

}  // namespace
