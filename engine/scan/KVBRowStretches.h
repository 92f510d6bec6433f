// The row stretches of a sloped scan line over the whole width of a mask:
// column k lies in row y + k * slope / 2^shift, rounded toward zero, so the
// line passes one row for a stretch of consecutive columns, then the next.
#pragma once

#include <algorithm>
#include <cstdint>

// stretch(d, from, end) for each stretch of columns from .. end - 1 of the
// row d rows from the line's first (below it for slope >= 0, above it
// otherwise), d rising, left to right; a line steeper than one row per
// column skips rows. Ends at the last column or when stretch returns false.
template <typename Stretch>
void ForEachRowStretch(int width, int slope, int shift, Stretch&& stretch) {
  // Stretch d ends where k * |slope| / 2^shift reaches d + 1. Its end is
  // kept as the quotient and remainder of (d + 1) * 2^shift / |slope|.
  const int s = shift & 31;
  const int64_t magnitude = slope < 0 ? -int64_t{slope} : slope;
  const int64_t unit = int64_t{1} << s;
  const int64_t quotientStep = magnitude != 0 ? unit / magnitude : 0;
  const int64_t remainderStep = magnitude != 0 ? unit % magnitude : 0;
  int64_t quotient = quotientStep;
  int64_t remainder = remainderStep;
  int64_t d = 0;
  for (int k = 0; k < width; ++d) {
    const int64_t stretchEnd = quotient + (remainder > 0 ? 1 : 0);
    const int end = magnitude == 0 ? width : int(std::min<int64_t>(width, stretchEnd));
    if (end > k && !stretch(d, k, end)) {
      return;
    }
    k = std::max(k, end);
    quotient += quotientStep;
    remainder += remainderStep;
    if (remainder >= magnitude) {
      remainder -= magnitude;
      ++quotient;
    }
  }
}

// visit(row, from, end) for the stretches of the line from row y that lie in
// a row of the mask (0 .. height - 1), left to right. The walk ends at the
// last column, when the line has left the mask after a visited stretch, or
// when visit returns false.
template <typename Visit>
void WalkRowStretches(int width, int height, int y, int slope, int shift, Visit&& visit) {
  bool visited = false;
  ForEachRowStretch(width, slope, shift, [&](int64_t d, int from, int end) {
    const int64_t row = slope < 0 ? y - d : y + d;
    if (row < 0 || row >= height) {
      return !visited;  // once left, the line does not come back
    }
    visited = true;
    return bool(visit(int(row), from, end));
  });
}
