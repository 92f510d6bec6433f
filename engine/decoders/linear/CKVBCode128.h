// Code 128 decoder: reads one Code 128 symbol from the run list of one scan
// line. Every symbol character is read under seven hypotheses (module-bit
// word; pair-sum word without and with a shift of 1/32 module either way;
// resampled modules without and with a quarter-module bias either way), each
// into its own list; the modulo-103 check decides which list is believed.
#pragma once

#include <cstdint>

#include "CKVBPatternProcessor.h"
#include "CWDynArray.h"

// One read symbol character.
struct SKVBCode128Symbol {
  int32_t value;        // table row 0 .. 106, -1 when the hypothesis read nothing
  int32_t start;        // start pixel of the character's first run
  int32_t end;          // end pixel (exclusive) of its last run
  int32_t secondValue;  // a row that tied with the best one, 0 when none
  uint8_t hasSecond;    // 1 when secondValue is set
};

class CKVBCode128 : public CKVBPatternProcessor {
 public:
  static constexpr int kHypotheses = 7;

  CKVBCode128();

  using CKVBPatternProcessor::Process;
  // Searches a start character at or after run `start` and reads the symbol
  // behind it. On success the series holds type 0x2, "CODE128", the data
  // characters (function characters as "[FNC1]" .. "[FNC4]"), one raw byte
  // per data character followed by three zero bytes, and the extent from
  // the start to the stop character. *next is the run behind the stop, the
  // run of a character that no hypothesis could read, or the end of the
  // line. A null run list returns 0 without writing *next.
  virtual int Process(const SKVBSegm* runs, int count, int start, int* next, int row);
  int ProcessLine(const SKVBScanLine& line, int start, int* next) override;

  // Row 0 .. 102 of the six runs from `index` under hypothesis k (0 .. 6),
  // or -1; *second gets a tied row (hypotheses 4 .. 6) or -1.
  static int ReadSymbolHypothesis(int k, const SKVBSegm* runs, int count, int index,
                                  int* second);
  // Whether ReadSymbolHypothesis reads a row under some hypothesis k: the
  // exact words looked up in sets of the data rows' words, the three
  // resamplings from one sampling (the ink spread only moves the values'
  // limits), and no distance computed.
  static bool SomeHypothesisReads(const SKVBSegm* runs, int count, int index);

 private:
  // The row 103 .. 105 of a start character at run i, or -1.
  static int ReadStart(const SKVBSegm* runs, int count, int i);
  // Whether the seven runs from j are the stop character: by the exact
  // readings, or (when loose is true) by the resampled modules as well;
  // *byResampling tells which.
  static bool IsStop(const SKVBSegm* runs, int count, int j, bool loose, bool* byResampling);
  // Whether a stop is looked for at run j: where the run behind it could be
  // a quiet zone, or the line ends behind it.
  static bool IsStopPlace(const SKVBSegm* runs, int count, int j);
  // Reads the data characters from run j on up to the stop; true when the
  // stop was reached, with *j the run behind it and *counted the number of
  // characters between start and stop. *j otherwise stays where it ended.
  // At run exactOnly the stop is taken only from the exact readings;
  // *byResampling tells whether the stop came from the resampled modules.
  bool ReadCharacters(const SKVBSegm* runs, int count, int* j, int* counted, int32_t* xMax,
                      int exactOnly, bool* byResampling);
  // Where ReadCharacters from run j (with no exactOnly run) gives up
  // without reaching a stop: the first character that no hypothesis reads,
  // or the end of the line; -1 when it reaches a stop. Only whether some
  // hypothesis reads a character counts, so the first that does ends the
  // readings of that character.
  static int FindReadingEnd(const SKVBSegm* runs, int count, int j);
  // Modulo-103 check of one list; builds the series when it passes.
  bool VerifyChecksum(const CWDynArray<SKVBCode128Symbol>& list, int row, int32_t xMin,
                      int32_t xMax);
  bool BuildSerie(const CWDynArray<SKVBCode128Symbol>& list, int row, int32_t xMin,
                  int32_t xMax);

  int32_t m_startSet = 0;  // 0 set A, 1 set B, 2 set C
  CWDynArray<SKVBCode128Symbol> m_lists[kHypotheses];
  int32_t m_substitutions[kHypotheses] = {};
};
