/*
 * Finds, for a row and column, the list positions whose rectangles reach it. Each position's
 * rectangle is kept as row and column bands. The position is linked into every cell of that
 * rectangle through a hash table of cells, each slot heading a chain of links. A position whose
 * rectangle spans more than kMaxCells cells is kept in m_everywhere and handed to every query.
 * Positions are entered in list order, and an entered position can only widen.
 */
#include "CKVBSerieIndex.h"

#include <algorithm>

CKVBSerieIndex::CKVBSerieIndex(int rowShift, int columnShift)
    : m_rowShift(std::clamp(rowShift, 0, 30)), m_columnShift(std::clamp(columnShift, 0, 30)) {}

void CKVBSerieIndex::Clear() {
  m_reach.clear();
  // Only the slots in use are emptied, so Clear costs the cells entered rather than the table's
  // size.
  for (size_t slot : m_filled) {
    m_slots[slot].head = -1;
  }
  m_filled.clear();
  m_links.clear();
  m_everywhere.clear();
}

void CKVBSerieIndex::Enter(int position, int64_t top, int64_t bottom, int64_t left,
                           int64_t right) {
  if (position < 0 || position > GetCount()) {
    return;
  }
  // Shifting floors negative rows too: row -1 with shift 5 lies in band -1.
  SReach bands{std::min(top, bottom) >> m_rowShift, std::max(top, bottom) >> m_rowShift,
               ColumnBandOf(std::min(left, right)), ColumnBandOf(std::max(left, right))};
  const SReach* old = nullptr;
  if (position == GetCount()) {
    // The placeholder reads as everywhere until the bands are stored below.
    m_reach.push_back({1, 0, 0, 0});
  } else {
    const SReach& reach = m_reach[size_t(position)];
    // A position kept for everywhere already meets every hit, so widening it does nothing.
    if (reach.firstRow > reach.lastRow) {
      return;
    }
    bands = SReach{std::min(bands.firstRow, reach.firstRow), std::max(bands.lastRow, reach.lastRow),
                   std::min(bands.firstColumn, reach.firstColumn),
                   std::max(bands.lastColumn, reach.lastColumn)};
    old = &reach;
  }
  // With shift 5, rows 0 .. 200 give bands 0 .. 6, 7 cells, well within kMaxCells.
  if (!FitsCells(bands.lastRow - bands.firstRow, bands.lastColumn - bands.firstColumn)) {
    m_reach[size_t(position)] = {1, 0, 0, 0};
    m_everywhere.push_back(position);
    return;
  }
  EnterCells(position, bands, old);
  m_reach[size_t(position)] = bands;
}

void CKVBSerieIndex::FollowSeries(const CWObjArray<CKVBSerie>& series) {
  if (GetCount() > series.GetCount()) {
    Clear();
  }
  while (GetCount() < series.GetCount()) {
    EnterHitRows(GetCount(), series.GetAt(GetCount()));
  }
}

void CKVBSerieIndex::EnterHitRows(int position, const CKVBSerie* serie) {
  if (serie == nullptr) {
    Enter(position, 0, 0);
    return;
  }
  const int64_t tolerance = serie->HitTolerance();
  const int64_t top = std::min(serie->m_yMin, serie->m_yMax);
  const int64_t bottom = std::max(serie->m_yMin, serie->m_yMax);
  // A series at row 100 with tolerance 4 is entered for rows 97 .. 103.
  Enter(position, top - tolerance + 1, bottom + tolerance - 1);
}

void CKVBSerieIndex::EnterCells(int position, const SReach& bands, const SReach* old) {
  for (int64_t row = bands.firstRow; row <= bands.lastRow; ++row) {
    for (int64_t column = bands.firstColumn; column <= bands.lastColumn; ++column) {
      // Cells of the old rectangle already hold the position, so they get no second link.
      const bool entered = old != nullptr && row >= old->firstRow && row <= old->lastRow &&
                           column >= old->firstColumn && column <= old->lastColumn;
      if (!entered) {
        EnterCell(Key(row, column), position);
      }
    }
  }
}

void CKVBSerieIndex::EnterCell(uint64_t key, int position) {
  // At most half the slots in use, so that probes stay short.
  if (2 * (m_filled.size() + 1) > m_slots.size()) {
    CWPageVector<SSlot> slots(2 * m_slots.size(), SSlot{0, -1});
    slots.swap(m_slots);
    for (size_t& filled : m_filled) {
      const size_t i = FindSlot(slots[filled].key);
      m_slots[i] = slots[filled];
      filled = i;
    }
  }
  const size_t i = FindSlot(key);
  SSlot& slot = m_slots[i];
  if (slot.head < 0) {
    slot.key = key;
    m_filled.push_back(i);
  }
  // The new link goes in front, so a chain runs from the newest position to the oldest.
  m_links.push_back({position, slot.head});
  slot.head = int(m_links.size() - 1);
}
