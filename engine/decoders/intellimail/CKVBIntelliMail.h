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

  // Searches runs[start ..] for 65 bars whose widths lie within a factor of
  // three of each other, with spaces likewise, that are the whole even
  // stretch of the line: neither the bar and space in front of them nor the
  // space and bar behind them pass that test with them (a symbol stands
  // between quiet zones; longer stretches are stripes or halftones). On
  // success the series holds a candidate (type 0x10000, row `row`, the bars
  // as 65 placeholder records, text of 65 "?") and *next is the run behind
  // the last bar;
  // otherwise *next is count (count - 1 when fewer than 130 runs remain).
  int FindCandidate(const SKVBSegm* runs, int count, int start, int* next, int row);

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
