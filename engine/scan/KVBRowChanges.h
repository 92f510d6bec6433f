// Running counts of the colour changes along rows of a binary mask, 32 rows
// side by side per column, from which the changes of many sloped scan lines
// are counted at once.
#pragma once

#include <cstddef>
#include <cstdint>

#include "WinTypes.h"

// The rows counted side by side.
constexpr int kChangeRows = 32;

// For kChangeRows rows of 0 and 255 pixels: out[x * stride + i] = the
// colour changes along row i from a 0 before column 0 up to column x,
// modulo 256, for from <= x < end and i < kChangeRows. The columns before
// `from` are counted already: the counts of column from - 1 are read from
// out, and its pixels from the rows. No column behind end - 1 is read, so
// that long rows can be counted a stretch of columns at a time (a short
// stretch may be read from the 33 columns in front of end). False when one
// of the pixels of columns from .. end - 1 is neither 0 nor 255 (out then
// holds anything); a grey pixel in front of them refuses nothing. The
// fastest of the forms below that the processor runs.
bool CountRowChanges(const BYTE* const* rows, int from, int end, uint8_t* out, size_t stride);

// The same, a pixel at a time.
bool CountRowChangesPlain(const BYTE* const* rows, int from, int end, uint8_t* out,
                          size_t stride);

#if defined(__x86_64__)
// The same, 16 rows and 16 columns at a time with SSE2.
bool CountRowChangesSse2(const BYTE* const* rows, int from, int end, uint8_t* out, size_t stride);

// The same, 32 rows and 32 columns at a time with AVX2, the changes taken as
// bits; only on processors that have it.
bool CountRowChangesAvx2(const BYTE* const* rows, int from, int end, uint8_t* out, size_t stride);

// Whether the processor runs AVX2.
bool RunsAvx2();
#endif
