// One run of a scan line: a maximal stretch of one colour.
#pragma once

#include <cstdint>

struct SKVBSegm {
  int32_t start;   // position of the first sample (column, or row for columns)
  int32_t length;  // number of samples in the run
  int32_t dark;    // 1 for a bar, 0 for a space
};
static_assert(sizeof(SKVBSegm) == 12);
