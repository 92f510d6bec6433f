#include "CKVBIntelliMail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "KVBSymbology.h"
#include "TestMasks.h"

namespace {

const std::string kFixtures =
    std::string(KELVRO_TEST_DATA) + "/engine/decoders/intellimail/data/intelligent-mail/";

// The standard's published example with an 11-digit routing code.
const std::string kDigits = "0123456709498765432101234567891";
const std::string kLetters = "AADTFFDFTDADTAADAATFDTDDAAADDTDTTDAFADADDDTFFFDDTTTADFAAADFTDAADA";

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

std::u16string TextOf(const CQVXBarcodeResultAPI* r) {
  return r->GetValue().IsNull() ? u"" : r->GetValue().Text();
}

// Run list of one scan line: a light run, then bars and spaces of the given
// widths in turn (bar first), then a light run.
std::vector<SKVBSegm> Line(const std::vector<int>& widths) {
  std::vector<SKVBSegm> runs{{0, 10, 0}};
  int x = 10;
  for (size_t k = 0; k < widths.size(); ++k) {
    runs.push_back({x, widths[k], k % 2 == 0 ? 1 : 0});
    x += widths[k];
  }
  runs.push_back({x, 10, 0});
  return runs;
}

// 65 bars and 64 spaces, all `width` wide.
std::vector<int> EvenBars(int width) { return std::vector<int>(CKVBIntelliMail::kRuns, width); }

TEST(IntelliMailFindCandidate, FindsSixtyFiveEvenBars) {
  CKVBIntelliMail decoder;
  const std::vector<SKVBSegm> runs = Line(EvenBars(3));
  const int count = int(runs.size());
  int next = -1;
  ASSERT_EQ(decoder.FindCandidate(runs.data(), count, 0, &next, 42), 1);
  EXPECT_EQ(next, 2);  // the windows overlapping it are searched next
  const CKVBSerie* serie = decoder.GetSerie();
  ASSERT_NE(serie, nullptr);
  EXPECT_EQ(serie->m_type, KVB_TYPE_INTELLIMAIL);
  EXPECT_EQ(serie->m_yMin, 42);
  EXPECT_EQ(serie->m_yMax, 42);
  EXPECT_EQ(serie->m_xMin, 10);
  EXPECT_EQ(serie->m_xMax, 10 + 3 * CKVBIntelliMail::kRuns);
  ASSERT_EQ(serie->m_symbols.GetCount(), 65);
  EXPECT_EQ(serie->m_symbols.GetItems()[64].start, 10 + 6 * 64);
  EXPECT_EQ(serie->m_symbols.GetItems()[64].end, 10 + 6 * 64 + 3);
  EXPECT_EQ(std::u16string(serie->GetText()), std::u16string(65, u'?'));
  EXPECT_FALSE(CKVBIntelliMail::IsDecoded(*serie));
}

TEST(IntelliMailFindCandidate, WidthsWithinAFactorOfThree) {
  struct Case {
    int run;    // index among the 129 bar and space widths
    int width;  // its width; every other is 2
    bool found;
  };
  const Case cases[] = {
      {60, 6, true},    // a bar three times the narrowest
      {60, 7, false},   // a smudged bar: no 65 bars on either side of it
      {61, 6, true},    // a space three times the narrowest
      {61, 7, false},
      {0, 7, false},    // the first bar
      {128, 7, false},  // the last bar
  };
  for (const Case& c : cases) {
    std::vector<int> widths = EvenBars(2);
    widths[size_t(c.run)] = c.width;
    const std::vector<SKVBSegm> runs = Line(widths);
    CKVBIntelliMail decoder;
    int next = -1;
    EXPECT_EQ(decoder.FindCandidate(runs.data(), int(runs.size()), 0, &next, 0), c.found ? 1 : 0)
        << c.run << ": " << c.width;
    EXPECT_EQ(next, c.found ? 2 : int(runs.size())) << c.run;
    EXPECT_EQ(decoder.GetSerie() != nullptr, c.found);
  }
}

TEST(IntelliMailFindCandidate, FindsTheSymbolBehindOtherRuns) {
  // Wide and narrow runs in front; the 65 bars begin at the 11th bar.
  std::vector<int> widths = {20, 2, 2, 30, 9, 1, 1, 1, 20, 9, 1, 9, 2, 1, 4, 1, 2, 1, 20, 1};
  const std::vector<int> bars = EvenBars(4);
  widths.insert(widths.end(), bars.begin(), bars.end());
  const std::vector<SKVBSegm> runs = Line(widths);
  CKVBIntelliMail decoder;
  int next = -1;
  ASSERT_EQ(decoder.FindCandidate(runs.data(), int(runs.size()), 0, &next, 0), 1);
  EXPECT_EQ(decoder.GetSerie()->m_xMin, runs[21].start);
  EXPECT_EQ(next, 21 + 1);
}

// The first bar of every candidate of a line, searched as the scan does:
// from the first run, then from the run behind each candidate's next.
std::vector<int> AllCandidates(const std::vector<SKVBSegm>& runs) {
  std::vector<int> firsts;
  CKVBIntelliMail decoder;
  for (int i = 0; i < int(runs.size());) {
    int next = i;
    if (decoder.FindCandidate(runs.data(), int(runs.size()), i, &next, 0) != 0) {
      const int32_t x = decoder.GetSerie()->m_xMin;
      const auto at = std::find_if(runs.begin(), runs.end(),
                                   [x](const SKVBSegm& run) { return run.start == x; });
      firsts.push_back(int(at - runs.begin()));
    }
    i = next + 1;
  }
  return firsts;
}

TEST(IntelliMailFindCandidate, CandidatesLieAtTheEndsOfTheirEvenStretch) {
  constexpr int kEnd = CKVBIntelliMail::kEndPairs;
  // Even bars and spaces of `width`, `bars` of them.
  const auto even = [](int bars, int width) { return std::vector<int>(size_t(2 * bars - 1), width); };
  // Parts one after another.
  const auto join = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> widths;
    for (const std::vector<int>& part : parts) widths.insert(widths.end(), part.begin(), part.end());
    return widths;
  };
  const std::vector<int> quiet{30};
  // `pairs` bars of width 2, each behind a space of 3: marks close beside
  // a symbol, taken into its stretch.
  const auto marks = [](int pairs) {
    std::vector<int> widths;
    for (int k = 0; k < pairs; ++k) widths.insert(widths.end(), {3, 2});
    return widths;
  };
  // The same in front of a symbol: bars first.
  const auto marksInFront = [](int pairs) {
    std::vector<int> widths;
    for (int k = 0; k < pairs; ++k) widths.insert(widths.end(), {2, 3});
    return widths;
  };
  // First runs 0, 2, 4, ... up to 2 * (count - 1), plus `from`.
  const auto windows = [](int from, int count) {
    std::vector<int> firsts;
    for (int k = 0; k < count; ++k) firsts.push_back(from + 2 * k);
    return firsts;
  };
  const auto both = [](std::vector<int> a, const std::vector<int>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* what;
    std::vector<int> widths;  // bar first, in front of a light run of 10
    std::vector<int> firsts;  // index among the widths of each candidate's first bar
  };
  const Case cases[] = {
      {"a symbol", even(65, 2), {0}},
      {"a mark two spaces behind", join({even(65, 2), marks(1)}), {0, 2}},
      {"a mark two spaces in front", join({marksInFront(1), even(65, 2)}), {0, 2}},
      {"marks on both sides", join({marksInFront(1), even(65, 2), marks(1)}), {0, 2, 4}},
      {"as many marks on both sides as an end may hold",
       join({marksInFront(kEnd), even(65, 2), marks(kEnd)}), windows(0, 2 * kEnd + 1)},
      {"one mark more on both sides: the symbol lies at no end",
       join({marksInFront(kEnd + 1), even(65, 2), marks(kEnd + 1)}),
       both(windows(0, kEnd + 1), windows(2 * (kEnd + 2), kEnd + 1))},
      // The windows that hold the space between them have a wider widest
      // space, for which the light runs at the ends are no quiet zone.
      {"two symbols three spaces apart", join({even(65, 2), {6}, even(65, 2)}), {0, 130}},
      {"stripes, quiet zone, symbol", join({even(300, 1), quiet, even(65, 3)}), {2 * 300}},
      {"symbol, quiet zone, stripes", join({even(65, 3), quiet, even(300, 1)}), {0}},
      {"a whole line of stripes", even(1000, 1), {}},
      {"stripes, then at once a symbol of wider bars",
       join({std::vector<int>(600, 1), even(65, 2)}), {}},
      // A stretch that no quiet zone ends is a pattern: a checkerboard seen
      // along a sloped line breaks so.
      {"80 even bars between two wide bars", join({{7, 2}, even(80, 2), {2, 7}}), {}},
      {"a bar too wide in front", join({{7, 2}, even(65, 2)}), {2}},
      {"a space too wide in front", join({{2, 7}, even(65, 2)}), {2}},
      {"a space close behind, then a wide bar", join({even(65, 2), {2, 7}}), {0}},
  };
  for (const Case& c : cases) {
    std::vector<int> widths = c.widths;
    const std::vector<SKVBSegm> runs = Line(widths);
    std::vector<int> expected;
    for (const int first : c.firsts) expected.push_back(first + 1);  // behind the light run
    EXPECT_EQ(AllCandidates(runs), expected) << c.what;
  }
}

