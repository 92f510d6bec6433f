// QR Code decoder: the module grid measured from a finder triple (finder
// centres, timing patterns, finder diagonals, version and module steps).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "CKVBQrCode.h"

namespace {

POINT Pt(int64_t x, int64_t y) {
  POINT p;
  p.x = static_cast<int32_t>(x);
  p.y = static_cast<int32_t>(y);
  return p;
}

POINT Centre(const CKVBSerie& s) { return Pt((s.m_xMin + s.m_xMax) / 2, (s.m_yMin + s.m_yMax) / 2); }

// The point of a cut line at sample offset o: start + trunc(o * step / 1024).
POINT OnLine(POINT start, SKVBStep step, int64_t offset) {
  return Pt(start.x + offset * step.dx / 1024, start.y + offset * step.dy / 1024);
}

// The run the ring points and timing-corner points are taken from: the
// first dark run from index 2 below n / 2 that is at least a quarter of the
// first run long, else n / 2.
int RingRun(const SKVBSegm* runs, int n) {
  if (n / 2 <= 2) {
    return 2;
  }
  const int quarter = runs[0].length / 4;
  for (int k = 2; k < n / 2; ++k) {
    if (runs[k].dark != 0 && runs[k].length >= quarter) {
      return k;
    }
  }
  return n / 2;
}

// The version information words of versions 7 to 40: the version in the
// top 6 bits, then its BCH (18, 6) remainder by x^12 + x^11 + x^10 + x^9 +
// x^8 + x^5 + x^2 + 1.
constexpr uint32_t VersionWord(uint32_t version) {
  uint32_t remainder = version << 12;
  for (int bit = 17; bit >= 12; --bit) {
    if ((remainder >> bit) & 1) {
      remainder ^= 0x1F25u << (bit - 12);
    }
  }
  return (version << 12) | remainder;
}
static_assert(VersionWord(7) == 0x07C94 && VersionWord(40) == 0x28C69);

}  // namespace

// One finder's diagonal: the line from start (the timing corner or a ring
// point) through the finder to one module beyond its outer corner, the
// anchors it gives from `first` on (in steps of `order`), and how each
// point is balanced: run 1, run 2's first and last point, run 3, run 4,
// and the points of the fallback.
struct CKVBQrCode::SDiagonal {
  // Colour and direction of the two walks that balance one point: along
  // the row timing step (a), then along the column timing step (b).
  struct SBalance {
    int darkA, forwardA, darkB, forwardB;
  };
  POINT start;
  POINT outerCorner;  // P: the centre of the finder's outer corner module
  POINT end;          // Q: one module beyond P
  POINT centre;       // the finder's centre
  int first;
  int order;
  SBalance balance[6];
};

void CKVBQrCode::SetThresholdFromFinders(const CW3CRGrayMask* mask,
                                         const CKVBQrCodeFinder* triple) {
  if (mask == nullptr || triple == nullptr) {
    return;
  }
  const CKVBSerie* finders[3] = {&triple->m_corner, &triple->m_firstLeg, &triple->m_secondLeg};
  RECT box{finders[0]->m_xMin, finders[0]->m_yMin, finders[0]->m_xMax, finders[0]->m_yMax};
  for (const CKVBSerie* f : finders) {
    box.left = std::min(box.left, f->m_xMin);
    box.top = std::min(box.top, f->m_yMin);
    box.right = std::max(box.right, f->m_xMax);
    box.bottom = std::max(box.bottom, f->m_yMax);
  }
  m_threshold = uint8_t(std::clamp(mask->IterativeThreshold(&box), 1, 255));
}

void CKVBQrCode::ComputeModuleSteps() {
  if (m_version <= 0) {
    return;
  }
  m_dimension = 4 * m_version + 17;
  const int64_t d = m_dimension - 7;
  m_colStep = {int32_t((int64_t(m_topRight.x) - m_topLeft.x) * 1024 / d),
               int32_t((int64_t(m_topRight.y) - m_topLeft.y) * 1024 / d)};
  m_rowStep = {int32_t((int64_t(m_bottomLeft.x) - m_topLeft.x) * 1024 / d),
               int32_t((int64_t(m_bottomLeft.y) - m_topLeft.y) * 1024 / d)};
}

