#include "KernelMutex.h"

KernelMutex::KernelMutex() {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&m_mutex, &attr);
  pthread_mutexattr_destroy(&attr);
}

KernelMutex::~KernelMutex() { pthread_mutex_destroy(&m_mutex); }

bool KernelMutex::Wait() { return pthread_mutex_lock(&m_mutex) == 0; }

// A recursive mutex reports EPERM when the caller is not its owner.
bool KernelMutex::Release() { return pthread_mutex_unlock(&m_mutex) == 0; }
