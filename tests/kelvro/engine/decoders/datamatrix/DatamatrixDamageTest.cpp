// Data Matrix symbols that only the decoder's robustness paths read: turned
// by odd angles (each L found once), seen in perspective (clock tracks
// followed where they bend away from the first estimate), on a curled label
// (internal clock tracks followed the same way), with a blotted internal
// clock track (module lines crossed from the region's edges instead) and
// with a light streak through the module centres (sampling moved by a
// pixel).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "CKVBDatamatrix.h"
#include "CKVBReader.h"
#include "DatamatrixFixtures.h"
#include "QrTestImages.h"
#include "TestMasks.h"

namespace {

using dmfixtures::Fixture;

constexpr uint32_t kDatamatrix = 0x20000;

struct Symbol {
  Fixture fixture;
  CW3CRGrayMask picture;
};

void Load(const std::string& file, Symbol& s) {
  const std::vector<Fixture> list = dmfixtures::LoadList();
  const Fixture* f = dmfixtures::Find(list, file);
  ASSERT_NE(f, nullptr) << file;
  s.fixture = *f;
  ASSERT_TRUE(testmasks::LoadPng(dmfixtures::kFolder + file, s.picture)) << file;
}

// Module (row, column) of the upright picture painted in one grey level.
void PaintModule(Symbol& s, int row, int column, BYTE level) {
  const Fixture& f = s.fixture;
  for (int y = 0; y < f.scale; ++y) {
    for (int x = 0; x < f.scale; ++x) {
      s.picture.SetPixel(f.quiet + column * f.scale + x, f.quiet + row * f.scale + y, level);
    }
  }
}

// The picture turned clockwise by quarter turns on a white page with a
// margin of 20 pixels.
void Place(const CW3CRGrayMask& picture, int quarterTurns, CW3CRGrayMask& page) {
  CW3CRGrayMask turned;
  qrimages::QuarterTurn(picture, quarterTurns, false, turned);
  testmasks::Blank(page, turned.GetWidth() + 40, turned.GetHeight() + 40);
  testmasks::Paste(page, turned, 20, 20);
}

// The bytes of the one result of a Data Matrix read of the page; empty
// when there is not exactly one result.
std::vector<uint8_t> ReadBytes(const CW3CRGrayMask& page) {
  CKVBReader reader;
  reader.SetInputTypes(kDatamatrix);
  EXPECT_EQ(reader.ProcessMask(&page, 1), 0);
  if (reader.GetResultCount() != 1) return {};
  const CWBlock& b = reader.GetResultAt(0)->GetBinaryValue();
  return std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetSize());
}

const SKVBDatamatrixSize& SizeOf(const Fixture& f) {
  for (const SKVBDatamatrixSize& size : CKVBDatamatrix::kSizes) {
    if (size.columns == f.columns && size.rows == f.rows) return size;
  }
  ADD_FAILURE() << f.file;
  return CKVBDatamatrix::kSizes[0];
}

TEST(DatamatrixDamage, SymbolTurnedByAnOddAngleGivesOneFinder) {
  // The edges of a turned L are followed as several segments, and more
  // than one pairing gives nearly the same L: the later copies are dropped,
  // so that the symbol is decoded once.
  struct Case {
    const char* file;
    int degrees;
    int blur;
  };
  const Case cases[] = {{"dm-10x10-14.png", 23, 0}, {"dm-10x10-14.png", 58, 1},
                        {"dm-18x8-14.png", 16, 0},  {"dm-16x16-3.png", 30, 1},
                        {"dm-32x32-3.png", 128, 0}, {"dm-24x24-3.png", 51, 1}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + " turned " + std::to_string(c.degrees);
    Symbol s;
    Load(c.file, s);
    CW3CRGrayMask page;
    qrimages::Turn(s.picture, c.degrees, 1.0, c.blur, page);
    CKVBDatamatrix decoder;
    EXPECT_EQ(decoder.FindCandidates(decoder.FrameMask(&page)), 1) << what;
    EXPECT_EQ(ReadBytes(page), s.fixture.bytes) << what;
  }
}

