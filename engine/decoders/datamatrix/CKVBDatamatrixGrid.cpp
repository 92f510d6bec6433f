// Data Matrix grid measurement: the rough L of a candidate is centred on its
// solid bars, the two clock tracks opposite it are walked module by module,
// and the module centres are projected onto the two solid edges.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "CKVBDatamatrix.h"

namespace {

constexpr int kMaxPoints = SKVBDatamatrixGrid::kMaxLines;

// ECC200 sizes in libdmtx's order: columns, rows, region width and height
// with their border modules, regions across and down, first columns, first
// rows.
#define KVB_DM_SQUARE(n, w, k)                                                            \
  {n, n, w, w, k, k, {0, (k) > 1 ? (w) : 0, (k) > 2 ? 2 * (w) : 0, (k) > 3 ? 3 * (w) : 0, \
                      (k) > 4 ? 4 * (w) : 0, (k) > 5 ? 5 * (w) : 0},                       \
   {0, (k) > 1 ? (w) : 0, (k) > 2 ? 2 * (w) : 0, (k) > 3 ? 3 * (w) : 0,                    \
    (k) > 4 ? 4 * (w) : 0, (k) > 5 ? 5 * (w) : 0}}
#define KVB_DM_RECT(c, r, w, across) {c, r, w, r, across, 1, {0, (across) > 1 ? (w) : 0}, {0}}

int Sign(int v) { return (v > 0) - (v < 0); }

POINT Midpoint(POINT a, POINT b) { return POINT{(a.x + b.x) / 2, (a.y + b.y) / 2}; }

SKVBStep ScaledStep(SKVBStep s, int num, int den) {
  return SKVBStep{int32_t(int64_t(s.dx) * num / den), int32_t(int64_t(s.dy) * num / den)};
}

bool SameStep(SKVBStep a, SKVBStep b) { return a.dx == b.dx && a.dy == b.dy; }

}  // namespace

const SKVBDatamatrixSize CKVBDatamatrix::kSizes[kSizeCount] = {
    KVB_DM_SQUARE(10, 10, 1),    KVB_DM_SQUARE(12, 12, 1),   KVB_DM_SQUARE(14, 14, 1),
    KVB_DM_SQUARE(16, 16, 1),    KVB_DM_SQUARE(18, 18, 1),   KVB_DM_SQUARE(20, 20, 1),
    KVB_DM_SQUARE(22, 22, 1),    KVB_DM_SQUARE(24, 24, 1),   KVB_DM_SQUARE(26, 26, 1),
    KVB_DM_SQUARE(32, 16, 2),    KVB_DM_SQUARE(36, 18, 2),   KVB_DM_SQUARE(40, 20, 2),
    KVB_DM_SQUARE(44, 22, 2),    KVB_DM_SQUARE(48, 24, 2),   KVB_DM_SQUARE(52, 26, 2),
    KVB_DM_SQUARE(64, 16, 4),    KVB_DM_SQUARE(72, 18, 4),   KVB_DM_SQUARE(80, 20, 4),
    KVB_DM_SQUARE(88, 22, 4),    KVB_DM_SQUARE(96, 24, 4),   KVB_DM_SQUARE(104, 26, 4),
    KVB_DM_SQUARE(120, 20, 6),   KVB_DM_SQUARE(132, 22, 6),  KVB_DM_SQUARE(144, 24, 6),
    KVB_DM_RECT(18, 8, 18, 1),   KVB_DM_RECT(32, 8, 16, 2),  KVB_DM_RECT(26, 12, 26, 1),
    KVB_DM_RECT(36, 12, 18, 2),  KVB_DM_RECT(36, 16, 18, 2), KVB_DM_RECT(48, 16, 24, 2),
};

void CKVBDatamatrix::ComputeLegSteps(POINT corner) {
  const SKVBDatamatrixFinder& f = m_finder;
  LineStep(corner.x, corner.y, f.legB.x, f.legB.y, &m_stepRight);
  LineStep(f.legA.x, f.legA.y, corner.x, corner.y, &m_stepDown);
  LineStep(corner.x, corner.y, f.opposite.x, f.opposite.y, &m_stepDiagonal);
  LineStep(f.legA.x, f.legA.y, f.legB.x, f.legB.y, &m_stepAcross);
}

