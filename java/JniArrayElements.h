// Scoped access to the elements of a Java byte or int array, which the
// library only reads: released with JNI_ABORT on every path out of the
// native method, so that a copy is not written back into the Java array.
#pragma once

#include <jni.h>

template <typename Array, typename Element>
class JniArrayElements {
 public:
  // Get() is null for a null array, or when the virtual machine refused
  // (it then leaves an exception pending).
  JniArrayElements(JNIEnv* env, Array a)
      : m_env(env), m_array(a), m_elements(a ? Acquire(env, a) : nullptr) {}
  JniArrayElements(const JniArrayElements&) = delete;
  JniArrayElements& operator=(const JniArrayElements&) = delete;
  ~JniArrayElements() {
    if (m_elements) Release(m_env, m_array, m_elements);
  }

  const Element* Get() const { return m_elements; }

 private:
  static jbyte* Acquire(JNIEnv* env, jbyteArray a) { return env->GetByteArrayElements(a, nullptr); }
  static jint* Acquire(JNIEnv* env, jintArray a) { return env->GetIntArrayElements(a, nullptr); }
  static void Release(JNIEnv* env, jbyteArray a, jbyte* e) { env->ReleaseByteArrayElements(a, e, JNI_ABORT); }
  static void Release(JNIEnv* env, jintArray a, jint* e) { env->ReleaseIntArrayElements(a, e, JNI_ABORT); }

  JNIEnv* m_env;
  Array m_array;
  Element* m_elements;
};

using JniByteElements = JniArrayElements<jbyteArray, jbyte>;
using JniIntElements = JniArrayElements<jintArray, jint>;
