// MSI decoder: reads one MSI symbol (start pattern wide bar, narrow space;
// digits of four binary cells; stop pattern narrow bar, wide space, narrow
// bar) from the run list of one scan line. The last digit before the stop is
// a check digit: the symbol is accepted when it agrees with the modulo 10,
// the modulo 11 (weights 2 to 7) or the modulo 11 (weights 2 to 9) rule, if
// need be after replacing one digit by its second-best reading.
#pragma once

#include <cstdint>

#include "CKVBPatternProcessor.h"
#include "CWDynArray.h"

// One read item: the start, a digit or the stop.
struct SKVBMsiSymbol {
  int32_t value;        // table row: 0 to 9 a digit, 10 the start, 11 the stop
  int32_t start;        // start pixel of its first run
  int32_t end;          // end pixel (exclusive) of its last run
  int32_t secondValue;  // a row matched as well as value, 0 when none
  uint8_t hasSecond;    // 1 when secondValue holds one
};

class CKVBMsi : public CKVBPatternProcessor {
 public:
  CKVBMsi();

  using CKVBPatternProcessor::Process;
  // Searches a start pattern at or after run `start` and reads the digits
  // behind it up to the stop. On success (at least two data digits and a
  // check digit that one of the rules accepts) the series holds type
  // 0x100000, "MSI" and the digits with the check digit, and *next is the
  // run behind the stop. Otherwise *next is the run where the start search or
  // the reading ended (behind the stop when the checks failed). A null run
  // list returns 0 without writing *next.
  virtual int Process(const SKVBSegm* runs, int count, int start, int* next, int row);
  // The scan's call: as Process, but a line without a start pattern from
  // `start` on sends the walk to its end (*next = count), since no later
  // start index of the line has one either.
  int ProcessLine(const SKVBScanLine& line, int start, int* next) override;

 private:
  // Process with the next index to report when no start pattern follows run
  // `start` (-1: where the search ended).
  int Read(const SKVBSegm* runs, int count, int start, int* next, int row, int nextWithoutStart);
  // Reads the digits behind the start pattern at run i; the found flag.
  int ReadSymbol(const SKVBSegm* runs, int count, int i, int row, int* next);
  void BuildSerie(int row, int32_t xMin, int32_t xMax);

  CWDynArray<SKVBMsiSymbol> m_symbols;
};
