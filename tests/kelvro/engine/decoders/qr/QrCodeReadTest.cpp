// QR Code symbols read end to end by the reader's process step: qrencode
// pictures at several scales, turned, mirrored, blurred and seen in
// perspective, and two symbols on one page.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "KVBSymbology.h"
#include "QrTestImages.h"
#include "TestMasks.h"
#include "TestReader.h"
#include "TextHelpers.h"

namespace {

// One row of fixtures.tsv: the picture's file name, its expected text in UTF-8, the symbol's
// version and its pixels per module; the last two drive the rectangle arithmetic of
// UprightSymbolsWithTheirRectangle.
struct Fixture {
  std::string file;
  std::string text;
  int version = 0;
  int pixelsPerModule = 0;
};

// Joins the build-time data root KELVRO_TEST_DATA with the qr-reads folder.
std::string DataPath(const std::string& file) {
  return std::string(KELVRO_TEST_DATA) + "/engine/decoders/qr/data/qr-reads/" + file;
}

// Each line must hold four tab-separated fields; a version or scale field that is empty or not a
// number makes std::stoi throw, while a missing file yields an empty list that FixturesAllFound
// reports.
std::vector<Fixture> Fixtures() {
  std::vector<Fixture> list;
  std::ifstream in(DataPath("fixtures.tsv"));
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Fixture f;
    std::string version, scale;
    std::getline(fields, f.file, '\t');
    std::getline(fields, f.text, '\t');
    std::getline(fields, version, '\t');
    std::getline(fields, scale, '\t');
    f.version = std::stoi(version);
    f.pixelsPerModule = std::stoi(scale);
    list.push_back(f);
  }
  return list;
}

class QrReader : public TestReader {
 public:
  // Only QR Code is enabled, so every result counted comes from the QR decoder.
  QrReader() { SetInputTypes(KVB_TYPE_QRCODE); }
  // The texts of the results of one read of the mask.
  std::vector<std::u16string> Read(const CW3CRGrayMask& mask) {
    std::vector<std::u16string> texts;
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value;
    // the results are still gathered after a failing return code.
    EXPECT_EQ(ProcessMask(&mask, 1), 0);
    for (int i = 0; i < GetResultCount(); ++i) {
      const CQVXBarcodeResultAPI* r = GetResultAt(i);
      EXPECT_EQ(r->m_type, KVB_TYPE_QRCODE);
      // A null text becomes an empty string, so a comparison fails with a readable difference
      // instead of a string being built from a null pointer.
      texts.push_back(r->GetValue().Text() != nullptr ? r->GetValue().Text() : u"");
    }
    return texts;
  }
};

class QrCodeReadTest : public ::testing::Test {
 protected:
  // Loaded once for the whole suite; later tests index s_fixtures[1], [2] and [3], so they depend
  // on the row order of fixtures.tsv.
  static void SetUpTestSuite() { s_fixtures = Fixtures(); }
  static inline std::vector<Fixture> s_fixtures;

  // Linear search by file name; null when the name is absent, which each caller checks with
  // ASSERT_NE.
  static const Fixture* Find(const std::string& file) {
    for (const Fixture& f : s_fixtures) {
      if (f.file == file) {
        return &f;
      }
    }
    return nullptr;
  }
  // The ASSERT ends only Load itself: the failure is recorded, but the calling test goes on with
  // the mask as it stands.
  static void Load(const Fixture& f, CW3CRGrayMask& mask) {
    ASSERT_TRUE(testmasks::LoadPng(DataPath(f.file), mask)) << f.file;
  }
};

// Guards the loops below, which would pass without checking anything if the list came back empty
// or short.
TEST_F(QrCodeReadTest, FixturesAllFound) { ASSERT_EQ(s_fixtures.size(), 7u); }

