// Whether a scan line's runs, given by their edges, hold a long row of
// neighbouring pairs of one colour of about the same width: the cheap
// necessary condition of a window of evenly spaced bars.
#pragma once

#include <cstdint>

// Whether `pairs` successive i from `from` on (i + 2 < count) have runs i and
// i + 2 within a factor of three of each other (three times the narrower at
// least the wider), run k lying from edges[k] to edges[k + 1]. Edges rise
// and lie within 0 .. 2^29. The fastest of the forms below that the
// processor runs.
bool HasEvenEdgePairs(const int32_t* edges, int count, int from, int pairs);

// The same, a pair at a time.
bool HasEvenEdgePairsPlain(const int32_t* edges, int count, int from, int pairs);

#if defined(__x86_64__)
// The same, 4 pairs at a time with SSE2.
bool HasEvenEdgePairsSse2(const int32_t* edges, int count, int from, int pairs);

// The same, 8 pairs at a time with AVX2; only on processors that have it.
bool HasEvenEdgePairsAvx2(const int32_t* edges, int count, int from, int pairs);
#endif
