// The values that the JNI load entry looks up once and keeps for the life of
// the library, and the reader that a Java BarcodeReader names.
#pragma once

#include <jni.h>

class CKVBReader;

struct SJniCache {
  jweak readerClass = nullptr;    // qvx/zyt/BarcodeReader
  jfieldID readerField = nullptr;  // its long field m_nRF
  jweak resultClass = nullptr;    // qvx/zyt/BarcodeReaderResult
  // The object's release action (field m_release), which frees the reader
  // of an object dropped without destroyInstance, and the reader it frees
  // (its long field m_reader), kept equal to m_nRF.
  jfieldID releaseField = nullptr;
  jfieldID releaseReaderField = nullptr;
  // Whose call holds the reader (long field m_nCaller: a token of the
  // calling thread, 0 when no call does) and how many calls of other threads
  // wait for it (int field m_nWaiting); both read and written only under the
  // object's monitor.
  jfieldID callerField = nullptr;
  jfieldID waitingField = nullptr;
  // Object.wait() and Object.notifyAll(), through which a call waits for
  // another thread's call on the same object; Thread.currentThread() and
  // Thread.interrupt(), which give an interrupted waiter its interrupt back.
  jmethodID objectWait = nullptr;
  jmethodID objectNotifyAll = nullptr;
  jweak threadClass = nullptr;
  jmethodID threadCurrent = nullptr;
  jmethodID threadInterrupt = nullptr;
};

// The values cached at load (all null before a successful load).
const SJniCache& GetJniCache();

// Look the values up; true when every lookup succeeded, and only then are
// they kept.
bool LoadJniCache(JNIEnv* env);

// The reader whose address m_nRF of self holds, or null.
CKVBReader* ReaderOf(JNIEnv* env, jobject self);

// Store a reader's address (or 0 for null) in m_nRF of self and in the
// object's release action.
void SetReaderOf(JNIEnv* env, jobject self, CKVBReader* reader);
