/*
 * Tests CKVBSerie: its defaults, Clone and CopyFrom (which differ in what they do with hit counts
 * and flags), Reset, text storage, the tolerance and confirmation thresholds derived from symbol
 * width, text and code comparisons, merging hits into the box, and the one-shot Mirror and
 * CorrectSlope. Helpers build series by writing public fields directly, and ExpectSameContent
 * compares two series field by field. Each test builds its own series, so no state passes between
 * tests.
 */
#include "CKVBSerie.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// A series with the given symbol records (start, end, code each).
void SetSymbols(CKVBSerie& serie, const std::vector<SKVBSerieChar>& symbols) {
  // Emptied first so that only the given records remain; otherwise CopyFrom's target would keep
  // its earlier records alongside the new ones.
  serie.m_symbols.SetSize(0);
  SKVBSerieChar* out = serie.m_symbols.AddItems(unsigned(symbols.size()));
  // With no records a null result is accepted, since the loop then writes nothing. A failed ASSERT
  // here returns from this helper only, not from the calling test.
  ASSERT_TRUE(symbols.empty() || out != nullptr);
  for (size_t k = 0; k < symbols.size(); ++k) {
    out[k] = symbols[k];
  }
}

void SetBox(CKVBSerie& serie, int xMin, int yMin, int xMax, int yMax) {
  serie.m_xMin = xMin;
  serie.m_yMin = yMin;
  serie.m_xMax = xMax;
  serie.m_yMax = yMax;
}

// Converts the stored text to std::u16string so that EXPECT_EQ compares contents and prints them
// on failure.
std::u16string TextOf(const CKVBSerie& serie) { return serie.GetText(); }

// A series with every field set to something other than its initial value.
void Fill(CKVBSerie& serie) {
  // Every value differs from a fresh series (type 0, direction 1, empty name and lists), so a copy
  // that skipped any field would show.
  serie.m_type = 0x40;
  serie.m_name = u"EAN13";
  SetBox(serie, 100, 10, 300, 30);
  serie.m_direction = 2;
  SetSymbols(serie, {{'1', 100, 114, 7}, {'2', 114, 128, 9}});
  serie.SetText(u"12");
  const BYTE raw[3] = {1, 2, 3};
  serie.m_bytes.Append(raw, 3);
  serie.m_slope = -205;
  serie.m_shift = 10;
}

// Hits, m_mirrored and m_slopeCorrected are left out because Clone and CopyFrom treat them
// differently; each test checks them itself.
void ExpectSameContent(const CKVBSerie& a, const CKVBSerie& b) {
  EXPECT_EQ(a.m_type, b.m_type);
  EXPECT_EQ(a.m_name, b.m_name);
  EXPECT_EQ(a.m_xMin, b.m_xMin);
  EXPECT_EQ(a.m_yMin, b.m_yMin);
  EXPECT_EQ(a.m_xMax, b.m_xMax);
  EXPECT_EQ(a.m_yMax, b.m_yMax);
  EXPECT_EQ(a.m_direction, b.m_direction);
  // HasSameCodes is false when both lists are empty, so this helper only fits series that have
  // symbols, as Fill gives them.
  EXPECT_TRUE(a.HasSameCodes(&b));
  ASSERT_EQ(a.m_symbols.GetCount(), b.m_symbols.GetCount());
  for (int k = 0; k < a.m_symbols.GetCount(); ++k) {
    EXPECT_EQ(a.m_symbols.GetItems()[k].character, b.m_symbols.GetItems()[k].character);
    EXPECT_EQ(a.m_symbols.GetItems()[k].start, b.m_symbols.GetItems()[k].start);
    EXPECT_EQ(a.m_symbols.GetItems()[k].end, b.m_symbols.GetItems()[k].end);
  }
  EXPECT_EQ(TextOf(a), TextOf(b));
  ASSERT_EQ(a.m_bytes.GetSize(), b.m_bytes.GetSize());
  // Safe to compare this many bytes only because the sizes were asserted equal just above.
  EXPECT_EQ(0, memcmp(a.m_bytes.GetData(), b.m_bytes.GetData(), a.m_bytes.GetSize()));
  EXPECT_EQ(a.m_slope, b.m_slope);
  EXPECT_EQ(a.m_shift, b.m_shift);
}

