#include "CKVBEan13.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinearTestRuns.h"

namespace {

using testruns::Ean13Modules;
using testruns::FromModules;
using testruns::Restart;

// The 12 digits followed by their check digit.
std::string WithCheckDigit(const std::string& twelve) {
  int sum = 0;
  for (int k = 0; k < 12; ++k) sum += (twelve[k] - '0') * (k % 2 == 0 ? 1 : 3);
  return twelve + char('0' + (10 - sum % 10) % 10);
}

using testruns::Reading;

Reading Read(CKVBEan13& decoder, const std::vector<SKVBSegm>& runs, int start = 1) {
  return testruns::ReadLine(decoder, runs, start, 17);
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(CKVBEan13, ReadsEveryFirstDigitAtSeveralModuleWidths) {
  CKVBEan13 decoder;
  const char* const twelve[] = {"012345678901", "123456789012", "290123456789", "378901234567",
                                "456123789012", "590000123457", "640987654321", "711111111111",
                                "850505050505", "978020137962"};
  for (int width = 1; width <= 4; ++width) {
    for (const char* digits : twelve) {
      const std::string code = WithCheckDigit(digits);
      const std::vector<SKVBSegm> runs = FromModules(Ean13Modules(code), width, 12 * width);
      const Reading r = Read(decoder, runs);
      ASSERT_EQ(r.found, 1) << code << " at " << width;
      EXPECT_EQ(r.text, U16(code));
      EXPECT_EQ(r.next, int(runs.size()) - 1);  // the trailing quiet zone
      const CKVBSerie* serie = decoder.GetSerie();
      EXPECT_EQ(serie->m_xMin, 12 * width);
      EXPECT_EQ(serie->m_xMax, 12 * width + 95 * width);
    }
  }
}

TEST(CKVBEan13, FillsTheSeriesWithOneRecordPerDigit) {
  CKVBEan13 decoder;
  const std::string code = WithCheckDigit("590000123457");
  const std::vector<SKVBSegm> runs = FromModules(Ean13Modules(code), 2, 30);
  ASSERT_EQ(Read(decoder, runs).found, 1);
  const CKVBSerie* serie = decoder.GetSerie();
  EXPECT_EQ(serie->m_type, 0x40u);
  EXPECT_EQ(std::u16string(serie->m_name), u"EAN13");
  EXPECT_EQ(serie->m_yMin, 17);
  EXPECT_EQ(serie->m_yMax, 17);
  ASSERT_EQ(serie->m_symbols.GetCount(), 13);
  const SKVBSerieChar* records = serie->m_symbols.GetItems();
  for (int k = 0; k < 13; ++k) {
    EXPECT_EQ(records[k].character, code[k]);
    EXPECT_EQ(records[k].code, code[k] - '0');
  }
  // The first digit takes the place of the second; the second starts behind
  // the start guard; the centre guard lies between digits 6 and 7.
  EXPECT_EQ(records[1].start, 30 + 3 * 2);
  EXPECT_EQ(records[1].end, 30 + 10 * 2);
  EXPECT_EQ(records[0].start, records[1].start);
  EXPECT_EQ(records[0].end, records[1].end);
  EXPECT_EQ(records[7].start, records[6].end + 5 * 2);
  EXPECT_EQ(records[12].end, 30 + 92 * 2);
}

TEST(CKVBEan13, UpcAReadsAsZeroAndTwelveDigits) {
  CKVBEan13 decoder;
  const std::string upc = WithCheckDigit("036000291452").substr(1);  // 12-digit UPC-A
  const std::vector<SKVBSegm> runs = FromModules(Ean13Modules("0" + upc), 3, 30);
  const Reading r = Read(decoder, runs);
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.text, U16("0" + upc));
}

TEST(CKVBEan13, ReadsThroughInkSpreadOfAThirdModule) {
  CKVBEan13 decoder;
  const std::string code = WithCheckDigit("400638133393");
  std::vector<SKVBSegm> runs = FromModules(Ean13Modules(code), 3, 36);
  for (size_t k = 1; k + 1 < runs.size(); ++k) {
    // Every bar one pixel wider at the expense of the space after it.
    runs[k].length += runs[k].dark != 0 ? 1 : -1;
  }
  Restart(runs);
  const Reading r = Read(decoder, runs);
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.text, U16(code));
}

TEST(CKVBEan13, LeadingQuietZoneOfEightBarsOnlyAtTheLineStart) {
  CKVBEan13 decoder;
  const std::string symbol = Ean13Modules(WithCheckDigit("123456789012"));
  // Light run exactly 8 times the guard's first bar.
  const std::vector<SKVBSegm> first = FromModules("00000000" + symbol + "0000000000", 2, 0);
  EXPECT_EQ(Read(decoder, first).found, 1);
  const std::vector<SKVBSegm> inside = FromModules("1" + std::string(8, '0') + symbol +
                                                       "0000000000", 2, 0);
  const Reading r = Read(decoder, inside);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, int(inside.size()));  // no guard on the line
  const std::vector<SKVBSegm> wider = FromModules("1" + std::string(9, '0') + symbol +
                                                      "0000000000", 2, 0);
  EXPECT_EQ(Read(decoder, wider).found, 1);
}

