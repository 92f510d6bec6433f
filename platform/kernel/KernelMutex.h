// An unnamed mutex object: recursive, owned by one thread at a time.
// Releasing it from a thread that does not own it fails harmlessly.
#pragma once

#include <pthread.h>

class KernelMutex {
 public:
  KernelMutex();
  ~KernelMutex();
  KernelMutex(const KernelMutex&) = delete;
  KernelMutex& operator=(const KernelMutex&) = delete;

  // Wait without time limit; true when this thread now owns the mutex.
  bool Wait();
  // Release one level of ownership; false when this thread does not own it.
  bool Release();

 private:
  pthread_mutex_t m_mutex;
};
