#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <set>
#include <tuple>
#include <utility>
#include <vector>

#include "CKVBQrCode.h"
#include "KVBModuleReadings.h"
#include "KVBRuns.h"
#include "MaskFixtures.h"
#include "QrFixtures.h"
#include "QrTestReader.h"

namespace {

constexpr int D = 1;  // dark
constexpr int L = 0;  // light

// Runs of the given colours and widths from x = 0.
std::vector<SKVBSegm> MakeRuns(int firstDark, const std::vector<int>& widths) {
  std::vector<SKVBSegm> runs;
  int x = 0;
  int dark = firstDark;
  for (int w : widths) {
    runs.push_back({x, w, dark});
    x += w;
    dark ^= 1;
  }
  return runs;
}

TEST(CKVBQrCodeFinder, FinderInRunsAtOneToSixPixelsPerModule) {
  for (int s = 1; s <= 6; ++s) {
    // A light lead, the finder 1:1:3:1:1, a light gap, a bar.
    const auto runs = MakeRuns(L, {7, s, s, 3 * s, s, s, 4, 2});
    CKVBQrCode code;
    int next = -1;
    ASSERT_EQ(code.FindFinderInRuns(runs.data(), int(runs.size()), 0, &next, 33), 1) << s;
    EXPECT_EQ(next, 6);
    EXPECT_EQ(code.GetFinderHit().line, 33);
    EXPECT_EQ(code.GetFinderHit().start, 7);
    EXPECT_EQ(code.GetFinderHit().end, 7 + 7 * s);
    const CKVBSerie* hit = code.GetSerie();
    EXPECT_EQ(hit->m_type, 0x80000u);
    EXPECT_EQ(std::u16string(hit->m_name), u"QRCODE");
    EXPECT_EQ(std::u16string(hit->GetText()), u"F");
    EXPECT_EQ(hit->m_xMin, 7);
    EXPECT_EQ(hit->m_xMax, 7 + 7 * s);
    EXPECT_EQ(hit->m_yMin, 33);
    EXPECT_EQ(hit->m_yMax, 33);
    ASSERT_EQ(hit->m_symbols.GetCount(), 1);
    EXPECT_EQ(hit->m_symbols.GetItems()[0].character, 'F');
  }
}

TEST(CKVBQrCodeFinder, FinderInRunsRefusals) {
  struct Case {
    const char* what;
    std::vector<SKVBSegm> runs;
    int start;
    int next;
  };
  const Case cases[] = {
      {"1:1:1:1:1 (the middle comes out light)", MakeRuns(L, {5, 4, 4, 4, 4, 4, 5}), 0, 3},
      {"a light run first", MakeRuns(L, {3, 3, 9, 3, 3, 3}), 0, 2},
      {"four runs", MakeRuns(D, {2, 2, 6, 2}), 0, 0},
      {"fewer than five runs after the start", MakeRuns(L, {5, 2, 2, 6, 2, 2, 5}), 3, 3},
      {"1:2:1:2:1", MakeRuns(D, {3, 6, 3, 6, 3}), 0, 1},
  };
  for (const Case& c : cases) {
    CKVBQrCode code;
    int next = -1;
    EXPECT_EQ(code.FindFinderInRuns(c.runs.data(), int(c.runs.size()), c.start, &next, 0), 0)
        << c.what;
    EXPECT_EQ(next, c.next) << c.what;
  }
  CKVBQrCode code;
  int next = -1;
  EXPECT_EQ(code.FindFinderInRuns(nullptr, 5, 0, &next, 0), 0);
  EXPECT_EQ(next, -1);
}

TEST(CKVBQrCodeFinder, RunEdgesRefuseOnlyGroupsThatTheModuleTestRefuses) {
  // Five runs near the finder's widths or anywhere, edge to edge or with
  // gaps, in turn or not, zero and negative lengths: whatever the edge test
  // refuses, the module test refuses too; finders pass it, and it refuses
  // most groups of noise-like widths.
  std::mt19937 random(5);
  int refused = 0;
  int noiseRefused = 0;
  int lightRefused = 0;
  int finders = 0;
  for (int trial = 0; trial < 200000; ++trial) {
    const int kind = trial % 4;  // 0, 1 near a finder; 2 noise; 3 anything
    const int unit = 1 + int(random() % 12);
    std::vector<SKVBSegm> runs;
    int x = int(random() % 100) - 50;
    for (int k = 0; k < 5; ++k) {
      const int ideal = (k == 2 ? 3 : 1) * unit;
      int length = kind == 0   ? ideal + int(random() % (unit + 1)) - unit / 2
                   : kind == 1 ? ideal + int(random() % (2 * unit + 1)) - unit
                   : kind == 2 ? 1 + int(random() % 4)
                               : int(random() % 40) - 2;
      if (kind == 3 && random() % 4 == 0) length = 0;
      const int dark = kind == 3 && random() % 8 == 0 ? int(random() % 3) : (k + 1) % 2;
      runs.push_back({x, length, dark});
      x += length + (kind == 3 && random() % 4 == 0 ? int(random() % 5) - 1 : 0);
    }
    const bool may = CKVBQrCode::MayHoldFinder(runs.data());
    const bool matches = ModulesMatchBits(runs.data(), 5, 0, 5, 7, 1, 0x5D);
    if (kind < 3) {
      // Edge to edge in turn from a dark run: the inner edges and the two
      // light windows decide the module test.
      const bool inner = CKVBQrCode::InnerEdgesMayHoldFinder(runs.data());
      const bool byEdges = inner && CKVBQrCode::LightWindowsHoldFinder(runs.data());
      ASSERT_EQ(byEdges, matches) << trial;
      lightRefused += inner && !byEdges;
    }
    if (!may) {
      ASSERT_FALSE(matches) << trial;
      ++refused;
      noiseRefused += kind == 2;
    }
    finders += matches;
  }
  EXPECT_GT(finders, 10000);
  EXPECT_GT(lightRefused, 100);
  EXPECT_GT(refused, 50000);
  EXPECT_GT(noiseRefused, 40000);  // of 50,000
  const auto finder = MakeRuns(D, {2, 2, 6, 2, 2});
  EXPECT_TRUE(CKVBQrCode::MayHoldFinder(finder.data()));
  const auto even = MakeRuns(D, {4, 4, 4, 4, 4});
  EXPECT_FALSE(CKVBQrCode::MayHoldFinder(even.data()));
}

TEST(CKVBQrCodeFinder, FinderInRunsFindsTheFirstGroupWhoseModulesFitThePattern) {
  // Random lines of finder-like and noise-like runs, edge to edge or not,
  // against the test run by run: five runs from a dark one after a light
  // one (or the line's start), cut into seven modules, that the one-row
  // pattern table accepts.
  const SKVBModulePattern table[] = {{0, 0x5D}};
  std::mt19937 random(9);
  int found = 0;
  int linkedFound = 0;
  // The later trials' runs lie edge to edge in turn, as the linked form
  // takes them; it must find the same group.
  for (int trial = 0; trial < 8000; ++trial) {
    const bool linked = trial >= 4000;
    std::vector<SKVBSegm> runs;
    const int count = 5 + int(random() % 60);
    int x = int(random() % 20);
    int dark = int(random() % 2);
    const int unit = 1 + int(random() % 6);
    for (int k = 0; k < count; ++k) {
      const int length = random() % 3 == 0 ? (k % 5 == 2 ? 3 : 1) * unit + int(random() % 3) - 1
                                           : 1 + int(random() % (2 * unit + 2));
      runs.push_back({x, length, dark});
      x += length + (random() % 30 == 0 && !linked ? 1 : 0);
      dark = random() % 40 == 0 && !linked ? dark : 1 - dark;
    }
    const int start = int(random() % 8);
    int expected = -1;
    for (int i = start; i < count - 4 && expected < 0; ++i) {
      int modules[7];
      if ((i == 0 || runs[size_t(i) - 1].dark == 0) &&
          SampleModules(runs.data(), count, i, 5, 7, 1, modules, 0) == 0 &&
          CKVBQrCode::BestModulePattern(modules, 7, table, 0, 0, nullptr, nullptr) == 0) {
        expected = i;
      }
    }
    for (const bool linkedForm : {false, true}) {
      if (linkedForm && !linked) {
        continue;
      }
      CKVBQrCode code;
      int next = -1;
      const int hit = linkedForm ? code.FindFinderInLinkedRuns(runs.data(), count, start, &next, 0)
                                 : code.FindFinderInRuns(runs.data(), count, start, &next, 0);
      ASSERT_EQ(hit, expected >= 0 ? 1 : 0) << trial;
      if (expected >= 0) {
        ASSERT_EQ(next, expected + 5) << trial;
        ASSERT_EQ(code.GetSerie()->m_xMin, runs[size_t(expected)].start) << trial;
        found += linkedForm ? 0 : 1;
        linkedFound += linkedForm ? 1 : 0;
      } else {
        ASSERT_EQ(next, std::max(count - 4, start)) << trial;
      }
    }
  }
  EXPECT_GT(found, 1000);
  EXPECT_GT(linkedFound, 500);
}

TEST(CKVBQrCodeFinder, BestModulePatternScoresAndTies) {
  const SKVBModulePattern table[] = {{0, 0x5D}, {1, 0x5D}, {2, 0x7F}, {3, 0}};
  const int perfect[7] = {32, -32, 32, 32, 32, -32, 32};
  int score = 9;
  int tied = 9;
  EXPECT_EQ(CKVBQrCode::BestModulePattern(perfect, 7, table, 0, 3, &score, &tied), 0);
  EXPECT_EQ(score, 0);
  EXPECT_EQ(tied, 1);
  // A space module of 8 still fits, 9 does not; a bar of -8 fits, -9 not.
  const int edge[7] = {-8, 8, 32, 32, 32, -32, 32};
  EXPECT_EQ(CKVBQrCode::BestModulePattern(edge, 7, table, 0, 0, &score, &tied), 0);
  EXPECT_EQ(score, 32 * 7 + 8 + 8 - 3 * 32 - 32 - 32);
  EXPECT_EQ(tied, -1);
  const int darkSpace[7] = {32, 9, 32, 32, 32, -32, 32};
  EXPECT_EQ(CKVBQrCode::BestModulePattern(darkSpace, 7, table, 0, 0, &score, &tied), -1);
  EXPECT_EQ(score, -1);
  const int lightBar[7] = {32, -32, -9, 32, 32, -32, 32};
  EXPECT_EQ(CKVBQrCode::BestModulePattern(lightBar, 7, table, 0, 0, nullptr, nullptr), -1);
  // All dark: only the all-bars row holds every dark module.
  const int allDark[7] = {32, 32, 32, 32, 32, 32, 32};
  EXPECT_EQ(CKVBQrCode::BestModulePattern(allDark, 7, table, 0, 3, &score, nullptr), 2);
}

TEST(CKVBQrCodeFinder, ColumnHitsJoinAdjacentOverlappingSeries) {
  std::vector<SKVBQrFinderCandidate> list;
  CKVBQrCode::AddColumnHit({10, 100, 135}, list);
  CKVBQrCode::AddColumnHit({13, 102, 137}, list);  // 3 columns on: joins
  CKVBQrCode::AddColumnHit({17, 101, 136}, list);  // 4 columns past the last: a new series
  CKVBQrCode::AddColumnHit({14, 119, 150}, list);  // starts past the first series' centre
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].hits, 1);
  EXPECT_EQ(list[0].yMin, 10);
  EXPECT_EQ(list[0].yMax, 13);
  EXPECT_EQ(list[0].xMax, 137);
}

