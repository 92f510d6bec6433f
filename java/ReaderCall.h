// One native method's hold on the reader of a Java BarcodeReader, for the
// whole of the method:
// - the object's monitor (the lock of `synchronized (reader)`), so that a
//   call from a second thread waits until the first has returned, and a
//   Java caller can keep a read and the fetch of its results together;
// - a refusal of calls made from inside a call on the same reader by the
//   same thread (a BufferedImage whose getRGB calls the reader back), which
//   would otherwise free or change what the outer call is using.
#pragma once

#include <jni.h>

class CKVBReader;

class ReaderCall {
 public:
  ReaderCall(JNIEnv* env, jobject self);
  ReaderCall(const ReaderCall&) = delete;
  ReaderCall& operator=(const ReaderCall&) = delete;
  ~ReaderCall();

  // False when the monitor could not be had (an exception is then pending)
  // or when the call comes from inside a call on the same reader: the
  // method then touches nothing and returns its "no reader" status.
  bool Allowed() const { return m_allowed; }
  // The object's reader, or null when it holds none; null when refused.
  CKVBReader* Reader() const { return m_allowed ? m_reader : nullptr; }

 private:
  JNIEnv* m_env;
  jobject m_self;
  bool m_locked = false;
  bool m_allowed = false;
  CKVBReader* m_reader = nullptr;
  // The call on this thread that this one was made from, if any.
  const ReaderCall* m_outer = nullptr;
};
