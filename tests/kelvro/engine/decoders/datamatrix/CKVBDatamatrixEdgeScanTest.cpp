// The edge scans of the Data Matrix candidate search (rows and columns, each
// tracking start and end edges in one pass) against a plain restatement of
// their rule, one scan at a time: every scan line ages the whole active list by
// one, each reported run continues the first segment of the list that it
// may continue (bridging a gap leaves the part before it behind as a branch)
// or opens a new one, and at the end of the line every segment idle for two
// lines is closed in list order, kept when long enough and solid.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "CKVBDatamatrix.h"
#include "CKVBDatamatrixRunReach.h"
#include "DatamatrixFixtures.h"
#include "KVBDatamatrixScan.h"

namespace {

using Lines = std::vector<SKVBDatamatrixLine>;

class ScanDecoder : public CKVBDatamatrix {
 public:
  // The segments accepted by the row scans (columns false) or the column
  // scans of a binary mask.
  Lines Scan(const CW3CRGrayMask& bin, bool columns) {
    m_accepted.SetSize(0);
    const int words = (bin.GetWidth() + 63) / 64;
    m_darkBits.assign(size_t(words) * size_t(bin.GetHeight()), 0);
    for (int y = 0; y < bin.GetHeight(); ++y) {
      kvb_dm_scan::PackDark(bin.GetRow(y), bin.GetWidth(), m_darkBits.data() + size_t(y) * size_t(words));
    }
    if (columns) {
      TrackColumnEdges(bin);
    } else {
      TrackRowEdges(bin);
    }
    return Lines(m_accepted.GetItems(), m_accepted.GetItems() + m_accepted.GetCount());
  }
};

// How often the restated scans took each road, so that the cases are known
// to reach them.
struct Roads {
  long extended = 0, bridged = 0, cut = 0, accepted = 0, pairable = 0;
};

bool Continues(const SKVBDatamatrixLine& line, int s, int t, int p) {
  const bool starts = line.trackedEdge == 1;
  const int u = starts ? s : t;
  if (line.idle < 2 && p - line.lastPos < 3) {
    const int last = starts ? line.lastStart : line.lastEnd;
    return std::abs(last - u) <= 5 && line.lastStart <= t && line.lastEnd >= s;
  }
  const int reach = 3 * line.thickness;
  const int k = (line.pointsWritten + 1) % 16;
  const int predicted =
      line.ringCoord[k] + int(int64_t(line.idle + 16) * line.ringDir[k].dx / 1024);
  return line.idle >= 2 && line.idle < reach && p - line.lastPos <= reach && line.branch == 0 &&
         line.extensions >= 17 && std::abs(u - predicted) < 3;
}

// Scan `kind` restated: 0, 1 row start and end edges; 2, 3 column start
// and end edges.
Lines RestatedScan(const CW3CRGrayMask& bin, int kind, Roads& roads) {
  const bool columns = kind >= 2;
  const bool forward = kind % 2 == 0;
  const int lines = columns ? bin.GetWidth() : bin.GetHeight();
  const int n = columns ? bin.GetHeight() : bin.GetWidth();
  Lines active, accepted;
  std::vector<uint8_t> pixels(static_cast<size_t>(n));
  std::vector<int32_t> runs;
  for (int p = 0; p < lines; ++p) {
    for (SKVBDatamatrixLine& line : active) ++line.idle;
    for (int k = 0; k < n; ++k) {
      pixels[size_t(k)] = columns ? bin.GetPixel(p, k) : bin.GetPixel(k, p);
    }
    std::vector<uint64_t> bits(size_t(n + 63) / 64);
    kvb_dm_scan::PackDark(pixels.data(), n, bits.data());
    kvb_dm_scan::CollectDarkRuns(bits.data(), n, runs);
    auto add = [&](int length, int s, int t) {
      size_t i = 0;
      while (i < active.size() && !Continues(active[i], s, t, p)) ++i;
      if (i == active.size()) {
        SKVBDatamatrixLine line{};
        line.firstStart = line.lastStart = s;
        line.firstEnd = line.lastEnd = t;
        line.firstPos = line.lastPos = p;
        line.orientation = columns ? 0 : 1;
        line.trackedEdge = forward ? 1 : 0;
        active.push_back(line);
        return;
      }
      if (active[i].idle >= 2) {
        SKVBDatamatrixLine branch = active[i];
        branch.branch = 1;
        active.push_back(branch);
        SKVBDatamatrixLine& bridged = active[i];
        const int k = (bridged.pointsWritten + 1) % 16;
        for (int j = 0; j < 16; ++j) {
          bridged.ringCoord[j] = bridged.ringCoord[k];
          bridged.ringPos[j] = bridged.ringPos[k];
          bridged.ringDir[j] = bridged.ringDir[k];
        }
        bridged.accepted = 0;
        ++roads.bridged;
      }
      ++roads.extended;
      SKVBDatamatrixLine next{};
      if (CKVBDatamatrixEdgeTracker::ExtendRecord(bin, active[i], length, s, t, p, next)) {
        active.push_back(next);
        ++roads.cut;
      }
    };
    if (forward) {
      kvb_dm_scan::ForEachForwardRun(runs, [&](int first, int end, size_t) { add(end - first, first, end); });
    } else {
      kvb_dm_scan::ForEachBackwardRun(
          runs, n, [&](int first, int end, size_t) { add(end - first, first - 1, end - 1); });
    }
    Lines kept;
    for (SKVBDatamatrixLine line : active) {
      if (line.idle < 2) {
        kept.push_back(line);
        continue;
      }
      const int64_t t2 = int64_t(line.thickness) * line.thickness;
      const int64_t dp = int64_t(line.lastPos) - line.firstPos;
      const int64_t dc = int64_t(line.lastStart) - line.firstStart;
      const bool longEnough = columns ? line.thickness != 0 && dp * dp + dc * dc >= 49 * t2
                                      : dp >= 5 && dp * dp + dc * dc > 16 * t2;
      if (longEnough && CKVBDatamatrixEdgeTracker::AcceptSegment(bin, line)) {
        accepted.push_back(line);
        ++roads.accepted;
      }
    }
    active.swap(kept);
  }
  return accepted;
}

// The binary mask the candidate search makes of a grey one.
void Binarise(const CW3CRGrayMask& grey, CW3CRGrayMask& bin) {
  CW3CRGrayMask work;
  EXPECT_EQ(bin.CopyFrom(&grey), 0);
  bin.AdaptiveBinarize(&work, 20, 20, 0, 0, 0);
}

// A picture turned by `degrees` about its centre onto a light canvas with
// a margin, nearest pixel, with `specks` light and dark single pixels
// strewn over it (gaps for the segments to bridge, noise to start others).
void Turn(const CW3CRGrayMask& in, double degrees, int specks, std::mt19937& rng,
          CW3CRGrayMask& out) {
  const int w = in.GetWidth(), h = in.GetHeight();
  const int side = int(std::hypot(w, h)) + 24;
  const double a = degrees * 3.14159265358979 / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  std::vector<uint8_t> pixels(size_t(side) * size_t(side), 255);
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      const double dx = x - side / 2.0, dy = y - side / 2.0;
      const int sx = int(std::floor(c * dx + s * dy + w / 2.0));
      const int sy = int(std::floor(-s * dx + c * dy + h / 2.0));
      if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
        pixels[size_t(y) * size_t(side) + size_t(x)] = in.GetPixel(sx, sy);
      }
    }
  }
  std::uniform_int_distribution<int> at(0, side * side - 1);
  for (int k = 0; k < specks; ++k) pixels[size_t(at(rng))] = uint8_t(k % 2 == 0 ? 255 : 0);
  out.LoadFromGray8(pixels.data(), side, side, nullptr, -1);
}

