#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "TestMasks.h"

namespace {

const std::string kFixtures =
    std::string(KELVRO_TEST_DATA) + "/engine/decoders/pdf417/data/pdf417/";
constexpr uint32_t kPdf417 = 0x40000;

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
    fields.get();
    std::getline(fields, value);
    f.value.assign(value.begin(), value.end());
    list.push_back(f);
  }
  return list;
}

const Fixture& FixtureNamed(const std::vector<Fixture>& list, const std::string& file) {
  for (const Fixture& f : list) {
    if (f.file == file) return f;
  }
  ADD_FAILURE() << file;
  return list.front();
}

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
      const double sx = cx + (x - cx) * std::cos(a) + (y - cy) * std::sin(a);
      const double sy = cy - (x - cx) * std::sin(a) + (y - cy) * std::cos(a);
      const int x0 = int(std::floor(sx));
      const int y0 = int(std::floor(sy));
      const double fx = sx - x0;
      const double fy = sy - y0;
      auto at = [&](int px, int py) {
        return px < 0 || py < 0 || px >= src.GetWidth() || py >= src.GetHeight()
                   ? 255.0
                   : double(src.GetPixel(px, py));
      };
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

// A reader whose candidate list a test fills with start and stop series,
// and which pairs and reads them on one mask.
class PairingReader : public CKVBReader {
 public:
  PairingReader() { SetInputTypes(kPdf417); }
  // A start (929) or stop (930) series over the box, read in direction.
  void AddPattern(int value, uint32_t direction, const RECT& box) {
    auto* serie = new CKVBSerie;
    serie->m_type = kPdf417;
    serie->m_name = u"PDF417";
    serie->m_direction = direction;
    serie->m_xMin = box.left;
    serie->m_xMax = box.right;
    serie->m_yMin = box.top;
    serie->m_yMax = box.bottom;
    *serie->m_symbols.AddItems(1) =
        SKVBSerieChar{value == 929 ? 'S' : 'E', int32_t(box.left), int32_t(box.right), value};
    serie->SetText(value == 929 ? u"S" : u"E");
    m_series.Add(serie);
  }
  // Pairs the series, reads the pairs and leaves their results.
  void Pair(const CW3CRGrayMask& page) {
    m_results.DeleteAll();
    PairPdf417Patterns(&page, &page, &page, &page, 0);
    AppendPdf417Results();
  }
  int SeriesLeft() const { return m_series.GetCount(); }
};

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
    if (reader.GetResultCount() != 1) continue;
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
    EXPECT_EQ(r->m_direction, DirectionOfTurn(f.turn)) << f.file;
    // The rectangle is the symbol's, in the page's coordinates.
    const RECT box = testmasks::DarkBox(page);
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

