/*
 * Reads the PDF417 symbols listed in fixtures.tsv through the reader, each pasted onto a white
 * page. It checks the value, type, direction, rectangle and binary size of each result. It then
 * checks that symbols are still read when tilted by 3 degrees, when the stop pattern is whitened,
 * when one or two data columns are covered, and when two symbols share a page. LoadFixtures parses
 * the table, LoadOnPage builds the page, and ExpectOneSymbol enables PDF417 alone before each
 * read. The last test shows that a reader left on its default types finds nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "TestMasks.h"

namespace {

const std::string kFixtures = std::string(KELVRO_TEST_DATA) + "/pdf417/";
// Type flag passed to SetInputTypes and expected back in each result's m_type.
constexpr uint32_t kPdf417 = 0x40000;

// One row of fixtures.tsv; module is the module width in pixels and turn is in degrees.
struct Fixture {
  std::string file;
  int columns = 0;
  int module = 0;  // pixels
  int turn = 0;
  std::u16string value;
};

std::vector<Fixture> LoadFixtures() {
  std::vector<Fixture> list;
  std::ifstream in(kFixtures + "fixtures.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Fixture f;
    std::string value;
    fields >> f.file >> f.columns >> f.module >> f.turn;
    // Drops the one separator after the turn, so the value keeps its inner spaces from its first
    // character.
    fields.get();
    std::getline(fields, value);
    // Each byte becomes one UTF-16 unit.
    f.value.assign(value.begin(), value.end());
    list.push_back(f);
  }
  return list;
}

// A name not in the list records a failure but returns the first fixture, so the test goes on; the
// list must not be empty.
const Fixture& FixtureNamed(const std::vector<Fixture>& list, const std::string& file) {
  for (const Fixture& f : list) {
    if (f.file == file) return f;
  }
  ADD_FAILURE() << file;
  return list.front();
}

// Turn in degrees to the direction code expected in m_direction; 0 and unlisted turns give 1.
uint32_t DirectionOfTurn(int turn) {
  switch (turn) {
    case 90: return 4;
    case 180: return 2;
    case 270: return 8;
    default: return 1;
  }
}

// The symbol on a white page with a margin of 30 pixels.
void LoadOnPage(const Fixture& f, CW3CRGrayMask& page, int margin = 30) {
  // A 200 x 100 symbol with the default margin gives a 260 x 160 page, with the symbol at (30,
  // 30). A failed load only records a failure.
  CW3CRGrayMask symbol;
  EXPECT_TRUE(testmasks::LoadPng(kFixtures + f.file, symbol)) << f.file;
  testmasks::Blank(page, symbol.GetWidth() + 2 * margin, symbol.GetHeight() + 2 * margin);
  testmasks::Paste(page, symbol, margin, margin);
}

// The mask turned by `degrees` about its centre (bilinear), on white.
void Tilt(const CW3CRGrayMask& src, double degrees, CW3CRGrayMask& dst) {
  testmasks::Blank(dst, src.GetWidth(), src.GetHeight());
  const double a = degrees * M_PI / 180.0;
  const double cx = src.GetWidth() / 2.0;
  const double cy = src.GetHeight() / 2.0;
  for (int y = 0; y < dst.GetHeight(); ++y) {
    for (int x = 0; x < dst.GetWidth(); ++x) {
      // Rotates each destination pixel's offset from the centre back by the angle, to find the
      // source point it shows.
      const double sx = cx + (x - cx) * std::cos(a) + (y - cy) * std::sin(a);
      const double sy = cy - (x - cx) * std::sin(a) + (y - cy) * std::cos(a);
      const int x0 = int(std::floor(sx));
      const int y0 = int(std::floor(sy));
      const double fx = sx - x0;
      const double fy = sy - y0;
      // Pixels outside the source read as white.
      auto at = [&](int px, int py) {
        return px < 0 || py < 0 || px >= src.GetWidth() || py >= src.GetHeight()
                   ? 255.0
                   : double(src.GetPixel(px, py));
      };
      // Weights the four neighbours by the fractional parts; with fx 0.25 and fy 0 it takes 0.75
      // of (x0, y0) and 0.25 of (x0 + 1, y0). The weights sum to 1, so v stays within 0 .. 255.
      const double v = at(x0, y0) * (1 - fx) * (1 - fy) + at(x0 + 1, y0) * fx * (1 - fy) +
                       at(x0, y0 + 1) * (1 - fx) * fy + at(x0 + 1, y0 + 1) * fx * fy;
      dst.SetPixel(x, y, BYTE(std::lround(v)));
    }
  }
}

// Whitens the columns [x0, x1) of the mask.
void Whiten(CW3CRGrayMask& mask, int x0, int x1) {
  for (int y = 0; y < mask.GetHeight(); ++y) {
    for (int x = x0; x < x1; ++x) mask.SetPixel(x, y, 255);
  }
}

std::u16string ValueOf(const CQVXBarcodeResultAPI* r) {
  return r->GetValue().IsNull() ? u"" : std::u16string(r->GetValue().Text());
}

// Reads the page with PDF417 alone enabled and expects one symbol.
void ExpectOneSymbol(CKVBReader& reader, const CW3CRGrayMask& page, const Fixture& f,
                     const std::string& what) {
  reader.SetInputTypes(kPdf417);
  ASSERT_EQ(reader.ProcessMask(&page, 1), 0) << what;
  ASSERT_EQ(reader.GetResultCount(), 1) << what;
  const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
  EXPECT_EQ(ValueOf(r), f.value) << what;
  EXPECT_EQ(r->m_type, kPdf417);
  EXPECT_EQ(std::u16string(r->GetTypeName().Text()), u"PDF417");
}

TEST(ReaderPdf417, ReadsEverySymbolInItsTurn) {
  CKVBReader reader;
  for (const Fixture& f : LoadFixtures()) {
    CW3CRGrayMask page;
    LoadOnPage(f, page);
    ExpectOneSymbol(reader, page, f, f.file);
    // The helper's ASSERT only leaves the helper, so this check keeps GetResultAt(0) from running
    // without exactly one result.
    if (reader.GetResultCount() != 1) continue;
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
    EXPECT_EQ(r->m_direction, DirectionOfTurn(f.turn)) << f.file;
    // The rectangle is the symbol's, in the page's coordinates.
    const RECT box = testmasks::DarkBox(page);
    // With 3-pixel modules the left and right edges may be 8 pixels off; top and bottom always
    // allow 12.
    const int tolerance = 2 * f.module + 2;
    EXPECT_NEAR(r->m_left, box.left, tolerance) << f.file;
    EXPECT_NEAR(r->m_right, box.right, tolerance) << f.file;
    EXPECT_NEAR(r->m_top, box.top, 12) << f.file;
    EXPECT_NEAR(r->m_bottom, box.bottom, 12) << f.file;
    // A text's bytes are its UTF-16 units with the terminating zero; bytes
    // only are reported as they are.
    const bool hex = f.file.rfind("bytes", 0) == 0;
    EXPECT_EQ(r->GetBinaryValue().GetSize(), hex ? f.value.size() / 2 : 2 * f.value.size() + 2)
        << f.file;
  }
}

TEST(ReaderPdf417, ReadsTiltedSymbols) {
  const std::vector<Fixture> list = LoadFixtures();
  CKVBReader reader;
  for (const char* file : {"upper-0.png", "mixed-0.png", "mixed-90.png", "cols30-0.png"}) {
    const Fixture& f = FixtureNamed(list, file);
    for (double degrees : {-3.0, 3.0}) {
      CW3CRGrayMask page;
      CW3CRGrayMask tilted;
      LoadOnPage(f, page, 40);
      Tilt(page, degrees, tilted);
      ExpectOneSymbol(reader, tilted, f, f.file + " tilted " + std::to_string(degrees));
    }
  }
}

TEST(ReaderPdf417, ReadsFromTheStartWhenTheStopIsCutOff) {
  const std::vector<Fixture> list = LoadFixtures();
  CKVBReader reader;
  for (const char* file : {"upper-0.png", "mixed-0.png", "upper-180.png", "level5-0.png"}) {
    const Fixture& f = FixtureNamed(list, file);
    CW3CRGrayMask page;
    LoadOnPage(f, page);
    const RECT box = testmasks::DarkBox(page);
    // The stop pattern is the last 18 modules, or the first ones turned.
    if (f.turn == 180) {
      Whiten(page, 0, box.left + 18 * f.module);
    } else {
      Whiten(page, box.right + 1 - 18 * f.module, page.GetWidth());
    }
    ExpectOneSymbol(reader, page, f, f.file + " without its stop");
  }
}

TEST(ReaderPdf417, CorrectsCoveredColumns) {
  const std::vector<Fixture> list = LoadFixtures();
  CKVBReader reader;
  // Each covered column also costs the one before it, whose last space runs
  // into the white: the erasures stay below half the check codewords.
  for (const char* file : {"mixed-0.png", "cols30-0.png"}) {
    const Fixture& f = FixtureNamed(list, file);
    for (int covered : {1, 2}) {
      CW3CRGrayMask page;
      LoadOnPage(f, page);
      const int left = testmasks::DarkBox(page).left;
      // Data columns 2 (and 3): behind the start and the left row indicator.
      const int x0 = left + 17 * f.module * 3;
      Whiten(page, x0, x0 + 17 * f.module * covered);
      ExpectOneSymbol(reader, page, f, f.file + " covered " + std::to_string(covered));
    }
  }
}

TEST(ReaderPdf417, ReadsTwoSymbolsSideBySide) {
  const std::vector<Fixture> list = LoadFixtures();
  CW3CRGrayMask a;
  CW3CRGrayMask b;
  ASSERT_TRUE(testmasks::LoadPng(kFixtures + "upper-0.png", a));
  ASSERT_TRUE(testmasks::LoadPng(kFixtures + "level5-0.png", b));
  CW3CRGrayMask page;
  // The page leaves 30 pixels left and right and a 40-pixel gap between the symbols, plus 30 above
  // and below the taller one.
  testmasks::Blank(page, a.GetWidth() + b.GetWidth() + 100, std::max(a.GetHeight(), b.GetHeight()) + 60);
  testmasks::Paste(page, a, 30, 30);
  testmasks::Paste(page, b, a.GetWidth() + 70, 30);
  CKVBReader reader;
  reader.SetInputTypes(kPdf417);
  ASSERT_EQ(reader.ProcessMask(&page, 1), 0);
  ASSERT_EQ(reader.GetResultCount(), 2);
  // The result order is not fixed, so the values are sorted before comparison.
  std::vector<std::u16string> values{ValueOf(reader.GetResultAt(0)), ValueOf(reader.GetResultAt(1))};
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values[0], u"LEVEL FIVE 0123");
  EXPECT_EQ(values[1], u"PDF417 UPPER CASE TEXT");
}

TEST(ReaderPdf417, IsOffByDefault) {
  // No SetInputTypes call: the default types leave PDF417 out, so the read succeeds with no
  // results.
  const std::vector<Fixture> list = LoadFixtures();
  CKVBReader reader;
  CW3CRGrayMask page;
  LoadOnPage(list.front(), page);
  ASSERT_EQ(reader.ProcessMask(&page, 1), 0);
  EXPECT_EQ(reader.GetResultCount(), 0);
}

}  // namespace
