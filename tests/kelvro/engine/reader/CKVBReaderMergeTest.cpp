#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "KVBLineWalk.h"
#include "LinearFixtures.h"
#include "LinearTestRuns.h"
#include "TestMasks.h"

namespace {

// A reader whose candidate list and series operations a test can reach.
class SeriesReader : public CKVBReader {
 public:
  using CKVBReader::AddLinearHit;
  using CKVBReader::KeepConfirmedSeries;
  using CKVBReader::MergeSeries;
  using CKVBReader::RefineSeries;
  using CKVBReader::RemoveDuplicateSeries;
  using CKVBReader::RestoreOrientation;
  using CKVBReader::ScanLinearCodes;

  // Appends a series and returns it for the test to shape.
  CKVBSerie* Add(uint32_t type, int xMin, int xMax, int yMin, int yMax, int hits = 10) {
    CKVBSerie* s = new CKVBSerie;
    s->m_type = type;
    s->m_xMin = xMin;
    s->m_xMax = xMax;
    s->m_yMin = yMin;
    s->m_yMax = yMax;
    s->m_hits = hits;
    SetSymbols(*s, 14, 1);
    m_series.Add(s);
    return s;
  }
  // Gives a series n symbol records of the given width, codes 0, step, 2 step...
  static void SetSymbols(CKVBSerie& s, int width, int step, int n = 1) {
    s.m_symbols.SetSize(0);
    SKVBSerieChar* records = s.m_symbols.AddItems(unsigned(n));
    for (int k = 0; k < n; ++k) records[k] = {'0', k * width, (k + 1) * width, k * step};
  }
  int Count() const { return m_series.GetCount(); }
  CKVBSerie* At(int i) const { return m_series.GetAt(i); }
  void Remove(int i) {
    delete m_series.GetAt(i);
    m_series.RemoveAt(i);
  }
  void SetDoubleWidth(int on) { m_options.m_doubleWidth = on; }
  void AddPdf417Hit(const CKVBSerie* hit, int slope, int shift, int maskWidth) {
    CKVBReader::AddPdf417Hit(hit, slope, shift, maskWidth);
  }
};

CW3CRGrayMask& MaskOfWidth(int width) {
  static CW3CRGrayMask mask;
  mask.Create(width, 4);
  return mask;
}

TEST(KeepConfirmedSeries, DropsSeriesWithTooFewHitsForTheirWidth) {
  SeriesReader reader;
  SeriesReader::SetSymbols(*reader.Add(0x40, 0, 10, 0, 0, 3), 20, 1);     // needs 4
  SeriesReader::SetSymbols(*reader.Add(0x40, 20, 30, 0, 0, 12), 130, 1);  // needs 13
  SeriesReader::SetSymbols(*reader.Add(0x40, 40, 50, 0, 0, 13), 130, 1);
  SeriesReader::SetSymbols(*reader.Add(0x40, 60, 70, 0, 0, 4), 20, 1);
  EXPECT_EQ(reader.MergeSeries(&MaskOfWidth(640), 1), 2);
  EXPECT_EQ(reader.At(0)->m_xMin, 40);
  EXPECT_EQ(reader.At(1)->m_xMin, 60);
}

TEST(KeepConfirmedSeries, MirrorsInTheGeometryOfEachSeries) {
  // A mask twice as wide as the image: linear series refer to the image,
  // PDF417 start and stop series to the mask.
  SeriesReader reader;
  CKVBSerie* ean = reader.Add(0x40, 600, 700, 0, 0);
  ean->m_direction = 2;
  CKVBSerie* pdf = reader.Add(0x40000, 600, 700, 50, 60);
  pdf->m_direction = 2;
  reader.MergeSeries(&MaskOfWidth(2000), 1);
  EXPECT_EQ(ean->m_xMin, 300);
  EXPECT_EQ(ean->m_xMax, 400);
  EXPECT_EQ(pdf->m_xMin, 1300);
  EXPECT_EQ(pdf->m_xMax, 1400);
  reader.MergeSeries(&MaskOfWidth(2000), 1);  // mirrored once only
  EXPECT_EQ(ean->m_xMin, 300);
}

TEST(MergeSeries, MergesNeighboursOfTheSameSymbol) {
  struct Case {
    int symbolWidth;  // of the first series
    int yMinB, yMaxB;
    std::u16string textB;
    int strict;
    int left;
  };
  // Series A: x 100-300, rows 10-20, text 1234. Series B: x 102-298.
  const Case cases[] = {
      {14, 22, 30, u"1234", 1, 2},   // gap 2, limit min(14, 8) / 8 = 1
      {14, 22, 30, u"1234", 0, 2},
      {14, 20, 30, u"1234", 1, 1},   // the rows meet
      {40, 22, 46, u"1234", 1, 1},   // gap 2 below min(40, 24) / 8 = 3
      {40, 23, 46, u"1234", 1, 2},   // gap 3 is not below 3
      {40, 22, 46, u"234", 0, 1},    // one text holds the other
      {40, 22, 46, u"12345", 0, 1},
      {40, 22, 46, u"999", 0, 2},
      {40, -16, 8, u"1234", 1, 1},   // close above
      {40, 150, 174, u"1234", 0, 2},
  };
  for (const Case& c : cases) {
    SeriesReader reader;
    CKVBSerie* a = reader.Add(0x40, 100, 300, 10, 20);
    SeriesReader::SetSymbols(*a, c.symbolWidth, 1);
    CKVBSerie* b = reader.Add(0x40, 102, 298, c.yMinB, c.yMaxB);
    a->SetText(u"1234");
    b->SetText(c.textB.c_str());
    EXPECT_EQ(reader.MergeSeries(&MaskOfWidth(640), c.strict), c.left)
        << c.symbolWidth << " " << c.yMinB << "-" << c.yMaxB << " " << c.strict;
  }
}

TEST(MergeSeries, StrictFormNeedsTheSameSymbolCodes) {
  for (int strict : {1, 0}) {
    SeriesReader reader;
    reader.Add(0x40, 100, 300, 10, 20);
    SeriesReader::SetSymbols(*reader.Add(0x40, 100, 300, 15, 25), 14, 1, 2);
    EXPECT_EQ(reader.MergeSeries(&MaskOfWidth(640), strict), strict != 0 ? 2 : 1);
  }
}

TEST(MergeSeries, SlopesAndColumnsMustAgree) {
  SeriesReader reader;
  reader.Add(0x40, 100, 300, 10, 20);
  reader.Add(0x40, 100, 300, 10, 20)->m_slope = 512;
  reader.Add(0x40, 301, 400, 10, 20);
  EXPECT_EQ(reader.MergeSeries(&MaskOfWidth(640), 0), 3);
}

TEST(MergeSeries, TheClearlyWiderSeriesSurvivesElseTheOneWithMoreHits) {
  struct Case {
    int widthA, hitsA, widthB, hitsB;
    bool firstSurvives;
  };
  const Case cases[] = {
      {200, 5, 149, 50, true},  // 149 < 200 - 50
      {149, 50, 200, 5, false},
      {200, 5, 150, 50, false},  // within a quarter: hits decide
      {150, 50, 200, 5, true},
      {200, 7, 150, 7, false},   // equal hits: the later one
      {150, 7, 200, 7, false},
  };
  for (const Case& c : cases) {
    SeriesReader reader;
    const CKVBSerie* a = reader.Add(0x40, 0, c.widthA, 10, 20, c.hitsA);
    const CKVBSerie* b = reader.Add(0x40, 0, c.widthB, 12, 22, c.hitsB);
    ASSERT_EQ(reader.MergeSeries(&MaskOfWidth(640), 1), 1);
    EXPECT_EQ(reader.At(0), c.firstSurvives ? a : b) << c.widthA << " " << c.widthB;
    // The survivor takes the other's hits and box.
    EXPECT_EQ(reader.At(0)->m_hits, c.hitsA + c.hitsB);
    EXPECT_EQ(reader.At(0)->m_xMax, 200);
    EXPECT_EQ(reader.At(0)->m_yMin, 10);
    EXPECT_EQ(reader.At(0)->m_yMax, 22);
  }
}

TEST(MergeSeries, PdfSeriesMergeOnlyWithPdfSeriesOfTheSameKind) {
  struct Case {
    uint32_t typeA, typeB;
    const char16_t *textA, *textB;
    int left;
  };
  const Case cases[] = {
      {0x40000, 0x2, u"S", u"S", 2},  // either way round
      {0x2, 0x40000, u"S", u"S", 2},
      {0x40000, 0x40000, u"S", u"E", 2},
      {0x40000, 0x40000, u"S1", u"S2", 1},
      {0x40000, 0x40000, u"", u"", 1},
      {0x2, 0x40, u"1", u"1", 1},  // two linear types are not told apart
  };
  for (const Case& c : cases) {
    for (int strict : {1, 0}) {
      SeriesReader reader;
      reader.Add(c.typeA, 100, 300, 10, 20)->SetText(c.textA);
      reader.Add(c.typeB, 100, 300, 10, 20)->SetText(c.textB);
      EXPECT_EQ(reader.MergeSeries(&MaskOfWidth(640), strict), c.left)
          << std::hex << c.typeA << " " << c.typeB << " strict " << strict;
    }
  }
}

TEST(MergeSeries, QrSeriesTakeNoPart) {
  SeriesReader reader;
  reader.Add(0x80000, 100, 300, 10, 20);
  reader.Add(0x80000, 100, 300, 10, 20);
  EXPECT_EQ(reader.MergeSeries(&MaskOfWidth(640), 0), 2);
}

// The merge by its definition: every series of the list, in order, is
// compared with every later one; two series of one symbol (same PDF417 kind,
// slope and, when strict, codes; columns meeting; rows meeting, or close
// within an eighth of the smaller of the first's symbol width and the
// second's height while one text holds the other) become the clearly wider
// one, else the one with more hits, the later one on equal hits.
void MergeByPairs(SeriesReader& reader, int strict) {
  const auto meet = [](int min1, int max1, int min2, int max2) {
    return max1 >= min2 && max2 >= min1;
  };
  const auto sameSymbol = [&](const CKVBSerie& a, const CKVBSerie& b) {
    const bool aPdf = a.m_type == 0x40000;
    if (aPdf != (b.m_type == 0x40000) || (aPdf && a.GetText()[0] != b.GetText()[0]) ||
        a.m_slope != b.m_slope || (strict != 0 && !a.HasSameCodes(&b)) ||
        !meet(a.m_xMin, a.m_xMax, b.m_xMin, b.m_xMax)) {
      return false;
    }
    if (meet(a.m_yMin, a.m_yMax, b.m_yMin, b.m_yMax)) return true;
    const int limit = std::min(a.SymbolWidth(), b.m_yMax - b.m_yMin) / 8;
    const int below = b.m_yMin - a.m_yMax;
    const int above = a.m_yMin - b.m_yMax;
    const std::u16string ta = a.GetText();
    const std::u16string tb = b.GetText();
    return ((below >= 1 && below < limit) || (above >= 1 && above < limit)) &&
           (ta.find(tb) != std::u16string::npos || tb.find(ta) != std::u16string::npos);
  };
  const auto firstSurvives = [](const CKVBSerie& a, const CKVBSerie& b) {
    const int wa = a.m_xMax - a.m_xMin;
    const int wb = b.m_xMax - b.m_xMin;
    if (wb < wa - wa / 4) return true;
    if (wa < wb - wb / 4) return false;
    return a.m_hits > b.m_hits;
  };
  reader.KeepConfirmedSeries(&MaskOfWidth(640));
  int i = 0;
  while (i < reader.Count()) {
    CKVBSerie* a = reader.At(i);
    bool aRemoved = false;
    for (int j = i + 1; a->m_type != 0x80000 && j < reader.Count();) {
      CKVBSerie* b = reader.At(j);
      if (b->m_type == 0x80000 || !sameSymbol(*a, *b)) {
        ++j;
      } else if (firstSurvives(*a, *b)) {
        a->Absorb(b);
        reader.Remove(j);
      } else {
        b->Absorb(a);
        reader.Remove(i);
        aRemoved = true;
        break;
      }
    }
    if (!aRemoved) ++i;
  }
}

TEST(MergeSeries, MergesAsEveryPairOfTheListComparedInOrder) {
  std::mt19937 random(17);
  const char16_t* const texts[] = {u"12", u"123", u"23", u"9", u"S1", u"S2", u"E1"};
  int merged = 0;
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    SeriesReader indexed;
    SeriesReader byPairs;
    const int n = 2 + int(random() % 120);
    // Boxes in an area small enough for many to meet; now and then a tall,
    // wide or inverted one.
    const int area = 100 + int(random() % 2000);
    for (int k = 0; k < n; ++k) {
      const uint32_t type = random() % 10 == 0   ? 0x40000u
                            : random() % 30 == 0 ? 0x80000u
                                                 : (random() % 2 == 0 ? 0x40u : 0x2u);
      int x = int(random() % unsigned(area));
      int y = int(random() % unsigned(area)) - area / 4;
      const int w = random() % 20 == 0 ? int(random() % 5000) : 10 + int(random() % 300);
      const int h = random() % 20 == 0 ? int(random() % 3000) - 100 : int(random() % 80);
      if (k > 0 && random() % 3 == 0) {
        // Just above or below an earlier series, over its columns.
        const CKVBSerie* near = indexed.At(int(random() % unsigned(k)));
        x = near->m_xMin + int(random() % 20) - 10;
        y = random() % 2 == 0 ? near->m_yMax + 1 + int(random() % 12)
                              : near->m_yMin - h - 1 - int(random() % 12);
      }
      const int hits = random() % 8 == 0 ? 0 : 4 + int(random() % 30);
      const int symbolWidth = random() % 10 == 0 ? -8 : 8 + int(random() % (random() % 2 == 0 ? 60 : 400));
      const int codeStep = int(random() % 2);
      const int records = 1 + int(random() % 2);
      const int slope = random() % 4 == 0 ? 100 : 0;
      const char16_t* text = texts[random() % 7];
      for (SeriesReader* reader : {&indexed, &byPairs}) {
        CKVBSerie* s = reader->Add(type, x, x + w, y, y + h, hits);
        SeriesReader::SetSymbols(*s, symbolWidth, codeStep, records);
        s->SetText(text);
        s->m_slope = slope;
        s->m_shift = 10;
        const uint8_t tag[2] = {uint8_t(k), uint8_t(k >> 8)};
        s->m_bytes.Append(tag, sizeof(tag));
      }
    }
    const int strict = int(random() % 2);
    indexed.MergeSeries(&MaskOfWidth(640), strict);
    MergeByPairs(byPairs, strict);
    ASSERT_EQ(indexed.Count(), byPairs.Count());
    merged += n - indexed.Count();
    for (int k = 0; k < indexed.Count(); ++k) {
      const CKVBSerie* a = indexed.At(k);
      const CKVBSerie* b = byPairs.At(k);
      ASSERT_EQ(std::memcmp(a->m_bytes.GetData(), b->m_bytes.GetData(), 2), 0) << k;
      EXPECT_EQ(a->m_hits, b->m_hits) << k;
      EXPECT_EQ(a->m_xMin, b->m_xMin) << k;
      EXPECT_EQ(a->m_xMax, b->m_xMax) << k;
      EXPECT_EQ(a->m_yMin, b->m_yMin) << k;
      EXPECT_EQ(a->m_yMax, b->m_yMax) << k;
    }
  }
  EXPECT_GT(merged, 3000);
}