TEST(CKVBEan13, StartGuardBalanceOfBarAndSpace) {
  CKVBEan13 decoder;
  const std::string code = WithCheckDigit("501234567890");
  struct Case {
    int bar, space;
    int found;
  };
  // The end guard stays 3, 3, 3; the start guard's width must stay within
  // twice it.
  const Case cases[] = {{4, 1, 1}, {5, 1, 0}, {2, 5, 1}, {2, 8, 0}, {3, 3, 1}};
  for (const Case& c : cases) {
    std::vector<SKVBSegm> runs = FromModules(Ean13Modules(code), 3, 60);
    runs[1].length = runs[3].length = c.bar;
    runs[2].length = c.space;
    Restart(runs);
    EXPECT_EQ(Read(decoder, runs).found, c.found) << c.bar << ", " << c.space;
  }
}

TEST(CKVBEan13, EndGuardBarsMustDifferByLessThanAFactorOfTwo) {
  CKVBEan13 decoder;
  const std::string code = WithCheckDigit("590123412345");
  struct Case {
    int first, last;  // the end guard's bars at 3 pixels per module
    int found;
  };
  const Case cases[] = {{3, 3, 1}, {5, 3, 1}, {6, 3, 0}, {3, 5, 1}, {3, 6, 0}, {2, 4, 0}};
  for (const Case& c : cases) {
    std::vector<SKVBSegm> runs = FromModules(Ean13Modules(code), 3, 60);
    const size_t guard = runs.size() - 4;  // the bar, space, bar and the quiet zone
    ASSERT_EQ(runs[guard].dark, 1);
    runs[guard].length = c.first;
    runs[guard + 2].length = c.last;
    Restart(runs);
    const Reading r = Read(decoder, runs);
    EXPECT_EQ(r.found, c.found) << c.first << ", " << c.last;
    EXPECT_EQ(r.text, c.found != 0 ? U16(code) : u"") << c.first << ", " << c.last;
  }
}

TEST(CKVBEan13, RejectsCodeSetsWithoutAFirstDigitAndWrongCheckDigits) {
  CKVBEan13 decoder;
  const std::string code = WithCheckDigit("123456789012");
  const std::vector<SKVBSegm> allB = FromModules(Ean13Modules(code, "BBBBBB"), 2, 30);
  Reading r = Read(decoder, allB);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, 4);  // the first digit's run: the scan goes on inside the symbol
  EXPECT_EQ(decoder.GetSerie(), nullptr);

  std::string wrong = code;
  wrong[12] = char('0' + (code[12] - '0' + 1) % 10);
  r = Read(decoder, FromModules(Ean13Modules(wrong), 2, 30));
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, 4);
}

TEST(CKVBEan13, TrailingQuietZone) {
  CKVBEan13 decoder;
  const std::string symbol = Ean13Modules(WithCheckDigit("871234567895"));
  // Ending the line: no trailing quiet zone needed.
  const std::vector<SKVBSegm> atEnd = FromModules("0000000000" + symbol, 2, 0);
  Reading r = Read(decoder, atEnd);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.next, int(atEnd.size()));
  // A light run of twice the guard's bar is too narrow, a wider one is fine.
  EXPECT_EQ(Read(decoder, FromModules("0000000000" + symbol + "01", 2, 0)).found, 0);
  EXPECT_EQ(Read(decoder, FromModules("0000000000" + symbol + "0001", 2, 0)).found, 1);
  // A dark run behind the end guard (runs that do not alternate).
  std::vector<SKVBSegm> dark = atEnd;
  dark.push_back({dark.back().start + dark.back().length, 40, 1});
  EXPECT_EQ(Read(decoder, dark).found, 0);
}

TEST(CKVBEan13, StartIndexBelowOneAndNullRuns) {
  CKVBEan13 decoder;
  const std::vector<SKVBSegm> runs =
      FromModules(Ean13Modules(WithCheckDigit("123456789012")), 2, 30);
  Reading r = Read(decoder, runs, 0);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, 0);
  int next = 42;
  EXPECT_EQ(decoder.Process(nullptr, 10, 1, &next, 0), 0);
  EXPECT_EQ(next, 42);
  // Searching from behind the start guard finds nothing more on the line.
  r = Read(decoder, runs, 2);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, int(runs.size()));
}

TEST(CKVBEan13, NeverReadsPastTheEndOfTheList) {
  CKVBEan13 decoder;
  // A guard as the last three runs: nothing follows it. The list is sized
  // exactly, so any read behind it trips the address sanitizer.
  const std::vector<SKVBSegm> guardAtEnd = FromModules("00000000000000000000101", 2, 0);
  Reading r = Read(decoder, guardAtEnd);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, int(guardAtEnd.size()));
  // Every truncation of a symbol fails cleanly.
  const std::vector<SKVBSegm> whole =
      FromModules(Ean13Modules(WithCheckDigit("123456789012")), 2, 30);
  for (size_t n = 1; n < whole.size() - 1; ++n) {
    const std::vector<SKVBSegm> cut(whole.begin(), whole.begin() + n);
    EXPECT_EQ(Read(decoder, cut).found, 0) << n;
  }
  EXPECT_EQ(Read(decoder, std::vector<SKVBSegm>(whole.begin(), whole.end() - 1)).found, 1);
}

}  // namespace
