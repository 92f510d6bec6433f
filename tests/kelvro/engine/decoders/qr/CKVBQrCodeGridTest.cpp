#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "CKVBQrCode.h"
#include "KVBQrTables.h"
#include "QrFixtures.h"
#include "QrTestReader.h"
#include "TestMasks.h"

namespace {

// The decoder's grid as a test reads it.
class GridDecoder : public CKVBQrCode {
 public:
  using CKVBQrCode::m_colAnchors;
  using CKVBQrCode::m_moduleSize;
  using CKVBQrCode::m_rowAnchors;
  using CKVBQrCode::m_symbolRect;
  using CKVBQrCode::m_timingCorner;
  using CKVBQrCode::m_version;
};

POINT Pt(int x, int y) {
  POINT p;
  p.x = x;
  p.y = y;
  return p;
}

// Where the modules of a fixture lie in its mask: a quiet zone of 4
// modules, s pixels per module, turned a number of quarter turns clockwise.
struct Placement {
  int s;
  int side;  // modules a side, quiet zone included
  int turns;

  int Pixels() const { return side * s; }
  // Module (column, row) of a pixel of the turned mask, quiet zone
  // counted negative.
  void ModuleOf(POINT p, int* column, int* row) const {
    const int n = Pixels();
    int x = p.x, y = p.y;
    switch (turns % 4) {
      case 1: x = p.y; y = n - 1 - p.x; break;
      case 2: x = n - 1 - p.x; y = n - 1 - p.y; break;
      case 3: x = n - 1 - p.y; y = p.x; break;
      default: break;
    }
    *column = (x < 0 ? x - s + 1 : x) / s - 4;
    *row = (y < 0 ? y - s + 1 : y) / s - 4;
  }
  // Centre of module (column, row) in the turned mask.
  POINT Centre(int column, int row) const {
    const int n = Pixels();
    const int x = (column + 4) * s + s / 2;
    const int y = (row + 4) * s + s / 2;
    switch (turns % 4) {
      case 1: return Pt(n - 1 - y, x);
      case 2: return Pt(n - 1 - x, n - 1 - y);
      case 3: return Pt(y, n - 1 - x);
      default: return Pt(x, y);
    }
  }
};

// The first triple the finder steps find on mask.
bool FirstTriple(const CW3CRGrayMask& mask, CKVBQrCodeFinder& triple) {
  QrTestReader reader;
  reader.FindQrFinders(&mask);
  CWObjArray<CKVBQrCodeFinder> triples;
  reader.CollectTriples(&mask, triples);
  if (triples.GetCount() == 0) return false;
  const CKVBQrCodeFinder* t = triples.GetAt(0);
  triple.m_corner.CopyFrom(&t->m_corner);
  triple.m_firstLeg.CopyFrom(&t->m_firstLeg);
  triple.m_secondLeg.CopyFrom(&t->m_secondLeg);
  triple.m_direction = t->m_direction;
  return true;
}

// Decoder, reset, with its grid built from the mask's first triple.
std::unique_ptr<GridDecoder> BuildGridOf(const CW3CRGrayMask& mask) {
  auto decoder = std::make_unique<GridDecoder>();
  CKVBQrCodeFinder triple;
  EXPECT_TRUE(FirstTriple(mask, triple));
  decoder->Reset();
  decoder->SetThresholdFromFinders(&mask, &triple);
  decoder->BuildGrid(&mask, &triple);
  return decoder;
}

// Sets every pixel of module (column, row) of an upright fixture.
void PaintModule(CW3CRGrayMask& mask, const Placement& at, int column, int row, BYTE value) {
  for (int y = 0; y < at.s; ++y) {
    for (int x = 0; x < at.s; ++x) {
      mask.SetPixel((column + 4) * at.s + x, (row + 4) * at.s + y, value);
    }
  }
}

// The number of modules with column and row in from .. to whose centre,
// found as the crossing of the line through the column's top and bottom
// reference points with the line through the row's left and right points
// of its grid area, lies in another module; -1 when the grid has no area.
template <typename ModuleOf>
int MisplacedModules(const GridDecoder& d, ModuleOf moduleOf, int from = 0, int to = 176) {
  const int m = d.GetIntervalCount();
  if (m < 1) return -1;
  int wrong = 0;
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < m; ++c) {
      const SKVBQrGridArea& a = d.GetGridArea(r, c);
      const int firstColumn = a.startColumn + a.columnOffset;
      const int firstRow = a.startRow + a.rowOffset;
      for (int j = 0; j < a.rowCount; ++j) {
        for (int i = 0; i < a.columnCount; ++i) {
          POINT p;
          int column = -99, row = -99;
          if (CKVB2dBarcode::IntersectLines(a.top[i], a.bottom[i], a.left[j], a.right[j], &p)) {
            moduleOf(p, &column, &row);
          }
          const bool counted = firstColumn + i >= from && firstColumn + i <= to &&
                               firstRow + j >= from && firstRow + j <= to;
          if (counted && (column != firstColumn + i || row != firstRow + j)) ++wrong;
        }
      }
    }
  }
  return wrong;
}