TEST(AddPdf417Hit, GrowsTheFirstSeriesOfTheListThatTheHitContinues) {
  // Random start and stop hits among linear hits, against the list walked
  // from its start: same codes, direction, type and slope, rows less than an
  // eighth of the series' symbol width above or below, columns overlapping
  // (the hit mirrored into the frame of a mirrored series).
  std::mt19937 random(41);
  int grown = 0;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    SeriesReader reader;
    for (int n = 0; n < 300; ++n) {
      CKVBSerie hit;
      hit.m_type = random() % 6 == 0 ? 0x40u : 0x40000u;
      hit.m_direction = random() % 4 == 0 ? 2 : 1;
      const int width = random() % 8 == 0 ? int(random() % 1000) - 100 : 17 + int(random() % 200);
      SeriesReader::SetSymbols(hit, width, 1, random() % 6 == 0 ? 2 : 1);
      if (random() % 6 == 0) hit.m_symbols.GetItems()[0].code = 7;
      const CKVBSerie* near = reader.Count() > 0 && random() % 4 != 0
                                  ? reader.At(int(random() % unsigned(reader.Count())))
                                  : nullptr;
      const int y = near != nullptr ? (random() % 2 == 0 ? near->m_yMax : near->m_yMin) +
                                          int(random() % 60) - 30
                                    : int(random() % 3000);
      hit.m_yMin = y;
      hit.m_yMax = y + (random() % 10 == 0 ? int(random() % 40) - 20 : 0);
      hit.m_xMin = near != nullptr ? near->m_xMin + int(random() % 40) - 20 : int(random() % 600);
      hit.m_xMax = hit.m_xMin + 10 + int(random() % 200);
      const int slope = random() % 5 == 0 ? 256 : 0;
      const int maskWidth = 1280;
      int expected = -1;
      int xMin = 0;
      int xMax = 0;
      for (int i = 0; i < reader.Count() && expected < 0; ++i) {
        const CKVBSerie& s = *reader.At(i);
        const int reach = s.SymbolWidth() / 8;
        const int below = hit.m_yMin - s.m_yMax;
        const int above = s.m_yMin - hit.m_yMax;
        const int hitMin = s.m_mirrored != 0 ? maskWidth - hit.m_xMax : hit.m_xMin;
        const int hitMax = s.m_mirrored != 0 ? maskWidth - hit.m_xMin : hit.m_xMax;
        if (s.HasSameCodes(&hit) && s.m_direction == hit.m_direction && s.m_type == hit.m_type &&
            s.m_slope == slope &&
            ((below >= 0 && below < reach) || (above >= 0 && above < reach)) &&
            hitMin < s.m_xMax && s.m_xMin < hitMax) {
          expected = i;
          xMin = hitMin;
          xMax = hitMax;
        }
      }
      const int count = reader.Count();
      CKVBSerie before;
      before.CopyFrom(expected >= 0 ? reader.At(expected) : &hit);
      const int hits = expected >= 0 ? reader.At(expected)->m_hits : 0;
      reader.AddPdf417Hit(&hit, slope, 10, maskWidth);
      if (expected < 0) {
        ASSERT_EQ(reader.Count(), count + 1) << n;
        continue;
      }
      ASSERT_EQ(reader.Count(), count) << n;
      const CKVBSerie& s = *reader.At(expected);
      ASSERT_EQ(s.m_hits, hits + 1) << n;
      EXPECT_EQ(s.m_yMin, std::min(before.m_yMin, hit.m_yMin)) << n;
      EXPECT_EQ(s.m_yMax, std::max(before.m_yMax, hit.m_yMax)) << n;
      EXPECT_EQ(s.m_xMin, std::min(before.m_xMin, xMin)) << n;
      EXPECT_EQ(s.m_xMax, std::max(before.m_xMax, xMax)) << n;
      ++grown;
      // Now and then a series is mirrored, as a merge does.
      if (random() % 10 == 0) reader.At(expected)->Mirror(maskWidth);
    }
  }
  EXPECT_GT(grown, 2000);
}