int CKVBDatamatrix::MeasureGrid(const CW3CRGrayMask* mask) {
  if (mask == nullptr) return 0;
  RefineFinder(mask);
  MeasureClockTracks(mask);
  if (FindSymbolSize(m_grid.columns, m_grid.rows) == 0) MeasureClockTracks(mask);
  if (m_grid.columns % 2 == 0 && m_grid.rows % 2 == 0) {
    m_grid.rows = RegulariseTrack(m_grid.rowRight, m_grid.rows);
    m_grid.columns = RegulariseTrack(m_grid.columnTop, m_grid.columns);
  }
  return ProjectSolidEdges(mask);
}

namespace {

// The walks of the grid measurement, on one mask with one decoder's
// threshold. A move by k steps may be negative.
struct Walker {
  const CKVB2dBarcode& code;
  const CW3CRGrayMask* mask;

  int Dark(POINT p, SKVBStep s, int forward, int limit) const {
    return code.CountDarkSteps(mask, p, s, forward, limit, nullptr);
  }
  int Light(POINT p, SKVBStep s, int forward, int limit) const {
    return code.CountLightSteps(mask, p, s, forward, limit, nullptr);
  }
  static void Move(POINT& p, SKVBStep s, int k, int forward) {
    CKVB2dBarcode::StepPoint(p, s, k, forward, &p);
  }

  // Centres the end of a solid bar: across is the step across the bar
  // (inward when in is set), along the step along it (towards its far end
  // when far is set). Returns the measured bar width, m when none was.
  int CentreBarEnd(POINT& p, SKVBStep across, int in, SKVBStep along, int far, int m) const {
    const int h = m / 2;
    const int limit = 4 * m;
    int width = m;
    int extra = 0;
    const int inward = Dark(p, across, in, limit);
    const int outward = Dark(p, across, !in, limit);
    if (inward != 0 || outward != 0) {
      Move(p, across, outward - h, !in);  // h inside the bar's outer edge
    } else {
      const int gap = Light(p, across, in, limit);
      if (gap > 0) {
        Move(p, across, gap + h, in);
        width = Dark(p, across, !in, limit);
        extra = width / 2;
      }
    }
    const int toEnd = Dark(p, along, far, limit);
    if (toEnd < 1) {
      const int back = Light(p, along, !far, limit);
      if (back > 0) Move(p, along, back, !far);
      Move(p, along, extra, !far);
    } else {
      Move(p, along, toEnd - h, far);
      const int f = Dark(p, across, in, limit);
      const int b = Dark(p, across, !in, limit);
      if (f >= 1 && b >= 1) {
        width = f + b;
        Move(p, across, f - width / 2, in);
      }
    }
    return width;
  }
};

}  // namespace

void CKVBDatamatrix::RefineFinder(const CW3CRGrayMask* mask) {
  const Walker w{*this, mask};
  SKVBDatamatrixFinder& f = m_finder;
  const int m = f.thickness;
  const int h = m / 2;
  ComputeLegSteps(f.corner);
  POINT p0 = f.corner;
  Walker::Move(p0, m_stepDiagonal, h, 1);
  POINT a = f.legA;
  POINT b = f.legB;
  Walker::Move(a, m_stepDown, h, 1);
  Walker::Move(b, m_stepRight, h, 0);
  // The left bar is crossed rightward and ends upward; the bottom bar is
  // crossed upward and ends rightward.
  const int t1 = w.CentreBarEnd(a, m_stepRight, 1, m_stepDown, 0, m);
  const int t2 = w.CentreBarEnd(b, m_stepDown, 0, m_stepRight, 1, m);

  const int m2 = (t1 + t2) / 2;
  const int h2 = m2 / 2;
  f.legA = a;
  f.legB = b;
  POINT c = f.corner;
  Walker::Move(c, m_stepDiagonal, h2, 1);
  const int down = w.Dark(c, m_stepDown, 1, 4 * m2);
  const int left = w.Dark(c, m_stepRight, 0, 4 * m2);
  Walker::Move(c, m_stepRight, h2 - left, 1);
  Walker::Move(c, m_stepDown, h2 - down, 0);
  f.corner = c;
  f.thickness = m2;
  f.centre = Midpoint(a, b);
  f.opposite = POINT{2 * f.centre.x - c.x, 2 * f.centre.y - c.y};
  ComputeLegSteps(p0);

  // The opposite corner goes out to the symbol's edge when it lies inside.
  if (w.Light(f.opposite, m_stepDiagonal, 1, 2 * m2) >= m2) return;
  Walker::Move(f.opposite, m_stepDiagonal, w.Dark(f.opposite, m_stepDiagonal, 1, 2 * m2), 1);
  Walker::Move(f.opposite, m_stepDiagonal, w.Light(f.opposite, m_stepDiagonal, 1, m2 / 2), 1);
}

