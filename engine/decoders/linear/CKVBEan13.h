// EAN-13 decoder: reads one EAN-13 symbol (UPC-A as a 13-digit EAN-13 with a
// leading 0) from the run list of one scan line.
#pragma once

#include <cstdint>

#include "CKVBPatternProcessor.h"
#include "CWDynArray.h"

// One read digit.
struct SKVBEan13Symbol {
  int32_t value;         // the digit (table row 0 to 9)
  int32_t secondValue;   // the runner-up row, -1 when there is none
  int32_t secondSetA;    // 1 when the runner-up was a set A match (or none), 0 for set B
  int32_t start;         // start pixel of the digit's first run
  int32_t end;           // end pixel (exclusive) of its fourth run
};

class CKVBEan13 : public CKVBPatternProcessor {
 public:
  CKVBEan13();

  using CKVBPatternProcessor::Process;
  // Searches a start guard at or after run `start` (at least 1) and reads the
  // symbol behind it. On success the series holds type 0x40, "EAN13", the 13
  // digits and the extent from the start guard to the end guard, and *next is
  // the run behind the end guard. Otherwise *next is the first digit's run
  // after a rejected guard, count when no guard was found, or start itself
  // when start is below 1. A null run list returns 0 without writing *next.
  virtual int Process(const SKVBSegm* runs, int count, int start, int* next, int row);
  int ProcessLine(const SKVBScanLine& line, int start, int* next) override;

 private:
  // Index of the first start guard from `start` on, or -1.
  int FindStartGuard(const SKVBSegm* runs, int count, int start) const;
  // Reads the symbol whose start guard begins at run `guard`; 1 on success,
  // with *next the run behind the end guard.
  int ReadSymbol(const SKVBSegm* runs, int count, int guard, int row, int* next);
  bool FillSerie(int row, int32_t xStart, int32_t xEnd);

  CWDynArray<SKVBEan13Symbol> m_symbols;
};
