// Data Matrix (ECC200) decoder: finds the solid L-shaped finders in a grey
// mask, measures each candidate's module grid along its clock tracks, samples
// the modules of every data region and hands them to the codec (libdmtx with
// our own Reed-Solomon check). The reader owns one and runs it per mask.
//
// Candidate finding, grid measurement and region sampling live in files of
// their own (CKVBDatamatrixFind.cpp, CKVBDatamatrixGrid.cpp,
// CKVBDatamatrixRegions.cpp).
#pragma once

#include <cstdint>
#include <vector>

#include "CKVB2dBarcode.h"
#include "CKVBDatamatrixCodec.h"
#include "CKVBDatamatrixEdgeTracker.h"
#include "CKVBDatamatrixRunReach.h"
#include "CKVBLineEndIndex.h"
#include "CW3CRGrayMask.h"
#include "CWBlock.h"
#include "CWDynArray.h"
#include "CWPageAllocator.h"
#include "SKVBDatamatrixLine.h"
#include "WinTypes.h"

// One candidate L: the corner, the ends of its two legs, their midpoint, the
// corner opposite, and the bar thickness (the module size estimate).
struct SKVBDatamatrixFinder {
  POINT corner;
  POINT legA;  // end of the first leg
  POINT legB;  // end of the second leg
  POINT centre;
  POINT opposite;
  int32_t thickness;
};
static_assert(sizeof(SKVBDatamatrixFinder) == 44);

// Module centres along the four edges of the symbol or of one data region.
struct SKVBDatamatrixGrid {
  static constexpr int kMaxLines = 144;
  int32_t columns, rows;          // symbol size (symbol grid)
  int32_t firstColumn, firstRow;  // top-left module in the matrix (region grids)
  int32_t regionColumns, regionRows;
  POINT topLeft, bottomLeft, topRight, bottomRight;
  POINT rowLeft[kMaxLines];
  POINT columnTop[kMaxLines];
  POINT rowRight[kMaxLines];
  POINT columnBottom[kMaxLines];
};

// One ECC200 size: columns and rows, a data region with its border, regions
// across and down, and the first column and row of each region.
struct SKVBDatamatrixSize {
  int32_t columns, rows;
  int32_t regionWidth, regionHeight;
  int32_t across, down;
  int32_t firstColumn[6];
  int32_t firstRow[6];
};

class CKVBDatamatrix : public CKVB2dBarcode {
 public:
  static constexpr int kMatrixSide = 144;
  static constexpr int kSizeCount = 30;
  static const SKVBDatamatrixSize kSizes[kSizeCount];

  CKVBDatamatrix();
  CKVBDatamatrix(const CKVBDatamatrix&) = delete;
  CKVBDatamatrix& operator=(const CKVBDatamatrix&) = delete;
  virtual ~CKVBDatamatrix();

  // The copy of a grey mask that the pass reads: framed by a light border,
  // so that a symbol touching the image's edge still has light pixels
  // before its solid edges, and enlarged three times when the image is
  // small, so that modules of one or two pixels can be tracked. Null
  // without a mask or memory. Result rectangles are given back in the
  // pixels of the mask handed in here.
  const CW3CRGrayMask* FrameMask(const CW3CRGrayMask* mask);

  // Candidate finding: the finder records of the mask; their number.
  int FindCandidates(const CW3CRGrayMask* mask);
  const SKVBDatamatrixFinder* GetFinders() const;
  int GetFinderCount() const { return m_finders.GetCount(); }

  // Per-candidate state back to its start: threshold 128, no result bytes,
  // direction 1, finder, steps and symbol grid zeroed, no size (the region
  // grids and the module matrix are zeroed where the regions are built).
  void Reset();
  // 1 when the candidate's grid was measured, its size known and its modules
  // sampled (the decoded bytes, if any, are then in GetResultBytes); else 0.
  int DecodeCandidate(const CW3CRGrayMask* mask, const SKVBDatamatrixFinder* finder);
  const CWBlock& GetResultBytes() const { return m_resultBytes; }
  // The last candidate's box in pixels of the mask given to FrameMask.
  void GetResultRect(RECT* out) const;
  uint32_t GetDirection() const { return m_direction; }

