// One scan line as the linear scan hands it to a decoder: the runs in the
// reading direction, the runs of the line scanned just before it (read the
// same way), and the line's row.
#pragma once

#include <cstdint>

#include "SKVBSegm.h"

struct SKVBScanLine {
  const SKVBSegm* runs = nullptr;
  int count = 0;
  const SKVBSegm* previousRuns = nullptr;
  int previousCount = 0;
  int row = 0;
  // Where a start behind a quiet zone may begin: for each index i in
  // 0 .. count - 1 the first j >= i with j <= 1 or run j - 1 at least twice
  // as long as run j, else count. Null when not made; made only for runs of
  // non-negative lengths.
  const int32_t* quietStarts = nullptr;
};
