#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <deque>
#include <random>
#include <vector>

#include "CW3CRGrayMask.h"

namespace {

using Rows = std::vector<std::vector<int>>;

Rows RowsOf(const CW3CRGrayMask& mask) {
  Rows rows(static_cast<size_t>(mask.GetHeight()));
  for (int y = 0; y < mask.GetHeight(); ++y)
    for (int x = 0; x < mask.GetWidth(); ++x) rows[y].push_back(mask.GetPixel(x, y));
  return rows;
}

void Load(CW3CRGrayMask& mask, const Rows& rows) {
  ASSERT_EQ(mask.Create(int(rows[0].size()), int(rows.size())), 0);
  for (size_t y = 0; y < rows.size(); ++y)
    for (size_t x = 0; x < rows[y].size(); ++x) mask.SetPixel(int(x), int(y), BYTE(rows[y][x]));
}

// Random grey levels, with runs of 255 (skipped by the iterative threshold)
// and of dark and light areas so that thresholds have something to find.
void LoadRandom(CW3CRGrayMask& mask, int width, int height, std::mt19937& rng) {
  ASSERT_EQ(mask.Create(width, height), 0);
  std::uniform_int_distribution<int> level(0, 255), kind(0, 3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const int k = kind(rng);
      const int v = k == 0 ? 255 : k == 1 ? level(rng) / 4 : k == 2 ? 160 + level(rng) / 4 : level(rng);
      mask.SetPixel(x, y, BYTE(v));
    }
}

// --- Literal models, written step by step from the algorithms' statements,
// against which the optimised operations are compared. ---

// Pixel of stored row r (counted from the bottom), 0 outside.
int Stored(const CW3CRGrayMask& m, int x, int r) { return m.GetPixel(x, m.GetHeight() - 1 - r); }

Rows ModelResample(const CW3CRGrayMask& src, int width, int height) {
  const int sw = src.GetWidth(), sh = src.GetHeight();
  const int xStep = sw * 1024 / width, yStep = sh * 1024 / height;
  Rows out(static_cast<size_t>(height), std::vector<int>(static_cast<size_t>(width)));
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c) {
      const int x0 = (c * xStep) >> 10, fx = (c * xStep) & 1023;
      const int y0 = (r * yStep) >> 10, fy = (r * yStep) & 1023;
      const int x1 = x0 < sw - 2 ? x0 + 1 : x0, y1 = y0 < sh - 2 ? y0 + 1 : y0;
      const int p00 = Stored(src, x0, y0), p10 = Stored(src, x1, y0);
      const int p01 = Stored(src, x0, y1), p11 = Stored(src, x1, y1);
      const int top = p00 + (p10 - p00) * fx / 1024;
      const int bottom = p01 + (p11 - p01) * fx / 1024;
      out[size_t(height - 1 - r)][size_t(c)] = top + (bottom - top) * fy / 1024;
    }
  return out;
}

int ModelIterativeThreshold(const CW3CRGrayMask& m, const RECT& rect) {
  if (rect.top >= rect.bottom) return 128;
  std::vector<int> values;
  for (int y = rect.top; y < rect.bottom; ++y)
    for (int x = rect.left; x < rect.right; ++x) {
      const bool inside = x >= 0 && y >= 0 && x < m.GetWidth() && y < m.GetHeight();
      if (inside && m.GetPixel(x, y) == 255) continue;
      values.push_back(inside ? m.GetPixel(x, y) : 0);
    }
  if (values.empty()) return 128;
  uint64_t sum = 0;
  for (int v : values) sum += unsigned(v);
  int t = int(sum / values.size());
  for (;;) {
    uint64_t lc = 0, ls = 0, hc = 0, hs = 0;
    for (int v : values) {
      if (v < t) ++lc, ls += unsigned(v);
      else ++hc, hs += unsigned(v);
    }
    if (lc == 0 || hc == 0) return t;
    const int next = int((hs / hc + ls / lc + 1) >> 1);
    if (std::abs(next - t) < 5) return next;
    t = next;
  }
}

struct Entry {
  int64_t sum = 0, count = 0;
};

// Row sums of one picture row, column by column.
std::vector<Entry> ModelRowSums(const CW3CRGrayMask& m, int y, int hx) {
  const int w = m.GetWidth();
  std::vector<Entry> e(static_cast<size_t>(w));
  for (int x = 0; x <= std::min(hx, w - 1); ++x) e[0].sum += m.GetPixel(x, y), ++e[0].count;
  for (int x = 1; x < w; ++x) {
    e[x] = e[x - 1];
    if (x - hx >= 0) e[x].sum -= m.GetPixel(x - hx, y), --e[x].count;
    if (x + hx < w) e[x].sum += m.GetPixel(x + hx, y), ++e[x].count;
  }
  return e;
}

