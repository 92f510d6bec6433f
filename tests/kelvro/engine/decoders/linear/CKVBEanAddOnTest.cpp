// The EAN-2 and EAN-5 add-on decoders on run lists that begin with the gap
// behind an EAN-13 symbol.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CKVBEan2.h"
#include "CKVBEan5.h"
#include "LinearTestRuns.h"

namespace {

using testruns::AddOnModules;
using testruns::Ean2Sets;
using testruns::Ean5Sets;
using testruns::FromModules;

using testruns::Reading;

Reading Read(CKVBEanAddOn& decoder, const std::vector<SKVBSegm>& runs, int start = 1) {
  return testruns::ReadLine(decoder, runs, start, 3);
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The EAN-5 check value: 3 times the odd-placed digits plus 9 times the
// even-placed ones, modulo 10.
int Ean5Check(const std::string& d) {
  return (3 * (d[0] + d[2] + d[4] - 3 * '0') + 9 * (d[1] + d[3] - 2 * '0')) % 10;
}

// An add-on behind a light gap of `gap` modules, a bar standing for the
// EAN-13 end guard before it, and `trailing` light modules behind it.
std::vector<SKVBSegm> AddOn(const std::string& digits, const std::string& sets, int width,
                            int gap = 9, int trailing = 10) {
  return FromModules(
      "1" + std::string(gap, '0') + AddOnModules(digits, sets) + std::string(trailing, '0'), width,
      0);
}

TEST(CKVBEan2, ReadsEachCodeSetPatternAndRefusesTheOthers) {
  CKVBEan2 decoder;
  for (int width = 1; width <= 3; ++width) {
    for (const char* digits : {"12", "05", "34", "99", "00", "47"}) {
      const int value = std::stoi(digits);
      for (int sets = 0; sets < 4; ++sets) {
        const std::vector<SKVBSegm> runs = AddOn(digits, Ean2Sets(sets), width);
        const Reading r = Read(decoder, runs);
        ASSERT_EQ(r.found, sets == value % 4 ? 1 : 0) << digits << " " << Ean2Sets(sets);
        if (r.found == 0) continue;
        EXPECT_EQ(r.text, U16(digits));
        EXPECT_EQ(r.next, int(runs.size()) - 1);
        const CKVBSerie* serie = decoder.GetSerie();
        EXPECT_EQ(serie->m_type, 0x1000u);
        EXPECT_EQ(std::u16string(serie->m_name), u"+2");
        EXPECT_EQ(serie->m_xMin, 10 * width);
        EXPECT_EQ(serie->m_xMax, (10 + 20) * width);
        ASSERT_EQ(serie->m_symbols.GetCount(), 2);
        EXPECT_EQ(serie->m_symbols.GetItems()[1].start, (10 + 13) * width);
      }
    }
  }
}

TEST(CKVBEan5, ReadsEachCheckValueOnlyInItsCodeSets) {
  CKVBEan5 decoder;
  const char* const values[] = {"96669", "52495", "27346", "97919", "98036", "58969",
                                "07483", "39825", "04011", "37887", "90000"};
  for (int width = 1; width <= 3; ++width) {
    for (const char* digits : values) {
      const int check = Ean5Check(digits);
      for (int sets = 0; sets < 10; ++sets) {
        const std::vector<SKVBSegm> runs = AddOn(digits, Ean5Sets(sets), width);
        const Reading r = Read(decoder, runs);
        ASSERT_EQ(r.found, sets == check ? 1 : 0) << digits << " " << Ean5Sets(sets);
        if (r.found == 0) continue;
        EXPECT_EQ(r.text, U16(digits));
        EXPECT_EQ(r.next, int(runs.size()) - 1);
        const CKVBSerie* serie = decoder.GetSerie();
        EXPECT_EQ(serie->m_type, 0x2000u);
        EXPECT_EQ(std::u16string(serie->m_name), u"+5");
        EXPECT_EQ(serie->m_xMin, 10 * width);
        EXPECT_EQ(serie->m_xMax, (10 + 47) * width);
        EXPECT_EQ(serie->m_symbols.GetCount(), 5);
      }
    }
  }
  // 5, 2, 4, 9, 5: sum 141, check value 1, code sets B A B A A.
  EXPECT_EQ(Ean5Check("52495"), 1);
  EXPECT_EQ(Read(decoder, AddOn("52495", "BABAA", 2)).text, u"52495");
}

TEST(CKVBEanAddOn, GapBeforeTheStartPattern) {
  // EAN-2 wants more than four of the start pattern's first bar, EAN-5 at
  // least seven (the standard's narrowest gap); a refused EAN-5 reports the
  // start pattern's own run.
  CKVBEan2 ean2;
  CKVBEan5 ean5;
  EXPECT_EQ(Read(ean2, AddOn("12", "AA", 2, 4)).found, 0);
  EXPECT_EQ(Read(ean2, AddOn("12", "AA", 2, 5)).found, 1);
  const Reading r = Read(ean5, AddOn("52495", "BABAA", 2, 6));
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, 2);
  EXPECT_EQ(Read(ean5, AddOn("52495", "BABAA", 2, 7)).found, 1);
}

TEST(CKVBEanAddOn, TrailingQuietZone) {
  CKVBEan2 ean2;
  CKVBEan5 ean5;
  struct Case {
    CKVBEanAddOn* decoder;
    std::string digits, sets;
  };
  const Case cases[] = {{&ean2, "12", "AA"}, {&ean5, "52495", "BABAA"}};
  for (const Case& c : cases) {
    // Ending the line, or followed only by a light run: nothing needed.
    EXPECT_EQ(Read(*c.decoder, AddOn(c.digits, c.sets, 2, 9, 0)).found, 1) << c.digits;
    EXPECT_EQ(Read(*c.decoder, AddOn(c.digits, c.sets, 2, 9, 1)).found, 1) << c.digits;
    // A mark behind it: the gap must hold at least seven of the first bar.
    const std::string symbol = "1" + std::string(9, '0') + AddOnModules(c.digits, c.sets);
    EXPECT_EQ(Read(*c.decoder, FromModules(symbol + std::string(6, '0') + "1", 2, 0)).found, 0)
        << c.digits;
    EXPECT_EQ(Read(*c.decoder, FromModules(symbol + std::string(7, '0') + "1", 2, 0)).text,
              U16(c.digits));
  }
}

TEST(CKVBEan2, SeparatorBehindTheFirstDigit) {
  CKVBEan2 decoder;
  const std::vector<SKVBSegm> base = AddOn("34", "BA", 2);
  const int space = 1 + 1 + 3 + 4;  // bar, gap, start pattern, first digit
  ASSERT_EQ(base[space].length, 2);
  struct Case {
    int space, bar;
    int found;
  };
  const Case cases[] = {{2, 5, 1}, {2, 6, 0}, {5, 2, 1}, {6, 2, 0}};
  for (const Case& c : cases) {
    std::vector<SKVBSegm> runs = base;
    runs[space].length = c.space;
    runs[space + 1].length = c.bar;
    int x = 0;
    for (SKVBSegm& run : runs) {
      run.start = x;
      x += run.length;
    }
    EXPECT_EQ(Read(decoder, runs).found, c.found) << c.space << ", " << c.bar;
  }
}

TEST(CKVBEan2, NoSeparatorTestBehindTheSecondDigit) {
  // A mark after the quiet zone behind the add-on does not disturb it.
  CKVBEan2 decoder;
  const std::vector<SKVBSegm> runs = FromModules(
      "1" + std::string(9, '0') + AddOnModules("05", "AB") + std::string(12, '0') + "111", 2, 0);
  EXPECT_EQ(Read(decoder, runs).text, u"05");
}

TEST(CKVBEanAddOn, StartIndexNullRunsAndCutOffAddOns) {
  CKVBEan2 ean2;
  CKVBEan5 ean5;
  const std::vector<SKVBSegm> two = AddOn("99", "BB", 2, 9, 0);
  const std::vector<SKVBSegm> five = AddOn("39825", Ean5Sets(Ean5Check("39825")), 2, 9, 0);
  for (CKVBEanAddOn* decoder :
       {static_cast<CKVBEanAddOn*>(&ean2), static_cast<CKVBEanAddOn*>(&ean5)}) {
    const std::vector<SKVBSegm>& whole = decoder == &ean2 ? two : five;
    Reading r = Read(*decoder, whole, 0);
    EXPECT_EQ(r.found, 0);
    EXPECT_EQ(r.next, 0);
    int next = 42;
    EXPECT_EQ(decoder->Process(nullptr, 10, 1, &next, 0), 0);
    EXPECT_EQ(next, 42);
    r = Read(*decoder, whole, 3);  // behind the start pattern's first bar
    EXPECT_EQ(r.found, 0);
    EXPECT_EQ(r.next, int(whole.size()));
    // Cut anywhere, the add-on gives nothing: a digit whose runs run past
    // the list is no digit (not an empty reading that every word matches).
    for (size_t n = 1; n < whole.size(); ++n) {
      const std::vector<SKVBSegm> cut(whole.begin(), whole.begin() + n);
      EXPECT_EQ(Read(*decoder, cut).found, 0) << n;
    }
    EXPECT_EQ(Read(*decoder, whole).found, 1);
  }
}

}  // namespace
