/*
 * Checks the shared 2D geometry helpers, whose steps are fixed point with 1024 per pixel. LineStep
 * splits a line into steps along its longer axis, and StepPoint, GridPoint and StepsAlong move by
 * such steps or count them, each product truncated toward zero. Runs and walks along lines
 * binarise pixels against m_threshold, with a pixel equal to it dark and pixels outside the mask
 * read as dark. SampleModule reads one module through m_colStep and m_rowStep, and IntersectLines
 * finds the crossing of two lines even where the products pass 32 bits. The masks are small pixel
 * rows loaded by the fixtures.
 */
#include "CKVB2dBarcode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <vector>

#include "MaskFixtures.h"

namespace {

using Runs = std::vector<std::array<int, 3>>;  // start, length, dark
// The dark flag of a run as ToVector reports it: 1 for pixels at or below the threshold, 0 for the
// others.
constexpr int D = 1;  // dark
constexpr int L = 0;  // light

POINT Pt(int x, int y) {
  POINT p;
  p.x = x;
  p.y = y;
  return p;
}

// Copies the run list into plain triples, so that EXPECT_EQ can compare and print a whole list at
// once.
Runs ToVector(const CWDynArray<SKVBSegm>& runs) {
  Runs out;
  for (int i = 0; i < runs.GetCount(); ++i) {
    const SKVBSegm& r = runs.GetItems()[i];
    out.push_back({r.start, r.length, r.dark});
  }
  return out;
}

}  // namespace

// Declared at global scope rather than in the anonymous namespace, so that EXPECT_EQ can compare
// steps and points and gtest prints them readably when a check fails.
bool operator==(const SKVBStep& a, const SKVBStep& b) { return a.dx == b.dx && a.dy == b.dy; }
bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
void PrintTo(const SKVBStep& s, std::ostream* os) { *os << "step(" << s.dx << ", " << s.dy << ")"; }
void PrintTo(const POINT& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }

