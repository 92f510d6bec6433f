// The step thresholds of the row contrast binariser: for a row whose levels
// span lo .. hi (hi > lo + 30), each pixel's threshold is 30 at the
// extremes, falling to about 5 at the middle grey level (mid = (lo + hi) / 2
// itself 5). Below mid it is 30 - (scale x (v - lo)) >> 10, above it
// 30 - (scale x (hi - v)) >> 10, scale being 51200 / (hi - lo): the nearer
// extreme picks the side. A level outside lo .. hi gets 30.
#pragma once

#include "WinTypes.h"

// steps[x] = the threshold of row[x], x < width; the form that suits the
// processor.
void ContrastSteps(const BYTE* row, int width, int lo, int hi, BYTE* steps);

// The two forms: sixteen pixels a vector with SSE2, thirty-two with AVX2
// (only where the processor has it), the last vector ending at the row's
// end over pixels already done; a row narrower than a vector takes the
// narrower form, one pixel at a time below sixteen.
void ContrastStepsSse2(const BYTE* row, int width, int lo, int hi, BYTE* steps);
void ContrastStepsAvx2(const BYTE* row, int width, int lo, int hi, BYTE* steps);
bool ContrastStepsRunAvx2();