// A hit of the kind a decoder hands to the scan.
std::unique_ptr<CKVBSerie> Hit(uint32_t direction, int xMin, int xMax, int row,
                               const char16_t* text = u"X") {
  auto hit = std::make_unique<CKVBSerie>();
  hit->m_type = 0x40;
  hit->m_direction = direction;
  hit->m_xMin = xMin;
  hit->m_xMax = xMax;
  hit->m_yMin = hit->m_yMax = row;
  hit->SetText(text);
  SeriesReader::SetSymbols(*hit, 14, 1);
  return hit;
}

TEST(AddLinearHit, HitsOfAMirroredSeriesAreMirroredBeforeTheyGrowIt) {
  // A reversed series at x 250-450 of a 640-wide image, already mirrored
  // back: the next hit arrives at 190-390 in the frame of the reversed line.
  SeriesReader reader;
  CKVBSerie* serie = reader.Add(0x40, 250, 450, 10, 20, 5);
  serie->m_direction = 2;
  serie->m_mirrored = 1;
  serie->SetText(u"X");
  reader.AddLinearHit(Hit(2, 190, 390, 21).get(), 0, 10, 0, 640);
  ASSERT_EQ(reader.Count(), 1);
  EXPECT_EQ(serie->m_hits, 6);
  EXPECT_EQ(serie->m_xMin, 250);
  EXPECT_EQ(serie->m_xMax, 450);
  EXPECT_EQ(serie->m_yMax, 21);
  // On a widened mask the hit is halved first: 380-780 of 1280.
  reader.AddLinearHit(Hit(2, 380, 780, 22).get(), 0, 10, 1, 1280);
  ASSERT_EQ(reader.Count(), 1);
  EXPECT_EQ(serie->m_hits, 7);
  EXPECT_EQ(serie->m_xMin, 250);
  EXPECT_EQ(serie->m_xMax, 450);
}

