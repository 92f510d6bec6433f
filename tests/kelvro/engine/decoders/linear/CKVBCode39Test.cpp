#include "CKVBCode39.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinearFixtures.h"

namespace {

using linearfixtures::Find;
using linearfixtures::Fixture;
using linearfixtures::Runs;

using testruns::Reading;

Reading Read(CKVBCode39& decoder, const std::vector<SKVBSegm>& runs,
             const std::vector<SKVBSegm>& previous = {}) {
  return testruns::ReadLine(decoder, runs, 0, 4, previous.empty() ? nullptr : previous.data(),
                            int(previous.size()));
}

// Runs of character k (0 = start) of a Code 39 symbol with a quiet zone
// before it: nine runs and a gap each.
size_t FirstRun(int k) { return 1 + 10 * size_t(k); }

TEST(CKVBCode39, ReadsEverySymbolAtSeveralModuleWidthsAndWithInkSpread) {
  CKVBCode39 decoder;
  const std::vector<Fixture> fixtures = linearfixtures::OfType(0x8);
  ASSERT_EQ(fixtures.size(), 9u);
  for (const Fixture& f : fixtures) {
    for (int width = 1; width <= 4; ++width) {
      const std::vector<SKVBSegm> runs = Runs(f, width, 12 * width);
      const Reading r = Read(decoder, runs);
      ASSERT_EQ(r.found, 1) << f.name << " at " << width;
      EXPECT_EQ(r.text, f.text) << f.name;
      EXPECT_EQ(r.next, int(runs.size()));  // behind the stop's quiet zone
      const CKVBSerie* serie = decoder.GetSerie();
      EXPECT_EQ(serie->m_type, 0x8u);
      EXPECT_EQ(std::u16string(serie->m_name), u"CODE39");
      EXPECT_EQ(serie->m_xMin, 12 * width);
      EXPECT_EQ(serie->m_xMax, 12 * width + int(f.modules.size()) * width);
      EXPECT_EQ(serie->m_symbols.GetCount(), int(f.text.size()));
    }
    for (const int width : {4, 3}) {
      const Reading r = Read(decoder, linearfixtures::Spread(Runs(f, width, 40), 1));
      EXPECT_EQ(r.found, 1) << f.name << " spread at " << width;
      EXPECT_EQ(r.text, f.text) << f.name;
    }
  }
}

TEST(CKVBCode39, TwoAsterisksAloneAreNoSymbol) {
  CKVBCode39 decoder;
  const std::string asterisk = Find("c39-one").modules.substr(0, 12);
  EXPECT_EQ(Read(decoder, testruns::FromModules(asterisk + "0" + asterisk, 2, 30)).found, 0);
  // A third asterisk makes it one: the second is then a data character.
  const Reading r =
      Read(decoder, testruns::FromModules(asterisk + "0" + asterisk + "0" + asterisk, 2, 30));
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.text, u"***");
}

TEST(CKVBCode39, QuietZonesAndGaps) {
  CKVBCode39 decoder;
  const std::string symbol = Find("c39-code39").modules;
  // A start in run 0 needs no quiet zone.
  EXPECT_EQ(Read(decoder, testruns::FromModules(symbol + "0000000000", 2, 0)).found, 1);
  // A bar before the start: the space in between must be three times its first bar.
  EXPECT_EQ(Read(decoder, testruns::FromModules("10" + symbol + "0000000000", 2, 0)).found, 0);
  EXPECT_EQ(Read(decoder, testruns::FromModules("1000" + symbol + "0000000000", 2, 0)).found, 1);
  // A stop followed by a narrow space stays an ordinary character.
  const std::vector<SKVBSegm> narrowBehind = testruns::FromModules(symbol + "01", 2, 30);
  EXPECT_EQ(Read(decoder, narrowBehind).found, 0);
  // A stop that ends the line has the end of the line as its quiet zone.
  EXPECT_EQ(Read(decoder, testruns::FromModules(symbol, 2, 0)).found, 1);
  // A gap wider than four times the character's eighth run ends the symbol
  // there.
  std::vector<SKVBSegm> runs = Runs(Find("c39-code39"), 2, 30);
  const int eighth = runs[FirstRun(2) + 7].length;
  runs[FirstRun(3) - 1].length = 4 * eighth + 1;
  linearfixtures::Restart(runs);
  Reading r = Read(decoder, runs);
  EXPECT_EQ(r.found, 0);
  EXPECT_EQ(r.next, int(FirstRun(2)));
  runs[FirstRun(3) - 1].length = 4 * eighth;
  linearfixtures::Restart(runs);
  EXPECT_EQ(Read(decoder, runs).found, 1);
}