 protected:
  // Candidate finding: the row scans and the column scans of bin, whose
  // dark pixels are packed in m_darkBits, each tracking start and end edges
  // in one pass over the lines. The accepted segments long enough to be
  // paired are added to m_accepted, start edges before end edges.
  void TrackRowEdges(const CW3CRGrayMask& bin);
  void TrackColumnEdges(const CW3CRGrayMask& bin);
  // Both edge scans over the lines whose runs are in m_lineRuns and
  // m_lineStarts (orientation 1 rows, 0 columns; lines of n pixels).
  void TrackLines(const CW3CRGrayMask& bin, int orientation, int lines, int n);
  void PairLines(const CW3CRGrayMask& bin);
  void RemoveDuplicateFinders();

  // Grid measurement.
  int MeasureGrid(const CW3CRGrayMask* mask);
  void RefineFinder(const CW3CRGrayMask* mask);
  void MeasureClockTracks(const CW3CRGrayMask* mask);
  // Walks one clock track from start towards far; returns its point count.
  // across is the leg step that points outward from the track.
  int MeasureTrack(const CW3CRGrayMask* mask, bool top, POINT* points, POINT& far, int h);
  static int RegulariseTrack(POINT* points, int count);
  int ProjectSolidEdges(const CW3CRGrayMask* mask);
  int FindSymbolSize(int columns, int rows);
  void ComputeLegSteps(POINT corner);

  // Region grids and sampling.
  int BuildRegionGrids(const CW3CRGrayMask* mask);
  void MeasureRegionRight(const CW3CRGrayMask* mask, SKVBDatamatrixGrid& g, int c0, int r0,
                          int columns, int rows, int notLastRow);
  void MeasureRegionBottom(const CW3CRGrayMask* mask, SKVBDatamatrixGrid& g, int c0, int r0,
                           int columns, int rows);
  int SampleModules(const CW3CRGrayMask* mask, int dx, int dy);
  void FillModuleArray(uint8_t* array, int size, int sizeIndex) const;

  // Decoding.
  static void ComputeRegion(const SKVBDatamatrixFinder& f, RECT* out, const CW3CRGrayMask* mask,
                            int tight);
  void MapFinderToCutOut(int ox, int oy, int scale);

  // Candidate finding (the binary mask keeps the last search's pixels).
  CKVBDatamatrixEdgeTracker m_startEdges;
  CKVBDatamatrixEdgeTracker m_endEdges;
  CWDynArray<SKVBDatamatrixLine> m_accepted;
  CW3CRGrayMask m_binary;
  CWPageVector<uint64_t> m_darkBits;    // the binary mask's dark pixels, a bit each, row by row
  // The runs of every line of one scan direction, line after line, and
  // where each line's begin (in ints; one more entry for the end).
  CWPageVector<int32_t> m_lineRuns;
  std::vector<size_t> m_lineStarts;
  CKVBDatamatrixRunReach m_runReach;  // which of those runs may open segments
  CWDynArray<SKVBDatamatrixFinder> m_finders;
  CKVBLineEndIndex m_lineEnds;   // ends of the pairable accepted segments
  std::vector<int> m_nearLines;  // the segments a pairing looks at

  // The candidate being decoded.
  uint32_t m_direction = 1;
  RECT m_region{};     // candidate box with a margin of 4 module sizes
  RECT m_resultBox{};  // candidate box without margin
  SKVBDatamatrixFinder m_finder{};
  SKVBStep m_stepRight;     // along the bottom edge, corner to second leg end
  SKVBStep m_stepDown;      // down the left edge, first leg end to corner
  SKVBStep m_stepDiagonal;  // corner to opposite corner
  SKVBStep m_stepAcross;    // first leg end to second leg end
  uint8_t m_matrix[kMatrixSide * kMatrixSide];  // 1 dark, 0 light, row-major
  SKVBDatamatrixGrid m_grid{};
  SKVBDatamatrixGrid m_regions[36];
  const SKVBDatamatrixSize* m_size = nullptr;
  CWBlock m_resultBytes;
  CW3CRGrayMask m_sampled;  // the cut-out, enlarged when its modules are small
  CW3CRGrayMask m_crop;     // the cut-out before enlarging

  // The framed (and enlarged) mask of the pass.
  CW3CRGrayMask m_framed;
  CW3CRGrayMask m_enlarged;
  int m_frameScale = 1;
  int m_sourceWidth = 0;
  int m_sourceHeight = 0;

  CKVBDatamatrixCodec m_codec;
  std::vector<uint8_t> m_mapping;  // libdmtx's mapping matrix of one attempt
  std::vector<uint8_t> m_decoded;
};
