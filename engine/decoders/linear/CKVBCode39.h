// Code 39 decoder: reads one Code 39 symbol from the run list of one scan
// line; a character that cannot be read there is looked up at the same place
// on the line scanned just before.
#pragma once

#include <cstdint>

#include "CKVBPatternProcessor.h"
#include "CWDynArray.h"

// One read character.
struct SKVBCode39Symbol {
  int32_t value;  // table row 0 .. 43
  int32_t start;  // start pixel of the character's first run
  int32_t end;    // end pixel (exclusive) of its ninth run
};

class CKVBCode39 : public CKVBPatternProcessor {
 public:
  CKVBCode39();

  using CKVBPatternProcessor::Process;
  // Searches a start character at or after run `start` and reads the symbol
  // behind it, taking a character that fails on this line from the previous
  // line's runs when they are given. On success the series holds type 0x8,
  // "CODE39", the whole symbol with its start and stop asterisks, and the
  // extent from start to stop. *next is the run behind the stop's quiet
  // zone, the character that could not be read or was followed by too wide
  // a gap, or the end of the line. A null run list returns 0 without
  // writing *next.
  virtual int Process(const SKVBSegm* runs, int count, int start, int* next, int row,
                      const SKVBSegm* previous, int previousCount);
  int ProcessLine(const SKVBScanLine& line, int start, int* next) override;

 private:
  // Index of the first start character from `start` on (its reading bias
  // in *bias), or -1.
  int FindStart(const SKVBSegm* runs, int count, int start, int* bias) const;
  bool Append(int value, int32_t start, int32_t end);
  bool BuildSerie(int row, int32_t xMin, int32_t xMax);

  CWDynArray<SKVBCode39Symbol> m_symbols;
};
