// Pointer array whose slots hold unsigned 32-bit values, kept in order of
// a masked key.
#pragma once

#include <cstdint>

#include "CWPtArray.h"
#include "WinTypes.h"

class CWDWORDArray : public CWPtArray {
 public:
  // The value at index, or 0 when index is outside 0 .. count - 1.
  DWORD GetValueAt(int index) const {
    return static_cast<DWORD>(reinterpret_cast<uintptr_t>(GetAt(index)));
  }

  // Insert *value before the first element e with (e & mask) >= (*value & mask),
  // or append it. Returns the position used, or -1 when the array could not
  // grow.
  int InsertSorted(const unsigned* value, unsigned mask);
};
