/*
 * Keeps the single SJniCache that JNI_OnLoad fills, and maps a Java BarcodeReader to its native
 * reader through the address in its long field m_nRF. LoadJniCache fills a local copy and assigns
 * g_cache only when every lookup succeeds. After a failed load, every value stays null, and
 * ReaderOf and SetReaderOf do nothing. Classes are held as weak global references; the field and
 * method identifiers stay valid while those classes remain loaded.
 */
#include "JniCache.h"

#include <cstdint>

#include "BarcodeReaderNatives.h"

namespace {
SJniCache g_cache;
}

const SJniCache& GetJniCache() {
  return g_cache;
}

bool LoadJniCache(JNIEnv* env) {
  // Partial results stay in this local copy, so a failure never reaches g_cache.
  SJniCache found;
  jclass reader = env->FindClass("qvx/zyt/BarcodeReader");
  // Each false return leaves the failed lookup's Java exception pending.
  if (!reader) return false;
  // A weak global reference outlives this call, unlike the local reference from FindClass, but it
  // does not keep the class loaded.
  found.readerClass = env->NewWeakGlobalRef(reader);
  if (!found.readerClass) return false;
  found.readerField = env->GetFieldID(static_cast<jclass>(found.readerClass), "m_nRF", "J");
  if (!found.readerField) return false;
  jclass release = env->FindClass("qvx/zyt/BarcodeReader$ReaderRelease");
  if (!release) return false;
  // m_release is a field of BarcodeReader, while m_reader is a field of the release class.
  found.releaseField = env->GetFieldID(static_cast<jclass>(found.readerClass), "m_release",
                                       "Lqvx/zyt/BarcodeReader$ReaderRelease;");
  if (!found.releaseField) return false;
  found.releaseReaderField = env->GetFieldID(release, "m_reader", "J");
  if (!found.releaseReaderField) return false;
  found.callerField = env->GetFieldID(static_cast<jclass>(found.readerClass), "m_nCaller", "J");
  if (!found.callerField) return false;
  found.waitingField = env->GetFieldID(static_cast<jclass>(found.readerClass), "m_nWaiting", "I");
  if (!found.waitingField) return false;
  jclass object = env->FindClass("java/lang/Object");
  if (!object) return false;
  found.objectWait = env->GetMethodID(object, "wait", "()V");
  if (!found.objectWait) return false;
  found.objectNotifyAll = env->GetMethodID(object, "notifyAll", "()V");
  if (!found.objectNotifyAll) return false;
  jclass thread = env->FindClass("java/lang/Thread");
  if (!thread) return false;
  found.threadClass = env->NewWeakGlobalRef(thread);
  if (!found.threadClass) return false;
  found.threadCurrent = env->GetStaticMethodID(thread, "currentThread", "()Ljava/lang/Thread;");
  if (!found.threadCurrent) return false;
  found.threadInterrupt = env->GetMethodID(thread, "interrupt", "()V");
  if (!found.threadInterrupt) return false;
  jclass result = env->FindClass("qvx/zyt/BarcodeReaderResult");
  if (!result) return false;
  found.resultClass = env->NewWeakGlobalRef(result);
  if (!found.resultClass) return false;
  // One struct assignment publishes every value together.
  g_cache = found;
  return true;
}

// Returns null before a successful load, or when m_nRF is 0; the address goes through intptr_t to
// become a pointer.
CKVBReader* ReaderOf(JNIEnv* env, jobject self) {
  if (!g_cache.readerField) return nullptr;
  const jlong address = env->GetLongField(self, g_cache.readerField);
  return reinterpret_cast<CKVBReader*>(static_cast<intptr_t>(address));
}

void SetReaderOf(JNIEnv* env, jobject self, CKVBReader* reader) {
  if (!g_cache.readerField) return;
  // A null reader is stored as 0.
  const jlong address = static_cast<jlong>(reinterpret_cast<intptr_t>(reader));
  env->SetLongField(self, g_cache.readerField, address);
  // An object made without its constructor has no release action.
  jobject release = env->GetObjectField(self, g_cache.releaseField);
  if (!release) return;
  // The release action's m_reader is kept equal to m_nRF, so it frees exactly the current reader,
  // or nothing when 0 is stored.
  env->SetLongField(release, g_cache.releaseReaderField, address);
  env->DeleteLocalRef(release);
}

// The virtual machine calls this when it loads the library; the native
// methods are bound by their exported names.
extern "C" JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* /*reserved*/) {
  JNIEnv* env = nullptr;
  // GetEnv fails when this thread is not attached or version 1.4 is unsupported; -1 then makes the
  // library load fail.
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK || !env) return -1;
  return LoadJniCache(env) ? JNI_VERSION_1_4 : -1;
}
