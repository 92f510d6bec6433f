// Where the end points of the accepted edge segments lie, by square cells
// of the mask, so that the pairing of segments into L shapes compares each
// segment with the segments that have an end near one of its own ends
// rather than with every segment, and its time grows with the segments
// instead of with their square.
#pragma once

#include <cstdint>
#include <vector>

#include "CWPageAllocator.h"
#include "WinTypes.h"

class CKVBLineEndIndex {
 public:
  // Forgets every entered end.
  void Clear();
  // Enters both ends of the line with the given index.
  void Enter(int line, POINT first, POINT last);
  // Sorts the entered ends for look-ups; call it once after entering.
  void Finish();
  // The indices above `after` of the lines with an end within reach of p or
  // q along both axes, ascending, each once. A negative reach finds none.
  void LinesNear(POINT p, POINT q, int reach, int after, std::vector<int>& out) const;

 private:
  struct SEnd {
    int64_t cellY;
    int64_t cellX;
    POINT point;
    int line;
  };
  void Collect(POINT p, int reach, int after, std::vector<int>& out) const;

  CWPageVector<SEnd> m_ends;  // sorted by cell row, then cell column
  // Where the ends of each cell of the box of cells that holds them begin
  // in m_ends (cells row by row, one start more than cells); empty when the
  // box has far more cells than there are ends, which are then found by
  // binary search.
  std::vector<uint32_t> m_cellStarts;
  int64_t m_cellX0 = 0, m_cellY0 = 0, m_cellsAcross = 0, m_cellRows = 0;
};
