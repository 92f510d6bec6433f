// One area of a QR Code module grid: the modules between two consecutive
// alignment positions in both directions (the first and last areas reach to
// the symbol's border). Its four edges hold one reference point per module
// column (top, bottom) and per module row (left, right); a module's centre
// is the crossing of the line through its column's top and bottom points
// with the line through its row's left and right points.
#pragma once

#include <cstdint>

#include "CKVB2dBarcode.h"
#include "WinTypes.h"

struct SKVBQrGridArea {
  static constexpr int kEdgeSize = 177;

  int32_t startColumn;   // alignment position of the area's left side
  int32_t startRow;      // alignment position of its top side
  int32_t width;         // modules to the next position
  int32_t height;
  int32_t columnOffset;  // -6 for the first area column, else 0
  int32_t rowOffset;     // -6 for the first area row, else 0
  int32_t columnCount;   // columns covered, from startColumn + columnOffset
  int32_t rowCount;      // rows covered, from startRow + rowOffset
  SKVBStep outerColStep;  // module steps between the area's corners
  SKVBStep outerRowStep;
  SKVBStep innerColStep;  // module steps at the far (bottom-right) corner
  SKVBStep innerRowStep;
  SKVBStep bottomCorrection;  // added per module while the bottom edge is filled
  SKVBStep rightCorrection;   // added per module while the right edge is filled
  POINT topLeft;
  POINT bottomLeft;
  POINT topRight;
  POINT bottomRight;
  // Index 0 is the area's first row (left, right) or column (top, bottom).
  POINT left[kEdgeSize];
  POINT top[kEdgeSize];
  POINT right[kEdgeSize];
  POINT bottom[kEdgeSize];
};
