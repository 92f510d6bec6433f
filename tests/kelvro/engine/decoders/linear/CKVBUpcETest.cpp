#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CKVBUpcE.h"
#include "LinearTestRuns.h"

namespace {

using testruns::FromModules;
using testruns::UpcEModules;
using testruns::UpcESets;

struct Code {
  const char* six;
  int check;
};
// Number-system-0 symbols with each check digit; their last digits select
// each of the four ways of expanding to UPC-A (0-2, 3, 4, 5-9).
const Code kCodes[] = {{"690700", 0}, {"293131", 1}, {"329262", 2}, {"275583", 3},
                       {"159984", 4}, {"259665", 5}, {"676346", 6}, {"947427", 7},
                       {"973678", 8}, {"002339", 9}, {"123456", 5}};

using testruns::Reading;

Reading Read(CKVBUpcE& decoder, const std::vector<SKVBSegm>& runs, int start = 1) {
  return testruns::ReadLine(decoder, runs, start, 5);
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::vector<SKVBSegm> Symbol(const Code& c, int width, int quiet) {
  return FromModules(UpcEModules(c.six, UpcESets(c.check)), width, quiet);
}

TEST(CKVBUpcE, ReadsEveryCheckDigitAndExpansionAsSixDigitsAndCheck) {
  CKVBUpcE decoder;
  for (int width = 1; width <= 3; ++width) {
    for (const Code& c : kCodes) {
      const std::string text = c.six + std::to_string(c.check);
      const std::vector<SKVBSegm> runs = Symbol(c, width, 12 * width);
      const Reading r = Read(decoder, runs);
      ASSERT_EQ(r.found, 1) << text << " at " << width;
      EXPECT_EQ(r.text, U16(text));
      EXPECT_EQ(r.next, int(runs.size()) - 1);  // the light run behind the end pattern
      const CKVBSerie* serie = decoder.GetSerie();
      EXPECT_EQ(serie->m_type, 0x200000u);
      EXPECT_EQ(std::u16string(serie->m_name), u"UPC-E");
      EXPECT_EQ(serie->m_xMin, 12 * width);
      EXPECT_EQ(serie->m_xMax, 12 * width + 51 * width);
      ASSERT_EQ(serie->m_symbols.GetCount(), 7);
      const SKVBSerieChar* records = serie->m_symbols.GetItems();
      EXPECT_EQ(records[0].start, 12 * width + 3 * width);
      EXPECT_EQ(records[5].end, 12 * width + 45 * width);
      // The check digit has no bars: it is placed at the sixth digit.
      EXPECT_EQ(records[6].code, c.check);
      EXPECT_EQ(records[6].start, records[5].start);
      EXPECT_EQ(records[6].end, records[5].start + 5);
    }
  }
}

TEST(CKVBUpcE, RefusesNumberSystemOneAndWrongCheckDigits) {
  CKVBUpcE decoder;
  for (const Code& c : kCodes) {
    // Number system 1 complements every code set.
    std::string system1 = UpcESets(c.check);
    for (char& set : system1) set = set == 'A' ? 'B' : 'A';
    Reading r = Read(decoder, FromModules(UpcEModules(c.six, system1), 2, 24));
    EXPECT_EQ(r.found, 0) << c.six;
    EXPECT_EQ(r.next, 4);  // the first digit's run
    r = Read(decoder, FromModules(UpcEModules(c.six, UpcESets((c.check + 1) % 10)), 2, 24));
    EXPECT_EQ(r.found, 0) << c.six;
    EXPECT_EQ(r.next, 4);
    EXPECT_EQ(decoder.GetSerie(), nullptr);
  }
}

TEST(CKVBUpcE, EndPatternNeedsALightRunBehindIt) {
  CKVBUpcE decoder;
  // Ending the line, the symbol lacks the run behind its end pattern: no
  // digit is read and the next call starts inside it.
  const std::vector<SKVBSegm> atEnd = FromModules(
      std::string(10, '0') + UpcEModules(kCodes[0].six, UpcESets(kCodes[0].check)), 2, 0);
  Reading r = Read(decoder, atEnd);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, 4);
  // Behind it a quiet zone of seven modules (2 pixels each), the
  // standard's, measured by its first space and last bar together.
  for (int quiet : {12, 13, 14, 15}) {
    std::vector<SKVBSegm> runs = atEnd;
    runs.push_back({runs.back().start + runs.back().length, quiet, 0});
    EXPECT_EQ(Read(decoder, runs).found, quiet >= 14 ? 1 : 0) << quiet;
  }
}

TEST(CKVBUpcE, LeadingQuietZone) {
  CKVBUpcE decoder;
  const std::string symbol = UpcEModules(kCodes[3].six, UpcESets(kCodes[3].check));
  // A guard at the line's second run needs no quiet zone at all.
  EXPECT_EQ(Read(decoder, FromModules("0" + symbol + "0000000000", 2, 0)).found, 1);
  // Elsewhere the light run before it must be wider than eight bars.
  EXPECT_EQ(
      Read(decoder, FromModules("1" + std::string(8, '0') + symbol + "0000000000", 2, 0)).found, 0);
  EXPECT_EQ(
      Read(decoder, FromModules("1" + std::string(9, '0') + symbol + "0000000000", 2, 0)).found, 1);
}

TEST(CKVBUpcE, StartIndexNullRunsAndCutOffSymbols) {
  CKVBUpcE decoder;
  const std::vector<SKVBSegm> whole = Symbol(kCodes[7], 2, 24);
  Reading r = Read(decoder, whole, 0);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, 0);
  int next = 42;
  EXPECT_EQ(decoder.Process(nullptr, 10, 1, &next, 0), 0);
  EXPECT_EQ(next, 42);
  r = Read(decoder, whole, 2);  // behind the start guard: nothing more
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, int(whole.size()));
  for (size_t n = 1; n < whole.size(); ++n) {
    const std::vector<SKVBSegm> cut(whole.begin(), whole.begin() + n);
    EXPECT_EQ(Read(decoder, cut).found, 0) << n;
  }
  EXPECT_EQ(Read(decoder, whole).found, 1);
}

}  // namespace
