// The finder index against the comparison of every candidate with every
// other: on random candidate lists it must give exactly the partners, the
// finders between two centres, the third finders and so the triples that
// the full comparison gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "CKVBQrCode.h"
#include "CKVBQrFinderIndex.h"
#include "MaskFixtures.h"
#include "QrTestReader.h"

namespace {

bool IsQr(const CKVBSerie* s) { return s != nullptr && s->m_type == KVB_QR_TYPE; }

// Whether the line from p to q meets the box [left, right] x [top, bottom]:
// the part of the line's parameter range 0 .. 1 inside both slabs of the
// box is not empty. Fractions are compared by cross-multiplying.
bool LineMeetsBoxByClipping(POINT p, POINT q, int64_t left, int64_t top, int64_t right,
                            int64_t bottom) {
  // The kept range [lo, hi] as fractions with positive denominators.
  int64_t loN = 0, loD = 1, hiN = 1, hiD = 1;
  const auto clip = [&](int64_t from, int64_t delta, int64_t min, int64_t max) {
    if (delta == 0) {
      return from >= min && from <= max;
    }
    int64_t enterN = min - from, leaveN = max - from, d = delta;
    if (d < 0) {
      std::swap(enterN, leaveN);
      enterN = -enterN;
      leaveN = -leaveN;
      d = -d;
    }
    if (enterN * loD > loN * d) {
      loN = enterN;
      loD = d;
    }
    if (leaveN * hiD < hiN * d) {
      hiN = leaveN;
      hiD = d;
    }
    return true;
  };
  if (!clip(p.x, int64_t(q.x) - p.x, left, right) || !clip(p.y, int64_t(q.y) - p.y, top, bottom)) {
    return false;
  }
  return loN * hiD <= hiN * loD;
}

struct Box {
  int64_t left, top, right, bottom;
};

Box BoxOf(const CKVBSerie& s) {
  return Box{std::min(s.m_xMin, s.m_xMax), std::min(s.m_yMin, s.m_yMax),
             std::max(s.m_xMin, s.m_xMax), std::max(s.m_yMin, s.m_yMax)};
}

bool Overlap(const Box& a, const Box& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

// The longer side of a box and whether it is about square: the shorter
// side at least two thirds of it.
int64_t LongerSide(const Box& b) { return std::max(b.right - b.left, b.bottom - b.top); }
bool AboutSquare(const Box& b) {
  return 3 * std::min(b.right - b.left, b.bottom - b.top) >= 2 * LongerSide(b);
}

// Every candidate compared with the two: some other QR candidate's box,
// about square and of about their size (its longer side from two thirds of
// their shorter to one and a half times their longer), meets their centre
// line and neither of their boxes.
bool FinderBetweenByComparison(CWObjArray<CKVBSerie>& list, int a, int b) {
  const POINT p = CKVBQrFinderIndex::Centre(*list.GetAt(a));
  const POINT q = CKVBQrFinderIndex::Centre(*list.GetAt(b));
  for (int i = 0; i < list.GetCount(); ++i) {
    const CKVBSerie* s = list.GetAt(i);
    if (i == a || i == b || !IsQr(s)) continue;
    const Box box = BoxOf(*s);
    const int64_t sideA = LongerSide(BoxOf(*list.GetAt(a)));
    const int64_t sideB = LongerSide(BoxOf(*list.GetAt(b)));
    const double side = double(LongerSide(box));
    const bool alike = AboutSquare(box) && side <= 1.5 * double(std::max(sideA, sideB)) &&
                       side >= double(std::min(sideA, sideB)) * 2 / 3;
    if (alike && LineMeetsBoxByClipping(p, q, box.left, box.top, box.right, box.bottom) &&
        !Overlap(box, BoxOf(*list.GetAt(a))) && !Overlap(box, BoxOf(*list.GetAt(b)))) {
      return true;
    }
  }
  return false;
}

// The boxes of two candidates, for a failure's message.
std::string BoxesOf(CWObjArray<CKVBSerie>& list, int a, int b) {
  std::string text;
  for (const int i : {a, b}) {
    const CKVBSerie* s = list.GetAt(i);
    text += " [" + std::to_string(s->m_xMin) + ", " + std::to_string(s->m_yMin) + ", " +
            std::to_string(s->m_xMax) + ", " + std::to_string(s->m_yMax) + "]";
  }
  return text;
}

// A triple as the search makes it: its sources and its corner's box.
using Triple = std::tuple<const CKVBSerie*, const CKVBSerie*, const CKVBSerie*, int, int, int>;

Triple Of(const CKVBQrCodeFinder& t) {
  return {t.m_sources[0], t.m_sources[1], t.m_sources[2], t.m_corner.m_xMin, t.m_firstLeg.m_xMin,
          t.m_secondLeg.m_xMin};
}

// The triples of every candidate by comparing each pair of candidates with
// every other candidate.
std::vector<Triple> TriplesByComparison(const CW3CRGrayMask& mask, CWObjArray<CKVBSerie>& list,
                                        const std::vector<bool>& used) {
  std::vector<Triple> triples;
  CKVB2dBarcode line;
  for (int k = 0; k < list.GetCount(); ++k) {
    CKVBSerie* s1 = list.GetAt(k);
    if (!IsQr(s1) || used[size_t(k)]) continue;
    const RECT box{s1->m_xMin, s1->m_yMin, s1->m_xMax, s1->m_yMax};
    line.m_threshold = uint8_t(std::clamp(mask.IterativeThreshold(&box), 0, 255));
    const POINT c1 = CKVBQrFinderIndex::Centre(*s1);
    for (int j = k + 1; j < list.GetCount(); ++j) {
      CKVBSerie* s2 = list.GetAt(j);
      if (!IsQr(s2) || used[size_t(j)] || !CKVBQrFinderIndex::IsWithinReach(*s1, *s2) ||
          FinderBetweenByComparison(list, k, j)) {
        continue;
      }
      const POINT c2 = CKVBQrFinderIndex::Centre(*s2);
      line.ExtractLineRuns(&mask, c1.x, c1.y, c2.x, c2.y, line.m_runs, nullptr);
      if (line.m_runs.GetCount() < 7 || line.m_runs.GetCount() > 176) continue;
      const int dx = c2.x - c1.x, dy = c2.y - c1.y;
      const POINT places[4] = {
          {c1.x + dy, c1.y - dx}, {c1.x - dy, c1.y + dx}, {c2.x + dy, c2.y - dx}, {c2.x - dy, c2.y + dx}};
      for (int t = 0; t < list.GetCount(); ++t) {
        CKVBSerie* s3 = list.GetAt(t);
        if (!IsQr(s3) || t == k || t == j) continue;
        for (int place = 0; place < 4; ++place) {
          if (!CKVBQrFinderIndex::HoldsInWidenedBox(*s3, places[place])) continue;
          CKVBSerie* const roles[4][3] = {{s1, s2, s3}, {s1, s3, s2}, {s2, s3, s1}, {s2, s1, s3}};
          triples.emplace_back(s1, s2, s3, roles[place][0]->m_xMin, roles[place][1]->m_xMin,
                               roles[place][2]->m_xMin);
          break;
        }
      }
    }
  }
  return triples;
}

// A random candidate list: boxes of random sizes scattered or on a lattice
// (so that places fall on boxes and lines run through them), a few boxes
// of other series between them, now and then a box far larger than the
// picture; and a mask of random dark pixels that the centre lines cross.
struct Scene {
  CW3CRGrayMask mask;
  QrTestReader reader;
  std::vector<bool> used;
};

void MakeScene(std::mt19937& random, Scene& scene) {
  const int side = 400;
  std::vector<uint8_t> pixels(size_t(side) * side, 230);
  const int density = std::uniform_int_distribution<int>(0, 30)(random);
  for (uint8_t& p : pixels) {
    if (std::uniform_int_distribution<int>(0, 99)(random) < density) p = 20;
  }
  LoadMask(scene.mask, side, side, pixels);
  const bool lattice = random() % 2 == 0;
  const int pitch = std::uniform_int_distribution<int>(12, 60)(random);
  const int count = std::uniform_int_distribution<int>(3, 70)(random);
  std::uniform_int_distribution<int> place(-20, side + 20);
  for (int i = 0; i < count; ++i) {
    const int w = std::uniform_int_distribution<int>(0, 3)(random) == 0
                      ? std::uniform_int_distribution<int>(0, 6)(random)
                      : std::uniform_int_distribution<int>(5, 40)(random);
    const int h = std::max(0, w + std::uniform_int_distribution<int>(-4, 4)(random));
    int x = place(random), y = place(random);
    if (lattice) {
      x = x / pitch * pitch;
      y = y / pitch * pitch;
    }
    if (random() % 8 == 0) {
      scene.reader.AddSerie();  // another type's series between the finders
    }
    scene.reader.AddCandidate(x, y, x + w, y + h);
  }
  if (random() % 4 == 0) {
    scene.reader.AddCandidate(-3000, -1000, 3500, 4200);
  }
  scene.used.assign(size_t(scene.reader.Candidates().GetCount()), false);
  for (size_t i = 0; i < scene.used.size(); ++i) {
    scene.used[i] = random() % 10 == 0;
  }
}

TEST(CKVBQrFinderIndex, QueriesEqualTheFullComparison) {
  std::mt19937 random(41);
  for (int round = 0; round < 100; ++round) {
    Scene scene;
    MakeScene(random, scene);
    CWObjArray<CKVBSerie>& list = scene.reader.Candidates();
    CKVBQrFinderIndex finders;
    finders.Build(list);
    for (int i = 0; i < list.GetCount(); ++i) {
      if (scene.used[size_t(i)]) finders.MarkUsed(list.GetAt(i));
    }
    for (int a = 0; a < list.GetCount(); ++a) {
      const CKVBSerie* s = list.GetAt(a);
      EXPECT_EQ(finders.IsUsed(s), IsQr(s) && scene.used[size_t(a)]) << round << " " << a;
      std::vector<int> expected;
      for (int b = a + 1; IsQr(s) && b < list.GetCount(); ++b) {
        if (IsQr(list.GetAt(b)) && !scene.used[size_t(b)] &&
            CKVBQrFinderIndex::IsWithinReach(*s, *list.GetAt(b))) {
          expected.push_back(b);
        }
      }
      std::vector<int> partners;
      finders.Partners(a, partners);
      EXPECT_EQ(partners, expected) << "round " << round << ", candidate " << a;
      for (int b = 0; IsQr(s) && b < list.GetCount(); ++b) {
        if (b == a || !IsQr(list.GetAt(b))) continue;
        EXPECT_EQ(finders.HasFinderBetween(a, b), FinderBetweenByComparison(list, a, b))
            << "round " << round << ", candidates " << a << " and " << b << BoxesOf(list, a, b);
      }
    }
    for (int trial = 0; trial < 20 && list.GetCount() >= 2; ++trial) {
      std::uniform_int_distribution<int> anywhere(-60, 460);
      const POINT points[2] = {{anywhere(random), anywhere(random)}, {anywhere(random), anywhere(random)}};
      const int a = int(random() % unsigned(list.GetCount()));
      const int b = int(random() % unsigned(list.GetCount()));
      std::vector<int> expected;
      for (int t = 0; t < list.GetCount(); ++t) {
        const CKVBSerie* s = list.GetAt(t);
        if (t != a && t != b && IsQr(s) &&
            (CKVBQrFinderIndex::HoldsInWidenedBox(*s, points[0]) ||
             CKVBQrFinderIndex::HoldsInWidenedBox(*s, points[1]))) {
          expected.push_back(t);
        }
      }
      std::vector<int> thirds;
      finders.ThirdsAt(points, 2, a, b, thirds);
      EXPECT_EQ(thirds, expected) << "round " << round;
    }
  }
}

TEST(CKVBQrFinderIndex, TriplesEqualTheFullComparison) {
  std::mt19937 random(4141);
  int found = 0;
  for (int round = 0; round < 100; ++round) {
    Scene scene;
    MakeScene(random, scene);
    CWObjArray<CKVBSerie>& list = scene.reader.Candidates();
    CKVBQrFinderIndex finders;
    finders.Build(list);
    for (int i = 0; i < list.GetCount(); ++i) {
      if (scene.used[size_t(i)]) finders.MarkUsed(list.GetAt(i));
    }
    CWObjArray<CKVBQrCodeFinder> triples;
    for (int k = 0; k < list.GetCount(); ++k) {
      CKVBQrCode::FindFinderTriples(&scene.mask, list, finders, k, triples);
    }
    std::vector<Triple> indexed;
    for (int i = 0; i < triples.GetCount(); ++i) indexed.push_back(Of(*triples.GetAt(i)));
    EXPECT_EQ(indexed, TriplesByComparison(scene.mask, list, scene.used)) << "round " << round;
    found += int(indexed.size());
  }
  // The scenes hold triples enough for the comparison to mean something.
  EXPECT_GT(found, 500);
}

TEST(CKVBQrFinderIndex, ReachOfTheLargerBox) {
  QrTestReader reader;
  // Boxes 7 and 14 pixels wide: reaches of 340 and 680 pixels.
  CKVBSerie* small = reader.AddCandidate(0, 0, 7, 7);      // centre (3, 3)
  CKVBSerie* near = reader.AddCandidate(340, 0, 347, 7);   // centre (343, 3)
  CKVBSerie* far = reader.AddCandidate(341, 0, 348, 7);    // centre (344, 3)
  CKVBSerie* large = reader.AddCandidate(676, -4, 690, 10);  // centre (683, 3)
  CKVBSerie* diagonal = reader.AddCandidate(200, 274, 207, 281);  // centre (203, 277)
  EXPECT_TRUE(CKVBQrFinderIndex::IsWithinReach(*small, *near));
  EXPECT_FALSE(CKVBQrFinderIndex::IsWithinReach(*small, *far));
  EXPECT_TRUE(CKVBQrFinderIndex::IsWithinReach(*small, *large));
  EXPECT_TRUE(CKVBQrFinderIndex::IsWithinReach(*large, *small));
  // 200 across and 274 down: 339.2 pixels apart; one row further down,
  // 340.04 pixels.
  EXPECT_TRUE(CKVBQrFinderIndex::IsWithinReach(*small, *diagonal));
  diagonal->m_yMin += 1;
  diagonal->m_yMax += 1;
  EXPECT_FALSE(CKVBQrFinderIndex::IsWithinReach(*small, *diagonal));
}

TEST(CKVBQrFinderIndex, FindersBetweenAndBesideTheLine) {
  struct Case {
    const char* what;
    int xMin, yMin, xMax, yMax;  // the third box; the two lie at (10, 10) and (110, 10)
    bool between;
  };
  const Case cases[] = {
      {"on the line", 50, 0, 70, 20, true},
      {"touching the line from above", 50, -10, 70, 10, true},
      {"one row above the line", 50, -11, 70, 9, false},
      {"overlapping a finder's box", 20, 5, 40, 25, false},
      {"one column beyond a finder's box", 21, 5, 41, 25, true},
      {"beyond the line's end", 121, 0, 141, 20, false},
      // The finders' boxes are 20 pixels a side.
      {"30 pixels a side", 50, 0, 80, 30, true},
      {"31 pixels a side", 50, 0, 81, 31, false},
      {"14 pixels a side", 50, 0, 64, 14, true},
      {"13 pixels a side", 50, 0, 63, 13, false},
      {"20 by 14 pixels", 50, 0, 70, 14, true},
      {"20 by 13 pixels", 50, 0, 70, 13, false},
  };
  for (const Case& c : cases) {
    QrTestReader reader;
    reader.AddCandidate(0, 0, 20, 20);
    reader.AddCandidate(100, 0, 120, 20);
    reader.AddCandidate(c.xMin, c.yMin, c.xMax, c.yMax);
    CKVBQrFinderIndex finders;
    finders.Build(reader.Candidates());
    EXPECT_EQ(finders.HasFinderBetween(0, 1), c.between) << c.what;
    EXPECT_EQ(finders.HasFinderBetween(1, 0), c.between) << c.what;
  }
}

}  // namespace
