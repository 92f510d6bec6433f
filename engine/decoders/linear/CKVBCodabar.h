// Codabar decoder: reads one Codabar symbol (start letter A-D, data
// characters, stop letter A-D) from the run list of one scan line.
// Characters are recognised by exact module-bit words; Codabar has no check
// character of its own, and the text leaves out the start and stop letters.
#pragma once

#include <cstdint>

#include "CKVBPatternProcessor.h"
#include "CWDynArray.h"

// One read character.
struct SKVBCodabarSymbol {
  int32_t value;  // table row 0 to 19
  int32_t start;  // start pixel of its first run
  int32_t end;    // end pixel (exclusive) of its seventh run
};

class CKVBCodabar : public CKVBPatternProcessor {
 public:
  CKVBCodabar();

  using CKVBPatternProcessor::Process;
  // Searches a start letter at or after run `start` and reads the characters
  // behind it up to a stop letter. On success (at least three data
  // characters) the series holds type 0x1, "CODABAR" and the data characters,
  // and *next is the run behind the stop letter and its gap. Otherwise *next
  // is start when no start letter follows it, else the run where reading
  // ended. A null run list returns 0 without writing *next.
  virtual int Process(const SKVBSegm* runs, int count, int start, int* next, int row);
  // The scan's call: as Process, but a line without a start letter from
  // `start` on sends the walk to its end (*next = count), since no later
  // start index of the line has one either.
  int ProcessLine(const SKVBScanLine& line, int start, int* next) override;

 private:
  // Process with the next index to report when no start letter follows run
  // `start`.
  int Read(const SKVBSegm* runs, int count, int start, int* next, int row, int nextWithoutStart);
  void BuildSerie(int row, int32_t xMin, int32_t xMax);

  CWDynArray<SKVBCodabarSymbol> m_symbols;
};