TEST(CKVBQrCodeGrid, VersionsAndAnchorsOfCleanSymbols) {
  for (const qrfixtures::Symbol& symbol : qrfixtures::Symbols()) {
    const int n = 4 * symbol.version + 17;
    for (int turn = 0; turn < 4; ++turn) {
      CW3CRGrayMask mask;
      ASSERT_TRUE(qrfixtures::LoadTurned(symbol.file, turn, mask));
      const Placement at{symbol.pixelsPerModule, n + 8, turn};
      const auto d = BuildGridOf(mask);
      const std::string what = symbol.file + " turned " + std::to_string(turn);
      EXPECT_EQ(d->GetVersion(), symbol.version) << what;
      EXPECT_EQ(d->GetDimension(), n) << what;
      EXPECT_EQ(d->m_moduleSize, symbol.pixelsPerModule) << what;
      int column = 0, row = 0;
      at.ModuleOf(d->m_timingCorner, &column, &row);
      EXPECT_TRUE(column == 6 && row == 6) << what;
      // Every column anchor lies in its column, every row anchor in its row.
      for (int k = 0; k < n; ++k) {
        at.ModuleOf(d->m_colAnchors[k], &column, &row);
        EXPECT_EQ(column, k) << what << " column anchor " << k;
        at.ModuleOf(d->m_rowAnchors[k], &column, &row);
        EXPECT_EQ(row, k) << what << " row anchor " << k;
      }
    }
  }
}

TEST(CKVBQrCodeGrid, SymbolRectangleCoversTheSymbol) {
  CW3CRGrayMask mask;
  ASSERT_TRUE(qrfixtures::LoadTurned("zint-v7.png", 2, mask));
  const auto d = BuildGridOf(mask);
  // 45 modules of 3 pixels from pixel 12, turned half a turn: the left edge
  // comes from the point beyond the bottom-right module.
  const RECT& r = d->m_symbolRect;
  EXPECT_NEAR(r.left, 12 - 3, 3);
  EXPECT_NEAR(r.top, 12 - 3, 3);
  EXPECT_NEAR(r.right, 12 + 135, 3);
  EXPECT_NEAR(r.bottom, 12 + 135, 3);
}

// Damage to the timing patterns of an upright fixture: dark specks in the
// middle of light modules (odd positions from 11 on), each adding two to a
// count, or module 21 painted dark, joining three modules into one run.
struct TimingDamage {
  int specks;
  bool joined;
  void Apply(CW3CRGrayMask& mask, const Placement& at, bool rowLine, bool colLine) const {
    for (int k = 0; k < specks; ++k) {
      const POINT onRow = at.Centre(11 + 4 * k, 6);
      const POINT onCol = at.Centre(6, 11 + 4 * k);
      if (rowLine) mask.SetPixel(onRow.x, onRow.y, 0);
      if (colLine) mask.SetPixel(onCol.x, onCol.y, 0);
    }
    if (joined && rowLine) PaintModule(mask, at, 21, 6, 0);
    if (joined && colLine) PaintModule(mask, at, 6, 21, 0);
  }
};

