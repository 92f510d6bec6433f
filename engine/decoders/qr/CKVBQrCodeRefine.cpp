// QR Code decoder: the grid areas between the alignment positions, each
// corner placed on its alignment pattern, and the edges' reference points.
#include <algorithm>
#include <cstdlib>

#include "CKVBQrCode.h"

namespace {

POINT Pt(int64_t x, int64_t y) {
  POINT p;
  p.x = static_cast<int32_t>(x);
  p.y = static_cast<int32_t>(y);
  return p;
}

// ((b - a) << 10) / n per component.
SKVBStep StepBetween(POINT a, POINT b, int n) {
  return {int32_t((int64_t(b.x) - a.x) * 1024 / n), int32_t((int64_t(b.y) - a.y) * 1024 / n)};
}

// count points of src from index `from` into dst, when they lie within it.
void CopyEdge(POINT* dst, const POINT* src, int from, int count) {
  if (from >= 0 && count >= 0 && from + count <= SKVBQrGridArea::kEdgeSize) {
    std::copy(src + from, src + from + count, dst);
  }
}

int Chebyshev(POINT a, POINT b) {
  return int(std::max(std::llabs(int64_t(a.x) - b.x), std::llabs(int64_t(a.y) - b.y)));
}

// The edge's entries from position along the steps s, s + correction, ...
// downward from index `last` to 0.
void FillEdge(POINT* edge, POINT corner, SKVBStep s, SKVBStep correction, int last) {
  int64_t x = int64_t(corner.x) * 1024;
  int64_t y = int64_t(corner.y) * 1024;
  int64_t sx = s.dx;
  int64_t sy = s.dy;
  for (int k = last; k >= 0; --k) {
    if (k < SKVBQrGridArea::kEdgeSize) {
      edge[k] = Pt(x / 1024, y / 1024);
    }
    x -= sx;
    y -= sy;
    sx += correction.dx;
    sy += correction.dy;
  }
}

// The step measured across an alignment pattern where it agrees with the
// mean step between the edge's corners: a step that was not measured
// (zero), or that differs from the mean in x or y by more than a sixteenth
// of a pixel, gives way to that mean. The edge's points grow evenly from the
// measured step to the far corner, so a difference d bends the edge by
// about d x n / 4 pixels in its middle: the quarter pixel that the rounding
// of the measure's two whole-pixel runs can make bent an edge of 26
// modules by 1.6 pixels, enough to misplace modules of 4 pixels; a
// sixteenth, by under half a pixel.
SKVBStep MeasuredOrMean(SKVBStep measured, SKVBStep mean) {
  constexpr int64_t kSixteenthPixel = 64;
  const bool unmeasured = measured.dx == 0 && measured.dy == 0;
  if (unmeasured || std::llabs(int64_t(measured.dx) - mean.dx) > kSixteenthPixel ||
      std::llabs(int64_t(measured.dy) - mean.dy) > kSixteenthPixel) {
    return mean;
  }
  return measured;
}

// The per-module change of the step that leads, from the measured step at
// the far corner, over n modules across the distance from a to b.
SKVBStep EdgeCorrection(POINT a, POINT b, SKVBStep measured, int n) {
  const int64_t divisor = int64_t(n) * (n - 1);
  if (divisor == 0) {
    return {};
  }
  return {int32_t(2 * ((int64_t(b.x) - a.x) * 1024 - int64_t(n) * measured.dx) / divisor),
          int32_t(2 * ((int64_t(b.y) - a.y) * 1024 - int64_t(n) * measured.dy) / divisor)};
}

}  // namespace