int CKVBQrCode::MatchVersionBits(const int* samples, int count) {
  if (count < 1 || samples == nullptr) {
    return 7;
  }
  for (uint32_t version = 7; version <= 40; ++version) {
    const uint32_t word = VersionWord(version);
    int differences = 0;
    for (int i = 0; i < count && differences <= 3; ++i) {
      const uint32_t bit = samples[i] == 0 ? 1 : 0;
      differences += bit != ((word >> (i % 32)) & 1) ? 1 : 0;
    }
    if (differences <= 3) {
      return int(version);
    }
  }
  return 0;
}

int CKVBQrCode::ReadVersionInfo(const CW3CRGrayMask* mask) {
  int samples[18];
  // Beside the top-right finder: columns N - 11 .. N - 9 of rows 0 .. 5.
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 3; ++c) {
      samples[r * 3 + c] = SampleModule(mask, m_topRight.x, m_topRight.y, c - 7, r - 3);
    }
  }
  const int version = MatchVersionBits(samples, 18);
  if (version > 0) {
    return version;
  }
  // Beside the bottom-left finder: rows N - 11 .. N - 9 of columns 0 .. 5.
  for (int r = 0; r < 6; ++r) {
    for (int c = 0; c < 3; ++c) {
      samples[r * 3 + c] = SampleModule(mask, m_bottomLeft.x, m_bottomLeft.y, r - 3, c - 7);
    }
  }
  return MatchVersionBits(samples, 18);
}

void CKVBQrCode::SetSymbolRect(const CKVBQrCodeFinder* triple) {
  if (triple == nullptr) {
    return;
  }
  POINT q2;
  GridPoint(m_topLeft, &q2, -3, -3, m_colStep, m_rowStep);
  GridPoint(q2, &q2, m_dimension, m_dimension, m_colStep, m_rowStep);
  RECT r{q2.x, q2.y, q2.x, q2.y};
  for (const CKVBSerie* f : {&triple->m_corner, &triple->m_firstLeg, &triple->m_secondLeg}) {
    r.left = std::min({r.left, f->m_xMin, f->m_xMax});
    r.right = std::max({r.right, f->m_xMin, f->m_xMax});
    r.top = std::min({r.top, f->m_yMin, f->m_yMax});
    r.bottom = std::max({r.bottom, f->m_yMin, f->m_yMax});
  }
  r.left -= m_moduleSize;
  r.top -= m_moduleSize;
  m_symbolRect = r;
}

void CKVBQrCode::ResetGrid() {
  m_topLeft = m_bottomLeft = m_topRight = POINT{};
  m_timingCorner = m_bottomLeftRing = m_topRightRing = POINT{};
  m_diagonalStep = m_rowTimingStep = m_colTimingStep = SKVBStep{};
  std::fill(std::begin(m_finderSizes), std::end(m_finderSizes), 0);
  m_moduleSize = 0;
  std::fill(std::begin(m_colAnchors), std::end(m_colAnchors), POINT{});
  std::fill(std::begin(m_rowAnchors), std::end(m_rowAnchors), POINT{});
  for (auto& row : m_areas) {
    for (SKVBQrGridArea& area : row) {
      std::memset(static_cast<void*>(&area), 0, sizeof(area));
    }
  }
  m_intervalCount = 0;
}