TEST(IntelliMailFindCandidate, TooFewRunsFromTheStart) {
  const std::vector<SKVBSegm> runs = Line(EvenBars(2));  // 131 runs
  CKVBIntelliMail decoder;
  int next = -1;
  EXPECT_EQ(decoder.FindCandidate(runs.data(), 131, 2, &next, 0), 0);
  EXPECT_EQ(next, 130);
  EXPECT_EQ(decoder.FindCandidate(nullptr, 131, 0, &next, 0), 0);
  EXPECT_EQ(decoder.FindCandidate(runs.data(), 131, 1, &next, 0), 1);
}

// Whether the `length` runs from runs[f] on, a bar in front, pass the width
// test: the widest bar at most three times the narrowest, spaces likewise.
bool EvenWindow(const std::vector<SKVBSegm>& runs, int f, int length) {
  if (f + length > int(runs.size())) return false;
  int lo[2] = {INT32_MAX, INT32_MAX};
  int hi[2] = {0, 0};
  for (int i = f; i < f + length; ++i) {
    const int colour = (i - f) & 1;
    lo[colour] = std::min(lo[colour], runs[size_t(i)].length);
    hi[colour] = std::max(hi[colour], runs[size_t(i)].length);
  }
  return 3 * int64_t{lo[0]} >= hi[0] && 3 * int64_t{lo[1]} >= hi[1];
}

// The pairs (a space and a bar) by which the window of kRuns runs from
// runs[f] on may grow behind it (step 1) or in front of it (step -1) and
// still pass the width test, at most `limit`.
int EvenPairsBeside(const std::vector<SKVBSegm>& runs, int f, int step, int limit) {
  constexpr int kRuns = CKVBIntelliMail::kRuns;
  int pairs = 0;
  while (pairs < limit) {
    const int from = step > 0 ? f : f - 2 * (pairs + 1);
    if (from < 0 || !EvenWindow(runs, from, kRuns + 2 * (pairs + 1))) break;
    ++pairs;
  }
  return pairs;
}

// The widest space of the window from runs[f] on.
int WidestSpace(const std::vector<SKVBSegm>& runs, int f) {
  int widest = 0;
  for (int i = f + 1; i < f + CKVBIntelliMail::kRuns; i += 2) {
    widest = std::max(widest, runs[size_t(i)].length);
  }
  return widest;
}

