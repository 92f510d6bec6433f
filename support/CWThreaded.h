// Base of the pointer arrays: an unnamed mutex with lock and unlock
// operations. The arrays themselves never take it.
#pragma once

#include "KernelMutex.h"

class CWThreaded {
 public:
  CWThreaded(const CWThreaded&) = delete;
  CWThreaded& operator=(const CWThreaded&) = delete;

  // Release the mutex once (harmless when this thread does not own it),
  // then wait for it; true when the wait acquired it.
  virtual bool Lock();
  virtual void Unlock();

 protected:
  CWThreaded() = default;
  // Destroyed only through derived classes.
  ~CWThreaded() = default;

 private:
  KernelMutex m_mutex;
};
