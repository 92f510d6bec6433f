// UPC-E decoder: reads one zero-suppressed UPC-E symbol of number system 0
// (start guard, six digits in code sets A and B whose pattern encodes the
// check digit, six-module end pattern) from the run list of one scan line.
#pragma once

#include <cstdint>

#include "CKVBPatternProcessor.h"
#include "CWDynArray.h"

// One read digit, or the check digit as the seventh record.
struct SKVBUpcESymbol {
  int32_t value;        // the digit (table row 0 to 9)
  int32_t secondValue;  // the runner-up row, -1 when there is none
  int32_t hasSecond;    // 1 when secondValue is set
  int32_t tie;          // 1 when the runner-up is a set A match as near as the best, else -1
  int32_t start;        // start pixel of the digit's first run
  int32_t end;          // end pixel (exclusive) of its fourth run
};

class CKVBUpcE : public CKVBPatternProcessor {
 public:
  CKVBUpcE();

  using CKVBPatternProcessor::Process;
  // Searches a start guard at or after run `start` (at least 1) and reads the
  // symbol behind it. On success the series holds type 0x200000, "UPC-E" and
  // the six digits followed by the check digit, and *next is the run behind
  // the end pattern. Otherwise *next is the first digit's run after a
  // rejected guard, count when no guard was found, or start itself when
  // start is below 1. A null run list returns 0 without writing *next.
  virtual int Process(const SKVBSegm* runs, int count, int start, int* next, int row);
  int ProcessLine(const SKVBScanLine& line, int start, int* next) override;

 private:
  // Index of the first start guard from `start` on, or -1.
  int FindStartGuard(const SKVBSegm* runs, int count, int start) const;
  // Reads the symbol whose start guard begins at run `guard`; 1 on success,
  // with *next the run behind the end pattern.
  int ReadSymbol(const SKVBSegm* runs, int count, int guard, int row, int* next);
  bool FillSerie(int row, int32_t xStart, int32_t xEnd);

  CWDynArray<SKVBUpcESymbol> m_symbols;
};
