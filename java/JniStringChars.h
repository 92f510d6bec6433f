// Scoped access to the UTF-16 units of a Java string: released on every
// path out of the native method.
#pragma once

#include <jni.h>

class JniStringChars {
 public:
  // Get() is null for a null string, or when the virtual machine refused
  // (it then leaves an exception pending).
  JniStringChars(JNIEnv* env, jstring s)
      : m_env(env), m_string(s), m_chars(s ? env->GetStringChars(s, nullptr) : nullptr) {}
  JniStringChars(const JniStringChars&) = delete;
  JniStringChars& operator=(const JniStringChars&) = delete;
  ~JniStringChars() {
    if (m_chars) m_env->ReleaseStringChars(m_string, m_chars);
  }

  const jchar* Get() const { return m_chars; }
  jsize Length() const { return m_chars ? m_env->GetStringLength(m_string) : 0; }

 private:
  JNIEnv* m_env;
  jstring m_string;
  const jchar* m_chars;
};