TEST(DatamatrixDamage, SymbolSeenInPerspective) {
  // One edge of the picture shortened or lengthened by a few percent on
  // either side (a label photographed slightly from one side): the clock
  // tracks run away from the line between the ends of the L and the
  // opposite corner that it implies. They are followed module by module,
  // and their far end is aimed anew at the symbol's corner.
  struct Case {
    const char* file;
    int quarterTurns;
    bool topEdge;      // else the right edge
    double shortened;  // of the edge's length on either side
  };
  const Case cases[] = {
      {"dm-32x32-3.png", 0, true, 0.04},   {"dm-32x32-14.png", 0, true, 0.04},
      {"dm-40x40-3.png", 0, true, 0.04},   {"dm-32x32-14.png", 1, false, 0.04},
      {"dm-16x16-3.png", 1, true, -0.08},  {"dm-24x24-3.png", 3, false, -0.08},
      {"dm-32x32-3.png", 2, false, -0.12}, {"dm-10x10-14.png", 0, true, -0.04},
      {"dm-12x12-3.png", 0, true, -0.04},  {"dm-16x16-3.png", 0, true, -0.06},
      {"dm-20x20-3.png", 1, true, 0.04},   {"dm-64x64-3.png", 2, true, -0.02},
      {"dm-72x72-3.png", 0, true, -0.02}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + " turned " +
                             std::to_string(90 * c.quarterTurns) +
                             (c.topEdge ? " top " : " right ") + std::to_string(c.shortened);
    Symbol s;
    Load(c.file, s);
    CW3CRGrayMask turned;
    qrimages::QuarterTurn(s.picture, c.quarterTurns, false, turned);
    const double w = turned.GetWidth();
    const double h = turned.GetHeight();
    std::array<double, 8> corners = {10, 10, 10 + w, 10, 10 + w, 10 + h, 10, 10 + h};
    if (c.topEdge) {
      corners[0] += c.shortened * w;
      corners[2] -= c.shortened * w;
    } else {
      corners[3] += c.shortened * h;
      corners[5] -= c.shortened * h;
    }
    CW3CRGrayMask page;
    qrimages::Warp(turned, qrimages::PageToSource(w, h, corners), int(w) + 20, int(h) + 20, 0,
                   page);
    EXPECT_EQ(ReadBytes(page), s.fixture.bytes) << what;
  }
}