TEST(DatamatrixEdgeScan, AcceptsTheSegmentsOfTheRestatedScan) {
  const std::vector<std::string> files = {"dm-10x10-14.png", "dm-16x16-3.png", "dm-32x32-3.png",
                                          "dm-36x12-3.png", "dm-52x52-3.png", "dm-144x144-3.png"};
  // The largest picture turned by 52 degrees with specks has segments cut
  // at a bend that bridge a gap on the next line but one.
  const struct {
    double degrees;
    int specks;
  } turns[] = {{0, 0}, {0, 400}, {9, 300}, {27, 0}, {41, 800}, {52, 500}};
  ScanDecoder dm;
  Roads roads;
  for (const std::string& file : files) {
    CW3CRGrayMask picture;
    ASSERT_TRUE(testmasks::LoadPng(dmfixtures::kFolder + file, picture)) << file;
    for (const auto& turn : turns) {
      std::mt19937 rng(29);
      CW3CRGrayMask turned, bin;
      Turn(picture, turn.degrees, turn.specks, rng, turned);
      Binarise(turned, bin);
      for (const bool columns : {false, true}) {
        // The scans keep the accepted segments long enough to be paired.
        Lines expected;
        for (const int kind : {columns ? 2 : 0, columns ? 3 : 1}) {
          for (const SKVBDatamatrixLine& line : RestatedScan(bin, kind, roads)) {
            if (line.extensions >= CKVBDatamatrixEdgeTracker::kPairableExtensions) expected.push_back(line);
            roads.pairable += line.extensions >= CKVBDatamatrixEdgeTracker::kPairableExtensions ? 1 : 0;
          }
        }
        const Lines got = dm.Scan(bin, columns);
        ASSERT_EQ(got.size(), expected.size()) << file << " " << turn.degrees << " " << columns;
        for (size_t i = 0; i < got.size(); ++i) {
          EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(SKVBDatamatrixLine)), 0)
              << file << " " << turn.degrees << " columns " << columns << " segment " << i;
        }
      }
    }
  }
  // Every road of the rule was taken.
  EXPECT_GT(roads.bridged, 0);
  EXPECT_GT(roads.cut, 0);
  EXPECT_GT(roads.accepted, 100);
  EXPECT_GT(roads.pairable, 50);
  EXPECT_LT(roads.pairable, roads.accepted);
}

