// Data Matrix region grids and module sampling: the symbol is divided into
// its data regions, the module lines inside it are measured along the
// internal clock tracks, every module is sampled at a line crossing, and the
// data modules are copied into libdmtx's mapping matrix.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "CKVBDatamatrix.h"

namespace {

// Region (v, h) sits at v * kMaxRegions + h; larger region counts are clamped to this.
constexpr int kMaxRegions = 6;

// The larger of the x and y distances, e.g. 7 for (0, 0) to (7, -3).
int LongerSide(POINT a, POINT b) { return std::max(std::abs(a.x - b.x), std::abs(a.y - b.y)); }

}  // namespace

int CKVBDatamatrix::BuildRegionGrids(const CW3CRGrayMask* mask) {
  // Without a size nothing is cleared and 0 is returned.
  if (m_size == nullptr) return 0;
  // The candidate's region grids and module matrix start zeroed here, the
  // first place that uses them, so that candidates refused before spare it.
  std::memset(m_matrix, 0, sizeof(m_matrix));
  std::fill(std::begin(m_regions), std::end(m_regions), SKVBDatamatrixGrid{});
  const SKVBDatamatrixSize& size = *m_size;
  const int across = std::min(size.across, kMaxRegions);
  const int down = std::min(size.down, kMaxRegions);
  // Top band first, left to right, so the regions above and to the left are complete before their
  // edges are copied.
  for (int v = 0; v < down; ++v) {
    for (int h = 0; h < across; ++h) {
      SKVBDatamatrixGrid& g = m_regions[v * kMaxRegions + h];
      // A region takes in the right clock column of its left neighbour and
      // the top clock row of the region below.
      int c0 = size.firstColumn[h];
      int columns = size.regionWidth;
      const int r0 = size.firstRow[v];
      int rows = size.regionHeight;
      // e.g. firstColumn 10 and regionWidth 8 give c0 9 and 9 columns.
      if (h > 0) {
        --c0;
        ++columns;
      }
      if (v < down - 1) ++rows;
      g.firstColumn = c0;
      g.firstRow = r0;
      g.regionColumns = columns;
      g.regionRows = rows;

      // Lower bands reuse the bottom edge measured for the region above.
      if (v == 0) {
        g.topLeft = m_grid.columnTop[c0];
        g.topRight = m_grid.columnTop[c0 + columns - 1];
        std::copy_n(m_grid.columnTop + c0, columns, g.columnTop);
      } else {
        const SKVBDatamatrixGrid& above = m_regions[(v - 1) * kMaxRegions + h];
        g.topLeft = above.bottomLeft;
        g.topRight = above.bottomRight;
        std::copy_n(above.columnBottom, columns, g.columnTop);
      }
      if (h == 0) {
        g.bottomLeft = m_grid.rowLeft[r0 + rows - 1];
        std::copy_n(m_grid.rowLeft + r0, rows, g.rowLeft);
      } else {
        const SKVBDatamatrixGrid& left = m_regions[v * kMaxRegions + h - 1];
        g.bottomLeft = left.bottomRight;
        std::copy_n(left.rowRight, rows, g.rowLeft);
      }
      // Right before bottom: MeasureRegionRight sets bottomRight, which MeasureRegionBottom starts
      // from.
      if (h == across - 1) {
        g.bottomRight = m_grid.rowRight[r0 + rows - 1];
        std::copy_n(m_grid.rowRight + r0, rows, g.rowRight);
      } else {
        MeasureRegionRight(mask, g, c0, r0, columns, rows, v < down - 1 ? 1 : 0);
      }
      // In the bottom band this replaces any bottomRight set above.
      if (v == down - 1) {
        g.bottomRight = m_grid.columnBottom[c0 + columns - 1];
        std::copy_n(m_grid.columnBottom + c0, columns, g.columnBottom);
      } else {
        MeasureRegionBottom(mask, g, c0, r0, columns, rows);
      }
    }
  }
  return 1;
}

