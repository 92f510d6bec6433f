// Holds a critical section for the lifetime of a scope; a null section
// makes it do nothing.
#pragma once

#include "CWCriticalSection.h"

class CWAutoLock {
 public:
  explicit CWAutoLock(CWCriticalSection* cs) : m_cs(cs) {
    if (m_cs) m_cs->Enter();
  }
  CWAutoLock(const CWAutoLock&) = delete;
  CWAutoLock& operator=(const CWAutoLock&) = delete;
  virtual ~CWAutoLock() {
    if (m_cs) m_cs->Leave();
  }

 private:
  CWCriticalSection* m_cs;
};
