/*
 * Enters each list position into grid cells keyed by row band and column band, covering the
 * rectangle the entry reaches. A position whose rectangle would need more than kMaxCells cells
 * goes into m_everywhere instead. Entering a known position again widens its bands to the union
 * and adds only the new cells.
 */
#include "CKVBSerieIndex.h"

#include <algorithm>

namespace {

constexpr int64_t kMaxCells = 4096;  // beyond: checked with every hit

}  // namespace

// The shifts are held to 0 .. 30, so every shift of an int64_t stays defined; for example, row
// shift 3 puts rows 0 .. 7 into band 0.
CKVBSerieIndex::CKVBSerieIndex(int rowShift, int columnShift)
    : m_rowShift(std::clamp(rowShift, 0, 30)), m_columnShift(std::clamp(columnShift, 0, 30)) {}

void CKVBSerieIndex::Clear() {
  m_reach.clear();
  m_cells.clear();
  m_everywhere.clear();
}

void CKVBSerieIndex::Enter(int position, int64_t top, int64_t bottom, int64_t left,
                           int64_t right) {
  if (position < 0 || position > GetCount()) {
    return;
  }
  SReach bands{std::min(top, bottom) >> m_rowShift, std::max(top, bottom) >> m_rowShift,
               ColumnBandOf(std::min(left, right)), ColumnBandOf(std::max(left, right))};
  const SReach* old = nullptr;
  if (position == GetCount()) {
    m_reach.push_back({1, 0, 0, 0});
  } else {
    const SReach& reach = m_reach[size_t(position)];
    // The reach {1, 0, ...} marks a position already in m_everywhere, which needs no cells.
    if (reach.firstRow > reach.lastRow) {
      return;
    }
    bands = SReach{std::min(bands.firstRow, reach.firstRow), std::max(bands.lastRow, reach.lastRow),
                   std::min(bands.firstColumn, reach.firstColumn),
                   std::max(bands.lastColumn, reach.lastColumn)};
    old = &reach;
  }
  // Counted in a way that cannot overflow: each side first on its own.
  const int64_t rows = bands.lastRow - bands.firstRow;
  const int64_t columns = bands.lastColumn - bands.firstColumn;
  // For example, 10 by 400 bands makes 11 x 401 = 4411 cells, more than 4096, so the position goes
  // to m_everywhere.
  if (rows >= kMaxCells || columns >= kMaxCells || (rows + 1) * (columns + 1) > kMaxCells) {
    m_reach[size_t(position)] = {1, 0, 0, 0};
    m_everywhere.push_back(position);
    return;
  }
  EnterCells(position, bands, old);
  m_reach[size_t(position)] = bands;
}

void CKVBSerieIndex::EnterCells(int position, const SReach& bands, const SReach* old) {
  for (int64_t row = bands.firstRow; row <= bands.lastRow; ++row) {
    for (int64_t column = bands.firstColumn; column <= bands.lastColumn; ++column) {
      // Cells inside the old reach already list this position, so they are skipped to keep each
      // cell free of repeats.
      const bool entered = old != nullptr && row >= old->firstRow && row <= old->lastRow &&
                           column >= old->firstColumn && column <= old->lastColumn;
      if (!entered) {
        m_cells[Key(row, column)].push_back(position);
      }
    }
  }
}