// The first window of kRuns runs from the first bar at or after `start` on
// that passes the width test and lies at an end of its even stretch, the
// runs in front of start counting too: it is the whole stretch (neither
// the bar and space in front of it nor the space and bar behind it would
// pass with it), or it lies within kEndPairs pairs of an end that a space
// at least three times its widest closes, with at most kLongestSurroundings
// pairs in front and behind together. The index of its first run, or -1,
// also when fewer than kRuns + 1 runs follow start. Every window is
// measured on its own.
int FirstEvenWindow(const std::vector<SKVBSegm>& runs, int start) {
  constexpr int kRuns = CKVBIntelliMail::kRuns;
  constexpr int kLongest = CKVBIntelliMail::kLongestSurroundings;
  constexpr int kEnd = CKVBIntelliMail::kEndPairs;
  const int count = int(runs.size());
  if (count - start < kRuns + 1) return -1;
  int first = start;
  while (first < count && runs[size_t(first)].dark == 0) ++first;
  for (int f = first; f + kRuns <= count; f += 2) {
    if (!EvenWindow(runs, f, kRuns)) continue;
    const int front = EvenPairsBeside(runs, f, -1, kLongest + 1);
    const int behind = EvenPairsBeside(runs, f, 1, kLongest + 1);
    const auto quiet = [&](int space) {
      return space >= 0 && space < count && runs[size_t(space)].length >= 3 * WidestSpace(runs, f);
    };
    const bool nearQuietFront = front <= kEnd && quiet(f - 1 - 2 * front);
    const bool nearQuietBehind = behind <= kEnd && quiet(f + kRuns + 2 * behind);
    if ((front == 0 && behind == 0) ||
        (front + behind <= kLongest && (nearQuietFront || nearQuietBehind))) {
      return f;
    }
  }
  return -1;
}

TEST(IntelliMailFindCandidate, FindsTheFirstEvenWindowOfRandomLines) {
  // Lines of runs whose widths stay near a factor of two of each other for
  // stretches of about a symbol's bars or longer, broken by a wide or narrow
  // run now and then, read from several starts: the search finds the first
  // window that passes the width test and lies at an end of its even
  // stretch, or none, as measuring every window does.
  std::mt19937 random(11);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  int found = 0;
  int longer = 0;
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<int> widths;
    const int count = uniform(100, 800);
    const int breakEvery = uniform(100, 1000);
    const int base = uniform(1, 4);
    while (int(widths.size()) < count) {
      // Stretches of about a symbol's bars, or longer, each followed by a
      // run that may end it or not.
      const int bars = uniform(0, 3) == 0 ? uniform(66, 200) : uniform(63, 66);
      for (int k = 0; k < 2 * bars - 1; ++k) {
        widths.push_back(uniform(0, breakEvery) == 0 ? uniform(1, 40) : uniform(base, 2 * base));
      }
      widths.push_back(uniform(0, 2) == 0 ? uniform(1, 40) : 7 * base + uniform(0, 20));
    }
    const std::vector<SKVBSegm> runs = Line(widths);
    for (int f = 1; f < int(runs.size()); f += 2) {
      if (EvenWindow(runs, f, CKVBIntelliMail::kRuns + 2)) {
        ++longer;
        break;
      }
    }
    // The runs' edges tell when the search from the first run finds nothing.
    std::vector<int32_t> edges;
    for (const SKVBSegm& run : runs) edges.push_back(run.start);
    edges.push_back(runs.back().start + runs.back().length);
    const bool mayHold = CKVBIntelliMail::MayHoldCandidate(edges.data(), int(runs.size()));
    EXPECT_TRUE(mayHold || FirstEvenWindow(runs, 0) < 0) << "trial " << trial;
    for (int start : {0, 1, 2, uniform(0, count)}) {
      CKVBIntelliMail decoder;
      int next = -1;
      const int expected = FirstEvenWindow(runs, start);
      const int result = decoder.FindCandidate(runs.data(), int(runs.size()), start, &next, 0);
      ASSERT_EQ(result, expected >= 0 ? 1 : 0) << "trial " << trial << " start " << start;
      if (expected >= 0) {
        ++found;
        EXPECT_EQ(decoder.GetSerie()->m_xMin, runs[size_t(expected)].start);
        EXPECT_EQ(next, expected + 1);
      } else if (int(runs.size()) - start >= CKVBIntelliMail::kRuns + 1) {
        EXPECT_EQ(next, int(runs.size()));
      }
    }
  }
  // Both outcomes are common, and lines holding an even stretch longer than
  // a symbol too.
  EXPECT_GT(found, 200);
  EXPECT_LT(found, 1400);
  EXPECT_GT(longer, 40);
  EXPECT_LT(longer, 360);
}

// Bars measured on a mask, zint's proportions: trackers 8 rows, ascenders
// and descenders 20, full bars 32; 4 pixels wide, 8 apart. Upside down, bar
// k of the letters stands at position 64 - k with its extender on the other
// side of the line.
std::vector<SKVBIntelliMailBar> MeasuredBars(const std::string& letters, bool upsideDown,
                                             int tilt = 0) {
  std::vector<SKVBIntelliMailBar> bars(65);
  for (int k = 0; k < 65; ++k) {
    char letter = letters[size_t(k)];
    int position = k;
    if (upsideDown) {
      position = 64 - k;
      letter = letter == 'A' ? 'D' : letter == 'D' ? 'A' : letter;
    }
    const int x = 20 + 8 * position;
    const int shift = tilt * position / 64;  // the line drifts down by `tilt`
    const bool up = letter == 'A' || letter == 'F';
    const bool down = letter == 'D' || letter == 'F';
    SKVBIntelliMailBar& bar = bars[size_t(position)];
    bar.left = x;
    bar.right = x + 3;
    bar.top = 50 + shift - (up ? 12 : 0);
    bar.bottom = 57 + shift + (down ? 12 : 0);
    bar.centreX = x + 2;
    bar.centreY = 53 + shift;
  }
  return bars;
}