// Binary noise in blocks of one and two pixels and a one-pixel checkerboard,
// on a light margin so that the scans report their runs: the same segments
// as the restated scan, which opens on every run. In one-pixel noise and
// the checkerboard most runs start a long chain themselves, and every run
// may open a segment; in the coarser noise the parts are found.
TEST(DatamatrixEdgeScan, NoiseAndFinePatternsAcceptTheSegmentsOfTheRestatedScan) {
  constexpr int kSide = 160, kMargin = 8;
  std::mt19937 rng(41);
  ScanDecoder dm;
  Roads roads;
  for (const int pattern : {1, 2, 0}) {  // noise in blocks of 1 and 2 pixels; checkerboard
    std::vector<uint8_t> pixels(size_t(kSide) * kSide, 255);
    std::vector<uint8_t> blocks(size_t(kSide) * kSide);
    for (uint8_t& b : blocks) b = uint8_t(rng() % 2);
    for (int y = kMargin; y < kSide - kMargin; ++y) {
      for (int x = kMargin; x < kSide - kMargin; ++x) {
        const bool dark = pattern == 0 ? (x + y) % 2 == 0
                                       : blocks[size_t(y / pattern) * kSide + size_t(x / pattern)] != 0;
        pixels[size_t(y) * kSide + size_t(x)] = dark ? 0 : 255;
      }
    }
    CW3CRGrayMask bin;
    bin.LoadFromGray8(pixels.data(), kSide, kSide, nullptr, -1);
    // Whether every run of the rows may open.
    std::vector<int32_t> runs, line;
    std::vector<size_t> starts{0};
    std::vector<uint64_t> bits((kSide + 63) / 64);
    for (int y = 0; y < kSide; ++y) {
      kvb_dm_scan::PackDark(bin.GetRow(y), kSide, bits.data());
      kvb_dm_scan::CollectDarkRuns(bits.data(), kSide, line);
      runs.insert(runs.end(), line.begin(), line.end());
      starts.push_back(runs.size());
    }
    CKVBDatamatrixRunReach reach;
    reach.Analyse(runs.data(), starts.data(), kSide);
    const uint8_t* opens = reach.Opens();
    EXPECT_EQ(std::all_of(opens, opens + runs.size() / 2, [](uint8_t f) { return f == 3; }), pattern != 2)
        << pattern;
    for (const bool columns : {false, true}) {
      Lines expected;
      for (const int kind : {columns ? 2 : 0, columns ? 3 : 1}) {
        for (const SKVBDatamatrixLine& l : RestatedScan(bin, kind, roads)) {
          if (l.extensions >= CKVBDatamatrixEdgeTracker::kPairableExtensions) expected.push_back(l);
        }
      }
      const Lines got = dm.Scan(bin, columns);
      ASSERT_EQ(got.size(), expected.size()) << pattern << " " << columns;
      for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_EQ(std::memcmp(&got[i], &expected[i], sizeof(SKVBDatamatrixLine)), 0)
            << pattern << " columns " << columns << " segment " << i;
      }
    }
  }
  EXPECT_GT(roads.accepted, 100);
}

// The tracker's 32-bit step is LineStep's: random points near and far,
// axis-aligned and diagonal steps, the same point, differences on either
// side of 2^20 and at the ends of the int range.
TEST(DatamatrixEdgeScan, StepBetweenIsLineStep) {
  std::mt19937 rng(20);
  std::uniform_int_distribution<int> near(-3000, 3000), any(INT32_MIN, INT32_MAX), bit(0, 18);
  std::vector<std::array<int, 4>> cases = {{0, 0, 0, 0},
                                           {5, 5, 5, 9},
                                           {5, 5, 9, 5},
                                           {3, 3, -4, -4},
                                           {0, 0, (1 << 20) - 1, 1},
                                           {0, 0, 1 << 20, 1},
                                           {0, 0, -(1 << 20), -(1 << 20) + 1},
                                           {INT32_MIN, 0, INT32_MAX, 1},
                                           {INT32_MAX, INT32_MIN, INT32_MIN, INT32_MAX}};
  // Points 16 lines apart, moved up to 16 along the line (the scans' common
  // case) and just beyond, and their neighbours.
  for (int dy : {-16, 15, 16, 17}) {
    for (int dx = -18; dx <= 18; ++dx) cases.push_back({7, -3, 7 + dx, -3 + dy});
  }
  for (int k = 0; k < 20000; ++k) {
    const int scale = k % 3 == 0 ? 1 << bit(rng) : 1;
    cases.push_back({near(rng), near(rng), near(rng) * scale, near(rng)});
    cases.push_back({any(rng), any(rng), any(rng), any(rng)});
  }
  for (const auto& [x0, y0, x1, y1] : cases) {
    SKVBStep expected{};
    CKVB2dBarcode::LineStep(x0, y0, x1, y1, &expected);
    const SKVBStep got = CKVBDatamatrixEdgeTracker::StepBetween(x0, y0, x1, y1);
    ASSERT_EQ(got.dx, expected.dx) << x0 << "," << y0 << " to " << x1 << "," << y1;
    ASSERT_EQ(got.dy, expected.dy) << x0 << "," << y0 << " to " << x1 << "," << y1;
  }
}

}  // namespace
