// Code 93 decoder: reads one Code 93 symbol from the run list of one scan
// line, taking a character that does not match there from the line scanned
// just before; both check characters must agree, with at most one character
// replaced by the row that tied with it.
#pragma once

#include <cstdint>

#include "CKVBPatternProcessor.h"
#include "CWDynArray.h"

// One read character.
struct SKVBCode93Symbol {
  int32_t value;        // table row 0 .. 47
  int32_t start;        // start pixel of the character's first run
  int32_t end;          // end pixel (exclusive) of its sixth run
  int32_t secondValue;  // a row that tied with the best one, 0 when none
  uint8_t hasSecond;    // 1 when secondValue is set
};

class CKVBCode93 : public CKVBPatternProcessor {
 public:
  CKVBCode93();

  using CKVBPatternProcessor::Process;
  // Searches a start character at or after run `start` and reads the symbol
  // behind it. On success the series holds type 0x10, "CODE93", the data
  // characters with the full-ASCII shift pairs decoded, and the extent from
  // start to stop. *next is the run behind the stop, the character that
  // matched on neither line, or the end of the line. A null run list
  // returns 0 without writing *next.
  virtual int Process(const SKVBSegm* runs, int count, int start, int* next, int row,
                      const SKVBSegm* previous, int previousCount);
  // The scan's call: as Process, but a line without a start character from
  // `start` on sends the walk to its end (*next = count), since no later
  // start index of the line has one either.
  int ProcessLine(const SKVBScanLine& line, int start, int* next) override;

 private:
  // Process with the next index to report when no start character follows
  // run `start` (-1: where the search ended).
  int Read(const SKVBSegm* runs, int count, int start, int* next, int row,
           const SKVBSegm* previous, int previousCount, int nextWithoutStart);
  bool Append(int value, int32_t start, int32_t end, int second);
  bool BuildSerie(int row, int32_t xMin, int32_t xMax);

  CWDynArray<SKVBCode93Symbol> m_symbols;
};