TEST(CKVBQrCodeFinder, ReaderHitsJoinCandidatesOfSimilarWidth) {
  QrTestReader reader;
  auto add = [&](int row, int x0, int x1) { reader.AddQrFinderHit({row, x0, x1}); };
  add(8, 100, 170);   // candidate 0
  add(12, 102, 172);  // a row step below: joins
  add(20, 100, 170);  // 8 rows below the last: new (the step is 4, + 3)
  add(13, 100, 183);  // 83 wide against 72: 11 is not below 83 / 7: new
  add(11, 100, 181);  // 81 wide: 9 is below 81 / 7 and 72 / 7: joins candidate 0
  ASSERT_EQ(reader.RowCandidates().size(), 3u);
  EXPECT_EQ(reader.RowCandidates()[0].hits, 2);
  EXPECT_EQ(reader.RowCandidates()[0].xMax, 181);
  EXPECT_EQ(reader.RowCandidates()[0].yMax, 12);
}

TEST(CKVBQrCodeFinder, ReaderHitsJoinTheFirstAgreeingCandidateWhereverItLies) {
  struct Case {
    const char* what;
    int rowStep;
    std::vector<int> candidateRows;  // one hit each, x 100-170
    std::vector<int> hitRows;        // then hits at x 100-170
    size_t count;                    // candidates at the end
    std::vector<int> hits;           // hits joined by the first candidates
  };
  const Case cases[] = {
      // The first candidate grows row by row into the rows of the second;
      // the last hit lies within reach of both and joins the first.
      {"first of two", 4, {0, 40}, {6, 12, 18, 24, 30, 36}, 2, {6, 0}},
      {"rows above the mask", 4, {-40}, {-36, -31}, 1, {2}},
      // A row step wider than the rows the index keeps apart.
      {"huge row step", 1 << 28, {0}, {100000000, -100000000}, 1, {2}},
      {"beyond the reach", 4, {0}, {7, 14}, 3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QrTestReader reader;
    reader.Options().m_rowStep = c.rowStep;
    auto add = [&](int row) { reader.AddQrFinderHit({row, 100, 170}); };
    for (int row : c.candidateRows) add(row);
    ASSERT_EQ(reader.RowCandidates().size(), c.candidateRows.size());
    for (int row : c.hitRows) add(row);
    ASSERT_EQ(reader.RowCandidates().size(), c.count);
    for (size_t i = 0; i < c.hits.size(); ++i) {
      EXPECT_EQ(reader.RowCandidates()[i].hits, c.hits[i]) << i;
    }
  }
}

TEST(CKVBQrCodeFinder, ReaderHitsFindTheirCandidateAfterTheChecksClearedTheList) {
  QrTestReader reader;
  auto add = [&](int row) { reader.AddQrFinderHit({row, 100, 170}); };
  for (int row : {0, 100, 200}) add(row);
  reader.CheckQrFinders(nullptr);
  ASSERT_TRUE(reader.RowCandidates().empty());
  add(500);
  add(504);
  ASSERT_EQ(reader.RowCandidates().size(), 1u);
  EXPECT_EQ(reader.RowCandidates()[0].hits, 1);
  EXPECT_EQ(reader.RowCandidates()[0].yMax, 504);
}

// The row candidates of the two passes over the work mask, every row read:
// pass 0 follows edges and pass 1 takes a threshold per row, every row step
// until a row holds a finder, then row by row at the threshold round the
// row's last hit, from a row step back.
std::vector<SKVBQrFinderCandidate> RowCandidatesReadingEveryRow(const CW3CRGrayMask& work) {
  QrTestReader reader;
  CKVBQrCode code;
  CWDynArray<SKVBSegm> runs;
  const int rowStep = reader.Options().m_rowStep;
  int threshold = 128;
  int step = rowStep;
  for (int pass = 0; pass < 2; ++pass) {
    for (int row = 0; row < work.GetHeight();) {
      if (step == 1 || pass == 1) {
        if (step != 1) {
          const RECT line{0, row, work.GetWidth(), row + 1};
          threshold = work.IterativeThreshold(&line);
        }
        ExtractRowThresholdRuns(&work, row, runs, threshold);
      } else {
        ExtractRowRuns(&work, row, runs);
      }
      const int oldStep = step;
      step = rowStep;
      RECT last{};
      for (int i = 0; i < runs.GetCount(); ++i) {
        if (code.FindFinderInRuns(runs.GetItems(), runs.GetCount(), i, &i, row) != 0) {
          const SKVBQrFinderHit hit = code.GetFinderHit();
          reader.AddQrFinderHit(hit);
          last = RECT{hit.start - 10, row - 10, hit.end + 10, row + 10};
          i -= 2;
          step = 1;
        }
      }
      if (step == 1 && oldStep != 1) {
        threshold = work.IterativeThreshold(&last);
        row = row > rowStep ? row + 1 - rowStep : row;
      }
      row += step;
    }
  }
  const auto& candidates = reader.RowCandidates();
  return {candidates.begin(), candidates.end()};
}

TEST(CKVBQrCodeFinder, RowScanFindsTheCandidatesOfReadingEveryRow) {
  // The second pass takes the hits of rows that the first read at the same
  // threshold from the first: the candidates must be those of reading
  // every row. Symbols, and grey cells that put finder-like runs on many
  // rows of both passes.
  std::vector<std::unique_ptr<CW3CRGrayMask>> masks;
  std::mt19937 random(31);
  for (const int cell : {3, 4}) {
    masks.push_back(std::make_unique<CW3CRGrayMask>());
    testmasks::Blank(*masks.back(), 300, 200);
    for (int y = 0; y + cell <= 200; y += cell) {
      for (int x = 0; x + cell <= 300; x += cell) {
        // Any grey on the smaller cells, so that the threshold tells.
        const BYTE v = BYTE(cell == 3    ? random() % 256
                            : random() % 2 == 0 ? 40 + random() % 30
                                                : 180 + random() % 60);
        for (int k = 0; k < cell * cell; ++k) masks.back()->SetPixel(x + k % cell, y + k / cell, v);
      }
    }
  }
  for (const qrfixtures::Symbol& symbol : qrfixtures::Symbols()) {
    masks.push_back(std::make_unique<CW3CRGrayMask>());
    ASSERT_TRUE(qrfixtures::LoadTurned(symbol.file, 1, *masks.back())) << symbol.file;
  }
  for (size_t m = 0; m < masks.size(); ++m) {
    QrTestReader reader;
    reader.ScanQrFinderRows(masks[m].get());
    const auto expected = RowCandidatesReadingEveryRow(*masks[m]);
    ASSERT_EQ(reader.RowCandidates().size(), expected.size()) << m;
    EXPECT_GT(expected.size(), 3u) << m;
    for (size_t k = 0; k < expected.size(); ++k) {
      const SKVBQrFinderCandidate& a = reader.RowCandidates()[k];
      const SKVBQrFinderCandidate& b = expected[k];
      ASSERT_EQ(std::tie(a.xMin, a.yMin, a.xMax, a.yMax, a.hits, a.direction, a.firstStart,
                         a.firstEnd),
                std::tie(b.xMin, b.yMin, b.xMax, b.yMax, b.hits, b.direction, b.firstStart,
                         b.firstEnd))
          << m << " " << k;
    }
  }
}

TEST(CKVBQrCodeFinder, MergeJoinsOverlappingCandidatesOnly) {
  QrTestReader reader;
  reader.AddCandidate(100, 100, 170, 170);
  reader.AddCandidate(300, 100, 370, 170);  // apart
  reader.AddCandidate(105, 98, 168, 172);   // over the first
  reader.AddSerie();                        // another type stays
  reader.AddCandidate(110, 140, 160, 200);  // only its top half overlaps
  reader.MergeQrFinders();
  ASSERT_EQ(reader.Candidates().GetCount(), 4);
  const CKVBSerie* first = reader.Candidates().GetAt(0);
  EXPECT_EQ(first->m_yMin, 98);
  EXPECT_EQ(first->m_yMax, 172);
  EXPECT_EQ(first->m_hits, 1);
}

// A candidate's box and hits, as the merge leaves them.
struct MergedBox {
  int xMin, yMin, xMax, yMax, hits;
  bool operator==(const MergedBox&) const = default;
};

// The merge by comparing every candidate with every other, in list order:
// a candidate takes each later or earlier one whose ranges begin and end
// round its own (its centre taken before its walk), growing as it goes.
std::vector<MergedBox> MergeByComparison(std::vector<MergedBox> boxes) {
  const auto inHalfOpen = [](int a, int lo, int hi) { return a >= lo && a < hi; };
  const auto inClosed = [](int a, int lo, int hi) { return a >= lo && a <= hi; };
  for (size_t i = 0; i < boxes.size(); ++i) {
    const int ax = (boxes[i].xMin + boxes[i].xMax) / 2, ay = (boxes[i].yMin + boxes[i].yMax) / 2;
    for (size_t j = 0; j < boxes.size();) {
      MergedBox& a = boxes[i];
      const MergedBox& b = boxes[j];
      const int bx = (b.xMin + b.xMax) / 2, by = (b.yMin + b.yMax) / 2;
      if (j != i && (inHalfOpen(b.xMin, a.xMin, ax) || inHalfOpen(a.xMin, b.xMin, bx)) &&
          (inClosed(b.xMax, ax, a.xMax) || inClosed(a.xMax, bx, b.xMax)) &&
          (inHalfOpen(b.yMin, a.yMin, ay) || inHalfOpen(a.yMin, b.yMin, by)) &&
          (inClosed(b.yMax, ay, a.yMax) || inClosed(a.yMax, by, b.yMax))) {
        a = MergedBox{std::min(a.xMin, b.xMin), std::min(a.yMin, b.yMin), std::max(a.xMax, b.xMax),
                      std::max(a.yMax, b.yMax), a.hits + 1};
        boxes.erase(boxes.begin() + ptrdiff_t(j));
        if (j < i) --i;
        continue;
      }
      ++j;
    }
  }
  return boxes;
}

TEST(CKVBQrCodeFinder, MergeEqualsTheFullComparison) {
  std::mt19937 random(47);
  for (int round = 0; round < 200; ++round) {
    QrTestReader reader;
    std::vector<MergedBox> boxes;
    std::vector<bool> finder;  // per list position: a QR candidate
    const int count = std::uniform_int_distribution<int>(1, 80)(random);
    std::uniform_int_distribution<int> place(0, 600);
    std::uniform_int_distribution<int> jitter(-6, 6);
    for (int i = 0; i < count; ++i) {
      MergedBox b{};
      if (!boxes.empty() && random() % 2 == 0) {
        // The same finder seen again, a few pixels off.
        b = boxes[random() % boxes.size()];
        b = MergedBox{b.xMin + jitter(random), b.yMin + jitter(random), b.xMax + jitter(random),
                      b.yMax + jitter(random), 0};
      } else {
        const int x = place(random), y = place(random);
        const int side = random() % 10 == 0 ? 3000 : std::uniform_int_distribution<int>(5, 60)(random);
        b = MergedBox{x, y, x + side, y + side + jitter(random), 0};
      }
      if (random() % 20 == 0) std::swap(b.xMin, b.xMax);  // an empty box
      if (random() % 8 == 0) {
        reader.AddSerie();  // another type's series stays where it is
        finder.push_back(false);
      }
      reader.AddCandidate(b.xMin, b.yMin, b.xMax, b.yMax);
      finder.push_back(true);
      boxes.push_back(b);
    }
    reader.MergeQrFinders();
    std::vector<MergedBox> merged;
    int others = 0;
    for (int k = 0; k < reader.Candidates().GetCount(); ++k) {
      const CKVBSerie* s = reader.Candidates().GetAt(k);
      if (s->m_type != KVB_QR_TYPE) {
        ++others;
        continue;
      }
      merged.push_back(MergedBox{s->m_xMin, s->m_yMin, s->m_xMax, s->m_yMax, s->m_hits});
    }
    EXPECT_EQ(merged, MergeByComparison(boxes)) << "round " << round;
    EXPECT_EQ(others, int(std::count(finder.begin(), finder.end(), false))) << "round " << round;
  }
}

TEST(CKVBQrCodeFinder, MergeFindsACandidateByTheBoxItGrewTo) {
  QrTestReader reader;
  reader.AddCandidate(100, 100, 120, 120);
  // Each ends a little further right: the first candidate takes them one
  // after the other and grows to x = 170.
  reader.AddCandidate(105, 100, 125, 120);
  reader.AddCandidate(108, 100, 140, 120);
  reader.AddCandidate(109, 100, 170, 120);
  // Not taken by the first; it takes the grown first, far beyond the box
  // the first had.
  reader.AddCandidate(130, 100, 175, 120);
  reader.MergeQrFinders();
  ASSERT_EQ(reader.Candidates().GetCount(), 1);
  const CKVBSerie* merged = reader.Candidates().GetAt(0);
  EXPECT_EQ(merged->m_xMin, 100);
  EXPECT_EQ(merged->m_xMax, 175);
  EXPECT_EQ(merged->m_hits, 1);
}

// A finder pattern at 6 pixels per module with its top-left corner at
// (30, 30); the module cells listed in `erased` are left light.
void DrawFinder(CW3CRGrayMask& mask, const std::vector<std::pair<int, int>>& erased = {}) {
  testmasks::Blank(mask, 120, 120);
  for (int y = 0; y < 42; ++y) {
    for (int x = 0; x < 42; ++x) {
      const int mx = x / 6;
      const int my = y / 6;
      const int ring = std::max(std::abs(mx - 3), std::abs(my - 3));
      bool dark = ring != 2;
      for (const auto& cell : erased) {
        if (cell.first == mx && cell.second == my) dark = false;
      }
      if (dark) mask.SetPixel(30 + x, 30 + y, 0);
    }
  }
}

TEST(CKVBQrCodeFinder, ChecksRemoveCandidatesThatAreNoFinders) {
  CW3CRGrayMask mask;
  DrawFinder(mask);
  struct Case {
    const char* what;
    int xMin, yMin, xMax, yMax;
    bool kept;
  };
  const Case cases[] = {
      {"a finder seen on 9 rows", 30, 47, 72, 55, true},
      {"a finder seen on 4 rows", 30, 49, 72, 52, true},
      {"as wide as tall", 30, 30, 72, 72, false},
      {"three rows", 30, 49, 72, 51, false},
      {"no finder across", 30, 90, 72, 98, false},
  };
  for (const Case& c : cases) {
    QrTestReader reader;
    reader.AddRowCandidate(c.xMin, c.yMin, c.xMax, c.yMax);
    reader.CheckQrFinders(&mask);
    EXPECT_TRUE(reader.RowCandidates().empty()) << c.what;
    ASSERT_EQ(reader.Candidates().GetCount(), c.kept ? 1 : 0) << c.what;
    if (c.kept) {
      // A finder series with the vertical extent of the finder, holding
      // the first hit as a finder hit does.
      const CKVBSerie* kept = reader.Candidates().GetAt(0);
      EXPECT_EQ(kept->m_yMin, 30) << c.what;
      EXPECT_EQ(kept->m_yMax, 72) << c.what;
      EXPECT_EQ(kept->m_xMin, c.xMin) << c.what;
      EXPECT_EQ(kept->m_xMax, c.xMax) << c.what;
      EXPECT_EQ(kept->m_type, KVB_QR_TYPE) << c.what;
      EXPECT_EQ(kept->m_direction, 4u) << c.what;
      EXPECT_EQ(std::u16string(kept->GetText()), u"F") << c.what;
      ASSERT_EQ(kept->m_symbols.GetCount(), 1) << c.what;
      EXPECT_EQ(kept->m_symbols.GetItems()[0].start, c.xMin) << c.what;
      EXPECT_EQ(kept->m_symbols.GetItems()[0].end, c.xMax) << c.what;
    }
  }
}

TEST(CKVBQrCodeFinder, SlopedChecksAllowOneMiss) {
  // The line at slope 1 enters the finder through its top-left corner
  // cells, the one at slope -1 leaves it through its top-right corner
  // cells; the half slopes cross the sides.
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> erased;
    bool kept;
  };
  const Case cases[] = {
      {"four lines", {}, true},
      {"three lines", {{0, 0}, {0, 1}}, true},
      {"only the half slopes", {{0, 0}, {0, 1}, {5, 0}, {6, 0}}, false},
  };
  for (const Case& c : cases) {
    CW3CRGrayMask mask;
    DrawFinder(mask, c.erased);
    QrTestReader reader;
    reader.AddRowCandidate(30, 47, 72, 55);
    reader.CheckQrFinders(&mask);
    EXPECT_EQ(reader.Candidates().GetCount(), c.kept ? 1 : 0) << c.what;
  }
}

