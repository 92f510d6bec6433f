// Base of the two add-on decoders (EAN-2 and EAN-5): the supplement that may
// follow an EAN-13 or UPC-A symbol, read from the run behind its end guard.
// It holds the digit list and the steps that both supplements share: the
// start pattern, the digits between their separators, the trailing quiet
// zone and the series.
#pragma once

#include <cstdint>

#include "CKVBPatternProcessor.h"
#include "CWDynArray.h"

// One read digit of a supplement.
struct SKVBEanAddOnSymbol {
  int32_t value;        // the digit (table row 0 to 9)
  int32_t secondValue;  // the runner-up row, -1 when there is none
  int32_t hasSecond;    // 1 when secondValue is set
  int32_t tie;          // 1 when the runner-up is a set A match as near as the best, else -1
  int32_t start;        // start pixel of the digit's first run
  int32_t end;          // end pixel (exclusive) of its fourth run
};

class CKVBEanAddOn : public CKVBPatternProcessor {
 public:
  using CKVBPatternProcessor::Process;
  // Searches a supplement at or after run `start` (at least 1). On success
  // the series holds the supplement's type, name and digits, and *next is
  // the run behind its last digit. After a start pattern that led nowhere
  // *next is the run behind it (or, for EAN-5, the pattern's own run when
  // the light runs around it are too narrow); count when no start pattern
  // was found; start itself when start is below 1. A null run list returns
  // 0 without writing *next.
  int Process(const SKVBSegm* runs, int count, int start, int* next, int row);
  int ProcessLine(const SKVBScanLine& line, int start, int* next) override;

 protected:
  CKVBEanAddOn();

  // The read so far, kept between the steps of one call.
  struct SRead {
    int32_t xStart = 0;  // start pixel of the start pattern
    int32_t xEnd = 0;    // end pixel of the last digit read
    int firstBar = 0;    // width of the start pattern's first bar
    int pattern = 0;     // code sets of the digits, set A as 1, the first digit highest
    int behind = 0;      // the run behind the last digit read
  };

  // The supplement's own reading from run `start` (at least 1), with *next
  // as Process reports it; 1 when it filled the series.
  virtual int ReadSupplement(const SKVBSegm* runs, int count, int start, int* next, int row) = 0;
  // Index of the first start pattern 1011 from `start` on whose leading gap
  // is wider than four times its first bar, or -1; fills xStart and firstBar.
  int FindStart(const SKVBSegm* runs, int count, int start, SRead& read) const;
  // Reads `n` digits from run d on, each followed by a two-run separator;
  // false when a digit matches no word or the list ends first.
  bool ReadDigits(const SKVBSegm* runs, int count, int d, int n, SRead& read);
  // The light run behind the last digit is at least seven times the start
  // pattern's first bar wide, unless it is the line's last run or there is
  // none.
  static bool TrailingZoneHolds(const SKVBSegm* runs, int count, const SRead& read);
  // The digit read k of this call.
  int Digit(int k) const { return m_symbols.GetItems()[k].value; }
  // Fills the series and sets the found flag; false without memory.
  bool Accept(int row, uint32_t type, const char16_t* name, const SRead& read);

  CWDynArray<SKVBEanAddOnSymbol> m_symbols;
};