namespace {

// LineStep returns the larger of |dx| and |dy| as the step count and writes each step component as
// its delta times 1024 over that count, truncated toward zero. A zero-length line, or one whose
// span overflows 32 bits, gives 0 and a zero step.
TEST(CKVB2dBarcode, LineStepsTruncateTowardZero) {
  struct Case {
    int x0, y0, x1, y1;
    int n;
    SKVBStep step;
  };
  const Case cases[] = {
      {0, 0, 3, -1, 3, {1024, -341}},   // -1024 / 3 = -341.33
      {5, 5, 2, 7, 3, {-1024, 682}},    // 2048 / 3 = 682.67
      {0, 0, 2, 2, 2, {1024, 1024}},    // a diagonal takes the y count
      {0, 0, -2, 2, 2, {-1024, 1024}},
      {4, 9, 4, 4, 5, {0, -1024}},
      {1, 1, 1, 1, 0, {0, 0}},
      {-2147483647, 0, 2147483647, 0, 0, {0, 0}},  // longer than 32 bits can count
  };
  for (const Case& c : cases) {
    // The step starts at {7, 7} so that every case shows it is overwritten.
    SKVBStep step{7, 7};
    EXPECT_EQ(CKVB2dBarcode::LineStep(c.x0, c.y0, c.x1, c.y1, &step), c.n);
    EXPECT_EQ(step, c.step) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
  }
}

TEST(CKVB2dBarcode, StepProductsTruncateEachTermTowardZero) {
  POINT p;
  // The fourth argument picks the direction: 1 adds k steps and 0 subtracts them. Here one step of
  // (-1536, 1536) is (-1.5, +1.5) pixels, truncated to (-1, +1).
  CKVB2dBarcode::StepPoint(Pt(10, 10), {-1536, 1536}, 1, 1, &p);
  EXPECT_EQ(p, Pt(9, 11));  // -1.5 pixels is -1, not -2
  // Going back three steps, the products are -4.5 and +4.5 pixels, truncated to -4 and +4 and
  // subtracted from (10, 10), which gives (14, 6).
  CKVB2dBarcode::StepPoint(Pt(10, 10), {-1536, 1536}, 3, 0, &p);
  EXPECT_EQ(p, Pt(14, 6));
  CKVB2dBarcode::StepPoint(Pt(10, 10), {1024, 0}, 3, 1, nullptr);  // no out: nothing

  // Each of the two products is truncated before they are added: 0.5 + 0.5
  // gives 0, not 1. The origin may be the out point.
  POINT q = Pt(100, 50);
  CKVB2dBarcode::GridPoint(q, &q, 1, 1, {512, -512}, {512, -512});
  EXPECT_EQ(q, Pt(100, 50));
  CKVB2dBarcode::GridPoint(q, &q, 3, -2, {2048, 1100}, {-300, 3072});
  EXPECT_EQ(q, Pt(106, 47));  // x: 6 + 0 (600/1024); y: 3 (3300/1024) - 6
}

// StepsAlong divides the offset on the step's longer axis by that component and truncates: 9
// pixels over a y step of 2048 is 4.5, so 4. A zero step counts 0.
TEST(CKVB2dBarcode, StepsAlongTheMajorAxis) {
  EXPECT_EQ(CKVB2dBarcode::StepsAlong(Pt(0, 0), Pt(10, 3), {1024, 307}), 10);
  EXPECT_EQ(CKVB2dBarcode::StepsAlong(Pt(0, 0), Pt(-7, 3), {1024, 307}), -7);
  EXPECT_EQ(CKVB2dBarcode::StepsAlong(Pt(0, 0), Pt(1, 9), {-300, 2048}), 4);
  EXPECT_EQ(CKVB2dBarcode::StepsAlong(Pt(0, 0), Pt(5, 5), {0, 0}), 0);
}

// Sampling starts at the first point and takes one pixel per step along the longer axis, stopping
// before the end point.
TEST(CKVB2dBarcode, RunsAlongLines) {
  CW3CRGrayMask mask;
  // Row 0: two light, three dark, one light, one dark, then the line's end.
  LoadRows(mask, {{255, 255, 0, 0, 0, 255, 0, 9},
                  {128, 129, 128, 129, 128, 129, 128, 129},
                  {0, 0, 0, 0, 0, 0, 0, 0}});
  CKVB2dBarcode code;
  CWDynArray<SKVBSegm> runs;
  SKVBStep step;
  struct Case {
    const char* what;
    int x0, y0, x1, y1, threshold;
    int n;
    Runs runs;
  };
  const Case cases[] = {
      {"the end point is not sampled", 0, 0, 7, 0, 128, 7,
       {{0, 2, L}, {2, 3, D}, {5, 1, L}, {6, 1, D}}},
      {"backwards", 6, 0, 1, 0, 128, 5, {{0, 1, D}, {1, 1, L}, {2, 3, D}}},
      {"a pixel equal to the threshold is dark", 0, 1, 4, 1, 128, 4,
       {{0, 1, D}, {1, 1, L}, {2, 1, D}, {3, 1, L}}},
      {"threshold 255: all dark, no run", 0, 0, 6, 0, 255, 6, {}},
      {"one colour: no run", 0, 2, 7, 2, 128, 7, {}},
      {"one change: two runs over all samples", 2, 0, 6, 0, 128, 4, {{0, 3, D}, {3, 1, L}}},
      {"leaving the mask reads dark", 5, 0, 10, 0, 128, 5, {{0, 1, L}, {1, 4, D}}},
      {"equal points", 3, 0, 3, 0, 128, 0, {}},
  };
  for (const Case& c : cases) {
    // The threshold is set for each case, and a pixel equal to it counts as dark.
    code.m_threshold = uint8_t(c.threshold);
    // Three stale entries before each call show that the list is replaced rather than appended to;
    // a line of one colour leaves it empty.
    runs.AddItems(3);
    EXPECT_EQ(code.ExtractLineRuns(&mask, c.x0, c.y0, c.x1, c.y1, runs, &step), c.n) << c.what;
    EXPECT_EQ(ToVector(runs), c.runs) << c.what;
    // The count alone, held to a limit: the runs up to it, the limit beyond.
    for (int limit = 1; limit <= 5; ++limit) {
      EXPECT_EQ(code.CountLineRuns(&mask, c.x0, c.y0, c.x1, c.y1, limit),
                std::min(int(c.runs.size()), limit))
          << c.what << " limit " << limit;
    }
  }
  // The last case, equal points, still writes a zero step.
  EXPECT_EQ(step, (SKVBStep{0, 0}));
  EXPECT_EQ(code.CountLineRuns(nullptr, 0, 0, 7, 0, 4), 0);
  // A limit of 0 counts nothing, as a missing mask does.
  EXPECT_EQ(code.CountLineRuns(&mask, 0, 0, 7, 0, 0), 0);

  // No mask: 0, and neither the list nor the step is touched.
  runs.SetSize(0);
  runs.AddItems(2);
  step = {5, 5};
  EXPECT_EQ(code.ExtractLineRuns(nullptr, 0, 0, 7, 0, runs, &step), 0);
  EXPECT_EQ(runs.GetCount(), 2);
  EXPECT_EQ(step, (SKVBStep{5, 5}));
}

TEST(CKVB2dBarcode, SlopedLineSamplesTruncateTowardZero) {
  // Row 0 dark, the rows below light. The line from (10, 0) to (0, 3) has
  // step (-1024, 307): sample k lies in row 307k / 1024, so samples 0 .. 3
  // are in row 0 and 4 .. 9 below it.
  CW3CRGrayMask mask;
  std::vector<uint8_t> bits(11 * 4, 255);
  for (int x = 0; x < 11; ++x) bits[size_t(x)] = 0;
  LoadMask(mask, 11, 4, bits);
  CKVB2dBarcode code;
  SKVBStep step;
  EXPECT_EQ(code.ExtractLineRuns(&mask, 10, 0, 0, 3, code.m_runs, &step), 10);
  EXPECT_EQ(step, (SKVBStep{-1024, 307}));
  EXPECT_EQ(ToVector(code.m_runs), (Runs{{0, 4, D}, {4, 6, L}}));
}

// A walk steps forward (1) or backward (0) while samples keep its colour, with -1 meaning no
// limit, and returns how many kept it. End gets the stopping sample: the first of the other
// colour, the first outside the mask, or the last counted one when the limit is reached. Outside
// reads dark, so it ends a light walk. An unlimited dark walk leaving the mask returns -1, while a
// limited one counts up to its limit of 9 as end holds the first outside sample.
TEST(CKVB2dBarcode, DarkAndLightWalks) {
  CW3CRGrayMask mask;
  LoadRow(mask, {0, 0, 0, 200, 200, 200});
  const CKVB2dBarcode code;
  const SKVBStep right{1024, 0};
  struct Case {
    const char* what;
    bool dark;
    int startX, forward, maxSteps;
    int result;
    int endX;
  };
  const Case cases[] = {
      {"dark walk to the first light pixel", true, 0, 1, -1, 3, 3},
      {"dark walk within its limit", true, 0, 1, 5, 3, 3},
      {"dark walk reaching its limit", true, 0, 1, 2, 2, 1},
      {"dark walk with a limit of 0 takes one sample", true, 0, 1, 0, 0, 0},
      {"dark walk leaving the mask, unlimited", true, 2, 0, -1, -1, -1},
      {"dark walk leaving the mask, limited", true, 2, 0, 9, 9, -1},
      {"dark walk starting on light", true, 4, 0, -1, 0, 4},
      {"light walk leaving the mask: the outside sample's index", false, 3, 1, -1, 3, 6},
      {"light walk to the first dark pixel", false, 5, 0, -1, 3, 2},
      {"light walk reaching its limit", false, 3, 1, 2, 2, 4},
  };
  for (const Case& c : cases) {
    // End starts off the row so that every case shows it is written.
    POINT end = Pt(-99, -99);
    const int result = c.dark ? code.CountDarkSteps(&mask, Pt(c.startX, 0), right, c.forward,
                                                    c.maxSteps, &end)
                              : code.CountLightSteps(&mask, Pt(c.startX, 0), right, c.forward,
                                                     c.maxSteps, &end);
    EXPECT_EQ(result, c.result) << c.what;
    EXPECT_EQ(end, Pt(c.endX, 0)) << c.what;
  }
}

TEST(CKVB2dBarcode, ZeroStepWalksEnd) {
  CW3CRGrayMask mask;
  LoadRow(mask, {0, 200});
  const CKVB2dBarcode code;
  POINT end;
  // Without a limit the walk would stand on its first sample for ever.
  EXPECT_EQ(code.CountDarkSteps(&mask, Pt(0, 0), {0, 0}, 1, -1, &end), 0);
  EXPECT_EQ(end, Pt(0, 0));
  EXPECT_EQ(code.CountLightSteps(&mask, Pt(1, 0), {0, 0}, 0, -1, &end), 0);
  EXPECT_EQ(end, Pt(1, 0));
  // With a limit it ends there.
  EXPECT_EQ(code.CountDarkSteps(&mask, Pt(0, 0), {0, 0}, 1, 4, &end), 4);
  EXPECT_EQ(code.CountLightSteps(&mask, Pt(1, 0), {0, 0}, 1, 4, &end), 4);
  // A step too small to move the sample within the limit.
  EXPECT_EQ(code.CountDarkSteps(&mask, Pt(0, 0), {1, 0}, 1, 1000, &end), 1000);
}

// Module (column, row) lies at the origin (1, 0) plus column column steps and row row steps, so
// module (1, 1) is pixel (3, 1). The result is 255 for a light pixel and 0 for a dark pixel or one
// outside the mask.
TEST(CKVB2dBarcode, SampleModuleOnTheModuleGrid) {
  CW3CRGrayMask mask;
  LoadRows(mask, {{0, 255, 0, 255}, {255, 0, 255, 128}});
  CKVB2dBarcode code;
  code.m_colStep = {2048, 0};  // two pixels per module along a row
  code.m_rowStep = {0, 1024};
  EXPECT_EQ(code.SampleModule(&mask, 1, 0, 0, 0), 255);
  EXPECT_EQ(code.SampleModule(&mask, 1, 0, 0, 1), 0);
  EXPECT_EQ(code.SampleModule(&mask, 1, 0, 1, 0), 255);
  EXPECT_EQ(code.SampleModule(&mask, 1, 0, 1, 1), 0);  // equal to the threshold
  EXPECT_EQ(code.SampleModule(&mask, 1, 0, 2, 0), 0);   // outside
  EXPECT_EQ(code.SampleModule(nullptr, 1, 0, 0, 0), 0);
}

// IntersectLines returns 1 and writes the crossing of line p1 p2 with line p3 p4, truncated toward
// zero, so that x = 5 meets y = x / 2 at 2.5, written as 2. Parallel lines, two equal points, or a
// crossing outside 32-bit coordinates return 0 and leave out untouched.
TEST(CKVB2dBarcode, LineIntersections) {
  struct Case {
    const char* what;
    POINT p1, p2, p3, p4;
    int found;
    POINT crossing;
  };
  const Case cases[] = {
      {"vertical and sloped", Pt(5, 0), Pt(5, 9), Pt(0, 0), Pt(10, 5), 1, Pt(5, 2)},
      {"horizontal and sloped", Pt(0, 4), Pt(9, 4), Pt(0, 0), Pt(10, 5), 1, Pt(8, 4)},
      {"sloped and vertical", Pt(0, 0), Pt(10, 5), Pt(6, 0), Pt(6, 1), 1, Pt(6, 3)},
      {"sloped and horizontal", Pt(0, 0), Pt(10, 5), Pt(0, 2), Pt(1, 2), 1, Pt(4, 2)},
      {"two diagonals", Pt(0, 0), Pt(10, 10), Pt(0, 10), Pt(10, 0), 1, Pt(5, 5)},
      // The numerator is 3000 x 2^20: past 32 bits.
      {"diagonals 3000 pixels long", Pt(0, 0), Pt(3000, 3000), Pt(0, 3000), Pt(3000, 0), 1,
       Pt(1500, 1500)},
      {"3000 pixels apart, shallow", Pt(-1000, 2000), Pt(2000, 2100), Pt(500, -1000),
       Pt(600, 2000), 1, Pt(601, 2053)},
      {"two vertical lines", Pt(1, 0), Pt(1, 5), Pt(4, 0), Pt(4, 5), 0, Pt(-7, -7)},
      {"two horizontal lines", Pt(0, 1), Pt(5, 1), Pt(0, 4), Pt(5, 4), 0, Pt(-7, -7)},
      {"proportional steps", Pt(0, 0), Pt(4, 2), Pt(0, 3), Pt(8, 7), 0, Pt(-7, -7)},
      {"a coinciding pair is no line", Pt(2, 2), Pt(2, 2), Pt(0, 0), Pt(0, 5), 0, Pt(-7, -7)},
      {"crossing beyond 32-bit coordinates", Pt(0, 0), Pt(1024, 1), Pt(0, 3000000),
       Pt(1024, 3000002), 0, Pt(-7, -7)},
  };
  for (const Case& c : cases) {
    POINT out = Pt(-7, -7);
    EXPECT_EQ(CKVB2dBarcode::IntersectLines(c.p1, c.p2, c.p3, c.p4, &out), c.found) << c.what;
    EXPECT_EQ(out, c.crossing) << c.what;
  }
}

}  // namespace
