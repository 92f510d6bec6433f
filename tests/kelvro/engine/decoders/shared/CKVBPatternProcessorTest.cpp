/*
 * Checks the pattern processor's row matching against tables of module patterns, each row holding
 * a bit pattern with the first module in its highest bit and a pair-sum code. FindBestRow scores
 * signed module values, positive for dark, against the rows of an inclusive range, returning the
 * closest and putting any tie in second. The version given row sets from MakeRowSets must agree
 * with the plain scan. The exact finders return the first row in range whose bits or pair sums
 * match.
 */
#include "CKVBPatternProcessor.h"

#include <gtest/gtest.h>

#include <random>

#include "KVBRowFinders.h"

namespace {

struct Row {
  uint32_t bits;
  uint32_t pairSums;
};

// Three-module patterns; rows 1 and 3 are the same pattern.
const Row kTable[] = {{0x7, 0x22}, {0x5, 0x22}, {0x4, 0x11}, {0x5, 0x33}, {0x1, 0x44}};

// The base Process returns 0 and clears the found flag, so GetSerie gives null again, and it does
// not write the next-position out value.
TEST(CKVBPatternProcessor, BaseProcessClearsTheFoundFlag) {
  struct Probe : CKVBPatternProcessor {
    void SetFound() { m_found = 1; }
  } probe;
  EXPECT_EQ(probe.GetSerie(), nullptr);
  probe.SetFound();
  EXPECT_NE(probe.GetSerie(), nullptr);
  int next = 7;
  EXPECT_EQ(probe.Process(nullptr, 0, 0, &next), 0);
  EXPECT_EQ(probe.GetSerie(), nullptr);
  EXPECT_EQ(next, 7);
}

// The distance is the sum of |target - value|, with target 32 for dark and -32 for light. The
// smudge lies 32 from rows 0, 1 and 3 alike, so the first of them is best and the last tie found
// is second. A value no row accepts, a range without a match, or a reversed range gives -1 for
// both.
TEST(FindBestRow, SmallestDistanceWinsAndTiesAreRemembered) {
  const int clean[3] = {32, -32, 32};   // 101
  const int smudge[3] = {32, 0, 32};    // 101 at 32, 111 at 32
  const int unclear[3] = {32, 20, -32};  // 110: not in the table
  int second = 99;
  EXPECT_EQ(CKVBPatternProcessor::FindBestRow(clean, 3, kTable, 0, 4, &second), 1);
  EXPECT_EQ(second, 3);  // row 3 ties with row 1
  EXPECT_EQ(CKVBPatternProcessor::FindBestRow(smudge, 3, kTable, 0, 4, &second), 0);
  EXPECT_EQ(second, 3);  // 111 first, then 101 twice at the same distance
  EXPECT_EQ(CKVBPatternProcessor::FindBestRow(unclear, 3, kTable, 0, 4, &second), -1);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(CKVBPatternProcessor::FindBestRow(clean, 3, kTable, 2, 2, &second), -1);
  EXPECT_EQ(CKVBPatternProcessor::FindBestRow(clean, 3, kTable, 3, 1, &second), -1);
  EXPECT_EQ(second, -1);
  EXPECT_EQ(CKVBPatternProcessor::FindBestRow(clean, 3, kTable, 1, 1, nullptr), 1);
}

TEST(FindBestRow, ABetterRowKeepsAnEarlierTie) {
  // Module 1 is undecided, module 2 slightly dark: 100 and 110 tie at 68,
  // then 101 matches better at 60.
  const int values[3] = {32, 0, 4};
  const Row table[] = {{0x4, 0}, {0x6, 0}, {0x5, 0}, {0x7, 0}};
  int second = -5;
  // The better row does not reset second, which keeps row 1 from the tie at 68.
  EXPECT_EQ(CKVBPatternProcessor::FindBestRow(values, 3, table, 0, 2, &second), 2);
  EXPECT_EQ(second, 1);
  // 101 and 111 tie: the first is the best, the second remembered.
  EXPECT_EQ(CKVBPatternProcessor::FindBestRow(values, 3, table, 2, 3, &second), 2);
  EXPECT_EQ(second, 3);
}

TEST(FindBestRow, RowSetsFindTheRowsOfTheWholeTable) {
  // 100 rows on both sides of the sets' 64-row words, among them repeated
  // patterns (ties) and ranges that start or end at the words' edges.
  std::mt19937 random(47);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  constexpr int kModules = 7;
  constexpr int kRows = 100;
  Row table[kRows];
  for (int row = 0; row < kRows; ++row) {
    table[row] = {uint32_t(row < 80 ? uniform(0, 127) : table[row - 70].bits), 0};
  }
  const SKVBRowSets sets = MakeRowSets(table, kRows, kModules);
  const int ranges[][2] = {{0, 99}, {0, 63}, {63, 64}, {64, 99}, {10, 90}, {50, 50}, {70, 20}};
  for (int trial = 0; trial < 2000; ++trial) {
    int values[kModules];
    // Each module leans toward the colour of a random row's bit, and one in four is pure noise.
    const uint32_t near = table[uniform(0, kRows - 1)].bits;
    for (int k = 0; k < kModules; ++k) {
      const bool dark = ((near >> (kModules - 1 - k)) & 1u) != 0;
      values[k] = uniform(0, 3) == 0 ? uniform(-32, 32) : (dark ? uniform(-9, 32) : uniform(-32, 9));
    }
    for (const auto& range : ranges) {
      // The two outputs start at different values, so the check fails unless both versions write
      // second.
      int second = 5;
      int expectedSecond = 6;
      const int best =
          CKVBPatternProcessor::FindBestRow(values, kModules, table, range[0], range[1], &second);
      ASSERT_EQ(CKVBPatternProcessor::FindBestRow(values, kModules, table, sets, range[0],
                                                  range[1], &expectedSecond),
                best)
          << "trial " << trial << " rows " << range[0] << " .. " << range[1];
      ASSERT_EQ(expectedSecond, second) << "trial " << trial;
    }
  }
}

// Ranges are inclusive at both ends, and a null table gives -1.
TEST(RowFinders, FirstExactMatchInTheRange) {
  EXPECT_EQ(FindRowByBits(0x5u, kTable, 0, 4), 1);
  EXPECT_EQ(FindRowByBits(0x5u, kTable, 2, 4), 3);
  EXPECT_EQ(FindRowByBits(0x5u, kTable, 2, 2), -1);
  EXPECT_EQ(FindRowByBits(0x6u, kTable, 0, 4), -1);
  EXPECT_EQ(FindRowByPairSums(0x22u, kTable, 0, 4), 0);
  EXPECT_EQ(FindRowByPairSums(0x22u, kTable, 1, 4), 1);
  EXPECT_EQ(FindRowByPairSums(0x44u, kTable, 0, 3), -1);
  EXPECT_EQ(FindRowByBits(0x5u, static_cast<const Row*>(nullptr), 0, 4), -1);
}

}  // namespace
