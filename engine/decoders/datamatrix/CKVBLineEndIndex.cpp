/*
 * Indexes both end points of each entered line by 32-pixel square cell, so that the lines with an
 * end near a point are found without looking at every end. Enter appends the ends unsorted, and
 * Finish sorts them by cell row, cell column, then line. When the box of occupied cells is small
 * enough, Finish also records where each cell's ends begin. Collect then reads whole row stretches
 * from that table, binary searches each cell row, or scans every end when the query box covers
 * more cells than there are ends. Finish must run after the last Enter and before any look-up.
 */
#include "CKVBLineEndIndex.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

constexpr int kCellShift = 5;  // cells of 32 x 32 pixels

// The arithmetic shift floors, so x = 70 gives cell 2 and x = -1 gives cell -1, not 0.
int64_t CellOf(int64_t v) { return v >> kCellShift; }

}  // namespace

void CKVBLineEndIndex::Clear() {
  m_ends.clear();
  m_cellStarts.clear();
}

void CKVBLineEndIndex::Enter(int line, POINT first, POINT last) {
  for (const POINT& p : {first, last}) {
    m_ends.push_back({CellOf(p.y), CellOf(p.x), p, line});
  }
}

void CKVBLineEndIndex::Finish() {
  std::sort(m_ends.begin(), m_ends.end(), [](const SEnd& a, const SEnd& b) {
    return std::tie(a.cellY, a.cellX, a.line) < std::tie(b.cellY, b.cellX, b.line);
  });
  m_cellStarts.clear();
  if (m_ends.empty()) {
    return;
  }
  int64_t x0 = m_ends.front().cellX, x1 = x0;
  for (const SEnd& e : m_ends) {
    x0 = std::min(x0, e.cellX);
    x1 = std::max(x1, e.cellX);
  }
  const int64_t across = x1 - x0 + 1;
  // The ends are sorted by cell row first, so the first and last ends give the lowest and highest
  // rows.
  const int64_t rows = m_ends.back().cellY - m_ends.front().cellY + 1;
  // A table of cells only where it is not much larger than the ends.
  if (across > 4 * int64_t(m_ends.size()) || rows > 4 * int64_t(m_ends.size()) ||
      across * rows > 4 * int64_t(m_ends.size()) + 64) {
    return;
  }
  m_cellX0 = x0;
  m_cellY0 = m_ends.front().cellY;
  m_cellsAcross = across;
  m_cellRows = rows;
  // The ends are in cell order: each cell's start is the first end at or
  // after it.
  m_cellStarts.resize(size_t(across * rows) + 1);
  // Example with across 3: the end in cell (row 1, column 2) has key 1*3+2 = 5, so every cell up
  // to 5 points at or before it.
  size_t e = 0;
  for (size_t cell = 0; cell < m_cellStarts.size(); ++cell) {
    while (e < m_ends.size() &&
           (m_ends[e].cellY - m_cellY0) * across + (m_ends[e].cellX - x0) < int64_t(cell)) {
      ++e;
    }
    m_cellStarts[cell] = uint32_t(e);
  }
}

void CKVBLineEndIndex::LinesNear(POINT p, POINT q, int reach, int after,
                                 std::vector<int>& out) const {
  out.clear();
  if (reach < 0) {
    return;
  }
  Collect(p, reach, after, out);
  Collect(q, reach, after, out);
  std::sort(out.begin(), out.end());
  // A line with one end near p and the other near q is collected twice, and the sort lets unique
  // drop the copy.
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

void CKVBLineEndIndex::Collect(POINT p, int reach, int after, std::vector<int>& out) const {
  const auto near = [&](const SEnd& e) {
    return e.line > after && std::llabs(int64_t{e.point.x} - p.x) <= reach &&
           std::llabs(int64_t{e.point.y} - p.y) <= reach;
  };
  // Widening to 64 bits keeps p.x plus or minus reach from overflowing int.
  const int64_t x0 = CellOf(int64_t{p.x} - reach);
  const int64_t x1 = CellOf(int64_t{p.x} + reach);
  const int64_t y0 = CellOf(int64_t{p.y} - reach);
  const int64_t y1 = CellOf(int64_t{p.y} + reach);
  // A reach over more cells than there are ends: every end is looked at.
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > int64_t(m_ends.size())) {
    for (const SEnd& e : m_ends) {
      if (near(e)) out.push_back(e.line);
    }
    return;
  }
  if (!m_cellStarts.empty()) {
    // The cells of one row of the box that the reach covers hold one
    // stretch of the sorted ends.
    const int64_t cx0 = std::max(x0, m_cellX0) - m_cellX0;
    // Clamping to the table's box is enough because no end lies outside it; a query box beside the
    // table leaves cx0 > cx1, so no row is read.
    const int64_t cx1 = std::min(x1, m_cellX0 + m_cellsAcross - 1) - m_cellX0;
    const int64_t cy0 = std::max(y0, m_cellY0) - m_cellY0;
    const int64_t cy1 = std::min(y1, m_cellY0 + m_cellRows - 1) - m_cellY0;
    for (int64_t y = cy0; cx0 <= cx1 && y <= cy1; ++y) {
      const uint32_t from = m_cellStarts[size_t(y * m_cellsAcross + cx0)];
      // The index cx1 + 1 stays in range because of the extra start; in the last column it is the
      // next row's first start, which still bounds this row.
      const uint32_t to = m_cellStarts[size_t(y * m_cellsAcross + cx1 + 1)];
      for (uint32_t k = from; k < to; ++k) {
        if (near(m_ends[k])) out.push_back(m_ends[k].line);
      }
    }
    return;
  }
  const auto before = [](const SEnd& e, std::pair<int64_t, int64_t> cell) {
    return std::tie(e.cellY, e.cellX) < std::tie(cell.first, cell.second);
  };
  for (int64_t y = y0; y <= y1; ++y) {
    // Within row y, this finds the first end at or after column x0, and the walk stops at the
    // first end past x1 or in the next row.
    auto e = std::lower_bound(m_ends.begin(), m_ends.end(), std::pair{y, x0}, before);
    for (; e != m_ends.end() && e->cellY == y && e->cellX <= x1; ++e) {
      if (near(*e)) out.push_back(e->line);
    }
  }
}