void CKVBQrCode::BuildGrid(const CW3CRGrayMask* mask, const CKVBQrCodeFinder* triple) {
  if (triple == nullptr) {
    return;
  }
  m_direction = triple->m_direction;
  m_topLeft = Centre(triple->m_corner);
  m_bottomLeft = Centre(triple->m_firstLeg);
  m_topRight = Centre(triple->m_secondLeg);
  const CKVBSerie* finders[3] = {&triple->m_corner, &triple->m_firstLeg, &triple->m_secondLeg};
  for (int k = 0; k < 3; ++k) {
    m_finderSizes[2 * k] = finders[k]->m_xMax - finders[k]->m_xMin;
    m_finderSizes[2 * k + 1] = finders[k]->m_yMax - finders[k]->m_yMin;
  }
  STimingLine rowLine;  // toward the top-right finder: the column anchors
  STimingLine colLine;  // toward the bottom-left finder: the row anchors
  if (mask != nullptr && LocateTimingCorner(mask)) {
    rowLine = CountTiming(mask, m_topRightRing, &m_rowTimingStep);
    colLine = CountTiming(mask, m_bottomLeftRing, &m_colTimingStep);
    const STimingLine* chosen = ChooseTimingLine(rowLine, colLine);
    if (chosen != nullptr) {
      m_moduleSize = chosen->moduleSize;
      m_version = (chosen->count - 3) / 4;
    }
  }
  if (m_version > 0) {
    ComputeModuleSteps();
    if (m_version > 6) {
      // A version block read with several wrong bits can match another
      // version: it overrides the count only within one version of it.
      const int version = ReadVersionInfo(mask);
      if (version > 0 && version != m_version && std::abs(version - m_version) <= 1) {
        m_version = version;
        ComputeModuleSteps();
      }
    }
    if (m_version > KVB_QR_MAX_VERSION) {
      // An estimate beyond the largest symbol that no version block
      // corrected: no symbol of that size exists.
      m_version = 0;
      m_dimension = 0;
    }
  }
  if (m_version > 0) {
    // The anchors of both timing patterns and of the finders' diagonals,
    // laid for the dimension of the version.
    const int count = m_dimension - 14;
    if (rowLine.count > 0) {
      LayTimingAnchors(rowLine, count, m_rowTimingStep, &m_secondSteps[0], m_colAnchors);
    }
    if (colLine.count > 0) {
      LayTimingAnchors(colLine, count, m_colTimingStep, &m_secondSteps[1], m_rowAnchors);
    }
    LocateTopLeftDiagonal(mask);
    LocateBottomLeftDiagonal(mask, m_dimension);
    LocateTopRightDiagonal(mask, m_dimension);
  }
  SetSymbolRect(triple);
}

bool CKVBQrCode::LocateTimingCorner(const CW3CRGrayMask* mask) {
  // Ring points on the line between the bottom-left and top-right centres.
  ExtractLineRuns(mask, m_bottomLeft.x, m_bottomLeft.y, m_topRight.x, m_topRight.y, m_runs,
                  &m_diagonalStep);
  int n = m_runs.GetCount();
  if (n < 7) {
    return false;
  }
  const SKVBSegm* runs = m_runs.GetItems();
  auto ringPoint = [&](const SKVBSegm& run) {
    const int64_t offset = 2 * int64_t(run.start) + run.length - 1;
    return Pt(m_bottomLeft.x + offset * m_diagonalStep.dx / 2 / 1024,
              m_bottomLeft.y + offset * m_diagonalStep.dy / 2 / 1024);
  };
  m_bottomLeftRing = ringPoint(runs[RingRun(runs, n)]);
  m_topRightRing = ringPoint(runs[n - 3]);

  // A point on each timing pattern's line: the first dark run of the line
  // from the top-left centre toward each other finder.
  POINT onLine[2];
  const POINT ends[2] = {m_topRight, m_bottomLeft};
  for (int k = 0; k < 2; ++k) {
    SKVBStep step;
    ExtractLineRuns(mask, m_topLeft.x, m_topLeft.y, ends[k].x, ends[k].y, m_runs, &step);
    n = m_runs.GetCount();
    if (n <= 6) {
      return false;
    }
    const SKVBSegm& run = m_runs.GetItems()[RingRun(m_runs.GetItems(), n)];
    onLine[k] = OnLine(m_topLeft, step, run.length / 2 + run.start);
  }
  return IntersectLines(onLine[1], m_topRightRing, onLine[0], m_bottomLeftRing,
                        &m_timingCorner) != 0;
}