void CKVBDatamatrix::MeasureRegionRight(const CW3CRGrayMask* mask, SKVBDatamatrixGrid& g, int c0,
                                        int r0, int columns, int rows, int notLastRow) {
  const int m = m_finder.thickness;
  const int h = m / 2;
  // The first br estimate crosses the line from tr to the symbol's bottom of this column with the
  // line from bottomLeft to the symbol's end of the region's last row.
  const POINT tr = g.columnTop[columns - 1];
  const POINT symbolBottom = m_grid.columnBottom[c0 + columns - 1];
  const POINT symbolRight = m_grid.rowRight[r0 + rows - 1];
  POINT estimate = symbolBottom;
  IntersectLines(tr, symbolBottom, g.bottomLeft, symbolRight, &estimate);
  POINT br = estimate;
  SKVBStep s;
  // s runs along the bottom row, across the track; sideways light counts are taken along it.
  LineStep(g.bottomLeft.x, g.bottomLeft.y, br.x, br.y, &s);
  const int length = LongerSide(br, tr);

  // Re-aim the track at light modules that sit off the line.
  SKVBStep line{};
  // A run midpoint whose count differs from g0, the count at tr, re-aims the track.
  const int g0 = CountLightSteps(mask, tr, s, 1, m, nullptr);
  // Every second run from 6, re-extracted each pass as the line may have moved; stops when run
  // index + 1 is missing or the midpoint reaches length.
  for (int index = 6;; index += 2) {
    ExtractLineRuns(mask, tr.x, tr.y, br.x, br.y, m_runs, &line);
    if (m_runs.GetCount() <= index + 1) break;
    const SKVBSegm run = m_runs.GetItems()[index];
    if (run.dark != 0) continue;
    const int mid = run.start + run.length / 2;
    POINT p;
    StepPoint(tr, line, mid, 1, &p);
    const int gap = CountLightSteps(mask, p, s, 1, m, nullptr);
    if (gap != g0) {
      // The aim point is gap - h steps along s, h being half of m; br goes length steps along the
      // new line.
      StepPoint(p, s, gap - h, 1, &p);
      LineStep(tr.x, tr.y, p.x, p.y, &line);
      StepPoint(tr, line, length, 1, &br);
    }
    if (mid >= length) break;
  }
  const int outward = CountLightSteps(mask, br, s, 1, m, nullptr);
  if (outward != 0) StepPoint(br, s, outward - h, 1, &br);
  // Above the bottom band br also moves back along the track.
  if (notLastRow != 0) {
    const int back = CountLightSteps(mask, br, line, 0, m, nullptr);
    if (back != 0) StepPoint(br, line, back - h, 0, &br);
  }

  ExtractLineRuns(mask, tr.x, tr.y, br.x, br.y, m_runs, &line);
  // One run per module row: inner ends are run midpoints, e.g. runs 1 .. 8 for 10 rows, and tr and
  // br pin the ends.
  if (m_runs.GetCount() == rows) {
    g.rowRight[0] = tr;
    for (int i = 1; i < rows - 1 && i < SKVBDatamatrixGrid::kMaxLines; ++i) {
      const SKVBSegm& run = m_runs.GetItems()[i];
      StepPoint(tr, line, run.start + run.length / 2, 1, &g.rowRight[i]);
    }
    g.rowRight[rows - 1] = br;
    g.bottomRight = br;
    return;
  }
  // The clock track does not show every module: cross the region's row
  // lines with its estimated right edge instead.
  for (int r = 0; r < rows; ++r) {
    // Each row end starts as the symbol's, replaced where the lines cross; bottomRight falls back
    // to the estimate.
    g.rowRight[r] = m_grid.rowRight[r0 + r];
    IntersectLines(g.topRight, symbolBottom, g.rowLeft[r], m_grid.rowRight[r0 + r], &g.rowRight[r]);
  }
  g.bottomRight = estimate;
}

