#include "KVBModuleReadings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

namespace {

// Consecutive runs of the given lengths, alternating colours, the first one
// dark when firstDark is 1.
std::vector<SKVBSegm> Runs(const std::vector<int>& lengths, int firstDark = 1, int x0 = 0) {
  std::vector<SKVBSegm> runs;
  int x = x0;
  int dark = firstDark;
  for (int length : lengths) {
    runs.push_back({x, length, dark});
    x += length;
    dark = 1 - dark;
  }
  return runs;
}

// The quotient by 32-bit division where both numbers fit is the 64-bit
// one: at the edges of the 32-bit range, beyond it, and for negative
// numerators (truncated toward zero) and denominators.
TEST(Quotient, IsTheQuotientOfTheSixtyFourBitDivision) {
  const int64_t top = int64_t{UINT32_MAX};
  const int64_t cases[][2] = {{0, 1},       {7, 2},           {1024, 3},       {top, 1},
                              {top, top},   {top - 1, top},   {top + 1, 1},    {top + 1, 2},
                              {top, top + 1}, {int64_t(1) << 40, 3}, {-7, 2},  {-1, top},
                              {7, -2},      {INT64_MAX, top}, {INT64_MIN + 1, 3}};
  for (const auto& c : cases) {
    EXPECT_EQ(kvb_readings::Quotient(c[0], c[1]), c[0] / c[1]) << c[0] << " / " << c[1];
  }
}

TEST(ReadModuleBits, ReadsModulesWithinTheWidestElement) {
  struct Case {
    std::vector<int> lengths;
    int modules, widest, bias;
    uint32_t word;
  };
  const Case cases[] = {
      {{2, 2, 2}, 3, 1, 0, 0x5},     // unit 64, every run 32 units
      {{2, 5, 2}, 3, 1, 0, 0x5},     // span 9, unit 96: 53 units still one bit
      {{2, 5, 2}, 3, 2, 0, 0x9},     // ... two bits once widest is 2
      {{2, 2, 9, 2}, 4, 1, 0, 0x2},  // a run above 2 modules ends the word
      {{2, 2, 2}, 3, 1, 1, 0x5},     // bias moves by a quarter module only
  };
  for (const Case& c : cases) {
    const std::vector<SKVBSegm> runs = Runs(c.lengths);
    EXPECT_EQ(ReadModuleBits(runs.data(), int(runs.size()), 0, int(runs.size()), c.modules, 1,
                             c.widest, c.bias),
              c.word);
  }
}

TEST(ReadModuleBits, BiasMovesRunsAcrossModuleBoundaries) {
  // 10, 20, 10 pixels over 5 modules: 40, 80, 40 units. A negative bias
  // widens the space to 88 units, three modules.
  const std::vector<SKVBSegm> wideSpace = Runs({10, 20, 10});
  EXPECT_EQ(ReadModuleBits(wideSpace.data(), 3, 0, 3, 5, 1, 4, 0), 0x9u);    // 1 00 1
  EXPECT_EQ(ReadModuleBits(wideSpace.data(), 3, 0, 3, 5, 1, 4, 1), 0x9u);    // 48, 72
  EXPECT_EQ(ReadModuleBits(wideSpace.data(), 3, 0, 3, 5, 1, 4, -1), 0x11u);  // 1 000 1
  // 54, 52, 54 units: a positive bias narrows the space to one module.
  const std::vector<SKVBSegm> even = Runs({54, 52, 54});
  EXPECT_EQ(ReadModuleBits(even.data(), 3, 0, 3, 5, 1, 4, 0), 0x33u);  // 11 00 11
  EXPECT_EQ(ReadModuleBits(even.data(), 3, 0, 3, 5, 1, 4, 1), 0x1Bu);  // 11 0 11
}

TEST(ReadModuleBits, ThreeBiasTargetMatchesAgreeWithTheReadings) {
  // Random start patterns (n alternating groups of 1 .. widest modules) and run
  // groups drawn around one of them, with noise, gaps, zero lengths, runs
  // of one colour side by side and groups past the list: bit b x T + t is
  // set exactly when ReadModuleBits with bias 0, +1, -1 reads target t.
  std::mt19937 random(47);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  int matched = 0;
  for (int trial = 0; trial < 30000; ++trial) {
    const int n = uniform(1, 9);
    const int widest = trial % 20 == 0 ? uniform(-1, 5) : uniform(1, 4);
    const int targetCount = uniform(1, 4);
    const std::vector<int> row(static_cast<size_t>(n), 0);
    std::vector<std::vector<int>> groups(static_cast<size_t>(targetCount), row);
    uint32_t targets[4] = {};
    int moduleCount = 0;
    for (int t = 0; t < targetCount; ++t) {
      int bits = 0;
      for (int j = 0; j < n; ++j) {
        const int length = uniform(1, std::min(std::clamp(widest, 1, 4), 32 / n));
        groups[size_t(t)][size_t(j)] = length;
        bits += length;
        for (int m = 0; m < length; ++m) {
          targets[t] = (targets[t] << 1) | (j % 2 == 0 ? 1u : 0u);
        }
      }
      moduleCount = t == 0 ? bits : moduleCount;
    }
    const SKVBBiasTargets prepared = MakeBiasTargets(targets, targetCount, n, widest);
    const bool valid = widest >= 1 && widest <= 4 && n * widest <= 32;
    ASSERT_EQ(prepared.valid, valid);
    // Runs around the first target's groups.
    const int unit = uniform(2, 12);
    const int before = uniform(0, 2);
    std::vector<SKVBSegm> runs;
    int x = uniform(0, 30);
    int dark = before % 2 == 0 ? 1 : 0;
    for (int k = 0; k < before + n + uniform(0, 2); ++k) {
      const int j = k - before;
      const int modules = j >= 0 && j < n ? groups[0][size_t(j)] : uniform(1, 3);
      int length = std::max(0, unit * modules + uniform(-unit / 2, unit / 2));
      if (uniform(0, 40) == 0) {
        length = uniform(0, 1);
      }
      runs.push_back({x, length, dark});
      x += length + (uniform(0, 15) == 0 ? uniform(1, 3) : 0);
      dark = uniform(0, 60) == 0 ? dark : 1 - dark;
    }
    const int count = int(runs.size());
    const int start = trial % 25 == 0 ? uniform(-1, count) : before;
    const int modules = std::max(1, moduleCount + (trial % 7 == 0 ? uniform(-2, 2) : 0));
    const uint32_t mask =
        MatchModuleBitsThreeBiases(runs.data(), count, start, modules, prepared);
    const int biases[3] = {0, 1, -1};
    for (int b = 0; b < 3; ++b) {
      const uint32_t word =
          ReadModuleBits(runs.data(), count, start, n, modules, 1, widest, biases[b]);
      for (int t = 0; t < targetCount; ++t) {
        const bool reads = word == targets[t] && valid;
        ASSERT_EQ(((mask >> (b * targetCount + t)) & 1u) != 0, reads)
            << "trial " << trial << " bias " << biases[b] << " target " << t;
        matched += reads;
      }
    }
  }
  EXPECT_GT(matched, 10000);
}

TEST(ReadModuleBits, ThreeBiasTargetsAreAlternatingGroupsWithinTheWidest) {
  struct Case {
    uint32_t word;
    int n, widest;
    bool valid;
  };
  const Case cases[] = {
      {0x96D, 9, 2, true},     // 1 00 1 0 11 0 11 0 1
      {0x96D, 8, 2, false},    // one group more than runs
      {0x96D, 10, 2, false},   // one group fewer
      {0x96D, 9, 1, false},    // groups of two modules with a widest of one
      {0x96D, 9, 4, false},    // nine runs of four modules would pass 32 bits
      {0x5, 4, 2, false},      // 1 0 1: a fourth run reading no module would still give it
      {0xF, 1, 4, true},       // four modules in one group
      {0xF, 1, 5, false},      // no widest above four
      {0x5, 3, 0, false},
      {0, 1, 2, false},        // no dark module at all
      {KVB_NO_WORD, 1, 4, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MakeBiasTargets(&c.word, 1, c.n, c.widest).valid, c.valid) << std::hex << c.word;
  }
  const uint32_t eleven[11] = {5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5};
  EXPECT_FALSE(MakeBiasTargets(eleven, 11, 3, 2).valid);
  EXPECT_TRUE(MakeBiasTargets(eleven, 10, 3, 2).valid);
  EXPECT_FALSE(MakeBiasTargets(nullptr, 1, 3, 2).valid);
  const std::vector<SKVBSegm> runs = Runs({2, 2, 2});
  EXPECT_EQ(MatchModuleBitsThreeBiases(runs.data(), 3, 0, 3, MakeBiasTargets(eleven, 1, 3, 2)),
            0x7u);
  EXPECT_EQ(MatchModuleBitsThreeBiases(runs.data(), 3, 0, 3, MakeBiasTargets(eleven, 1, 4, 2)),
            0u);
}

TEST(ReadPairSumNibbles, ThreeOffsetTargetMatchesAgreeWithTheReadings) {
  // Random groups (gaps, zero lengths, first runs of either colour, groups
  // past the list, far too many modules) and targets taken from their own
  // readings, some changed in one field, some random: bit o x T + t is set
  // exactly when ReadPairSumNibbles with offset 0, +1, -1 reads target t.
  std::mt19937 random(53);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const int offsets[3] = {0, 1, -1};
  int matched = 0;
  for (int trial = 0; trial < 30000; ++trial) {
    const int n = uniform(2, 9);
    const int count = n + uniform(0, 3);
    const int unit = uniform(1, 12);
    std::vector<SKVBSegm> runs;
    int x = uniform(0, 40);
    int dark = uniform(0, 5) == 0 ? 0 : 1;
    for (int k = 0; k < count; ++k) {
      const int length =
          uniform(0, 30) == 0 ? 0 : std::max(0, unit * uniform(1, 6) + uniform(-unit, unit));
      runs.push_back({x, length, dark});
      x += length + (uniform(0, 8) == 0 ? uniform(1, 3) : 0);
      dark = 1 - dark;
    }
    const int start = trial % 20 == 0 ? uniform(-1, count) : uniform(0, count - n);
    const int modules = trial % 50 == 0 ? uniform(200, 5000) : std::max(1, 3 * n + uniform(-5, 5));
    const int targetCount = uniform(1, 4);
    uint32_t targets[4] = {};
    for (int t = 0; t < targetCount; ++t) {
      const uint32_t fieldsMask = n == 9 ? ~0u : (1u << (4 * (n - 1))) - 1;
      uint32_t word =
          ReadPairSumNibbles(runs.data(), count, start, n, modules, 1, offsets[uniform(0, 2)]);
      if (word == KVB_NO_WORD || uniform(0, 5) == 0) {
        word = uint32_t(random()) & fieldsMask;
      } else if (uniform(0, 3) == 0) {
        word ^= 1u << (4 * uniform(0, n - 2));
      }
      targets[t] = word == KVB_NO_WORD ? 0 : word;
    }
    const SKVBPairSumTargets prepared = MakePairSumTargets(targets, targetCount, n);
    ASSERT_TRUE(prepared.valid);
    const int firstDark = trial % 9 == 0 ? 0 : 1;
    const uint32_t mask =
        MatchPairSumNibblesThreeOffsets(runs.data(), count, start, modules, firstDark, prepared);
    for (int o = 0; o < 3; ++o) {
      const uint32_t word =
          ReadPairSumNibbles(runs.data(), count, start, n, modules, firstDark, offsets[o]);
      for (int t = 0; t < targetCount; ++t) {
        const bool reads = word == targets[t];
        ASSERT_EQ(((mask >> (o * targetCount + t)) & 1u) != 0, reads)
            << "trial " << trial << " offset " << offsets[o] << " target " << t;
        matched += reads;
      }
    }
  }
  EXPECT_GT(matched, 10000);
  // Targets the reading cannot give: bits above the fields, the failed
  // reading's all ones, groups of one run or more than nine.
  const uint32_t above = 0x10000;  // a fifth field behind four
  const uint32_t ones = KVB_NO_WORD;
  const uint32_t small = 0x1234;
  EXPECT_FALSE(MakePairSumTargets(&above, 1, 5).valid);
  EXPECT_TRUE(MakePairSumTargets(&above, 1, 6).valid);
  EXPECT_FALSE(MakePairSumTargets(&ones, 1, 9).valid);
  EXPECT_FALSE(MakePairSumTargets(&small, 1, 1).valid);
  EXPECT_FALSE(MakePairSumTargets(&small, 1, 10).valid);
  EXPECT_FALSE(MakePairSumTargets(nullptr, 1, 5).valid);
}

TEST(MeasuringRoutines, RefuseGroupsTheyCannotRead) {
  const std::vector<SKVBSegm> runs = Runs({2, 2, 2, 2});
  const SKVBSegm* r = runs.data();
  int values[2000] = {};
  int sums[8] = {};
  struct Case {
    const SKVBSegm* runs;
    int count, start, n, modules, firstDark;
  };
  const Case bad[] = {
      {nullptr, 4, 0, 3, 3, 1},  // no list
      {r, 4, 1, 3, 3, 1},        // run 1 is light
      {r, 4, 2, 3, 3, 1},        // group runs past the count
      {r, 4, -1, 3, 3, 0},       // start before the list
      {r, 4, 4, 1, 1, 1},        // start at the count
      {r, 0, 0, 1, 1, 1},        // empty list
      {r, 4, 0, 0, 3, 1},        // no run
      {r, 4, 0, 3, 0, 1},        // no module
  };
  for (const Case& c : bad) {
    EXPECT_EQ(ReadModuleBits(c.runs, c.count, c.start, c.n, c.modules, c.firstDark, 1, 0),
              KVB_NO_WORD);
    EXPECT_EQ(SampleModules(c.runs, c.count, c.start, c.n, c.modules, c.firstDark, values, 0), -1);
    EXPECT_EQ(ReadPairSums(c.runs, c.count, c.start, c.n, c.modules, sums, c.firstDark), -1);
    EXPECT_EQ(ReadInterleavedBits(c.runs, c.count, c.start, c.n, c.modules, c.firstDark, 2),
              KVB_NO_WORD);
    EXPECT_EQ(ReadPairSumNibbles(c.runs, c.count, c.start, c.n, c.modules, c.firstDark, 0),
              KVB_NO_WORD);
  }
  EXPECT_EQ(SampleModules(r, 4, 0, 3, 3, 1, nullptr, 0), -1);
  EXPECT_EQ(ReadPairSums(r, 4, 0, 3, 3, nullptr, 1), -1);
  // A group of one pixel over many modules has no measurable unit.
  const std::vector<SKVBSegm> tiny = Runs({1});
  EXPECT_EQ(ReadModuleBits(tiny.data(), 1, 0, 1, 2000, 1, 1, 0), KVB_NO_WORD);
  EXPECT_EQ(ReadPairSumNibbles(tiny.data(), 1, 0, 1, 2000, 1, 0), KVB_NO_WORD);
  EXPECT_EQ(SampleModules(tiny.data(), 1, 0, 1, 2000, 1, values, 0), -1);
  EXPECT_EQ(ReadPairSums(tiny.data(), 1, 0, 1, 2000, sums, 1), -1);
  // A reading in the middle of a list must not need the runs before it.
  EXPECT_EQ(ReadModuleBits(r + 2, 2, 0, 2, 2, 1, 1, 0), 0x2u);
}

TEST(SampleModules, MeasuresEachWindowsCoverage) {
  int values[4];
  // Bar exactly one window, then a window half bar half space, then a space.
  const std::vector<SKVBSegm> runs = Runs({10, 5, 5, 10}, 1, 100);  // 3 windows of 10
  ASSERT_EQ(SampleModules(runs.data(), 4, 0, 4, 3, 1, values, 0), 0);
  EXPECT_EQ(values[0], 32);
  EXPECT_EQ(values[1], 0);
  EXPECT_EQ(values[2], -32);
  ASSERT_EQ(SampleModules(runs.data(), 4, 0, 4, 3, 1, values, 1), 0);
  EXPECT_EQ(values[0], 32);  // clamped
  EXPECT_EQ(values[1], 8);
  EXPECT_EQ(values[2], -24);
  ASSERT_EQ(SampleModules(runs.data(), 4, 0, 4, 3, 1, values, -1), 0);
  EXPECT_EQ(values[0], 24);
  EXPECT_EQ(values[1], -8);
  EXPECT_EQ(values[2], -32);

  // A window of 10 made of 3 dark, 3 light and 4 dark pixels.
  const std::vector<SKVBSegm> narrow = Runs({3, 3, 4, 10});
  ASSERT_EQ(SampleModules(narrow.data(), 4, 0, 4, 2, 1, values, 0), 0);
  EXPECT_EQ(values[0], 12);
  EXPECT_EQ(values[1], -32);
}

TEST(SampleModules, CountsOnlyTheRunsOwnPixelsAcrossAGap) {
  // Runs of a sloped line with 4 skipped samples between them: the gap adds
  // nothing to the window it falls in.
  const std::vector<SKVBSegm> runs = {{0, 6, 1}, {10, 10, 0}};
  int values[2];
  ASSERT_EQ(SampleModules(runs.data(), 2, 0, 2, 2, 1, values, 0), 0);
  EXPECT_EQ(values[0], 19);   // 6 dark of 10
  EXPECT_EQ(values[1], -32);  // 10 light
}

TEST(SampleModules, ThreeBiasesAtOnceSampleAsEachBiasAlone) {
  // Values beyond the clamp either way, and groups the sampling refuses.
  std::mt19937 random(43);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  for (int trial = 0; trial < 5000; ++trial) {
    const int count = uniform(1, 11);
    std::vector<int> lengths;
    for (int k = 0; k < count; ++k) lengths.push_back(uniform(0, 30));
    const std::vector<SKVBSegm> runs = Runs(lengths, uniform(0, 1));
    const int start = uniform(-1, count);
    const int n = uniform(0, 10);
    const int modules = uniform(0, 16);
    const int firstDark = uniform(0, 1);
    int all[48];
    const int status =
        SampleModulesThreeBiases(runs.data(), count, start, n, modules, firstDark, all);
    int one[16];
    for (const int bias : {0, 1, -1}) {
      ASSERT_EQ(SampleModules(runs.data(), count, start, n, modules, firstDark, one, bias), status)
          << "trial " << trial;
      const int* three = all + (bias == 0 ? 0 : (bias > 0 ? modules : 2 * modules));
      for (int k = 0; status == 0 && k < modules; ++k) {
        ASSERT_EQ(three[k], one[k]) << "trial " << trial << " bias " << bias << " module " << k;
      }
    }
  }
}

TEST(MatchModuleBits, DistanceFromAPattern) {
  int values[7] = {32, 32, 32, 32, 32, 32, 32};
  EXPECT_EQ(MatchModuleBits(values, 7, 0x7F), 0);
  values[3] = -9;
  EXPECT_EQ(MatchModuleBits(values, 7, 0x7F), -1);
  values[3] = -8;
  EXPECT_EQ(MatchModuleBits(values, 7, 0x7F), 40);
  const int mixed[3] = {-32, 32, -20};
  EXPECT_EQ(MatchModuleBits(mixed, 3, 0x2), 12);
  EXPECT_EQ(MatchModuleBits(mixed, 3, 0x5), -1);
  EXPECT_EQ(MatchModuleBits(nullptr, 3, 0x2), -1);
}

TEST(MatchModuleBits, CountsThatDoNotFitTheBitWordAreRefused) {
  int values[40];
  std::fill(std::begin(values), std::end(values), 32);
  EXPECT_EQ(MatchModuleBits(values, 32, 0xFFFFFFFFu), 0);
  EXPECT_EQ(MatchModuleBits(values, 33, 0xFFFFFFFFu), -1);
  EXPECT_EQ(MatchModuleBits(values, 40, 0xFFFFFFFFu), -1);
  EXPECT_EQ(MatchModuleBits(values, 0, 0x0u), -1);
  EXPECT_EQ(MatchModuleBits(values, -3, 0x0u), -1);
}

// Prepared values match every word as the module-by-module definition does:
// random values around the +-8 limits, module counts up to 32, words with
// bits above the module count (which no module reads).
TEST(MatchModuleBits, PreparedValuesMatchAsEachModuleDoes) {
  const auto byModule = [](const int* values, int n, uint32_t bits) {
    int sum = 0;
    for (int m = 0; m < n; ++m) {
      const bool dark = ((bits >> (n - 1 - m)) & 1u) != 0;
      if (dark ? values[m] < -8 : values[m] > 8) return -1;
      sum += dark ? -values[m] : values[m];
    }
    return 32 * n + sum;
  };
  std::mt19937 random(11);
  std::uniform_int_distribution<int> value(-12, 12);
  std::uniform_int_distribution<uint32_t> word;
  int matches = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = 1 + trial % 32;
    int values[32];
    for (int m = 0; m < n; ++m) values[m] = value(random);
    const SKVBModuleMatch prepared = PrepareModuleMatch(values, n);
    for (int k = 0; k < 8; ++k) {
      // Words that agree with the values' signs where the values are clear,
      // so that matches are common, and random words.
      uint32_t bits = word(random);
      if (k % 2 == 0) {
        for (int m = 0; m < n; ++m) {
          const uint32_t bit = 1u << (n - 1 - m);
          bits = values[m] > 8 ? bits | bit : (values[m] < -8 ? bits & ~bit : bits);
        }
      }
      const int expected = byModule(values, n, bits);
      matches += expected >= 0;
      EXPECT_EQ(MatchPreparedBits(prepared, bits), expected) << trial << " " << bits;
      EXPECT_EQ(MatchModuleBits(values, n, bits), expected) << trial << " " << bits;
    }
  }
  EXPECT_GT(matches, 10000);
  EXPECT_EQ(MatchPreparedBits(PrepareModuleMatch(nullptr, 3), 0x2), -1);
  int one[1] = {0};
  EXPECT_EQ(MatchPreparedBits(PrepareModuleMatch(one, 33), 0x2), -1);
}

