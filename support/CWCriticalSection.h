// A recursive lock local to the process. Enter it through CWAutoLock so
// that it is held exactly for a scope.
#pragma once

#include <mutex>

class CWCriticalSection {
 public:
  CWCriticalSection() = default;
  CWCriticalSection(const CWCriticalSection&) = delete;
  CWCriticalSection& operator=(const CWCriticalSection&) = delete;
  virtual ~CWCriticalSection() = default;

  void Enter() { m_mutex.lock(); }
  void Leave() { m_mutex.unlock(); }

 private:
  std::recursive_mutex m_mutex;
};