Rows ModelAdaptive(const CW3CRGrayMask& m, int offset, int halfWidth, int halfHeight, int shiftX,
                   int shiftY) {
  const int w = m.GetWidth(), h = m.GetHeight();
  Rows out(static_cast<size_t>(h), std::vector<int>(static_cast<size_t>(w), 255));
  int hx = h / 3, hy = h / 8;
  if (halfWidth != 0 && halfHeight != 0) hx = halfWidth, hy = halfHeight;
  const std::vector<Entry> empty(static_cast<size_t>(w));
  auto rowSums = [&](int y) { return y < h ? ModelRowSums(m, y, hx) : empty; };
  std::deque<std::vector<Entry>> ring;
  for (int i = 0; i < hy; ++i) ring.push_back(empty);
  for (int i = hy; i <= 2 * hy; ++i) ring.push_back(rowSums(i));
  std::vector<Entry> totals(static_cast<size_t>(w));
  for (const auto& e : ring)
    for (int x = 0; x < w; ++x) totals[x].sum += e[x].sum, totals[x].count += e[x].count;
  for (int y = 0; y < h; ++y) {
    const int yy = y - shiftY;
    for (int x = 0; x < w && yy >= 1 && yy < h; ++x) {
      const int xx = x - shiftX;
      if (xx < 1 || xx >= w) continue;
      const int64_t p = m.GetPixel(xx, yy);
      const int64_t sum = totals[x].count == 0 ? 255 : totals[x].sum;
      if ((p + offset) * totals[x].count < sum) out[yy][xx] = 0;
    }
    for (int x = 0; x < w; ++x)
      totals[x].sum -= ring.front()[x].sum, totals[x].count -= ring.front()[x].count;
    ring.pop_front();
    ring.push_back(rowSums(y + hy));
    for (int x = 0; x < w; ++x)
      totals[x].sum += ring.back()[x].sum, totals[x].count += ring.back()[x].count;
  }
  return out;
}

}  // namespace

TEST(GrayMaskResample, BlendsWithTheNextColumnExceptTheLastTwo) {
  CW3CRGrayMask src, dst;
  Load(src, {{0, 100, 200, 250}});
  ASSERT_EQ(dst.Resample(&src, 8, 1), 0);
  EXPECT_EQ(RowsOf(dst), (Rows{{0, 50, 100, 150, 200, 200, 250, 250}}));
}

TEST(GrayMaskResample, BlendsRowsCountedFromTheBottom) {
  CW3CRGrayMask src, dst;
  Load(src, {{200}, {100}, {0}});  // stored rows 0, 1, 2 hold 0, 100, 200
  ASSERT_EQ(dst.Resample(&src, 1, 6), 0);
  EXPECT_EQ(RowsOf(dst), (Rows{{200}, {200}, {100}, {100}, {50}, {0}}));
}

TEST(GrayMaskResample, MatchesTheStepByStepModel) {
  std::mt19937 rng(11);
  const struct {
    int sw, sh, w, h;
  } sizes[] = {{4, 1, 8, 1},  {1, 5, 3, 2},   {7, 5, 14, 5}, {20, 13, 10, 6}, {9, 9, 27, 31},
               {33, 17, 7, 40}, {2, 2, 5, 5}, {50, 3, 49, 4}, {5, 40, 5, 39},
               // enlarged about ten times, many rows from each pair of
               // source rows; shrunk, skipping source rows
               {13, 11, 127, 107}, {3, 4, 31, 45}, {41, 37, 12, 9},
               // blended rows of one pixel and of several vectors and a tail;
               // enlargements whose blocks of sixteen columns draw on sixteen
               // source bytes or not (near the row's end, a source row
               // narrower than sixteen, a step close to one)
               {2, 3, 1, 7}, {17, 6, 203, 61}, {40, 5, 400, 50}, {64, 3, 100, 7},
               {30, 4, 33, 5}, {15, 2, 160, 3}, {16, 2, 32, 3}, {100, 3, 117, 2}, {200, 2, 201, 3},
               // twice the width at the same height, which has its own path
               // (sixteen blended columns at a time: none, one block and no
               // tail, blocks and a tail; thirty-two at a time with AVX2, then
               // sixteen, then one by one)
               {1, 3, 2, 3}, {2, 4, 4, 4}, {3, 2, 6, 2}, {17, 2, 34, 2}, {18, 2, 36, 2},
               {67, 9, 134, 9}, {301, 3, 602, 3}, {34, 2, 68, 2}, {53, 3, 106, 3},
               {115, 2, 230, 2}};
  for (const auto& s : sizes) {
    CW3CRGrayMask src, dst;
    LoadRandom(src, s.sw, s.sh, rng);
    ASSERT_EQ(dst.Resample(&src, s.w, s.h), 0);
    EXPECT_EQ(RowsOf(dst), ModelResample(src, s.w, s.h))
        << s.sw << "x" << s.sh << " to " << s.w << "x" << s.h;
  }
}

