/*
 * Both calls act on the one kernel mutex; Unlock only releases it.
 */
#include "CWThreaded.h"

bool CWThreaded::Lock() {
  m_mutex.Release();
  return m_mutex.Wait();
}

void CWThreaded::Unlock() { m_mutex.Release(); }
