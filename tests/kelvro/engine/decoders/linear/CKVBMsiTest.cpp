#include "CKVBMsi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CodabarItfMsiFixtures.h"
#include "LinearTestRuns.h"

namespace {

using codabaritfmsi::Draw;
using codabaritfmsi::LoadSymbols;
using codabaritfmsi::Restart;
using codabaritfmsi::Symbol;

using testruns::Reading;

Reading Read(CKVBMsi& decoder, const std::vector<SKVBSegm>& runs, int start = 0) {
  return testruns::ReadLine(decoder, runs, start, 7);
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Modules of an MSI symbol holding these digits (the check digits included):
// start 110, each digit's four binary cells as 100 (0) or 110 (1), stop 1001.
std::string MsiModules(const std::string& digits) {
  std::string m = "110";
  for (char c : digits) {
    for (int bit = 3; bit >= 0; --bit) m += ((c - '0') >> bit) & 1 ? "110" : "100";
  }
  return m + "1001";
}

// Every symbol zint drew with its six check options and random data up to 22
// digits, at 2:1, 2.5:1 and 3:1 and at the smallest whole-pixel widths: read
// with the check digits, or refused (a single data digit, or a modulo 11
// check value of 10 that zint draws as two digits and no rule accepts).
TEST(CKVBMsi, ReadsZintSymbolsAtEachRatio) {
  const std::vector<Symbol> symbols = LoadSymbols("msi");
  ASSERT_EQ(symbols.size(), 44u);
  CKVBMsi decoder;
  struct Ratio {
    int narrow, wide;
  };
  const Ratio ratios[] = {{4, 8}, {4, 10}, {4, 12}, {1, 2}, {2, 5}};
  int refused = 0;
  for (const Symbol& s : symbols) {
    for (const Ratio& r : ratios) {
      const std::vector<SKVBSegm> runs = Draw(s.modules, r.narrow, r.wide, 10 * r.narrow);
      const std::string what = s.options + " at " + std::to_string(r.narrow) + ":" +
                               std::to_string(r.wide);
      const Reading reading = Read(decoder, runs);
      // Behind the stop: the trailing quiet zone.
      EXPECT_EQ(reading.next, int(runs.size()) - 1) << what;
      if (s.text == "-") {
        EXPECT_EQ(reading.found, 0) << what;
        EXPECT_EQ(decoder.GetSerie(), nullptr) << what;
        ++refused;
        continue;
      }
      ASSERT_EQ(reading.found, 1) << what;
      EXPECT_EQ(reading.text, U16(s.text)) << what;
      const CKVBSerie* serie = decoder.GetSerie();
      EXPECT_EQ(serie->m_xMin, 10 * r.narrow) << what;
      EXPECT_EQ(serie->m_xMax, runs.back().start) << what;
    }
  }
  EXPECT_EQ(refused, 5 * 5);
}

TEST(CKVBMsi, EachCheckRuleAloneAcceptsTheSymbol) {
  struct Case {
    const char* digits;
    int found;
  };
  const Case cases[] = {
      {"12344", 1},     // modulo 10: 4 and 2 doubled give 8 and 4, plus 3 and 1: 16
      {"12343", 1},     // modulo 11: 4x2 + 3x3 + 2x4 + 1x5 = 30, check 3
      {"76543216", 1},  // modulo 11 with weights 2 to 7 only (2 to 9 gives 8, modulo 10 4)
      {"12345679", 1},  // modulo 11 with weights 2 to 9 only (the others give 4)
      {"12345", 0},     // no rule
      {"18", 0},        // a single data digit with its modulo 10 check digit
  };
  CKVBMsi decoder;
  for (const Case& c : cases) {
    const Reading r = Read(decoder, Draw(MsiModules(c.digits), 3, 6, 40));
    EXPECT_EQ(r.found, c.found) << c.digits;
    if (c.found == 1) {
      EXPECT_EQ(r.text, U16(c.digits));
    }
  }
}

TEST(CKVBMsi, FillsTheSeriesWithTheDigitsAndTheCheckDigit) {
  const std::vector<SKVBSegm> runs = Draw(MsiModules("12344"), 2, 4, 20);
  CKVBMsi decoder;
  ASSERT_EQ(Read(decoder, runs).found, 1);
  const CKVBSerie* serie = decoder.GetSerie();
  EXPECT_EQ(serie->m_type, 0x100000u);
  EXPECT_EQ(std::u16string(serie->m_name), u"MSI");
  EXPECT_EQ(serie->m_yMin, 7);
  // Start, five digits, stop; each digit over its eight runs from run 3.
  ASSERT_EQ(serie->m_symbols.GetCount(), 7);
  const SKVBSerieChar* records = serie->m_symbols.GetItems();
  const char digits[] = "12344";
  for (int k = 0; k < 5; ++k) {
    const int first = 3 + 8 * k;
    EXPECT_EQ(records[k].character, digits[k]);
    EXPECT_EQ(records[k].code, digits[k] - '0');
    EXPECT_EQ(records[k].start, runs[first].start);
    EXPECT_EQ(records[k].end, runs[first + 7].start + runs[first + 7].length);
  }
}

// A cell whose bar and space are each one and a half modules reads as 0 and
// as 1 at the same distance: the digit is read as the lower row, the higher
// one kept as its second-best reading.
std::vector<SKVBSegm> WithTiedLastCell(const std::string& digits, int position) {
  std::vector<SKVBSegm> runs = Draw(MsiModules(digits), 4, 8, 40);
  // The digit's last cell: runs 6 and 7 of its eight, behind the quiet zone
  // and the start.
  const int bar = 1 + 2 + 8 * position + 6;
  runs[size_t(bar)].length = 6;
  runs[size_t(bar) + 1].length = 6;
  Restart(runs);
  return runs;
}

TEST(CKVBMsi, SecondBestDigitRetriedWhenTheChecksFail) {
  CKVBMsi decoder;
  // 251 with its modulo 10 check digit 9: the 1 reads as 0 first, and 2509
  // fails every rule; with its second-best reading the check passes.
  Reading r = Read(decoder, WithTiedLastCell("2519", 2));
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.text, u"2519");
  EXPECT_EQ(decoder.GetSerie()->m_symbols.GetItems()[2].code, 1);
  // 250 with its check digit 1: passes as read, the tie stays unused.
  r = Read(decoder, WithTiedLastCell("2501", 2));
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.text, u"2501");
  // Neither reading passes: refused, and the scan goes on behind the stop.
  const std::vector<SKVBSegm> runs = WithTiedLastCell("2515", 2);
  r = Read(decoder, runs);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, int(runs.size()) - 1);
}