TEST(GrayMaskResample, ZeroSizesChangeNothingAndBadSizesAreRefused) {
  CW3CRGrayMask src, dst, empty;
  Load(src, {{1, 2}, {3, 4}});
  Load(dst, {{9}});
  EXPECT_EQ(dst.Resample(&src, 0, 5), 0);
  EXPECT_EQ(dst.Resample(&src, 5, 0), 0);
  EXPECT_EQ(dst.Resample(&empty, 5, 5), 0);
  EXPECT_EQ(dst.Resample(nullptr, 5, 5), 0);
  EXPECT_EQ(RowsOf(dst), (Rows{{9}}));

  EXPECT_EQ(dst.Resample(&src, 70000, 70000), CW3CRGrayMask::kNoMemory);
  EXPECT_EQ(dst.GetWidth(), 0);
  EXPECT_EQ(dst.GetRow(0), nullptr);
  EXPECT_EQ(dst.Resample(&src, -4, 4), 0);
  EXPECT_EQ(dst.GetWidth(), 0);
}

TEST(GrayMaskResample, OfItself) {
  std::mt19937 rng(5);
  CW3CRGrayMask mask, expected;
  LoadRandom(mask, 13, 9, rng);
  ASSERT_EQ(expected.Resample(&mask, 26, 9), 0);
  ASSERT_EQ(mask.Resample(&mask, 26, 9), 0);
  EXPECT_EQ(RowsOf(mask), RowsOf(expected));
}

TEST(GrayMaskThreshold, BelowTheThresholdIsDark) {
  CW3CRGrayMask mask;
  Load(mask, {{0, 127, 128}, {255, 1, 200}});
  mask.GetBits()[6] = 5;  // spare row: not a picture pixel
  mask.Threshold(128);
  EXPECT_EQ(RowsOf(mask), (Rows{{0, 0, 255}, {255, 0, 255}}));
  EXPECT_EQ(mask.GetBits()[6], 5);
  Load(mask, {{0, 7}});
  mask.Threshold(0);
  EXPECT_EQ(RowsOf(mask), (Rows{{255, 255}}));
}

TEST(GrayMaskInvertRect, InvertsTheInclusiveRectangleInsideTheMask) {
  CW3CRGrayMask mask;
  const Rows original = {{10, 20, 30}, {40, 50, 60}};
  const struct {
    int x0, x1, y0, y1;
    Rows expected;
  } cases[] = {
      {0, 0, 0, 0, {{245, 20, 30}, {40, 50, 60}}},
      {1, 2, 1, 1, {{10, 20, 30}, {40, 205, 195}}},
      {-5, 10, -5, 10, {{245, 235, 225}, {215, 205, 195}}},
      {INT_MIN, INT_MAX, INT_MIN, INT_MAX, {{245, 235, 225}, {215, 205, 195}}},
      {2, 1, 0, 1, original},
      {3, 8, 0, 1, original},
  };
  for (const auto& c : cases) {
    Load(mask, original);
    mask.InvertRect(c.x0, c.x1, c.y0, c.y1);
    EXPECT_EQ(RowsOf(mask), c.expected) << c.x0 << ".." << c.x1 << ", " << c.y0 << ".." << c.y1;
  }
}

TEST(GrayMaskRotate90, TurnsAndDropsColumnZero) {
  // a b c / d e f  ->  top row untouched, then [c f], then [b e].
  CW3CRGrayMask src, dst;
  Load(src, {{'a', 'b', 'c'}, {'d', 'e', 'f'}});
  dst.Rotate90(&src);
  EXPECT_EQ(RowsOf(dst), (Rows{{0, 0}, {'c', 'f'}, {'b', 'e'}}));

  // The top row keeps what the storage held.
  CW3CRGrayMask reused;
  Load(reused, {{7, 7, 7}, {7, 7, 7}, {7, 7, 7}});
  reused.Rotate90(&src);
  EXPECT_EQ(RowsOf(reused), (Rows{{7, 7}, {'c', 'f'}, {'b', 'e'}}));
}

