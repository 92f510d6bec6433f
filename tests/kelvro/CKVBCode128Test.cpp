#include "CKVBCode128.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "LinearFixtures.h"

namespace {

using linearfixtures::Find;
using linearfixtures::Fixture;
using linearfixtures::Runs;

struct Reading {
  int found;
  int next;
  std::u16string text;
};

Reading Read(CKVBCode128& decoder, const std::vector<SKVBSegm>& runs, int start = 0) {
  int next = -100;
  const int found = decoder.Process(runs.data(), int(runs.size()), start, &next, 9);
  const CKVBSerie* serie = decoder.GetSerie();
  return {found, next, serie != nullptr ? serie->GetText() : u""};
}

TEST(CKVBCode128, ReadsEverySymbolAtSeveralModuleWidthsAndWithInkSpread) {
  CKVBCode128 decoder;
  const std::vector<Fixture> fixtures = linearfixtures::OfType(0x2);
  ASSERT_EQ(fixtures.size(), 13u);
  for (const Fixture& f : fixtures) {
    if (f.name == "c128-one") continue;
    for (int width = 1; width <= 4; ++width) {
      const std::vector<SKVBSegm> runs = Runs(f, width, 12 * width);
      const Reading r = Read(decoder, runs);
      ASSERT_EQ(r.found, 1) << f.name << " at " << width;
      EXPECT_EQ(r.text, f.text) << f.name;
      EXPECT_EQ(r.next, int(runs.size()) - 1);  // the trailing quiet zone
      EXPECT_EQ(decoder.GetSerie()->m_xMin, 12 * width);
      EXPECT_EQ(decoder.GetSerie()->m_xMax, 12 * width + int(f.modules.size()) * width);
    }
    // A quarter and a third of a module of ink spread.
    for (const int width : {4, 3}) {
      const Reading r = Read(decoder, linearfixtures::Spread(Runs(f, width, 40), 1));
      EXPECT_EQ(r.found, 1) << f.name << " spread at " << width;
      EXPECT_EQ(r.text, f.text) << f.name;
    }
  }
}

TEST(CKVBCode128, SeriesRecordsAndRawBytes) {
  CKVBCode128 decoder;
  // START B, A, B, check, STOP: one raw byte per data character and three zeros.
  ASSERT_EQ(Read(decoder, Runs(Find("c128-two"), 2, 20)).found, 1);
  const CKVBSerie* serie = decoder.GetSerie();
  EXPECT_EQ(serie->m_type, 0x2u);
  EXPECT_EQ(std::u16string(serie->m_name), u"CODE128");
  EXPECT_EQ(serie->m_yMin, 9);
  const std::vector<uint8_t> bytes(serie->m_bytes.GetData(),
                                   serie->m_bytes.GetData() + serie->m_bytes.GetSize());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x41, 0x42, 0, 0, 0}));
  ASSERT_EQ(serie->m_symbols.GetCount(), 5);
  EXPECT_EQ(serie->m_symbols.GetItems()[0].character, 'A');
  EXPECT_EQ(serie->m_symbols.GetItems()[0].code, 33);
  EXPECT_EQ(serie->m_symbols.GetItems()[0].start, 20 + 11 * 2);
  EXPECT_EQ(serie->m_symbols.GetItems()[1].end, 20 + 33 * 2);

  // GS1: FNC1 as first character gives raw byte 0x90, set C pairs their values.
  ASSERT_EQ(Read(decoder, Runs(Find("gs1-fixed"), 2, 20)).found, 1);
  const uint8_t* gs1 = decoder.GetSerie()->m_bytes.GetData();
  EXPECT_EQ(gs1[0], 0x90);
  EXPECT_EQ(gs1[1], 1);  // "01"
  EXPECT_EQ(gs1[2], 9);  // "09"
}

TEST(CKVBCode128, SingleDataCharacterAndWrongCheckAreRefused) {
  CKVBCode128 decoder;
  const Fixture one = Find("c128-one");
  ASSERT_FALSE(one.modules.empty());
  std::vector<SKVBSegm> runs = Runs(one, 2, 20);
  Reading r = Read(decoder, runs);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, int(runs.size()) - 1);  // behind the stop all the same

  // The check character of "AB" replaced by the A.
  std::string modules = Find("c128-two").modules;
  modules.replace(33, 11, modules.substr(11, 11));
  runs = testruns::FromModules(modules, 2, 20);
  r = Read(decoder, runs);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, int(runs.size()) - 1);
  EXPECT_EQ(decoder.GetSerie(), nullptr);
}

