// Common base of the matrix-symbol decoders (QR Code, Data Matrix): the
// binarisation threshold they apply to the grey mask while they locate and
// sample a symbol, the module steps of the symbol's grid, and the integer
// line geometry both of them use.
//
// Steps are fixed point scaled by 1024: one step moves (dx / 1024, dy / 1024)
// pixels. A step multiplied by a count is divided by 1024 truncating toward
// zero; in a grid point each product is truncated before they are added.
// Products are formed in 64 bits. A pixel is light when its value is above
// the threshold; positions outside the mask read 0, so they are dark.
#pragma once

#include <cstdint>

#include "CW3CRGrayMask.h"
#include "CWDynArray.h"
#include "SKVBSegm.h"
#include "WinTypes.h"

struct SKVBStep {
  int32_t dx = 0;
  int32_t dy = 0;
};

class CKVB2dBarcode {
 public:
  CKVB2dBarcode() = default;
  CKVB2dBarcode(const CKVB2dBarcode&) = delete;
  CKVB2dBarcode& operator=(const CKVB2dBarcode&) = delete;
  ~CKVB2dBarcode() = default;

  // v / 1024 truncated toward zero.
  static int32_t Scaled(int64_t v) { return static_cast<int32_t>(v / 1024); }

  // Step of the line from (x0, y0) to (x1, y1) whose larger component is
  // +-1024; returns the sample count n (the larger coordinate difference),
  // 0 with a zero step for two equal points or a line too long for 32 bits.
  static int LineStep(int x0, int y0, int x1, int y1, SKVBStep* step);

  // Light and dark runs of the n samples k = 0 .. n - 1 of the line from
  // (x0, y0) towards (x1, y1) (the end point is not sampled). A line of one
  // colour gives an empty list. Stores the line's step; returns n, 0 without
  // a mask.
  int ExtractLineRuns(const CW3CRGrayMask* mask, int x0, int y0, int x1, int y1,
                      CWDynArray<SKVBSegm>& runs, SKVBStep* step) const;
  // The number of runs ExtractLineRuns gives for the same line, counted up
  // to `limit` only: the walk stops at the change that reaches it.
  int CountLineRuns(const CW3CRGrayMask* mask, int x0, int y0, int x1, int y1, int limit) const;

  // Walks k = 0, 1, ... steps from start (added when forward, else
  // subtracted). CountDarkSteps stops at the first light sample inside the
  // mask with k, and returns maxSteps once a sample lies outside the mask or
  // k reaches maxSteps (-1: no limit). CountLightSteps stops at the first
  // sample that is dark or outside with k, or returns maxSteps at the limit.
  // out, when given, receives the last sample taken. A zero step without a
  // limit would never end: it is refused with 0 and out = start.
  int CountDarkSteps(const CW3CRGrayMask* mask, POINT start, SKVBStep step, int forward,
                     int maxSteps, POINT* out) const;
  int CountLightSteps(const CW3CRGrayMask* mask, POINT start, SKVBStep step, int forward,
                      int maxSteps, POINT* out) const;

  // out = start plus (forward) or minus k steps; nothing for a null out.
  static void StepPoint(POINT start, SKVBStep step, int k, int forward, POINT* out);

  // out = origin + i column steps + j row steps; out may be the origin.
  static void GridPoint(const POINT& origin, POINT* out, int i, int j, SKVBStep col,
                        SKVBStep row);

  // 255 when the pixel of module (i, j) of the grid with origin (x0, y0) and
  // the module steps is light, 0 when it is dark or outside the mask.
  int SampleModule(const CW3CRGrayMask* mask, int x0, int y0, int i, int j) const;

  // Number of steps from a to b along the step's major axis, truncated.
  static int StepsAlong(POINT a, POINT b, SKVBStep step);

  // Crossing of the line p1-p2 with the line p3-p4: 1 with out set, 0 for
  // parallel or degenerate lines or a crossing beyond 32-bit coordinates
  // (out unchanged).
  static int IntersectLines(POINT p1, POINT p2, POINT p3, POINT p4, POINT* out);

  bool IsLight(const CW3CRGrayMask* mask, int x, int y) const {
    return mask->GetPixel(x, y) > m_threshold;
  }

  uint8_t m_threshold = 128;
  // Module steps: from one module to the next along a row (column step) and
  // from one row to the next (row step).
  SKVBStep m_colStep;
  SKVBStep m_rowStep;
  // Two further steps, filled by the QR module grid.
  SKVBStep m_secondSteps[2];
  // Scratch run list of the symbol classes.
  CWDynArray<SKVBSegm> m_runs;
};
