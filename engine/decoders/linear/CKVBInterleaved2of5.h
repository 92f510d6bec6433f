// Interleaved 2 of 5 decoder: reads one symbol (start pattern of four narrow
// elements, digit pairs whose first digit is carried by five bars and second
// by the five spaces between them, stop pattern wide bar, narrow space,
// narrow bar) from the run list of one scan line. The start is found by
// comparing run widths, the digits by exact module-bit words; the symbology
// has no check digit of its own.
#pragma once

#include <cstdint>

#include "CKVBPatternProcessor.h"
#include "CWDynArray.h"

// One read item: the start, a digit or the stop.
struct SKVBInterleaved2of5Symbol {
  int32_t value;  // table row: 0 to 9 a digit, 10 the start, 12 the stop
  int32_t start;  // start pixel of the item's first run (of its pair for a digit)
  int32_t end;    // end pixel (exclusive) of its last run
};

class CKVBInterleaved2of5 : public CKVBPatternProcessor {
 public:
  CKVBInterleaved2of5();

  using CKVBPatternProcessor::Process;
  // Searches a start pattern at or after run `start` and reads the digit
  // pairs behind it up to the stop. On success (at least two pairs) the
  // series holds type 0x200, "CODE25" and the digits, and *next is the run
  // behind the stop's quiet zone. Otherwise *next is start when no start
  // pattern follows it, else the run where reading ended. A null run list
  // returns 0 without writing *next.
  virtual int Process(const SKVBSegm* runs, int count, int start, int* next, int row);
  // The scan's call: as Process, but a line without a start pattern from
  // `start` on sends the walk to its end (*next = count), since no later
  // start index of the line has one either.
  int ProcessLine(const SKVBScanLine& line, int start, int* next) override;

 private:
  // Process with the next index to report when no start pattern follows
  // run `start`.
  int Read(const SKVBSegm* runs, int count, int start, int* next, int row, int nextWithoutStart);
  // Reads the pairs behind the start pattern at run i; 1 on success.
  int ReadSymbol(const SKVBSegm* runs, int count, int i, int row, int* next);
  void BuildSerie(int row, int32_t xMin, int32_t xMax);

  CWDynArray<SKVBInterleaved2of5Symbol> m_symbols;
};
