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

#include <algorithm>
#include <cstdint>
#include <vector>

#include "BCH15_5.h"
#include "CKVB2dBarcode.h"
#include "CKVBPatternProcessor.h"
#include "CKVBQrCodeDataBlockReader.h"
#include "CKVBQrCodeFinder.h"
#include "CKVBQrCodeSerie.h"
#include "CKVBQrFinderIndex.h"
#include "CKVBReedSolomon2.h"
#include "CW3CRGrayMask.h"
#include "CW3ConnComp.h"
#include "CWBlock.h"
#include "CWObjArray.h"
#include "KVBQrTables.h"
#include "SKVBQrFinderCandidate.h"
#include "SKVBQrGridArea.h"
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
  // FindFinderInRuns for runs that lie edge to edge, dark and light in
  // turn, none of a negative length (the runs of a whole row or column):
  // the same result, without looking at how the runs follow each other.
  int FindFinderInLinkedRuns(const SKVBSegm* runs, int count, int start, int* next, int row);

  // Whether the five runs from runs[0] may pass the finder test; false only
  // for runs that lie edge to edge, dark and light in turn from a dark one,
  // with an inner edge where no finder's modules can have it. Then every
  // window of the test (a seventh of the span) is covered, and a module
  // passes only when more than 23/64 of its window has its colour: taken
  // module by module, that puts the inner edges, from the first run's start,
  // above 23, 87, 279 and 343 and below 105, 169, 361 and 425 sixty-fourths
  // of a window.
  static bool MayHoldFinder(const SKVBSegm* runs) {
    if (InnerEdgesMayHoldFinder(runs)) {
      return true;
    }
    for (int k = 0; k < 4; ++k) {
      if (!RunsLink(runs[k], runs[k + 1])) {
        return true;
      }
    }
    return runs[4].length < 0 || runs[0].dark == 0;
  }

  // The inner edges of the five runs from runs[0] within the bounds above.
  static bool InnerEdgesMayHoldFinder(const SKVBSegm* runs) {
    const int64_t first = runs[0].start;
    const int64_t end = int64_t{runs[4].start} + runs[4].length;
    // Within the bounds, the middle run is longer than the first and the
    // last ones and spans more than a fifth and less than five eighths of
    // the group: most groups of a noisy line fail these cheaper tests.
    const int64_t middle = int64_t{runs[3].start} - runs[2].start;
    const int64_t span = end - first;
    if (middle <= int64_t{runs[1].start} - first || middle <= end - runs[4].start ||
        5 * middle <= span || 8 * middle >= 5 * span) {
      return false;
    }
    const int64_t window = span * 1024 / 7;
    constexpr int64_t kAbove[4] = {23, 87, 279, 343};
    constexpr int64_t kBelow[4] = {105, 169, 361, 425};
    bool inside = true;
    for (int k = 1; k < 5; ++k) {
      const int64_t edge = (runs[k].start - first) * 1024 * 64;
      inside &= edge > kAbove[k - 1] * window && edge < kBelow[k - 1] * window;
    }
    return inside;
  }

  // For five linked runs from a dark one (dark 1) within the inner-edge
  // bounds, whether they pass the finder test (ModulesMatchBits): the bounds
  // leave only the two light windows in doubt, window 1 between the first
  // two edges and window 5 between the last two, each of which needs more
  // than 23/64 of its length between those edges.
  static bool LightWindowsHoldFinder(const SKVBSegm* runs) {
    const int64_t first = runs[0].start;
    const int64_t step = (int64_t{runs[4].start} + runs[4].length - first) * 1024 / 7;
    const auto edge = [&](int k) { return (runs[k].start - first) * 1024; };
    const int64_t light1 = std::min(edge(2), 2 * step) - std::max(edge(1), step);
    const int64_t light5 = std::min(edge(4), 6 * step) - std::max(edge(3), 5 * step);
    return runs[0].dark == 1 && 64 * light1 > 23 * step && 64 * light5 > 23 * step;
  }

  // Whether run b follows run a edge to edge in the other colour, a of a
  // length of at least 0.
  static bool RunsLink(const SKVBSegm& a, const SKVBSegm& b) {
    return a.length >= 0 && int64_t{a.start} + a.length == b.start &&
           (a.dark == 0) != (b.dark == 0);
  }

  // Best row first .. last of a module pattern table for n module darkness
  // values (-32 light .. 32 dark): a row qualifies when its bits include
  // every module darker than 16, no bar module is lighter than -8 and no
  // space module darker than 8. Score 32 n - sum(bar darkness) +
  // sum(space darkness), 0 for a perfect match; the lowest wins, the earlier
  // of equals. Returns the row or -1; *bestScore gets its score (-1 for
  // none), *tied the last row that equalled the best score (-1 for none).
  static int BestModulePattern(const int* modules, int n, const SKVBModulePattern* table,
                               int first, int last, int* bestScore, int* tied);

  // Sets the finder hit on `row` from x0 to x1 (one past the last pixel);
  // its series: type 0x80000 "QRCODE", one symbol 'F', text "F", no hits.
  void SetFinderHit(int row, int x0, int x1);

  // The last finder hit, and its series (filled when first asked for, as
  // the scan needs only the hit), whether the last finder test found or not.
  const SKVBQrFinderHit& GetFinderHit() const { return m_finderHit; }
  CKVBSerie* GetSerie() override;
  // A new finder series for a candidate: what SetFinderHit gives for its
  // first hit, with the candidate's box, hits and direction; null when it
  // cannot be allocated.
  static CKVBQrCodeSerie* NewFinderSerie(const SKVBQrFinderCandidate& candidate);

  // Lets the first candidate of list that continues hit (adjacent within 3
  // pixels, overlapping around the centres) take it; appends a candidate
  // when none does.
  static void AddColumnHit(const SKVBQrFinderHit& hit, std::vector<SKVBQrFinderCandidate>& list);

  // ---- Finder triples ----

  // Appends to triples every triple in which the candidate at position k
  // is one of the finders: for each later unused QR candidate s2 within its
  // reach with no finder between them (the index's partners) whose centre
  // line crosses 7 to 176 light and dark runs, and each other QR candidate
  // s3 that lies where the third finder of a right angle with equal legs at
  // s1 or s2 would be. Nothing when the candidate at k is no QR candidate or
  // is used. Writes the role labels "2" (corner), "1" (first leg) and "3"
  // (second leg) into the sources. Returns the work done: the pairs whose
  // centre line it cut and the candidates it compared with the places of
  // their third finders.
  static int FindFinderTriples(const CW3CRGrayMask* mask, CWObjArray<CKVBSerie>& candidates,
                                const CKVBQrFinderIndex& index, int k,
                                CWObjArray<CKVBQrCodeFinder>& triples);

  // ---- Module grid from a finder triple ----

  // The binarisation threshold of the box round the triple's three finders
  // (never 0). Nothing without a mask or a triple.
  void SetThresholdFromFinders(const CW3CRGrayMask* mask, const CKVBQrCodeFinder* triple);
  // Finder centres, timing corner and ring points, the timing counts with
  // the version estimate and the module size (from the count that agrees
  // with the finders), the version from the version blocks for versions
  // above 6 where it lies within one version of the estimate, the module
  // steps, one anchor per module column and row of the version's dimension
  // (timing patterns and finder diagonals) and the symbol rectangle. A
  // version above 40 that no version block corrected leaves the version at 0.
  void BuildGrid(const CW3CRGrayMask* mask, const CKVBQrCodeFinder* triple);
  // With the version above 0: the dimension 4 v + 17 and the module steps
  // from the finder centres.
  void ComputeModuleSteps();
  // Version 7 .. 40 whose version information word differs from the samples
  // (0 = dark = bit 1, sample i against bit i mod 32) in at most 3 bits, the
  // lowest such; 0 for none; 7 for no sample.
  static int MatchVersionBits(const int* samples, int count);
  // Version from the block beside the top-right finder, else from the one
  // beside the bottom-left finder; 0 when neither matches.
  int ReadVersionInfo(const CW3CRGrayMask* mask);
  // The result rectangle: the three finders and the point beyond the
  // bottom-right module, left and top moved out by one module size.
  void SetSymbolRect(const CKVBQrCodeFinder* triple);

  // ---- Grid refinement by alignment patterns ----

  // Fills the grid areas between consecutive alignment positions, each
  // corner placed on its alignment pattern where one is found. 1, or 0
  // without a mask or when the version is not 1 .. 40.
  int RefineGrid(const CW3CRGrayMask* mask);
  // The one area of a version 1 symbol, from the finder centres. 1.
  int InitSingleGridArea(const CW3CRGrayMask* mask, SKVBQrGridArea& area);
  // Moves p to the centre of the alignment pattern found within 6 modules
  // of it (dark component of the right size with a light ring and a dark
  // centre) and returns 1; 0 with p unchanged when there is none.
  int LocateAlignmentPattern(const CW3CRGrayMask* mask, POINT* p, SKVBStep col, SKVBStep row);
  // One module as a step along each axis, measured across the alignment
  // pattern at c; a line with too few runs leaves its step as it was.
  void MeasureAlignmentSteps(const CW3CRGrayMask* mask, POINT c, SKVBStep col, SKVBStep row,
                             SKVBStep* outCol, SKVBStep* outRow);

  const SKVBQrGridArea& GetGridArea(int row, int column) const { return m_areas[row][column]; }
  int GetIntervalCount() const { return m_intervalCount; }
  int GetVersion() const { return m_version; }
  int GetDimension() const { return m_dimension; }

  // ---- Decoding the module matrix ----

  // Decodes the symbol of a finder triple: grid, refinement, sampling and
  // the module matrix; when the error correction fails, once more on the
  // transposed matrix (a mirrored symbol). 1 when the symbol's bytes were
  // decoded, else 0.
  int Decode(const CW3CRGrayMask* mask, const CKVBQrCodeFinder* triple);

  // Sample the module matrix along the refined grid: from the corners of
  // each area (version 1), or at the crossings of the lines through each
  // area's edge points. A module is dark when the grey value at its centre
  // is at or below the threshold or the centre lies outside the mask. 1 when
  // at least one grid area exists, else 0.
  int SampleModulesByAreas(const CW3CRGrayMask* mask);
  int SampleModulesByLines(const CW3CRGrayMask* mask);

  // Format information beside the top-left finder: sets the level index and
  // the mask pattern after correcting up to three bit errors. 1, or 0 when
  // the format decoder refuses its input.
  int ReadFormat();
  // ReadFormat for the copy beside the top-right and bottom-left finders;
  // 0 also for a dimension below 21.
  int ReadSecondFormat();
  // Fills the alignment-centre grid of the current version, and the map of
  // function modules of the current dimension and version.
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
  // correction and data segments, into the decoded bytes; when the blocks
  // fail with the first format copy's level and mask, they are tried with
  // the second copy's where these differ. 1 when bytes were
  // decoded; -1 when the error correction failed (a mirrored symbol reads
  // that way); 0 for any other failure.
  int DecodeMatrix();

  // Decoded state that the reader's result is made from.
  const CWBlock& GetDecodedBytes() const { return m_bytes; }
  const std::vector<SKVBQrSegment>& GetSegments() const { return m_dataReader.GetSegments(); }
  int GetDirection() const { return m_direction; }
  const RECT& GetSymbolRect() const { return m_symbolRect; }


 private:
  // The first group of five runs from start on that passes the finder test,
  // or -1; Linked for runs as FindFinderInLinkedRuns takes them.
  template <bool Linked>
  static int FirstFinderGroup(const SKVBSegm* runs, int count, int start);
  // The finder test's outcome for the group found (or -1): the hit, the
  // found flag, *next and the result of FindFinderInRuns.
  int TakeFinderGroup(const SKVBSegm* runs, int count, int start, int group, int* next, int row);

  // Sets the level index and mask pattern from the 15 bits of a format
  // copy (bit i of the word in bits[i]) once unmasked and corrected; 0 when
  // the format decoder refuses them.
  int TakeFormat(unsigned char* bits);
  // Resets the grid members: steps, centres, anchors, areas, module size.
  void ResetGrid();
  // Anchors of the three finders' diagonals.
  void LocateTopLeftDiagonal(const CW3CRGrayMask* mask);
  void LocateTopRightDiagonal(const CW3CRGrayMask* mask, int dimension);
  void LocateBottomLeftDiagonal(const CW3CRGrayMask* mask, int dimension);
  // Anchors of one finder's diagonal from `start` (its ring point or the
  // timing corner) along the line to `end`; the five balance rules are
  // those of that finder.
  struct SDiagonal;
  void LocateDiagonal(const CW3CRGrayMask* mask, const SDiagonal& diagonal, POINT* anchors);
  // Moves p so that it lies equally far from the colour changes ahead of it
  // along the row timing step (colour a, forward a) and the column timing
  // step (colour b, forward b).
  void BalancePoint(const CW3CRGrayMask* mask, POINT* p, int darkA, int forwardA, int darkB,
                    int forwardB);
  // Ring points and the crossing of the timing patterns; false when a line
  // has too few runs or the timing lines do not cross.
  bool LocateTimingCorner(const CW3CRGrayMask* mask);
  // One timing pattern counted from the timing corner to a ring point: the
  // alternating modules (-1 when the line has at most 6 runs), their mean
  // length, and the mean lengths of its first and last timing modules.
  struct STimingLine {
    POINT end{};
    int count = -1;
    int moduleSize = 0;
    int firstRun = 0;  // mean length of the first endModules timing modules, 1024-scaled
    int lastRun = 0;   // and of the last ones
    int endModules = 1;
    bool endsMeasureModules = false;  // every run of both ends is one module
  };
  // Timing modules whose mean length measures each end of a long timing line
  // (one per ten modules of the line).
  static constexpr int kTimingEndModules = 4;
  STimingLine CountTiming(const CW3CRGrayMask* mask, POINT end, SKVBStep* lineStep);
  // Of two counted lines, the one whose count agrees better with the
  // finders' size and the distances between their centres; the row line
  // when they agree alike or count alike; null when neither counted.
  const STimingLine* ChooseTimingLine(const STimingLine& row, const STimingLine& col) const;
  // Lays anchors 6 to count + 7 along the line for count timing modules.
  void LayTimingAnchors(const STimingLine& line, int count, SKVBStep lineStep,
                        SKVBStep* correction, POINT* anchors);
  // The tails of the outermost areas: the six modules beyond the
  // outermost alignment position, along the symbol's last row or column.
  enum class Tail { kBottom, kRight, kLeft, kTop };
  void AdjustTail(const CW3CRGrayMask* mask, SKVBStep colBR, SKVBStep rowBR,
                  SKVBQrGridArea& area, Tail tail);
  // Fills area (r, c) of m intervals between the alignment positions.
  void FillGridArea(const CW3CRGrayMask* mask, const uint8_t* positions, int m, int r, int c);

 protected:
  uint8_t& Module(int x, int y) { return m_modules[y * kMatrixSize + x]; }
  // 1 (dark) or 0 for the module whose centre is at p.
  uint8_t SampleCentre(const CW3CRGrayMask* mask, POINT p) const;

  SKVBQrFinderHit m_finderHit{};
  CKVBQrCodeSerie m_finderSerie;
  bool m_finderSerieFilled = true;  // m_finderSerie holds m_finderHit

  // Module grid (set by BuildGrid; the module steps are the base's, the
  // base's second steps hold the row and the column timing correction).
  POINT m_topLeft{};        // centre of the corner finder
  POINT m_bottomLeft{};     // centre of the first-leg finder
  POINT m_topRight{};       // centre of the second-leg finder
  POINT m_timingCorner{};   // crossing of the timing patterns: module (6, 6)
  POINT m_bottomLeftRing{};  // bottom-left finder's ring toward the top-right: (6, N - 7)
  POINT m_topRightRing{};    // top-right finder's ring toward the bottom-left: (N - 7, 6)
  SKVBStep m_diagonalStep;   // bottom-left to top-right centre
  SKVBStep m_rowTimingStep;  // timing corner to the top-right ring point
  SKVBStep m_colTimingStep;  // timing corner to the bottom-left ring point
  int32_t m_finderSizes[6]{};  // width and height of the top-left, bottom-left, top-right finders
  int32_t m_moduleSize = 0;    // average timing module length in line samples
  POINT m_colAnchors[kMatrixSize]{};  // one reference point per module column
  POINT m_rowAnchors[kMatrixSize]{};  // one reference point per module row
  // Grid refinement.
  SKVBQrGridArea m_areas[6][6]{};
  int32_t m_intervalCount = 0;
  CW3ConnComp m_labeller;
  CW3CRGrayMask m_workMask;

  RECT m_symbolRect{};
  int32_t m_version = 0;
  int32_t m_codewordCount = 0;
  int32_t m_dimension = 0;
  uint8_t m_modules[kMatrixSize * kMatrixSize]{};
  uint8_t m_maskMap[kMatrixSize * kMatrixSize]{};
  // IsFunctionModule of every module of the dimension and version it was
  // made for, so that each unmasking and codeword read looks it up.
  uint8_t m_functionMap[kMatrixSize * kMatrixSize]{};
  int m_functionMapDimension = 0;
  int m_functionMapVersion = 0;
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
