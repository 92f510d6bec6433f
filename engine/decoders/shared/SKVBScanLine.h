// One scan line as the linear scan hands it to a decoder: the runs in the
// reading direction, the runs of the line scanned just before it (read the
// same way), and the line's row.
#pragma once

#include <cstdint>

#include "SKVBSegm.h"

// Where start searches may begin on a line: for each index i of its runs the
// first j >= i at which a start of the kind may lie, else count. Each table
// is null when not made; they are made only for runs of lengths 0 .. 2^27 - 1.
struct SKVBStartPlaces {
  // j <= 1, or run j - 1 at least twice as long as run j.
  const int32_t* quiet = nullptr;
  // HasStartQuietZone(runs, count, j): j <= 1, or run j - 1 light and longer
  // than twice runs j and j + 1 together, with j + 3 below count.
  const int32_t* zone = nullptr;
  // j <= 1, or run j - 1 at least seven times as long as run j (the
  // narrowest quiet zone the EAN and UPC standards allow, seven modules).
  const int32_t* wide = nullptr;
};

// The table's entry for i: i itself without a table or for i outside
// 0 .. count - 1.
inline int NextStartPlace(const int32_t* table, int i, int count) {
  return table != nullptr && i >= 0 && i < count ? table[i] : i;
}

struct SKVBScanLine {
  const SKVBSegm* runs = nullptr;
  int count = 0;
  const SKVBSegm* previousRuns = nullptr;
  int previousCount = 0;
  int row = 0;
  SKVBStartPlaces starts;
};