TEST(CKVBCode128, StartNeedsAQuietZoneFromTheThirdRunOn) {
  CKVBCode128 decoder;
  const std::string symbol = Find("c128-text").modules;
  // Start at run 1, behind a narrow space: no quiet zone needed.
  EXPECT_EQ(Read(decoder, testruns::FromModules("0" + symbol + "0000000000", 2, 0)).found, 1);
  // A bar before the symbol: the space in between must be wider than twice
  // the start's first bar and space (2 + 1 modules).
  EXPECT_EQ(Read(decoder, testruns::FromModules("1000000" + symbol + "0000000000", 2, 0)).found,
            0);
  EXPECT_EQ(Read(decoder, testruns::FromModules("10000000" + symbol + "0000000000", 2, 0)).found,
            1);
}

TEST(CKVBCode128, UnreadableCharacterEndsTheCandidateThere) {
  CKVBCode128 decoder;
  const Fixture f = Find("c128-text");
  // The fourth character, d (141221), with its two-module bar split by a
  // spot of one module: no hypothesis reads it.
  const std::vector<SKVBSegm> clean = Runs(f, 4, 40);
  const size_t first = 1 + 3 * 6;
  ASSERT_EQ(clean[first + 4].length, 8);
  const Reading r = Read(decoder, linearfixtures::SplitBar(clean, first + 4, 2, 4));
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, int(first));
}

TEST(CKVBCode128, NeverReadsPastTheEndOfTheList) {
  CKVBCode128 decoder;
  const std::vector<SKVBSegm> whole = Runs(Find("c128-mixed"), 2, 20);
  for (size_t n = 1; n < whole.size() - 1; ++n) {
    const std::vector<SKVBSegm> cut(whole.begin(), whole.begin() + n);
    const Reading r = Read(decoder, cut);
    EXPECT_EQ(r.found, 0) << n;
    EXPECT_GE(r.next, 0);
    EXPECT_LE(r.next, int(n));
  }
  // The stop as the last runs of the line needs no quiet zone behind it.
  EXPECT_EQ(Read(decoder, std::vector<SKVBSegm>(whole.begin(), whole.end() - 1)).found, 1);
  int next = 5;
  EXPECT_EQ(decoder.Process(nullptr, 10, 0, &next, 0), 0);
  EXPECT_EQ(next, 5);
}

TEST(CKVBCode128, SomeHypothesisReadsExactlyWhenOneOfTheSevenReadsARow) {
  // Random six-run groups around eleven modules (characters of the table
  // with noise, ink spread and gaps, and noise alone), groups past the list
  // and groups starting with a space.
  std::mt19937 random(61);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const std::vector<Fixture> fixtures = linearfixtures::OfType(0x2);
  int read = 0;
  int unread = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    const int unit = uniform(2, 10);
    std::vector<SKVBSegm> runs;
    int x = uniform(0, 20);
    int dark = uniform(0, 6) == 0 ? 0 : 1;
    // A stretch of a real symbol's modules, or random widths.
    const Fixture& f = fixtures[size_t(uniform(0, int(fixtures.size()) - 1))];
    std::vector<SKVBSegm> symbol = Runs(f, 1, 0);
    const bool fromSymbol = trial % 3 != 0 && symbol.size() > 8;
    const int offset = fromSymbol ? uniform(1, int(symbol.size()) - 8) : 0;
    const int count = uniform(3, 8);
    for (int k = 0; k < count; ++k) {
      const int modules = fromSymbol ? symbol[size_t(offset + k)].length : uniform(1, 4);
      const int length =
          std::max(0, unit * modules + uniform(-unit / 2, unit / 2) + (dark ? uniform(0, 1) : 0));
      runs.push_back({x, length, dark});
      x += length + (uniform(0, 12) == 0 ? 1 : 0);
      dark = 1 - dark;
    }
    const int index = uniform(-1, count);
    bool expected = false;
    for (int k = 0; k < CKVBCode128::kHypotheses && !expected; ++k) {
      int second = -1;
      expected = CKVBCode128::ReadSymbolHypothesis(k, runs.data(), count, index, &second) >= 0;
    }
    ASSERT_EQ(CKVBCode128::SomeHypothesisReads(runs.data(), count, index), expected)
        << "trial " << trial;
    (expected ? read : unread) += 1;
  }
  EXPECT_GT(read, 1000);
  EXPECT_GT(unread, 1000);
}

}  // namespace
