// A finder-pattern candidate while the QR pass gathers hits along rows or
// columns: only the box of its hits, their count and its direction, so that
// the many candidates that never pass the checks cost no storage of their
// own. The checked ones become finder series (CKVBQrCode::NewFinderSerie).
#pragma once

#include <algorithm>
#include <cstdint>

// A finder found on one scan line: its line (row or column) and its span
// from the first run's start to one past the fifth run's end.
struct SKVBQrFinderHit {
  int32_t line;
  int32_t start;
  int32_t end;
};

struct SKVBQrFinderCandidate {
  int32_t xMin;
  int32_t yMin;
  int32_t xMax;
  int32_t yMax;
  int32_t hits;        // hits joined after the first
  uint32_t direction;
  int32_t firstStart;  // the first hit's finder span, its symbol record
  int32_t firstEnd;

  // A candidate of one hit, spanning start .. end along the line.
  static SKVBQrFinderCandidate Of(const SKVBQrFinderHit& hit, uint32_t direction) {
    return SKVBQrFinderCandidate{hit.start, hit.line, hit.end, hit.line, 0, direction, hit.start, hit.end};
  }

  // One more hit with the given box: count it and grow the box over it.
  void AddHit(int32_t hitXMin, int32_t hitYMin, int32_t hitXMax, int32_t hitYMax) {
    ++hits;
    xMin = std::min(xMin, hitXMin);
    yMin = std::min(yMin, hitYMin);
    xMax = std::max(xMax, hitXMax);
    yMax = std::max(yMax, hitYMax);
  }
};
