#include "ReaderCall.h"

#include "JniCache.h"

namespace {

// The innermost call on a reader that this thread is making.
thread_local const ReaderCall* t_innermost = nullptr;

}  // namespace

ReaderCall::ReaderCall(JNIEnv* env, jobject self) : m_env(env), m_self(self) {
  m_locked = env->MonitorEnter(self) == JNI_OK;
  if (!m_locked) return;
  m_reader = ReaderOf(env, self);
  for (const ReaderCall* call = t_innermost; call; call = call->m_outer) {
    if (m_reader && call->m_reader == m_reader) return;
  }
  m_allowed = true;
  m_outer = t_innermost;
  t_innermost = this;
}

ReaderCall::~ReaderCall() {
  if (m_allowed) t_innermost = m_outer;
  // Also with an exception pending: the monitor is given back all the same.
  if (m_locked) m_env->MonitorExit(m_self);
}
