#include "CKVBInterleaved2of5.h"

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

Reading Read(CKVBInterleaved2of5& decoder, const std::vector<SKVBSegm>& runs, int start = 0) {
  return testruns::ReadLine(decoder, runs, start, 31);
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::string ModulesOf(const std::string& options) {
  for (const Symbol& s : LoadSymbols("itf")) {
    if (s.options == options) return s.modules;
  }
  ADD_FAILURE() << "no symbol " << options;
  return "";
}

// Runs from lengths, bar first.
std::vector<SKVBSegm> FromLengths(const std::vector<int>& lengths) {
  std::vector<SKVBSegm> runs;
  for (size_t k = 0; k < lengths.size(); ++k) runs.push_back({0, lengths[k], k % 2 == 0 ? 1 : 0});
  Restart(runs);
  return runs;
}

// Every symbol zint drew (an odd digit count gets a leading 0; a single pair
// is refused) at 2:1, 2.5:1 and 3:1 and at the smallest whole-pixel widths.
TEST(CKVBInterleaved2of5, ReadsZintSymbolsAtEachRatio) {
  const std::vector<Symbol> symbols = LoadSymbols("itf");
  ASSERT_EQ(symbols.size(), 6u);
  CKVBInterleaved2of5 decoder;
  struct Ratio {
    int narrow, wide;
  };
  const Ratio ratios[] = {{4, 8}, {4, 10}, {4, 12}, {1, 2}, {2, 5}, {1, 3}};
  for (const Symbol& s : symbols) {
    for (const Ratio& r : ratios) {
      const std::vector<SKVBSegm> runs = Draw(s.modules, r.narrow, r.wide, 10 * r.narrow);
      const std::string what = s.options + " at " + std::to_string(r.narrow) + ":" +
                               std::to_string(r.wide);
      const Reading reading = Read(decoder, runs);
      if (s.text == "-") {
        EXPECT_EQ(reading.found, 0) << what;
        EXPECT_EQ(decoder.GetSerie(), nullptr) << what;
        continue;
      }
      ASSERT_EQ(reading.found, 1) << what;
      EXPECT_EQ(reading.text, U16(s.text)) << what;
      EXPECT_EQ(reading.text.size() % 2, 0u);
      // Behind the stop's quiet zone.
      EXPECT_EQ(reading.next, int(runs.size())) << what;
      const CKVBSerie* serie = decoder.GetSerie();
      EXPECT_EQ(serie->m_xMin, 10 * r.narrow) << what;
      EXPECT_EQ(serie->m_xMax, runs.back().start) << what;
    }
  }
}

TEST(CKVBInterleaved2of5, FillsTheSeriesWithBothDigitsOfEachPair) {
  const std::vector<SKVBSegm> runs = Draw(ModulesOf("-b 3 -d 1234"), 2, 6, 20);
  CKVBInterleaved2of5 decoder;
  ASSERT_EQ(Read(decoder, runs).found, 1);
  const CKVBSerie* serie = decoder.GetSerie();
  EXPECT_EQ(serie->m_type, 0x200u);
  EXPECT_EQ(std::u16string(serie->m_name), u"CODE25");
  EXPECT_EQ(serie->m_yMin, 31);
  // Start, four digits, stop; each digit spans its pair's ten runs (the
  // first pair from run 5, behind the quiet zone and the start).
  ASSERT_EQ(serie->m_symbols.GetCount(), 6);
  const SKVBSerieChar* records = serie->m_symbols.GetItems();
  for (int k = 0; k < 4; ++k) {
    const int first = 5 + 10 * (k / 2);
    EXPECT_EQ(records[k].character, '1' + k);
    EXPECT_EQ(records[k].code, 1 + k);
    EXPECT_EQ(records[k].start, runs[first].start);
    EXPECT_EQ(records[k].end, runs[first + 9].start + runs[first + 9].length);
  }
}

TEST(CKVBInterleaved2of5, QuietZoneBeforeTheStart) {
  const std::string modules = ModulesOf("-b 3 -d 0123456789");
  CKVBInterleaved2of5 decoder;
  struct Case {
    int quiet;  // light run before the start, after a bar; 0: the symbol starts the line
    int found;
  };
  // The start's first bar is 3 pixels: its quiet zone needs 12.
  const Case cases[] = {{12, 1}, {11, 0}, {40, 1}, {0, 1}};
  for (const Case& c : cases) {
    std::vector<SKVBSegm> runs = Draw(modules, 3, 9, 0);
    if (c.quiet > 0) {
      runs.insert(runs.begin(), {{0, 30, 1}, {0, c.quiet, 0}});
    }
    runs.push_back({0, 40, 0});
    Restart(runs);
    const Reading r = Read(decoder, runs);
    EXPECT_EQ(r.found, c.found) << c.quiet;
    if (c.found == 0) {
      EXPECT_EQ(r.next, 0) << c.quiet;  // no start on the line
    }
  }
}

TEST(CKVBInterleaved2of5, QuietZoneBehindTheStop) {
  // Stop: a wide bar of 8, a space of 4 and a narrow bar of 6 (still read as
  // 1101): the light run behind it must exceed twice the wide bar (16) and
  // reach four times the narrow bar (24).
  const std::vector<int> symbol = {4, 4, 4, 4,                    // start
                                   8, 4, 4, 4, 4, 8, 4, 8, 8, 4,  // "10"
                                   8, 4, 4, 4, 4, 8, 4, 8, 8, 4,  // "10"
                                   8, 4, 6};                      // stop
  CKVBInterleaved2of5 decoder;
  struct Case {
    int quiet;  // 0: the stop ends the line
    int found;
  };
  const Case cases[] = {{24, 1}, {23, 0}, {16, 0}, {0, 1}};
  for (const Case& c : cases) {
    std::vector<int> lengths = symbol;
    if (c.quiet > 0) lengths.push_back(c.quiet);
    const std::vector<SKVBSegm> runs = FromLengths(lengths);
    const Reading r = Read(decoder, runs);
    EXPECT_EQ(r.found, c.found) << c.quiet;
    if (c.found == 1) {
      EXPECT_EQ(r.text, u"1010") << c.quiet;
      EXPECT_EQ(r.next, 28) << c.quiet;
    } else {
      EXPECT_EQ(r.next, 24) << c.quiet;  // the stop's first run
    }
  }
}

TEST(CKVBInterleaved2of5, WideThirdSpaceEndsTheSymbol) {
  // Pairs "10": bars of 2 and 4, spaces of 7 and 14. The third space may be
  // seven times the third bar, not more.
  CKVBInterleaved2of5 decoder;
  for (const int third : {14, 15}) {
    const std::vector<int> pair = {4, 7, 2, 7, 2, third, 2, 14, 4, 7};
    std::vector<int> lengths = {2, 7, 2, 7};
    lengths.insert(lengths.end(), pair.begin(), pair.end());
    lengths.insert(lengths.end(), pair.begin(), pair.end());
    lengths.insert(lengths.end(), {6, 3, 3, 30});
    const Reading r = Read(decoder, FromLengths(lengths));
    EXPECT_EQ(r.found, third == 14 ? 1 : 0) << third;
    if (third == 14) {
      EXPECT_EQ(r.text, u"1010");
    } else {
      EXPECT_EQ(r.next, 4);  // the first pair
    }
  }
}

TEST(CKVBInterleaved2of5, NextIndexWithoutAStartAndAtTheEdges) {
  CKVBInterleaved2of5 decoder;
  // Bars far wider than their spaces hold no start.
  std::vector<int> lengths;
  for (int k = 0; k < 40; ++k) lengths.push_back(k % 2 == 0 ? 12 : 2);
  const std::vector<SKVBSegm> runs = FromLengths(lengths);
  Reading r = Read(decoder, runs, 6);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, 6);
  // The scan's call sends the walk to the line's end instead; where a start
  // follows, it reports what Process reports.
  SKVBScanLine line;
  line.runs = runs.data();
  line.count = int(runs.size());
  int next = -100;
  EXPECT_EQ(decoder.ProcessLine(line, 6, &next), 0);
  EXPECT_EQ(next, 40);
  const std::vector<SKVBSegm> symbol = Draw(ModulesOf("-b 3 -d 0123456789"), 3, 9, 0);
  line.runs = symbol.data();
  line.count = int(symbol.size());
  EXPECT_EQ(decoder.ProcessLine(line, 0, &next), 1);
  EXPECT_EQ(next, Read(decoder, symbol).next);
  EXPECT_EQ(Read(decoder, runs, 40).next, 40);
  next = 42;
  EXPECT_EQ(decoder.Process(nullptr, 10, 0, &next, 0), 0);
  EXPECT_EQ(next, 42);
}

TEST(CKVBInterleaved2of5, NeverReadsPastTheEndOfTheList) {
  const std::vector<SKVBSegm> whole = Draw(ModulesOf("-b 3 -d 1234"), 2, 6, 20);
  CKVBInterleaved2of5 decoder;
  for (size_t n = 1; n + 1 < whole.size(); ++n) {
    const std::vector<SKVBSegm> cut(whole.begin(), whole.begin() + n);
    EXPECT_EQ(Read(decoder, cut).found, 0) << n;
  }
  EXPECT_EQ(Read(decoder, std::vector<SKVBSegm>(whole.begin(), whole.end() - 1)).found, 1);
}

}  // namespace
