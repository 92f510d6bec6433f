// EAN-8, UPC-E and the EAN-13 add-ons read through the reader from zint's
// symbols (tests/kelvro/engine/decoders/linear/data/ean/family.tsv) in every turn, and the reader's
// choice between the two add-ons.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "KVBSymbology.h"
#include "LinearTestRuns.h"
#include "TestMasks.h"
#include "TextHelpers.h"

namespace {

const std::string kFixtures = std::string(KELVRO_TEST_DATA) + "/engine/decoders/linear/data/ean/";

struct Fixture {
  std::string file;
  int turn = 0;
  std::vector<std::string> results;  // TYPE:TEXT, sorted
};

std::vector<Fixture> LoadFamily() {
  std::vector<Fixture> list;
  std::ifstream in(kFixtures + "family.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Fixture f;
    fields >> f.file >> f.turn;
    std::string result;
    while (fields >> result) f.results.push_back(result);
    std::sort(f.results.begin(), f.results.end());
    if (!f.file.empty()) list.push_back(f);
  }
  return list;
}

std::string Utf8(const OleString& s) { return s.IsNull() ? "" : Utf16ToUtf8(s.Text()); }

// The reader's results as sorted TYPE:TEXT strings.
std::vector<std::string> Results(const CKVBReader& reader) {
  std::vector<std::string> out;
  for (int i = 0; i < reader.GetResultCount(); ++i) {
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(i);
    out.push_back(Utf8(r->GetTypeName()) + ":" + Utf8(r->GetValue()));
  }
  std::sort(out.begin(), out.end());
  return out;
}

uint32_t DirectionOfTurn(int turn) {
  switch (turn) {
    case 90:
      return KVB_DIR_TOP_TO_BOTTOM;
    case 180:
      return KVB_DIR_RIGHT_TO_LEFT;
    case 270:
      return KVB_DIR_BOTTOM_TO_TOP;
    default:
      return KVB_DIR_LEFT_TO_RIGHT;
  }
}

// A symbol on a margin of 20 light pixels all round.
void OnMargin(const CW3CRGrayMask& symbol, CW3CRGrayMask& mask) {
  testmasks::Blank(mask, symbol.GetWidth() + 40, symbol.GetHeight() + 40);
  testmasks::Paste(mask, symbol, 20, 20);
}

TEST(EanFamilyRead, ReadsEan8UpcEAndAddOnsInEveryTurn) {
  const std::vector<Fixture> fixtures = LoadFamily();
  ASSERT_EQ(fixtures.size(), 148u);
  CKVBReader reader;
  for (const Fixture& f : fixtures) {
    CW3CRGrayMask symbol;
    ASSERT_TRUE(testmasks::LoadPng(kFixtures + f.file, symbol)) << f.file;
    CW3CRGrayMask mask;
    OnMargin(symbol, mask);
    ASSERT_EQ(reader.ProcessMask(&mask, 1), 0) << f.file;
    EXPECT_EQ(Results(reader), f.results) << f.file;
    for (int i = 0; i < reader.GetResultCount(); ++i) {
      EXPECT_EQ(reader.GetResultAt(i)->m_direction, DirectionOfTurn(f.turn)) << f.file;
    }
  }
}

// A mask of the module string drawn 2 pixels a module and 60 rows high, on
// a margin of 20 light pixels all round.
void DrawModules(const std::string& modules, CW3CRGrayMask& mask) {
  testmasks::Blank(mask, 2 * int(modules.size()) + 40, 100);
  for (int m = 0; m < int(modules.size()); ++m) {
    for (int y = 20; modules[m] == '1' && y < 80; ++y) {
      mask.SetPixel(20 + 2 * m, y, 0);
      mask.SetPixel(21 + 2 * m, y, 0);
    }
  }
}

std::vector<std::string> Read(const CW3CRGrayMask& mask, uint32_t types) {
  CKVBReader reader;
  reader.SetInputTypes(types);
  EXPECT_EQ(reader.ProcessMask(&mask, 1), 0);
  return Results(reader);
}

TEST(EanFamilyRead, AFiveDigitAddOnThatWasReadIsNotReadAgainAsTwoDigits) {
  // 1, 9, 6, 2, 0 (check value 0: code sets B B A A A) with a wide gap behind
  // its second digit, where a 2-digit add-on 19 (19 mod 4 = 3: B B) may end.
  using namespace testruns;
  const std::string addOn = "1011" + EanSetB(1) + "01" + EanSetB(9) + std::string(9, '0') + "1" +
                            EanSetA(6) + "01" + EanSetA(2) + "01" + EanSetA(0);
  CW3CRGrayMask mask;
  DrawModules(Ean13Modules("9780201379624") + std::string(9, '0') + addOn, mask);
  const uint32_t both = KVB_TYPE_EAN13 | KVB_TYPE_EAN2 | KVB_TYPE_EAN5;
  const std::vector<std::string> five = {"+5:19620", "EAN13:9780201379624"};
  const std::vector<std::string> two = {"+2:19", "EAN13:9780201379624"};
  EXPECT_EQ(Read(mask, both), five);
  EXPECT_EQ(Read(mask, both & ~KVB_TYPE_EAN5), two);
  // Add-ons are looked for only behind an EAN-13 symbol.
  EXPECT_EQ(Read(mask, both & ~KVB_TYPE_EAN13), std::vector<std::string>{});
}

TEST(EanFamilyRead, CutOffAddOnGivesNothing) {
  // zint's EAN-13 with the add-on 96669 9 modules behind it; the picture
  // ends at a column inside the add-on (which starts at column 230).
  CW3CRGrayMask symbol;
  ASSERT_TRUE(testmasks::LoadPng(kFixtures + "ean13-9780201379624+96669-gap9-0.png", symbol));
  CKVBReader reader;
  for (int end = 232; end < symbol.GetWidth() - 10; end += 3) {
    CW3CRGrayMask cut;
    testmasks::Blank(cut, end + 20, symbol.GetHeight() + 40);
    for (int y = 0; y < symbol.GetHeight(); ++y) {
      for (int x = 0; x < end; ++x) cut.SetPixel(20 + x, 20 + y, symbol.GetPixel(x, y));
    }
    ASSERT_EQ(reader.ProcessMask(&cut, 1), 0);
    EXPECT_EQ(Results(reader), std::vector<std::string>{"EAN13:9780201379624"}) << end;
  }
}

}  // namespace
