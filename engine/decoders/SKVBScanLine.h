// One scan line as the linear scan hands it to a decoder: the runs in the
// reading direction, the runs of the line scanned just before it (read the
// same way), and the line's row.
#pragma once

#include "SKVBSegm.h"

struct SKVBScanLine {
  const SKVBSegm* runs = nullptr;
  int count = 0;
  const SKVBSegm* previousRuns = nullptr;
  int previousCount = 0;
  int row = 0;
};