TEST(CKVBMsi, QuietZoneBeforeTheStart) {
  // The start's bar (8) and space (4) together are 12: from run 2 on, the
  // light run before the start must be wider than 24.
  const std::string modules = MsiModules("12344");
  CKVBMsi decoder;
  struct Case {
    int quiet;
    int found;
  };
  const Case cases[] = {{25, 1}, {24, 0}, {60, 1}};
  for (const Case& c : cases) {
    std::vector<SKVBSegm> runs = Draw(modules, 4, 8, 0);
    runs.insert(runs.begin(), {{0, 30, 0}, {0, 4, 1}, {0, c.quiet, 0}});
    runs.push_back({0, 40, 0});
    Restart(runs);
    EXPECT_EQ(Read(decoder, runs).found, c.found) << c.quiet;
  }
  // At runs 0 and 1 no quiet zone is needed.
  for (const int first : {0, 1}) {
    std::vector<SKVBSegm> runs = Draw(modules, 4, 8, 0);
    if (first == 1) runs.insert(runs.begin(), SKVBSegm{0, 2, 0});
    runs.push_back({0, 40, 0});
    Restart(runs);
    EXPECT_EQ(Read(decoder, runs).found, 1) << first;
  }
}

TEST(CKVBMsi, EvenStripesAreNoSymbol) {
  // Bars and spaces of one width match the start, each digit cell (as 0 and
  // as 1 alike) and the stop; read as zeros, their check digit 0 would pass.
  CKVBMsi decoder;
  for (const int stripes : {30, 61, 100}) {
    std::vector<SKVBSegm> runs = {{0, 40, 0}};
    for (int k = 0; k < stripes; ++k) runs.push_back({0, 4, k % 2 == 0 ? 1 : 0});
    runs.push_back({0, 40, 0});
    Restart(runs);
    const Reading r = Read(decoder, runs);
    EXPECT_EQ(r.found, 0) << stripes;
    EXPECT_EQ(r.next, int(runs.size()) - 8) << stripes;  // no start anywhere
  }
}