void CKVBDatamatrix::MeasureClockTracks(const CW3CRGrayMask* mask) {
  const Walker w{*this, mask};
  SKVBDatamatrixFinder& f = m_finder;
  const int m = f.thickness;
  // Centre the start of the top track h below the top of the left bar.
  const int up = w.Dark(f.legA, m_stepDown, 0, m);
  const int h = (w.Dark(f.legA, m_stepRight, 0, 2 * m) + w.Dark(f.legA, m_stepRight, 1, 2 * m)) / 2;
  if (up != h) Walker::Move(f.legA, m_stepDown, up - h, 0);
  const int right = w.Dark(f.legB, m_stepRight, 1, m);
  if (right != h) Walker::Move(f.legB, m_stepRight, right - h, 1);

  POINT points[kMaxPoints];
  POINT farTop = f.opposite;
  m_grid.columns = MeasureTrack(mask, true, m_grid.columnTop, farTop, h);
  POINT farRight = f.opposite;
  const int rows = MeasureTrack(mask, false, points, farRight, h);
  m_grid.rows = rows;
  for (int i = 0; i < rows; ++i) m_grid.rowRight[rows - 1 - i] = points[i];

  f.opposite = Midpoint(farTop, farRight);
  m_grid.rowRight[0] = f.opposite;
  m_grid.columnTop[m_grid.columns - 1] = f.opposite;
  m_grid.topRight = f.opposite;
}