// The early-exit match agrees with sampling every module and matching the
// values: random groups near the QR finder's 1:1:3:1:1 shape and loose
// random ones, contiguous or with skipped samples between runs (sloped
// lines), across module counts and words; refused groups are refused.
TEST(ModulesMatchBits, AgreesWithSampledModulesMatchedToTheBits) {
  std::mt19937 random(29);
  std::uniform_int_distribution<int> coin(0, 3);
  int matches = 0;
  int biasedMatches = 0;
  for (int trial = 0; trial < 30000; ++trial) {
    const bool finderLike = trial % 2 == 0;
    const int n = finderLike ? 5 : 1 + int(random() % 9);
    const int modules = finderLike ? 7 : 1 + int(random() % 32);
    const uint32_t bits = finderLike ? 0x5Du : uint32_t(random());
    const int unit = 1 + int(random() % 9);
    std::vector<SKVBSegm> runs;
    int x = int(random() % 50);
    int dark = coin(random) == 0 ? 0 : 1;  // a light first run is refused
    for (int k = 0; k < n; ++k) {
      const int ideal = finderLike ? (k == 2 ? 3 : 1) * unit : unit;
      const int length = std::max(1, ideal + int(random() % (unit + 1)) - unit / 2);
      runs.push_back({x, length, dark});
      x += length + (coin(random) == 0 ? int(random() % 3) : 0);
      dark = 1 - dark;
    }
    int values[32];
    const bool sampled =
        SampleModules(runs.data(), n, 0, n, modules, 1, values, 0) == 0;
    const bool expected = sampled && MatchModuleBits(values, modules, bits) >= 0;
    matches += expected;
    EXPECT_EQ(ModulesMatchBits(runs.data(), n, 0, n, modules, 1, bits), expected)
        << trial;
    // With ink spread either way (only the bias's sign counts).
    const int bias = (trial % 2 == 0 ? 1 : -1) * (1 + int(trial % 3));
    const bool biased = SampleModules(runs.data(), n, 0, n, modules, 1, values, bias) == 0 &&
                        MatchModuleBits(values, modules, bits) >= 0;
    biasedMatches += biased != expected;
    EXPECT_EQ(ModulesMatchBits(runs.data(), n, 0, n, modules, 1, bits, bias), biased)
        << trial << " bias " << bias;
  }
  EXPECT_GT(matches, 1000);
  // The bias changes the verdict often enough to be seen.
  EXPECT_GT(biasedMatches, 1000);
  const std::vector<SKVBSegm> finder = Runs({2, 2, 6, 2, 2});
  EXPECT_TRUE(ModulesMatchBits(finder.data(), 5, 0, 5, 7, 1, 0x5D));
  EXPECT_FALSE(ModulesMatchBits(finder.data(), 5, 0, 5, 7, 1, 0x7F));
  EXPECT_FALSE(ModulesMatchBits(finder.data(), 5, 1, 4, 6, 1, 0x2F));  // light first run
  EXPECT_FALSE(ModulesMatchBits(finder.data(), 5, 0, 5, 33, 1, 0x5D));
  EXPECT_FALSE(ModulesMatchBits(nullptr, 5, 0, 5, 7, 1, 0x5D));
}