TEST(CKVBMsi, StripesBehindAWiderFirstBarAreNoSymbol) {
  // A binarised stripe at the line's end may come out wider than the
  // others: that bar and the space behind it match the start, and the even
  // stripes behind read as zeros up to a stop, whose check digit 0 passes
  // every rule. Their bars and spaces do not differ as a digit's cells do.
  CKVBMsi decoder;
  for (const int first : {5, 6, 7}) {
    for (const int stripes : {31, 63, 121}) {
      std::vector<SKVBSegm> runs = {{0, 40, 0}, {0, first, 1}};
      for (int k = 0; k < stripes; ++k) runs.push_back({0, 4, k % 2 == 0 ? 0 : 1});
      runs.push_back({0, 40, 0});
      Restart(runs);
      const Reading r = Read(decoder, runs);
      EXPECT_EQ(r.found, 0) << first << " " << stripes;
      EXPECT_EQ(decoder.GetSerie(), nullptr) << first << " " << stripes;
    }
  }
}

TEST(CKVBMsi, StartAndStopDrawnWithTheDigitsModule) {
  // From one bar's leading edge to the next bar's, the start and the stop's
  // first bar and space span 3 modules and each digit 12, whatever the ink
  // spread. A start or stop whose module lies a factor of 3/2 or more from
  // the digits' is no printed symbol: a 2-D symbol's timing pattern behind a
  // finder pattern reads as zeros whose check digit 0 passes every rule,
  // the finder taken for a start four times too wide. All-zero data are
  // read from a symbol that carries them.
  struct Case {
    const char* what;
    int startPercent;  // the start's bar and space, in % of their drawn widths
    int stopPercent;   // the stop's first bar and space likewise
    bool found;
  };
  const Case cases[] = {
      {"as drawn", 100, 100, true},
      {"start 1.4 times as wide", 140, 100, true},
      {"start 1.5 times as wide", 150, 100, false},
      {"start 1.6 times as wide", 160, 100, false},
      {"start 0.7 times as wide", 70, 100, true},
      {"start 0.6 times as wide", 60, 100, false},
      {"stop 1.4 times as wide", 100, 140, true},
      {"stop 1.6 times as wide", 100, 160, false},
      {"stop 0.6 times as wide", 100, 60, false},
  };
  for (const char* digits : {"00000", "12344", "0000000000000000"}) {
    for (const Case& c : cases) {
      // Bars and spaces of 10 and 20 pixels.
      std::vector<SKVBSegm> runs = Draw(MsiModules(digits), 10, 20, 100);
      const size_t stop = runs.size() - 4;
      for (const size_t k : {size_t(1), size_t(2)}) runs[k].length = runs[k].length * c.startPercent / 100;
      for (const size_t k : {stop, stop + 1}) runs[k].length = runs[k].length * c.stopPercent / 100;
      Restart(runs);
      CKVBMsi decoder;
      const Reading r = Read(decoder, runs);
      EXPECT_EQ(r.found, c.found ? 1 : 0) << digits << ": " << c.what;
      if (c.found && r.found != 0) {
        EXPECT_EQ(std::u16string(decoder.GetSerie()->GetText()), U16(digits)) << c.what;
      }
    }
  }
  // The timing pattern's dark modules come out narrower than its light
  // ones, as a binariser left them on a QR Code symbol of 3-pixel modules
  // in a widened mask: 20 cells read as the digits 00000 behind the finder
  // pattern's bottom row and its separator (41 and 7 pixels), up to a stop.
  std::vector<SKVBSegm> timing = {{0, 24, 0}, {0, 41, 1}, {0, 7, 0}};
  for (int cell = 0; cell < 20; ++cell) {
    timing.push_back({0, 5, 1});
    timing.push_back({0, 7, 0});
  }
  for (const int length : {4, 8, 4, 24}) timing.push_back({0, length, timing.size() % 2 == 1 ? 1 : 0});
  Restart(timing);
  CKVBMsi decoder;
  EXPECT_EQ(Read(decoder, timing).found, 0);
  // Behind a start of the digits' module, the same runs are a symbol.
  timing[1].length = 8;
  timing[2].length = 4;
  Restart(timing);
  EXPECT_EQ(Read(decoder, timing).found, 1);
}