TEST(IntelliMailReadBars, ReadsBothEndsOfTheSymbol) {
  CW3CRGrayMask mask;
  testmasks::Blank(mask, 600, 200);
  struct Case {
    bool upsideDown;
    int tilt;
    uint32_t directions;
    uint32_t direction;  // 0: not read
  };
  const Case cases[] = {
      {false, 0, 3, 1}, {true, 0, 3, 2}, {false, 30, 3, 1}, {true, -30, 3, 2},
      {false, 0, 12, 4}, {true, 0, 12, 8},
      {true, 0, 1, 0},   // upside down, read left to right only
      {false, 0, 2, 0},
  };
  for (const Case& c : cases) {
    const std::vector<SKVBIntelliMailBar> bars = MeasuredBars(kLetters, c.upsideDown, c.tilt);
    CKVBIntelliMail decoder;
    CKVBSerie serie;
    const std::string what = std::to_string(c.upsideDown) + " " + std::to_string(c.directions);
    ASSERT_EQ(decoder.ReadBars(&mask, c.directions, bars.data(), 65, &serie), c.direction != 0)
        << what;
    if (c.direction == 0) continue;
    EXPECT_EQ(std::u16string(serie.GetText()), U16(kDigits)) << what;
    EXPECT_EQ(serie.m_direction, c.direction) << what;
    EXPECT_EQ(serie.m_type, KVB_TYPE_INTELLIMAIL);
    EXPECT_EQ(std::u16string(serie.m_name), u"INTELLIMAIL");
    EXPECT_TRUE(CKVBIntelliMail::IsDecoded(serie));
    // Measured in image orientation: nothing is left to mirror back.
    EXPECT_EQ(serie.m_mirrored, c.upsideDown ? 1 : 0) << what;
    EXPECT_EQ(serie.m_xMin, 20);
    EXPECT_EQ(serie.m_xMax, 20 + 8 * 64 + 3);
    int top = 1000, bottom = 0;
    for (const SKVBIntelliMailBar& bar : bars) {
      top = std::min(top, bar.top);
      bottom = std::max(bottom, bar.bottom);
    }
    EXPECT_EQ(serie.m_yMin, top);
    EXPECT_EQ(serie.m_yMax, bottom);
  }
}

TEST(IntelliMailReadBars, OneWrongBarIsNoReading) {
  CW3CRGrayMask mask;
  testmasks::Blank(mask, 600, 200);
  for (int k : {0, 7, 32, 64}) {
    std::string letters = kLetters;
    letters[size_t(k)] = letters[size_t(k)] == 'T' ? 'F' : 'T';
    const std::vector<SKVBIntelliMailBar> bars = MeasuredBars(letters, false);
    CKVBIntelliMail decoder;
    CKVBSerie serie;
    EXPECT_EQ(decoder.ReadBars(&mask, 3, bars.data(), 65, &serie), 0) << k;
    EXPECT_EQ(std::u16string(serie.GetText()), u"") << k;
  }
  CKVBIntelliMail decoder;
  CKVBSerie serie;
  const std::vector<SKVBIntelliMailBar> bars = MeasuredBars(kLetters, false);
  EXPECT_EQ(decoder.ReadBars(nullptr, 3, bars.data(), 65, &serie), 0);
  EXPECT_EQ(decoder.ReadBars(&mask, 3, bars.data(), 64, &serie), 0);
}

struct Fixture {
  std::string file;
  std::string digits;
  int turn;
};

std::vector<Fixture> LoadFixtureList() {
  std::vector<Fixture> list;
  std::ifstream in(kFixtures + "fixtures.tsv");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Fixture f;
    fields >> f.file >> f.digits >> f.turn;
    if (!f.file.empty()) list.push_back(f);
  }
  return list;
}

// Reading direction of a symbol drawn turned by `turn` degrees clockwise.
uint32_t DirectionOfTurn(int turn) {
  switch (turn) {
    case 90: return 4;
    case 180: return 2;
    case 270: return 8;
    default: return 1;
  }
}

