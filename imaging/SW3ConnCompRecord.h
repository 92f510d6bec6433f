// One connected component found by CW3ConnComp. Coordinates count from the
// labelled area's left and top; right and bottom are exclusive.
#pragma once

#include <cstdint>

class CW3CRGrayMask;

struct SW3ConnCompRecord {
  int32_t count;        // pixels of the component
  int32_t left;         // smallest x (the area's width while empty)
  int32_t top;          // smallest y (the area's height while empty)
  int32_t right;        // largest x + 1
  int32_t bottom;       // largest y + 1
  void* data;           // per-component data; always null
  uint32_t label;       // low 16 bits of the label; 0 when no pixel kept it
  CW3CRGrayMask* mask;  // the labelled mask
  int32_t spare[3];
};
