// One native method's hold on the reader of a Java BarcodeReader, for the
// whole of the method:
// - the object's monitor (the lock of `synchronized (reader)`), so that a
//   Java caller can keep a read and the fetch of its results together;
// - the object's caller mark, which no Java code can release: Object.wait
//   gives the monitor away (a getRGB may wait on the reader while its read
//   runs), so the monitor alone cannot keep a second thread out. A call of
//   another thread that finds the mark set waits (in Object.wait, so that
//   the marked call can take the monitor back) until the marked call has
//   ended, then reads the object's reader afresh: it never uses, frees or
//   replaces a reader while another call uses it;
// - a refusal of calls made from inside a call on the same object by the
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
  // or when the call comes from inside a call on the same object: the
  // method then touches nothing and returns its "no reader" status.
  bool Allowed() const { return m_allowed; }
  // The object's reader, or null when it holds none; null when refused.
  CKVBReader* Reader() const { return m_allowed ? m_reader : nullptr; }

 private:
  // Waits in Object.wait until the call that holds the object ends; an
  // interrupt does not end the wait, it is given back to the thread after.
  void WaitForTurn();
  // Clears the caller mark and wakes the calls waiting for it.
  void EndTurn();

  JNIEnv* m_env;
  jobject m_self;
  bool m_locked = false;
  bool m_allowed = false;
  CKVBReader* m_reader = nullptr;
};
