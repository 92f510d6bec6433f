// A Data Matrix edge segment as the candidate search tracks it.
#pragma once

#include <cstdint>

#include "CKVB2dBarcode.h"

// One edge segment tracked across scan lines. A point is (coordinate along
// the scan line, scan position): x and y for row scans, y and x for columns.
struct SKVBDatamatrixLine {
  int32_t firstStart, firstEnd, firstPos;  // the run that opened the segment
  int32_t lastStart, lastEnd, lastPos;     // the run that last extended it
  int32_t thickness;                       // bar thickness in pixels, 0 until measured
  int32_t idle;                            // scan lines since the last extension
  int32_t orientation;  // 0: found on columns (mostly horizontal); 1: on rows
  int32_t trackedEdge;  // 1: follows the runs' starts; 0: their ends
  int32_t accepted;
  int32_t x1, y1, x2, y2;  // first and last tracked points, set on acceptance
  int32_t anchorCoord, anchorPos, anchorSet;
  int32_t ringCoord[16], ringPos[16];  // tracked points, written cyclically
  SKVBStep ringDir[16];                // steps between points 16 extensions apart
  int32_t pointsWritten, directionsWritten;
  int32_t extensions;
  int32_t branch;  // 1 for the part left behind when the segment bridged a gap
};