// src turned by `degrees` counter-clockwise about its centre onto a white
// canvas large enough to hold it with a margin, sampled bilinearly.
void Tilt(const CW3CRGrayMask& src, double degrees, int margin, CW3CRGrayMask& out) {
  const double a = degrees * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  const int w = src.GetWidth(), h = src.GetHeight();
  const int outW = int(std::ceil(w * std::abs(c) + h * std::abs(s))) + 2 * margin;
  const int outH = int(std::ceil(w * std::abs(s) + h * std::abs(c))) + 2 * margin;
  testmasks::Blank(out, outW, outH);
  const auto at = [&](int x, int y) -> double {
    return x < 0 || y < 0 || x >= w || y >= h ? 255.0 : src.GetPixel(x, y);
  };
  for (int y = 0; y < outH; ++y) {
    for (int x = 0; x < outW; ++x) {
      // Image rows run downward: a counter-clockwise turn on screen.
      const double dx = x - outW / 2.0, dy = y - outH / 2.0;
      const double sx = c * dx - s * dy + w / 2.0;
      const double sy = s * dx + c * dy + h / 2.0;
      const int x0 = int(std::floor(sx)), y0 = int(std::floor(sy));
      const double fx = sx - x0, fy = sy - y0;
      const double v = (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
                       (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
      out.SetPixel(x, y, BYTE(std::lround(v)));
    }
  }
}

void ExpectOneResult(CKVBReader& reader, const CW3CRGrayMask& mask, const std::string& digits,
                     uint32_t direction, int tolerance, const std::string& what) {
  ASSERT_EQ(reader.ProcessMask(&mask, 1), 0) << what;
  ASSERT_EQ(reader.GetResultCount(), 1) << what;
  const CQVXBarcodeResultAPI* r = reader.GetResultAt(0);
  EXPECT_EQ(TextOf(r), U16(digits)) << what;
  EXPECT_EQ(r->m_type, KVB_TYPE_INTELLIMAIL) << what;
  EXPECT_EQ(std::u16string(r->GetTypeName().Text()), u"INTELLIMAIL") << what;
  EXPECT_EQ(r->m_direction, direction) << what;
  const RECT box = testmasks::DarkBox(mask);
  EXPECT_NEAR(r->m_left, box.left, tolerance) << what;
  EXPECT_NEAR(r->m_top, box.top, tolerance) << what;
  EXPECT_NEAR(r->m_right, box.right, tolerance) << what;
  EXPECT_NEAR(r->m_bottom, box.bottom, tolerance) << what;
  EXPECT_GE(r->m_left, 0) << what;
  EXPECT_GE(r->m_top, 0) << what;
  EXPECT_LT(r->m_right, mask.GetWidth()) << what;
  EXPECT_LT(r->m_bottom, mask.GetHeight()) << what;
}

// A reader of Intelligent Mail only.
struct IntelliMailReader : CKVBReader {
  IntelliMailReader() { SetInputTypes(KVB_TYPE_INTELLIMAIL); }
};

TEST(IntelliMailProcessMask, ReadsEveryRoutingLengthInEveryTurn) {
  const std::vector<Fixture> fixtures = LoadFixtureList();
  ASSERT_EQ(fixtures.size(), 16u);
  IntelliMailReader reader;
  for (const Fixture& f : fixtures) {
    CW3CRGrayMask symbol;
    ASSERT_TRUE(testmasks::LoadPng(kFixtures + f.file, symbol)) << f.file;
    // Margins of unequal widths, so that a box mirrored twice shows.
    CW3CRGrayMask mask;
    testmasks::Blank(mask, symbol.GetWidth() + 90, symbol.GetHeight() + 70);
    testmasks::Paste(mask, symbol, 20, 10);
    ExpectOneResult(reader, mask, f.digits, DirectionOfTurn(f.turn), 2, f.file);
  }
}

TEST(IntelliMailProcessMask, ReadsASymbolBetweenStripesOnItsRows) {
  // Blocks of even stripes on the rows of the symbol, three bar pitches
  // of quiet zone away on either side, seen by every scan line that crosses
  // the symbol: the stripes hold no candidate, the symbol is read.
  const Fixture f = LoadFixtureList().at(12);
  CW3CRGrayMask symbol;
  ASSERT_TRUE(testmasks::LoadPng(kFixtures + f.file, symbol)) << f.file;
  const int pitch = symbol.GetWidth() / 65;
  const int gap = 3 * pitch;
  for (int stripe : {1, 2, pitch / 2}) {
    const int block = 600;
    CW3CRGrayMask mask;
    testmasks::Blank(mask, 2 * (block + gap) + symbol.GetWidth(), symbol.GetHeight() + 200);
    testmasks::Paste(mask, symbol, block + gap, 100);
    for (int y = 0; y < mask.GetHeight(); ++y) {
      for (int x = 0; x < block; ++x) {
        const BYTE level = x / stripe % 2 == 0 ? 0 : 255;
        mask.SetPixel(x, y, level);
        mask.SetPixel(mask.GetWidth() - 1 - x, y, level);
      }
    }
    IntelliMailReader reader;
    ASSERT_EQ(reader.ProcessMask(&mask, 1), 0) << stripe;
    ASSERT_EQ(reader.GetResultCount(), 1) << stripe;
    EXPECT_EQ(TextOf(reader.GetResultAt(0)), U16(f.digits)) << stripe;
  }
}

// The dark pixels of the rectangle from (x0, y0) to (x1, y1), exclusive.
void FillDark(CW3CRGrayMask& mask, int x0, int y0, int x1, int y1) {
  for (int y = std::max(y0, 0); y < std::min(y1, mask.GetHeight()); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, mask.GetWidth()); ++x) mask.SetPixel(x, y, 0);
  }
}

// The columns of zint's Code 128 symbol of `text` ('1' dark). zint dumps
// them as hexadecimal digits, four columns each, the last digit filled up
// with light columns behind the stop's last bar.
std::string Code128Columns(const std::string& text) {
  const std::string command = "zint -b 20 --dump -d '" + text + "' 2>/dev/null";
  std::string columns;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char line[1024];
    if (std::fgets(line, sizeof line, pipe) != nullptr) {
      for (const char* p = line; *p != '\0' && *p != '\n'; ++p) {
        if (!std::isxdigit(static_cast<unsigned char>(*p))) continue;
        const int digit = std::isdigit(static_cast<unsigned char>(*p)) ? *p - '0' : (*p | 0x20) - 'a' + 10;
        for (int bit = 3; bit >= 0; --bit) columns += ((digit >> bit) & 1) != 0 ? '1' : '0';
      }
    }
    pclose(pipe);
  }
  while (!columns.empty() && columns.back() == '0') columns.pop_back();
  return columns;
}

// Marks drawn beside a symbol.
enum class Mark { RuleLine, Code128, AddressText, SecondSymbol, Halftone };

// Draws a mark whose near edge lies at column x, growing away from the
// symbol (toward -1: to the left), over the rows top .. bottom of the
// symbol's bars; returns its width.
int DrawMark(CW3CRGrayMask& mask, Mark mark, int x, int toward, int top, int bottom,
             const CW3CRGrayMask& second) {
  const auto fill = [&](int from, int width, int y0, int y1) {
    const int x0 = toward > 0 ? x + from : x - from - width;
    FillDark(mask, x0, y0, x0 + width, y1);
  };
  switch (mark) {
    case Mark::RuleLine:
      fill(0, 2, 0, mask.GetHeight());
      return 2;
    case Mark::Code128: {
      // Modules of two pixels, bars as tall as the symbol's.
      const std::string columns = Code128Columns("KELVRO47");
      for (size_t c = 0; c < columns.size(); ++c) {
        const int at = toward > 0 ? int(c) : int(columns.size() - 1 - c);
        if (columns[c] == '1') fill(2 * at, 2, top, bottom);
      }
      return 2 * int(columns.size());
    }
    case Mark::AddressText: {
      // Eight strokes of lower-case letters standing on the trackers' line.
      const int widths[] = {4, 3, 5, 4, 4, 3, 5, 4};
      const int gaps[] = {5, 6, 4, 7, 5, 6, 5};
      int at = 0;
      for (int k = 0; k < 8; ++k) {
        fill(at, widths[k], (top + bottom) / 2 - 8, (top + bottom) / 2 + 4);
        at += widths[k] + (k < 7 ? gaps[k] : 0);
      }
      return at;
    }
    case Mark::SecondSymbol: {
      const RECT box = testmasks::DarkBox(second);
      const int width = box.right - box.left + 1;
      const int x0 = toward > 0 ? x : x - width;
      for (int y = box.top; y <= box.bottom; ++y) {
        for (int c = 0; c < width; ++c) {
          if (second.GetPixel(box.left + c, y) < 128) mask.SetPixel(x0 + c, top + y - box.top, 0);
        }
      }
      return width;
    }
    case Mark::Halftone:
      // Dots of three pixels every six, a block an inch wide at 200 dpi.
      for (int y = top; y + 3 <= bottom; y += 6) {
        for (int d = 0; d < 32; ++d) fill(6 * d, 3, y, y + 3);
      }
      return 6 * 31 + 3;
  }
  return 0;
}