TEST(GrayMaskRotate90, RowsMapBackToColumnsWidthMinusRow) {
  std::mt19937 rng(3);
  // Sizes with and without a remainder beside the 8 x 8 tiles in either
  // direction, and heights of several bands of 64 rows with and without a
  // part band.
  for (const auto& size : {std::pair{1, 1}, {1, 7}, {9, 1}, {9, 16}, {17, 8}, {8, 23}, {70, 130},
                           {131, 65}, {64, 64}, {41, 256}, {33, 301}, {300, 197}}) {
    CW3CRGrayMask src, dst;
    LoadRandom(src, size.first, size.second, rng);
    dst.Rotate90(&src);
    const int w = src.GetWidth();
    ASSERT_EQ(dst.GetWidth(), src.GetHeight());
    ASSERT_EQ(dst.GetHeight(), w);
    // Turned row y' holds source column W - y' (y' >= 1); column y is source row y.
    for (int yr = 1; yr < dst.GetHeight(); ++yr)
      for (int y = 0; y < dst.GetWidth(); ++y)
        ASSERT_EQ(dst.GetPixel(y, yr), src.GetPixel(w - yr, y))
            << size.first << "x" << size.second << " at " << y << "," << yr;
  }
}

TEST(GrayMaskRotate90, OfItselfAndOfAnEmptyMask) {
  std::mt19937 rng(8);
  CW3CRGrayMask mask, expected, empty;
  LoadRandom(mask, 17, 11, rng);
  expected.Rotate90(&mask);
  mask.Rotate90(&mask);
  ASSERT_EQ(mask.GetWidth(), 11);
  const Rows got = RowsOf(mask), want = RowsOf(expected);
  EXPECT_EQ(Rows(got.begin() + 1, got.end()), Rows(want.begin() + 1, want.end()));
  mask.Rotate90(&empty);
  EXPECT_EQ(mask.GetWidth(), 0);
  EXPECT_EQ(mask.GetHeight(), 0);
}

TEST(GrayMaskIterativeThreshold, Examples) {
  CW3CRGrayMask mask;
  Load(mask, {{255, 255}, {255, 255}});
  const RECT all = {0, 0, 2, 2};
  EXPECT_EQ(mask.IterativeThreshold(&all), 128);
  Load(mask, {{10, 10}, {200, 200}});
  EXPECT_EQ(mask.IterativeThreshold(&all), 105);
  EXPECT_EQ(mask.IterativeThreshold(nullptr), 128);
  const RECT flat = {0, 1, 2, 1};
  EXPECT_EQ(mask.IterativeThreshold(&flat), 128);
  const RECT narrow = {1, 0, 1, 2};
  EXPECT_EQ(mask.IterativeThreshold(&narrow), 128);
  const RECT topRow = {0, 0, 2, 1};
  EXPECT_EQ(mask.IterativeThreshold(&topRow), 10);
  // Positions outside the mask count as black.
  const RECT wide = {0, 1, 4, 2};
  EXPECT_EQ(mask.IterativeThreshold(&wide), ModelIterativeThreshold(mask, wide));
  EXPECT_EQ(mask.IterativeThreshold(&wide), 100);
}

