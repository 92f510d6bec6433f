// Which runs of the Data Matrix edge scans may open a segment, against the
// rule restated plainly: links between overlapping runs of neighbouring
// lines with the tracked edge within 5, each run's longest chain of links
// walked out, and for each run of line q a search of the runs it reaches
// over links between lines q and later for one that starts a long chain.
#include "CKVBDatamatrixRunReach.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <vector>

#include "KVBDatamatrixScan.h"

namespace {

using Lines = std::vector<std::vector<int32_t>>;

// The flags of every run, in line order, for both scans.
std::vector<uint8_t> RestatedFlags(const Lines& lines) {
  struct SRun {
    int first, end, line;
  };
  std::vector<SRun> runs;
  for (size_t q = 0; q < lines.size(); ++q) {
    for (size_t j = 0; j < lines[q].size(); j += 2) runs.push_back({lines[q][j], lines[q][j + 1], int(q)});
  }
  const size_t n = runs.size();
  std::vector<uint8_t> flags(n, 0);
  for (int scan = 0; scan < 2; ++scan) {
    const auto linked = [&](const SRun& a, const SRun& b) {
      const int edge = scan == 0 ? std::abs(a.first - b.first) : std::abs(a.end - b.end);
      return b.line == a.line + 1 && a.first <= b.end && a.end >= b.first && edge <= 5;
    };
    std::vector<int> chain(n, 1);
    for (size_t i = n; i-- > 0;) {
      for (size_t k = i + 1; k < n; ++k) {
        if (linked(runs[i], runs[k])) chain[i] = std::max(chain[i], chain[k] + 1);
      }
    }
    for (size_t i = 0; i < n; ++i) {
      std::vector<bool> seen(n, false);
      std::vector<size_t> todo{i};
      seen[i] = true;
      bool longChain = false;
      while (!todo.empty()) {
        const size_t a = todo.back();
        todo.pop_back();
        longChain = longChain || chain[a] >= 18;  // a segment of 17 extensions
        for (size_t b = 0; b < n; ++b) {
          if (!seen[b] && runs[b].line >= runs[i].line && (linked(runs[a], runs[b]) || linked(runs[b], runs[a]))) {
            seen[b] = true;
            todo.push_back(b);
          }
        }
      }
      if (longChain) flags[i] |= scan == 0 ? CKVBDatamatrixRunReach::kStartEdges : CKVBDatamatrixRunReach::kEndEdges;
    }
  }
  return flags;
}

std::vector<uint8_t> AnalysedFlags(CKVBDatamatrixRunReach& reach, const Lines& lines) {
  std::vector<int32_t> runs;
  std::vector<size_t> starts{0};
  for (const std::vector<int32_t>& line : lines) {
    runs.insert(runs.end(), line.begin(), line.end());
    starts.push_back(runs.size());
  }
  reach.Analyse(runs.data(), starts.data(), int(lines.size()));
  return std::vector<uint8_t>(reach.Opens(), reach.Opens() + runs.size() / 2);
}

// The dark runs of each row of a w x h picture (1 dark).
Lines RowRuns(const std::vector<uint8_t>& dark, int w, int h) {
  Lines lines(static_cast<size_t>(h));
  std::vector<uint8_t> row(static_cast<size_t>(w));
  std::vector<uint64_t> bits(size_t(w + 63) / 64);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) row[size_t(x)] = dark[size_t(y) * size_t(w) + size_t(x)] != 0 ? 0 : 255;
    kvb_dm_scan::PackDark(row.data(), w, bits.data());
    kvb_dm_scan::CollectDarkRuns(bits.data(), w, lines[size_t(y)]);
  }
  return lines;
}