TEST(CKVBMsi, CellsWhoseBarAndSpaceBarelyDifferAreNoZeros) {
  // Twenty cells read as the digits 00000 between a start and a stop of
  // their module (16 pixels a cell): a zero cell's bar is a module, its
  // space two. Cells of 6 and 10 pixels show that (a quarter of the cell
  // apart); cells of 7 and 9 differ by an eighth, which is not taken.
  struct Case {
    int bar, space;
    bool found;
  };
  for (const Case& c : {Case{6, 10, true}, Case{7, 9, false}}) {
    std::vector<SKVBSegm> runs = {{0, 60, 0}, {0, c.space, 1}, {0, c.bar, 0}};
    for (int cell = 0; cell < 21; ++cell) {  // the twenty cells and the stop's first bar and space
      runs.push_back({0, c.bar, 1});
      runs.push_back({0, c.space, 0});
    }
    runs.push_back({0, c.bar, 1});
    runs.push_back({0, 60, 0});
    Restart(runs);
    CKVBMsi decoder;
    const Reading r = Read(decoder, runs);
    EXPECT_EQ(r.found, c.found ? 1 : 0) << c.bar << " " << c.space;
    if (c.found && r.found != 0) {
      EXPECT_EQ(std::u16string(decoder.GetSerie()->GetText()), u"00000");
    }
  }
}

TEST(CKVBMsi, NextIndexWithoutAStartAndAtTheEdges) {
  CKVBMsi decoder;
  // Even stripes hold no start: the search ends eight runs before the end.
  std::vector<SKVBSegm> stripes;
  for (int k = 0; k < 40; ++k) stripes.push_back({5 * k, 5, k % 2 == 0 ? 1 : 0});
  Reading r = Read(decoder, stripes, 3);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, 32);
  EXPECT_EQ(Read(decoder, stripes, 32).next, 32);
  int next = 42;
  EXPECT_EQ(decoder.Process(nullptr, 10, 0, &next, 0), 0);
  EXPECT_EQ(next, 42);
}

TEST(CKVBMsi, NeverReadsPastTheEndOfTheList) {
  const std::vector<SKVBSegm> whole = Draw(MsiModules("12344"), 2, 4, 20);
  CKVBMsi decoder;
  for (size_t n = 1; n + 1 < whole.size(); ++n) {
    const std::vector<SKVBSegm> cut(whole.begin(), whole.begin() + n);
    EXPECT_EQ(Read(decoder, cut).found, 0) << n;
  }
  EXPECT_EQ(Read(decoder, std::vector<SKVBSegm>(whole.begin(), whole.end() - 1)).found, 1);
}

}  // namespace
