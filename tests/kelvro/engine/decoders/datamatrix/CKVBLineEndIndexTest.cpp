/*
 * Tests CKVBLineEndIndex, which takes each line's two ends through Enter, is sealed by Finish, and
 * then answers LinesNear with the indices of lines after a given one that have an end within a
 * square reach of either of two points. Hand-picked cases cover edges of the index, and random
 * queries are checked against a scan of every line.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

#include "CKVBLineEndIndex.h"

namespace {

// The two end points of one line, entered under its place in the list.
struct Line {
  POINT first;
  POINT last;
};

// Every line is entered with its list index before Finish, and only then is the index queried.
CKVBLineEndIndex IndexOf(const std::vector<Line>& lines) {
  CKVBLineEndIndex index;
  for (size_t i = 0; i < lines.size(); ++i) index.Enter(int(i), lines[i].first, lines[i].last);
  index.Finish();
  return index;
}

std::vector<int> Near(const CKVBLineEndIndex& index, POINT p, POINT q, int reach, int after) {
  std::vector<int> out{99};  // the list is emptied first
  index.LinesNear(p, q, reach, after, out);
  return out;
}

TEST(CKVBLineEndIndex, FindsTheLinesWithAnEndWithinReachOnce) {
  // Ends on both sides of cell borders (32 pixels), below zero and far off.
  const std::vector<Line> lines = {
      {{31, 31}, {200, 200}},     // 0
      {{32, 32}, {-5, -5}},       // 1
      {{32, 30}, {95, 31}},       // 2
      {{-40, -40}, {-33, -1}},    // 3
      {{5000, 5000}, {31, 32}},   // 4
      {{31, 31}, {31, 31}},       // 5: both ends at the same point
  };
  const CKVBLineEndIndex index = IndexOf(lines);
  struct Case {
    const char* what;
    POINT p, q;
    int reach, after;
    std::vector<int> lines;
  };
  const Case cases[] = {
      {"one pixel round a corner of four cells", {31, 31}, {31, 31}, 1, -1, {0, 1, 2, 4, 5}},
      {"reach 0: the same point only", {31, 31}, {31, 31}, 0, -1, {0, 5}},
      {"only lines after the given one", {31, 31}, {31, 31}, 1, 1, {2, 4, 5}},
      {"ends of both points, each line once", {-4, -4}, {96, 30}, 2, -1, {1, 2}},
      {"below zero", {-36, -20}, {-36, -20}, 20, -1, {3}},
      {"one axis within reach is not enough", {95, 45}, {95, 45}, 8, -1, {}},
      {"a reach over more cells than there are ends", {0, 0}, {0, 0}, 100000, 3, {4, 5}},
      {"negative reach", {31, 31}, {31, 31}, -1, -1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Near(index, c.p, c.q, c.reach, c.after), c.lines) << c.what;
  }
  // A default-built index with nothing entered finds no line.
  EXPECT_EQ(Near(CKVBLineEndIndex(), {0, 0}, {0, 0}, 10, -1), std::vector<int>());
}

TEST(CKVBLineEndIndex, AgreesWithLookingAtEveryLine) {
  // The fixed seed keeps every run identical.
  std::mt19937 random(27);
  std::uniform_int_distribution<int> coordinate(-100, 1500);
  std::uniform_int_distribution<int> reachOf(0, 80);
  std::vector<Line> lines(600);
  for (Line& l : lines) {
    l.first = POINT{coordinate(random), coordinate(random)};
    l.last = POINT{coordinate(random), coordinate(random)};
  }
  const CKVBLineEndIndex index = IndexOf(lines);
  // The square test: both axis distances must be at most reach, and a negative reach matches
  // nothing.
  const auto within = [](POINT a, POINT b, int reach) {
    return std::abs(a.x - b.x) <= reach && std::abs(a.y - b.y) <= reach;
  };
  for (int k = 0; k < 400; ++k) {
    // The probe is itself a line, so its own ends always match, and the expected list skips it by
    // starting after it.
    const int after = int(random() % lines.size());
    const int reach = reachOf(random);
    const Line& probe = lines[size_t(after)];
    std::vector<int> expected;
    for (int i = after + 1; i < int(lines.size()); ++i) {
      const Line& l = lines[size_t(i)];
      if (within(probe.first, l.first, reach) || within(probe.first, l.last, reach) ||
          within(probe.last, l.first, reach) || within(probe.last, l.last, reach)) {
        expected.push_back(i);
      }
    }
    EXPECT_EQ(Near(index, probe.first, probe.last, reach, after), expected) << k;
  }
}

}  // namespace
