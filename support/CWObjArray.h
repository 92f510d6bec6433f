// Pointer array that owns its elements: clearing or destroying it deletes
// every element, first to last (through a virtual destructor where T has
// one). Elements must come from `new T`.
#pragma once

#include "CWPtArray.h"

template <typename T>
class CWObjArray : public CWPtArray {
 public:
  CWObjArray() = default;
  ~CWObjArray() override { DeleteAll(); }

  T* GetAt(int index) const { return static_cast<T*>(CWPtArray::GetAt(index)); }

  // Remove and delete every element in array order; null entries are skipped.
  // The slots are forgotten once at the end: closing them up after each
  // element would cost the square of the count.
  void DeleteAll() {
    void** slots = GetSlots();
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
      delete static_cast<T*>(slots[i]);
    }
    RemoveAll();
  }
};
