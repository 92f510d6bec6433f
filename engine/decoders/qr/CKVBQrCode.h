// The reader's QR Code decoder. It serves the QR pass as the finder test on
// run lists, groups the confirmed finder candidates into triples and decodes
// finder triples: module grid, sampling, format, unmasking, codewords, error
// correction and data segments.
//
// The module matrix holds one byte per module, byte (row x 177 + column),
// 1 for dark: row 0 and column 0 are those of the top-left finder, columns
// run toward the top-right finder and rows toward the bottom-left finder,
// whatever the symbol's rotation in the image.
#pragma once

#include <cstdint>

#include "BCH15_5.h"
#include "CKVB2dBarcode.h"
#include "CKVBPatternProcessor.h"
#include "CKVBQrCodeDataBlockReader.h"
#include "CKVBQrCodeFinder.h"
#include "CKVBQrCodeSerie.h"
#include "CKVBReedSolomon2.h"
#include "CW3CRGrayMask.h"
#include "CWBlock.h"
#include "CWObjArray.h"
#include "CWPtArray.h"
#include "KVBQrTables.h"
#include "SKVBSegm.h"
#include "WinTypes.h"

// Type bit of QR Code series and results.
constexpr uint32_t KVB_QR_TYPE = 0x80000;

// One row of a module pattern table: the value a match stands for and the
// pattern's module bits, the first module in the highest of n bits, 1 dark.
struct SKVBModulePattern {
  int32_t value;
  uint32_t bits;
};

class CKVBQrCode : public CKVBPatternProcessor, public CKVB2dBarcode {
 public:
  static constexpr int kMatrixSize = KVB_QR_MAX_DIMENSION;

  CKVBQrCode();

  // Clears the decoding state before a new triple.
  void Reset();

  // ---- Finder patterns on scan lines ----

  // Looks for a finder pattern (dark, light, dark x3, light, dark in the
  // ratio 1:1:3:1:1) whose first run is a dark run at or after `start` that
  // follows a light run or begins the line. On success the finder series
  // holds the hit on `row` from the first run's start to the fifth run's
  // end, the found flag is set, *next is the run after the pattern and the
  // result is 1. Otherwise *next is where the search stopped (count - 4, or
  // start when that is larger) and the result is 0. A null run list returns
  // 0 and writes nothing.
  int FindFinderInRuns(const SKVBSegm* runs, int count, int start, int* next, int row);

  // Best row first .. last of a module pattern table for n module darkness
  // values (-32 light .. 32 dark): a row qualifies when its bits include
  // every module darker than 16, no bar module is lighter than -8 and no
  // space module darker than 8. Score 32 n - sum(bar darkness) +
  // sum(space darkness), 0 for a perfect match; the lowest wins, the earlier
  // of equals. Returns the row or -1; *bestScore gets its score (-1 for
  // none), *tied the last row that equalled the best score (-1 for none).
  static int BestModulePattern(const int* modules, int n, const SKVBModulePattern* table,
                               int first, int last, int* bestScore, int* tied);

  // Fills the finder series as a hit on `row` from x0 to x1 (one past the
  // last pixel): type 0x80000 "QRCODE", one symbol 'F', text "F", no hits.
  void SetFinderHit(int row, int x0, int x1);

  // The finder series of the last finder test, whether it found or not.
  CKVBSerie* GetSerie() override { return &m_finderSerie; }

  // Lets the first series of list that continues hit (same symbols and
  // direction, adjacent within 3 pixels, overlapping around the centres)
  // absorb it; appends a copy when none does. Nothing for a null hit.
  static void AddColumnHit(const CKVBSerie* hit, CWObjArray<CKVBQrCodeSerie>& list);

  // ---- Finder triples ----

  // Appends to triples every triple in which s1 (at position k of the
  // candidates) is one of the finders: for each later QR candidate s2 not
  // in used whose centre line crosses 8 to 176 light and dark runs, and
  // each other QR candidate s3 that lies where the third finder of a right
  // angle with equal legs at s1 or s2 would be. Writes the role labels
  // "2" (corner), "1" (first leg) and "3" (second leg) into the sources.
  static void FindFinderTriples(const CW3CRGrayMask* mask, CWObjArray<CKVBSerie>& candidates,
                                CKVBSerie* s1, int k, CWObjArray<CKVBQrCodeFinder>& triples,
                                const CWPtArray& used);

  // ---- Decoding the module matrix ----

  // Format information beside the top-left finder: sets the level index and
  // the mask pattern after correcting up to three bit errors. 1, or 0 when
  // the format decoder refuses its input.
  int ReadFormat();
  // Fills the alignment-centre grid of the current version.
  void SetAlignmentCentres();
  // Total codewords of the current version.
  int CountCodewords() const;
  // 1 when module (column x, row y) belongs to a function pattern or to the
  // format or version information, else 0.
  int IsFunctionModule(int x, int y) const;

  // Marks the modules that mask pattern `mask` inverts (none outside 0..7).
  void BuildMask(int mask);
  // Inverts the masked modules; mask -1 takes the format's pattern. 1 when
  // the dimension is at least 1, else 0.
  int Unmask(int mask);
  // Reads the codewords in placement order. 1 when the symbol has at least
  // one codeword, else 0.
  int ReadCodewords();
  // Splits the codewords into their blocks, corrects each and joins the data
  // codewords. The number of corrected bytes, or -1 when a block cannot be
  // corrected or the codewords do not fit the version and level.
  int CorrectBlocks();
  // Mirrors the module matrix across its main diagonal.
  void TransposeGrid();
  // The steps after sampling: layout, format, unmasking, codewords, error
  // correction and data segments, into the decoded bytes. 1 when bytes were
  // decoded; -1 when the error correction failed (a mirrored symbol reads
  // that way); 0 for any other failure.
  int DecodeMatrix();

  // Decoded state that the reader's result is made from.
  const CWBlock& GetDecodedBytes() const { return m_bytes; }
  int GetDirection() const { return m_direction; }
  const RECT& GetSymbolRect() const { return m_symbolRect; }

 protected:
  uint8_t& Module(int x, int y) { return m_modules[y * kMatrixSize + x]; }

  CKVBQrCodeSerie m_finderSerie;

  RECT m_symbolRect{};
  int32_t m_version = 0;
  int32_t m_codewordCount = 0;
  int32_t m_dimension = 0;
  uint8_t m_modules[kMatrixSize * kMatrixSize]{};
  uint8_t m_maskMap[kMatrixSize * kMatrixSize]{};
  POINT m_alignment[7][7]{};
  int32_t m_alignmentCount = 0;
  BCH15_5 m_formatDecoder;
  CKVBReedSolomon2 m_reedSolomon;
  CKVBQrCodeDataBlockReader m_dataReader;
  int32_t m_maskPattern = 0;
  int32_t m_level = 0;
  CWBlock m_codewords;
  CWBlock m_blockWork;
  CWBlock m_dataCodewords;
  CWBlock m_bytes;
  int32_t m_direction = 1;
};
