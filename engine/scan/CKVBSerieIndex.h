// Where the entries of a list that grows along the scan (the series of the
// candidate list, the QR pass's finder candidates) may take hits: each list
// position is entered in the cells of rows (and, for an index made with
// column bands, of columns) that its entry reaches, so that a scan-line hit
// is compared with the entries of its own cells instead of the whole list,
// and the time of a scan grows with the hits rather than with hits times
// entries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "CKVBSerie.h"
#include "CWObjArray.h"
#include "CWPageAllocator.h"

class CKVBSerieIndex {
 public:
  // Cells of 32 rows, each spanning every column.
  CKVBSerieIndex() = default;
  // Cells of 2^rowShift rows by 2^columnShift columns (shifts 0 .. 30).
  CKVBSerieIndex(int rowShift, int columnShift);

  // Forgets every position; the storage stays for the next positions.
  void Clear();
  // Positions 0 .. GetCount() - 1 have been entered.
  int GetCount() const { return static_cast<int>(m_reach.size()); }
  // Enters position GetCount() for rows top .. bottom and columns left ..
  // right, or widens an entered position's rectangle to include them; a
  // position beyond GetCount() is refused. Without column bands the columns
  // do not matter.
  void Enter(int position, int64_t top, int64_t bottom, int64_t left = 0, int64_t right = 0);
  // For the hits of a scan on the candidate list: enters the series added
  // to the list since the last call, or every series anew when the list
  // shrank since.
  void FollowSeries(const CWObjArray<CKVBSerie>& series);
  // Enters (or widens) the series at list position for the rows at which a
  // hit may continue it: its rows widened by its hit tolerance; row 0 for a
  // null entry.
  void EnterHitRows(int position, const CKVBSerie* serie);
  // Calls f(position) for every position entered for row y and any column
  // of left .. right (every column without column bands); a position may
  // come more than once, and in no particular order.
  template <class F>
  void ForEachAt(int64_t y, F&& f, int64_t left = 0, int64_t right = 0) const {
    for (int position : m_everywhere) {
      f(position);
    }
    const int64_t last = ColumnBandOf(left < right ? right : left);
    for (int64_t column = ColumnBandOf(left < right ? left : right); column <= last; ++column) {
      ForEachInCell(y >> m_rowShift, column, f);
    }
  }
  // As ForEachAt for the rows top and bottom, the one row once when they are
  // equal: the rows at which a hit's ends may meet an entered position.
  template <class F>
  void ForEachAtEndRows(int64_t top, int64_t bottom, F&& f, int64_t left = 0,
                        int64_t right = 0) const {
    ForEachAt(top, f, left, right);
    if (bottom != top) {
      ForEachAt(bottom, f, left, right);
    }
  }
  // As ForEachAt for every row of top .. bottom; false, calling nothing,
  // when the rows and columns span more cells than a position may enter.
  template <class F>
  bool ForEachIn(int64_t top, int64_t bottom, int64_t left, int64_t right, F&& f) const {
    const int64_t firstRow = (top < bottom ? top : bottom) >> m_rowShift;
    const int64_t lastRow = (top < bottom ? bottom : top) >> m_rowShift;
    const int64_t firstColumn = ColumnBandOf(left < right ? left : right);
    const int64_t lastColumn = ColumnBandOf(left < right ? right : left);
    if (!FitsCells(lastRow - firstRow, lastColumn - firstColumn)) {
      return false;
    }
    for (int position : m_everywhere) {
      f(position);
    }
    for (int64_t row = firstRow; row <= lastRow; ++row) {
      for (int64_t column = firstColumn; column <= lastColumn; ++column) {
        ForEachInCell(row, column, f);
      }
    }
    return true;
  }

 private:
  struct SReach {
    // First and last row and column bands entered; firstRow > lastRow:
    // everywhere.
    int64_t firstRow;
    int64_t lastRow;
    int64_t firstColumn;
    int64_t lastColumn;
  };
  // A cell of the table: its key and its last entered position's link, or
  // an empty slot (head -1). Slots are probed one after the other.
  struct SSlot {
    uint64_t key;
    int head;
  };
  // One position in one cell, and the cell's position entered before it.
  struct SLink {
    int position;
    int next;
  };
  static constexpr int64_t kMaxCells = 4096;  // beyond: a position is checked with every hit
  // Whether a rectangle of rows + 1 by columns + 1 cells holds at most
  // kMaxCells, counted in a way that cannot overflow.
  static bool FitsCells(int64_t rows, int64_t columns) {
    return rows < kMaxCells && columns < kMaxCells && (rows + 1) * (columns + 1) <= kMaxCells;
  }
  template <class F>
  void ForEachInCell(int64_t row, int64_t column, F& f) const {
    if (m_filled.empty()) {
      return;
    }
    const SSlot& slot = m_slots[FindSlot(Key(row, column))];
    for (int link = slot.head; link >= 0; link = m_links[size_t(link)].next) {
      f(m_links[size_t(link)].position);
    }
  }
  int64_t ColumnBandOf(int64_t x) const { return m_columnShift < 0 ? 0 : x >> m_columnShift; }
  // Cells of distant bands may share a key: they are only visited together.
  static uint64_t Key(int64_t row, int64_t column) {
    return (uint64_t(row) << 32) ^ uint64_t(uint32_t(column));
  }
  // The slot of the key, or the empty slot where it would go; the table
  // always holds an empty slot.
  size_t FindSlot(uint64_t key) const {
    const size_t mask = m_slots.size() - 1;
    size_t i = size_t((key * 0x9E3779B97F4A7C15u) >> 32) & mask;
    while (m_slots[i].head >= 0 && m_slots[i].key != key) {
      i = (i + 1) & mask;
    }
    return i;
  }
  void EnterCell(uint64_t key, int position);
  // Enters the position in every cell of the rectangle of bands that lies
  // outside `old`.
  void EnterCells(int position, const SReach& bands, const SReach* old);

  int m_rowShift = 5;
  int m_columnShift = -1;  // no column bands
  CWPageVector<SReach> m_reach;  // per position
  CWPageVector<SSlot> m_slots = CWPageVector<SSlot>(16, SSlot{0, -1});  // a power of two
  CWPageVector<size_t> m_filled;  // slots in use
  CWPageVector<SLink> m_links;
  std::vector<int> m_everywhere;  // positions that reach too many cells
};