TEST(CKVBSerie, StartsEmptyReadingLeftToRight) {
  CKVBSerie serie;
  EXPECT_EQ(serie.m_type, 0u);
  EXPECT_EQ(std::u16string(serie.m_name), u"");
  EXPECT_EQ(serie.m_direction, 1u);
  EXPECT_EQ(serie.m_hits, 0);
  EXPECT_EQ(serie.m_symbols.GetCount(), 0);
  EXPECT_EQ(TextOf(serie), u"");
  EXPECT_EQ(serie.m_mirrored, 0);
  EXPECT_EQ(serie.m_slopeCorrected, 0);
}

TEST(CKVBSerie, CloneCopiesEverythingButHitsAndFlags) {
  CKVBSerie serie;
  Fill(serie);
  serie.m_hits = 7;
  serie.m_mirrored = 1;
  serie.m_slopeCorrected = 1;
  // Clone returns a new object that the caller owns; the unique_ptr deletes it at the end of the
  // test.
  std::unique_ptr<CKVBSerie> clone(serie.Clone());
  ASSERT_NE(clone, nullptr);
  ExpectSameContent(*clone, serie);
  EXPECT_EQ(clone->m_hits, 0);
  EXPECT_EQ(clone->m_mirrored, 0);
  EXPECT_EQ(clone->m_slopeCorrected, 0);
}

TEST(CKVBSerie, CopyFromKeepsTheTargetsHitsAndFlagsAndReplacesItsLists) {
  CKVBSerie source;
  Fill(source);
  source.m_hits = 9;
  CKVBSerie target;
  // Three records against the source's two, so the copy must shrink the list rather than overwrite
  // its front.
  SetSymbols(target, {{'x', 0, 5, 1}, {'y', 5, 9, 2}, {'z', 9, 12, 3}});
  // Longer than the source's "12", so units left over from the old text would make the comparison
  // fail.
  target.SetText(u"older and longer");
  target.m_hits = 3;
  target.m_mirrored = 1;
  target.CopyFrom(&source);
  ExpectSameContent(target, source);
  EXPECT_EQ(target.m_hits, 3);
  EXPECT_EQ(target.m_mirrored, 1);
  EXPECT_EQ(target.m_slopeCorrected, 0);

  // A source without symbols, text or bytes leaves the lists empty.
  CKVBSerie empty;
  target.CopyFrom(&empty);
  EXPECT_EQ(target.m_symbols.GetCount(), 0);
  EXPECT_EQ(TextOf(target), u"");
  EXPECT_EQ(target.m_bytes.GetSize(), 0u);
}

TEST(CKVBSerie, CopyFromItselfOrNullChangesNothing) {
  CKVBSerie serie;
  Fill(serie);
  serie.m_hits = 5;
  CKVBSerie reference;
  Fill(reference);
  // Copying onto itself must leave the content intact; reference, filled the same way, is what it
  // is compared with.
  serie.CopyFrom(&serie);
  ExpectSameContent(serie, reference);
  EXPECT_EQ(serie.m_hits, 5);
  serie.CopyFrom(nullptr);
  ExpectSameContent(serie, reference);
}