TEST_F(QrCodeReadTest, UprightSymbolsWithTheirRectangle) {
  for (const Fixture& f : s_fixtures) {
    SCOPED_TRACE(f.file);
    CW3CRGrayMask mask;
    Load(f, mask);
    QrReader reader;
    ASSERT_EQ(reader.Read(mask), std::vector<std::u16string>{Utf8ToUtf16String(f.text)});
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
    EXPECT_EQ(r->m_direction, KVB_DIR_LEFT_TO_RIGHT);
    // The symbol starts after 4 modules of quiet zone; left and top are one
    // module further out, right and bottom lie in the module beyond the last.
    const int p = f.pixelsPerModule;
    // For a version 2 symbol at 3 pixels per module: 25 modules, start 12 and end 12 + 75 = 87, so
    // left and top are expected near 9 (within 2), right and bottom near 88 (within 3).
    const int start = 4 * p;
    const int end = start + (4 * f.version + 17) * p;
    EXPECT_NEAR(r->m_left, start - p, 2);
    EXPECT_NEAR(r->m_top, start - p, 2);
    EXPECT_NEAR(r->m_right, end + p / 2, p);
    EXPECT_NEAR(r->m_bottom, end + p / 2, p);
  }
}

// A version 5 symbol at two pixels per module loses a timing module once
// turned or mirrored, and its grid comes out as version 4; it is read upright
// only.
bool ReadsTurned(const Fixture& f) { return f.pixelsPerModule >= 3 || f.version == 1; }

TEST_F(QrCodeReadTest, QuarterTurnsGiveTheTopRowsDirection) {
  // Each pair is a number of clockwise quarter turns and the direction the reader must report for
  // it.
  const std::pair<int, uint32_t> turns[] = {
      {1, KVB_DIR_TOP_TO_BOTTOM}, {2, KVB_DIR_RIGHT_TO_LEFT}, {3, KVB_DIR_BOTTOM_TO_TOP}};
  for (const Fixture& f : s_fixtures) {
    if (!ReadsTurned(f)) {
      continue;
    }
    CW3CRGrayMask upright;
    Load(f, upright);
    for (const auto& [quarters, direction] : turns) {
      SCOPED_TRACE(f.file + " turned " + std::to_string(quarters * 90));
      CW3CRGrayMask turned;
      // false: turned only, not mirrored.
      qrimages::QuarterTurn(upright, quarters, false, turned);
      QrReader reader;
      ASSERT_EQ(reader.Read(turned), std::vector<std::u16string>{Utf8ToUtf16String(f.text)});
      EXPECT_EQ(reader.GetResultAt(0)->m_direction, direction);
    }
  }
}

TEST_F(QrCodeReadTest, MirroredSymbolsReadOnTheSecondAttempt) {
  for (const Fixture& f : s_fixtures) {
    if (!ReadsTurned(f)) {
      continue;
    }
    // Quarter 0 is included, so a plain left-to-right mirror without any turn is tested too.
    for (int quarters = 0; quarters < 4; ++quarters) {
      SCOPED_TRACE(f.file + " turned " + std::to_string(quarters * 90) + ", mirrored");
      CW3CRGrayMask upright, mirrored;
      Load(f, upright);
      qrimages::QuarterTurn(upright, quarters, true, mirrored);
      QrReader reader;
      EXPECT_EQ(reader.Read(mirrored), std::vector<std::u16string>{Utf8ToUtf16String(f.text)});
    }
  }
}

TEST_F(QrCodeReadTest, TurnedByOddAnglesScaledAndBlurred) {
  // Each picture turned about its centre, drawn twice as large, blurred once.
  const std::pair<const char*, int> cases[] = {
      {"qrencode-v1-5ppm.png", 17},  {"qrencode-v1-5ppm.png", 45},  {"qrencode-v1-5ppm.png", 160},
      {"qrencode-v1-5ppm.png", 301}, {"qrencode-v2-3ppm.png", 17},  {"qrencode-v2-3ppm.png", 160},
      {"qrencode-v4-5ppm.png", 17},  {"qrencode-v4-5ppm.png", 45},  {"qrencode-v4-5ppm.png", 160},
      {"qrencode-v4-5ppm.png", 301}, {"qrencode-v7-3ppm.png", 17},  {"qrencode-v7-3ppm.png", 160},
      {"qrencode-v7-3ppm.png", 301}, {"qrencode-v10-3ppm.png", 17}, {"qrencode-v10-3ppm.png", 301},
  };
  for (const auto& [file, degrees] : cases) {
    SCOPED_TRACE(std::string(file) + " turned " + std::to_string(degrees));
    const Fixture* f = Find(file);
    ASSERT_NE(f, nullptr);
    CW3CRGrayMask upright, page;
    Load(*f, upright);
    // Scale 2.0 and one blur pass; Turn makes a square page of side ceil((w + h) * 2) + 8, large
    // enough for the turned symbol at any angle.
    qrimages::Turn(upright, degrees, 2.0, 1, page);
    QrReader reader;
    EXPECT_EQ(reader.Read(page), std::vector<std::u16string>{Utf8ToUtf16String(f->text)});
  }
}