TEST(IntelliMailProcessMask, ReadsASymbolWithAMarkCloseBeside) {
  // A rule line, a Code 128 symbol, address-like strokes, a second
  // symbol or halftone dots 1.5 to 4 space widths in front of the symbol or
  // behind it, and the marks of few bars on both sides. A mark takes the
  // bars and spaces next to it into the symbol's even stretch, which a
  // quiet zone closes beyond the mark: the symbol lies at an end of that
  // stretch, or within a few pairs of one. (Between two marks that each
  // continue the stretch by many pairs, a symbol lies at neither end.) The
  // spaces of these symbols are 4 pixels wide.
  const std::vector<Fixture> fixtures = LoadFixtureList();
  const Fixture& f = fixtures.at(12);  // 11 routing digits, upright
  const Fixture& other = fixtures.at(4);
  CW3CRGrayMask symbol;
  CW3CRGrayMask second;
  ASSERT_TRUE(testmasks::LoadPng(kFixtures + f.file, symbol)) << f.file;
  ASSERT_TRUE(testmasks::LoadPng(kFixtures + other.file, second)) << other.file;
  ASSERT_EQ(Code128Columns("KELVRO47").size() % 11, 2u) << "zint -b 20 draws no Code 128";
  const RECT bars = testmasks::DarkBox(symbol);
  const struct {
    Mark mark;
    const char* name;
    bool bothSides;
  } marks[] = {{Mark::RuleLine, "rule line", true},
               {Mark::Code128, "Code 128", false},
               {Mark::AddressText, "address text", true},
               {Mark::SecondSymbol, "second symbol", false},
               {Mark::Halftone, "halftone", false}};
  for (const auto& m : marks) {
    for (const char* side : {"in front", "behind", "on both sides"}) {
      if (!m.bothSides && std::string(side) == "on both sides") continue;
      for (const int gap : {6, 8, 12, 16}) {  // 1.5, 2, 3 and 4 spaces
        const std::string what =
            std::string(m.name) + " " + side + ", " + std::to_string(gap) + " pixels away";
        const int room = second.GetWidth() + 40;
        CW3CRGrayMask mask;
        testmasks::Blank(mask, symbol.GetWidth() + 2 * room, symbol.GetHeight() + 40);
        testmasks::Paste(mask, symbol, room, 20);
        const int first = room + bars.left;
        const int last = room + bars.right;
        const int top = 20 + bars.top;
        const int bottom = 20 + bars.bottom + 1;
        const bool front = std::string(side) != "behind";
        const bool behind = std::string(side) != "in front";
        if (front) DrawMark(mask, m.mark, first - gap, -1, top, bottom, second);
        if (behind) DrawMark(mask, m.mark, last + 1 + gap, 1, top, bottom, second);
        IntelliMailReader reader;
        ASSERT_EQ(reader.ProcessMask(&mask, 1), 0) << what;
        std::vector<std::u16string> texts;
        for (int i = 0; i < reader.GetResultCount(); ++i) texts.push_back(TextOf(reader.GetResultAt(i)));
        EXPECT_NE(std::find(texts.begin(), texts.end(), U16(f.digits)), texts.end()) << what;
        if (m.mark == Mark::SecondSymbol) {
          const int seconds = int(std::count(texts.begin(), texts.end(), U16(other.digits)));
          EXPECT_EQ(seconds, (front ? 1 : 0) + (behind ? 1 : 0)) << what;
        }
      }
    }
  }
}