int CKVBQrCode::InitSingleGridArea(const CW3CRGrayMask* mask, SKVBQrGridArea& area) {
  area.width = area.height = area.columnCount = area.rowCount = 21;
  area.columnOffset = area.rowOffset = 0;
  area.outerColStep = area.innerColStep = m_colStep;
  area.outerRowStep = area.innerRowStep = m_rowStep;
  GridPoint(m_topLeft, &area.topLeft, -3, -3, m_colStep, m_rowStep);
  GridPoint(m_topRight, &area.topRight, 3, -3, m_colStep, m_rowStep);
  GridPoint(m_bottomLeft, &area.bottomLeft, -3, 3, m_colStep, m_rowStep);
  // The far ends of the bottom row and the right column: 21 modules on, or
  // 20 when that lands on a light pixel beyond the symbol.
  POINT bottomEnd;
  GridPoint(area.bottomLeft, &bottomEnd, 21, 0, m_colStep, m_rowStep);
  if (mask != nullptr && IsLight(mask, bottomEnd.x, bottomEnd.y)) {
    GridPoint(area.bottomLeft, &bottomEnd, 20, 0, m_colStep, m_rowStep);
  }
  POINT rightEnd;
  GridPoint(area.topRight, &rightEnd, 0, 21, m_colStep, m_rowStep);
  if (mask != nullptr && IsLight(mask, rightEnd.x, rightEnd.y)) {
    GridPoint(area.topRight, &rightEnd, 0, 20, m_colStep, m_rowStep);
  }
  area.bottomRight = Pt((int64_t(bottomEnd.x) + rightEnd.x) / 2,
                        (int64_t(bottomEnd.y) + rightEnd.y) / 2);
  area.innerColStep = StepBetween(area.bottomLeft, area.bottomRight, 20);
  area.innerRowStep = StepBetween(area.topRight, area.bottomRight, 20);
  return 1;
}

int CKVBQrCode::RefineGrid(const CW3CRGrayMask* mask) {
  if (mask == nullptr || m_version < KVB_QR_MIN_VERSION || m_version > KVB_QR_MAX_VERSION) {
    return 0;
  }
  const uint8_t* table = KVB_QR_ALIGNMENT_POSITIONS[m_version - 1];
  const int m = std::max(table[0] - 1, 1);
  m_intervalCount = m;
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < m; ++c) {
      if (m_version == 1) {
        InitSingleGridArea(mask, m_areas[r][c]);
      } else {
        FillGridArea(mask, table + 1, m, r, c);
      }
    }
  }
  return 1;
}