TEST(ReaderPdf417, FollowsTheMeasuredSlopeOfBarEdgesWithinTwentyFiveDegrees) {
  // The rows' slope is measured on the bar edges of the pass's double-width
  // mask, where a tilt t leans the edges by atan(2 tan t): 23 degrees at a
  // tilt of 12, read along the rows; 28 degrees at 15, beyond the measure,
  // so the rows are read level, crossing several of them, and nothing is
  // found.
  const std::vector<Fixture> list = LoadFixtures();
  const struct {
    const char* file;
    double degrees;
    int results;
  } cases[] = {
      {"mixed-0.png", 12.0, 1}, {"mixed-0.png", -12.0, 1}, {"cols30-0.png", 12.0, 1},
      {"cols30-0.png", -12.0, 1}, {"mixed-0.png", 15.0, 0}, {"mixed-0.png", -15.0, 0},
  };
  CKVBReader reader;
  reader.SetInputTypes(kPdf417);
  for (const auto& c : cases) {
    const Fixture& f = FixtureNamed(list, c.file);
    CW3CRGrayMask symbol;
    ASSERT_TRUE(testmasks::LoadPng(kFixtures + f.file, symbol));
    // Room above and below for the turned ends.
    const int margin = symbol.GetWidth() / 7;
    CW3CRGrayMask page;
    testmasks::Blank(page, symbol.GetWidth() + 60, symbol.GetHeight() + 2 * margin);
    testmasks::Paste(page, symbol, 30, margin);
    CW3CRGrayMask tilted;
    Tilt(page, c.degrees, tilted);
    const std::string what = f.file + " tilted " + std::to_string(c.degrees);
    ASSERT_EQ(reader.ProcessMask(&tilted, 1), 0) << what;
    ASSERT_EQ(reader.GetResultCount(), c.results) << what;
    if (c.results == 1) {
      EXPECT_EQ(ValueOf(reader.GetResultAt(0)), f.value) << what;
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
  testmasks::Blank(page, a.GetWidth() + b.GetWidth() + 100, std::max(a.GetHeight(), b.GetHeight()) + 60);
  testmasks::Paste(page, a, 30, 30);
  testmasks::Paste(page, b, a.GetWidth() + 70, 30);
  CKVBReader reader;
  reader.SetInputTypes(kPdf417);
  ASSERT_EQ(reader.ProcessMask(&page, 1), 0);
  ASSERT_EQ(reader.GetResultCount(), 2);
  std::vector<std::u16string> values{ValueOf(reader.GetResultAt(0)), ValueOf(reader.GetResultAt(1))};
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values[0], u"LEVEL FIVE 0123");
  EXPECT_EQ(values[1], u"PDF417 UPPER CASE TEXT");
}

TEST(ReaderPdf417, IsOffByDefault) {
  const std::vector<Fixture> list = LoadFixtures();
  CKVBReader reader;
  CW3CRGrayMask page;
  LoadOnPage(list.front(), page);
  ASSERT_EQ(reader.ProcessMask(&page, 1), 0);
  EXPECT_EQ(reader.GetResultCount(), 0);
}

TEST(ReaderPdf417, AStartPairsWithTheStopOnItsFarSideNearerAcrossThanAlong) {
  // A start and its own stop, and before them in the list a stray stop
  // pattern (as of a symbol whose start is lost). The stray stop nearer
  // than the symbol's own stop is the partner when it lies on the far
  // side of the start in the reading direction and is nearer across the
  // rows than along them; the pair then spans no symbol and nothing is read.
  // Otherwise the start pairs with its own stop and the symbol is read. A
  // start read backwards lies at the symbol's right end, its far side to
  // the left of its right edge.
  const std::vector<Fixture> list = LoadFixtures();
  struct Place {
    int x0, x1;  // from the start's right edge
    int bottom;  // from the start's bottom edge
  };
  const struct {
    const char* what;
    Place forward;
    Place backward;
    int results;
  } cases[] = {
      {"stray stop on the near side", {-60, -40, 0}, {4, 30, 0}, 1},
      {"stray stop touching the start", {0, 20, 0}, {0, 20, 0}, 1},
      {"stray stop as far down as across", {10, 40, 40}, {-60, -40, 40}, 1},
      {"stray stop as far up as across", {10, 40, -40}, {-60, -40, -40}, 1},
      {"stray stop nearer down than across", {10, 40, 39}, {-60, -40, 39}, 0},
      {"stray stop just over the start's far edge", {1, 20, 0}, {-1, 20, 0}, 0},
  };
  for (const uint32_t direction : {1u, 2u, 4u, 8u}) {
    const bool backward = direction == 2 || direction == 8;
    const Fixture& f = FixtureNamed(list, backward ? "upper-180.png" : "upper-0.png");
    CW3CRGrayMask page;
    LoadOnPage(f, page, 100);
    const RECT box = testmasks::DarkBox(page);
    const int start = 17 * f.module;
    const int stop = 18 * f.module;
    const RECT startBox = backward ? RECT{box.right + 1 - start, box.top, box.right + 1, box.bottom}
                                   : RECT{box.left, box.top, box.left + start, box.bottom};
    const RECT stopBox = backward ? RECT{box.left, box.top, box.left + stop, box.bottom}
                                  : RECT{box.right + 1 - stop, box.top, box.right + 1, box.bottom};
    for (const auto& c : cases) {
      const Place& p = backward ? c.backward : c.forward;
      const int bottom = startBox.bottom + p.bottom;
      PairingReader reader;
      reader.AddPattern(929, direction, startBox);
      reader.AddPattern(930, direction,
                        RECT{startBox.right + p.x0, bottom - 20, startBox.right + p.x1, bottom});
      reader.AddPattern(930, direction, stopBox);
      reader.Pair(page);
      const std::string what = std::string(c.what) + " direction " + std::to_string(direction);
      ASSERT_EQ(reader.GetResultCount(), c.results) << what;
      if (c.results == 1) {
        EXPECT_EQ(ValueOf(reader.GetResultAt(0)), f.value) << what;
      }
      EXPECT_EQ(reader.SeriesLeft(), 0) << what;
    }
  }
}

}  // namespace