CKVBQrCode::STimingLine CKVBQrCode::CountTiming(const CW3CRGrayMask* mask, POINT end,
                                                SKVBStep* lineStep) {
  STimingLine line;
  line.end = end;
  ExtractLineRuns(mask, m_timingCorner.x, m_timingCorner.y, end.x, end.y, m_runs, lineStep);
  const int n = m_runs.GetCount();
  if (n <= 6) {
    return line;
  }
  const SKVBSegm* runs = m_runs.GetItems();
  // Alternating modules from light on; runs up to a quarter of the first
  // run are specks inside a module.
  const int quarter = runs[0].length / 4;
  int expectedDark = 0;
  int count = 0;
  int64_t sum = 0;
  for (int i = 1; i <= n - 2; ++i) {
    if (runs[i].length > quarter && runs[i].dark == expectedDark) {
      ++count;
      sum += runs[i].length;
      expectedDark ^= 1;
    }
  }
  line.count = count;
  if (count > 0) {
    line.moduleSize = int32_t(sum / count);
    // The lengths of the first and of the last timing modules, each the
    // mean of the whole-pixel runs of up to four modules (one per ten
    // modules of the line), 1024-scaled: one run's length is off by up to a
    // pixel, and the anchors' spacing, grown evenly by the difference over
    // the whole line, carries that pixel about count / 16 pixels into the
    // middle anchors. A run more than two pixels from the mean module
    // length is no single module: the ends then measure no change.
    const int k = std::clamp(count / 10, 1, kTimingEndModules);
    int64_t first = 0;
    int64_t last = 0;
    int counted = 0;
    bool modules = true;
    expectedDark = 0;
    for (int i = 1; i <= n - 2; ++i) {
      if (runs[i].length > quarter && runs[i].dark == expectedDark) {
        const bool end = counted < k || counted >= count - k;
        if (end && std::abs(runs[i].length - line.moduleSize) > 2) {
          modules = false;
        }
        if (counted < k) {
          first += runs[i].length;
        }
        if (counted >= count - k) {
          last += runs[i].length;
        }
        ++counted;
        expectedDark ^= 1;
      }
    }
    line.firstRun = int32_t(first * 1024 / k);
    line.lastRun = int32_t(last * 1024 / k);
    line.endModules = k;
    line.endsMeasureModules = modules;
  }
  return line;
}

const CKVBQrCode::STimingLine* CKVBQrCode::ChooseTimingLine(const STimingLine& row,
                                                            const STimingLine& col) const {
  if (row.count <= 0 || col.count <= 0) {
    return row.count > 0 ? &row : (col.count > 0 ? &col : nullptr);
  }
  if (row.count == col.count) {
    return &row;
  }
  // The modules between two finders' centres as their size gives them:
  // a finder is 7 modules wide, and both its box and the centres' distance
  // summed over x and y grow alike with the symbol's turn. 1024-scaled;
  // -1 when the finders have no size.
  const auto fromFinders = [&](POINT far, int farFinder) -> int64_t {
    const int64_t size = int64_t(m_finderSizes[0]) + m_finderSizes[1] +
                         m_finderSizes[2 * farFinder] + m_finderSizes[2 * farFinder + 1];
    if (size <= 0) {
      return -1;
    }
    const int64_t span = std::llabs(int64_t(far.x) - m_topLeft.x) +
                         std::llabs(int64_t(far.y) - m_topLeft.y);
    return 4 * 7 * span * 1024 / size;
  };
  const int64_t alongRow = fromFinders(m_topRight, 2);
  const int64_t alongCol = fromFinders(m_bottomLeft, 1);
  if (alongRow < 0 || alongCol < 0) {
    return &row;
  }
  // A count c puts c + 7 modules between the centres on both lines.
  const auto disagreement = [&](int count) {
    const int64_t modules = int64_t(count + 7) * 1024;
    return std::llabs(modules - alongRow) + std::llabs(modules - alongCol);
  };
  return disagreement(col.count) < disagreement(row.count) ? &col : &row;
}