TEST(AddLinearHit, StartsANewSeriesUnlessAllAgree) {
  SeriesReader reader;
  reader.AddLinearHit(Hit(1, 400, 1200, 10).get(), 0, 10, 1, 2000);
  ASSERT_EQ(reader.Count(), 1);
  EXPECT_EQ(reader.At(0)->m_xMin, 200);  // halved
  EXPECT_EQ(reader.At(0)->m_xMax, 600);
  EXPECT_EQ(reader.At(0)->m_hits, 0);
  EXPECT_EQ(reader.At(0)->m_shift, 10);

  struct Case {
    std::unique_ptr<CKVBSerie> hit;
    int slope;
    int series;
  };
  // The series: rows 10-10, x 200-600, symbol width 14 (tolerance 7).
  std::vector<Case> cases;
  cases.push_back({Hit(1, 400, 1200, 16), 0, 1});
  cases.push_back({Hit(1, 400, 1200, 24), 0, 2});  // 24 - 16 is not below 7
  cases.push_back({Hit(2, 400, 1200, 17), 0, 3});  // other direction
  cases.push_back({Hit(1, 400, 1200, 17, u"Y"), 0, 4});
  cases.push_back({Hit(1, 1210, 1600, 17), 0, 5});  // columns apart
  cases.push_back({Hit(1, 400, 1200, 17), 128, 6});  // other slope
  for (Case& c : cases) {
    reader.AddLinearHit(c.hit.get(), c.slope, 10, 1, 2000);
    EXPECT_EQ(reader.Count(), c.series);
  }
  EXPECT_EQ(reader.At(0)->m_hits, 1);
  EXPECT_EQ(reader.At(0)->m_yMax, 16);
  EXPECT_EQ(reader.At(5)->m_slope, 256);  // a widened mask's slope, doubled
}

