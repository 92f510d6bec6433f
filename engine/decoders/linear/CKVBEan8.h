// EAN-8 decoder: reads one EAN-8 symbol (start guard, four left digits,
// centre guard, four right digits, end guard) from the run list of one scan
// line.
#pragma once

#include <cstdint>

#include "CKVBPatternProcessor.h"
#include "CWDynArray.h"

// One read digit.
struct SKVBEan8Symbol {
  int32_t value;        // the digit (table row 0 to 9)
  int32_t secondValue;  // the runner-up row, -1 when there is none
  int32_t hasSecond;    // 1 when secondValue is set
  int32_t tie;          // left digits: 1 when the runner-up is a set A match as near
                        // as the best, else -1; 0 on right digits
  int32_t start;        // start pixel of the digit's first run
  int32_t end;          // end pixel (exclusive) of its fourth run
};

class CKVBEan8 : public CKVBPatternProcessor {
 public:
  CKVBEan8();

  using CKVBPatternProcessor::Process;
  // Searches a start guard at or after run `start` (at least 1) and reads the
  // symbol behind it. On success the series holds type 0x80, "EAN8" and the
  // eight digits, and *next is the run behind the end guard. Otherwise *next
  // is the first digit's run after a rejected guard, count when no guard was
  // found, or start itself when start is below 1. A null run list returns 0
  // without writing *next.
  virtual int Process(const SKVBSegm* runs, int count, int start, int* next, int row);
  int ProcessLine(const SKVBScanLine& line, int start, int* next) override;

 private:
  // Index of the first start guard from `start` on, or -1.
  int FindStartGuard(const SKVBSegm* runs, int count, int start) const;
  // Reads the symbol whose start guard begins at run `guard`; 1 on success,
  // with *next the run behind the end guard.
  int ReadSymbol(const SKVBSegm* runs, int count, int guard, int row, int* next);
  // Appends one digit read from run d; false when it matches no word. A
  // left digit whose nearest word is a set B one counts in *setB.
  bool ReadDigit(const SKVBSegm* runs, int count, int d, int bias, bool left, int* setB);
  bool FillSerie(int row, int32_t xStart, int32_t xEnd);

  CWDynArray<SKVBEan8Symbol> m_symbols;
};