void CKVBQrCode::LayTimingAnchors(const STimingLine& line, int count, SKVBStep lineStep,
                                  SKVBStep* correction, POINT* anchors) {
  // The module length changes evenly from the first timing module to the
  // last: the anchors' spacing grows by the correction at every module. The
  // change is measured between the mean lengths at the line's two ends
  // where their runs are single modules, else the anchors are spaced
  // evenly.
  const int64_t c1 = count + 1;
  // The means of k modules at the two ends lie count - k modules apart,
  // single modules count - 1: the difference is scaled to the latter.
  const int64_t singleSpan = std::max(line.count - 1, 1);
  const int64_t meanSpan = std::max(line.count - line.endModules, 1);
  const int64_t change =
      line.endsMeasureModules
          ? (int64_t(line.lastRun) - line.firstRun) * singleSpan / meanSpan / (2 * c1)
          : 0;
  *correction = {int32_t(lineStep.dx * change / 1024), int32_t(lineStep.dy * change / 1024)};
  int64_t incX = (int64_t(line.end.x) - m_timingCorner.x) * 1024 / c1 - correction->dx * (c1 / 2);
  int64_t incY = (int64_t(line.end.y) - m_timingCorner.y) * 1024 / c1 - correction->dy * (c1 / 2);
  int64_t x = int64_t(m_timingCorner.x) * 1024;
  int64_t y = int64_t(m_timingCorner.y) * 1024;
  for (int i = 6; i <= count + 7; ++i) {
    if (i < kMatrixSize) {
      anchors[i] = Pt(x / 1024, y / 1024);
    }
    x += incX;
    y += incY;
    incX += correction->dx;
    incY += correction->dy;
  }
}

void CKVBQrCode::BalancePoint(const CW3CRGrayMask* mask, POINT* p, int darkA, int forwardA,
                              int darkB, int forwardB) {
  // Walks of at most about two modules: a blurred ring could otherwise let
  // them run on into the symbol.
  const int limit = std::max(2 * m_moduleSize, 2);
  const int a = darkA != 0 ? CountDarkSteps(mask, *p, m_rowTimingStep, forwardA, limit, nullptr)
                           : CountLightSteps(mask, *p, m_rowTimingStep, forwardA, limit, nullptr);
  const int b = darkB != 0 ? CountDarkSteps(mask, *p, m_colTimingStep, forwardB, limit, nullptr)
                           : CountLightSteps(mask, *p, m_colTimingStep, forwardB, limit, nullptr);
  if (a < b) {
    StepPoint(*p, m_colTimingStep, b - a, forwardB, p);
  } else if (b < a) {
    StepPoint(*p, m_rowTimingStep, a - b, forwardA, p);
  }
}

void CKVBQrCode::LocateDiagonal(const CW3CRGrayMask* mask, const SDiagonal& d, POINT* anchors) {
  auto place = [&](int j, POINT p, const SDiagonal::SBalance* balance) {
    if (balance != nullptr) {
      BalancePoint(mask, &p, balance->darkA, balance->forwardA, balance->darkB,
                   balance->forwardB);
    }
    anchors[d.first + d.order * j] = p;
  };
  SKVBStep step;
  ExtractLineRuns(mask, d.start.x, d.start.y, d.end.x, d.end.y, m_runs, &step);
  const int n = m_runs.GetCount();
  if (n == 5 || n == 6) {
    // The corner module or ring point, the light ring, the dark centre of
    // three modules, the light ring, the dark outer corner (and perhaps
    // the quiet zone).
    const SKVBSegm* runs = m_runs.GetItems();
    auto centreOf = [&](int k) { return OnLine(d.start, step, (runs[k].length + 2 * runs[k].start) / 2); };
    const int64_t sixth = int64_t(runs[2].length) * 1024 / 6;
    place(0, d.start, nullptr);
    place(1, centreOf(1), &d.balance[0]);
    place(2, OnLine(d.start, step, runs[2].start + sixth / 1024), &d.balance[1]);
    place(3, OnLine(d.start, step, runs[2].start + 3 * sixth / 1024), nullptr);
    place(4, OnLine(d.start, step, runs[2].start + 5 * sixth / 1024), &d.balance[2]);
    place(5, centreOf(3), &d.balance[3]);
    place(6, centreOf(4), &d.balance[4]);
    return;
  }
  // Thirds of the way from the start to the finder's centre.
  const int dx = (d.centre.x - d.start.x) / 3;
  const int dy = (d.centre.y - d.start.y) / 3;
  for (int k = 1; k <= 5; ++k) {
    place(k, Pt(d.start.x + int64_t(k) * dx, d.start.y + int64_t(k) * dy), &d.balance[5]);
  }
  place(6, d.outerCorner, nullptr);
}

