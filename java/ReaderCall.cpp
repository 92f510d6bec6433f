#include "ReaderCall.h"

#include <cstdint>

#include "JniCache.h"

namespace {

// One byte per thread: its address tells the threads that are alive apart.
thread_local const char t_threadMark = 0;

jlong ThisThread() {
  return static_cast<jlong>(reinterpret_cast<intptr_t>(&t_threadMark));
}

}  // namespace

ReaderCall::ReaderCall(JNIEnv* env, jobject self) : m_env(env), m_self(self) {
  m_locked = env->MonitorEnter(self) == JNI_OK;
  if (!m_locked) return;
  const SJniCache& cache = GetJniCache();
  if (!cache.callerField) return;
  const jlong thread = ThisThread();
  const jlong caller = env->GetLongField(self, cache.callerField);
  if (caller == thread) return;
  if (caller != 0) WaitForTurn();
  env->SetLongField(self, cache.callerField, thread);
  m_allowed = true;
  m_reader = ReaderOf(env, self);
}

void ReaderCall::WaitForTurn() {
  const SJniCache& cache = GetJniCache();
  bool interrupted = false;
  do {
    m_env->SetIntField(m_self, cache.waitingField,
                       m_env->GetIntField(m_self, cache.waitingField) + 1);
    // Gives the monitor away, however often this thread has entered it, and
    // has it back on return.
    m_env->CallVoidMethod(m_self, cache.objectWait);
    if (m_env->ExceptionCheck()) {
      // InterruptedException: this call waits on, as a monitor entry would.
      m_env->ExceptionClear();
      interrupted = true;
    }
    m_env->SetIntField(m_self, cache.waitingField,
                       m_env->GetIntField(m_self, cache.waitingField) - 1);
  } while (m_env->GetLongField(m_self, cache.callerField) != 0);
  if (!interrupted) return;
  jobject current = m_env->CallStaticObjectMethod(static_cast<jclass>(cache.threadClass),
                                                  cache.threadCurrent);
  if (m_env->ExceptionCheck() || !current) {
    m_env->ExceptionClear();
    return;
  }
  m_env->CallVoidMethod(current, cache.threadInterrupt);
  if (m_env->ExceptionCheck()) m_env->ExceptionClear();
  m_env->DeleteLocalRef(current);
}

void ReaderCall::EndTurn() {
  const SJniCache& cache = GetJniCache();
  // The method may end with an exception pending (a getRGB that threw):
  // it is set aside for the calls below and raised again after them.
  jthrowable pending = m_env->ExceptionOccurred();
  if (pending) m_env->ExceptionClear();
  m_env->SetLongField(m_self, cache.callerField, 0);
  if (m_env->GetIntField(m_self, cache.waitingField) > 0) {
    m_env->CallVoidMethod(m_self, cache.objectNotifyAll);
    if (m_env->ExceptionCheck()) m_env->ExceptionClear();
  }
  if (pending) {
    m_env->Throw(pending);
    m_env->DeleteLocalRef(pending);
  }
}

ReaderCall::~ReaderCall() {
  if (m_allowed) EndTurn();
  // Also with an exception pending: the monitor is given back all the same.
  if (m_locked) m_env->MonitorExit(m_self);
}