TEST(CKVBSerie, ResetKeepsNameDirectionAndFlags) {
  CKVBSerie serie;
  Fill(serie);
  serie.m_hits = 4;
  serie.m_mirrored = 1;
  serie.m_slopeCorrected = 1;
  serie.Reset();
  EXPECT_EQ(serie.m_type, 0u);
  EXPECT_EQ(serie.m_xMin, 0);
  EXPECT_EQ(serie.m_yMin, 0);
  EXPECT_EQ(serie.m_xMax, 0);
  EXPECT_EQ(serie.m_yMax, 0);
  EXPECT_EQ(serie.m_hits, 0);
  EXPECT_EQ(serie.m_slope, 0);
  EXPECT_EQ(serie.m_shift, 0);
  EXPECT_EQ(serie.m_symbols.GetCount(), 0);
  EXPECT_EQ(TextOf(serie), u"");
  EXPECT_EQ(serie.m_bytes.GetSize(), 0u);
  EXPECT_EQ(std::u16string(serie.m_name), u"EAN13");
  EXPECT_EQ(serie.m_direction, 2u);
  EXPECT_EQ(serie.m_mirrored, 1);
  EXPECT_EQ(serie.m_slopeCorrected, 1);
}

TEST(CKVBSerie, TextIsStoredWithItsTerminator) {
  CKVBSerie serie;
  serie.SetText(u"4006381333931");
  EXPECT_EQ(TextOf(serie), u"4006381333931");
  // The 13 digits plus the terminator make 14 UTF-16 units, which is 28 bytes.
  EXPECT_EQ(serie.m_text.GetSize(), 2u * 14);
  // A null text is ignored, while an empty string clears the text.
  serie.SetText(nullptr);
  EXPECT_EQ(TextOf(serie), u"4006381333931");
  serie.SetText(u"");
  EXPECT_EQ(TextOf(serie), u"");
}

TEST(CKVBSerie, SymbolWidth) {
  struct Case {
    std::vector<SKVBSerieChar> symbols;
    int32_t width;
  };
  // With four records the width is the span from the first start to the last end divided by the
  // count, (90 - 10) / 4 = 20. With two records it is the first record's own width, 114 - 100 =
  // 14, not 30 / 2. No records give 0.
  const Case cases[] = {
      {{}, 0},
      {{{'1', 100, 114, 0}, {'2', 114, 130, 0}}, 14},  // the first record's own width
      {{{'1', 10, 10, 0}, {'2', 30, 50, 0}, {'3', 50, 70, 0}, {'4', 70, 90, 0}}, 20},
      // An average below zero is truncated toward zero: -7 / 4 is -1.
      {{{'1', 10, 10, 0}, {'2', 8, 9, 0}, {'3', 5, 6, 0}, {'4', 2, 3, 0}}, -1},
  };
  for (const Case& c : cases) {
    CKVBSerie serie;
    SetSymbols(serie, c.symbols);
    EXPECT_EQ(serie.SymbolWidth(), c.width) << c.symbols.size() << " symbols";
  }
}

TEST(CKVBSerie, HitToleranceIsHalfTheSymbolWidthAndAtLeastFourRows) {
  struct Case {
    int32_t symbolWidth;
    int32_t tolerance;
  };
  // The tolerance is the symbol width halved, truncated, and raised to 4: 9 / 2 = 4, 11 / 2 = 5,
  // 131 / 2 = 65, and -6 / 2 = -3 becomes 4.
  const Case cases[] = {{0, 4}, {-6, 4}, {9, 4}, {10, 5}, {11, 5}, {40, 20}, {131, 65}};
  for (const Case& c : cases) {
    CKVBSerie serie;
    SetSymbols(serie, {{'1', 0, c.symbolWidth, 0}});
    EXPECT_EQ(serie.HitTolerance(), c.tolerance) << "width " << c.symbolWidth;
  }
}

TEST(CKVBSerie, ConfirmationNeedsOneHitPerTenPixelsOfSymbolWidthAndAtLeastFour) {
  struct Case {
    int32_t symbolWidth;
    int32_t hits;
    bool confirmed;
  };
  // Confirmation needs at least max(width / 10, 4) hits: 49 needs 4, 50 needs 5, and 130 needs 13.
  const Case cases[] = {
      {0, 3, false},  {0, 4, true},   {14, 3, false}, {14, 4, true},  {45, 3, false},
      {45, 4, true},  {49, 4, true},  {50, 4, false}, {50, 5, true},  {57, 4, false},
      {57, 5, true},  {130, 12, false}, {130, 13, true},
  };
  for (const Case& c : cases) {
    CKVBSerie serie;
    SetSymbols(serie, {{'1', 0, c.symbolWidth, 0}});
    serie.m_hits = c.hits;
    EXPECT_EQ(serie.IsConfirmed(), c.confirmed) << "width " << c.symbolWidth << ", hits " << c.hits;
  }
}