TEST(IntelliMailProcessMask, ReadsTheSymbolsBesideMarksOfTheGrowthFiles) {
  // ../shared/hostile-growth: symbols with a rule line, a Code 128,
  // address-like strokes or a second symbol 2 or 3 spaces behind them,
  // read where they are; each NAME.txt holds the symbols' digits.
  const std::string folder = KELVRO_HOSTILE_GROWTH;
  std::ifstream probe(folder + "/imb-line-after-2-spaces.txt");
  if (!probe) GTEST_SKIP() << "no folder " << folder;
  for (const char* name : {"imb-line-after-2-spaces", "imb-c128-after-2-spaces",
                           "imb-text-after-2-spaces", "imb-twin-after-3-spaces"}) {
    std::ifstream list(folder + "/" + name + ".txt");
    std::vector<std::u16string> expected;
    for (std::string line; std::getline(list, line);) {
      if (!line.empty()) expected.push_back(U16(line));
    }
    IntelliMailReader reader;
    const std::u16string path = U16(folder + "/" + name + ".png");
    ASSERT_EQ(reader.ReadFile(path.c_str(), 0), 0) << name;
    std::vector<std::u16string> texts;
    for (int i = 0; i < reader.GetResultCount(); ++i) texts.push_back(TextOf(reader.GetResultAt(i)));
    std::sort(texts.begin(), texts.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(texts, expected) << name;
  }
}

TEST(IntelliMailProcessMask, ReadsTiltedSymbols) {
  IntelliMailReader reader;
  for (const Fixture& f : LoadFixtureList()) {
    if (f.turn != 0 && f.turn != 180) continue;
    CW3CRGrayMask symbol;
    ASSERT_TRUE(testmasks::LoadPng(kFixtures + f.file, symbol)) << f.file;
    for (double tilt : {10.0, -10.0, 20.0, -20.0}) {
      CW3CRGrayMask tilted;
      Tilt(symbol, tilt, 10, tilted);
      CW3CRGrayMask mask;
      testmasks::Blank(mask, tilted.GetWidth() + 60, tilted.GetHeight() + 30);
      testmasks::Paste(mask, tilted, 0, 30);
      ExpectOneResult(reader, mask, f.digits, DirectionOfTurn(f.turn), 4,
                      f.file + " tilted " + std::to_string(tilt));
    }
  }
}

// A reader whose Intelligent Mail scan and candidate list a test can reach.
struct ScanReader : IntelliMailReader {
  using CKVBReader::AddIntelliMailHit;
  using CKVBReader::ScanIntelliMail;
  int Count() const { return m_series.GetCount(); }
  CKVBSerie* At(int i) const { return m_series.GetAt(i); }
  void Add(CKVBSerie* serie) { m_series.Add(serie); }
  void Remove(int i) {
    delete m_series.GetAt(i);
    m_series.RemoveAt(i);
  }
};

// Pixels below 128 dark (0), the others light (255).
void Binarise(CW3CRGrayMask& mask) {
  for (int y = 0; y < mask.GetHeight(); ++y) {
    for (int x = 0; x < mask.GetWidth(); ++x) {
      mask.SetPixel(x, y, mask.GetPixel(x, y) < 128 ? 0 : 255);
    }
  }
}

TEST(IntelliMailScan, SeriesDecodedOnOneMaskStaysOnTheNext) {
  // Its box is that of its bars: measuring them again along the line
  // through its middle would miss the trackers of a tilted symbol.
  CW3CRGrayMask symbol;
  ASSERT_TRUE(testmasks::LoadPng(kFixtures + "im-9-0.png", symbol));
  for (double tilt : {0.0, 20.0, -10.0}) {
    CW3CRGrayMask mask;
    Tilt(symbol, tilt, 15, mask);
    Binarise(mask);
    CW3CRGrayMask blank;
    testmasks::Blank(blank, mask.GetWidth(), mask.GetHeight());
    ScanReader reader;
    reader.ScanIntelliMail(&mask, 3, 0);
    ASSERT_EQ(reader.Count(), 1) << tilt;
    const CKVBSerie* decoded = reader.At(0);
    ASSERT_EQ(std::u16string(decoded->GetText()), u"94712345678901234567123456789");
    const RECT box{decoded->m_xMin, decoded->m_yMin, decoded->m_xMax, decoded->m_yMax};
    for (const CW3CRGrayMask* next : {&mask, &blank}) {
      reader.ScanIntelliMail(next, 3, 0);
      ASSERT_GE(reader.Count(), 1) << tilt;
      ASSERT_EQ(reader.At(0), decoded) << tilt;
      EXPECT_EQ(decoded->m_xMin, box.left);
      EXPECT_EQ(decoded->m_yMin, box.top);
      EXPECT_EQ(decoded->m_xMax, box.right);
      EXPECT_EQ(decoded->m_yMax, box.bottom);
    }
    EXPECT_EQ(reader.Count(), 2) << tilt;  // and the copy found on the mask again
  }
}

TEST(IntelliMailScan, ADecodedSeriesTakesNoFurtherLines) {
  // Its box is that of its bars, not the rows of its scan lines.
  ScanReader reader;
  CKVBSerie* decoded = new CKVBSerie;
  decoded->m_type = KVB_TYPE_INTELLIMAIL;
  decoded->m_xMin = 100;
  decoded->m_xMax = 600;
  decoded->m_yMin = 40;
  decoded->m_yMax = 70;
  decoded->m_slope = -180;
  decoded->m_shift = 10;
  decoded->SetText(u"94712345678901234567123456789");
  decoded->m_symbols.AddItems(65);
  reader.Add(decoded);
  std::vector<int> widths = EvenBars(4);
  const std::vector<SKVBSegm> runs = Line(widths);
  CKVBIntelliMail decoder;
  int next = 0;
  ASSERT_EQ(decoder.FindCandidate(runs.data(), int(runs.size()), 0, &next, 80), 1);
  CKVBSerie* hit = decoder.GetSerie();
  hit->m_xMin = 100;
  hit->m_xMax = 600;
  reader.AddIntelliMailHit(hit, -180, 10, 0);
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_EQ(decoded->m_hits, 0);
  EXPECT_EQ(decoded->m_yMax, 70);
  // A second line of the candidate joins it.
  hit->m_yMin = hit->m_yMax = 81;
  reader.AddIntelliMailHit(hit, -180, 10, 0);
  ASSERT_EQ(reader.Count(), 2);
  EXPECT_EQ(reader.At(1)->m_hits, 1);
}

TEST(IntelliMailScan, AHitContinuesTheFirstSeriesOfTheListThatAgreesWithIt) {
  // Random hits, mostly near earlier ones, against the list walked from its
  // start: rows adjoining (less than 32 apart), same direction, type and
  // slope, columns meeting with both ends less than 32 apart, same codes,
  // first and last bars meeting, and same text. Now and then a series leaves the list.
  const auto agrees = [](const CKVBSerie& s, const CKVBSerie& hit, int slope) {
    const int below = hit.m_yMin - s.m_yMax;
    const int above = s.m_yMin - hit.m_yMax;
    if (!((below >= 0 && below < 32) || (above >= 0 && above < 32))) return false;
    if (s.m_direction != hit.m_direction || s.m_type != hit.m_type || s.m_slope != slope) {
      return false;
    }
    if (hit.m_xMax < s.m_xMin || hit.m_xMin > s.m_xMax || std::abs(hit.m_xMin - s.m_xMin) >= 32 ||
        std::abs(hit.m_xMax - s.m_xMax) >= 32) {
      return false;
    }
    if (s.m_symbols.GetCount() == 0 || s.m_symbols.GetCount() != hit.m_symbols.GetCount()) {
      return false;
    }
    for (int k = 0; k < s.m_symbols.GetCount(); ++k) {
      if (s.m_symbols.GetItems()[k].code != hit.m_symbols.GetItems()[k].code) return false;
    }
    // The first and the last bar on common columns.
    for (const int k : {0, hit.m_symbols.GetCount() - 1}) {
      const SKVBSerieChar& a = s.m_symbols.GetItems()[k];
      const SKVBSerieChar& b = hit.m_symbols.GetItems()[k];
      if (a.start > b.end || b.start > a.end) return false;
    }
    return std::u16string(s.GetText()) == std::u16string(hit.GetText());
  };
  std::mt19937 random(29);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    ScanReader reader;
    std::vector<std::pair<int, int>> rows{{0, 0}};  // rows of earlier hits
    std::vector<int> lefts{0};                       // their left ends
    for (int n = 0; n < 400; ++n) {
      CKVBSerie hit;
      hit.m_type = random() % 8 == 0 ? KVB_TYPE_CODE128 : KVB_TYPE_INTELLIMAIL;
      hit.m_direction = random() % 4 == 0 ? 12 : 3;
      hit.SetText(random() % 8 == 0 ? u"1234" : u"????");
      SKVBSerieChar* records = hit.m_symbols.AddItems(random() % 8 == 0 ? 3 : 4);
      // Now and then the window one bar further along.
      const int shift = random() % 8 == 0 ? 10 : 0;
      for (int k = 0; k < hit.m_symbols.GetCount(); ++k) {
        records[k] = {u'?', 10 * k + shift, 10 * k + 5 + shift, random() % 16 == 0 ? 1 : 0};
      }
      const auto [top, bottom] = rows[random() % rows.size()];
      const int y = random() % 4 == 0 ? int(random() % 2000) - 1000
                                      : (random() % 2 == 0 ? top : bottom) + int(random() % 80) - 40;
      hit.m_yMin = y;
      // Mostly one row; now and then a few rows, or more rows than the
      // index's bands reach.
      const int span = random() % 50 == 0 ? 1 << 20 : random() % 8 == 0 ? int(random() % 100) : 0;
      hit.m_yMax = random() % 2 == 0 ? y + span : y - span;
      // Left ends mostly near an earlier hit's, within and beyond the 32
      // columns that a hit may lie from its series, and now and then
      // anywhere along a long line.
      const int nearX = lefts[random() % lefts.size()];
      hit.m_xMin = random() % 4 == 0 ? int(random() % 4000) - 500 : nearX + int(random() % 100) - 50;
      hit.m_xMax = hit.m_xMin + 300 + int(random() % 60);
      lefts.push_back(hit.m_xMin);
      const int slope = random() % 3 == 0 ? 35 : 0;
      int expected = -1;
      for (int i = 0; i < reader.Count() && expected < 0; ++i) {
        if (agrees(*reader.At(i), hit, slope)) expected = i;
      }
      const int count = reader.Count();
      const int hits = expected >= 0 ? reader.At(expected)->m_hits : 0;
      reader.AddIntelliMailHit(&hit, slope, 10, 0);
      if (expected >= 0) {
        ASSERT_EQ(reader.Count(), count) << n;
        ASSERT_EQ(reader.At(expected)->m_hits, hits + 1) << n;
      } else {
        ASSERT_EQ(reader.Count(), count + 1) << n;
      }
      rows.emplace_back(hit.m_yMin, hit.m_yMax);
      if (random() % 40 == 0 && reader.Count() > 0) {
        reader.Remove(int(random() % unsigned(reader.Count())));
      }
    }
  }
}

