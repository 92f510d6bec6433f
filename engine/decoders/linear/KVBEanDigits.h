// Readings shared by the EAN/UPC family (EAN-13, EAN-8, UPC-E and the two
// add-ons): the digit matcher over the family's table, the guard word, the
// trailing quiet zone of the two-half symbols, the modulo-10 check digit
// and the series of a read symbol.
#pragma once

#include <cstdint>

#include "CKVBSerie.h"
#include "KVBEanTables.h"
#include "SKVBSegm.h"

// Which table words a digit is compared with: the left-half sets A and B
// (row by row, set A first; the digit's first run is light), or the
// right-half set C (its first run is dark).
enum class KVBEanSets { Left, Right };

// How a candidate as near as the best so far is settled.
enum class KVBEanTies {
  // The later candidate becomes the best and the former best the runner-up;
  // a candidate farther than the best becomes the runner-up when it is at
  // most as far as the runner-up.
  LaterWins,
  // A set B candidate at most as far as the best becomes the best; a set A
  // candidate must be nearer, and one exactly as near becomes the runner-up
  // with the tie mark. A new best clears the runner-up and the tie mark;
  // candidates farther than the best are dropped.
  SetBWins,
};

// The outcome of matching one digit.
struct SKVBEanDigitMatch {
  int best = -1;       // table row 0 to 9, -1 when no word matched
  int bestSetA = 0;    // 1 when the best is a set A match
  int second = -1;     // the runner-up row, -1 when there is none
  int secondSetA = 1;  // 1 when the runner-up is a set A match or there is none
  int tie = -1;        // SetBWins: 1 when the runner-up is a set A match as near as the best
};

// Matches the digit whose four runs begin at run d: resamples them over 7
// modules (with the ink-spread bias's sign) and compares the values with
// the digit rows' words of `sets`. False when the runs do not fit the list,
// do not start with the colour of `sets`, or match no word: a digit that
// cannot be measured is no digit.
bool ReadEanDigit(const SKVBSegm* runs, int count, int d, int bias, KVBEanSets sets,
                  KVBEanTies ties, SKVBEanDigitMatch* match);

// Whether the three runs from i read as a start or end guard: their
// module-bit word (3 modules, first dark, one module per run) is 101. The
// test of that reading without its divisions, since it runs at every run
// index: bar, space, bar, each measuring more than 0 and at most 2 modules,
// that is 1024 x length in [unit, 65 x unit) with unit = span x 32 / 3.
inline bool IsEanGuard(const SKVBSegm* runs, int count, int i) {
  if (runs == nullptr || i < 0 || int64_t{i} + 3 > count) {
    return false;
  }
  const SKVBSegm* guard = runs + i;
  if (guard[0].dark != 1 || guard[1].dark != 0 || guard[2].dark == 0) {
    return false;
  }
  const int64_t unit = (int64_t{guard[2].start} + guard[2].length - guard[0].start) * 32 / 3;
  if (unit < 1) {
    return false;
  }
  for (int k = 0; k < 3; ++k) {
    const int64_t width = int64_t{guard[k].length} * 1024;
    if (width < unit || width >= 65 * unit) {
      return false;
    }
  }
  return true;
}

// Whether the end guard whose first bar is run e (its word already read)
// matches a start guard `width` pixels wide: widths within a factor of 2,
// mean bar and space within a factor of 5, and its two bars within a factor
// of 2 (which `barsMayDouble` admits exactly).
bool EanEndGuardFits(const SKVBSegm* runs, int e, int32_t width, bool barsMayDouble);

// Trailing quiet zone behind the end guard whose first bar is run `guard`:
// none is needed when the guard ends the list; otherwise the run behind it
// is light and wider than twice the guard's first bar and twice its space.
bool EanTrailingZoneHolds(const SKVBSegm* runs, int count, int guard);

// The modulo-10 check digit of n digits: weight 3 on the digit next to the
// check digit, then 1 and 3 alternately.
int EanCheckDigit(const int* digits, int n);

inline int EanRunLength(const SKVBSegm* runs, int i) { return runs[i].length; }
inline int32_t EanRunEnd(const SKVBSegm* runs, int i) { return runs[i].start + runs[i].length; }

// Fills a series with a symbol read on row `row` from xStart to xEnd: one
// record and one character per digit (n of them, at most 13, with value,
// start and end), each record on its digit's bars, the first digit's on
// those of digit firstPlace (EAN-13's first digit has no bars of its own).
// False when the series cannot get its memory.
template <typename Digit>
bool FillEanSerie(CKVBSerie& serie, uint32_t type, const char16_t* name, int row, int32_t xStart,
                  int32_t xEnd, const Digit* digits, int n, int firstPlace) {
  if (n < 1 || n > 13) {
    return false;
  }
  SKVBSerieChar* records = serie.ResetToLine(type, name, row, xStart, xEnd, n);
  if (records == nullptr) {
    return false;
  }
  char16_t text[14];
  for (int k = 0; k < n; ++k) {
    const Digit& place = digits[k == 0 ? firstPlace : k];
    text[k] = g_kvbEanTable[digits[k].value].character;
    records[k] = {text[k], place.start, place.end, digits[k].value};
  }
  text[n] = 0;
  serie.SetText(text);
  return true;
}