// The picture on a curled label: on a white page with a margin of 20
// pixels, its columns bent sideways by up to bendColumns pixels and its rows
// bent up or down by up to bendRows pixels, along `arches` half waves of a
// sine across the picture (bilinear).
void Curl(const CW3CRGrayMask& picture, double bendColumns, double bendRows, int arches,
          CW3CRGrayMask& page) {
  const int w = picture.GetWidth();
  const int h = picture.GetHeight();
  const auto at = [&](int x, int y) -> double {
    return x < 0 || y < 0 || x >= w || y >= h ? 255.0 : double(picture.GetPixel(x, y));
  };
  page.Create(w + 40, h + 40);
  for (int y = 0; y < h + 40; ++y) {
    for (int x = 0; x < w + 40; ++x) {
      const double across = std::clamp(double(x - 20) / w, 0.0, 1.0);
      const double down = std::clamp(double(y - 20) / h, 0.0, 1.0);
      const double u = x - 20 - bendColumns * std::sin(M_PI * arches * down);
      const double v = y - 20 - bendRows * std::sin(M_PI * arches * across);
      const int x0 = int(std::floor(u));
      const int y0 = int(std::floor(v));
      const double fx = u - x0;
      const double fy = v - y0;
      const double level = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                           (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
      page.SetPixel(x, y, BYTE(level + 0.5));
    }
  }
}

TEST(DatamatrixDamage, SymbolOnACurledLabel) {
  // Rows and columns bent by a fraction of a module: an internal clock
  // track leaves the straight line from its measured top to the corner
  // estimated from the symbol's edges, and the rows are not the straight
  // lines across the symbol that the line-crossing fallback takes. The
  // track is followed by aiming its line anew at its light modules. Past
  // the 64th module of a large symbol's outer clock tracks, each module
  // aims the track along the last 64 modules.
  struct Case {
    const char* file;
    int quarterTurns;
    double bendColumns;  // in modules
    double bendRows;
    int arches;
  };
  const Case cases[] = {{"dm-32x32-3.png", 0, 0.6, 0.3, 1},  {"dm-32x32-14.png", 1, 0.6, 0.3, 2},
                        {"dm-44x44-3.png", 1, 0.3, 0.6, 1},  {"dm-48x48-3.png", 0, 0.6, 0.3, 1},
                        {"dm-52x52-3.png", 1, 0.0, 0.6, 1},  {"dm-88x88-3.png", 3, 0.4, 0.4, 1},
                        {"dm-104x104-3.png", 3, 0.4, 0.4, 1}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + " turned " +
                             std::to_string(90 * c.quarterTurns) + " bent " +
                             std::to_string(c.bendColumns) + ", " + std::to_string(c.bendRows);
    Symbol s;
    Load(c.file, s);
    CW3CRGrayMask turned;
    qrimages::QuarterTurn(s.picture, c.quarterTurns, false, turned);
    CW3CRGrayMask page;
    const double scale = s.fixture.scale;
    Curl(turned, c.bendColumns * scale, c.bendRows * scale, c.arches, page);
    EXPECT_EQ(ReadBytes(page), s.fixture.bytes) << what;
  }
}

TEST(DatamatrixDamage, BlottedInternalClockTrack) {
  // Two modules of an internal clock track blotted dark: the clock column
  // between the upper left and upper right regions, the clock row between
  // the upper left and lower left ones, or that column and the clock row
  // below the upper right region. The track no longer shows one module per
  // row (column), and the module lines of the regions beside it are
  // crossed from the regions' edges instead.
  enum Track { kColumn, kRow, kColumnAndRightRow };
  struct Case {
    const char* file;
    Track track;
    int quarterTurns;
  };
  const Case cases[] = {{"dm-32x32-3.png", kColumn, 0},  {"dm-32x32-3.png", kRow, 0},
                        {"dm-32x32-14.png", kColumn, 1}, {"dm-32x32-14.png", kRow, 3},
                        {"dm-40x40-3.png", kColumn, 2},  {"dm-40x40-3.png", kRow, 1},
                        {"dm-36x16-3.png", kColumn, 1},  {"dm-32x32-3.png", kColumnAndRightRow, 0},
                        {"dm-40x40-3.png", kColumnAndRightRow, 3}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + " track " + std::to_string(int(c.track)) +
                             " turned " + std::to_string(90 * c.quarterTurns);
    Symbol s;
    Load(c.file, s);
    const SKVBDatamatrixSize& size = SizeOf(s.fixture);
    for (const int k : {6, 7}) {
      if (c.track != kRow) PaintModule(s, k, size.regionWidth - 1, 0);
      if (c.track == kRow) PaintModule(s, size.regionHeight, k, 0);
      if (c.track == kColumnAndRightRow) PaintModule(s, size.regionHeight, size.regionWidth + k, 0);
    }
    CW3CRGrayMask page;
    Place(s.picture, c.quarterTurns, page);
    EXPECT_EQ(ReadBytes(page), s.fixture.bytes) << what;
  }
}

TEST(DatamatrixDamage, LightStreakThroughTheModuleCentres) {
  // A print head with a dead dot line: a light line one pixel wide runs
  // through the centre of every row (or column) of data modules, 14 pixels
  // each. Sampled at the centres the data is lost; a sampling moved by one
  // pixel reads it.
  struct Case {
    const char* file;
    bool acrossRows;  // the streak runs along the rows, else down the columns
    int quarterTurns;
  };
  const Case cases[] = {{"dm-10x10-14.png", true, 0}, {"dm-10x10-14.png", false, 1},
                        {"dm-18x8-14.png", true, 1},  {"dm-32x32-14.png", false, 0},
                        {"dm-48x16-14.png", true, 0}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.file) + (c.acrossRows ? " rows" : " columns") +
                             " turned " + std::to_string(90 * c.quarterTurns);
    Symbol s;
    Load(c.file, s);
    const Fixture& f = s.fixture;
    ASSERT_EQ(f.scale, 14) << what;
    for (int r = 1; r < f.rows - 1; ++r) {
      for (int col = 1; col < f.columns - 1; ++col) {
        for (int k = 0; k < f.scale; ++k) {
          const int x = f.quiet + col * f.scale + (c.acrossRows ? k : f.scale / 2);
          const int y = f.quiet + r * f.scale + (c.acrossRows ? f.scale / 2 - 1 : k);
          s.picture.SetPixel(x, y, 255);
        }
      }
    }
    CW3CRGrayMask page;
    Place(s.picture, c.quarterTurns, page);
    EXPECT_EQ(ReadBytes(page), f.bytes) << what;
  }
}

}  // namespace