TEST(CKVBQrCodeGrid, VersionBlocksConfirmTheTimingEstimate) {
  // Both timing patterns damaged alike. Two specks on version 40 (163
  // modules) make 167, an estimate of version 41, on version 15 (63) make
  // 67, version 16; four on version 15 make 71, version 17, two versions
  // from the block's, which then does not count. A joined module makes
  // version 7's 31 become 29, version 6, which has no version blocks and
  // stays.
  struct Case {
    const char* what;
    const char* file;
    int version;  // the symbol's
    TimingDamage damage;
    bool damageTopRight;
    bool damageBottomLeft;
    int found;
  };
  const Case cases[] = {
      {"clean", "zint-v7.png", 7, {0, false}, false, false, 7},
      {"clean, both blocks damaged", "zint-v7.png", 7, {0, false}, true, true, 7},
      {"estimate 6", "zint-v7.png", 7, {0, true}, false, false, 6},
      {"estimate 16", "qrencode-v15.png", 15, {2, false}, false, false, 15},
      {"estimate 16, both blocks damaged", "qrencode-v15.png", 15, {2, false}, true, true, 16},
      {"estimate 17, block two versions away", "qrencode-v15.png", 15, {4, false}, false, false,
       17},
      {"estimate 41", "qrencode-v40.png", 40, {2, false}, false, false, 40},
      {"estimate 41, top-right block damaged", "qrencode-v40.png", 40, {2, false}, true, false, 40},
      {"estimate 41, both blocks damaged", "qrencode-v40.png", 40, {2, false}, true, true, 0},
  };
  for (const Case& c : cases) {
    const int n = 4 * c.version + 17;
    const Placement at{3, n + 8, 0};
    CW3CRGrayMask mask;
    ASSERT_TRUE(qrfixtures::LoadTurned(c.file, 0, mask));
    c.damage.Apply(mask, at, true, true);
    // All 18 modules dark match no version word.
    for (int k = 0; k < 18; ++k) {
      if (c.damageTopRight) PaintModule(mask, at, n - 11 + k % 3, k / 3, 0);
      if (c.damageBottomLeft) PaintModule(mask, at, k / 3, n - 11 + k % 3, 0);
    }
    const auto d = BuildGridOf(mask);
    EXPECT_EQ(d->GetVersion(), c.found) << c.what;
    EXPECT_EQ(d->GetDimension(), c.found > 0 ? 4 * c.found + 17 : 0) << c.what;
  }
}

TEST(CKVBQrCodeGrid, MatchVersionBits) {
  // Version 7's word 0x07C94, bit 0 first; dark (0) is a 1 bit.
  int samples[18];
  for (int i = 0; i < 18; ++i) samples[i] = ((0x07C94 >> i) & 1) != 0 ? 0 : 255;
  EXPECT_EQ(CKVBQrCode::MatchVersionBits(samples, 18), 7);
  samples[0] ^= 255;
  samples[5] ^= 255;
  samples[17] ^= 255;
  EXPECT_EQ(CKVBQrCode::MatchVersionBits(samples, 18), 7);  // three bits off
  samples[9] ^= 255;
  EXPECT_EQ(CKVBQrCode::MatchVersionBits(samples, 18), 0);
  for (int i = 0; i < 18; ++i) samples[i] = ((0x28C69 >> i) & 1) != 0 ? 0 : 255;
  EXPECT_EQ(CKVBQrCode::MatchVersionBits(samples, 18), 40);
  for (int& v : samples) v = 255;  // all light: no word has fewer than 4 bits set
  EXPECT_EQ(CKVBQrCode::MatchVersionBits(samples, 18), 0);
  EXPECT_EQ(CKVBQrCode::MatchVersionBits(samples, 0), 7);
}

TEST(CKVBQrCodeGrid, TimingCountThatDisagreesWithTheFindersGivesWay) {
  // One timing pattern damaged: the other one's count agrees with the
  // finders' size and distances, and every anchor is laid for the symbol's
  // dimension.
  struct Case {
    const char* what;
    const char* file;
    int version;
    TimingDamage damage;
    bool rowLine;
    int found;
  };
  const Case cases[] = {
      {"row line joined", "zint-v7.png", 7, {0, true}, true, 7},
      {"column line joined", "zint-v7.png", 7, {0, true}, false, 7},
      {"row line with specks", "qrencode-v15.png", 15, {8, false}, true, 15},
      {"column line with specks", "qrencode-v15.png", 15, {8, false}, false, 15},
      {"column line with a speck on the largest symbol", "qrencode-v40.png", 40, {1, false},
       false, 40},
  };
  for (const Case& c : cases) {
    const int n = 4 * c.version + 17;
    const Placement at{3, n + 8, 0};
    CW3CRGrayMask mask;
    ASSERT_TRUE(qrfixtures::LoadTurned(c.file, 0, mask));
    c.damage.Apply(mask, at, c.rowLine, !c.rowLine);
    const auto d = BuildGridOf(mask);
    EXPECT_EQ(d->GetVersion(), c.found) << c.what;
    EXPECT_EQ(d->GetDimension(), 4 * c.found + 17) << c.what;
    int column = 0, row = 0;
    for (const int k : {n - 7, n - 1}) {
      at.ModuleOf(d->m_colAnchors[k], &column, &row);
      EXPECT_EQ(column, k) << c.what << " column anchor " << k;
      at.ModuleOf(d->m_rowAnchors[k], &column, &row);
      EXPECT_EQ(row, k) << c.what << " row anchor " << k;
    }
  }
}

