// Codabar, Interleaved 2 of 5 and MSI symbols drawn by zint, read through
// the reader's process step in each of the four turns.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "CKVBReader.h"
#include "CodabarItfMsiFixtures.h"
#include "TestMasks.h"

namespace {

using codabaritfmsi::LoadPictures;
using codabaritfmsi::Picture;

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Reading direction of a symbol drawn turned by `turn` degrees clockwise.
uint32_t DirectionOfTurn(int turn) {
  switch (turn) {
    case 90: return 4;
    case 180: return 2;
    case 270: return 8;
    default: return 1;
  }
}

TEST(CodabarItfMsiRead, EachTurnOfEachSymbolGivesOneResult) {
  const std::set<std::string> types = {"CODABAR", "CODE25", "MSI"};
  CKVBReader reader;
  int read = 0;
  for (const Picture& p : LoadPictures()) {
    if (types.count(p.typeName) == 0) continue;
    ++read;
    CW3CRGrayMask symbol;
    ASSERT_TRUE(testmasks::LoadPng(codabaritfmsi::kFolder + p.file, symbol)) << p.file;
    CW3CRGrayMask mask;
    testmasks::Blank(mask, symbol.GetWidth() + 40, symbol.GetHeight() + 40);
    testmasks::Paste(mask, symbol, 20, 20);
    ASSERT_EQ(reader.ProcessMask(&mask, 1), 0) << p.file;
    ASSERT_EQ(reader.GetResultCount(), 1) << p.file;
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
    EXPECT_EQ(std::u16string(r->GetValue().Text()), U16(p.text)) << p.file;
    EXPECT_EQ(std::u16string(r->GetTypeName().Text()), U16(p.typeName)) << p.file;
    EXPECT_EQ(r->m_direction, DirectionOfTurn(p.turn)) << p.file;
    const RECT box = testmasks::DarkBox(mask);
    // The bars' box; ITF-14's bearer bars frame them, outside the box along
    // the reading direction.
    const bool framed = p.file.rfind("itf14", 0) == 0;
    const bool across = p.turn == 0 || p.turn == 180;
    if (!framed) {
      EXPECT_NEAR(r->m_left, box.left, 3) << p.file;
      EXPECT_NEAR(r->m_top, box.top, 3) << p.file;
      EXPECT_NEAR(r->m_right, box.right, 3) << p.file;
      EXPECT_NEAR(r->m_bottom, box.bottom, 3) << p.file;
    } else {
      EXPECT_GT(across ? r->m_left : r->m_top, across ? box.left : box.top) << p.file;
      EXPECT_LT(across ? r->m_right : r->m_bottom, across ? box.right : box.bottom) << p.file;
    }
  }
  EXPECT_EQ(read, 24);
}

}  // namespace