// Every triple of the candidates: its direction and its roles as the
// centres of the corner, the first leg and the second leg.
using Roles = std::tuple<int, int, int, int, int, int, int>;

std::set<Roles> TriplesOf(const CW3CRGrayMask& mask, int* candidates) {
  QrTestReader reader;
  reader.FindQrFinders(&mask);
  *candidates = reader.Candidates().GetCount();
  CWObjArray<CKVBQrCodeFinder> triples;
  reader.CollectTriples(&mask, triples);
  std::set<Roles> roles;
  for (int i = 0; i < triples.GetCount(); ++i) {
    const CKVBQrCodeFinder* t = triples.GetAt(i);
    EXPECT_EQ(t->IsValidFinderTriple(), 1);
    auto cx = [](const CKVBSerie& s) { return (s.m_xMin + s.m_xMax) / 2; };
    auto cy = [](const CKVBSerie& s) { return (s.m_yMin + s.m_yMax) / 2; };
    roles.insert({t->m_direction, cx(t->m_corner), cy(t->m_corner), cx(t->m_firstLeg),
                  cy(t->m_firstLeg), cx(t->m_secondLeg), cy(t->m_secondLeg)});
  }
  return roles;
}

TEST(CKVBQrCodeFinder, SymbolsGiveOneTripleInEveryTurn) {
  const int directions[4] = {1, 4, 2, 8};  // turned 0, 90, 180, 270 degrees clockwise
  for (const qrfixtures::Symbol& symbol : qrfixtures::Symbols()) {
    for (int turn = 0; turn < 4; ++turn) {
      CW3CRGrayMask mask;
      ASSERT_TRUE(qrfixtures::LoadTurned(symbol.file, turn, mask)) << symbol.file;
      int candidates = 0;
      const std::set<Roles> roles = TriplesOf(mask, &candidates);
      // Dense symbols may hold a further finder-like candidate; it makes no
      // triple.
      EXPECT_GE(candidates, 3) << symbol.file << " turned " << turn;
      ASSERT_EQ(roles.size(), 1u) << symbol.file << " turned " << turn;
      const Roles& r = *roles.begin();
      EXPECT_EQ(std::get<0>(r), directions[turn]) << symbol.file << " turned " << turn;
      // The corner is the finder at the right angle: the legs' vectors from
      // it are a quarter turn apart, (a, b) -> (b, -a), and of equal length.
      const int ax = std::get<3>(r) - std::get<1>(r), ay = std::get<4>(r) - std::get<2>(r);
      const int bx = std::get<5>(r) - std::get<1>(r), by = std::get<6>(r) - std::get<2>(r);
      EXPECT_NEAR(bx, ay, 2) << symbol.file << " turned " << turn;
      EXPECT_NEAR(by, -ax, 2) << symbol.file << " turned " << turn;
    }
  }
}

