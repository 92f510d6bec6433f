// A binary mask (pixels 0 or 255) packed one bit per pixel, column by
// column, so that the colour changes along the sloped scan lines of one
// slope are counted for 64 lines at once: a line with fewer changes than a
// decoder needs runs can be passed over without extracting its runs. The
// rows are dealt into `interleave` planes (row r into plane r mod
// interleave), so that the 64 lines counted together are the lines a scan
// that steps `interleave` rows reads. The rows are kept packed along the row
// as well, from which a line's runs are read a word at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "CW3CRGrayMask.h"
#include "CWDynArray.h"
#include "SKVBSegm.h"

class CKVBBitMask {
 public:
  // Packs the mask; false (and nothing packed) when a pixel is neither 0
  // nor 255, the mask is empty or interleave is below 1.
  bool Load(const CW3CRGrayMask& mask, int interleave);

  // The slope, shift and limit of the lines that HasFewChanges answers
  // for; their counts are made when first asked for.
  void SelectLines(int slope, int shift, int limit);

  // True when the line that ExtractBinaryRuns reads from row y at the
  // selected slope (column k in row y + k * slope / 2^shift, rounded toward
  // zero) has fewer than `limit` colour changes between neighbouring
  // samples, and so at most `limit` runs. Samples in rows outside the mask
  // count as 0 here, which can only add a change. False for a row outside
  // the mask or when nothing is packed. The first question about a row of
  // a plane counts the lines from every row of that plane.
  bool HasFewChanges(int y);

  // The runs that ExtractBinaryRuns finds on the packed mask along the line
  // from row y (same slope and shift), found from the colour changes of up
  // to 64 samples at once. False, and the list left as it was, when nothing
  // is packed.
  bool ExtractRuns(int y, int slope, int shift, CWDynArray<SKVBSegm>& runs);

 private:
  // One row stretch of a line within one word of columns: `rows` rows from
  // the line's first row (below it for a slope >= 0, above otherwise).
  struct SLinePiece {
    int64_t rows;
    int32_t word;
    uint64_t columns;
  };
  // The pieces of the lines of one slope and shift, left to right.
  void PrepareLinePieces(int slope, int shift);

  // Fills m_few for the lines from the rows of one plane.
  void CountPlane(int residue);

  int m_width = 0;
  int m_height = 0;
  int m_interleave = 1;
  // Plane p holds rows p, p + interleave, ...; in blocks of 64 of them,
  // block q column x at word m_planeStart[p] + q * m_width + x; a block of
  // zero words before and after each plane.
  std::vector<uint64_t> m_bits;
  // Row r's columns 64 w .. 64 w + 63 at word r * m_rowWords + w, column
  // 64 w lowest.
  std::vector<uint64_t> m_rows;
  int m_rowWords = 0;
  std::vector<SLinePiece> m_pieces;
  bool m_piecesReady = false;
  int m_piecesSlope = 0;
  int m_piecesShift = 0;
  std::vector<uint64_t> m_lineWords;  // one line's samples, by column
  std::vector<size_t> m_planeStart;
  std::vector<int> m_planeRows;
  int m_slope = 0;
  int m_shift = 0;
  int m_limit = 0;
  std::vector<uint8_t> m_counted;              // per plane, its lines counted
  std::vector<std::vector<uint64_t>> m_few;  // per plane, bit j for its row j
  // Where one plane's lines take their samples of the columns from .. end - 1
  // of one row stretch: lane i of the lines' block b reads bit `shift` + i
  // on from word `first` + k + b * width of the plane `plane`, whose block
  // offset is `block`; while both words lie inside the plane that is
  // m_bits[first + k + b * width] and the word a block on.
  struct SStretchSamples {
    int64_t first;
    int32_t from;
    int32_t end;
    int32_t block;
    int32_t shift;
    int32_t plane;
  };
  std::vector<SStretchSamples> m_stretches;  // for one plane's lines
  std::vector<uint64_t> m_samples;  // per column, one block of lines' samples
};