TEST(ModulesMatchBits, AnyOfSeveralPatternsAgreesWithTheSampledModules) {
  // Random groups against one to four random patterns that share their
  // first modules now and then: true exactly when the sampled modules
  // match one of them.
  std::mt19937 random(43);
  int matches = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = 1 + int(random() % 8);
    const int modules = 1 + int(random() % 16);
    const int unit = 1 + int(random() % 9);
    const int bias = int(random() % 3) - 1;
    std::vector<SKVBSegm> runs;
    int x = 0;
    for (int k = 0; k < n; ++k) {
      const int length = std::max(1, unit * (1 + int(random() % 3)) - int(random() % unit));
      runs.push_back({x, length, (k + 1) % 2});
      x += length;
    }
    uint32_t patterns[4];
    const int patternCount = 1 + int(random() % 4);
    for (int p = 0; p < patternCount; ++p) {
      patterns[p] = p > 0 && random() % 2 == 0 ? patterns[0] ^ (1u << (random() % 4))
                                                : uint32_t(random());
    }
    int values[16];
    bool expected = SampleModules(runs.data(), n, 0, n, modules, 1, values, bias) == 0;
    bool any = false;
    for (int p = 0; p < patternCount && expected; ++p) {
      any |= MatchModuleBits(values, modules, patterns[p]) >= 0;
    }
    expected = expected && any;
    matches += expected;
    ASSERT_EQ(ModulesMatchAnyBits(runs.data(), n, 0, n, modules, 1, patterns, patternCount, bias),
              expected)
        << "trial " << trial;
  }
  EXPECT_GT(matches, 2000);
  const std::vector<SKVBSegm> finder = Runs({2, 2, 6, 2, 2});
  const uint32_t none[1] = {0x5D};
  EXPECT_FALSE(ModulesMatchAnyBits(finder.data(), 5, 0, 5, 7, 1, none, 0));
}