int CKVBDatamatrix::MeasureTrack(const CW3CRGrayMask* mask, bool top, POINT* points, POINT& far,
                                 int h) {
  const Walker w{*this, mask};
  const SKVBDatamatrixFinder& f = m_finder;
  const int m = f.thickness;
  // Across the track: outward is up for the top track, right for the right one.
  const SKVBStep across = top ? m_stepDown : m_stepRight;
  const int out = top ? 0 : 1;
  const POINT start = top ? f.legA : f.legB;
  far = f.opposite;
  int length = std::max(std::abs(far.x - start.x), std::abs(far.y - start.y));
  points[0] = start;
  int count = 1;
  SKVBStep step{};
  // The first 64 points are read off the runs of the line from the start to
  // the far end, which change only when the far end is re-aimed.
  SKVBStep lineStep{};
  POINT runsFar{};
  bool haveRuns = false;
  for (int k = 1; k < kMaxPoints; ++k) {
    POINT lineStart;
    int index;
    int runs;
    if (k <= 64) {
      lineStart = points[0];
      if (!haveRuns || runsFar.x != far.x || runsFar.y != far.y) {
        ExtractLineRuns(mask, lineStart.x, lineStart.y, far.x, far.y, m_runs, &lineStep);
        runsFar = far;
        haveRuns = true;
      }
      step = lineStep;
      runs = m_runs.GetCount();
      index = k;
      if (k >= 3) {
        if (runs <= k) index = runs - 1;
        // The run before the index should hold the previous module.
        int moved = 0;
        while (index >= 2 && index <= runs - 1) {
          const SKVBSegm& before = m_runs.GetItems()[index - 1];
          POINT mid;
          StepPoint(lineStart, step, before.start + before.length / 2, 1, &mid);
          const int ax = (mid.x - points[k - 1].x) * Sign(step.dx);
          const int ay = (mid.y - points[k - 1].y) * Sign(step.dy);
          int move = 0;
          if (ax > h || ay > h) {
            move = -1;
          } else if (ax < -h || ay < -h) {
            move = 1;
          }
          if (move == 0 || move == -moved) break;
          moved = move;
          index += move;
        }
      }
    } else {
      lineStart = points[k - 1];
      // A line of 3 modules, kept one pixel inside the mask.
      POINT end = lineStart;
      for (int j = 3 * m; j > 0; --j) {
        StepPoint(lineStart, step, j, 1, &end);
        if (end.x >= 1 && end.y >= 1 && end.x <= mask->GetWidth() - 2 &&
            end.y <= mask->GetHeight() - 2) {
          break;
        }
        end = lineStart;
      }
      ExtractLineRuns(mask, lineStart.x, lineStart.y, end.x, end.y, m_runs, &step);
      runs = m_runs.GetCount();
      if (runs == 2) {
        // Only the quiet zone lies ahead: this module is the last.
        StepPoint(points[k - 1], step, m, 1, &points[k]);
        count = k + 1;
        break;
      }
      index = 1;
    }
    if (index < 0 || runs <= index) break;
    const SKVBSegm run = m_runs.GetItems()[index];
    StepPoint(lineStart, step, run.start + run.length / 2, 1, &points[k]);
    count = k + 1;

    if (run.dark != 0 && k >= 4) {
      const int c = w.Dark(points[k], across, out, m);
      if (c != h) {
        Walker::Move(points[k], across, top ? c - h - 1 : c - h, out);
        const SKVBStep previous = step;
        if (k <= 64) {
          LineStep(points[0].x, points[0].y, points[k].x, points[k].y, &step);
        } else {
          LineStep(points[k - 64].x, points[k - 64].y, points[k].x, points[k].y, &step);
          length = StepsAlong(lineStart, far, step) + 1;
        }
        if (!SameStep(step, previous)) {
          // Re-aim the far end at the symbol's corner along the new track.
          POINT q;
          StepPoint(lineStart, step, length, 1, &q);
          const int a = w.Light(q, across, !out, 4 * m);
          const int b = w.Light(q, step, 0, 4 * m);
          const int c2 = w.Light(q, across, out, 2 * m);
          const int d = w.Light(q, step, 1, 2 * m);
          if ((std::abs(a) < 4 * m || std::abs(b) < 4 * m) && c2 >= 2 * m && d >= 2 * m) {
            far = q;
            if (std::abs(a) < 2 * m) Walker::Move(far, across, h - a, out);
            if (std::abs(b) < 2 * m) Walker::Move(far, step, h - b, 1);
            length = StepsAlong(lineStart, far, step) + 1;
          }
        }
      }
    }
    if (run.start + run.length + 1 >= length) break;
  }
  if (count > 3) {
    StepPoint(points[count - 2], step, m, 1, &points[count - 1]);
    far = points[count - 1];
  }
  return count;
}

int CKVBDatamatrix::RegulariseTrack(POINT* points, int count) {
  // Two points have one gap and no median to speak of; fewer have none.
  if (count <= 2) return count;
  // The gaps between neighbouring points, in plain arrays: a page-backed
  // list per track cost more than the whole walk.
  std::vector<unsigned> xs(size_t(count - 1));
  std::vector<unsigned> ys(size_t(count - 1));
  for (int i = 1; i < count; ++i) {
    xs[size_t(i - 1)] = unsigned(std::abs(points[i].x - points[i - 1].x));
    ys[size_t(i - 1)] = unsigned(std::abs(points[i].y - points[i - 1].y));
  }
  // count - 1 gaps: the median is the one at count / 2 in sorted order.
  const size_t middle = size_t(count / 2);
  std::nth_element(xs.begin(), xs.begin() + ptrdiff_t(middle), xs.end());
  std::nth_element(ys.begin(), ys.begin() + ptrdiff_t(middle), ys.end());
  const int medianX = int(xs[middle]);
  const int medianY = int(ys[middle]);
  const bool alongY = medianX <= medianY;
  const int g = alongY ? medianY : medianX;
  const int big = 3 * g / 2;
  auto coord = [&](int i) { return alongY ? points[i].y : points[i].x; };
  int i = 1;
  while (i < count - 1) {
    const int a = std::abs(coord(i) - coord(i - 1));
    const int b = std::abs(coord(i + 1) - coord(i));
    if ((a <= big || b <= big) && a + b <= g) {
      // Points i - 1 and i + 1 are spurious: drop both.
      points[i - 1] = points[i];
      std::copy(points + i + 2, points + count, points + i);
      count -= 2;
    } else if (a > big && b > big && count < kMaxPoints - 2) {
      // Two modules were missed: put their midpoints back.
      const POINT before = Midpoint(points[i - 1], points[i]);
      const POINT after = Midpoint(points[i], points[i + 1]);
      std::copy_backward(points + i + 1, points + count, points + count + 2);
      points[i + 2] = after;
      points[i + 1] = points[i];
      points[i] = before;
      count += 2;
      i += 2;
    } else {
      ++i;
    }
  }
  return count;
}

