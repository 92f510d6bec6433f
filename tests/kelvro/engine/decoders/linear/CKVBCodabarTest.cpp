#include "CKVBCodabar.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "CodabarItfMsiFixtures.h"
#include "LinearTestRuns.h"

namespace {

using codabaritfmsi::Draw;
using codabaritfmsi::LoadSymbols;
using codabaritfmsi::Symbol;

using testruns::Reading;

Reading Read(CKVBCodabar& decoder, const std::vector<SKVBSegm>& runs, int start = 0) {
  return testruns::ReadLine(decoder, runs, start, 23);
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

Symbol Find(const std::vector<Symbol>& symbols, const std::string& options) {
  for (const Symbol& s : symbols) {
    if (s.options == options) return s;
  }
  ADD_FAILURE() << "no symbol " << options;
  return {};
}

// Every symbol zint drew: every data character, every start and stop pair,
// check characters read as data, two data characters refused; at 2:1, 2.5:1
// and 3:1 wide-to-narrow ratios and at the smallest whole-pixel widths.
TEST(CKVBCodabar, ReadsZintSymbolsAtEachRatio) {
  const std::vector<Symbol> symbols = LoadSymbols("codabar");
  ASSERT_EQ(symbols.size(), 21u);
  CKVBCodabar decoder;
  struct Ratio {
    int narrow, wide;
  };
  const Ratio ratios[] = {{4, 8}, {4, 10}, {4, 12}, {1, 2}, {2, 5}};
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
      // Behind the stop letter and the run after it.
      EXPECT_EQ(reading.next, int(runs.size())) << what;
      const CKVBSerie* serie = decoder.GetSerie();
      EXPECT_EQ(serie->m_xMin, 10 * r.narrow) << what;
      EXPECT_EQ(serie->m_xMax, runs.back().start) << what;
    }
  }
}

TEST(CKVBCodabar, FillsTheSeriesWithTheDataCharacters) {
  const Symbol s = Find(LoadSymbols("codabar"), "-b 18 -d A123B");
  const std::vector<SKVBSegm> runs = Draw(s.modules, 2, 4, 20);
  CKVBCodabar decoder;
  ASSERT_EQ(Read(decoder, runs).found, 1);
  const CKVBSerie* serie = decoder.GetSerie();
  EXPECT_EQ(serie->m_type, 0x1u);
  EXPECT_EQ(std::u16string(serie->m_name), u"CODABAR");
  EXPECT_EQ(serie->m_yMin, 23);
  EXPECT_EQ(serie->m_yMax, 23);
  // One record per character read; the three data characters come first,
  // each over its own seven runs (runs 1-7 are the start letter, 8 its gap).
  ASSERT_EQ(serie->m_symbols.GetCount(), 5);
  const SKVBSerieChar* records = serie->m_symbols.GetItems();
  for (int k = 0; k < 3; ++k) {
    const int first = 9 + 8 * k;
    EXPECT_EQ(records[k].character, '1' + k);
    EXPECT_EQ(records[k].code, 1 + k);
    EXPECT_EQ(records[k].start, runs[first].start);
    EXPECT_EQ(records[k].end, runs[first + 6].start + runs[first + 6].length);
  }
  EXPECT_EQ(records[3].character, 0);
  EXPECT_EQ(records[4].character, 0);
}

TEST(CKVBCodabar, LetterInsideTheDataIsTheStop) {
  // A40156C and C40156B joined: the C ends the first symbol, and the second
  // has no start letter of its own left.
  const std::vector<Symbol> symbols = LoadSymbols("codabar");
  const std::string first = Find(symbols, "-b 18 -d A40156C").modules;
  const std::string second = Find(symbols, "-b 18 -d C40156B").modules;
  const int letterModules = 10;
  const std::vector<SKVBSegm> runs =
      Draw(first + "0" + second.substr(letterModules + 1), 3, 6, 30);
  CKVBCodabar decoder;
  const Reading r = Read(decoder, runs);
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.text, u"40156");
  // Seven characters of eight runs after the quiet zone.
  EXPECT_EQ(r.next, 1 + 7 * 8);
  EXPECT_EQ(Read(decoder, runs, r.next).found, 0);
}

