// The lines of the Data Matrix edge scans: the dark runs of the rows and of
// the columns of a binary mask (light: any non-zero pixel), read from the
// mask packed one bit a pixel, and the ones a scan reports, read forward or
// backward.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The dark (zero) pixels of a line of n pixels one bit each: bit k % 64 of
// word k / 64; bits past the line are 0. Sixteen pixels at a time where
// SSE2 is there, then eight, then one.
inline void PackDark(const BYTE* line, int n, uint64_t* bits) {
  constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const int words = (n + 63) / 64;
  for (int j = 0; j < words; ++j) bits[j] = 0;
  int k = 0;
#if defined(__SSE2__)
  // Sixteen pixels at a time: the bytes equal to zero, their top bits
  // gathered into sixteen flags.
  const __m128i zero = _mm_setzero_si128();
  for (; n - k >= 16; k += 16) {
    const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + k));
    const uint64_t flags = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, zero)));
    bits[k / 64] |= flags << (k % 64);
  }
#endif
  for (; n - k >= 8; k += 8) {
    uint64_t word;
    std::memcpy(&word, line + k, sizeof word);
    // The top bit of each byte set exactly when the byte is 0 (no carry
    // crosses a byte: 0x7F + 0x7F < 0x100), then the eight flags gathered
    // into one byte, pixel k in its lowest bit.
    const uint64_t zero = ~(((word & kLow7) + kLow7) | word) & kHigh;
    const uint64_t flags = ((zero >> 7) * 0x0102040810204080ull) >> 56;
    bits[k / 64] |= flags << (k % 64);
  }
  for (; k < n; ++k) {
    if (line[k] == 0) bits[k / 64] |= uint64_t(1) << (k % 64);
  }
}

// Appends the dark runs of a packed line of n pixels to runs (a vector of
// int32_t, of any allocator) as pairs first, end (the first light pixel
// after the run, or n), in order along the line.
template <typename Runs>
inline void AppendDarkRuns(const uint64_t* bits, int n, Runs& runs) {
  const size_t before = runs.size();
  const int words = (n + 63) / 64;
  uint64_t carry = 0;  // the pixel before the word, as bit 0
  for (int j = 0; j < words; ++j) {
    const uint64_t w = bits[j];
    // A bit for every pixel whose colour differs from the one before it
    // (the pixel before the line is light): run starts and ends in turn.
    uint64_t changes = w ^ ((w << 1) | carry);
    carry = w >> 63;
    while (changes != 0) {
      runs.push_back(j * 64 + std::countr_zero(changes));
      changes &= changes - 1;
    }
  }
  // A run reaching the line's end when n fills its last word.
  if ((runs.size() - before) % 2 != 0) runs.push_back(n);
}

// The dark runs of a packed line alone, as AppendDarkRuns gives them.
inline void CollectDarkRuns(const uint64_t* bits, int n, std::vector<int32_t>& runs) {
  runs.clear();
  AppendDarkRuns(bits, n, runs);
}

// How many ints CollectDarkRuns gives for the same packed line: two a run.
inline size_t CountDarkRunEnds(const uint64_t* bits, int n) {
  const int words = (n + 63) / 64;
  uint64_t carry = 0;
  size_t changes = 0;
  for (int j = 0; j < words; ++j) {
    const uint64_t w = bits[j];
    changes += size_t(std::popcount(w ^ ((w << 1) | carry)));
    carry = w >> 63;
  }
  return changes + changes % 2;
}

// Calls f(x, y) for every colour change between rows y - 1 and y of a mask
// packed row by row (`words` words a row, h rows; the rows outside the mask
// light), row after row, columns in order.
template <typename F>
inline void ForEachColumnChange(const uint64_t* rows, int words, int h, F&& f) {
  for (int y = 0; y <= h; ++y) {
    const uint64_t* above = y > 0 ? rows + size_t(y - 1) * size_t(words) : nullptr;
    const uint64_t* row = y < h ? rows + size_t(y) * size_t(words) : nullptr;
    for (int j = 0; j < words; ++j) {
      uint64_t changes = (above != nullptr ? above[j] : 0) ^ (row != nullptr ? row[j] : 0);
      while (changes != 0) {
        f(j * 64 + std::countr_zero(changes), y);
        changes &= changes - 1;
      }
    }
  }
}

// The dark runs of every column of a mask packed row by row (`words` words
// a row, rows top to bottom, h rows, w columns), one column after the other
// in runs: column x's runs, as pairs first, end along the column, are
// runs[starts[x] .. starts[x + 1]) (runs: a vector of int32_t, of any
// allocator). The storage is that of the runs and one start a column: a
// column change is counted, then placed.
template <typename Runs>
inline void CollectColumnDarkRuns(const uint64_t* rows, int words, int w, int h, Runs& runs,
                                  std::vector<size_t>& starts) {
  starts.assign(size_t(w) + 1, 0);
  ForEachColumnChange(rows, words, h, [&](int x, int) { ++starts[size_t(x) + 1]; });
  for (size_t x = 1; x < starts.size(); ++x) starts[x] += starts[x - 1];
  runs.resize(starts.back());
  // starts[x] serves as column x's write position: once every change is
  // placed it holds column x + 1's start, and the starts move up by one.
  ForEachColumnChange(rows, words, h, [&](int x, int y) { runs[starts[size_t(x)]++] = y; });
  for (size_t x = starts.size() - 1; x > 0; --x) starts[x] = starts[x - 1];
  starts[0] = 0;
}

// report(first, end, index) for every run the line reports read forward
// (index: the run's place among the line's pairs).
// The place among the ints of runs of the first pair the line reports read
// forward (runs.size() when none).
inline size_t FirstForwardRun(std::span<const int32_t> runs) {
  const size_t count = runs.size();
  size_t j = 0;
  for (int lightFrom = 0; j < count; lightFrom = runs[j + 1], j += 2) {
    if (runs[j] - lightFrom >= kLightBefore) break;
  }
  return j;
}

template <typename Report>
inline void ForEachForwardRun(std::span<const int32_t> runs, Report&& report) {
  for (size_t j = FirstForwardRun(runs); j < runs.size(); j += 2) report(runs[j], runs[j + 1], j / 2);
}

// report(first, end, index) for every run the line reports read backward,
// in that order (the line's last run first).
// The end among the ints of runs of the first pair the line of n pixels
// reports read backward (0 when none).
inline size_t FirstBackwardRunEnd(std::span<const int32_t> runs, int n) {
  size_t j = runs.size();
  for (int lightTo = n; j > 0; lightTo = runs[j - 2], j -= 2) {
    if (lightTo - runs[j - 1] >= kLightBefore) break;
  }
  return j;
}

template <typename Report>
inline void ForEachBackwardRun(std::span<const int32_t> runs, int n, Report&& report) {
  for (size_t j = FirstBackwardRunEnd(runs, n); j > 0; j -= 2) report(runs[j - 2], runs[j - 1], j / 2 - 1);
}

}  // namespace kvb_dm_scan