TEST(AddLinearHit, ContinuesTheFirstAgreeingSeriesOfTheListWhereverItLies) {
  struct Series {
    int row, symbolWidth;
  };
  struct Case {
    const char* what;
    std::vector<Series> series;  // x 200-600, 0 hits each
    std::vector<int> hitRows;    // hits at x 200-600
    int count;                   // series at the end
    std::vector<int> hits;       // hits of the first series
  };
  const Case cases[] = {
      // The first series grows row by row into the band of rows of the
      // second; the last hit is near both and goes to the first.
      {"first of two", {{0, 14}, {40, 14}}, {5, 11, 17, 23, 29, 35}, 2, {6, 0}},
      {"rows above the mask", {{-40, 14}}, {-36, -31}, 1, {2}},
      // A tolerance wider than the index's bands reach.
      {"wide symbol", {{0, 1 << 28}}, {1000000, -1000000}, 1, {2}},
      {"beyond the tolerance", {{0, 14}}, {7, 14}, 3, {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SeriesReader reader;
    for (const Series& s : c.series) {
      CKVBSerie* serie = reader.Add(0x40, 200, 600, s.row, s.row, 0);
      SeriesReader::SetSymbols(*serie, s.symbolWidth, 1);
      serie->SetText(u"X");
    }
    for (int row : c.hitRows) {
      reader.AddLinearHit(Hit(1, 200, 600, row).get(), 0, 10, 0, 640);
    }
    ASSERT_EQ(reader.Count(), c.count);
    for (size_t i = 0; i < c.hits.size(); ++i) {
      EXPECT_EQ(reader.At(int(i))->m_hits, c.hits[i]) << i;
    }
  }
}

TEST(AddLinearHit, FindsItsSeriesAfterAMergeShortenedTheList) {
  SeriesReader reader;
  reader.Add(0x40, 200, 600, 0, 0, 0)->SetText(u"X");  // unconfirmed: dropped
  CKVBSerie* kept = reader.Add(0x40, 200, 600, 100, 100, 10);
  kept->SetText(u"X");
  reader.AddLinearHit(Hit(1, 200, 600, 50).get(), 0, 10, 0, 640);  // a third series
  ASSERT_EQ(reader.MergeSeries(&MaskOfWidth(640), 1), 1);
  reader.AddLinearHit(Hit(1, 200, 600, 104).get(), 0, 10, 0, 640);
  ASSERT_EQ(reader.Count(), 1);
  EXPECT_EQ(kept->m_hits, 11);
  EXPECT_EQ(kept->m_yMax, 104);
}

// A binary mask with an EAN-13 symbol whose bars span rows top .. bottom.
void DrawBars(CW3CRGrayMask& mask, const std::string& modules, int x0, int top, int bottom) {
  for (int y = top; y <= bottom; ++y) {
    for (size_t m = 0; m < modules.size(); ++m) {
      if (modules[m] == '1') {
        mask.SetPixel(x0 + 2 * int(m), y, 0);
        mask.SetPixel(x0 + 2 * int(m) + 1, y, 0);
      }
    }
  }
}

const std::string kEanModules = testruns::Ean13Modules("4006381333931");

TEST(ScanLinearCodes, TakesEveryRowStepUntilAHitThenEveryRowWithAStepBack) {
  struct Case {
    int top, bottom;
    int yMin, yMax, hits;
  };
  const Case cases[] = {
      // Rows 0, 4, 8 find nothing, 12 hits; back to 10, then every row (12
      // once more) to 30; 31 finds nothing.
      {10, 30, 10, 30, 21},
      // A first hit on row 4 does not step back: rows 4, 5, ..., 9.
      {3, 9, 4, 9, 5},
  };
  for (const Case& c : cases) {
    CW3CRGrayMask mask;
    testmasks::Blank(mask, 260, 60);
    DrawBars(mask, kEanModules, 30, c.top, c.bottom);
    SeriesReader reader;
    reader.ScanLinearCodes(&mask, 1, 0);
    ASSERT_EQ(reader.Count(), 1);
    EXPECT_EQ(reader.At(0)->m_yMin, c.yMin);
    EXPECT_EQ(reader.At(0)->m_yMax, c.yMax);
    EXPECT_EQ(reader.At(0)->m_hits, c.hits);
    EXPECT_EQ(reader.At(0)->m_xMin, 30);
    EXPECT_EQ(reader.At(0)->m_xMax, 30 + 2 * 95);
  }
}

TEST(ScanLinearCodes, ReadsReversedLinesFromTheMirroredRuns) {
  CW3CRGrayMask mask;
  testmasks::Blank(mask, 260, 40);
  const std::string reversed(kEanModules.rbegin(), kEanModules.rend());
  DrawBars(mask, reversed, 40, 0, 39);
  SeriesReader reader;
  reader.SetDoubleWidth(0);  // the mask is the image itself
  reader.ScanLinearCodes(&mask, 1, 0);
  EXPECT_EQ(reader.Count(), 0);
  reader.ScanLinearCodes(&mask, 2, 0);
  ASSERT_EQ(reader.Count(), 1);
  const CKVBSerie* serie = reader.At(0);
  EXPECT_EQ(serie->m_direction, 2u);
  EXPECT_EQ(std::u16string(serie->GetText()), u"4006381333931");
  // Still in the frame of the reversed line: 260 - 230 + 1 .. 260 - 40 + 1.
  EXPECT_EQ(serie->m_xMin, 31);
  EXPECT_EQ(serie->m_xMax, 221);
  reader.MergeSeries(&mask, 1);
  EXPECT_EQ(serie->m_xMin, 39);
  EXPECT_EQ(serie->m_xMax, 229);
}

TEST(ScanLinearCodes, ALineRepeatingTheLinesBeforeItGivesTheHitsThatReadingItGives) {
  // The same symbols twice: once on rows that repeat each other, so that
  // lines take the hits of the line before them, and once with a dot beside
  // the symbols that moves from row to row, so that every line is read.
  // EAN-13 on rows 5-80, Code 128 on rows 20-70 and a PDF417 start pattern
  // on rows 30-60, so that the runs change within the symbols' rows.
  const std::string code128 = linearfixtures::Find("c128-text").modules;
  ASSERT_FALSE(code128.empty());
  // A PDF417 start pattern and the first bar of the row indicator behind it.
  const std::string pdf417Start = "1111111101010100011";
  const auto draw = [&](CW3CRGrayMask& mask) {
    testmasks::Blank(mask, 800, 90);
    DrawBars(mask, kEanModules, 30, 5, 80);
    DrawBars(mask, code128, 260, 20, 70);
    DrawBars(mask, pdf417Start, 600, 30, 60);
  };
  CW3CRGrayMask repeating;
  draw(repeating);
  CW3CRGrayMask distinct;
  draw(distinct);
  for (int y = 0; y < distinct.GetHeight(); ++y) distinct.SetPixel(700 + 10 * (y % 3), y, 0);

  SeriesReader repeated;
  SeriesReader read;
  for (SeriesReader* reader : {&repeated, &read}) {
    reader->SetInputTypes(0xFFFFFF);
    reader->SetDoubleWidth(0);
  }
  repeated.ScanLinearCodes(&repeating, 3, 0);
  read.ScanLinearCodes(&distinct, 3, 0);
  ASSERT_EQ(repeated.Count(), read.Count());
  std::set<std::u16string> texts;
  for (int i = 0; i < read.Count(); ++i) {
    SCOPED_TRACE(i);
    const CKVBSerie& a = *repeated.At(i);
    const CKVBSerie& b = *read.At(i);
    texts.insert(b.GetText());
    EXPECT_EQ(a.m_type, b.m_type);
    EXPECT_EQ(std::u16string(a.GetText()), std::u16string(b.GetText()));
    EXPECT_EQ(a.m_direction, b.m_direction);
    EXPECT_EQ(a.m_hits, b.m_hits);
    EXPECT_EQ(a.m_xMin, b.m_xMin);
    EXPECT_EQ(a.m_xMax, b.m_xMax);
    EXPECT_EQ(a.m_yMin, b.m_yMin);
    EXPECT_EQ(a.m_yMax, b.m_yMax);
    ASSERT_EQ(a.m_symbols.GetCount(), b.m_symbols.GetCount());
    for (int k = 0; k < a.m_symbols.GetCount(); ++k) {
      EXPECT_EQ(a.GetSymbolCode(k), b.GetSymbolCode(k)) << k;
    }
  }
  EXPECT_TRUE(texts.count(u"4006381333931"));
  EXPECT_TRUE(texts.count(u"S"));
  EXPECT_TRUE(texts.count(u"Code128-Test!"));

}

TEST(ScanLinearCodes, TheLinesOfALaterScanTakeNothingFromTheLastLineOfAnEarlierOne) {
  // Bars down to the last row: the scan ends on a line whose hit was kept.
  CW3CRGrayMask bars;
  testmasks::Blank(bars, 260, 40);
  DrawBars(bars, kEanModules, 30, 0, 39);
  CW3CRGrayMask blank;
  testmasks::Blank(blank, 260, 2000);
  SeriesReader reader;
  reader.ScanLinearCodes(&bars, 1, 0);
  ASSERT_EQ(reader.Count(), 1);
  const int hits = reader.At(0)->m_hits;
  // Every line of the blank mask repeats the one before it.
  reader.ScanLinearCodes(&blank, 1, 0);
  EXPECT_EQ(reader.Count(), 1);
  EXPECT_EQ(reader.At(0)->m_hits, hits);
}

TEST(ScanLinearCodes, NoDirectionOrNoDarkPixelFindsNothing) {
  CW3CRGrayMask mask;
  testmasks::Blank(mask, 260, 40);
  SeriesReader reader;
  reader.ScanLinearCodes(&mask, 15, 0);
  EXPECT_EQ(reader.Count(), 0);
  DrawBars(mask, kEanModules, 30, 0, 39);
  reader.ScanLinearCodes(&mask, 0, 0);
  EXPECT_EQ(reader.Count(), 0);
  reader.ScanLinearCodes(nullptr, 1, 0);
  EXPECT_EQ(reader.Count(), 0);
}

TEST(RefineSeries, FollowsTheBarsUntilARowNoLongerSpansTheSymbol) {
  CW3CRGrayMask grey;
  testmasks::Blank(grey, 260, 60, 200);
  DrawBars(grey, kEanModules, 30, 0, 40);
  // Above row 0 nothing; below the bars, rows 41-45 dark only in the middle.
  for (int y = 41; y <= 45; ++y) {
    for (int x = 100; x <= 150; ++x) grey.SetPixel(x, y, 20);
  }
  SeriesReader reader;
  CKVBSerie* serie = reader.Add(0x40, 30, 219, 10, 20);
  EXPECT_EQ(reader.RefineSeries(&grey, &grey), 1);
  EXPECT_EQ(serie->m_yMin, 10);  // the bars run off the top: unchanged
  EXPECT_EQ(serie->m_yMax, 41);  // the first row that does not continue them

  // A dark middle above the bars stops the upward growth in the same way.
  for (int y = 0; y <= 4; ++y) {
    for (int x = 30; x <= 219; ++x) grey.SetPixel(x, y, 200);
    for (int x = 100; x <= 150; ++x) grey.SetPixel(x, y, 20);
  }
  serie->m_yMin = 10;
  serie->m_yMax = 20;
  reader.RefineSeries(&grey, &grey);
  EXPECT_EQ(serie->m_yMin, 4);
  EXPECT_EQ(serie->m_yMax, 41);
}

TEST(RestoreOrientation, BringsVerticalSeriesBackToTheStepsMask) {
  // The turned mask of a 640 x 480 image is 480 x 640; widened, 960 x 640.
  CW3CRGrayMask work;
  work.Create(960, 640);
  SeriesReader reader;
  CKVBSerie* down = reader.Add(0x40, 100, 200, 30, 40);
  down->m_direction = 4;
  CKVBSerie* up = reader.Add(0x40, 100, 200, 30, 40);
  up->m_direction = 8;
  CKVBSerie* across = reader.Add(0x40, 100, 200, 30, 40);
  across->m_direction = 2;
  reader.RestoreOrientation(&work);
  EXPECT_EQ(down->m_xMin, 600);
  EXPECT_EQ(down->m_xMax, 610);
  EXPECT_EQ(down->m_yMin, 100);
  EXPECT_EQ(down->m_yMax, 200);
  // Mirrored within 480 first: 280-380 becomes its rows.
  EXPECT_EQ(up->m_yMin, 280);
  EXPECT_EQ(up->m_yMax, 380);
  EXPECT_EQ(up->m_xMin, 600);
  EXPECT_EQ(across->m_xMin, 280);
  EXPECT_EQ(across->m_yMin, 30);
}

TEST(RemoveDuplicateSeries, DropsLaterCopiesFoundAtAnotherSlope) {
  struct Case {
    uint32_t type;
    int slopeB;
    int xMinB;
    const char16_t* textB;
    int left;
  };
  const Case cases[] = {
      {0x10000, 255, 150, u"T", 1},
      {0x40, 255, 150, u"T", 1},
      {0x40, 0, 150, u"T", 2},         // same slope: left to the merges
      {0x10000, 0, 150, u"T", 1},      // no merge sees Intelligent Mail series
      {0x10000, 255, 301, u"T", 2},    // apart
      {0x10000, 255, 150, u"U", 2},
      {0x40000, 255, 150, u"T", 2},    // PDF417 is paired elsewhere
  };
  for (const Case& c : cases) {
    SeriesReader reader;
    CKVBSerie* a = reader.Add(c.type, 100, 300, 10, 20);
    a->SetText(u"T");
    CKVBSerie* b = reader.Add(c.type, c.xMinB, 400, 15, 25);
    b->SetText(c.textB);
    b->m_slope = c.slopeB;
    reader.RemoveDuplicateSeries();
    EXPECT_EQ(reader.Count(), c.left);
    EXPECT_EQ(reader.At(0), a);
  }
}

TEST(RemoveDuplicateSeries, RemovesAsEveryPairOfTheListComparedInOrder) {
  // Random lists against the walk over every pair: a later series of the
  // same type and text whose box meets an earlier one's goes when their
  // slopes differ (any slopes for Intelligent Mail); PDF417 and QR series
  // remove none.
  const auto meet = [](int min1, int max1, int min2, int max2) {
    return max1 >= min2 && max2 >= min1;
  };
  std::mt19937 random(23);
  const uint32_t types[] = {0x40, 0x2, 0x10000, 0x40000, 0x80000};
  const char16_t* const texts[] = {u"12", u"34"};
  int removed = 0;
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    SeriesReader indexed;
    SeriesReader byPairs;
    const int n = 1 + int(random() % 150);
    const int area = 100 + int(random() % 3000);
    for (int k = 0; k < n; ++k) {
      const uint32_t type = types[random() % 5];
      const int x = int(random() % unsigned(area));
      const int y = int(random() % unsigned(area));
      const int w = random() % 20 == 0 ? int(random() % 20000) - 50 : int(random() % 300);
      const int h = random() % 20 == 0 ? int(random() % 20000) - 50 : int(random() % 100);
      const int slope = int(random() % 3) * 100;
      const char16_t* text = texts[random() % 2];
      for (SeriesReader* reader : {&indexed, &byPairs}) {
        CKVBSerie* s = reader->Add(type, x, x + w, y, y + h);
        s->SetText(text);
        s->m_slope = slope;
        const uint8_t tag[2] = {uint8_t(k), uint8_t(k >> 8)};
        s->m_bytes.Append(tag, sizeof(tag));
      }
    }
    indexed.RemoveDuplicateSeries();
    for (int i = 0; i < byPairs.Count(); ++i) {
      const CKVBSerie* a = byPairs.At(i);
      if (a->m_type == 0x40000 || a->m_type == 0x80000) continue;
      for (int j = i + 1; j < byPairs.Count();) {
        const CKVBSerie* b = byPairs.At(j);
        if (b->m_type == a->m_type && std::u16string(a->GetText()) == b->GetText() &&
            (a->m_type == 0x10000 || a->m_slope != b->m_slope) &&
            meet(a->m_xMin, a->m_xMax, b->m_xMin, b->m_xMax) &&
            meet(a->m_yMin, a->m_yMax, b->m_yMin, b->m_yMax)) {
          byPairs.Remove(j);
        } else {
          ++j;
        }
      }
    }
    ASSERT_EQ(indexed.Count(), byPairs.Count());
    removed += n - indexed.Count();
    for (int k = 0; k < indexed.Count(); ++k) {
      ASSERT_EQ(std::memcmp(indexed.At(k)->m_bytes.GetData(), byPairs.At(k)->m_bytes.GetData(), 2),
                0)
          << k;
    }
  }
  EXPECT_GT(removed, 1000);
}

TEST(WalkLine, EveryCallMovesOnEvenWhenTheDecoderPointsBack) {
  struct Case {
    int nextOffset;  // what the decoder reports, relative to its start
    bool hits;
    bool resumeAtNext;  // go on from next itself after a hit
  };
  const Case cases[] = {{-3, false, false}, {-1, false, false}, {0, true, true},
                        {-5, true, true},   {2, false, false},  {0, false, false}};
  for (const Case& c : cases) {
    std::vector<int> starts;
    WalkLine(
        10,
        [&](int start, int* next) {
          starts.push_back(start);
          *next = start + c.nextOffset;
          return c.hits ? 1 : 0;
        },
        [&](int next) { return c.resumeAtNext ? next : next + 1; });
    ASSERT_FALSE(starts.empty());
    EXPECT_LE(starts.size(), 10u);
    for (size_t k = 1; k < starts.size(); ++k) EXPECT_GT(starts[k], starts[k - 1]);
  }
}

}  // namespace
