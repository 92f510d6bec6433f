// A binary mask (pixels 0 or 255) packed one bit per pixel, for counting the
// colour changes along a sloped scan line a word at a time: a line with
// fewer changes than a decoder needs runs can be passed over without
// extracting its runs.
#pragma once

#include <cstdint>
#include <vector>

#include "CW3CRGrayMask.h"

class CKVBBitMask {
 public:
  // Packs the mask; false (and nothing packed) when a pixel is neither 0
  // nor 255 or the mask is empty.
  bool Load(const CW3CRGrayMask& mask);

  // Prepares the line shape for CountSlopedChanges: the row stretches of
  // lines at this slope and shift over the packed mask's width.
  void SetSlope(int slope, int shift);

  // The number of neighbouring samples that differ along the line that
  // ExtractBinaryRuns reads from row y at the prepared slope: the samples
  // of one row stretch after the other, as WalkRowStretches gives them.
  // Counting may stop once the count reaches `limit`. The line's runs are
  // at most this count + 1.
  int CountSlopedChanges(int y, int limit) const;

 private:
  // Columns from .. end - 1 of the row `offset` rows from the line's first.
  struct SStretch {
    int32_t offset;
    int32_t from;
    int32_t end;
  };

  int m_width = 0;
  int m_height = 0;
  int m_wordsPerRow = 0;
  int m_rowStep = 1;  // +1 when the prepared line goes down, -1 up
  std::vector<uint64_t> m_bits;  // picture row y from word y * m_wordsPerRow, column x at bit x
  std::vector<SStretch> m_stretches;
};
