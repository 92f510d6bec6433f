#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CKVBEan8.h"
#include "LinearTestRuns.h"

namespace {

using testruns::Ean8Modules;
using testruns::FromModules;
using testruns::Restart;

// The 7 digits followed by their check digit.
std::string WithCheckDigit(const std::string& seven) {
  int sum = 0;
  for (int k = 0; k < 7; ++k) sum += (seven[k] - '0') * (k % 2 == 0 ? 3 : 1);
  return seven + char('0' + (10 - sum % 10) % 10);
}

using testruns::Reading;

Reading Read(CKVBEan8& decoder, const std::vector<SKVBSegm>& runs, int start = 1) {
  return testruns::ReadLine(decoder, runs, start, 9);
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(CKVBEan8, ReadsAtSeveralModuleWidthsAndFillsTheSeries) {
  CKVBEan8 decoder;
  const char* const seven[] = {"1234567", "5512345", "9031101", "0000000", "8888888", "4719512"};
  for (int width = 1; width <= 4; ++width) {
    for (const char* digits : seven) {
      const std::string code = WithCheckDigit(digits);
      const std::vector<SKVBSegm> runs = FromModules(Ean8Modules(code), width, 10 * width);
      const Reading r = Read(decoder, runs);
      ASSERT_EQ(r.found, 1) << code << " at " << width;
      EXPECT_EQ(r.text, U16(code));
      EXPECT_EQ(r.next, int(runs.size()) - 1);  // the trailing quiet zone
      const CKVBSerie* serie = decoder.GetSerie();
      EXPECT_EQ(serie->m_type, 0x80u);
      EXPECT_EQ(std::u16string(serie->m_name), u"EAN8");
      EXPECT_EQ(serie->m_yMin, 9);
      EXPECT_EQ(serie->m_xMin, 10 * width);
      EXPECT_EQ(serie->m_xMax, 10 * width + 67 * width);
      ASSERT_EQ(serie->m_symbols.GetCount(), 8);
      const SKVBSerieChar* records = serie->m_symbols.GetItems();
      for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(records[k].character, code[k]);
        EXPECT_EQ(records[k].code, code[k] - '0');
      }
      // Digit 5 starts behind four digits and the centre guard.
      EXPECT_EQ(records[0].start, 10 * width + 3 * width);
      EXPECT_EQ(records[4].start, records[3].end + 5 * width);
      EXPECT_EQ(records[7].end, 10 * width + 64 * width);
    }
  }
}

TEST(CKVBEan8, LeftDigitsInSetBAndWrongCheckDigitsRefused) {
  // EAN-8 draws its left digits in set A alone: a set B word there is no
  // EAN-8 symbol. Taken, the set B words let random modules of QR Code,
  // Data Matrix and PDF417 symbols and the bars of Intelligent Mail
  // symbols read as EAN-8 numbers whose check digit passed.
  CKVBEan8 decoder;
  const std::string code = WithCheckDigit("4719512");
  const struct {
    const char* sets;
    bool found;
  } cases[] = {{"AAAA", true}, {"BBBB", false}, {"ABAB", false}, {"AAAB", false}, {"BAAA", false}};
  for (const auto& c : cases) {
    const Reading r = Read(decoder, FromModules(Ean8Modules(code, c.sets), 2, 20));
    EXPECT_EQ(r.found, c.found ? 1 : 0) << c.sets;
    EXPECT_EQ(r.text, c.found ? U16(code) : u"") << c.sets;
  }

  std::string wrong = code;
  wrong[7] = char('0' + (code[7] - '0' + 1) % 10);
  const Reading r = Read(decoder, FromModules(Ean8Modules(wrong), 2, 20));
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, 4);  // the first digit's run: the scan goes on inside the symbol
  EXPECT_EQ(decoder.GetSerie(), nullptr);
}