TEST(GrayMaskIterativeThreshold, MatchesTheStepByStepModel) {
  std::mt19937 rng(21);
  CW3CRGrayMask mask;
  LoadRandom(mask, 37, 23, rng);
  std::uniform_int_distribution<int> coordinate(-10, 45);
  for (int i = 0; i < 300; ++i) {
    const RECT r = {coordinate(rng), coordinate(rng), coordinate(rng), coordinate(rng)};
    ASSERT_EQ(mask.IterativeThreshold(&r), ModelIterativeThreshold(mask, r))
        << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(GrayMaskIterativeThreshold, LargeAreasDoNotOverflow) {
  // 20 million pixels of 250: the sum (5e9) does not fit 32 bits.
  CW3CRGrayMask page;
  ASSERT_EQ(page.Create(5000, 4000), 0);
  page.Fill(250);
  const RECT all = {0, 0, 5000, 4000};
  EXPECT_EQ(page.IterativeThreshold(&all), 250);
  // A rectangle far larger than the mask: every outside position is black.
  CW3CRGrayMask small;
  Load(small, {{200, 200}, {200, 200}});
  const RECT huge = {INT_MIN, INT_MIN, INT_MAX, INT_MAX};
  EXPECT_EQ(small.IterativeThreshold(&huge), 0);
}

TEST(GrayMaskAdaptiveBinarize, TopRowAndLeftColumnStayWhite) {
  CW3CRGrayMask mask, work;
  ASSERT_EQ(mask.Create(6, 5), 0);
  mask.Fill(0);
  mask.AdaptiveBinarize(&work, -1, 2, 2, 0, 0);
  Rows expected(5, std::vector<int>(6, 0));
  for (int x = 0; x < 6; ++x) expected[0][x] = 255;
  for (int y = 0; y < 5; ++y) expected[y][0] = 255;
  EXPECT_EQ(RowsOf(mask), expected);
  EXPECT_EQ(RowsOf(work), expected);
}

// A pixel equal to its window's mean is not below it: a uniform grey mask
// with offset 0 stays white, whatever the window (a one-column window when
// the mask is under 3 rows high, windows wider than the mask, shifted ones).
TEST(GrayMaskAdaptiveBinarize, UniformGreyStaysWhiteWithoutOffset) {
  const struct {
    int w, h, halfWidth, halfHeight, shiftX, shiftY;
  } cases[] = {{9, 2, 0, 0, 0, 0}, {9, 7, 0, 0, 0, 0}, {9, 7, 2, 1, 1, -1}, {9, 7, 30, 2, 0, 0}};
  for (const auto& c : cases) {
    CW3CRGrayMask mask, work;
    ASSERT_EQ(mask.Create(c.w, c.h), 0);
    mask.Fill(100);
    mask.AdaptiveBinarize(&work, 0, c.halfWidth, c.halfHeight, c.shiftX, c.shiftY);
    EXPECT_EQ(RowsOf(mask), Rows(size_t(c.h), std::vector<int>(size_t(c.w), 255)))
        << c.w << "x" << c.h << " window " << c.halfWidth << "," << c.halfHeight;
  }
}

TEST(GrayMaskAdaptiveBinarize, DarkBarOnLightPaper) {
  // A bar of grey 40, columns 10 to 13, on paper of 220.
  CW3CRGrayMask mask, work;
  ASSERT_EQ(mask.Create(40, 40), 0);
  mask.Fill(220);
  for (int y = 0; y < 40; ++y)
    for (int x = 10; x < 14; ++x) mask.SetPixel(x, y, 40);
  mask.AdaptiveBinarize(&work, 20, 20, 0, 0, 0);  // one half-size only: default window
  for (int y = 1; y < 40; ++y) {
    for (int x = 1; x < 40; ++x)
      ASSERT_EQ(mask.GetPixel(x, y), x >= 10 && x < 14 ? 0 : 255) << x << "," << y;
  }
}

TEST(GrayMaskAdaptiveBinarize, MatchesTheStepByStepModel) {
  std::mt19937 rng(99);
  const struct {
    int w, h, offset, halfWidth, halfHeight, shiftX, shiftY;
  } cases[] = {
      {30, 24, 20, 20, 0, 0, 0},   {30, 24, 20, 3, 2, 0, 0},    {17, 40, -5, 0, 0, 0, 0},
      {25, 25, 0, 4, 6, 2, 1},     {25, 25, 10, 4, 6, -3, -2},  {12, 9, 15, 1, 1, 0, 0},
      {12, 9, 15, 100, 100, 0, 0}, {1, 12, 5, 0, 0, 0, 0},      {12, 1, 5, 0, 0, 0, 0},
      {2, 2, -20, 0, 0, 0, 0},     {40, 16, 30, 7, 3, 40, 0},   {40, 16, 30, 7, 3, 0, -16},
      {9, 30, 8, 9, 30, 1, 1},
      // the default window wider than the mask; a window taller than the
      // mask, which never holds a row
      {20, 90, 20, 20, 0, 3, 2},   {60, 12, -10, 5, 50, -4, 0},
  };
  for (const auto& c : cases) {
    CW3CRGrayMask mask, work;
    LoadRandom(mask, c.w, c.h, rng);
    const Rows expected = ModelAdaptive(mask, c.offset, c.halfWidth, c.halfHeight, c.shiftX, c.shiftY);
    mask.AdaptiveBinarize(&work, c.offset, c.halfWidth, c.halfHeight, c.shiftX, c.shiftY);
    EXPECT_EQ(RowsOf(mask), expected) << c.w << "x" << c.h << " offset " << c.offset << " window "
                                      << c.halfWidth << "," << c.halfHeight << " shift " << c.shiftX
                                      << "," << c.shiftY;
    EXPECT_EQ(RowsOf(work), expected);
  }
}

// The form that writes into another mask, over random masks and windows:
// widths that are no multiple of the vector, one-pixel masks, shifted
// windows, negative offsets (32-bit sums); this mask is left as it was.
TEST(GrayMaskAdaptiveBinarize, IntoAnotherMaskMatchesTheModel) {
  std::mt19937 rng(31);
  std::uniform_int_distribution<int> side(1, 70), half(0, 12), shift(-5, 5), offset(-30, 40);
  for (int k = 0; k < 150; ++k) {
    const int w = k < 4 ? 1 + k % 2 : side(rng), h = k < 4 ? 1 + k / 2 : side(rng);
    const int o = offset(rng), hx = half(rng), hy = k % 3 == 0 ? 0 : half(rng);
    const int sx = k % 4 == 0 ? shift(rng) : 0, sy = k % 4 == 0 ? shift(rng) : 0;
    CW3CRGrayMask mask, out;
    LoadRandom(mask, w, h, rng);
    const Rows before = RowsOf(mask);
    ASSERT_EQ(mask.AdaptiveBinarizeInto(&out, o, hx, hy, sx, sy), 0);
    EXPECT_EQ(RowsOf(out), ModelAdaptive(mask, o, hx, hy, sx, sy))
        << w << "x" << h << " offset " << o << " window " << hx << "," << hy << " shift " << sx << "," << sy;
    EXPECT_EQ(RowsOf(mask), before);
  }
  CW3CRGrayMask mask;
  LoadRandom(mask, 5, 5, rng);
  EXPECT_EQ(mask.AdaptiveBinarizeInto(nullptr, 0, 0, 0, 0, 0), CW3CRGrayMask::kNoMemory);
  EXPECT_EQ(mask.AdaptiveBinarizeInto(&mask, 0, 0, 0, 0, 0), CW3CRGrayMask::kNoMemory);
}

TEST(GrayMaskAdaptiveBinarize, WorkMaskMayBeTheMaskItself) {
  std::mt19937 rng(4);
  CW3CRGrayMask mask, copy, work;
  LoadRandom(mask, 20, 18, rng);
  ASSERT_EQ(copy.CopyFrom(&mask), 0);
  copy.AdaptiveBinarize(&work, 10, 0, 0, 0, 0);
  mask.AdaptiveBinarize(&mask, 10, 0, 0, 0, 0);
  EXPECT_EQ(RowsOf(mask), RowsOf(copy));

  CW3CRGrayMask untouched;
  Load(untouched, {{1, 2}, {3, 4}});
  untouched.AdaptiveBinarize(nullptr, 10, 0, 0, 0, 0);
  EXPECT_EQ(RowsOf(untouched), (Rows{{1, 2}, {3, 4}}));
}

TEST(GrayMaskAdaptiveBinarize, NegativeWindowsStayInsideTheRows) {
  std::mt19937 rng(6);
  CW3CRGrayMask mask, work;
  LoadRandom(mask, 15, 12, rng);
  mask.AdaptiveBinarize(&work, 10, -7, -3, 0, 0);
  EXPECT_EQ(mask.GetWidth(), 15);
  EXPECT_EQ(mask.GetHeight(), 12);
}

// A tall white page in the default window: in the middle rows the window
// holds some 9 million pixels, whose sum does not fit 32 signed bits. Black
// dots there must still come out dark, and the paper white.
TEST(GrayMaskAdaptiveBinarize, TallMaskSumsDoNotOverflow) {
  constexpr int w = 640, h = 56000;
  CW3CRGrayMask mask, work;
  ASSERT_EQ(mask.Create(w, h), 0);
  mask.Fill(255);
  const int dotRows[] = {20000, 28000, 36000}, dotColumns[] = {1, 320, 639};
  for (int y : dotRows)
    for (int x : dotColumns) mask.SetPixel(x, y, 0);
  mask.AdaptiveBinarize(&work, 20, 20, 0, 0, 0);
  for (int y : dotRows)
    for (int x : dotColumns) EXPECT_EQ(mask.GetPixel(x, y), 0) << x << "," << y;
  int dark = 0;
  const BYTE* pixels = mask.GetBits();
  for (size_t k = 0; k < size_t(w) * h; ++k) dark += pixels[k] == 0;
  EXPECT_EQ(dark, 9);
}
