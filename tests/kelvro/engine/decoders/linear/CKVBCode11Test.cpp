#include "CKVBCode11.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "LinearFixtures.h"

namespace {

using linearfixtures::Find;
using linearfixtures::Fixture;
using linearfixtures::Runs;

using testruns::Reading;

Reading Read(CKVBCode11& decoder, const std::vector<SKVBSegm>& runs,
             const std::vector<SKVBSegm>& previous = {}) {
  return testruns::ReadLine(decoder, runs, 0, 2, previous.empty() ? nullptr : previous.data(),
                            int(previous.size()));
}

// First run of character k (0 = start) behind a quiet zone: five runs and a gap each.
size_t FirstRun(int k) { return 1 + 6 * size_t(k); }

TEST(CKVBCode11, OneOrTwoChecksAtEveryLengthFrom1To14) {
  CKVBCode11 decoder;
  const std::vector<Fixture> fixtures = linearfixtures::OfType(0x20);
  ASSERT_EQ(fixtures.size(), 28u);
  for (const Fixture& f : fixtures) {
    const int checks = f.name[4] - '0';
    const int data = int(f.text.size()) - checks;
    // One check character stands for at most ten data characters.
    const int expected = checks == 2 || data <= 10 ? 1 : 0;
    for (int width = 1; width <= 4; ++width) {
      const std::vector<SKVBSegm> runs = Runs(f, width, 12 * width);
      const Reading r = Read(decoder, runs);
      ASSERT_EQ(r.found, expected) << f.name << " at " << width;
      EXPECT_EQ(r.next, int(runs.size()));  // behind the stop
      if (expected == 0) continue;
      EXPECT_EQ(r.text, f.text) << f.name;
      const CKVBSerie* serie = decoder.GetSerie();
      EXPECT_EQ(serie->m_type, 0x20u);
      EXPECT_EQ(std::u16string(serie->m_name), u"CODE11");
      EXPECT_EQ(serie->m_xMin, 12 * width);
      EXPECT_EQ(serie->m_xMax, 12 * width + int(f.modules.size()) * width);
    }
    for (const int width : {4, 3}) {
      const Reading r = Read(decoder, linearfixtures::Spread(Runs(f, width, 40), 1));
      EXPECT_EQ(r.found, expected) << f.name << " spread at " << width;
    }
  }
}

TEST(CKVBCode11, WrongChecksAreRefused) {
  CKVBCode11 decoder;
  // 147-299: start, five data, C, K, stop; the digit 1 is 7 modules and a gap.
  const Fixture f = Find("c11-2-5");
  const std::string one = f.modules.substr(f.modules.find("1011001") + 8, 7);
  ASSERT_EQ(one, "1101011");
  for (const char* name : {"c11-2-5", "c11-1-5"}) {
    std::string modules = Find(name).modules;
    // The last check character (a 9, six modules) replaced by a 1.
    const size_t last = modules.size() - 7 - 7;
    ASSERT_EQ(modules.substr(last, 7), "1101010") << name;
    modules.replace(last, 6, one);
    EXPECT_EQ(Read(decoder, testruns::FromModules(modules, 2, 20)).found, 0) << name;
  }
}

TEST(CKVBCode11, AQuietZoneOrTheLinesEndBehindTheStop) {
  // The start's quiet zone seen from the other end: the run behind the
  // stop must be light and wider than twice the stop's last bar and the
  // space in front of it (three modules), unless the line ends there. The
  // modules of 2-D symbols read as short Code 11 symbols ran on behind
  // their stop.
  CKVBCode11 decoder;
  const Fixture f = Find("c11-1-5");
  const struct {
    int behind;  // light modules behind the stop, then a bar; -1: the line ends
    bool found;
  } cases[] = {{-1, true}, {10, true}, {7, true}, {6, false}, {2, false}, {1, false}};
  for (const auto& c : cases) {
    std::string modules = std::string(10, '0') + f.modules;
    if (c.behind >= 0) modules += std::string(size_t(c.behind), '0') + "11";
    const Reading r = Read(decoder, testruns::FromModules(modules, 2, 0));
    EXPECT_EQ(r.found, c.found ? 1 : 0) << c.behind;
    if (c.found) {
      EXPECT_EQ(r.text, f.text) << c.behind;
    }
  }
}

TEST(CKVBCode11, DamagedCharacterIsTakenFromThePreviousLine) {
  CKVBCode11 decoder;
  const Fixture f = Find("c11-2-12");
  const std::vector<SKVBSegm> clean = Runs(f, 4, 40);
  // The 4 (character 2, 1011011): a spot splits its wide middle bar, which
  // leaves runs that match no character.
  const size_t bar = FirstRun(2) + 2;
  ASSERT_EQ(clean[bar].length, 8);
  const std::vector<SKVBSegm> damaged = linearfixtures::SplitBar(clean, bar, 2, 2);
  std::vector<SKVBSegm> previous = clean;
  previous[0].length += 1;
  linearfixtures::Restart(previous);

  EXPECT_EQ(Read(decoder, damaged).found, 0);
  const Reading r = Read(decoder, damaged, previous);
  ASSERT_EQ(r.found, 1);
  EXPECT_EQ(r.text, f.text);
  EXPECT_EQ(r.next, int(damaged.size()));
  const SKVBSerieChar& four = decoder.GetSerie()->m_symbols.GetItems()[1];
  EXPECT_EQ(four.character, '4');
  EXPECT_EQ(four.start, previous[FirstRun(2)].start);
  // The line goes on behind it: the 7 is read on this line.
  EXPECT_EQ(decoder.GetSerie()->m_symbols.GetItems()[2].start, damaged[FirstRun(3) + 2].start);
  // The same words on the previous line add nothing.
  EXPECT_EQ(Read(decoder, damaged, damaged).found, 0);
}

TEST(CKVBCode11, NeverReadsPastTheEndOfTheList) {
  CKVBCode11 decoder;
  const std::vector<SKVBSegm> whole = Runs(Find("c11-2-12"), 2, 20);
  for (size_t n = 1; n + 1 < whole.size(); ++n) {
    const std::vector<SKVBSegm> cut(whole.begin(), whole.begin() + n);
    EXPECT_EQ(Read(decoder, cut).found, 0) << n;
    // With the whole symbol on the previous line, a cut stop is taken from
    // there; nothing else is.
    const Reading r = Read(decoder, cut, whole);
    EXPECT_EQ(r.found, n + 6 > whole.size() ? 1 : 0) << n;
    EXPECT_GE(r.next, 0);
  }
  int next = 5;
  EXPECT_EQ(decoder.Process(nullptr, 10, 0, &next, 0, nullptr, 0), 0);
  EXPECT_EQ(next, 5);
}

}  // namespace