TEST(ModulesMatchBits, AWideFirstRunAgreesWithTheSampledModules) {
  // Groups whose first run (dark or light) covers up to every window, some
  // ending exactly on a window's end, against patterns whose first modules
  // are mostly of its colour, with each bias: true exactly when the sampled
  // modules match one of them.
  std::mt19937 random(47);
  int matches = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int n = 1 + int(random() % 9);
    const int modules = 1 + int(random() % 32);
    const int firstDark = int(random() % 2);
    const int unit = 1 + int(random() % 6);
    const int bias = int(random() % 3) - 1;
    std::vector<SKVBSegm> runs;
    const int wide = 1 + int(random() % modules);
    int x = int(random() % 20);
    for (int k = 0; k < n; ++k) {
      const int length = k == 0 ? wide * unit + (random() % 2 == 0 ? 0 : int(random() % unit))
                                : std::max(1, unit * (1 + int(random() % 3)) - int(random() % unit));
      runs.push_back({x, length, (k + firstDark) % 2});
      x += length + (random() % 8 == 0 ? 1 : 0);
    }
    const uint32_t top = (wide == 32 ? ~0u : (1u << wide) - 1) << (modules - wide);
    uint32_t patterns[3];
    const int patternCount = 1 + int(random() % 3);
    for (int p = 0; p < patternCount; ++p) {
      const uint32_t word = uint32_t(random());
      patterns[p] = random() % 4 == 0 ? word : (firstDark != 0 ? word | top : word & ~top);
      if (random() % 4 == 0) patterns[p] ^= 1u << (random() % 32);
    }
    int values[32];
    bool expected = SampleModules(runs.data(), n, 0, n, modules, firstDark, values, bias) == 0;
    bool any = false;
    for (int p = 0; p < patternCount && expected; ++p) {
      any |= MatchModuleBits(values, modules, patterns[p]) >= 0;
    }
    expected = expected && any;
    matches += expected;
    ASSERT_EQ(ModulesMatchAnyBits(runs.data(), n, 0, n, modules, firstDark, patterns,
                                  patternCount, bias),
              expected)
        << "trial " << trial;
  }
  EXPECT_GT(matches, 2000);
  EXPECT_LT(matches, 18000);
}

