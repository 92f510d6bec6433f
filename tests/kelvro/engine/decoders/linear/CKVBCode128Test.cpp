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

using testruns::Reading;

Reading Read(CKVBCode128& decoder, const std::vector<SKVBSegm>& runs, int start = 0) {
  return testruns::ReadLine(decoder, runs, start, 9);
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

TEST(CKVBCode128, CodeSwitchesLeaveAZeroRawByteAndRecord) {
  CKVBCode128 decoder;
  // START B, A, B, CODE C, 12, 34, 56, 78, CODE B, c, d, 9, check, STOP.
  ASSERT_EQ(Read(decoder, Runs(Find("c128-mixed"), 2, 20)).found, 1);
  const CKVBSerie* serie = decoder.GetSerie();
  EXPECT_EQ(std::u16string(serie->GetText()), u"AB12345678cd9");
  const std::vector<uint8_t> bytes(serie->m_bytes.GetData(),
                                   serie->m_bytes.GetData() + serie->m_bytes.GetSize());
  EXPECT_EQ(bytes, (std::vector<uint8_t>{'A', 'B', 0, 12, 34, 56, 78, 0, 'c', 'd', '9', 0, 0, 0}));
  ASSERT_EQ(serie->m_symbols.GetCount(), 14);
  for (const int zero : {2, 7}) {
    const SKVBSerieChar& record = serie->m_symbols.GetItems()[zero];
    EXPECT_EQ(record.character, 0) << zero;
    EXPECT_EQ(record.code, 0) << zero;
    EXPECT_EQ(record.start, 0) << zero;
    EXPECT_EQ(record.end, 0) << zero;
  }
  EXPECT_EQ(serie->m_symbols.GetItems()[3].code, 12);
}

// Damage to one character of "Code128-Test!" at 5 pixels per module: the
// edge behind run `edge` of character `character` (0 the start) moved by
// `pixels`.
struct EdgeDamage {
  int character;
  int edge;
  int pixels;
};

std::vector<SKVBSegm> Damaged(const std::vector<EdgeDamage>& damage) {
  std::vector<SKVBSegm> runs = Runs(Find("c128-text"), 5, 60);
  for (const EdgeDamage& d : damage) {
    runs = linearfixtures::MoveEdge(runs, size_t(1 + 6 * d.character + d.edge), d.pixels);
  }
  return runs;
}

TEST(CKVBCode128, AListThatCannotReadACharacterBorrowsTheBestReadingOnce) {
  // A bar edge moved by 3 pixels (0.6 module) leaves a run that no module
  // count or pair of runs reads: only the resampled modules read it. The
  // wide bar of "o" (the second character) or of "d" (the third) grown by
  // 4 pixels into the narrow space behind it still counts its 4 modules, but
  // the resampled modules see it cover the space.
  const EdgeDamage resampledOnlyC{1, 0, 3};
  const EdgeDamage resampledOnlyE{4, 0, 3};
  const EdgeDamage bitsOnlyO{2, 2, 4};
  const EdgeDamage bitsOnlyD{3, 1, 4};
  // Which of the seven hypotheses read the damaged character: bit k.
  const auto readers = [](const EdgeDamage& d) {
    const std::vector<SKVBSegm> runs = Damaged({d});
    unsigned bits = 0;
    const int first = 1 + 6 * d.character;
    for (int k = 0; k < CKVBCode128::kHypotheses; ++k) {
      int second = -1;
      if (CKVBCode128::ReadSymbolHypothesis(k, runs.data(), int(runs.size()), first, &second) >=
          0) {
        bits |= 1u << k;
      }
    }
    return bits;
  };
  // The module bits, the three pair-sum words and the three resamplings.
  constexpr unsigned kBits = 0x1;
  constexpr unsigned kPairs = 0xE;
  constexpr unsigned kResampled = 0x70;
  for (const EdgeDamage& d : {resampledOnlyC, resampledOnlyE}) {
    EXPECT_EQ(readers(d) & (kBits | kPairs), 0u) << d.character;
    EXPECT_NE(readers(d) & kResampled, 0u) << d.character;
  }
  for (const EdgeDamage& d : {bitsOnlyO, bitsOnlyD}) {
    EXPECT_EQ(readers(d) & kResampled, 0u) << d.character;
    EXPECT_NE(readers(d) & kBits, 0u) << d.character;
  }
  struct Case {
    const char* what;
    std::vector<EdgeDamage> damage;
    int found;
  };
  const Case cases[] = {
      // No list reads every character: the module bits borrow the C that
      // only the resampled modules read, and read the o themselves.
      {"resampled only, then bits only", {resampledOnlyC, bitsOnlyO}, 1},
      // The resampled modules borrow the o and read the e themselves.
      {"bits only, then resampled only", {bitsOnlyO, resampledOnlyE}, 1},
      // Every list misses two characters and may borrow only one of them.
      {"two of each", {resampledOnlyC, bitsOnlyO, bitsOnlyD, resampledOnlyE}, 0},
  };
  CKVBCode128 decoder;
  for (const Case& c : cases) {
    const std::vector<SKVBSegm> runs = Damaged(c.damage);
    const Reading r = Read(decoder, runs);
    EXPECT_EQ(r.found, c.found) << c.what;
    EXPECT_EQ(r.text, c.found != 0 ? u"Code128-Test!" : u"") << c.what;
    EXPECT_EQ(r.next, int(runs.size()) - 1) << c.what;  // behind the stop all the same
  }
}

TEST(CKVBCode128, StopWhoseLastBarReadsThin) {
  // The stop's last bar, two modules of 5 pixels, printed narrower: its
  // pair with the space before it reads 2 modules instead of 3, which still
  // takes the stop (at 6 pixels nothing else does). A bar of less than a
  // module shrinks the measured module so far that the other pairs read
  // wrong: no stop.
  struct Case {
    int lastBar;
    int found;
  };
  const Case cases[] = {{10, 1}, {7, 1}, {6, 1}, {5, 1}, {4, 0}, {2, 0}};
  CKVBCode128 decoder;
  for (const Case& c : cases) {
    std::vector<SKVBSegm> runs = Runs(Find("c128-text"), 5, 60);
    runs[runs.size() - 2].length = c.lastBar;
    linearfixtures::Restart(runs);
    const Reading r = Read(decoder, runs);
    EXPECT_EQ(r.found, c.found) << c.lastBar;
    if (c.found != 0 && r.found != 0) {
      EXPECT_EQ(r.text, u"Code128-Test!") << c.lastBar;
      // The series is there while the found flag is set.
      const CKVBSerie* serie = decoder.GetSerie();
      ASSERT_NE(serie, nullptr) << c.lastBar;
      EXPECT_EQ(serie->m_xMax, runs.back().start) << c.lastBar;
    }
  }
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
