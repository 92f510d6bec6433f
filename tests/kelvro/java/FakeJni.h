// A scripted Java environment for driving the native methods without a
// virtual machine. It knows the classes the library looks up, hands out
// exact-size copies of string and array contents (so that AddressSanitizer
// catches any read past a Java array), counts what was pinned and not
// released, and counts JNI calls made while an exception is pending. Its
// functions may be called from several threads at once; every object has a
// monitor, entered and left as the virtual machine's are.
#pragma once

#include <jni.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class FakeJni {
 public:
  // What getRGB of a fake image hands back.
  enum class RgbAnswer { Pixels, Short, Null, Raise };

  // The one fake world of the process: the library caches class and field
  // identifiers for good, so they must outlive every test.
  static FakeJni& Get();

  // Forget every object, script and count of the last test, show every
  // field again, and load the library's cache.
  void Reset();
  // Clear a pending exception, the failure scripts and the hidden fields;
  // objects stay.
  void Recover();

  JNIEnv* Env() { return &m_env; }
  JavaVM* Vm() { return &m_vm; }

  jobject NewReader();
  jstring NewString(const std::u16string& text);
  jbyteArray NewBytes(size_t count);
  // A byte array whose length reads as `claimed` while only `count` bytes
  // exist: the elements handed out are those bytes, so AddressSanitizer
  // reports any read beyond them.
  jbyteArray NewBytesClaiming(size_t count, jsize claimed);
  // A BufferedImage stand-in with w × h ARGB pixels, rows top first.
  jobject NewImage(jint width, jint height, std::vector<jint> argb,
                   RgbAnswer answer = RgbAnswer::Pixels);
  // getRGB of the image runs `call` before it answers, as an overriding
  // Java method would.
  void OnGetRgb(jobject image, std::function<void()> call);
  // Object.wait on an object whose monitor this thread holds, as a Java
  // method calls it: gives the monitor away until notifyAll or, when
  // `timeout` is above 0, until it has passed.
  void Wait(jobject obj, std::chrono::milliseconds timeout);
  // Threads in Object.wait on the object.
  int Waiting(jobject obj);

  // The reader's address field of a BarcodeReader object.
  jlong ReaderField(jobject reader);
  void SetReaderField(jobject reader, jlong value);
  // The address that the reader object's release action would free.
  jlong ReleaseField(jobject reader);

  // Fields of a result object as the library set them.
  bool HasField(jobject obj, const std::string& name);
  jlong LongField(jobject obj, const std::string& name);
  std::u16string StringField(jobject obj, const std::string& name);
  std::vector<jbyte> BytesField(jobject obj, const std::string& name);

  // The n-th next call of this JNI function (or "FindClass <name>",
  // "GetFieldID <name>", "CallIntMethodV <name>") fails: it returns null or
  // 0 and leaves an exception pending.
  void Fail(const std::string& call, int nth = 1);
  // The result class lacks this field from now on.
  void HideResultField(const std::string& name);

  bool Pending() const { return m_pending; }
  // Contents handed out and not released yet.
  int Pinned() const { return m_pinned; }
  // Array releases that wrote the elements back into the Java array.
  int CopiedBack() const { return m_copiedBack; }
  // JNI calls other than the exception and release calls made while an
  // exception was pending.
  int CallsWhilePending() const { return m_callsWhilePending; }
  // How often ExceptionClear cleared a pending exception.
  int Cleared() const { return m_cleared; }
  // How often Thread.interrupt was called.
  int Interrupts() const { return m_interrupts; }
  jint RequestedVersion() const { return m_requestedVersion; }
  // Monitors entered and not left, over all threads.
  int MonitorsHeld() const { return m_monitorsHeld; }

  struct Node;

 private:
  FakeJni();

  Node* Make(int kind);
  std::unique_lock<std::recursive_mutex> Lock() { return std::unique_lock(m_mutex); }
  bool Enter(const char* call, const std::string& detail = "");
  bool Raise();
  static FakeJni& Of(JNIEnv* env);
  void Install();

  // JNI functions.
  static jint GetEnv(JavaVM*, void** env, jint version);
  static jclass FindClass(JNIEnv*, const char* name);
  static jweak NewWeakGlobalRef(JNIEnv*, jobject obj);
  static jfieldID GetFieldID(JNIEnv*, jclass cls, const char* name, const char* sig);
  static jmethodID GetMethodID(JNIEnv*, jclass cls, const char* name, const char* sig);
  static jboolean ExceptionCheck(JNIEnv*);
  static void ExceptionClear(JNIEnv*);
  static jthrowable ExceptionOccurred(JNIEnv*);
  static jint Throw(JNIEnv*, jthrowable obj);
  static jint GetIntField(JNIEnv*, jobject obj, jfieldID id);
  static void SetIntField(JNIEnv*, jobject obj, jfieldID id, jint value);
  static jlong GetLongField(JNIEnv*, jobject obj, jfieldID id);
  static void SetLongField(JNIEnv*, jobject obj, jfieldID id, jlong value);
  static jobject GetObjectField(JNIEnv*, jobject obj, jfieldID id);
  static void SetObjectField(JNIEnv*, jobject obj, jfieldID id, jobject value);
  static jsize GetStringLength(JNIEnv*, jstring s);
  static const jchar* GetStringChars(JNIEnv*, jstring s, jboolean* isCopy);
  static void ReleaseStringChars(JNIEnv*, jstring s, const jchar* chars);
  static jsize GetArrayLength(JNIEnv*, jarray a);
  static jbyte* GetByteArrayElements(JNIEnv*, jbyteArray a, jboolean* isCopy);
  static void ReleaseByteArrayElements(JNIEnv*, jbyteArray a, jbyte* e, jint mode);
  static jint* GetIntArrayElements(JNIEnv*, jintArray a, jboolean* isCopy);
  static void ReleaseIntArrayElements(JNIEnv*, jintArray a, jint* e, jint mode);
  static jobject AllocObject(JNIEnv*, jclass cls);
  static jbyteArray NewByteArray(JNIEnv*, jsize n);
  static void SetByteArrayRegion(JNIEnv*, jbyteArray a, jsize start, jsize n, const jbyte* buf);
  static jstring NewStringFn(JNIEnv*, const jchar* units, jsize n);
  static void DeleteLocalRef(JNIEnv*, jobject obj);
  static jint CallIntMethodV(JNIEnv*, jobject obj, jmethodID id, va_list args);
  static jobject CallObjectMethodV(JNIEnv*, jobject obj, jmethodID id, va_list args);
  static void CallVoidMethodV(JNIEnv*, jobject obj, jmethodID id, va_list args);
  static jobject CallStaticObjectMethodV(JNIEnv*, jclass cls, jmethodID id, va_list args);
  static jint MonitorEnter(JNIEnv*, jobject obj);
  static jint MonitorExit(JNIEnv*, jobject obj);

  JNINativeInterface_ m_table{};
  JNIEnv m_env{};
  JNIInvokeInterface_ m_invoke{};
  JavaVM m_vm{};

  // Held by every function while it looks at or changes the state below.
  std::recursive_mutex m_mutex;
  // Classes live as long as the process; everything else until Reset.
  std::map<std::string, Node*> m_classes;
  std::deque<std::unique_ptr<Node>> m_nodes;
  std::deque<std::unique_ptr<Node>> m_objects;
  std::map<std::string, int> m_failures;
  std::set<std::string> m_hiddenFields;
  bool m_pending = false;
  int m_pinned = 0;
  int m_copiedBack = 0;
  int m_callsWhilePending = 0;
  int m_cleared = 0;
  int m_interrupts = 0;
  jint m_requestedVersion = 0;
  std::atomic<int> m_monitorsHeld = 0;
};