TEST(PairReadings, RoundPairSumsFromSeventeenThirtySeconds) {
  // span 128 over 4 modules: a pixel is one unit.
  const std::vector<SKVBSegm> lower = Runs({20, 28, 80});
  const std::vector<SKVBSegm> upper = Runs({21, 28, 79});
  int sums[2];
  ASSERT_EQ(ReadPairSums(lower.data(), 3, 0, 3, 4, sums, 1), 0);
  EXPECT_EQ(sums[0], 48);
  EXPECT_EQ(sums[1], 108);
  EXPECT_EQ(ReadPairSumNibbles(lower.data(), 3, 0, 3, 4, 1, 0), 0x13u);
  EXPECT_EQ(ReadPairSumNibbles(upper.data(), 3, 0, 3, 4, 1, 0), 0x23u);
  EXPECT_EQ(ReadPairSumNibbles(lower.data(), 3, 0, 3, 4, 1, 1), 0x23u);
  EXPECT_EQ(ReadPairSumNibbles(upper.data(), 3, 0, 3, 4, 1, -1), 0x13u);
}

TEST(PairReadings, SeveralOffsetsAtOnceReadAsEachOffsetAlone) {
  std::mt19937 random(41);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const int offsets[4] = {0, 1, -1, 7};
  for (int trial = 0; trial < 5000; ++trial) {
    const int count = uniform(1, 11);
    std::vector<int> lengths;
    for (int k = 0; k < count; ++k) lengths.push_back(uniform(0, 30));
    const std::vector<SKVBSegm> runs = Runs(lengths);
    const int start = uniform(-1, count);
    const int n = uniform(0, 10);
    const int modules = uniform(0, 40);
    const int used = uniform(0, 4);
    uint32_t words[4] = {1, 2, 3, 4};
    ReadPairSumNibblesWithOffsets(runs.data(), count, start, n, modules, 1, offsets, used, words);
    for (int o = 0; o < 4; ++o) {
      const uint32_t expected =
          o < used ? ReadPairSumNibbles(runs.data(), count, start, n, modules, 1, offsets[o])
                   : uint32_t(o + 1);
      ASSERT_EQ(words[o], expected) << "trial " << trial << " offset " << offsets[o];
    }
  }
}