TEST(CKVBCode39, DamagedCharacterIsTakenFromThePreviousLine) {
  CKVBCode39 decoder;
  const Fixture f = Find("c39-code39");
  const std::vector<SKVBSegm> clean = Runs(f, 4, 40);
  // D (character 3) has a wide bar in its last run; a spot splits it.
  const size_t wide = FirstRun(3) + 8;
  ASSERT_EQ(clean[wide].length, 8);
  const std::vector<SKVBSegm> damaged = linearfixtures::SplitBar(clean, wide, 3, 2);
  // The previous line lies a pixel further right.
  std::vector<SKVBSegm> previous = clean;
  previous[0].length += 1;
  linearfixtures::Restart(previous);

  EXPECT_EQ(Read(decoder, damaged).found, 0);
  Reading r = Read(decoder, damaged, previous);
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.text, f.text);
  EXPECT_EQ(r.next, int(damaged.size()));
  // The borrowed character keeps the previous line's place.
  const SKVBSerieChar& d = decoder.GetSerie()->m_symbols.GetItems()[3];
  EXPECT_EQ(d.character, 'D');
  EXPECT_EQ(d.start, previous[FirstRun(3)].start);
  EXPECT_EQ(d.end, previous[wide].start + previous[wide].length);

  // Two damaged characters on this line are taken from the previous line too.
  const std::vector<SKVBSegm> twice = linearfixtures::SplitBar(damaged, FirstRun(1), 2, 2);
  ASSERT_EQ(clean[FirstRun(1)].length, 8);  // C's wide first bar
  r = Read(decoder, twice, previous);
  EXPECT_EQ(r.found, 1);
  EXPECT_EQ(r.text, f.text);
  // The same damage on the previous line leaves nothing to borrow.
  EXPECT_EQ(Read(decoder, damaged, damaged).found, 0);
  const std::vector<SKVBSegm> otherDamage = linearfixtures::SplitBar(clean, wide, 2, 3);
  EXPECT_EQ(Read(decoder, damaged, otherDamage).found, 0);
}

TEST(CKVBCode39, TheStartsInkSpreadReadsTheOtherCharacters) {
  // *CODE39* at 10 pixels per module. In the O (character 2) a narrow bar
  // has spread 7 pixels into the wide space behind it: the module bits read
  // it only when every bar is taken a quarter module thinner (bias -1), and
  // the resampled modules do not read it at all. The start decides the bias.
  const Fixture f = Find("c39-code39");
  struct Case {
    const char* what;
    std::vector<int> startEdges;  // edges of the start moved 6 pixels towards its end
    int found;
  };
  const Case cases[] = {
      {"clean start: no spread", {}, 0},
      // The first bar spread into the wide space behind it.
      {"start read with the bars thinner", {0}, 1},
      // The narrow space before the first wide bar grown into it as well:
      // no module-bit word reads the start, the resampled modules do.
      {"start read only by its resampled modules", {0, 3}, 1},
      // Only the space grown: the start reads with the bars wider.
      {"start read with the bars wider", {3}, 0},
  };
  CKVBCode39 decoder;
  for (const Case& c : cases) {
    std::vector<SKVBSegm> runs = Runs(f, 10, 120);
    for (const int edge : c.startEdges) {
      runs = linearfixtures::MoveEdge(runs, FirstRun(0) + size_t(edge), 6);
    }
    const size_t bar = FirstRun(2) + 6;
    ASSERT_EQ(runs[bar].length, 10);
    ASSERT_EQ(runs[bar + 1].length, 20);
    runs = linearfixtures::MoveEdge(runs, bar, 7);
    const Reading r = Read(decoder, runs);
    EXPECT_EQ(r.found, c.found) << c.what;
    EXPECT_EQ(r.text, c.found != 0 ? f.text : u"") << c.what;
  }
}

TEST(CKVBCode39, NeverReadsPastTheEndOfTheList) {
  CKVBCode39 decoder;
  const std::vector<SKVBSegm> whole = Runs(Find("c39-first"), 2, 20);
  for (size_t n = 1; n + 1 < whole.size(); ++n) {
    const std::vector<SKVBSegm> cut(whole.begin(), whole.begin() + n);
    // Whatever the previous line holds, a cut character is not read.
    const Reading r = Read(decoder, cut, whole);
    EXPECT_EQ(r.found, 0) << n;
    EXPECT_GE(r.next, 0);
  }
  const std::vector<SKVBSegm> uptoTheLastBar(whole.begin(), whole.end() - 1);
  EXPECT_EQ(Read(decoder, uptoTheLastBar).found, 1);
  int next = 5;
  EXPECT_EQ(decoder.Process(nullptr, 10, 0, &next, 0, nullptr, 0), 0);
  EXPECT_EQ(next, 5);
}

}  // namespace