void CKVBDatamatrix::MeasureRegionBottom(const CW3CRGrayMask* mask, SKVBDatamatrixGrid& g, int c0,
                                         int r0, int columns, int rows) {
  const int m = m_finder.thickness;
  const int h = m / 2;
  // Entries past columns stay {0, 0}.
  std::fill(std::begin(g.columnBottom), std::end(g.columnBottom), POINT{});
  POINT bl = g.bottomLeft;
  const POINT br = g.bottomRight;
  SKVBStep d;
  // d runs down the right edge; the bottom track is walked from br toward bl.
  LineStep(g.topRight.x, g.topRight.y, br.x, br.y, &d);
  SKVBStep line{};
  // In the first column of regions bl stays the symbol's row end.
  if (c0 > 0) {
    const int length = LongerSide(bl, br);
    const int g0 = CountLightSteps(mask, br, d, 0, m, nullptr);
    for (int index = 6;; index += 2) {
      ExtractLineRuns(mask, br.x, br.y, bl.x, bl.y, m_runs, &line);
      if (m_runs.GetCount() <= index + 1) break;
      const SKVBSegm run = m_runs.GetItems()[index];
      if (run.dark != 0) continue;
      const int mid = run.start + run.length / 2;
      POINT p;
      StepPoint(br, line, mid, 1, &p);
      const int gap = CountLightSteps(mask, p, d, 0, m, nullptr);
      if (gap != g0) {
        StepPoint(p, d, gap - h, 0, &p);
        LineStep(br.x, br.y, p.x, p.y, &line);
        StepPoint(br, line, length, 1, &bl);
      }
      if (mid >= length) break;
    }
    // bl is nudged along the track, then along d, each by its light count less h.
    const int along = CountLightSteps(mask, bl, line, 1, m, nullptr);
    if (along != 0) StepPoint(bl, line, along - h, 1, &bl);
    const int up = CountLightSteps(mask, bl, d, 0, m, nullptr);
    if (up != 0) StepPoint(bl, d, up - h, 0, &bl);
  }

  ExtractLineRuns(mask, bl.x, bl.y, br.x, br.y, m_runs, &line);
  // As on the right edge; otherwise each column line meets the line from bottomLeft to the
  // symbol's end of the last row.
  if (m_runs.GetCount() == columns) {
    g.columnBottom[0] = bl;
    for (int i = 1; i < columns - 1 && i < SKVBDatamatrixGrid::kMaxLines; ++i) {
      const SKVBSegm& run = m_runs.GetItems()[i];
      StepPoint(bl, line, run.start + run.length / 2, 1, &g.columnBottom[i]);
    }
    g.columnBottom[columns - 1] = br;
    return;
  }
  const POINT symbolRight = m_grid.rowRight[r0 + rows - 1];
  for (int c = 0; c < columns; ++c) {
    IntersectLines(g.columnTop[c], m_grid.columnBottom[c0 + c], g.bottomLeft, symbolRight,
                   &g.columnBottom[c]);
  }
}

int CKVBDatamatrix::SampleModules(const CW3CRGrayMask* mask, int dx, int dy) {
  // Each module is read where its column and row lines cross, shifted by (dx, dy); dark gives 1.
  if (m_size == nullptr) return 0;
  const int across = std::min(m_size->across, kMaxRegions);
  const int down = std::min(m_size->down, kMaxRegions);
  for (int v = 0; v < down; ++v) {
    for (int h = 0; h < across; ++h) {
      const SKVBDatamatrixGrid& g = m_regions[v * kMaxRegions + h];
      for (int c = 0; c < g.regionColumns; ++c) {
        const int column = g.firstColumn + c;
        for (int r = 0; r < g.regionRows; ++r) {
          const int row = g.firstRow + r;
          POINT p;
          // Modules outside the matrix or without a crossing keep their value; shared clock lines
          // are read by both regions, the one right or below winning.
          if (column >= kMatrixSide || row >= kMatrixSide ||
              IntersectLines(g.columnTop[c], g.columnBottom[c], g.rowLeft[r], g.rowRight[r], &p) == 0) {
            continue;
          }
          m_matrix[row * kMatrixSide + column] = IsLight(mask, p.x + dx, p.y + dy) ? 0 : 1;
        }
      }
    }
  }
  return 1;
}

void CKVBDatamatrix::FillModuleArray(uint8_t* array, int size, int sizeIndex) const {
  const int regionRows = CKVBDatamatrixCodec::Attribute(2, sizeIndex);
  const int regionColumns = CKVBDatamatrixCodec::Attribute(3, sizeIndex);
  const int across = CKVBDatamatrixCodec::Attribute(4, sizeIndex);
  const int down = CKVBDatamatrixCodec::Attribute(5, sizeIndex);
  // A missing array or any count below 1 leaves the array untouched.
  if (array == nullptr || regionRows < 1 || regionColumns < 1 || across < 1 || down < 1) return;
  for (int vr = 0; vr < down; ++vr) {
    for (int hr = 0; hr < across; ++hr) {
      for (int i = 0; i < regionRows; ++i) {
        for (int j = 0; j < regionColumns; ++j) {
          // Border lines are skipped: each region spans regionRows + 2 matrix rows from 1, while
          // index counts data modules row-major; e.g. 8 by 8 regions, across 2, vr 0, hr 1, i 0, j
          // 0 give index 8, row 1, column 11.
          const int index = (vr * regionRows + i) * (regionColumns * across) + hr * regionColumns + j;
          const int row = 1 + vr * (regionRows + 2) + i;
          const int column = 1 + hr * (regionColumns + 2) + j;
          if (index >= size || row >= kMatrixSide || column >= kMatrixSide) continue;
          // Each written byte gets kModuleAssigned, plus kModuleOn for a dark module.
          array[index] = uint8_t((m_matrix[row * kMatrixSide + column] != 0
                                      ? CKVBDatamatrixCodec::kModuleOn
                                      : 0) |
                                 CKVBDatamatrixCodec::kModuleAssigned);
        }
      }
    }
  }
}
