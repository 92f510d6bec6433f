// EAN-8, UPC-E and the EAN-13 add-ons read through the reader from zint's
// symbols (tests/data/ean/family.tsv) in every turn, and the reader's choice
// between the two add-ons.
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

// Folder of the symbol pictures and of family.tsv, under the test data root given at build time.
const std::string kFixtures = std::string(KELVRO_TEST_DATA) + "/ean/";

// One line of family.tsv: the picture, its turn in degrees, and every result the reader must give
// for it.
struct Fixture {
  std::string file;
  int turn = 0;
  std::vector<std::string> results;  // TYPE:TEXT, sorted
};

// Splits each line on whitespace. A blank line leaves file empty and is dropped, and a missing
// table yields an empty list, which the 124 check catches. Results are sorted so that the
// comparison with Results ignores the reader's order.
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

// A null string counts as empty text, so a result without a value compares as "TYPE:".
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

// Maps the fixture's turn in degrees to the direction the reader reports; 0 and any unlisted turn
// mean left to right.
uint32_t DirectionOfTurn(int turn) {
  switch (turn) {
    case 90: return KVB_DIR_TOP_TO_BOTTOM;
    case 180: return KVB_DIR_RIGHT_TO_LEFT;
    case 270: return KVB_DIR_BOTTOM_TO_TOP;
    default: return KVB_DIR_LEFT_TO_RIGHT;
  }
}

// A symbol on a margin of 20 light pixels all round.
void OnMargin(const CW3CRGrayMask& symbol, CW3CRGrayMask& mask) {
  testmasks::Blank(mask, symbol.GetWidth() + 40, symbol.GetHeight() + 40);
  testmasks::Paste(mask, symbol, 20, 20);
}

TEST(EanFamilyRead, ReadsEan8UpcEAndAddOnsInEveryTurn) {
  const std::vector<Fixture> fixtures = LoadFamily();
  // Guards against a partly read or missing table, which would otherwise pass with fewer checks.
  ASSERT_EQ(fixtures.size(), 124u);
  CKVBReader reader;
  for (const Fixture& f : fixtures) {
    CW3CRGrayMask symbol;
    ASSERT_TRUE(testmasks::LoadPng(kFixtures + f.file, symbol)) << f.file;
    CW3CRGrayMask mask;
    OnMargin(symbol, mask);
    ASSERT_EQ(reader.ProcessMask(&mask, 1), 0) << f.file;
    // The reader is reused, so the exact match also shows that no result of an earlier picture
    // stays behind.
    EXPECT_EQ(Results(reader), f.results) << f.file;
    // Every result, add-ons included, must carry the direction of the fixture's turn.
    for (int i = 0; i < reader.GetResultCount(); ++i) {
      EXPECT_EQ(reader.GetResultAt(i)->m_direction, DirectionOfTurn(f.turn)) << f.file;
    }
  }
}

}  // namespace