// A grid of finder-like squares (7 modules of 3 pixels) 30 pixels apart:
// a square pairs only with the squares round it, since every farther one
// has another square between them, and each pair compares only the few
// candidates near the places of its third finder. The work of the triple
// search (pairs whose line is cut, third candidates compared) stays a few
// units per square; without the rule on squares between, or with every
// candidate compared as a third, it grows with the square or the cube of
// the squares.
TEST(CKVBQrCodeFinder, FinderSquaresPairOnlyWithTheirNeighbours) {
  constexpr int kSide = 10;
  constexpr int kStep = 30;
  constexpr int kModule = 3;
  CW3CRGrayMask mask;
  testmasks::Blank(mask, kSide * kStep + 20, kSide * kStep + 20);
  for (int row = 0; row < kSide; ++row) {
    for (int column = 0; column < kSide; ++column) {
      for (int y = 0; y < 7 * kModule; ++y) {
        for (int x = 0; x < 7 * kModule; ++x) {
          const int i = x / kModule;
          const int j = y / kModule;
          const bool ring = i == 0 || i == 6 || j == 0 || j == 6;
          const bool centre = i >= 2 && i <= 4 && j >= 2 && j <= 4;
          if (ring || centre) mask.SetPixel(20 + column * kStep + x, 20 + row * kStep + y, 0);
        }
      }
    }
  }
  QrTestReader reader;
  reader.FindQrFinders(&mask);
  ASSERT_EQ(reader.Candidates().GetCount(), kSide * kSide);
  CWObjArray<CKVBQrCodeFinder> triples;
  const int work = reader.CollectTriples(&mask, triples);
  // 7,652 and 1,224 (12 triples a square: the L shapes of neighbours);
  // 55,392 and 8,200 without the rule, 144,452 comparing every candidate.
  EXPECT_LE(work, 150 * kSide * kSide);
  EXPECT_LE(triples.GetCount(), 20 * kSide * kSide);
}