TEST(CKVBQrCodeGrid, TimingSpecksOnTheLargestSymbolLayNoAnchorBeyondIt) {
  // Version 40 at 3 pixels per module: a light pixel in the middle of a
  // dark module of each timing pattern splits it, so both count 165, which
  // would be a dimension of 179; the anchors are laid for version 40's 177.
  CW3CRGrayMask mask;
  ASSERT_TRUE(qrfixtures::LoadTurned("qrencode-v40.png", 0, mask));
  const Placement at{3, 177 + 8, 0};
  for (const POINT centre : {at.Centre(6, 90), at.Centre(90, 6)}) {  // even: dark
    ASSERT_EQ(mask.GetPixel(centre.x, centre.y), 0);
    mask.SetPixel(centre.x, centre.y, 255);
  }
  const auto d = BuildGridOf(mask);
  EXPECT_EQ(d->GetVersion(), 40);
  EXPECT_EQ(d->GetDimension(), 177);
  int column = 0, row = 0;
  at.ModuleOf(d->m_colAnchors[176], &column, &row);
  EXPECT_EQ(column, 176);
  EXPECT_EQ(d->RefineGrid(&mask), 1);
}

TEST(CKVBQrCodeGrid, BalanceWalksThroughABrokenFinderRingStayShort) {
  // The top-left finder's outer ring broken beside its corner (modules
  // (1, 0) and (0, 1) light) and the symbol 40 pixels further from the
  // page's left edge than from its top: the walks that balance the light
  // ring's anchor run out through the gaps, left much further than up. Each
  // walk stops after about two modules, so the anchor stays in its module.
  for (const char* file : {"zint-v7.png", "qrencode-v6.png"}) {
    CW3CRGrayMask symbol;
    ASSERT_TRUE(qrfixtures::LoadTurned(file, 0, symbol));
    const qrfixtures::Symbol* info = nullptr;
    const std::vector<qrfixtures::Symbol> symbols = qrfixtures::Symbols();
    for (const qrfixtures::Symbol& s : symbols) {
      if (s.file == file) info = &s;
    }
    ASSERT_NE(info, nullptr);
    const int n = 4 * info->version + 17;
    const Placement at{info->pixelsPerModule, n + 8, 0};
    PaintModule(symbol, at, 1, 0, 255);
    PaintModule(symbol, at, 0, 1, 255);
    constexpr int kLeft = 40;
    CW3CRGrayMask page;
    testmasks::Blank(page, symbol.GetWidth() + kLeft, symbol.GetHeight());
    testmasks::Paste(page, symbol, kLeft, 0);
    const auto d = BuildGridOf(page);
    ASSERT_EQ(d->GetVersion(), info->version) << file;
    for (const POINT anchor : {d->m_colAnchors[1], d->m_rowAnchors[1]}) {
      int column = 0, row = 0;
      at.ModuleOf(Pt(anchor.x - kLeft, anchor.y), &column, &row);
      EXPECT_EQ(column, 1) << file;
      EXPECT_EQ(row, 1) << file;
    }
  }
}