TEST(PairReadings, PairSumWordHoldsAtMostEightFields) {
  // Runs of one module each: every pair sum reads 2.
  const std::vector<SKVBSegm> runs = Runs(std::vector<int>(12, 10));
  EXPECT_EQ(ReadPairSumNibbles(runs.data(), 12, 0, 9, 9, 1, 0), 0x22222222u);
  EXPECT_EQ(ReadPairSumNibbles(runs.data(), 12, 0, 10, 10, 1, 0), KVB_NO_WORD);
  EXPECT_EQ(ReadPairSumNibbles(runs.data(), 12, 0, 12, 12, 1, 0), KVB_NO_WORD);
}

TEST(ReadInterleavedBits, ReadsEverySecondRunAgainstItsOwnWidth) {
  // Bars 2, 4, 2, 2, 4 with spaces of any width between them.
  const std::vector<SKVBSegm> runs = Runs({2, 9, 4, 1, 2, 7, 2, 3, 4});
  EXPECT_EQ(ReadInterleavedBits(runs.data(), 9, 0, 5, 7, 1, 2), 0x4Bu);  // 1 00 1 0 11
  EXPECT_EQ(ReadInterleavedBits(runs.data(), 9, 0, 5, 7, 1, 1), 0x15u);  // 1 0 1 0 1
  // Elements beyond the list are not read.
  EXPECT_EQ(ReadInterleavedBits(runs.data(), 5, 0, 5, 4, 1, 2), 0x9u);  // 2, 4, 2 over 4
}

}  // namespace
