/*
 * Inserts into the sorted value array by a linear scan over the masked keys.
 */
#include "CWDWORDArray.h"

int CWDWORDArray::InsertSorted(const unsigned* value, unsigned mask) {
  const unsigned key = *value & mask;
  const int count = GetCount();
  int position = 0;
  while (position < count && (GetValueAt(position) & mask) < key) ++position;
  InsertAt(position, reinterpret_cast<void*>(static_cast<uintptr_t>(*value)));
  // -1 when InsertAt refused and the count stayed the same.
  return GetCount() > count ? position : -1;
}
