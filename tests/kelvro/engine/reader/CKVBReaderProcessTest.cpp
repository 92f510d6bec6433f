/*
 * Tests CKVBReader::ProcessMask on EAN and UPC fixtures listed in a TSV file. Each symbol PNG is
 * pasted onto a blank mask with a margin, read, and checked for its text, type, direction and box
 * in the mask's coordinates. Further tests cover the reader's reuse of its turned mask, stripes
 * that must not read as symbols, and left-first ordering of side-by-side results. The
 * TracedProcess fixture starts a trace into a per-test temporary file, runs one ProcessMask, and
 * stops the trace. It then returns each traced line's message, so tests can check which passes the
 * type and direction bits select and in what order a pass's steps run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "CWTracer.h"
#include "TestMasks.h"
#include "TextHelpers.h"

namespace {

namespace fs = std::filesystem;

// Folder of the EAN/UPC images and their fixtures.tsv, rooted at the KELVRO_TEST_DATA macro.
const std::string kFixtures = std::string(KELVRO_TEST_DATA) + "/engine/decoders/linear/data/ean/";

// One row of fixtures.tsv: image file name, expected text and the turn in degrees the symbol is
// drawn at.
struct Fixture {
  std::string file;
  std::string text;
  int turn;
};

// Fields are split on whitespace, so a text may not contain spaces. Blank lines leave the file
// name empty and are skipped. A file that fails to open yields an empty list, which the size
// assertion below catches.
std::vector<Fixture> LoadFixtureList() {
  std::vector<Fixture> list;
  std::ifstream in(kFixtures + "fixtures.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Fixture f;
    fields >> f.file >> f.text >> f.turn;
    if (!f.file.empty()) list.push_back(f);
  }
  return list;
}

// Widens each byte to one UTF-16 unit, which is only right for ASCII texts such as the digit
// strings here.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A null value compares as the empty string, so a missing value fails the comparison with a
// message.
std::u16string TextOf(const CQVXBarcodeResultAPI* r) {
  return r->GetValue().IsNull() ? u"" : r->GetValue().Text();
}

// Reading direction of a symbol drawn turned by `turn` degrees clockwise.
uint32_t DirectionOfTurn(int turn) {
  // Each turn maps to one direction bit, the same bits that SetInputDirections takes (15 selects
  // all four). For example, a 90-degree fixture must report 4. Any turn not listed falls back to
  // 1.
  switch (turn) {
    case 90: return 4;
    case 180: return 2;
    case 270: return 8;
    default: return 1;
  }
}

// Each edge is checked on its own, so a failure names which side drifted.
void ExpectBoxNear(const CQVXBarcodeResultAPI* r, const RECT& box, int tolerance,
                   const std::string& what) {
  EXPECT_NEAR(r->m_left, box.left, tolerance) << what;
  EXPECT_NEAR(r->m_top, box.top, tolerance) << what;
  EXPECT_NEAR(r->m_right, box.right, tolerance) << what;
  EXPECT_NEAR(r->m_bottom, box.bottom, tolerance) << what;
}

// UPC-A fixtures are in the list too, and every result is expected to have type 0x40 and the name
// EAN13.
TEST(ProcessMask, ReadsEanAndUpcSymbolsInEveryTurn) {
  const std::vector<Fixture> fixtures = LoadFixtureList();
  // Pins the count so that a missing or shortened fixture list fails instead of looping over
  // nothing.
  ASSERT_EQ(fixtures.size(), 48u);
  CKVBReader reader;
  for (const Fixture& f : fixtures) {
    CW3CRGrayMask symbol;
    ASSERT_TRUE(testmasks::LoadPng(kFixtures + f.file, symbol)) << f.file;
    // A margin all round, so that the bars end inside the image.
    CW3CRGrayMask mask;
    testmasks::Blank(mask, symbol.GetWidth() + 40, symbol.GetHeight() + 40);
    testmasks::Paste(mask, symbol, 20, 20);
    ASSERT_EQ(reader.ProcessMask(&mask, 1), 0) << f.file;
    ASSERT_EQ(reader.GetResultCount(), 1) << f.file;
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
    EXPECT_EQ(TextOf(r), U16(f.text)) << f.file;
    EXPECT_EQ(r->m_type, 0x40u) << f.file;
    EXPECT_EQ(std::u16string(r->GetTypeName().Text()), u"EAN13");
    EXPECT_EQ(r->m_direction, DirectionOfTurn(f.turn)) << f.file;
    // Each reported edge must lie within 3 pixels of the dark pixels' bounding box on the mask.
    ExpectBoxNear(r, testmasks::DarkBox(mask), 3, f.file);
  }
}

bool LoadSymbol(const std::string& file, CW3CRGrayMask& symbol) {
  return testmasks::LoadPng(kFixtures + file, symbol);
}

TEST(ProcessMask, UpsideDownSymbolAcrossTheMidlineKeepsItsBox) {
  // Hits of the reversed direction arrive in the frame of the reversed line
  // after the series has been mirrored back: they must be mirrored too
  // before they can grow its box.
  CW3CRGrayMask symbol;
  ASSERT_TRUE(LoadSymbol("ean13-5901234123457-180.png", symbol));
  // Paste positions run from near the left edge to well past the middle of the 640-wide mask. A
  // fresh reader is used for each position.
  for (int x : {20, 200, 236, 250, 300, 400}) {
    CW3CRGrayMask mask;
    testmasks::Blank(mask, 640, 480);
    testmasks::Paste(mask, symbol, x, 150);
    CKVBReader reader;
    ASSERT_EQ(reader.ProcessMask(&mask, 1), 0);
    ASSERT_EQ(reader.GetResultCount(), 1) << x;
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
    EXPECT_EQ(TextOf(r), u"5901234123457");
    EXPECT_EQ(r->m_direction, 2u);
    ExpectBoxNear(r, testmasks::DarkBox(mask), 3, "at x " + std::to_string(x));
  }
}

TEST(ProcessMask, VerticalSymbolsComeOutInTheCoordinatesOfTheMask) {
  struct Case {
    const char* file;
    int x, y;
    uint32_t direction;
  };
  const Case cases[] = {{"ean13-8505050505052-90.png", 500, 10, 4},
                        {"ean13-8505050505052-90.png", 30, 240, 4},
                        {"ean13-8505050505052-270.png", 300, 200, 8},
                        {"upca-725272730706-270.png", 10, 5, 8}};
  for (const Case& c : cases) {
    CW3CRGrayMask symbol;
    ASSERT_TRUE(LoadSymbol(c.file, symbol));
    CW3CRGrayMask mask;
    testmasks::Blank(mask, 640, 480);
    testmasks::Paste(mask, symbol, c.x, c.y);
    CKVBReader reader;
    ASSERT_EQ(reader.ProcessMask(&mask, 1), 0);
    ASSERT_EQ(reader.GetResultCount(), 1) << c.file << " at " << c.x << ", " << c.y;
    EXPECT_EQ(reader.GetResultAt(0)->m_direction, c.direction);
    ExpectBoxNear(reader.GetResultAt(0), testmasks::DarkBox(mask), 3, c.file);
  }
}

// Masks of changing size and fill level are turned in sequence by one reader. Each turned mask
// must equal a fresh Rotate90 of the same mask, pixel for pixel.
TEST(ProcessMask, TurnedMaskIsThatOfANewMaskWhateverCameBefore) {
  // The reader keeps its turned mask from step to step; Rotate90 leaves the
  // top row to the storage, where a new mask reads zero.
  struct TurningReader : CKVBReader {
    const CW3CRGrayMask& Turn(const CW3CRGrayMask* mask) {
      TurnMask(mask);
      return m_turnedMask;
    }
  } reader;
  const struct {
    int width, height;
    BYTE level;
  } steps[] = {{40, 30, 0}, {25, 50, 201}, {30, 40, 7}, {25, 50, 90}, {60, 10, 255}, {1, 1, 5}};
  for (const auto& step : steps) {
    CW3CRGrayMask mask;
    testmasks::Blank(mask, step.width, step.height, step.level);
    // One marked pixel at the top-right corner shows where the turn moves it, so a mirrored or
    // wrongly rotated result fails.
    mask.SetPixel(step.width - 1, 0, 33);
    CW3CRGrayMask expected;
    expected.Rotate90(&mask);
    const CW3CRGrayMask& turned = reader.Turn(&mask);
    ASSERT_EQ(turned.GetWidth(), step.height);
    ASSERT_EQ(turned.GetHeight(), step.width);
    for (int y = 0; y < step.width; ++y) {
      for (int x = 0; x < step.height; ++x) {
        ASSERT_EQ(turned.GetPixel(x, y), expected.GetPixel(x, y))
            << step.width << "x" << step.height << " at " << x << ", " << y;
      }
    }
  }
  // Turning a null mask leaves an empty turned mask.
  EXPECT_EQ(reader.Turn(nullptr).GetWidth(), 0);
}

TEST(ProcessMask, StripesOfOneWidthGiveNoSymbol) {
  // Bars and spaces of one width, read with every type in every direction:
  // the binarisers widen a stripe here and there, and the stripes behind it
  // must not read as a symbol.
  CKVBReader reader;
  // All type bits and all four direction bits, so every decoder sees the stripes.
  reader.SetInputTypes(0xFFFFFF);
  reader.SetInputDirections(15);
  for (const int stripe : {1, 2, 3}) {
    for (const int phase : {0, 1}) {
      CW3CRGrayMask mask;
      testmasks::Blank(mask, 620, 48, 255);
      for (int y = 0; y < mask.GetHeight(); ++y) {
        for (int x = 0; x < mask.GetWidth(); ++x) {
          // Pixel x is dark when (x / stripe + phase) is even. For example, with stripe 2 and
          // phase 0, columns 0 and 1 are dark and columns 2 and 3 white.
          if ((x / stripe + phase) % 2 == 0) mask.SetPixel(x, y, 0);
        }
      }
      ASSERT_EQ(reader.ProcessMask(&mask, 1), 0);
      for (int i = 0; i < reader.GetResultCount(); ++i) {
        // Every result is a failure, reported with its type name.
        ADD_FAILURE() << Utf16ToUtf8(reader.GetResultAt(i)->GetTypeName().Text()) << " on stripes of "
                      << stripe << " from " << phase;
      }
    }
  }
}

TEST(ProcessMask, SymbolsSideBySideComeOutLeftFirst) {
  CW3CRGrayMask symbol;
  ASSERT_TRUE(LoadSymbol("ean13-4561237890124-0.png", symbol));
  CW3CRGrayMask mask;
  // Copies sit 20 pixels from the left and 20 pixels apart, with 20 pixels of margin on the right
  // and below.
  testmasks::Blank(mask, 2 * symbol.GetWidth() + 60, symbol.GetHeight() + 40);
  testmasks::Paste(mask, symbol, 20, 20);
  testmasks::Paste(mask, symbol, symbol.GetWidth() + 40, 20);
  CKVBReader reader;
  ASSERT_EQ(reader.ProcessMask(&mask, 1), 0);
  ASSERT_EQ(reader.GetResultCount(), 2);
  const CQVXBarcodeResultAPI* left = reader.GetResultAt(0);
  const CQVXBarcodeResultAPI* right = reader.GetResultAt(1);
  EXPECT_EQ(TextOf(left), u"4561237890124");
  EXPECT_EQ(TextOf(right), u"4561237890124");
  EXPECT_LT(left->m_right, right->m_left);
  // The box begins at the first dark pixel, expected 22 pixels into each pasted copy.
  EXPECT_NEAR(left->m_left, 20 + 22, 3);
  EXPECT_NEAR(right->m_left, symbol.GetWidth() + 40 + 22, 3);
}

// Collects the trace lines that a block of code writes.
class TracedProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep each test's trace file separate. The old file is removed so
    // stale lines are never read.
    log_ = fs::path(::testing::TempDir()) /
           ("process-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".trace");
    fs::remove(log_);
  }
  void TearDown() override {
    StopTrace();
    fs::remove(log_);
  }
  // The messages of the lines written by ProcessMask, without their headers.
  std::vector<std::string> Trace(CKVBReader& reader, const CW3CRGrayMask* mask, int* status) {
    fs::remove(log_);
    // Level 5 tracing, written to the UTF-16 form of the temporary path.
    StartTrace(5, Utf8ToUtf16String(log_.string()).c_str());
    *status = reader.ProcessMask(mask, 1);
    StopTrace();
    std::vector<std::string> messages;
    std::ifstream in(log_);
    std::string line;
    while (std::getline(in, line)) {
      // Drops a carriage return so messages compare equally whatever line ending the trace writes.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      // Keeps the text after the last '|'. With no '|', rfind returns npos, npos + 1 wraps to 0,
      // and the whole line is kept.
      messages.push_back(line.substr(line.rfind('|') + 1));
    }
    return messages;
  }
  // Prefix match: rfind with start 0 only matches at position 0.
  static bool Has(const std::vector<std::string>& messages, const std::string& prefix) {
    for (const std::string& m : messages) {
      if (m.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }
  fs::path log_;
};

TEST_F(TracedProcess, DirectionsAndTypesSelectThePasses) {
  CW3CRGrayMask upright, turned;
  ASSERT_TRUE(LoadSymbol("ean13-9780201379624-0.png", upright));
  ASSERT_TRUE(LoadSymbol("ean13-9780201379624-90.png", turned));
  struct Case {
    uint32_t types, directions;
    const CW3CRGrayMask* mask;
    int status;
    bool horizontal, vertical;
    int results;
  };
  // A horizontal pass is traced by "811004a. -1" when direction bit 1 or 2 is set, and a vertical
  // one by "811005a." for bit 4 or 8. Zero types, or no directions with only the EAN-13 bit, give
  // status -1. Adding the 0x20000 bit keeps the status at 0 even with no directions.
  const Case cases[] = {
      {0xF0FFFF, 15, &upright, 0, true, true, 1},
      {0xF0FFFF, 1, &upright, 0, true, false, 1},
      {0xF0FFFF, 2, &upright, 0, true, false, 0},  // it reads left to right only
      {0xF0FFFF, 12, &upright, 0, false, true, 0},
      {0xF0FFFF, 4, &turned, 0, false, true, 1},
      {0xF0FFFF, 8, &turned, 0, false, true, 0},
      {0xF0FFFF, 3, &turned, 0, true, false, 0},
      {0xF0FFFF, 0, &upright, -1, false, false, 0},
      {0x40, 15, &upright, 0, true, true, 1},
      {0xF0FFBF, 15, &upright, 0, true, true, 0},  // every type but EAN-13
      {0x4, 15, &upright, 0, true, true, 0},       // a bit that selects nothing
      {0x20000, 15, &upright, 0, false, false, 0},  // the Data Matrix pass alone
      {0x20040, 0, &upright, 0, false, false, 0},
      {0, 15, &upright, -1, false, false, 0},
  };
  for (const Case& c : cases) {
    CKVBReader reader;
    reader.SetInputTypes(c.types);
    reader.SetInputDirections(c.directions);
    // Seeded with 99 so the check shows if ProcessMask's status is never stored.
    int status = 99;
    const std::vector<std::string> messages = Trace(reader, c.mask, &status);
    const std::string what = std::to_string(c.types) + "/" + std::to_string(c.directions);
    EXPECT_EQ(status, c.status) << what;
    EXPECT_EQ(Has(messages, "811004a. -1"), c.horizontal) << what;
    EXPECT_EQ(Has(messages, "811005a. "), c.vertical) << what;
    // Step 811003 is traced exactly when a type overlaps 0xF5FFFF, and the 0x20000 steps only when
    // that bit is set.
    EXPECT_EQ(Has(messages, "811003. "), (c.types & 0xF5FFFF) != 0) << what;
    EXPECT_EQ(Has(messages, "811007a. "), (c.types & 0x20000) != 0) << what;
    EXPECT_EQ(Has(messages, "811007. 0"), (c.types & 0x20000) != 0) << what;
    EXPECT_EQ(reader.GetResultCount(), c.results) << what;
  }
}

TEST_F(TracedProcess, APassOverAMaskTooNarrowOrTooLowForASymbolScansNothing) {
  // No symbol lies across fewer than nine pixels (17 modules of half a
  // pixel): a pass over a narrower mask binarises and scans nothing, however
  // tall the picture. Nor does a pass over a mask of fewer than five rows,
  // the scan lines that confirm a symbol, however wide the mask. The
  // vertical pass works on the turned mask, whose width is the picture's
  // height and whose rows are the picture's columns.
  struct Case {
    int width, height;
    bool horizontalScans, verticalScans;
  };
  // Horizontal scans need width at least 9 and height at least 5. Vertical scans need the same of
  // the turned mask: height at least 9 and width at least 5. For example, 8x60 scans only
  // vertically, and 400x5 only horizontally.
  const Case cases[] = {{1, 400, false, false},  {8, 60, false, true},  {9, 60, true, true},
                        {9, 4, false, false},    {400, 4, false, false}, {400, 5, true, false},
                        {400, 8, true, false},   {400, 9, true, true}};
  for (const Case& c : cases) {
    CW3CRGrayMask mask;
    testmasks::Blank(mask, c.width, c.height, 255);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        // A checkerboard puts dark and light pixels in every row and column.
        if ((x + y) % 2 == 0) mask.SetPixel(x, y, 0);
      }
    }
    for (const uint32_t directions : {3u, 12u}) {
      CKVBReader reader;
      reader.SetInputTypes(0xFFFFFF);
      reader.SetInputDirections(directions);
      int status = 99;
      const std::vector<std::string> messages = Trace(reader, &mask, &status);
      const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + "/" +
                               std::to_string(directions);
      EXPECT_EQ(status, 0) << what;
      // Every pass traces its first step and ends with "7410020. 0", whether or not it scans.
      EXPECT_EQ(Has(messages, "7410001."), true) << what;
      EXPECT_EQ(Has(messages, "7410003."), directions == 3 ? c.horizontalScans : c.verticalScans)
          << what;
      EXPECT_EQ(Has(messages, "7410020. 0"), true) << what;
      EXPECT_EQ(reader.GetResultCount(), 0) << what;
    }
  }
}

TEST_F(TracedProcess, OnePassTracesItsStepsInOrder) {
  CW3CRGrayMask mask;
  ASSERT_TRUE(LoadSymbol("ean13-9780201379624-0.png", mask));
  CKVBReader reader;
  reader.SetInputDirections(1);
  int status = 99;
  const std::vector<std::string> messages = Trace(reader, &mask, &status);
  // Only the horizontal direction is enabled, so a single pass runs between the reader's steps
  // 811001 to 811004a and its closing 811004.
  const std::vector<std::string> expected = {
      "811001. 0", "811002. 15794175", "811003. 1", "811004a. -1", "7410001.", "7410003.",
      "7410004.", "7410005.", "7410006.", "7410007. 1", "7410008.", "7410009.", "7410010.",
      "7410011. 1", "7410012.", "7410013.", "7410014.", "7410015. 1", "7410016.", "7410018.",
      "7410019.", "7410020. 0", "811004. 1"};
  EXPECT_EQ(status, 0);
  EXPECT_EQ(messages, expected);
}

TEST_F(TracedProcess, IntelligentMailScansFollowTheMerges) {
  CW3CRGrayMask mask;
  ASSERT_TRUE(LoadSymbol("ean13-9780201379624-0.png", mask));
  CKVBReader reader;
  reader.SetInputTypes(0x10040);
  reader.SetInputDirections(1);
  int status = 99;
  const std::vector<std::string> messages = Trace(reader, &mask, &status);
  // Compared with the default types, the only differences are the types value in 811002 and steps
  // 7410017, 7410017a and 7410017b inserted after 7410016.
  const std::vector<std::string> expected = {
      "811001. 0", "811002. 65600", "811003. 1", "811004a. -1", "7410001.", "7410003.",
      "7410004.", "7410005.", "7410006.", "7410007. 1", "7410008.", "7410009.", "7410010.",
      "7410011. 1", "7410012.", "7410013.", "7410014.", "7410015. 1", "7410016.", "7410017.",
      "7410017a.", "7410017b.", "7410018.", "7410019.", "7410020. 0", "811004. 1"};
  EXPECT_EQ(status, 0);
  EXPECT_EQ(messages, expected);
}

// An empty mask makes the pass end with "7410020. -1", yet ProcessMask still returns 0.
TEST_F(TracedProcess, AStepThatRanAPassSucceedsWhateverThePassFound) {
  CKVBReader reader;
  CW3CRGrayMask empty;
  int status = 99;
  // Both passes run over nothing and end early; the step still ran them.
  std::vector<std::string> messages = Trace(reader, &empty, &status);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(Has(messages, "7410020. -1"));
  EXPECT_TRUE(Has(messages, "811005a. 0"));  // the status after the first pass
  EXPECT_EQ(reader.GetResultCount(), 0);
}

}  // namespace