TEST(CKVBEan8, StartGuardBalanceHasNoExceptions) {
  CKVBEan8 decoder;
  const std::string code = WithCheckDigit("1234567");
  struct Case {
    int bar, space;
    int found;
  };
  // Module width 3: the end guard is 9 pixels wide, the start guard must
  // stay below 18. A mean bar of 4 on a 1-pixel space is refused (EAN-13
  // takes it), as is a space of four bars.
  const Case cases[] = {{4, 1, 0}, {3, 1, 1}, {2, 7, 1}, {2, 8, 0}, {3, 3, 1}};
  for (const Case& c : cases) {
    std::vector<SKVBSegm> runs = FromModules(Ean8Modules(code), 3, 60);
    runs[1].length = runs[3].length = c.bar;
    runs[2].length = c.space;
    Restart(runs);
    EXPECT_EQ(Read(decoder, runs).found, c.found) << c.bar << ", " << c.space;
  }
}

TEST(CKVBEan8, EndGuardBarsMayDifferByAFactorOfTwo) {
  CKVBEan8 decoder;
  const std::string code = WithCheckDigit("5512345");
  struct Case {
    int first, last;
    int found;
  };
  const Case cases[] = {{2, 4, 1}, {4, 2, 1}, {2, 5, 0}, {5, 2, 0}};
  for (const Case& c : cases) {
    std::vector<SKVBSegm> runs = FromModules(Ean8Modules(code), 2, 40);
    const size_t e = runs.size() - 4;  // the end guard's first bar
    runs[e].length = c.first;
    runs[e + 2].length = c.last;
    Restart(runs);
    EXPECT_EQ(Read(decoder, runs).found, c.found) << c.first << ", " << c.last;
  }
}

TEST(CKVBEan8, QuietZones) {
  CKVBEan8 decoder;
  const std::string symbol = Ean8Modules(WithCheckDigit("9031101"));
  // Leading: seven modules, the standard's, whether or not the quiet zone
  // is the line's first run.
  for (int modules : {6, 7, 8}) {
    const int found = modules >= 7 ? 1 : 0;
    const std::string quiet(modules, '0');
    EXPECT_EQ(Read(decoder, FromModules(quiet + symbol + "0000000000", 2, 0)).found, found)
        << modules;
    EXPECT_EQ(Read(decoder, FromModules("1" + quiet + symbol + "0000000", 2, 0)).found, found)
        << modules;
  }
  // Trailing: none when the symbol ends the line; else wider than two bars.
  const std::vector<SKVBSegm> atEnd = FromModules("0000000000" + symbol, 2, 0);
  const Reading r = Read(decoder, atEnd);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.next, int(atEnd.size()));
  EXPECT_EQ(Read(decoder, FromModules("0000000000" + symbol + "01", 2, 0)).found, 0);
  EXPECT_EQ(Read(decoder, FromModules("0000000000" + symbol + "0001", 2, 0)).found, 1);
}

TEST(CKVBEan8, StartIndexNullRunsAndCutOffSymbols) {
  CKVBEan8 decoder;
  const std::vector<SKVBSegm> whole = FromModules(Ean8Modules(WithCheckDigit("1234567")), 2, 30);
  Reading r = Read(decoder, whole, 0);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, 0);
  int next = 42;
  EXPECT_EQ(decoder.Process(nullptr, 10, 1, &next, 0), 0);
  EXPECT_EQ(next, 42);
  // A guard as the last three runs: its test must not look behind the list.
  const std::vector<SKVBSegm> guardAtEnd = FromModules("00000000000000000000101", 2, 0);
  r = Read(decoder, guardAtEnd);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, int(guardAtEnd.size()));
  for (size_t n = 1; n < whole.size() - 1; ++n) {
    const std::vector<SKVBSegm> cut(whole.begin(), whole.begin() + n);
    EXPECT_EQ(Read(decoder, cut).found, 0) << n;
  }
  EXPECT_EQ(Read(decoder, std::vector<SKVBSegm>(whole.begin(), whole.end() - 1)).found, 1);
}

}  // namespace
