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
  void DeleteAll() {
    while (GetCount() > 0) {
      T* element = GetAt(0);
      RemoveAt(0);
      delete element;
    }
  }
};