TEST(CKVBQrCodeGrid, AlignmentPatternFoundAtItsCentre) {
  for (int s = 2; s <= 12; ++s) {
    // A 5 x 5 module pattern with its top-left pixel at (40, 40).
    CW3CRGrayMask mask;
    testmasks::Blank(mask, 200, 200);
    for (int y = 0; y < 5 * s; ++y) {
      for (int x = 0; x < 5 * s; ++x) {
        const int ring = std::max(std::abs(x / s - 2), std::abs(y / s - 2));
        if (ring != 1) mask.SetPixel(40 + x, 40 + y, 0);
      }
    }
    GridDecoder d;
    d.Reset();
    d.m_moduleSize = s;
    const POINT centre = Pt(40 + 5 * s / 2, 40 + 5 * s / 2);
    for (const POINT offset : {Pt(1, 0), Pt(-2, 1), Pt(3, -3), Pt(0, 2)}) {
      POINT p = Pt(centre.x + offset.x, centre.y + offset.y);
      EXPECT_EQ(d.LocateAlignmentPattern(&mask, &p, {s * 1024, 0}, {0, s * 1024}), 1) << s;
      EXPECT_EQ(p.x, centre.x) << s;
      EXPECT_EQ(p.y, centre.y) << s;
    }
    // A module size that rules the pattern out leaves the point alone.
    d.m_moduleSize = 0;
    POINT p = Pt(centre.x + 1, centre.y);
    EXPECT_EQ(d.LocateAlignmentPattern(&mask, &p, {s * 1024, 0}, {0, s * 1024}), 0);
    EXPECT_EQ(p.x, centre.x + 1);
  }
}

TEST(CKVBQrCodeGrid, RefinedGridsPlaceEveryModule) {
  for (const qrfixtures::Symbol& symbol : qrfixtures::Symbols()) {
    const int n = 4 * symbol.version + 17;
    for (int turn = 0; turn < 4; ++turn) {
      CW3CRGrayMask mask;
      ASSERT_TRUE(qrfixtures::LoadTurned(symbol.file, turn, mask));
      const Placement at{symbol.pixelsPerModule, n + 8, turn};
      const auto d = BuildGridOf(mask);
      const std::string what = symbol.file + " turned " + std::to_string(turn);
      ASSERT_EQ(d->RefineGrid(&mask), 1) << what;
      if (symbol.version == 1) continue;  // one area without edges
      EXPECT_EQ(d->GetIntervalCount(), KVB_QR_ALIGNMENT_POSITIONS[symbol.version - 1][0] - 1);
      // The bottom-right corner of each area is its alignment pattern.
      for (int r = 0; r < d->GetIntervalCount(); ++r) {
        for (int c = 0; c < d->GetIntervalCount(); ++c) {
          const SKVBQrGridArea& a = d->GetGridArea(r, c);
          int column = 0, row = 0;
          at.ModuleOf(a.bottomRight, &column, &row);
          EXPECT_EQ(column, a.startColumn + a.width) << what << " area " << r << "," << c;
          EXPECT_EQ(row, a.startRow + a.height) << what << " area " << r << "," << c;
        }
      }
      EXPECT_EQ(MisplacedModules(*d, [&](POINT p, int* column, int* row) {
                  at.ModuleOf(p, column, row);
                }),
                0)
          << what;
    }
  }
}

TEST(CKVBQrCodeGrid, EdgesWhoseStepCannotBeMeasuredTakeTheMeanStep) {
  // An alignment pattern whose inner ring and centre read as one light run
  // (its 3 x 3 middle painted light) gives no step across it: its area's
  // bottom and right edges then take the mean step between their corners
  // instead of bowing by a quarter of their span.
  for (const char* file : {"zint-v2.png", "qrencode-v6.png", "zint-v7.png"}) {
    const qrfixtures::Symbol* info = nullptr;
    const std::vector<qrfixtures::Symbol> symbols = qrfixtures::Symbols();
    for (const qrfixtures::Symbol& s : symbols) {
      if (s.file == file) info = &s;
    }
    ASSERT_NE(info, nullptr);
    const int n = 4 * info->version + 17;
    const Placement at{info->pixelsPerModule, n + 8, 0};
    CW3CRGrayMask mask;
    ASSERT_TRUE(qrfixtures::LoadTurned(file, 0, mask));
    const int centre = n - 7;  // the alignment pattern at (N - 7, N - 7)
    for (int row = centre - 1; row <= centre + 1; ++row) {
      for (int column = centre - 1; column <= centre + 1; ++column) {
        PaintModule(mask, at, column, row, 255);
      }
    }
    const auto d = BuildGridOf(mask);
    ASSERT_EQ(d->RefineGrid(&mask), 1) << file;
    // The modules up to the last alignment position, the tails aside.
    EXPECT_EQ(MisplacedModules(*d, [&](POINT p, int* column, int* row) { at.ModuleOf(p, column, row); },
                               0, centre - 2),
              0)
        << file;
  }
}