TEST(CKVBSerie, SameTextComparesUnitByUnit) {
  CKVBSerie a, b, noText;
  a.SetText(u"123");
  b.SetText(u"1234");
  EXPECT_FALSE(a.HasSameText(&b));
  EXPECT_FALSE(b.HasSameText(&a));
  b.SetText(u"124");
  EXPECT_FALSE(a.HasSameText(&b));  // same length, last unit differs
  b.SetText(u"123");
  EXPECT_TRUE(a.HasSameText(&b));
  EXPECT_FALSE(a.HasSameText(nullptr));
  CKVBSerie emptyText;
  emptyText.SetText(u"");
  // A series never given text equals one given an empty string, but it does not equal one that has
  // digits.
  EXPECT_TRUE(noText.HasSameText(&emptyText));
  EXPECT_FALSE(noText.HasSameText(&a));
}

TEST(CKVBSerie, SameCodesNeedsEqualNonEmptyCodeLists) {
  CKVBSerie a, b;
  // Equal empty lists do not count as the same codes.
  EXPECT_FALSE(a.HasSameCodes(&b));  // no symbols on either side
  SetSymbols(a, {{'1', 0, 7, 11}, {'2', 7, 14, 12}});
  EXPECT_FALSE(a.HasSameCodes(&b));
  EXPECT_FALSE(b.HasSameCodes(&a));
  // Only the fourth field of each record is compared; characters and positions may differ.
  SetSymbols(b, {{'9', 50, 57, 11}, {'8', 57, 64, 12}});  // only codes count
  EXPECT_TRUE(a.HasSameCodes(&b));
  SetSymbols(b, {{'1', 0, 7, 11}, {'2', 7, 14, 13}});
  EXPECT_FALSE(a.HasSameCodes(&b));
  // A matching prefix is not enough, because the counts must match too.
  SetSymbols(b, {{'1', 0, 7, 11}});
  EXPECT_FALSE(a.HasSameCodes(&b));
  EXPECT_FALSE(a.HasSameCodes(nullptr));
}

TEST(CKVBSerie, HitsGrowTheBox) {
  CKVBSerie serie, hit;
  SetBox(serie, 100, 20, 300, 20);
  serie.m_hits = 2;
  SetBox(hit, 90, 24, 290, 24);
  hit.m_hits = 6;
  // AddHit adds one hit whatever the hit's own count (6 here) and widens the box to hold both
  // boxes.
  serie.AddHit(&hit);
  EXPECT_EQ(serie.m_hits, 3);
  EXPECT_EQ(serie.m_xMin, 90);
  EXPECT_EQ(serie.m_yMin, 20);
  EXPECT_EQ(serie.m_xMax, 300);
  EXPECT_EQ(serie.m_yMax, 24);

  SetBox(hit, 95, 5, 310, 8);
  // Absorb adds the hit's count instead, 3 + 6 = 9, and widens the box the same way.
  serie.Absorb(&hit);
  EXPECT_EQ(serie.m_hits, 9);
  EXPECT_EQ(serie.m_xMin, 90);
  EXPECT_EQ(serie.m_yMin, 5);
  EXPECT_EQ(serie.m_xMax, 310);
  EXPECT_EQ(serie.m_yMax, 24);

  serie.AddHit(nullptr);
  serie.Absorb(nullptr);
  serie.AddHitWithSymbols(nullptr);
  EXPECT_EQ(serie.m_hits, 9);
}

