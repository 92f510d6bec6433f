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

TEST(CKVBQrCodeGrid, VersionBlocksConfirmTheTimingEstimate) {
  // A dark pixel in the middle of a light module of the row timing pattern
  // splits it: the count grows by two. Two of them on version 40 (163
  // modules) make 167, an estimate of version 41, on version 15 (63) make
  // 67, version 16. A light module painted dark joins three modules into
  // one run: version 7's 31 become 29, version 6, which has no version
  // blocks and stays.
  struct Case {
    const char* what;
    const char* file;
    int version;  // the symbol's
    int specks;
    bool joined;
    bool damageTopRight;
    bool damageBottomLeft;
    int found;
  };
  const Case cases[] = {
      {"clean", "zint-v7.png", 7, 0, false, false, false, 7},
      {"clean, both blocks damaged", "zint-v7.png", 7, 0, false, true, true, 7},
      {"estimate 6", "zint-v7.png", 7, 0, true, false, false, 6},
      {"estimate 16", "qrencode-v15.png", 15, 2, false, false, false, 15},
      {"estimate 16, both blocks damaged", "qrencode-v15.png", 15, 2, false, true, true, 16},
      {"estimate 41", "qrencode-v40.png", 40, 2, false, false, false, 40},
      {"estimate 41, top-right block damaged", "qrencode-v40.png", 40, 2, false, true, false, 40},
      {"estimate 41, both blocks damaged", "qrencode-v40.png", 40, 2, false, true, true, 0},
  };
  for (const Case& c : cases) {
    const int n = 4 * c.version + 17;
    const Placement at{3, n + 8, 0};
    CW3CRGrayMask mask;
    ASSERT_TRUE(qrfixtures::LoadTurned(c.file, 0, mask));
    for (int k = 0; k < c.specks; ++k) {
      const POINT centre = at.Centre(11 + 4 * k, 6);  // odd columns: light
      mask.SetPixel(centre.x, centre.y, 0);
    }
    if (c.joined) PaintModule(mask, at, 21, 6, 0);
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

TEST(CKVBQrCodeGrid, TimingSpeckOnTheLargestSymbolFailsTheTriple) {
  // Version 40 at 3 pixels per module: one light pixel in the middle of a
  // dark module of the column timing pattern splits it, so the count is
  // 165 and the estimated dimension 179 - more anchors than any symbol has.
  CW3CRGrayMask mask;
  ASSERT_TRUE(qrfixtures::LoadTurned("qrencode-v40.png", 0, mask));
  {
    const auto clean = BuildGridOf(mask);
    EXPECT_EQ(clean->GetVersion(), 40);
  }
  const Placement at{3, 177 + 8, 0};
  const POINT centre = at.Centre(6, 90);  // an even row: dark
  ASSERT_EQ(mask.GetPixel(centre.x, centre.y), 0);
  mask.SetPixel(centre.x, centre.y, 255);
  const auto d = BuildGridOf(mask);
  EXPECT_EQ(d->GetVersion(), 0);
  EXPECT_EQ(d->RefineGrid(&mask), 0);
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