// Bars of chosen heights: a chain of 17 runs opens nothing, one of 18
// opens its top run only (the runs below start shorter chains and reach
// nothing longer over the lines from theirs on). A fork: a short run that
// meets a long chain's first run only through a run of the next line
// opens as that chain does, while the run it meets it through does not.
TEST(DatamatrixRunReach, ChainsOfSeventeenAndEighteenRuns) {
  constexpr uint8_t kBoth = CKVBDatamatrixRunReach::kStartEdges | CKVBDatamatrixRunReach::kEndEdges;
  CKVBDatamatrixRunReach reach;
  const auto bar = [](int height) {
    Lines lines(static_cast<size_t>(height) + 2);
    for (int y = 1; y <= height; ++y) lines[size_t(y)] = {10, 14};
    return lines;
  };
  EXPECT_EQ(AnalysedFlags(reach, bar(17)), std::vector<uint8_t>(17, 0));
  std::vector<uint8_t> expected(18, 0);
  expected[0] = kBoth;
  EXPECT_EQ(AnalysedFlags(reach, bar(18)), expected);

  // Line 0: a short run s and a run z; line 1: y under both, and the
  // first run of a bar of 17 under z alone (starts within 5 of z's).
  Lines fork{{1, 4, 6, 12}, {4, 7, 9, 11}};
  for (int k = 0; k < 16; ++k) fork.push_back({9, 11});
  const std::vector<uint8_t> flags = AnalysedFlags(reach, fork);
  EXPECT_EQ(flags, RestatedFlags(fork));
  EXPECT_NE(flags[0] & CKVBDatamatrixRunReach::kStartEdges, 0) << "s meets z through y";
  EXPECT_NE(flags[1] & CKVBDatamatrixRunReach::kStartEdges, 0) << "z starts a chain of 18";
  EXPECT_EQ(flags[2] & CKVBDatamatrixRunReach::kStartEdges, 0) << "from line 1 on, y meets no long chain";

  EXPECT_EQ(AnalysedFlags(reach, Lines{}), std::vector<uint8_t>{});
  EXPECT_EQ(AnalysedFlags(reach, Lines(5)), std::vector<uint8_t>{});
}

// Random pictures of bars, slanted strokes and specks: tall and short
// parts side by side, parts that join below a run's line, lines of no run.
TEST(DatamatrixRunReach, MatchesTheRestatedRule) {
  std::mt19937 random(8);
  CKVBDatamatrixRunReach reach;  // reused, as the scans reuse it
  const struct {
    int w, h, strokes, specks;
  } cases[] = {{1, 1, 0, 1}, {3, 40, 2, 3}, {40, 3, 6, 10}, {70, 60, 12, 40},
               {64, 90, 25, 100}, {129, 50, 30, 300}, {50, 120, 8, 0}};
  long opened = 0, closed = 0;
  for (const auto& c : cases) {
    for (int trial = 0; trial < 6; ++trial) {
      std::vector<uint8_t> dark(size_t(c.w) * size_t(c.h), 0);
      const auto set = [&](int x, int y) {
        if (x >= 0 && x < c.w && y >= 0 && y < c.h) dark[size_t(y) * size_t(c.w) + size_t(x)] = 1;
      };
      for (int s = 0; s < c.strokes; ++s) {
        const int x0 = int(random() % unsigned(c.w)), y0 = int(random() % unsigned(c.h));
        const int width = 1 + int(random() % 6), height = 1 + int(random() % 40);
        const int slant = int(random() % 7) - 3;  // columns moved every four rows
        for (int y = 0; y < height; ++y) {
          for (int x = 0; x < width; ++x) set(x0 + x + slant * y / 4, y0 + y);
        }
      }
      for (int s = 0; s < c.specks; ++s) set(int(random() % unsigned(c.w)), int(random() % unsigned(c.h)));
      const Lines lines = RowRuns(dark, c.w, c.h);
      const std::vector<uint8_t> expected = RestatedFlags(lines);
      ASSERT_EQ(AnalysedFlags(reach, lines), expected) << c.w << "x" << c.h << " trial " << trial;
      for (const uint8_t f : expected) {
        opened += f != 0 ? 1 : 0;
        closed += f != 3 ? 1 : 0;
      }
    }
  }
  // Both kinds of run were there.
  EXPECT_GT(opened, 100);
  EXPECT_GT(closed, 100);
}

}  // namespace