TEST(CKVBSerie, HitWithSymbolsWidensTheRecordsBothHave) {
  CKVBSerie serie, hit;
  SetSymbols(serie, {{'1', 10, 20, 0}, {'2', 20, 30, 0}, {'3', 30, 40, 0}});
  SetSymbols(hit, {{'1', 12, 19, 0}, {'2', 18, 33, 0}});
  SetBox(serie, 10, 0, 40, 0);
  SetBox(hit, 12, 1, 33, 1);
  // Records at the same index are widened to the union of both spans: record 1 goes from 20..30 to
  // min(20, 18)..max(30, 33) = 18..33. Record 0 already holds 12..19, and record 2, absent from
  // the hit, is unchanged.
  serie.AddHitWithSymbols(&hit);
  EXPECT_EQ(serie.m_hits, 1);
  EXPECT_EQ(serie.m_yMax, 1);
  const SKVBSerieChar* s = serie.m_symbols.GetItems();
  EXPECT_EQ(s[0].start, 10);
  EXPECT_EQ(s[0].end, 20);
  EXPECT_EQ(s[1].start, 18);
  EXPECT_EQ(s[1].end, 33);
  EXPECT_EQ(s[2].start, 30);
  EXPECT_EQ(s[2].end, 40);
}

TEST(CKVBSerie, MirrorActsOnceAndOnlyOnReversedDirections) {
  struct Case {
    uint32_t direction;
    int32_t xMin, xMax;
  };
  // Only directions 2 and 8 are mirrored about the width: xMin becomes 640 - 200 = 440 and xMax
  // becomes 640 - 100 = 540. Directions 1 and 4 keep their box.
  const Case cases[] = {{1, 100, 200}, {2, 440, 540}, {4, 100, 200}, {8, 440, 540}};
  for (const Case& c : cases) {
    CKVBSerie serie;
    serie.m_direction = c.direction;
    SetBox(serie, 100, 0, 200, 0);
    serie.Mirror(640);
    EXPECT_EQ(serie.m_xMin, c.xMin) << "direction " << c.direction;
    EXPECT_EQ(serie.m_xMax, c.xMax) << "direction " << c.direction;
    serie.Mirror(1000);  // a second call, even with another width, does nothing
    EXPECT_EQ(serie.m_xMin, c.xMin) << "direction " << c.direction;
    EXPECT_EQ(serie.m_xMax, c.xMax) << "direction " << c.direction;
  }
}

TEST(CKVBSerie, CorrectSlopeTruncatesTowardZeroAndActsOnce) {
  struct Case {
    int32_t slope, shift, xMin, xMax, y;
    int32_t yMin, yMax;
  };
  const Case cases[] = {
      // -20500 / 1024 = -20.02 and -61500 / 1024 = -60.06 go toward zero;
      // the range is then upside down and swapped.
      {-205, 10, 100, 300, 50, -10, 30},
      {205, 10, 100, 300, 50, 70, 110},
      {-1, 10, 100, 300, 50, 50, 50},  // -100 / 1024 is 0, not -1
      {-205, 42, 100, 300, 50, -10, 30},  // the shift counts modulo 32
      {0, 10, 100, 300, 50, 50, 50},
  };
  for (const Case& c : cases) {
    CKVBSerie serie;
    // The box starts flat at row y, so yMin and yMax afterwards show the offsets at xMax and xMin.
    // For slope 205: 50 + 61500 / 1024 = 110 and 50 + 20500 / 1024 = 70.
    SetBox(serie, c.xMin, c.y, c.xMax, c.y);
    serie.m_slope = c.slope;
    serie.m_shift = c.shift;
    serie.CorrectSlope();
    EXPECT_EQ(serie.m_yMin, c.yMin) << "slope " << c.slope << " shift " << c.shift;
    EXPECT_EQ(serie.m_yMax, c.yMax) << "slope " << c.slope << " shift " << c.shift;
    EXPECT_EQ(serie.m_slopeCorrected, 1);
    // m_slopeCorrected is already set, so this second call must leave the rows where the first one
    // put them.
    serie.CorrectSlope();
    EXPECT_EQ(serie.m_yMin, c.yMin);
    EXPECT_EQ(serie.m_yMax, c.yMax);
  }
}

}  // namespace
