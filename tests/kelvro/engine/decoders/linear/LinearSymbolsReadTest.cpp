// Code 128, Code 39, Code 93 and Code 11 symbols drawn by zint, read
// through the reader in every turn, clean and with ink spread.
#include <gtest/gtest.h>

#include <string>

#include "CKVBReader.h"
#include "LinearFixtures.h"

namespace {

using linearfixtures::Fixture;

// Reading direction of a symbol turned clockwise by `turn` degrees.
uint32_t DirectionOfTurn(int turn) {
  switch (turn) {
    case 90: return 4;
    case 180: return 2;
    case 270: return 8;
    default: return 1;
  }
}

TEST(LinearSymbolsRead, EveryDrawnSymbolInEveryTurnCleanAndWithInkSpread) {
  int drawn = 0;
  CKVBReader reader;
  for (const Fixture& f : linearfixtures::Load()) {
    if (!f.drawn) continue;
    ++drawn;
    for (const int turn : {0, 90, 180, 270}) {
      for (const bool spread : {false, true}) {
        const std::string what = f.name + " turned " + std::to_string(turn) +
                                 (spread ? " with ink spread" : "");
        CW3CRGrayMask page;
        ASSERT_TRUE(linearfixtures::Page(f, turn, spread, page)) << what;
        ASSERT_EQ(reader.ProcessMask(&page, 1), 0) << what;
        ASSERT_EQ(reader.GetResultCount(), 1) << what;
        const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
        EXPECT_EQ(r->GetValue().IsNull() ? u"" : r->GetValue().Text(), f.text) << what;
        EXPECT_EQ(r->m_type, f.type) << what;
        EXPECT_EQ(r->m_direction, DirectionOfTurn(turn)) << what;
        // Code 93's termination bar (one module, 4 pixels) lies behind its stop.
        const int tolerance = f.type == 0x10 ? 5 : 3;
        const RECT box = testmasks::DarkBox(page);
        EXPECT_NEAR(r->m_left, box.left, tolerance) << what;
        EXPECT_NEAR(r->m_right, box.right, tolerance) << what;
        EXPECT_NEAR(r->m_top, box.top, tolerance) << what;
        EXPECT_NEAR(r->m_bottom, box.bottom, tolerance) << what;
      }
    }
  }
  EXPECT_EQ(drawn, 15);
}

}  // namespace