void CKVBQrCode::FillGridArea(const CW3CRGrayMask* mask, const uint8_t* positions, int m, int r,
                              int c) {
  SKVBQrGridArea& a = m_areas[r][c];
  a.startColumn = positions[c];
  a.startRow = positions[r];
  a.width = positions[c + 1] - positions[c];
  a.height = positions[r + 1] - positions[r];
  a.columnOffset = c == 0 ? -6 : 0;
  a.rowOffset = r == 0 ? -6 : 0;
  a.columnCount = a.width + (c == 0 ? 6 : 0) + (c == m - 1 ? 7 : 0);
  a.rowCount = a.height + (r == 0 ? 6 : 0) + (r == m - 1 ? 7 : 0);
  const int firstColumn = a.startColumn + a.columnOffset;
  const int firstRow = a.startRow + a.rowOffset;

  // Start values: from the anchors in the first area, else from the
  // neighbour above or to the left.
  const SKVBQrGridArea* from = c > 0 ? &m_areas[r][c - 1] : (r > 0 ? &m_areas[r - 1][0] : nullptr);
  if (from == nullptr) {
    a.topLeft = m_timingCorner;
    a.outerColStep = a.innerColStep = m_colStep;
    a.outerRowStep = a.innerRowStep = m_rowStep;
  } else {
    a.topLeft = c > 0 ? from->topRight : from->bottomLeft;
    a.outerColStep = from->outerColStep;
    a.outerRowStep = from->outerRowStep;
    a.innerColStep = from->innerColStep;
    a.innerRowStep = from->innerRowStep;
  }
  if (c > 0) {
    CopyEdge(a.left, from->right, 0, a.rowCount);
  } else {
    CopyEdge(a.left, m_rowAnchors, firstRow, a.rowCount);
  }
  if (r > 0) {
    CopyEdge(a.top, m_areas[r - 1][c].bottom, 0, a.columnCount);
  } else {
    CopyEdge(a.top, m_colAnchors, firstColumn, a.columnCount);
  }

  // Corners: the finders' ring points where the area meets a finder, else
  // the alignment pattern near the predicted place.
  if (r == 0 && c == m - 1) {
    a.topRight = m_topRightRing;
  } else {
    GridPoint(a.topLeft, &a.topRight, a.width, 0, a.outerColStep, a.outerRowStep);
    LocateAlignmentPattern(mask, &a.topRight, a.outerColStep, a.outerRowStep);
  }
  if (a.width != 0) {
    a.outerColStep = StepBetween(a.topLeft, a.topRight, a.width);
  }
  if (c == 0 && r == m - 1) {
    a.bottomLeft = m_bottomLeftRing;
  } else {
    GridPoint(a.topLeft, &a.bottomLeft, 0, a.height, a.outerColStep, a.outerRowStep);
    LocateAlignmentPattern(mask, &a.bottomLeft, a.outerColStep, a.outerRowStep);
  }
  if (a.height != 0) {
    a.outerRowStep = StepBetween(a.topLeft, a.bottomLeft, a.height);
  }
  POINT viaBottom;
  POINT viaRight;
  GridPoint(a.bottomLeft, &viaBottom, a.width, 0, a.innerColStep, a.innerRowStep);
  GridPoint(a.topRight, &viaRight, 0, a.height, a.innerColStep, a.innerRowStep);
  a.bottomRight = Pt((int64_t(viaBottom.x) + viaRight.x) / 2, (int64_t(viaBottom.y) + viaRight.y) / 2);
  LocateAlignmentPattern(mask, &a.bottomRight, a.innerColStep, a.innerRowStep);
  if (a.width > 0 && a.height > 0) {
    a.innerColStep = StepBetween(a.bottomLeft, a.bottomRight, a.width);
    a.innerRowStep = StepBetween(a.topRight, a.bottomRight, a.height);
  }
  SKVBStep colBR{};
  SKVBStep rowBR{};
  MeasureAlignmentSteps(mask, a.bottomRight, a.innerColStep, a.innerRowStep, &colBR, &rowBR);
  if (a.width > 0 && a.height > 0) {
    colBR = MeasuredOrMean(colBR, StepBetween(a.bottomLeft, a.bottomRight, a.width));
    rowBR = MeasuredOrMean(rowBR, StepBetween(a.topRight, a.bottomRight, a.height));
  }

  // Bottom edge: from the measured step at the bottom-right corner, growing
  // evenly toward the bottom-left corner.
  a.bottomCorrection = EdgeCorrection(a.bottomLeft, a.bottomRight, colBR, a.width);
  if (c == m - 1) {
    AdjustTail(mask, colBR, rowBR, a, Tail::kRight);
  }
  FillEdge(a.bottom, a.bottomRight, colBR, a.bottomCorrection, a.width - a.columnOffset);
  if (c == 0) {
    AdjustTail(mask, colBR, rowBR, a, Tail::kLeft);
    if (r == m - 1 && m_dimension >= 6) {
      // The bottom-left finder's diagonal points.
      for (int k = 0; k < 6; ++k) a.bottom[k] = m_rowAnchors[m_dimension - 1 - k];
    }
  }
  // Right edge likewise.
  a.rightCorrection = EdgeCorrection(a.topRight, a.bottomRight, rowBR, a.height);
  if (r == m - 1) {
    AdjustTail(mask, colBR, rowBR, a, Tail::kBottom);
  }
  FillEdge(a.right, a.bottomRight, rowBR, a.rightCorrection, a.height - a.rowOffset);
  if (r == 0) {
    AdjustTail(mask, colBR, rowBR, a, Tail::kTop);
    if (c == m - 1 && m_dimension >= 6) {
      // The top-right finder's diagonal points.
      for (int k = 0; k < 6; ++k) a.right[k] = m_colAnchors[m_dimension - 1 - k];
    }
  }
}