TEST(CKVBQrCodeFinder, NoiseGivesNoTriple) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> grey(0, 255);
  // Random grey cells of 3 x 3 pixels: finder-like runs on many rows.
  CW3CRGrayMask mask;
  testmasks::Blank(mask, 320, 240);
  for (int y = 0; y < 240; y += 3) {
    for (int x = 0; x < 320; x += 3) {
      const BYTE v = BYTE(grey(random));
      for (int k = 0; k < 9; ++k) mask.SetPixel(x + k % 3, y + k / 3, v);
    }
  }
  int candidates = 0;
  EXPECT_TRUE(TriplesOf(mask, &candidates).empty());
}

TEST(CKVBQrCodeFinder, TripleLineCountsAndPlaces) {
  // Candidates whose centres lie at (50, 50) (top-left), (250, 50)
  // (top-right) and (50, 250) (bottom-left) on a light mask. Single dark
  // pixels on row 50 between the first two set the number of runs on
  // their centre line; the other lines cross nothing and are never taken.
  struct Case {
    const char* what;
    int firstDark;     // x of the first dark pixel on row 50
    int darkPixels;    // every other pixel from there
    bool alsoColumn;   // the same pixels on column 50 between top and bottom
    int bottomLeftX;   // left of the bottom-left box, 20 pixels wide
    int triples;
  };
  const Case cases[] = {
      {"6 runs", 50, 3, false, 40, 0},
      {"7 runs", 60, 3, false, 40, 1},
      {"8 runs", 50, 4, false, 40, 1},
      {"175 runs", 52, 87, false, 40, 1},
      {"176 runs", 50, 88, false, 40, 1},
      {"177 runs", 52, 88, false, 40, 0},
      // The bottom-left box widened by half its width (10) reaches x = 50
      // from a left of 60, not from 61.
      {"place on the edge of the widened box", 50, 4, false, 60, 1},
      {"place one pixel outside", 50, 4, false, 61, 0},
      // Top-left with top-right and bottom-left with each other as second
      // series: two triples with the same roles.
      {"both legs", 50, 4, true, 40, 2},
  };
  for (const Case& c : cases) {
    CW3CRGrayMask mask;
    testmasks::Blank(mask, 300, 300);
    for (int k = 0; k < c.darkPixels; ++k) {
      mask.SetPixel(c.firstDark + 2 * k, 50, 0);
      if (c.alsoColumn) mask.SetPixel(50, c.firstDark + 2 * k, 0);
    }
    QrTestReader reader;
    CKVBSerie* tl = reader.AddCandidate(40, 45, 60, 55);
    CKVBSerie* tr = reader.AddCandidate(240, 45, 260, 55);
    CKVBSerie* bl = reader.AddCandidate(c.bottomLeftX, 245, c.bottomLeftX + 20, 255);
    CWObjArray<CKVBQrCodeFinder> triples;
    reader.CollectTriples(&mask, triples);
    ASSERT_EQ(triples.GetCount(), c.triples) << c.what;
    for (int i = 0; i < triples.GetCount(); ++i) {
      const CKVBQrCodeFinder* t = triples.GetAt(i);
      EXPECT_EQ(t->m_sources[0], tl) << c.what;
      EXPECT_EQ(t->m_sources[1], i == 0 ? tr : bl) << c.what;
      EXPECT_EQ(t->m_sources[2], i == 0 ? bl : tr) << c.what;
      EXPECT_EQ(t->m_corner.m_xMin, 40) << c.what;
      EXPECT_EQ(t->m_firstLeg.m_yMin, 245) << c.what;
      EXPECT_EQ(t->m_secondLeg.m_xMin, 240) << c.what;
      EXPECT_EQ(t->m_direction, 1) << c.what;
    }
    if (c.triples > 0) {
      EXPECT_EQ(std::u16string(tl->GetText()), u"2");
      EXPECT_EQ(std::u16string(bl->GetText()), u"1");
      EXPECT_EQ(std::u16string(tr->GetText()), u"3");
    }
  }
}