int CKVBDatamatrix::ProjectSolidEdges(const CW3CRGrayMask* mask) {
  const Walker w{*this, mask};
  const SKVBDatamatrixFinder& f = m_finder;
  const int m = f.thickness;
  m_runs.SetSize(0);
  m_grid.topLeft = f.legA;
  m_grid.bottomLeft = f.corner;
  m_grid.topRight = f.opposite;
  m_grid.bottomRight = f.legB;
  m_grid.columnBottom[0] = f.corner;
  m_grid.rowLeft[0] = f.legA;

  SKVBStep bottom, top, left, right;
  const int nBottom = LineStep(f.corner.x, f.corner.y, f.legB.x, f.legB.y, &bottom);
  const int nTop = LineStep(f.legA.x, f.legA.y, f.opposite.x, f.opposite.y, &top);
  const int nLeft = LineStep(f.legA.x, f.legA.y, f.corner.x, f.corner.y, &left);
  const int nRight = LineStep(f.opposite.x, f.opposite.y, f.legB.x, f.legB.y, &right);
  const int columns = m_grid.columns;
  const int rows = m_grid.rows;
  if (nBottom == 0 || nTop == 0 || nLeft == 0 || nRight == 0 || columns < 1 || rows < 1 ||
      columns > kMaxPoints || rows > kMaxPoints) {
    return 0;
  }
  // Steps along the bottom (left) edge that match one step along the top
  // (right) edge.
  const SKVBStep s = ScaledStep(bottom, nBottom, nTop);
  for (int i = 1; i <= columns - 2; ++i) {
    const POINT t = i % 2 == 0 ? m_grid.columnTop[i]
                               : Midpoint(m_grid.columnTop[i - 1], m_grid.columnTop[i + 1]);
    POINT p;
    StepPoint(f.corner, s, StepsAlong(f.legA, t, top), 1, &p);
    const int dark = w.Dark(p, m_stepDown, 1, m);
    if (dark != m / 2) Walker::Move(p, m_stepDown, dark - m / 2, 1);
    m_grid.columnBottom[i] = p;
  }
  m_grid.columnBottom[columns - 1] = f.legB;
  const SKVBStep sl = ScaledStep(left, nLeft, nRight);
  for (int i = 1; i <= rows - 2; ++i) {
    const POINT r = i % 2 == 1 ? m_grid.rowRight[i]
                               : Midpoint(m_grid.rowRight[i - 1], m_grid.rowRight[i + 1]);
    POINT p;
    StepPoint(f.legA, sl, StepsAlong(f.opposite, r, right), 1, &p);
    const int dark = w.Dark(p, m_stepRight, 0, m);
    if (dark != m / 2) Walker::Move(p, m_stepRight, dark - m / 2, 0);
    m_grid.rowLeft[i] = p;
  }
  m_grid.rowLeft[rows - 1] = f.corner;
  return 1;
}

int CKVBDatamatrix::FindSymbolSize(int columns, int rows) {
  for (const SKVBDatamatrixSize& size : kSizes) {
    if (size.columns == columns && size.rows == rows) {
      m_size = &size;
      return 1;
    }
  }
  return 0;
}