TEST(CKVBQrCodeGrid, TimingCorrectionOnlyWhereItsRunsMeasureModules) {
  // The first dark module of a timing pattern painted light: the line's
  // first timing run is three modules long and measures no change of the
  // module length along the line, so the anchors are spaced evenly.
  for (const bool rowLine : {true, false}) {
    const int n = 45;
    const Placement at{3, n + 8, 0};
    CW3CRGrayMask mask;
    ASSERT_TRUE(qrfixtures::LoadTurned("zint-v7.png", 0, mask));
    PaintModule(mask, at, rowLine ? 8 : 6, rowLine ? 6 : 8, 255);
    const auto d = BuildGridOf(mask);
    ASSERT_EQ(d->GetVersion(), 7);
    int column = 0, row = 0;
    for (int k = 7; k < n - 7; ++k) {
      if (rowLine) {
        at.ModuleOf(d->m_colAnchors[k], &column, &row);
        EXPECT_EQ(column, k) << "column anchor " << k;
      } else {
        at.ModuleOf(d->m_rowAnchors[k], &column, &row);
        EXPECT_EQ(row, k) << "row anchor " << k;
      }
    }
  }
}

TEST(CKVBQrCodeGrid, PerspectiveDistortedSymbols) {
  // The symbol seen at a slant and at twice its size: each pixel (u, v) of
  // the picture shows the point ((a u + b v + c) / w, (d u + e v + f) / w),
  // w = g u + h v + 1, of the upright fixture drawn at 6 pixels per module.
  // Under perspective the modules between the outermost alignment
  // positions (6 .. N - 7) are all placed; the six-module tails beyond
  // them are not checked there.
  struct Case {
    const char* file;
    int version;
    double a, b, c, d, e, f, g, h;
    bool wholeSymbol;
  };
  const Case cases[] = {
      {"zint-v7.png", 7, 1.0, 0.02, -40, -0.02, 1.0, -20, 0.0, 0.0, true},
      {"zint-v7.png", 7, 1.0, 0.03, -40, -0.02, 1.0, -20, 0.0, 0.0, true},
      {"zint-v7.png", 7, 1.0, 0.0, -40, 0.0, 1.0, -40, 0.0001, 0.00005, false},
      {"zint-v7.png", 7, 1.0, 0.0, -40, 0.0, 1.0, -40, 0.00015, 0.0001, false},
      {"qrencode-v15.png", 15, 1.0, 0.0, -40, 0.0, 1.0, -40, 0.00005, -0.00005, false},
  };
  for (const Case& c : cases) {
    const int n = 4 * c.version + 17;
    const Placement at{6, n + 8, 0};
    CW3CRGrayMask upright;
    ASSERT_TRUE(qrfixtures::LoadTurned(c.file, 0, upright));
    auto source = [&](double u, double v, double* x, double* y) {
      const double w = c.g * u + c.h * v + 1;
      *x = (c.a * u + c.b * v + c.c) / w;
      *y = (c.d * u + c.e * v + c.f) / w;
    };
    const int size = at.Pixels() + 80;
    CW3CRGrayMask mask;
    testmasks::Blank(mask, size, size);
    for (int v = 0; v < size; ++v) {
      for (int u = 0; u < size; ++u) {
        double x, y;
        source(u + 0.5, v + 0.5, &x, &y);
        const int sx = int(std::floor(x)), sy = int(std::floor(y));
        const bool inside = sx >= 0 && sy >= 0 && sx < at.Pixels() && sy < at.Pixels();
        mask.SetPixel(u, v, inside ? upright.GetPixel(sx / 2, sy / 2) : 255);
      }
    }
    const std::string what = std::string(c.file) + " b " + std::to_string(c.b) + " g " +
                             std::to_string(c.g);
    const auto d = BuildGridOf(mask);
    EXPECT_EQ(d->GetVersion(), c.version) << what;
    ASSERT_EQ(d->RefineGrid(&mask), 1) << what;
    EXPECT_EQ(MisplacedModules(
                  *d,
                  [&](POINT p, int* column, int* row) {
                    double x, y;
                    source(p.x + 0.5, p.y + 0.5, &x, &y);
                    at.ModuleOf(Pt(int(std::floor(x)), int(std::floor(y))), column, row);
                  },
                  c.wholeSymbol ? 0 : 6, c.wholeSymbol ? n - 1 : n - 7),
              0)
        << what;
  }
}

}  // namespace
