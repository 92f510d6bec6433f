// A binary mask (pixels 0 or 255) packed one bit per pixel, column by
// column, so that the colour changes along the sloped scan lines of one
// slope are counted for 64 neighbouring lines at once: a line with fewer
// changes than a decoder needs runs can be passed over without extracting
// its runs.
#pragma once

#include <cstdint>
#include <vector>

#include "CW3CRGrayMask.h"

class CKVBBitMask {
 public:
  // Packs the mask; false (and nothing packed) when a pixel is neither 0
  // nor 255 or the mask is empty.
  bool Load(const CW3CRGrayMask& mask);

  // Counts the lines of one slope from every row (see HasFewChanges).
  void CountLines(int slope, int shift, int limit);

  // True when the line that ExtractBinaryRuns reads from row y at the
  // counted slope (column k in row y + k * slope / 2^shift, rounded toward
  // zero) has fewer than `limit` colour changes between neighbouring
  // samples, and so at most `limit` runs. Samples in rows outside the mask
  // count as 0 here, which can only add a change. False for a row outside
  // the mask or when nothing is packed or counted.
  bool HasFewChanges(int y) const;

 private:
  int m_width = 0;
  int m_height = 0;
  int m_blocks = 0;              // row blocks of 64
  std::vector<uint64_t> m_bits;  // block q, column x: word q * m_width + x, row 64 q + i at bit i
  std::vector<int32_t> m_rowOffsets;  // per column, the counted slope's row offset
  std::vector<uint64_t> m_few;        // per row, bit y % 64 of word y / 64
};
