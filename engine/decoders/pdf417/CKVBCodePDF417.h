// PDF417 decoder: finds the start and stop patterns on the scan lines of
// the linear scan, and reads the rows of one symbol, line by line, into its
// codeword matrix, from which the symbol is corrected and decoded.
#pragma once

#include <cstdint>

#include "CKVBPatternProcessor.h"
#include "CKVBPdf417Matrix.h"
#include "CWDynArray.h"

class CKVBCodePDF417 : public CKVBPatternProcessor {
 public:
  CKVBCodePDF417();

  using CKVBPatternProcessor::Process;
  // Reads one line of a symbol from its start pattern (found, or seen within
  // the last ten lines) over the left row indicator and the data codewords
  // and votes them into the matrix; greyPass selects the pair-sum measure.
  // 1 when the line gave a row number, else 0.
  virtual int Process(const SKVBSegm* runs, int count, int start, int* next, int line,
                      uint32_t direction, int greyPass);
  // Looks for a start or a stop pattern from run start on; on a match the
  // series holds it (text "S" or "E") and *next is the run behind it.
  virtual int FindStartStop(const SKVBSegm* runs, int count, int start, int* next, int row);
  // The linear scan's call: FindStartStop.
  int ProcessLine(const SKVBScanLine& line, int start, int* next) override;

  // Forgets the symbol: matrix and column cache.
  void Reset();
  // Corrects and decodes what the lines voted.
  CKVBPdf417Matrix& Correct();
  CKVBPdf417Matrix& GetMatrix() { return m_matrix; }

  // Best pattern of entries lo..hi for m resampled module values, or -1;
  // *score and *cluster receive its distance and cluster index.
  static int MatchModules(const int* values, int m, int lo, int hi, int* score, int* cluster);
  // Best pattern of entries lo..hi for the n - 1 pair sums of n elements,
  // or -1; the fewest mismatches win, and the last pattern met afterwards
  // with as many becomes the tie (-1 for none).
  static int MatchPairSums(const int* sums, int n, int lo, int hi, int* mismatches, int* cluster,
                           int* tieEntry, int* tieCluster);

  // Codeword readers: 8 (runs used) or 0.
  int ReadCodewordByModules(const SKVBSegm* runs, int count, int i, int column,
                            SKVBCodePDF417Symbol* out);
  static int ReadCodewordByPairSums(const SKVBSegm* runs, int count, int i,
                                    SKVBCodePDF417Symbol* out, SKVBCodePDF417Symbol* outTie);
  // Start (8 runs) and stop (9 runs) matchers: runs used or 0.
  static int MatchStartByModules(const SKVBSegm* runs, int count, int i, SKVBCodePDF417Symbol* out);
  static int MatchStartByPairSums(const SKVBSegm* runs, int count, int i,
                                  SKVBCodePDF417Symbol* out);
  static int MatchStopByModules(const SKVBSegm* runs, int count, int i, SKVBCodePDF417Symbol* out);
  static int MatchStopByPairSums(const SKVBSegm* runs, int count, int i, SKVBCodePDF417Symbol* out);

 private:
  // MatchPairSums of a codeword's 8 runs over the codewords 0 .. 928,
  // through an index of the table's pair-sum words.
  static int MatchCodewordPairSums(const int* sums, int* mismatches, int* cluster, int* tieEntry,
                                   int* tieCluster);
  struct CacheEntry {
    SKVBCodePDF417Symbol symbol;
    int values[17];
  };
  static int MatchPatternByModules(const SKVBSegm* runs, int count, int i, int entry,
                                   SKVBCodePDF417Symbol* out);
  static int MatchPatternByPairSums(const SKVBSegm* runs, int count, int i, int entry,
                                    SKVBCodePDF417Symbol* out);
  int ReadCodeword(const SKVBSegm* runs, int count, int i, int column, int greyPass,
                   SKVBCodePDF417Symbol* out, SKVBCodePDF417Symbol* tie);
  bool RecentStart(int line) const;
  // Reads a row from its left row indicator at run from on.
  int ReadRow(const SKVBSegm* runs, int count, int from, int* next, int line, uint32_t direction,
              int greyPass, const SKVBCodePDF417Symbol& startPattern);

  CWDynArray<SKVBCodePDF417Symbol> m_symbols;
  CKVBPdf417Matrix m_matrix;
  CacheEntry m_cache[CKVBPdf417Matrix::kColumns];
};
