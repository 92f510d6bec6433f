#include "KVBLinearSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <vector>

#include "LinearTestRuns.h"

namespace {

using testruns::FromModules;

TEST(HasStartQuietZone, LightRunWiderThanTwiceTheFirstBarAndSpace) {
  // Runs: space 0, bar 1, space 2, bar 3, space 4, bar 5, space 6.
  std::vector<SKVBSegm> runs = {{0, 9, 0},  {9, 2, 1},  {11, 2, 0}, {13, 2, 1},
                                {15, 2, 0}, {17, 2, 1}, {19, 9, 0}};
  // Runs 0 and 1 need no quiet zone, whatever lies before them.
  EXPECT_TRUE(HasStartQuietZone(runs.data(), 7, 0));
  EXPECT_TRUE(HasStartQuietZone(runs.data(), 7, 1));
  // Run 2's predecessor is a bar; run 3's is a space of 2, not above 2 x 4.
  EXPECT_FALSE(HasStartQuietZone(runs.data(), 7, 2));
  EXPECT_FALSE(HasStartQuietZone(runs.data(), 7, 3));
  runs[2].length = 8;
  EXPECT_FALSE(HasStartQuietZone(runs.data(), 7, 3));  // 8 is not above 8
  runs[2].length = 9;
  EXPECT_TRUE(HasStartQuietZone(runs.data(), 7, 3));
  // Fewer than four runs from the candidate on.
  runs[4].length = 9;
  EXPECT_FALSE(HasStartQuietZone(runs.data(), 7, 5));
  EXPECT_FALSE(HasStartQuietZone(nullptr, 7, 3));
}

TEST(BuildStartPlaces, EachIndexGoesToTheNextRunWhereItsKindOfStartMayLie) {
  std::mt19937 random(47);
  std::vector<int32_t> storage;
  // Whether a kind holds at index j: twice, the quiet zone test, eight times.
  const std::function<bool(const std::vector<SKVBSegm>&, int)> holds[3] = {
      [](const std::vector<SKVBSegm>& runs, int j) {
        return j <= 1 || runs[size_t(j) - 1].length >= 2 * runs[size_t(j)].length;
      },
      [](const std::vector<SKVBSegm>& runs, int j) {
        return HasStartQuietZone(runs.data(), int(runs.size()), j);
      },
      [](const std::vector<SKVBSegm>& runs, int j) {
        return j <= 1 || runs[size_t(j) - 1].length >= 7 * runs[size_t(j)].length;
      }};
  for (int trial = 0; trial < 3000; ++trial) {
    const int count = int(random() % (trial % 4 == 0 ? 300 : 30));
    // Short and long runs, some of them side by side in one colour, some
    // of them of no length, so that every test meets its edges.
    const int widest = trial % 3 == 0 ? 40 : (trial % 3 == 1 ? 12 : 3);
    std::vector<SKVBSegm> runs;
    for (int k = 0; k < count; ++k) {
      runs.push_back({0, int(random() % widest), random() % 8 == 0 ? 1 : k % 2});
    }
    const SKVBStartPlaces places = BuildStartPlaces(runs.data(), count, storage);
    const int32_t* kinds[3] = {places.quiet, places.zone, places.wide};
    for (int t = 0; t < 3; ++t) {
      ASSERT_NE(kinds[t], nullptr);
      for (int i = 0; i < count; ++i) {
        int expected = i;
        while (expected < count && !holds[t](runs, expected)) ++expected;
        ASSERT_EQ(NextStartPlace(kinds[t], i, count), expected)
            << "trial " << trial << " kind " << t << " index " << i;
      }
      // Outside the list, and without a table, an index stays as it is.
      EXPECT_EQ(NextStartPlace(kinds[t], count, count), count);
      EXPECT_EQ(NextStartPlace(kinds[t], -1, count), -1);
    }
  }
  EXPECT_EQ(NextStartPlace(nullptr, 5, 9), 5);
  // Exact limits: twice, more than twice the bar and the space behind it,
  // at least seven times; and the quiet zone only with three runs behind.
  const std::vector<SKVBSegm> edges = {{0, 5, 1},  {5, 16, 0}, {21, 8, 1}, {29, 20, 0},
                                       {49, 3, 1}, {52, 2, 0}, {54, 7, 0}, {61, 1, 1}};
  const SKVBStartPlaces places = BuildStartPlaces(edges.data(), 8, storage);
  EXPECT_EQ(NextStartPlace(places.quiet, 2, 8), 2);  // 16 >= 2 x 8
  // 16 is not above 2 x (8 + 20), run 2 is dark, 20 > 2 x 5
  EXPECT_EQ(NextStartPlace(places.zone, 2, 8), 4);
  EXPECT_EQ(NextStartPlace(places.wide, 2, 8), 7);  // 20 is below 7 x 3; 7 >= 7 x 1
  // 2 is not above 2 x 10; run 7 has no three runs behind
  EXPECT_EQ(NextStartPlace(places.zone, 5, 8), 8);
  // No places where a length is negative or 2^27 or more, in any place.
  for (const int32_t length : {-1, 1 << 27, 0x7FFFFFFF}) {
    for (size_t at = 0; at < 4; ++at) {
      std::vector<SKVBSegm> runs = {{0, 4, 1}, {4, 3, 0}, {7, 5, 1}, {12, 6, 0}};
      runs[at].length = length;
      const SKVBStartPlaces none = BuildStartPlaces(runs.data(), 4, storage);
      EXPECT_EQ(none.quiet, nullptr) << length << " at " << at;
      EXPECT_EQ(none.zone, nullptr);
      EXPECT_EQ(none.wide, nullptr);
    }
  }
  const std::vector<SKVBSegm> longest = {{0, (1 << 27) - 1, 0}, {0, 1, 1}, {1, 1, 0}};
  EXPECT_NE(BuildStartPlaces(longest.data(), 3, storage).quiet, nullptr);
}

TEST(FindPreviousLineRun, RunHoldingTheStartOfTheColourAsked) {
  // Starts 0, 10, 13, 19, 22: space, bar, space, bar, space.
  const std::vector<SKVBSegm> previous = FromModules("1001", 3, 10);
  ASSERT_EQ(previous.size(), 5u);
  EXPECT_EQ(FindPreviousLineRun(previous.data(), 5, 4, 11, 1), 1);
  // x on the boundary of runs 1 and 2: the first run that holds it is 1.
  EXPECT_EQ(FindPreviousLineRun(previous.data(), 5, 4, 13, 1), 1);
  // Run 2 holds x but is light: the bar after it.
  EXPECT_EQ(FindPreviousLineRun(previous.data(), 5, 4, 14, 1), 3);
  // The limit keeps the search away from the line's last runs.
  EXPECT_EQ(FindPreviousLineRun(previous.data(), 5, 2, 17, 1), -1);
  EXPECT_EQ(FindPreviousLineRun(previous.data(), 5, 4, 40, 1), -1);
  EXPECT_EQ(FindPreviousLineRun(nullptr, 5, 4, 11, 1), -1);
  EXPECT_EQ(FindPreviousLineRun(previous.data(), 1, 4, 0, 0), -1);
}

TEST(FindRunAt, SearchesFromTheGivenRunForTheColourAsked) {
  const std::vector<SKVBSegm> runs = FromModules("1001", 3, 10);
  EXPECT_EQ(FindRunAt(runs.data(), 5, 0, 13, 0), 2);  // bar 1 holds 13 first: the space behind
  EXPECT_EQ(FindRunAt(runs.data(), 5, 2, 13, 0), 2);
  EXPECT_EQ(FindRunAt(runs.data(), 5, 3, 13, 0), -1);  // behind x
  // The last run may be the answer, never a run past the list.
  EXPECT_EQ(FindRunAt(runs.data(), 5, 0, 22, 0), 4);
  EXPECT_EQ(FindRunAt(runs.data(), 5, 0, 30, 0), -1);
}

struct Item {
  int32_t value;
  int32_t secondValue;
  uint8_t hasSecond;
};

TEST(PassesWithOneSecondBest, TriesOneReplacementAtATimeInOrder) {
  // Passes when the values sum to `want`.
  auto sumIs = [](int want) {
    return [want](const Item* items) {
      int sum = 0;
      for (int k = 0; k < 4; ++k) sum += items[k].value;
      return sum == want;
    };
  };
  const Item read[4] = {{1, 0, 0}, {2, 5, 1}, {3, 9, 1}, {4, 7, 1}};
  struct Case {
    int want, first, last;
    bool passes;
    int v1, v2, v3;
  };
  const Case cases[] = {
      {10, 1, 3, true, 2, 3, 4},   // as read
      {13, 1, 3, true, 5, 3, 4},   // item 1's second reading
      {16, 1, 3, true, 2, 9, 4},   // item 2's
      {13, 2, 3, true, 2, 3, 7},   // item 1 is outside the range; item 3's gives 13 too
      {19, 1, 3, false, 2, 3, 4},  // two replacements would be needed
      {16, 1, 1, false, 2, 3, 4},
  };
  for (const Case& c : cases) {
    Item items[4] = {read[0], read[1], read[2], read[3]};
    EXPECT_EQ(PassesWithOneSecondBest(items, c.first, c.last, sumIs(c.want)), c.passes) << c.want;
    EXPECT_EQ(items[1].value, c.v1) << c.want;
    EXPECT_EQ(items[2].value, c.v2) << c.want;
    EXPECT_EQ(items[3].value, c.v3) << c.want;
  }
  // An item without a second reading is never replaced.
  Item items[4] = {read[0], {2, 5, 0}, read[2], read[3]};
  EXPECT_FALSE(PassesWithOneSecondBest(items, 1, 2, sumIs(13)));
}

}  // namespace
