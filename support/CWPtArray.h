// Growable array of untyped pointers. It does not own its elements.
// Slot storage of up to 64 slots lives on the heap, larger storage in pages.
#pragma once

#include "CWCriticalSection.h"
#include "CWThreaded.h"

class CWPtArray : public CWThreaded {
 public:
  CWPtArray();
  CWPtArray(const CWPtArray&) = delete;
  CWPtArray& operator=(const CWPtArray&) = delete;
  virtual ~CWPtArray();

  int GetCount() const { return m_count; }
  int GetCapacity() const { return m_capacity; }

  // The element, or null when index is outside 0 .. count - 1.
  void* GetAt(int index) const;
  // Index of the first slot equal to p, or -1.
  int Find(const void* p) const;
  // 1 when appended, 0 when the array was full and could not grow.
  int Add(void* p);
  // Insert p before position index (index == count appends); an index
  // outside 0 .. count, or a failed growth, inserts nothing.
  void InsertAt(int index, void* p);
  // 1 when removed, 0 when index is outside 0 .. count - 1.
  int RemoveAt(int index);
  // Forget every element (none is deleted); the storage stays.
  void RemoveAll();
  // Set the capacity to n + 5 slots, keeping the elements. 0 when n < 1,
  // when the elements would not fit, or when no storage could be had.
  int Grow(int n);

 protected:
  void** GetSlots() const { return m_slots; }

 private:
  int m_count = 0;
  void** m_slots = nullptr;
  int m_capacity = 0;
  // Slots from here on have been zero since the storage was had or last
  // cleared: RemoveAll clears only those before.
  int m_written = 0;
  CWCriticalSection m_lock;
};
