// The lines of the Data Matrix edge scans: the dark runs of a line of a
// binary mask (light: any non-zero pixel) and the ones a scan reports, read
// forward or backward, and the mask turned so that columns read as rows.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

#include "CW3CRGrayMask.h"
#include "WinTypes.h"

// The four scans read the dark runs of their lines. Along a line a counter
// of light pixels is kept; a dark pixel after a light one starts a reported
// run when the counter is at 5 or more, any other resets it, and a reported
// run does not reset it. So a line reports every dark run after its first
// light stretch of 5 or more pixels (a stretch may begin at the line's
// start), and a line read backward every run before its last such stretch.
namespace kvb_dm_scan {

// A run is reported only after this many light pixels.
inline constexpr int kLightBefore = 5;

// Index of the first byte of p[from .. end) that is 0 (dark), or end; eight
// bytes at a time.
inline int NextDark(const BYTE* p, int from, int end) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  int k = from;
  for (; end - k >= 8; k += 8) {
    uint64_t word;
    std::memcpy(&word, p + k, sizeof word);
    // The lowest flagged byte is the first zero byte; bytes above it may be
    // flagged wrongly, which does not matter.
    if (const uint64_t zero = (word - kOnes) & ~word & (kOnes * 0x80); zero != 0) {
      return k + std::countr_zero(zero) / 8;
    }
  }
  while (k < end && p[k] != 0) ++k;
  return k;
}

// Index of the first byte of p[from .. end) that is not 0 (light), or end.
inline int NextLight(const BYTE* p, int from, int end) {
  int k = from;
  for (; end - k >= 8; k += 8) {
    uint64_t word;
    std::memcpy(&word, p + k, sizeof word);
    if (word != 0) return k + std::countr_zero(word) / 8;
  }
  while (k < end && p[k] == 0) ++k;
  return k;
}

// The dark runs of a line of n pixels as pairs first, end (the first light
// pixel after the run, or n), in order along the line.
inline void CollectDarkRuns(const BYTE* line, int n, std::vector<int32_t>& runs) {
  runs.clear();
  for (int k = NextDark(line, 0, n); k < n;) {
    const int end = NextLight(line, k, n);
    runs.push_back(k);
    runs.push_back(end);
    k = NextDark(line, end, n);
  }
}

// report(first, end) for every run the line reports read forward.
template <typename Report>
inline void ForEachForwardRun(const std::vector<int32_t>& runs, Report&& report) {
  const size_t count = runs.size();
  size_t j = 0;
  for (int lightFrom = 0; j < count; lightFrom = runs[j + 1], j += 2) {
    if (runs[j] - lightFrom >= kLightBefore) break;
  }
  for (; j < count; j += 2) report(runs[j], runs[j + 1]);
}

// report(first, end) for every run the line reports read backward, in that
// order (the line's last run first).
template <typename Report>
inline void ForEachBackwardRun(const std::vector<int32_t>& runs, int n, Report&& report) {
  size_t j = runs.size();
  for (int lightTo = n; j > 0; lightTo = runs[j - 2], j -= 2) {
    if (lightTo - runs[j - 1] >= kLightBefore) break;
  }
  for (; j > 0; j -= 2) report(runs[j - 2], runs[j - 1]);
}

// out = in turned about its diagonal: row x of out is column x of in, top
// to bottom. Tiles of 32 x 32 pixels keep both sides in the cache.
inline bool Transpose(const CW3CRGrayMask& in, CW3CRGrayMask& out) {
  const int w = in.GetWidth();
  const int h = in.GetHeight();
  if (out.CreateForOverwrite(h, w) != 0 || out.GetWidth() != h) return false;
  constexpr int kTile = 32;
  BYTE* rows[kTile];
  for (int x0 = 0; x0 < w; x0 += kTile) {
    const int x1 = std::min(x0 + kTile, w);
    for (int x = x0; x < x1; ++x) rows[x - x0] = out.GetRow(x);
    for (int y = 0; y < h; ++y) {
      const BYTE* row = in.GetRow(y);
      for (int x = x0; x < x1; ++x) rows[x - x0][y] = row[x];
    }
  }
  return true;
}

}  // namespace kvb_dm_scan