TEST(CKVBCodabar, StartLetterReadThroughInkSpread) {
  const Symbol s = Find(LoadSymbols("codabar"), "-b 18 -d A40156B");
  CKVBCodabar decoder;
  for (const int spread : {5, -5}) {
    // Only the start letter's bars grow (or shrink) and its spaces shrink (or
    // grow): beyond the reading without ink spread, within the biased ones.
    std::vector<SKVBSegm> runs = Draw(s.modules, 8, 16, 80);
    for (int k = 1; k <= 7; ++k) {
      runs[k].length += runs[k].dark != 0 ? spread : -spread;
    }
    codabaritfmsi::Restart(runs);
    const uint32_t unbiased = ReadModuleBits(runs.data(), int(runs.size()), 1, 7, 10, 1, 2, 0);
    EXPECT_NE(unbiased, 0x2C9u) << spread;
    const Reading r = Read(decoder, runs);
    EXPECT_EQ(r.found, 1) << spread;
    EXPECT_EQ(r.text, u"40156") << spread;
  }
}

// The start search's quick test never hides a letter that one of the three
// readings (without and with either ink spread) gives: on random runs of one
// to three modules, the search reports "no start from here" exactly where no
// reading finds a letter.
TEST(CKVBCodabar, StartSearchAgreesWithTheLetterReadings) {
  const uint32_t letters[] = {0x2C9, 0x24B, 0x293, 0x299};
  std::mt19937 random(19);
  std::uniform_int_distribution<int> length(3, 30);
  CKVBCodabar decoder;
  int withLetter = 0;
  for (int trial = 0; trial < 300; ++trial) {
    std::vector<SKVBSegm> runs;
    for (int k = 0; k < 60; ++k) runs.push_back({0, length(random), k % 2 == 0 ? 1 : 0});
    codabaritfmsi::Restart(runs);
    const int count = int(runs.size());
    // firstLetter[i]: the first run from i on where a reading gives a letter.
    std::vector<int> firstLetter(size_t(count) + 1, -1);
    for (int i = count - 1; i >= 0; --i) {
      bool letter = false;
      for (const int bias : {0, 1, -1}) {
        const uint32_t word = ReadModuleBits(runs.data(), count, i, 7, 10, 1, 2, bias);
        for (const uint32_t l : letters) letter |= word == l;
      }
      firstLetter[size_t(i)] = letter ? i : firstLetter[size_t(i) + 1];
    }
    SKVBScanLine line;
    line.runs = runs.data();
    line.count = count;
    for (int i = 0; i < count; ++i) {
      withLetter += firstLetter[size_t(i)] == i;
      const int next = Read(decoder, runs, i).next;
      EXPECT_EQ(next == i, firstLetter[size_t(i)] < 0) << "trial " << trial << " run " << i;
      // The scan's call sends the walk to the line's end instead.
      int lineNext = -100;
      decoder.ProcessLine(line, i, &lineNext);
      EXPECT_EQ(lineNext, firstLetter[size_t(i)] < 0 ? count : next)
          << "trial " << trial << " run " << i;
    }
  }
  // The random runs hold letters often enough for the comparison to mean
  // something.
  EXPECT_GT(withLetter, 100);
}

TEST(CKVBCodabar, NextIndexWithoutAStartLetterAndAtTheEdges) {
  CKVBCodabar decoder;
  // Even bars and spaces hold no letter: the scan goes on from the index it
  // gave.
  std::vector<SKVBSegm> stripes;
  for (int k = 0; k < 60; ++k) stripes.push_back({3 * k, 3, k % 2 == 0 ? 1 : 0});
  Reading r = Read(decoder, stripes, 5);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, 5);
  r = Read(decoder, stripes, 60);
  EXPECT_EQ(r.next, 60);
  int next = 42;
  EXPECT_EQ(decoder.Process(nullptr, 10, 0, &next, 0), 0);
  EXPECT_EQ(next, 42);
}

TEST(CKVBCodabar, NeverReadsPastTheEndOfTheList) {
  // Every truncation of a symbol fails cleanly; the list is sized exactly,
  // so a read behind it trips the address sanitizer.
  const Symbol s = Find(LoadSymbols("codabar"), "-b 18 -d A40156B");
  const std::vector<SKVBSegm> whole = Draw(s.modules, 2, 4, 20);
  CKVBCodabar decoder;
  for (size_t n = 1; n + 1 < whole.size(); ++n) {
    const std::vector<SKVBSegm> cut(whole.begin(), whole.begin() + n);
    EXPECT_EQ(Read(decoder, cut).found, 0) << n;
  }
  // The stop letter ending the line is enough.
  const std::vector<SKVBSegm> atEnd(whole.begin(), whole.end() - 1);
  const Reading r = Read(decoder, atEnd);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.next, int(atEnd.size()) + 1);
}

}  // namespace
