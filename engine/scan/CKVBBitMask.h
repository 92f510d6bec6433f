// A binary mask (pixels 0 or 255) prepared for counting the colour changes
// along the sloped scan lines of one slope for many lines at once: a line
// with fewer changes than a decoder needs runs can be passed over without
// extracting its runs. The rows are dealt into `interleave` planes (row r
// into plane r mod interleave), so that the lines counted together are the
// lines a scan that steps `interleave` rows reads. Each plane keeps, column
// by column, every row's changes so far along the row: a line's changes
// within the stretch of columns it runs along one row are one difference,
// 16 lines at a time. Rows are also packed along the row when a line whose
// runs are read first passes them; its runs are read a word at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "CW3CRGrayMask.h"
#include "CpuClones.h"
#include "CWDynArray.h"
#include "CWPageAllocator.h"
#include "SKVBSegm.h"

class CKVBBitMask {
 public:
  // The highest limit of SelectLines that counts lines.
  static constexpr int kMostChanges = 191;

  // Packs the mask; false (and nothing packed) when a pixel is neither 0
  // nor 255, the mask is empty, or interleave is below 1. ExtractRuns
  // reads the mask's rows later: it must stay as it is while the packed
  // mask is used.
  bool Load(const CW3CRGrayMask& mask, int interleave);

  // Packs one row of 0 and 255 pixels: column 64 w + i is bit i of
  // words[w], set for 255; the bits behind the last column are 0. False
  // when a pixel is neither 0 nor 255 (the words then hold anything).
  static bool PackRow(const BYTE* pixels, int width, uint64_t* words);

  // The slope, shift and limit of the lines that HasFewChanges answers
  // for; their counts are made when first asked for. A limit above
  // kMostChanges (or below 1) counts no line as one with few changes.
  void SelectLines(int slope, int shift, int limit);

  // True when the line that ExtractBinaryRuns reads from row y at the
  // selected slope (column k in row y + k * slope / 2^shift, rounded toward
  // zero) has fewer than `limit` colour changes between neighbouring
  // samples, and so at most `limit` runs. Samples in rows outside the mask
  // count as 0 here, which can only add a change. False for a row outside
  // the mask or when nothing is packed. The first question about a row of
  // a plane counts the lines from every row of that plane.
  bool HasFewChanges(int y);

  // The first row y + k * step (k >= 0) whose line does not have few
  // changes (HasFewChanges false), or a row at or behind the mask's last
  // when there is none; y itself for a row outside the mask or when
  // nothing is packed. Steps of the interleave pass over the lines of a
  // plane 64 at a time.
  int SkipFewChanges(int y, int step);

  // The runs that ExtractBinaryRuns finds on the packed mask along the line
  // from row y (same slope and shift), found from the colour changes of up
  // to 64 samples at once. False, and the list left as it was, when nothing
  // is packed.
  bool ExtractRuns(int y, int slope, int shift, CWDynArray<SKVBSegm>& runs);

  // The same runs as edges: run k from edges[k] to edges[k + 1], the first
  // light and the colours alternating. The number of runs, -1 when nothing
  // is packed; the edges stay valid up to the next call.
  int ExtractEdges(int y, int slope, int shift, const int32_t** edges);

 private:
  // One row stretch of a line within one word of columns: `rows` rows from
  // the line's first row (below it for a slope >= 0, above otherwise).
  struct SLinePiece {
    int64_t rows;
    int64_t offset;  // of its word in m_rows from the first row's first word
    int32_t word;
    uint64_t columns;
  };
  // The pieces of the lines of one slope and shift, left to right.
  void PrepareLinePieces(int slope, int shift);

  // Fills m_few for the lines from the rows of one plane.
  void CountPlane(int residue);
  // CountPlane's counting along the plane's stretch list, 32 lines at a
  // time.
  struct SStretchSamples;
  KVB_AVX2_CLONES void CountLines(
      int residue, const std::vector<SStretchSamples>& stretches);

  int m_width = 0;
  int m_height = 0;
  int m_interleave = 1;
  // Plane p holds rows p, p + interleave, ...; for its row j and column x
  // the entry m_table[m_planeStart[p] + x * m_columnRows + j] counts the
  // colour changes along the row from a 0 before column 0 up to column x,
  // modulo 256, so that its lowest bit is the pixel (1 for 255): the
  // changes within up to 256 columns are a difference. kRowPad rows of
  // zeros (rows outside the mask read 0) lie before each column, and more
  // after it, up to the next multiple of kLine rows of the largest plane
  // and kRowPad more. Each column's row 0 lies on a cache line.
  static constexpr int kRowPad = 32;
  static constexpr int kLine = 64;  // bytes of a cache line
  CWPageVector<uint8_t> m_table;
  std::vector<size_t> m_planeStart;
  int m_columnRows = 0;
  std::vector<int> m_planeRows;
  std::vector<BYTE> m_zeroRow;  // read for the rows behind a plane's last
  // Row r's columns 64 w .. 64 w + 63 at word w * m_height + r, column
  // 64 w lowest, once the row is packed: the words of one column of words
  // follow one another, so that a steep line, which passes many rows within
  // one word, reads neighbouring words rather than one row's each.
  CWPageVector<uint64_t> m_rows;
  std::vector<uint64_t> m_rowScratch;  // one row packed, before it is dealt out
  int m_rowWords = 0;
  const CW3CRGrayMask* m_mask = nullptr;  // the mask packed last
  std::vector<uint8_t> m_packedRows;     // per row, 1 once packed along the row
  int64_t m_packedFrom = 0;              // rows m_packedFrom .. m_packedEnd - 1 are
  int64_t m_packedEnd = 0;               // packed, as their flags say
  std::vector<SLinePiece> m_pieces;
  bool m_piecesReady = false;
  int m_piecesSlope = 0;
  int m_piecesShift = 0;
  std::vector<uint64_t> m_lineWords;  // one line's samples, by column
  std::vector<int32_t> m_edges;       // one line's run edges
  int m_slope = 0;
  int m_shift = 0;
  int m_limit = 0;
  std::vector<uint8_t> m_counted;              // per plane, its lines counted
  std::vector<std::vector<uint64_t>> m_few;  // per plane, bit j for its row j
  // Where one plane's lines take their samples of the columns of one row
  // stretch of at most kStretch columns: line j reads row j + rows of a
  // plane, from entries first + j + rows (the stretch's first column) to
  // last + j + rows (its last).
  static constexpr int kStretch = 64;
  struct SStretchSamples {
    int64_t rows;
    size_t first;
    size_t last;
  };
  // The stretches of one plane's lines at one slope and shift, kept for
  // the next masks of the same shape.
  struct SStretchList {
    int slope;
    int shift;
    int residue;
    std::vector<SStretchSamples> stretches;
  };
  std::vector<SStretchList> m_stretchLists;
  int m_shapeWidth = 0;  // the shape the lists are for
  int m_shapeHeight = 0;
  int m_shapePlanes = 0;
};
