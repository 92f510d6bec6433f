// Intelligent Mail (four-state postal barcode) locator and bar reader: finds
// 65 evenly spaced bars among the runs of a scan line, and reads a located
// symbol from a binary mask by measuring every bar across the scan line,
// classing it as tracker, ascender, descender or full bar, and decoding the
// letters. A reading is believed only when its digits encode back to the
// same bars.
#pragma once

#include <cstdint>

#include "CKVBOneCodeEnc.h"
#include "CKVBPatternProcessor.h"
#include "CW3CRGrayMask.h"
#include "CWDynArray.h"

// One bar of a located candidate.
struct SKVBIntelliMailSymbol {
  int32_t value;  // unused
  int32_t start;  // first pixel of the bar's run
  int32_t end;    // end of the run, exclusive
};

// One bar measured on the mask.
struct SKVBIntelliMailBar {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
  int32_t centreX;
  int32_t centreY;
};

class CKVBIntelliMail : public CKVBPatternProcessor {
 public:
  static constexpr int kBars = CKVBOneCodeEnc::kBarCount;
  // 65 bars and the 64 spaces between them.
  static constexpr int kRuns = 2 * kBars - 1;

  CKVBIntelliMail();

  // The pairs of runs (a space and a bar) beside a window of 65 bars that
  // still leave it at an end of its even stretch: marks a few space widths
  // from a symbol (a rule line, another symbol, address text) may continue
  // the stretch by that many pairs.
  static constexpr int kEndPairs = 12;
  // The most pairs beside a window, in front and behind together, for which
  // its stretch may still be symbols: a second symbol beside it and marks
  // at both ends. A longer even stretch is stripes, a halftone or a
  // checkerboard.
  static constexpr int kLongestSurroundings = 2 * kBars + 2 * kEndPairs;

  // Searches runs[start ..] for a window of 65 bars whose widths lie within
  // a factor of three of each other, with spaces likewise, that lies at an
  // end of the even stretch around it (IsStretchEnd; the runs in front of
  // start count for the stretch). A symbol stands between quiet zones, so
  // it is its stretch, or lies at an end of it when marks stand close
  // beside it. On success the series holds a candidate (type 0x10000, row
  // `row`, the bars as 65 placeholder records, text of 65 "?") and *next is
  // the candidate's first run + 1, since the windows that overlap it may be
  // candidates too; otherwise *next is count (count - 1 when fewer than 130
  // runs remain).
  int FindCandidate(const SKVBSegm* runs, int count, int start, int* next, int row);

  // A space that ends an even stretch is a quiet zone when it is at least
  // this many times as wide as the widest space of the window beside it (a
  // symbol's clear zone is some five of its spaces wide).
  static constexpr int kQuietSpaces = 3;

  // Whether a window of 65 bars that passes the width test, and would pass
  // it still with `front` pairs in front of it and with `behind` pairs
  // behind it (each side on its own, the pair beyond failing), lies at an
  // end of its stretch: it is the whole stretch; or it lies within
  // kEndPairs of an end that a quiet zone closes (quietInFront: the space
  // in front of those pairs; quietBehind: the space behind them), its
  // surroundings no longer than kLongestSurroundings. A stretch broken by
  // a narrow or a wide run alone is part of a pattern (a checkerboard seen
  // along a sloped line breaks every few dozen runs).
  static bool IsStretchEnd(int front, int behind, bool quietInFront, bool quietBehind);

  // False when FindCandidate, searching from the first run, finds nothing
  // among `count` runs given by their edges: run k from edges[k] to
  // edges[k + 1], the first light and the colours alternating (as a binary
  // scan line's). The test costs far less than building the runs.
  static bool MayHoldCandidate(const int32_t* edges, int count);

  // Measures every bar of a candidate across its scan line on a binary mask
  // and reads them (ReadBars). The series' x coordinates, records and slope
  // are in a frame `scale` times narrower than the mask (2 for a widened
  // mask); its y-min is the scan line's row at x = 0. 1 when it was decoded.
  int MeasureBars(const CW3CRGrayMask* mask, uint32_t directions, CKVBSerie* serie, int scale);

  // Classes 65 measured bars by height and side of the line through the
  // first and last bar, and decodes them forward (directions 1 or 4) and
  // read from the other end (2 or 8: bar order reversed, ascenders and
  // descenders swapped). On success the series gets the type, the digits,
  // the box of the bars, the direction, and is marked as already in image
  // orientation. 1 when decoded, else 0.
  int ReadBars(const CW3CRGrayMask* mask, uint32_t directions, const SKVBIntelliMailBar* bars,
               int count, CKVBSerie* serie);

  // True for a series that holds digits, not a candidate's placeholders.
  static bool IsDecoded(const CKVBSerie& serie);

 private:
  void StartSerie(int row, int xMin, int xMax);
  // Decodes 65 letters and re-encodes the digits; true when they agree.
  bool Decode(const char16_t* letters, char16_t* digits, int capacity);

  CKVBOneCodeEnc m_codec;
  CWDynArray<SKVBIntelliMailSymbol> m_bars;
};
