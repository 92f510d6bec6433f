#include "CKVBIntelliMail.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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
  EXPECT_EQ(next, 1 + CKVBIntelliMail::kRuns);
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
    EXPECT_EQ(next, c.found ? 130 : int(runs.size())) << c.run;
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
  EXPECT_EQ(next, 21 + 129);
}

TEST(IntelliMailFindCandidate, AnEvenStretchLongerThanASymbolHoldsNoCandidate) {
  // Even bars and spaces of `width`, `bars` of them.
  const auto even = [](int bars, int width) { return std::vector<int>(size_t(2 * bars - 1), width); };
  // Parts one after another, a quiet zone (-1) between them.
  const auto join = [](std::initializer_list<std::vector<int>> parts) {
    std::vector<int> widths;
    for (const std::vector<int>& part : parts) {
      if (!widths.empty()) widths.push_back(-1);
      widths.insert(widths.end(), part.begin(), part.end());
    }
    return widths;
  };
  // `front` bar and space widths, then 65 even bars of width 2.
  const auto behind = [&even](std::vector<int> front) {
    const std::vector<int> symbol = even(65, 2);
    front.insert(front.end(), symbol.begin(), symbol.end());
    return front;
  };
  struct Case {
    const char* what;
    std::vector<int> widths;  // bar first; -1 marks a quiet zone of 30
    int firstBar;             // index among the widths of the candidate's first bar, or -1
  };
  const Case cases[] = {
      {"66 even bars", even(66, 2), -1},
      {"a whole line of stripes", even(1000, 1), -1},
      {"stripes, quiet zone, symbol", join({even(300, 1), even(65, 3)}), 2 * 300},
      {"symbol, quiet zone, stripes", join({even(65, 3), even(300, 1)}), 0},
      {"stripes, then at once a symbol of wider bars", behind(std::vector<int>(600, 1)), -1},
      {"a bar too wide in front", behind({7, 2}), 2},
      {"a space too wide in front", behind({2, 7}), 2},
      {"a bar close in front", behind({2, 2}), -1},
      {"a space and a bar close behind", [&even] {
         std::vector<int> widths = even(65, 2);
         widths.insert(widths.end(), {2, 2});
         return widths;
       }(), -1},
      {"a space close behind, then a wide bar", [&even] {
         std::vector<int> widths = even(65, 2);
         widths.insert(widths.end(), {2, 7});
         return widths;
       }(), 0},
  };
  for (const Case& c : cases) {
    std::vector<int> widths = c.widths;
    for (int& w : widths) {
      if (w == -1) w = 30;
    }
    const std::vector<SKVBSegm> runs = Line(widths);
    CKVBIntelliMail decoder;
    int next = -1;
    const int result = decoder.FindCandidate(runs.data(), int(runs.size()), 0, &next, 0);
    ASSERT_EQ(result, c.firstBar >= 0 ? 1 : 0) << c.what;
    if (c.firstBar >= 0) {
      EXPECT_EQ(decoder.GetSerie()->m_xMin, runs[size_t(c.firstBar + 1)].start) << c.what;
      EXPECT_EQ(next, c.firstBar + 1 + CKVBIntelliMail::kRuns) << c.what;
    } else {
      EXPECT_EQ(next, int(runs.size())) << c.what;
    }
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

// The first window of kRuns runs from the first bar at or after `start` on
// that passes the width test while neither the bar and space in front of it
// (not looked at in front of start) nor the space and bar behind it would
// pass it with the window: the index of its first run, or -1, also when
// fewer than kRuns + 1 runs follow start. Every window is measured on its own.
int FirstEvenWindow(const std::vector<SKVBSegm>& runs, int start) {
  constexpr int kRuns = CKVBIntelliMail::kRuns;
  const int count = int(runs.size());
  if (count - start < kRuns + 1) return -1;
  int first = start;
  while (first < count && runs[size_t(first)].dark == 0) ++first;
  for (int f = first; f + kRuns <= count; f += 2) {
    const bool widerBefore = f - 2 >= first && EvenWindow(runs, f - 2, kRuns + 2);
    if (EvenWindow(runs, f, kRuns) && !widerBefore && !EvenWindow(runs, f, kRuns + 2)) return f;
  }
  return -1;
}

TEST(IntelliMailFindCandidate, FindsTheFirstEvenWindowOfRandomLines) {
  // Lines of runs whose widths stay near a factor of two of each other for
  // stretches of about a symbol's bars or longer, broken by a wide or narrow
  // run now and then, read
  // from several starts: the search finds the first window that passes the
  // width test and is the whole even stretch, or none, as measuring every
  // window does.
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
        EXPECT_EQ(next, expected + CKVBIntelliMail::kRuns);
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
  // slope, columns meeting with both ends less than 32 apart, same codes and
  // same text. Now and then a series leaves the list.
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
      for (int k = 0; k < hit.m_symbols.GetCount(); ++k) {
        records[k] = {u'?', 10 * k, 10 * k + 5, random() % 16 == 0 ? 1 : 0};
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