int CKVBQrCode::LocateAlignmentPattern(const CW3CRGrayMask* mask, POINT* p, SKVBStep col,
                                       SKVBStep row) {
  if (mask == nullptr || p == nullptr) {
    return 0;
  }
  RECT box{p->x, p->y, p->x, p->y};
  for (const int i : {-6, 6}) {
    for (const int j : {-6, 6}) {
      POINT q;
      GridPoint(*p, &q, i, j, col, row);
      box.left = std::min(box.left, q.x);
      box.top = std::min(box.top, q.y);
      box.right = std::max(box.right, q.x);
      box.bottom = std::max(box.bottom, q.y);
    }
  }
  // The light regions of the box: the light ring of an alignment pattern
  // is one, enclosed by its dark outer ring.
  if (box.right - box.left < 1 || box.bottom - box.top < 1 ||
      m_workMask.CopyRect(mask, &box) != 0) {
    return 0;
  }
  const int w = m_workMask.GetWidth();
  const int h = m_workMask.GetHeight();
  m_workMask.Threshold(m_threshold);
  m_workMask.InvertRect(0, w - 1, 0, h - 1);
  if (m_labeller.DoProcessInputFrameImage2(&m_workMask, nullptr) != 0) {
    return 0;
  }
  // The module size is measured along the timing lines' major axis; a
  // region's box in pixel rows and columns grows with the symbol's turn by
  // (|cos| + |sin|) / max(|cos|, |sin|), up to 1.41 at 45 degrees, which
  // the size bounds follow (upright symbols keep the measured size).
  const int64_t along = std::max(std::llabs(col.dx), std::llabs(col.dy));
  const int ms =
      along > 0 ? int(m_moduleSize * (std::llabs(col.dx) + std::llabs(col.dy)) / along)
                : m_moduleSize;
  const SW3ConnCompRecord* components = m_labeller.GetComponents();
  // Of the regions shaped like the ring, the one nearest the predicted
  // centre: data modules near the pattern can form another light region of
  // that size round a dark module (three modules by five, say), and the
  // first of them in label order may come before the pattern's own ring.
  bool found = false;
  POINT best{};
  int64_t bestDistance = 0;
  for (int k = 0; k < m_labeller.GetComponentCount(); ++k) {
    const SW3ConnCompRecord& cc = components[k];
    const int cw = cc.right - cc.left;
    const int ch = cc.bottom - cc.top;
    if (cc.label == 0 || cc.left < 2 || cc.top < 2 || cc.right >= w - 1 || cc.bottom >= h - 1 ||
        cw <= 2 * ms || cw >= 6 * ms || ch <= 2 * ms || ch >= 6 * ms || 2 * ch <= cw ||
        2 * cw <= ch) {
      continue;
    }
    const int cx = (cc.left + cc.right) / 2 + box.left;
    const int cy = (cc.top + cc.bottom) / 2 + box.top;
    // A dark centre module inside the light ring.
    if (!IsLight(mask, cx, cy) && IsLight(mask, cx - cw / 3, cy) &&
        IsLight(mask, cx + cw / 3, cy) && IsLight(mask, cx, cy - ch / 3) &&
        IsLight(mask, cx, cy + ch / 3)) {
      const int64_t dx = int64_t(cx) - p->x;
      const int64_t dy = int64_t(cy) - p->y;
      const int64_t distance = dx * dx + dy * dy;
      if (!found || distance < bestDistance) {
        found = true;
        best = Pt(cx, cy);
        bestDistance = distance;
      }
    }
  }
  if (!found) {
    return 0;
  }
  *p = best;
  return 1;
}

void CKVBQrCode::MeasureAlignmentSteps(const CW3CRGrayMask* mask, POINT c, SKVBStep col,
                                       SKVBStep row, SKVBStep* outCol, SKVBStep* outRow) {
  const int q = m_moduleSize / 4;
  // One light and one dark run across the pattern from `first` on: two
  // modules of samples along the line.
  auto measure = [&](bool alongRow, SKVBStep* out) {
    POINT a;
    POINT b;
    GridPoint(c, &a, alongRow ? -2 : 0, alongRow ? 0 : -2, col, row);
    GridPoint(c, &b, alongRow ? 2 : 0, alongRow ? 0 : 2, col, row);
    SKVBStep step;
    ExtractLineRuns(mask, a.x, a.y, b.x, b.y, m_runs, &step);
    const int n = m_runs.GetCount();
    if (n < 4) {
      return;
    }
    const SKVBSegm* runs = m_runs.GetItems();
    int k = (!alongRow && n == 4 && runs[0].dark == 0) ? 0 : 1;
    while (k < n && !(runs[k].dark == 0 && runs[k].length >= q)) ++k;
    const int light = k < n ? runs[k].length : 0;
    if (k == n) k = 1;
    while (k < n && !(runs[k].dark != 0 && runs[k].length >= q)) ++k;
    const int dark = k < n ? runs[k].length : 0;
    *out = {int32_t(int64_t(step.dx) * (light + dark) / 2),
            int32_t(int64_t(step.dy) * (light + dark) / 2)};
  };
  if (mask == nullptr) {
    return;
  }
  measure(true, outCol);
  measure(false, outRow);
}

