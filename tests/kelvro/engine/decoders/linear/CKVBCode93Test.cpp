#include "CKVBCode93.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinearFixtures.h"

namespace {

using linearfixtures::Find;
using linearfixtures::Fixture;
using linearfixtures::Runs;

using testruns::Reading;

Reading Read(CKVBCode93& decoder, const std::vector<SKVBSegm>& runs,
             const std::vector<SKVBSegm>& previous = {}) {
  return testruns::ReadLine(decoder, runs, 0, 6, previous.empty() ? nullptr : previous.data(),
                            int(previous.size()));
}

// First run of character k (0 = start) behind a quiet zone: six runs each.
size_t FirstRun(int k) { return 1 + 6 * size_t(k); }

TEST(CKVBCode93, ReadsEverySymbolAtSeveralModuleWidthsAndWithInkSpread) {
  CKVBCode93 decoder;
  const std::vector<Fixture> fixtures = linearfixtures::OfType(0x10);
  ASSERT_EQ(fixtures.size(), 6u);
  for (const Fixture& f : fixtures) {
    const int characters = int(f.modules.size()) / 9;  // and the termination bar
    for (int width = 1; width <= 4; ++width) {
      const std::vector<SKVBSegm> runs = Runs(f, width, 12 * width);
      const Reading r = Read(decoder, runs);
      ASSERT_EQ(r.found, 1) << f.name << " at " << width;
      EXPECT_EQ(r.text, f.text) << f.name;
      EXPECT_EQ(r.next, int(FirstRun(characters)));  // the termination bar
      const CKVBSerie* serie = decoder.GetSerie();
      EXPECT_EQ(serie->m_type, 0x10u);
      EXPECT_EQ(std::u16string(serie->m_name), u"CODE93");
      EXPECT_EQ(serie->m_xMin, 12 * width);
      EXPECT_EQ(serie->m_xMax, 12 * width + 9 * characters * width);
    }
    for (const int width : {4, 3}) {
      const Reading r = Read(decoder, linearfixtures::Spread(Runs(f, width, 40), 1));
      EXPECT_EQ(r.found, 1) << f.name << " spread at " << width;
      EXPECT_EQ(r.text, f.text) << f.name;
    }
  }
}

TEST(CKVBCode93, ShiftPairsGiveOneRecordEach) {
  CKVBCode93 decoder;
  // "a" .. "z", DEL: (+)A .. (+)Z, then the (%) pairs.
  ASSERT_EQ(Read(decoder, Runs(Find("c93-ascii-3"), 2, 20)).found, 1);
  const CKVBSerie* serie = decoder.GetSerie();
  const SKVBSerieChar& a = serie->m_symbols.GetItems()[0];
  EXPECT_EQ(a.character, 'a');
  EXPECT_EQ(a.code, 10);  // the A that follows (+)
  EXPECT_EQ(a.start, 20 + 2 * 9 * 2);
  EXPECT_EQ(serie->m_symbols.GetItems()[30].character, 0x7F);
  // One series record per decoded character; the rest stay zero.
  EXPECT_EQ(serie->m_symbols.GetItems()[31].character, 0);
}

TEST(CKVBCode93, WrongCheckCharactersAreRefused) {
  CKVBCode93 decoder;
  const std::string modules = Find("c93-test93").modules;
  // Start, T E S T 9 3, C, K, stop: K (character 8) or C (7) replaced by the T.
  for (const int check : {7, 8}) {
    std::string wrong = modules;
    wrong.replace(9 * check, 9, modules.substr(9, 9));
    const std::vector<SKVBSegm> runs = testruns::FromModules(wrong, 2, 20);
    const Reading r = Read(decoder, runs);
    EXPECT_EQ(r.found, 0) << check;
    EXPECT_EQ(r.next, int(FirstRun(10)));  // behind the stop all the same
  }
}

TEST(CKVBCode93, TiedReadingIsReplacedWhenOnlyThatPassesTheChecks) {
  CKVBCode93 decoder;
  const Fixture f = Find("c93-all");
  // P (100010110) with its last bar and space at 1.5 modules each: its
  // seventh module reads half dark, so that 0 (100010100) ties with it and
  // comes first in the table.
  std::vector<SKVBSegm> runs = Runs(f, 2, 20);
  const size_t p = FirstRun(1 + 25);
  ASSERT_EQ(runs[p + 4].length, 4);
  runs[p + 4].length = 3;
  runs[p + 5].length = 3;
  linearfixtures::Restart(runs);
  const Reading r = Read(decoder, runs);
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.text, f.text);
  EXPECT_EQ(decoder.GetSerie()->m_symbols.GetItems()[25].code, 25);
  // With the C check made for the 0 instead, the reading as it stands passes.
  std::string modules = f.modules;
  const std::string zero = modules.substr(9, 9);
  modules.replace(9 * 26, 9, zero);
  const Reading asZero = Read(decoder, testruns::FromModules(modules, 2, 20));
  EXPECT_EQ(asZero.found, 0);  // its checks were made for the P
}

TEST(CKVBCode93, DamagedCharacterIsTakenFromThePreviousLine) {
  CKVBCode93 decoder;
  const Fixture f = Find("c93-test93");
  const std::vector<SKVBSegm> clean = Runs(f, 4, 40);
  // E (110010010, character 2): a spot splits its first, two-module bar.
  const size_t bar = FirstRun(2);
  ASSERT_EQ(clean[bar].length, 8);
  const std::vector<SKVBSegm> damaged = linearfixtures::SplitBar(clean, bar, 2, 2);
  std::vector<SKVBSegm> previous = clean;
  previous[0].length += 1;
  linearfixtures::Restart(previous);

  EXPECT_EQ(Read(decoder, damaged).found, 0);
  const Reading r = Read(decoder, damaged, previous);
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.text, f.text);
  EXPECT_EQ(r.next, int(FirstRun(10)) + 2);  // the termination bar, two runs later
  const SKVBSerieChar& e = decoder.GetSerie()->m_symbols.GetItems()[1];
  EXPECT_EQ(e.character, 'E');
  EXPECT_EQ(e.start, previous[bar].start);
  // Damaged on both lines: refused.
  EXPECT_EQ(Read(decoder, damaged, damaged).found, 0);
}

TEST(CKVBCode93, NeverReadsPastTheEndOfTheList) {
  CKVBCode93 decoder;
  const std::vector<SKVBSegm> whole = Runs(Find("c93-test93"), 2, 20);
  for (size_t n = 1; n + 3 < whole.size(); ++n) {
    const std::vector<SKVBSegm> cut(whole.begin(), whole.begin() + n);
    const Reading r = Read(decoder, cut, whole);
    EXPECT_EQ(r.found, 0) << n;
    EXPECT_GE(r.next, 0);
  }
  int next = 5;
  EXPECT_EQ(decoder.Process(nullptr, 10, 0, &next, 0, nullptr, 0), 0);
  EXPECT_EQ(next, 5);
}

}  // namespace
