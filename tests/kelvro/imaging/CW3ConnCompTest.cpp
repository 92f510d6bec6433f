/*
 * Checks CW3ConnComp, which labels the zero pixels of a CW3CRGrayMask, or of an area within it,
 * into components joined across edges and corners. DoProcessInputFrameImage2 sets the area's
 * outermost rows and columns to 0 in the mask and labels only the interior. The results are read
 * as GetComponentCount records from GetComponents, each giving a pixel count, a box with exclusive
 * right and bottom, a label and the mask. Labels that merge leave empty records behind. The tests
 * cover drawn shapes, areas, a reused object checked against a fresh one on random masks, and
 * Release.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CW3CRGrayMask.h"
#include "CW3ConnComp.h"

namespace {

// '#' is a zero (labelled) pixel, anything else 255.
void LoadArt(CW3CRGrayMask& mask, const std::vector<std::string>& art) {
  const int width = int(art.front().size());
  const int height = int(art.size());
  ASSERT_EQ(mask.Create(width, height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) mask.SetPixel(x, y, art[y][x] == '#' ? 0 : 255);
}

struct Box {
  int index;  // record number
  int count, left, top, right, bottom;
  unsigned label;
};

struct ArtCase {
  const char* name;
  std::vector<std::string> art;
  int componentCount;
  std::vector<Box> components;  // every other record must be empty
};

void ExpectRecords(const CW3ConnComp& cc, const CW3CRGrayMask* mask, int width, int height,
                   const std::vector<Box>& expected) {
  const SW3ConnCompRecord* records = cc.GetComponents();
  for (int k = 0; k < cc.GetComponentCount(); ++k) {
    // The expected form of an empty record: count 0, an inverted box with left at width, top at
    // height, right and bottom at 0, and label 0.
    Box want{k, 0, width, height, 0, 0, 0};
    for (const Box& box : expected)
      if (box.index == k) want = box;
    const SW3ConnCompRecord& r = records[k];
    SCOPED_TRACE("record " + std::to_string(k));
    EXPECT_EQ(r.count, want.count);
    EXPECT_EQ(r.left, want.left);
    EXPECT_EQ(r.top, want.top);
    EXPECT_EQ(r.right, want.right);
    EXPECT_EQ(r.bottom, want.bottom);
    EXPECT_EQ(r.label, want.label);
    // data stays null and mask points back at the labelled mask in every record, empty or not.
    EXPECT_EQ(r.data, nullptr);
    EXPECT_EQ(r.mask, mask);
    EXPECT_EQ(r.spare[0] | r.spare[1] | r.spare[2], 0);
  }
}

std::vector<std::string> Checkerboard(int size) {
  std::vector<std::string> art(size_t(size), std::string(size_t(size), '.'));
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x)
      if ((x + y) % 2 == 0) art[y][x] = '#';
  return art;
}

const std::vector<ArtCase>& ArtCases() {
  // In UShape the two arms open labels 1 and 2 and meet in the bottom bar, leaving record 1 empty;
  // its 3 x 2 + 5 = 11 pixels span columns 1 to 5 and rows 1 to 4. TouchesTheBorder counts only
  // the 2 x 2 part of the block inside the zeroed frame. The checkerboard's 62 x 62 interior is
  // half dark, 1922 pixels.
  static const std::vector<ArtCase> cases = {
      {"NoDarkPixels", {".....", ".....", ".....", "....."}, 0, {}},
      {"TwoByTwoHasNoInterior", {"##", "##"}, 0, {}},
      {"UShapeMergesTwoLabels",
       {".......", ".#...#.", ".#...#.", ".#...#.", ".#####.", "......."},
       2,
       {{0, 11, 1, 1, 6, 5, 1}}},
      {"DiagonalContact", {"......", ".#....", "..#...", "...##.", "......"}, 1,
       {{0, 4, 1, 1, 5, 4, 1}}},
      {"AntiDiagonalContact", {".....", "...#.", "..#..", ".#...", "....."}, 1,
       {{0, 3, 1, 1, 4, 4, 1}}},
      {"TouchesTheBorder", {"###...", "###...", "###...", "......", "......"}, 1,
       {{0, 4, 1, 1, 3, 3, 1}}},
      {"TwoBlobs",
       {".........", ".##......", ".##..###.", ".....#.#.", ".....###.", "........."},
       2,
       {{0, 4, 1, 1, 3, 3, 1}, {1, 8, 5, 2, 8, 5, 2}}},
      // Dark squares touch only at their corners, so all form one region;
      // the first interior row opens 31 labels.
      {"Checkerboard64", Checkerboard(64), 31, {{0, 62 * 62 / 2, 1, 1, 63, 63, 1}}},
  };
  return cases;
}

class ConnCompArt : public ::testing::TestWithParam<ArtCase> {};

TEST_P(ConnCompArt, LabelsComponents) {
  const ArtCase& c = GetParam();
  CW3CRGrayMask mask;
  LoadArt(mask, c.art);
  CW3ConnComp cc;
  ASSERT_EQ(cc.DoProcessInputFrameImage2(&mask, nullptr), 0);
  EXPECT_EQ(cc.GetComponentCount(), c.componentCount);
  ExpectRecords(cc, &mask, mask.GetWidth(), mask.GetHeight(), c.components);

  // The outermost rows and columns become 0; the inside is untouched.
  for (int y = 0; y < mask.GetHeight(); ++y)
    for (int x = 0; x < mask.GetWidth(); ++x) {
      const bool border = x == 0 || y == 0 || x == mask.GetWidth() - 1 || y == mask.GetHeight() - 1;
      EXPECT_EQ(mask.GetPixel(x, y), border || c.art[y][x] == '#' ? 0 : 255) << x << "," << y;
    }

  // A second call on the same mask gives the same records.
  ASSERT_EQ(cc.DoProcessInputFrameImage2(&mask, nullptr), 0);
  EXPECT_EQ(cc.GetComponentCount(), c.componentCount);
  ExpectRecords(cc, &mask, mask.GetWidth(), mask.GetHeight(), c.components);
}

INSTANTIATE_TEST_SUITE_P(Masks, ConnCompArt, ::testing::ValuesIn(ArtCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CW3ConnComp, TooSmallOrMissingGivesNothing) {
  CW3ConnComp cc;
  CW3CRGrayMask mask;
  LoadArt(mask, {"#.#", "###"});
  const RECT thin = {0, 0, 1, 2};
  // An area one pixel wide has no interior, so nothing is labelled and the border is left alone:
  // (1, 0) stays 255.
  EXPECT_EQ(cc.DoProcessInputFrameImage2(&mask, &thin), 0);
  EXPECT_EQ(cc.GetComponentCount(), 0);
  EXPECT_EQ(mask.GetPixel(1, 0), 255);  // nothing was touched
  // A null mask returns 0 and gives no records.
  EXPECT_EQ(cc.DoProcessInputFrameImage2(nullptr, nullptr), 0);
  EXPECT_EQ(cc.GetComponentCount(), 0);
}

TEST(CW3ConnComp, AreaCoordinatesAndPixelsOutsideTheMask) {
  CW3CRGrayMask mask;
  ASSERT_EQ(mask.Create(20, 14), 0);
  mask.Fill(255);
  mask.SetPixel(10, 9, 0);
  mask.SetPixel(11, 9, 0);
  mask.SetPixel(11, 10, 0);
  CW3ConnComp cc;
  // Records count from the area's corner.
  const RECT inside = {8, 7, 14, 12};
  ASSERT_EQ(cc.DoProcessInputFrameImage2(&mask, &inside), 0);
  ASSERT_EQ(cc.GetComponentCount(), 1);
  // Dark pixels (10, 9), (11, 9) and (11, 10) are area (2, 2), (3, 2) and (3, 3): count 3, box 2,
  // 2, 4, 4.
  ExpectRecords(cc, &mask, 6, 5, {{0, 3, 2, 2, 4, 4, 1}});
  // The zeroed border lines are the mask's columns 0 and 5 and rows 0 and 4.
  EXPECT_EQ(mask.GetPixel(5, 2), 0);
  EXPECT_EQ(mask.GetPixel(2, 4), 0);
  EXPECT_EQ(mask.GetPixel(13, 11), 255);
  EXPECT_EQ(mask.GetPixel(6, 5), 255);

  // Pixels beyond the mask's right edge count as dark: area column 4 of the
  // interior is the mask's column 12, outside a mask 12 wide.
  ASSERT_EQ(mask.Create(12, 4), 0);
  mask.Fill(255);
  const RECT beyond = {8, 0, 14, 4};
  ASSERT_EQ(cc.DoProcessInputFrameImage2(&mask, &beyond), 0);
  ASSERT_EQ(cc.GetComponentCount(), 1);
  // Rows 1 and 2 of that column give count 2 and box 4, 1, 5, 3; area column 5 is border and is
  // not labelled.
  ExpectRecords(cc, &mask, 6, 4, {{0, 2, 4, 1, 5, 3, 1}});
}

// Random dark and light pixels with a bias toward blobs.
void LoadRandom(CW3CRGrayMask& mask, int width, int height, unsigned seed) {
  ASSERT_EQ(mask.Create(width, height), 0);
  std::mt19937 rng(seed);
  std::bernoulli_distribution dark(0.45);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Two times in three a pixel copies its left neighbour, which grows runs; otherwise it is
      // dark with chance 0.45.
      const bool same = x > 0 && (rng() % 3 != 0);
      const bool isDark = same ? mask.GetPixel(x - 1, y) == 0 : dark(rng);
      mask.SetPixel(x, y, isDark ? 0 : 255);
    }
}

struct Records {
  int count = 0;
  std::vector<SW3ConnCompRecord> records;
};

Records Label(CW3ConnComp& cc, CW3CRGrayMask& mask, const RECT* area) {
  Records out;
  EXPECT_EQ(cc.DoProcessInputFrameImage2(&mask, area), 0);
  out.count = cc.GetComponentCount();
  // The records are copied out so that later calls on cc cannot change what is compared.
  out.records.assign(cc.GetComponents(), cc.GetComponents() + out.count);
  return out;
}

void ExpectSame(const Records& a, const Records& b) {
  ASSERT_EQ(a.count, b.count);
  for (int k = 0; k < a.count; ++k) {
    const SW3ConnCompRecord& x = a.records[k];
    const SW3ConnCompRecord& y = b.records[k];
    ASSERT_EQ(x.count, y.count) << k;
    ASSERT_EQ(x.left, y.left) << k;
    ASSERT_EQ(x.top, y.top) << k;
    ASSERT_EQ(x.right, y.right) << k;
    ASSERT_EQ(x.bottom, y.bottom) << k;
    ASSERT_EQ(x.label, y.label) << k;
  }
}

// A reused object must answer every call as a fresh one does, whatever the
// areas it labelled before: smaller, larger, or of the same size but
// another shape.
TEST(CW3ConnComp, ReusedObjectMatchesAFreshOne) {
  struct Step {
    int width, height;
    RECT area;  // empty: the whole mask
  };
  // Areas shrink, grow and change shape between calls; an all-zero area means the whole mask.
  const std::vector<Step> steps = {
      {12, 10, {}},  {400, 300, {}}, {12, 10, {}},   {40, 20, {}},  {20, 40, {}},
      {64, 64, {}},  {64, 64, {5, 7, 50, 30}},       {900, 700, {}}, {30, 30, {}},
      {30, 30, {}},  {300, 2, {}},  {2, 300, {}},    {17, 300, {}},
  };
  CW3ConnComp reused;
  unsigned seed = 1;
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.width) + "x" + std::to_string(step.height));
    CW3CRGrayMask first, second;
    LoadRandom(first, step.width, step.height, seed++);
    // Labelling writes the border into the mask, so each object gets its own copy of the same
    // random picture.
    ASSERT_EQ(second.CopyFrom(&first), 0);
    const RECT* area = step.area.right > 0 ? &step.area : nullptr;
    CW3ConnComp fresh;
    const Records want = Label(fresh, first, area);
    const Records got = Label(reused, second, area);
    ExpectSame(got, want);

    // Every pixel of the interior that is dark belongs to one record.
    int dark = 0;
    // With an area, w and h are its sides and left, top its corner; the loops skip one pixel on
    // each side, the zeroed frame.
    const int w = area ? area->right - area->left : step.width;
    const int h = area ? area->bottom - area->top : step.height;
    const int left = area ? area->left : 0;
    const int top = area ? area->top : 0;
    for (int y = 1; y < h - 1; ++y)
      for (int x = 1; x < w - 1; ++x) dark += first.GetPixel(left + x, top + y) == 0;
    int counted = 0;
    for (const SW3ConnCompRecord& r : got.records) {
      counted += r.count;
      if (r.count == 0) continue;
      // Every non-empty box lies inside the interior, 1 to w - 1 across and 1 to h - 1 down, with
      // right and bottom exclusive.
      EXPECT_GE(r.left, 1);
      EXPECT_GE(r.top, 1);
      EXPECT_LE(r.right, w - 1);
      EXPECT_LE(r.bottom, h - 1);
    }
    EXPECT_EQ(counted, dark);
  }
}

TEST(CW3ConnComp, ReleaseForgetsTheResult) {
  CW3CRGrayMask mask;
  LoadArt(mask, {".....", ".##..", ".....", "....."});
  CW3ConnComp cc;
  ASSERT_EQ(cc.DoProcessInputFrameImage2(&mask, nullptr), 0);
  EXPECT_EQ(cc.GetComponentCount(), 1);
  cc.Release();
  // Release drops both the record count and the record array.
  EXPECT_EQ(cc.GetComponentCount(), 0);
  EXPECT_EQ(cc.GetComponents(), nullptr);
  ASSERT_EQ(cc.DoProcessInputFrameImage2(&mask, nullptr), 0);
  // The two dark pixels of row 1 give count 2 and box 1, 1, 3, 2.
  ExpectRecords(cc, &mask, 5, 4, {{0, 2, 1, 1, 3, 2, 1}});
}

}  // namespace
