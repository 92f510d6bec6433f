// Offering one scan line's runs to one decoder: the decoder is called at
// start index 0 and then from wherever it says the line goes on.
#pragma once

// read(start, &next) calls the decoder from run `start`; it returns non-zero
// for a symbol and leaves in next the run index behind what it consumed.
// onHit(next) deals with a symbol and returns the index to go on from;
// after a miss the walk goes on from next + 1. Whatever a decoder reports,
// each call moves the walk on by at least one run, so a decoder that points
// back at or before its own start cannot hold the scan on one line.
// Returns true when any call read a symbol.
template <typename Read, typename OnHit>
bool WalkLine(int count, Read&& read, OnHit&& onHit) {
  bool hit = false;
  int start = 0;
  while (start < count) {
    int next = start;
    int resume;
    if (read(start, &next) != 0) {
      hit = true;
      resume = onHit(next);
    } else {
      resume = next + 1;
    }
    start = resume > start ? resume : start + 1;
  }
  return hit;
}