void CKVBQrCode::AdjustTail(const CW3CRGrayMask* mask, SKVBStep colBR, SKVBStep rowBR,
                            SKVBQrGridArea& a, Tail tail) {
  const bool alongRows = tail == Tail::kBottom || tail == Tail::kTop;  // extension by rowBR
  const bool forward = tail == Tail::kBottom || tail == Tail::kRight;
  const SKVBStep extension = alongRows ? rowBR : colBR;
  const SKVBStep across = alongRows ? colBR : rowBR;
  const POINT base = tail == Tail::kLeft ? a.bottomLeft
                     : tail == Tail::kTop ? a.topRight
                                          : a.bottomRight;
  const int k0 = a.height - a.rowOffset;
  const int j0 = a.width - a.columnOffset;
  int anchorIndex = 0;
  const POINT* anchorEdge = a.left;
  switch (tail) {
    case Tail::kBottom: anchorEdge = a.left; anchorIndex = k0 + 6; break;
    case Tail::kRight: anchorEdge = a.top; anchorIndex = j0 + 6; break;
    case Tail::kLeft: anchorEdge = a.top; break;
    case Tail::kTop: anchorEdge = a.left; break;
  }
  if (anchorIndex < 0 || anchorIndex >= SKVBQrGridArea::kEdgeSize) {
    return;
  }
  const POINT w = anchorEdge[anchorIndex];
  // Six modules beyond the base along the extension, then six across.
  POINT p6;
  StepPoint(base, extension, 6, forward ? 1 : 0, &p6);
  POINT t;
  StepPoint(p6, across, 6, 1, &t);
  const int unit = std::max(std::abs(extension.dx / 1024), std::abs(extension.dy / 1024));
  const int half = unit / 2;
  SKVBStep depth;
  if (alongRows) {
    LineStep(a.topRight.x, a.topRight.y, a.bottomRight.x, a.bottomRight.y, &depth);
  } else {
    LineStep(a.bottomLeft.x, a.bottomLeft.y, a.bottomRight.x, a.bottomRight.y, &depth);
  }
  const int depthForward = forward ? 1 : 0;
  const int distance = tail == Tail::kBottom ? Chebyshev(w, t) : Chebyshev(w, p6);
  const int depth0 = CountDarkSteps(mask, w, depth, depthForward, unit, nullptr);

  // Follow the dark modules of the symbol's last row or column: where one
  // lies deeper or shallower than at the walk's anchor, re-aim the line.
  SKVBStep lineStep{};
  int i = 2;
  int mid = 0;
  do {
    ExtractLineRuns(mask, w.x, w.y, t.x, t.y, m_runs, &lineStep);
    const int n = m_runs.GetCount();
    if (i >= n - 1) {
      break;
    }
    const SKVBSegm& run = m_runs.GetItems()[i];
    if (run.dark != 0 && run.length > half) {
      mid = (run.length + 2 * run.start) / 2;
      POINT q;
      StepPoint(w, lineStep, mid, 1, &q);
      const int d = CountDarkSteps(mask, q, depth, depthForward, unit, nullptr);
      if (d != depth0) {
        StepPoint(q, depth, d - depth0, depthForward, &q);
        SKVBStep aimed;
        LineStep(w.x, w.y, q.x, q.y, &aimed);
        POINT retarget;
        StepPoint(w, aimed, distance, 1, &retarget);
        if (std::abs(retarget.x - t.x) <= unit && std::abs(retarget.y - t.y) <= unit) {
          t = retarget;
          lineStep = aimed;
        }
      }
    }
    i += 2;
  } while (mid < distance);

  POINT end;
  StepPoint(w, lineStep, distance, 1, &end);
  const int64_t sx = (int64_t(end.x) - base.x) * 1024 / 6;
  const int64_t sy = (int64_t(end.y) - base.y) * 1024 / 6;
  for (int k = 0; k <= 6; ++k) {
    const POINT p = Pt((int64_t(base.x) * 1024 + k * sx) / 1024, (int64_t(base.y) * 1024 + k * sy) / 1024);
    int index = 0;
    POINT* edge = a.right;
    switch (tail) {
      case Tail::kBottom: edge = a.right; index = k0 + k; break;
      case Tail::kRight: edge = a.bottom; index = j0 + k; break;
      case Tail::kLeft: edge = a.bottom; index = 6 - k; break;
      case Tail::kTop: edge = a.right; index = 6 - k; break;
    }
    if (index >= 0 && index < SKVBQrGridArea::kEdgeSize) {
      edge[index] = p;
    }
  }
}
