// Pieces that several linear decoders share: the quiet zone before a start
// character, the look-up of a failed character on the previous scan line
// with the realignment of the current line behind it, and the retry of a
// check with one second-best character reading at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "SKVBScanLine.h"
#include "SKVBSegm.h"

// Whether a start character at run i may begin a symbol: runs 0 and 1 need
// nothing; from run 2 on, at least four runs must remain from i, run i - 1
// must be light and wider than twice runs i and i + 1 together. Inline: the
// start searches ask it at every run index.
inline bool HasStartQuietZone(const SKVBSegm* runs, int count, int i) {
  if (i <= 1) {
    return true;
  }
  if (runs == nullptr || i >= count || count - i < 4) {
    return false;
  }
  const SKVBSegm& quiet = runs[i - 1];
  return quiet.dark == 0 &&
         int64_t{quiet.length} > 2 * (int64_t{runs[i].length} + runs[i + 1].length);
}

// Whether a stop character whose last run is `last` may end a symbol, the
// start's test seen from the other end: the line ends behind it, or the run
// behind it is light and wider than twice runs last - 1 and last together.
inline bool HasStopQuietZone(const SKVBSegm* runs, int count, int last) {
  if (runs == nullptr || last < 1 || last >= count) {
    return false;
  }
  if (last + 1 == count) {
    return true;
  }
  const SKVBSegm& quiet = runs[last + 1];
  return quiet.dark == 0 &&
         int64_t{quiet.length} > 2 * (int64_t{runs[last].length} + runs[last - 1].length);
}

// The start-place tables (SKVBStartPlaces) of a run list, made in one walk
// over it into storage, which they point into. Every start search that asks
// for a quiet zone at least as wide as a table's can pass over the indices
// between. No tables for a list with a negative length, for which that
// would not hold, nor with a length of 2^27 or more (longer than any line).
SKVBStartPlaces BuildStartPlaces(const SKVBSegm* runs, int count, std::vector<int32_t>& storage);

// The run of the previous line at which a character starting at pixel x of
// the current line starts there: the first m below limit (and below
// count - 1) with start(m) <= x <= start(m + 1), moved on to m + 1 when
// run m does not have the colour dark (1 bar, 0 space). -1 when there is none.
int FindPreviousLineRun(const SKVBSegm* previous, int count, int limit, int32_t x, int dark);

// The run of the current line that lies at pixel x, searched from run from:
// the first p (below count - 1) with start(p) <= x <= start(p + 1), moved on
// to p + 1 when run p does not have the colour dark. -1 when there is none.
// A decoder that took a character from the previous line continues its
// current line behind that run.
int FindRunAt(const SKVBSegm* runs, int count, int from, int32_t x, int dark);

// Check with one second-best reading at a time. The items have the fields
// `value`, `secondValue` and `hasSecond`. passes(items) judges the values as
// read first; then, for every position first .. last in turn whose item
// holds a second-best reading, the same with that one value replaced by its
// second-best. The first attempt that passes wins and its replacement stays
// in the items; otherwise the items are left as read. Returns whether an
// attempt passed.
template <typename Item, typename Check>
bool PassesWithOneSecondBest(Item* items, int first, int last, Check&& passes) {
  if (passes(static_cast<const Item*>(items))) {
    return true;
  }
  for (int p = first; p <= last; ++p) {
    if (items[p].hasSecond == 0) {
      continue;
    }
    const int32_t asRead = items[p].value;
    items[p].value = items[p].secondValue;
    if (passes(static_cast<const Item*>(items))) {
      return true;
    }
    items[p].value = asRead;
  }
  return false;
}