TEST(CKVBQrCodeFinder, TriplesSkipUsedAndForeignSeries) {
  CW3CRGrayMask mask;
  testmasks::Blank(mask, 300, 300);
  for (int k = 0; k < 4; ++k) mask.SetPixel(50 + 2 * k, 50, 0);
  QrTestReader reader;
  CKVBSerie* tl = reader.AddCandidate(40, 45, 60, 55);
  CKVBSerie* tr = reader.AddCandidate(240, 45, 260, 55);
  reader.AddCandidate(40, 245, 60, 255);
  // The top-left candidate's triples, with one finder marked used.
  const auto triplesOfTopLeft = [&](const CW3CRGrayMask* m, const CKVBSerie* used) {
    CKVBQrFinderIndex finders;
    finders.Build(reader.Candidates());
    finders.MarkUsed(used);
    CWObjArray<CKVBQrCodeFinder> triples;
    CKVBQrCode::FindFinderTriples(m, reader.Candidates(), finders, 0, triples);
    return triples.GetCount();
  };
  EXPECT_EQ(triplesOfTopLeft(&mask, tr), 0);  // the partner is used
  EXPECT_EQ(triplesOfTopLeft(&mask, tl), 0);  // the searched series is used
  tr->m_type = 0x40;
  EXPECT_EQ(triplesOfTopLeft(&mask, nullptr), 0);  // the partner is no finder
  tr->m_type = 0x80000;
  EXPECT_EQ(triplesOfTopLeft(nullptr, nullptr), 0);
  EXPECT_EQ(triplesOfTopLeft(&mask, nullptr), 1);
}

TEST(CKVBQrCodeFinder, EmptyRangesMakeNoValidTriple) {
  CKVBQrCodeFinder t;
  for (CKVBSerie* s : {&t.m_corner, &t.m_firstLeg, &t.m_secondLeg}) {
    s->m_xMax = 10;
    s->m_yMax = 10;
  }
  EXPECT_EQ(t.IsValidFinderTriple(), 1);
  t.m_firstLeg.m_yMax = t.m_firstLeg.m_yMin;
  EXPECT_EQ(t.IsValidFinderTriple(), 0);
}

}  // namespace