TEST(IntelliMailProcessMask, DamagedBarGivesNoResult) {
  CW3CRGrayMask symbol;
  ASSERT_TRUE(testmasks::LoadPng(kFixtures + "im-11-0.png", symbol));
  CW3CRGrayMask mask;
  testmasks::Blank(mask, symbol.GetWidth() + 40, symbol.GetHeight() + 40);
  testmasks::Paste(mask, symbol, 20, 20);
  IntelliMailReader reader;
  ExpectOneResult(reader, mask, "5312345678901234567898765432109", 1, 2, "intact");
  // The bars cross the middle row; the first full bar loses its ascender.
  const int middle = 20 + symbol.GetHeight() / 2;
  const RECT box = testmasks::DarkBox(mask);
  int damaged = 0;
  for (int x = box.left; x <= box.right && damaged == 0; ++x) {
    if (mask.GetPixel(x, middle) < 128 && mask.GetPixel(x, box.top) < 128) {
      for (int y = box.top; y < middle - 4; ++y) {
        for (int dx = 0; dx < 4; ++dx) mask.SetPixel(x + dx, y, 255);
      }
      damaged = x;
    }
  }
  ASSERT_GT(damaged, 0);
  ASSERT_EQ(reader.ProcessMask(&mask, 1), 0);
  EXPECT_EQ(reader.GetResultCount(), 0);
}

TEST(IntelliMailProcessMask, OffUnlessEnabled) {
  CW3CRGrayMask symbol;
  ASSERT_TRUE(testmasks::LoadPng(kFixtures + "im-5-0.png", symbol));
  CW3CRGrayMask mask;
  testmasks::Blank(mask, symbol.GetWidth() + 40, symbol.GetHeight() + 40);
  testmasks::Paste(mask, symbol, 20, 20);
  CKVBReader reader;  // the default types leave Intelligent Mail off
  ASSERT_EQ(reader.ProcessMask(&mask, 1), 0);
  EXPECT_EQ(reader.GetResultCount(), 0);
  reader.SetInputTypes(KVB_DEFAULT_TYPES | KVB_TYPE_INTELLIMAIL);
  ExpectOneResult(reader, mask, "0123456709498765432101234", 1, 2, "enabled");
}

}  // namespace
