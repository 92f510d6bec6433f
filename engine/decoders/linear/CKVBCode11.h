// Code 11 decoder: reads one Code 11 symbol from the run list of one scan
// line, taking a character that does not match there from the line scanned
// just before; its check characters must agree.
#pragma once

#include <cstdint>

#include "CKVBPatternProcessor.h"
#include "CWDynArray.h"

// One read character.
struct SKVBCode11Symbol {
  int32_t value;        // table row 0 .. 11 (not the character's numeric value)
  int32_t start;        // start pixel of the character's first run
  int32_t end;          // end pixel (exclusive) of its fifth run
  int32_t secondValue;  // not used: always 0
  uint8_t hasSecond;    // not used: always 0
};

class CKVBCode11 : public CKVBPatternProcessor {
 public:
  CKVBCode11();

  using CKVBPatternProcessor::Process;
  // Searches a start character at or after run `start` and reads the symbol
  // behind it. It is accepted when both its C and K check characters agree,
  // or when its last character is a C check of at most ten data characters.
  // On success the series holds type 0x20, "CODE11", the data characters
  // followed by the check character or characters, and the extent from start
  // to stop. *next is the run behind the stop, the character that matched on
  // neither line, or the end of the line. A null run list returns 0 without
  // writing *next.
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
  bool Append(int value, int32_t start, int32_t end);
  bool ChecksPass() const;
  bool BuildSerie(int row, int32_t xMin, int32_t xMax);

  CWDynArray<SKVBCode11Symbol> m_symbols;
};
