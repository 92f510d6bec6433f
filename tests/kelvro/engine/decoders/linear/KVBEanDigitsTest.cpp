#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "KVBEanDigits.h"
#include "KVBModuleReadings.h"
#include "LinearTestRuns.h"

namespace {

// Four runs of a digit, first light, from pixel 0.
std::vector<SKVBSegm> Digit(int light1, int dark1, int light2, int dark2) {
  return {{0, light1, 0},
          {light1, dark1, 1},
          {light1 + dark1, light2, 0},
          {light1 + dark1 + light2, dark2, 1}};
}

SKVBEanDigitMatch Match(const std::vector<SKVBSegm>& runs, KVBEanSets sets, KVBEanTies ties,
                        int bias = 0) {
  SKVBEanDigitMatch m;
  EXPECT_TRUE(ReadEanDigit(runs.data(), int(runs.size()), 0, bias, sets, ties, &m));
  return m;
}

TEST(ReadEanDigit, ReadsEveryDigitInEverySet) {
  for (int digit = 0; digit < 10; ++digit) {
    for (int width = 1; width <= 3; ++width) {
      const std::string words[3] = {testruns::EanSetA(digit), testruns::EanSetB(digit),
                                    testruns::EanSetC(digit)};
      for (int set = 0; set < 3; ++set) {
        const std::vector<SKVBSegm> runs = testruns::FromModules(words[set], width, 0);
        const KVBEanSets sets = set == 2 ? KVBEanSets::Right : KVBEanSets::Left;
        for (KVBEanTies ties : {KVBEanTies::LaterWins, KVBEanTies::SetBWins}) {
          const SKVBEanDigitMatch m = Match(runs, sets, ties);
          EXPECT_EQ(m.best, digit) << words[set];
          EXPECT_EQ(m.bestSetA, set == 0 ? 1 : 0) << words[set];
        }
      }
    }
  }
}

TEST(ReadEanDigit, TieRules) {
  // Module 4 half dark: set A 0 (0001101) and set B 8 (0001001) are equally
  // near; so are set B 0 (0100111) and set A 4 (0100011).
  const std::vector<SKVBSegm> a0b8 = Digit(6, 3, 3, 2);
  const std::vector<SKVBSegm> b0a4 = Digit(2, 2, 5, 5);

  // The later candidate wins and the former best becomes the runner-up.
  SKVBEanDigitMatch m = Match(a0b8, KVBEanSets::Left, KVBEanTies::LaterWins);
  EXPECT_EQ(m.best, 8);
  EXPECT_EQ(m.bestSetA, 0);
  EXPECT_EQ(m.second, 0);
  EXPECT_EQ(m.secondSetA, 1);
  m = Match(b0a4, KVBEanSets::Left, KVBEanTies::LaterWins);
  EXPECT_EQ(m.best, 4);
  EXPECT_EQ(m.bestSetA, 1);
  EXPECT_EQ(m.second, 0);
  EXPECT_EQ(m.secondSetA, 0);

  // Set B wins a tie and clears the runner-up; a set A word as near as a set
  // B best becomes the runner-up with the tie mark.
  m = Match(a0b8, KVBEanSets::Left, KVBEanTies::SetBWins);
  EXPECT_EQ(m.best, 8);
  EXPECT_EQ(m.bestSetA, 0);
  EXPECT_EQ(m.second, -1);
  EXPECT_EQ(m.tie, -1);
  m = Match(b0a4, KVBEanSets::Left, KVBEanTies::SetBWins);
  EXPECT_EQ(m.best, 0);
  EXPECT_EQ(m.bestSetA, 0);
  EXPECT_EQ(m.second, 4);
  EXPECT_EQ(m.secondSetA, 1);
  EXPECT_EQ(m.tie, 1);
}

TEST(ReadEanDigit, NoDigitFromRunsItCannotMeasure) {
  const std::vector<SKVBSegm> runs = Digit(6, 4, 2, 2);  // set A 0 at 2 pixels a module
  SKVBEanDigitMatch m;
  EXPECT_TRUE(ReadEanDigit(runs.data(), 4, 0, 0, KVBEanSets::Left, KVBEanTies::SetBWins, &m));
  // Runs past the list, a first run of the wrong colour, no runs, no output.
  EXPECT_FALSE(ReadEanDigit(runs.data(), 3, 0, 0, KVBEanSets::Left, KVBEanTies::SetBWins, &m));
  EXPECT_EQ(m.best, -1);
  EXPECT_FALSE(ReadEanDigit(runs.data(), 4, 1, 0, KVBEanSets::Left, KVBEanTies::SetBWins, &m));
  EXPECT_FALSE(ReadEanDigit(runs.data(), 4, 0, 0, KVBEanSets::Right, KVBEanTies::LaterWins, &m));
  EXPECT_FALSE(ReadEanDigit(nullptr, 4, 0, 0, KVBEanSets::Left, KVBEanTies::SetBWins, &m));
  EXPECT_FALSE(ReadEanDigit(runs.data(), 4, 0, 0, KVBEanSets::Left, KVBEanTies::SetBWins, nullptr));
  // Runs that contradict every word by more than a quarter module.
  const std::vector<SKVBSegm> wide = Digit(2, 10, 1, 1);
  EXPECT_FALSE(ReadEanDigit(wide.data(), 4, 0, 0, KVBEanSets::Left, KVBEanTies::SetBWins, &m));
}

// The guard test gives what the guard's module-bit word gives, at the edges
// of a run's one and two modules and on lines whose runs leave gaps or lie
// outside the list.
TEST(IsEanGuard, AgreesWithTheGuardWord) {
  const auto word = [](const std::vector<SKVBSegm>& runs, int i) {
    return ReadModuleBits(runs.data(), int(runs.size()), i, 3, 3, 1, 1, 0) == 0x5;
  };
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length(0, 40);
  std::uniform_int_distribution<int> gap(0, 3);
  int guards = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    std::vector<SKVBSegm> runs;
    int32_t x = 0;
    const int dark = trial % 3 == 0 ? 0 : 1;
    for (int k = 0; k < 5; ++k) {
      // Sloped lines leave gaps between runs; zero-length runs test the
      // lower edge.
      x += trial % 2 == 0 ? 0 : gap(random);
      runs.push_back({x, length(random), (k + dark) % 2});
      x += runs.back().length;
    }
    for (int i = -1; i <= 5; ++i) {
      guards += word(runs, i);
      EXPECT_EQ(IsEanGuard(runs.data(), int(runs.size()), i), word(runs, i))
          << "trial " << trial << " run " << i;
    }
  }
  EXPECT_GT(guards, 1000);
  // A space of 12 pixels between bars of 3 measures exactly two modules
  // (64 units); one of 13 measures 65 and breaks the word.
  const std::vector<SKVBSegm> twoModules = {{0, 3, 1}, {3, 12, 0}, {15, 3, 1}};
  const std::vector<SKVBSegm> beyond = {{0, 3, 1}, {3, 13, 0}, {16, 3, 1}};
  EXPECT_TRUE(IsEanGuard(twoModules.data(), 3, 0));
  EXPECT_FALSE(IsEanGuard(beyond.data(), 3, 0));
  EXPECT_FALSE(IsEanGuard(nullptr, 3, 0));
}

TEST(EanCheckDigit, WeighsThreeNextToTheCheckDigit) {
  const int ean13[12] = {5, 9, 0, 1, 2, 3, 4, 1, 2, 3, 4, 5};  // 5901234123457
  EXPECT_EQ(EanCheckDigit(ean13, 12), 7);
  const int ean8[7] = {5, 5, 1, 2, 3, 4, 5};  // 55123457
  EXPECT_EQ(EanCheckDigit(ean8, 7), 7);
  const int upca[11] = {0, 3, 6, 0, 0, 0, 2, 9, 1, 4, 5};  // 036000291452
  EXPECT_EQ(EanCheckDigit(upca, 11), 2);
}

}  // namespace