void CKVBQrCode::LocateTopLeftDiagonal(const CW3CRGrayMask* mask) {
  SKVBStep inward;
  LineStep(m_topLeft.x, m_topLeft.y, (m_bottomLeft.x + m_topRight.x) / 2,
           (m_bottomLeft.y + m_topRight.y) / 2, &inward);
  SDiagonal d;
  d.start = m_timingCorner;
  d.outerCorner = Pt(2 * int64_t(m_topLeft.x) - m_timingCorner.x,
                     2 * int64_t(m_topLeft.y) - m_timingCorner.y);
  d.end = OnLine(d.outerCorner, {-inward.dx, -inward.dy}, m_moduleSize);
  d.centre = m_topLeft;
  d.first = 6;
  d.order = -1;
  using SBalance = SDiagonal::SBalance;
  const SBalance light{0, 1, 0, 1}, darkFirst{1, 1, 1, 1}, darkBack{1, 0, 1, 0},
      lightBack{0, 0, 0, 0};
  const SBalance rules[6] = {light, darkFirst, darkBack, lightBack, darkBack, darkBack};
  std::copy(std::begin(rules), std::end(rules), d.balance);
  LocateDiagonal(mask, d, m_colAnchors);
  std::copy(m_colAnchors, m_colAnchors + 7, m_rowAnchors);
}

void CKVBQrCode::LocateTopRightDiagonal(const CW3CRGrayMask* mask, int dimension) {
  if (dimension < 7) {
    return;
  }
  SKVBStep outward;
  LineStep(m_bottomLeft.x, m_bottomLeft.y, m_topRight.x, m_topRight.y, &outward);
  SDiagonal d;
  d.start = m_topRightRing;
  d.outerCorner = Pt(2 * int64_t(m_topRight.x) - m_topRightRing.x,
                     2 * int64_t(m_topRight.y) - m_topRightRing.y);
  d.end = OnLine(d.outerCorner, outward, m_moduleSize);
  d.centre = m_topRight;
  d.first = dimension - 7;
  d.order = 1;
  // Along the rows the walks run backward where the top-left ones run
  // forward; down the columns as there.
  const SDiagonal::SBalance rules[6] = {{0, 0, 0, 1}, {1, 0, 1, 1}, {1, 1, 1, 0},
                             {0, 1, 0, 0}, {1, 1, 1, 0}, {1, 1, 1, 0}};
  std::copy(std::begin(rules), std::end(rules), d.balance);
  LocateDiagonal(mask, d, m_colAnchors);
}

void CKVBQrCode::LocateBottomLeftDiagonal(const CW3CRGrayMask* mask, int dimension) {
  if (dimension < 7) {
    return;
  }
  SKVBStep inward;
  LineStep(m_bottomLeft.x, m_bottomLeft.y, m_topRight.x, m_topRight.y, &inward);
  SDiagonal d;
  d.start = m_bottomLeftRing;
  d.outerCorner = Pt(2 * int64_t(m_bottomLeft.x) - m_bottomLeftRing.x,
                     2 * int64_t(m_bottomLeft.y) - m_bottomLeftRing.y);
  d.end = OnLine(d.outerCorner, {-inward.dx, -inward.dy}, m_moduleSize);
  d.centre = m_bottomLeft;
  d.first = dimension - 7;
  d.order = 1;
  const SDiagonal::SBalance rules[6] = {{0, 1, 0, 0}, {1, 1, 1, 0}, {1, 0, 1, 1},
                             {0, 0, 0, 1}, {1, 0, 1, 1}, {0, 1, 0, 0}};
  std::copy(std::begin(rules), std::end(rules), d.balance);
  LocateDiagonal(mask, d, m_rowAnchors);
}