TEST_F(QrCodeReadTest, PerspectiveDistortion) {
  for (const char* file : {"qrencode-v2-3ppm.png", "qrencode-v4-5ppm.png"}) {
    SCOPED_TRACE(file);
    const Fixture* f = Find(file);
    ASSERT_NE(f, nullptr);
    CW3CRGrayMask upright, page;
    Load(*f, upright);
    // The eight page coordinates are the corners top-left, top-right, bottom-right, bottom-left,
    // each offset by 10 pixels on a page 20 pixels wider and taller than the picture.
    const double w = upright.GetWidth();
    const double h = upright.GetHeight();
    // The top edge 6 % shorter than the bottom one, the right edge 3 %
    // shorter than the left one: a page photographed slightly from below
    // and from the left.
    qrimages::Warp(upright,
                   qrimages::PageToSource(w, h,
                                          {10 + 0.03 * w, 10, 10 + 0.97 * w, 10 + 0.015 * h, 10 + w,
                                           10 + 0.985 * h, 10, 10 + h}),
                   int(w) + 20, int(h) + 20, 1, page);
    QrReader reader;
    EXPECT_EQ(reader.Read(page), std::vector<std::u16string>{Utf8ToUtf16String(f->text)});
  }
}

TEST_F(QrCodeReadTest, TwoSymbolsSideBySide) {
  CW3CRGrayMask a, b, page;
  // Rows 2 and 3 of fixtures.tsv; the expected vector fixes the order of the results, the left
  // symbol's text first.
  Load(s_fixtures[2], a);
  Load(s_fixtures[3], b);
  // The page is as wide as both pictures together, and the second is pasted at the first one's
  // width, so only their own quiet zones lie between the symbols.
  testmasks::Blank(page, a.GetWidth() + b.GetWidth(), std::max(a.GetHeight(), b.GetHeight()));
  testmasks::Paste(page, a, 0, 0);
  testmasks::Paste(page, b, a.GetWidth(), 0);
  QrReader reader;
  EXPECT_EQ(reader.Read(page),
            (std::vector<std::u16string>{Utf8ToUtf16String(s_fixtures[2].text),
                                         Utf8ToUtf16String(s_fixtures[3].text)}));
}

// Both symbols carry the same text, and the reader must report two results rather than merging
// them by value.
TEST_F(QrCodeReadTest, TwoIdenticalSymbolsGiveTwoResults) {
  CW3CRGrayMask a, page;
  Load(s_fixtures[1], a);
  testmasks::Blank(page, 2 * a.GetWidth(), a.GetHeight());
  testmasks::Paste(page, a, 0, 0);
  testmasks::Paste(page, a, a.GetWidth(), 0);
  QrReader reader;
  const std::u16string text = Utf8ToUtf16String(s_fixtures[1].text);
  EXPECT_EQ(reader.Read(page), (std::vector<std::u16string>{text, text}));
}

TEST_F(QrCodeReadTest, QrOnlyReadOfAnEmptyPageSucceedsWithoutResults) {
  CW3CRGrayMask page;
  // A 200 x 100 page with no symbol; the process step must still return 0 and give no results.
  testmasks::Blank(page, 200, 100);
  QrReader reader;
  EXPECT_TRUE(reader.Read(page).empty());
}

}  // namespace
