/*
 * Implements an in-process JNI environment for tests. One process-wide world hands out Node
 * pointers as every kind of handle, serves the function-table entries the natives call, lets tests
 * script failures and lets them inspect fields, counters and monitors. Classes are built once in
 * the constructor and kept in m_nodes, while objects, strings and arrays made later sit in
 * m_objects until Reset, which also reruns JNI_OnLoad. Most entries first call Enter, which
 * consumes failures scripted through Fail; a failing entry marks an exception pending through
 * Raise and returns null, zero or JNI_ERR. Monitors, wait and notifyAll use each Node's own mutex,
 * not the environment lock.
 */
#include "FakeJni.h"

#include <cstdarg>
#include <cstring>
#include <thread>

#include "BarcodeReaderNatives.h"

namespace {

// Tags a Node as a class, a plain object, a string, a byte array or an int array.
enum Kind { kClass, kObject, kString, kBytes, kInts };

// A field or method descriptor; the address of its entry in a class's map is what GetFieldID and
// GetMethodID hand out as the ID.
struct Member {
  std::string name;
  std::string signature;
};

}  // namespace

// One node backs every handle kind, so only the members matching its kind are used.
struct FakeJni::Node {
  int kind = kObject;
  std::string name;                        // class name
  // std::map never moves its entries, so the Member addresses given out as field IDs stay valid
  // for the class's life.
  std::map<std::string, Member> fields;    // class fields by name
  std::map<std::string, Member> methods;   // class methods by name
  Node* cls = nullptr;                     // an object's class
  // Holds int fields as well as long ones; GetIntField and SetIntField read and write this same
  // map.
  std::map<std::string, jlong> longs;      // an object's long fields
  std::map<std::string, Node*> refs;       // an object's reference fields
  std::u16string text;
  std::vector<jbyte> bytes;
  // A value of -1 means GetArrayLength reports the real size; only GetArrayLength sees a claimed
  // length, the element copies still use the real size.
  jsize claimedLength = -1;                // a byte array's length when not its size
  // Backs int arrays and a BufferedImage's ARGB pixels alike.
  std::vector<jint> ints;
  jint width = 0, height = 0;              // a BufferedImage's size
  RgbAnswer answer = RgbAnswer::Pixels;
  std::function<void()> onGetRgb;          // runs inside a BufferedImage's getRGB
  // The object's monitor: its owner, how often the owner entered it, and
  // the threads in Object.wait on it, woken by notifyAll.
  std::mutex monitorMutex;
  std::condition_variable monitorChanged;
  std::thread::id owner;
  int entries = 0;
  int waiting = 0;
  // Bumped by each notifyAll; a waiter wakes only once this differs from the value it saw on
  // entering Wait.
  unsigned notifications = 0;
};

namespace {

// Turns any handle from this environment back into its Node; const is cast away because the JNI
// handle types differ in constness.
FakeJni::Node* N(const void* p) {
  return const_cast<FakeJni::Node*>(static_cast<const FakeJni::Node*>(p));
}
const Member* M(const void* p) { return static_cast<const Member*>(p); }

}  // namespace

FakeJni& FakeJni::Get() {
  // Built on first use and never destroyed, so it stays valid for the rest of the process.
  static FakeJni* world = new FakeJni();
  return *world;
}

FakeJni::FakeJni() {
  Install();
  // Classes go into m_nodes, not m_objects, so Reset never frees them or the field and method IDs
  // taken from them.
  auto addClass = [this](const std::string& name) {
    m_nodes.push_back(std::make_unique<Node>());
    Node* c = m_nodes.back().get();
    c->kind = kClass;
    c->name = name;
    m_classes[name] = c;
    return c;
  };
  Node* reader = addClass("qvx/zyt/BarcodeReader");
  reader->fields["m_nRF"] = {"m_nRF", "J"};
  reader->fields["m_release"] = {"m_release", "Lqvx/zyt/BarcodeReader$ReaderRelease;"};
  reader->fields["m_nCaller"] = {"m_nCaller", "J"};
  reader->fields["m_nWaiting"] = {"m_nWaiting", "I"};
  Node* release = addClass("qvx/zyt/BarcodeReader$ReaderRelease");
  release->fields["m_reader"] = {"m_reader", "J"};
  Node* result = addClass("qvx/zyt/BarcodeReaderResult");
  result->fields["binaryValue"] = {"binaryValue", "[B"};
  for (const char* s : {"value", "typeName"}) result->fields[s] = {s, "Ljava/lang/String;"};
  for (const char* l : {"type", "direction", "left", "top", "right", "bottom"})
    result->fields[l] = {l, "J"};
  Node* image = addClass("java/awt/image/BufferedImage");
  image->methods["getHeight"] = {"getHeight", "()I"};
  image->methods["getWidth"] = {"getWidth", "()I"};
  image->methods["getRGB"] = {"getRGB", "(IIII[III)[I"};
  Node* object = addClass("java/lang/Object");
  object->methods["wait"] = {"wait", "()V"};
  object->methods["notifyAll"] = {"notifyAll", "()V"};
  Node* thread = addClass("java/lang/Thread");
  thread->methods["currentThread"] = {"currentThread", "()Ljava/lang/Thread;"};
  thread->methods["interrupt"] = {"interrupt", "()V"};
}

void FakeJni::Install() {
  m_table.FindClass = FindClass;
  m_table.NewWeakGlobalRef = NewWeakGlobalRef;
  m_table.GetFieldID = GetFieldID;
  m_table.GetMethodID = GetMethodID;
  // Static lookups share the per-class methods map, which is how Thread.currentThread is found.
  m_table.GetStaticMethodID = GetMethodID;
  m_table.ExceptionCheck = ExceptionCheck;
  m_table.ExceptionClear = ExceptionClear;
  m_table.ExceptionOccurred = ExceptionOccurred;
  m_table.Throw = Throw;
  m_table.GetLongField = GetLongField;
  m_table.SetLongField = SetLongField;
  m_table.GetIntField = GetIntField;
  m_table.SetIntField = SetIntField;
  m_table.GetObjectField = GetObjectField;
  m_table.SetObjectField = SetObjectField;
  m_table.GetStringLength = GetStringLength;
  m_table.GetStringChars = GetStringChars;
  m_table.ReleaseStringChars = ReleaseStringChars;
  m_table.GetArrayLength = GetArrayLength;
  m_table.GetByteArrayElements = GetByteArrayElements;
  m_table.ReleaseByteArrayElements = ReleaseByteArrayElements;
  m_table.GetIntArrayElements = GetIntArrayElements;
  m_table.ReleaseIntArrayElements = ReleaseIntArrayElements;
  m_table.AllocObject = AllocObject;
  m_table.NewByteArray = NewByteArray;
  m_table.SetByteArrayRegion = SetByteArrayRegion;
  m_table.NewString = NewStringFn;
  m_table.DeleteLocalRef = DeleteLocalRef;
  m_table.CallIntMethodV = CallIntMethodV;
  m_table.CallObjectMethodV = CallObjectMethodV;
  m_table.CallVoidMethodV = CallVoidMethodV;
  m_table.CallStaticObjectMethodV = CallStaticObjectMethodV;
  m_table.MonitorEnter = MonitorEnter;
  m_table.MonitorExit = MonitorExit;
  m_env.functions = &m_table;
  m_invoke.GetEnv = GetEnv;
  m_vm.functions = &m_invoke;
}

// Every object, string and array handed out before this call is freed, so tests must not keep
// handles across a Reset; class nodes and m_monitorsHeld survive.
void FakeJni::Reset() {
  auto lock = Lock();
  m_objects.clear();
  m_failures.clear();
  m_hiddenFields.clear();
  m_pending = false;
  m_pinned = 0;
  m_copiedBack = 0;
  m_callsWhilePending = 0;
  m_cleared = 0;
  m_interrupts = 0;
  // Reruns the library's load hook so it looks up classes and IDs again against the fresh state.
  JNI_OnLoad(&m_vm, nullptr);
}

// Unlike Reset, keeps every object and counter and only drops scripted failures, hidden fields and
// the pending exception.
void FakeJni::Recover() {
  auto lock = Lock();
  m_failures.clear();
  m_hiddenFields.clear();
  m_pending = false;
}

// Every JNIEnv maps to the single world.
FakeJni& FakeJni::Of(JNIEnv*) { return Get(); }

// Make and Enter take the lock again while their callers already hold it.
FakeJni::Node* FakeJni::Make(int kind) {
  auto lock = Lock();
  m_objects.push_back(std::make_unique<Node>());
  m_objects.back()->kind = kind;
  return m_objects.back().get();
}

// Counts calls made with an exception pending; true when the call is
// scripted to fail.
bool FakeJni::Enter(const char* call, const std::string& detail) {
  auto lock = Lock();
  if (m_pending) ++m_callsWhilePending;
  // The plain key is checked first and then "call detail", so one call can count down both; with
  // Fail("GetFieldID m_nRF", 2), only the second lookup of m_nRF fails. A count of zero or less
  // never reaches zero on decrement, so it never fires.
  for (const std::string& key : {std::string(call), std::string(call) + " " + detail}) {
    auto it = m_failures.find(key);
    if (it != m_failures.end() && --it->second == 0) {
      m_failures.erase(it);
      return true;
    }
  }
  return false;
}

// Returns false so callers can write "return f.Raise(), nullptr"; it takes no lock, and every
// caller already holds it.
bool FakeJni::Raise() {
  m_pending = true;
  return false;
}

// A later Fail for the same key replaces the earlier count.
void FakeJni::Fail(const std::string& call, int nth) {
  auto lock = Lock();
  m_failures[call] = nth;
}
// Only lookups on BarcodeReaderResult are affected, so the natives see that one result field as
// missing.
void FakeJni::HideResultField(const std::string& name) {
  auto lock = Lock();
  m_hiddenFields.insert(name);
}

// The reader starts with every field zero and its m_release pointing at a fresh ReaderRelease
// whose m_reader is zero.
jobject FakeJni::NewReader() {
  auto lock = Lock();
  Node* release = Make(kObject);
  release->cls = m_classes["qvx/zyt/BarcodeReader$ReaderRelease"];
  release->longs["m_reader"] = 0;
  Node* o = Make(kObject);
  o->cls = m_classes["qvx/zyt/BarcodeReader"];
  o->longs["m_nRF"] = 0;
  o->longs["m_nCaller"] = 0;
  o->longs["m_nWaiting"] = 0;
  o->refs["m_release"] = release;
  return reinterpret_cast<jobject>(o);
}

jstring FakeJni::NewString(const std::u16string& text) {
  Node* s = Make(kString);
  s->text = text;
  return reinterpret_cast<jstring>(s);
}

jbyteArray FakeJni::NewBytes(size_t count) {
  Node* a = Make(kBytes);
  a->bytes.assign(count, 0);
  return reinterpret_cast<jbyteArray>(a);
}

// Lets a test make GetArrayLength disagree with the bytes actually stored.
jbyteArray FakeJni::NewBytesClaiming(size_t count, jsize claimed) {
  jbyteArray a = NewBytes(count);
  N(a)->claimedLength = claimed;
  return a;
}

jobject FakeJni::NewImage(jint width, jint height, std::vector<jint> argb, RgbAnswer answer) {
  auto lock = Lock();
  Node* o = Make(kObject);
  o->cls = m_classes["java/awt/image/BufferedImage"];
  o->width = width;
  o->height = height;
  o->ints = std::move(argb);
  o->answer = answer;
  return reinterpret_cast<jobject>(o);
}

void FakeJni::OnGetRgb(jobject image, std::function<void()> call) {
  auto lock = Lock();
  N(image)->onGetRgb = std::move(call);
}

jlong FakeJni::ReaderField(jobject reader) {
  auto lock = Lock();
  return N(reader)->longs["m_nRF"];
}
void FakeJni::SetReaderField(jobject reader, jlong value) {
  auto lock = Lock();
  N(reader)->longs["m_nRF"] = value;
}
jlong FakeJni::ReleaseField(jobject reader) {
  auto lock = Lock();
  // Uses at(), so a reader without m_release or a release without m_reader throws
  // std::out_of_range instead of reading zero.
  return N(reader)->refs.at("m_release")->longs.at("m_reader");
}

bool FakeJni::HasField(jobject obj, const std::string& name) {
  auto lock = Lock();
  // True for a long or int field and for a reference field, including one set to null.
  return N(obj)->longs.count(name) || N(obj)->refs.count(name);
}
jlong FakeJni::LongField(jobject obj, const std::string& name) {
  auto lock = Lock();
  return N(obj)->longs.at(name);
}
std::u16string FakeJni::StringField(jobject obj, const std::string& name) {
  auto lock = Lock();
  return N(obj)->refs.at(name)->text;
}
std::vector<jbyte> FakeJni::BytesField(jobject obj, const std::string& name) {
  auto lock = Lock();
  return N(obj)->refs.at(name)->bytes;
}

jint FakeJni::GetEnv(JavaVM*, void** env, jint version) {
  FakeJni& f = Get();
  auto lock = f.Lock();
  f.m_requestedVersion = version;
  // A scripted failure returns JNI_EVERSION without writing *env or marking an exception pending;
  // the requested version is recorded either way.
  if (f.Enter("GetEnv")) return JNI_EVERSION;
  *env = &f.m_env;
  return JNI_OK;
}

jclass FakeJni::FindClass(JNIEnv* env, const char* name) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  auto it = f.m_classes.find(name);
  // Enter runs before the unknown-name check, so a scripted count is consumed even when the class
  // would not be found.
  if (f.Enter("FindClass", name) || it == f.m_classes.end()) return f.Raise(), nullptr;
  return reinterpret_cast<jclass>(it->second);
}

jweak FakeJni::NewWeakGlobalRef(JNIEnv* env, jobject obj) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  if (f.Enter("NewWeakGlobalRef")) return f.Raise(), nullptr;
  // The weak reference is the object's own pointer, so it compares equal to it and never goes
  // stale before Reset.
  return obj;
}

jfieldID FakeJni::GetFieldID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  Node* c = N(cls);
  auto it = c->fields.find(name);
  // A hidden field fails only for the result class, even if another class has a field of that
  // name.
  const bool hidden = c->name == "qvx/zyt/BarcodeReaderResult" && f.m_hiddenFields.count(name);
  // A signature mismatch fails just as a missing field does, raising and returning null.
  if (f.Enter("GetFieldID", name) || hidden || it == c->fields.end() || it->second.signature != sig)
    return f.Raise(), nullptr;
  return reinterpret_cast<jfieldID>(&it->second);
}

jmethodID FakeJni::GetMethodID(JNIEnv* env, jclass cls, const char* name, const char* sig) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  Node* c = N(cls);
  auto it = c->methods.find(name);
  if (f.Enter("GetMethodID", name) || it == c->methods.end() || it->second.signature != sig)
    return f.Raise(), nullptr;
  return reinterpret_cast<jmethodID>(&it->second);
}

jboolean FakeJni::ExceptionCheck(JNIEnv* env) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  return f.m_pending ? JNI_TRUE : JNI_FALSE;
}

void FakeJni::ExceptionClear(JNIEnv* env) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  if (f.m_pending) ++f.m_cleared;
  f.m_pending = false;
}

// Each call with an exception pending makes a new node of class Object, which lives until Reset.
jthrowable FakeJni::ExceptionOccurred(JNIEnv* env) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  if (!f.m_pending) return nullptr;
  // One object stands for every exception.
  Node* thrown = f.Make(kObject);
  thrown->cls = f.m_classes["java/lang/Object"];
  return reinterpret_cast<jthrowable>(thrown);
}

jint FakeJni::Throw(JNIEnv* env, jthrowable) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  // The scripted result is ignored: Throw is only counted and always leaves an exception pending
  // and returns JNI_OK.
  f.Enter("Throw");
  f.m_pending = true;
  return JNI_OK;
}

jint FakeJni::GetIntField(JNIEnv* env, jobject obj, jfieldID id) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  f.Enter("GetIntField");
  // operator[] adds a zero entry for an unset field, and the stored long is narrowed to jint.
  return static_cast<jint>(N(obj)->longs[M(id)->name]);
}

void FakeJni::SetIntField(JNIEnv* env, jobject obj, jfieldID id, jint value) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  f.Enter("SetIntField");
  N(obj)->longs[M(id)->name] = value;
}

jlong FakeJni::GetLongField(JNIEnv* env, jobject obj, jfieldID id) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  f.Enter("GetLongField");
  // As with int fields, a field never set reads as zero and is added to the map.
  return N(obj)->longs[M(id)->name];
}

void FakeJni::SetLongField(JNIEnv* env, jobject obj, jfieldID id, jlong value) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  f.Enter("SetLongField");
  N(obj)->longs[M(id)->name] = value;
}

jobject FakeJni::GetObjectField(JNIEnv* env, jobject obj, jfieldID id) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  f.Enter("GetObjectField");
  auto it = N(obj)->refs.find(M(id)->name);
  // An unset reference reads as null; so does one that SetObjectField stored as null.
  return it == N(obj)->refs.end() ? nullptr : reinterpret_cast<jobject>(it->second);
}

void FakeJni::SetObjectField(JNIEnv* env, jobject obj, jfieldID id, jobject value) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  f.Enter("SetObjectField");
  N(obj)->refs[M(id)->name] = N(value);
}

jsize FakeJni::GetStringLength(JNIEnv* env, jstring s) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  f.Enter("GetStringLength");
  return static_cast<jsize>(N(s)->text.size());
}

const jchar* FakeJni::GetStringChars(JNIEnv* env, jstring s, jboolean* isCopy) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  if (f.Enter("GetStringChars")) return f.Raise(), nullptr;
  const std::u16string& text = N(s)->text;
  // Exactly the string's units, no terminator, never a zero-size block.
  jchar* copy = new jchar[text.empty() ? 1 : text.size()];
  if (!text.empty()) std::memcpy(copy, text.data(), text.size() * sizeof(jchar));
  if (isCopy) *isCopy = JNI_TRUE;
  ++f.m_pinned;
  return copy;
}

// Does not call Enter, so release is never scripted to fail and never counts toward calls made
// while pending.
void FakeJni::ReleaseStringChars(JNIEnv* env, jstring, const jchar* chars) {
  auto lock = Of(env).Lock();
  --Of(env).m_pinned;
  delete[] chars;
}

jsize FakeJni::GetArrayLength(JNIEnv* env, jarray a) {
  auto lock = Of(env).Lock();
  Of(env).Enter("GetArrayLength");
  Node* n = N(a);
  // Example: an array of 4 bytes made with a claimed length of 10 reports 10 here, while
  // GetByteArrayElements copies only 4.
  if (n->claimedLength >= 0) return n->claimedLength;
  return static_cast<jsize>(n->kind == kBytes ? n->bytes.size() : n->ints.size());
}

jbyte* FakeJni::GetByteArrayElements(JNIEnv* env, jbyteArray a, jboolean* isCopy) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  if (f.Enter("GetByteArrayElements")) return f.Raise(), nullptr;
  const std::vector<jbyte>& v = N(a)->bytes;
  jbyte* copy = new jbyte[v.empty() ? 1 : v.size()];
  if (!v.empty()) std::memcpy(copy, v.data(), v.size());
  if (isCopy) *isCopy = JNI_TRUE;
  ++f.m_pinned;
  return copy;
}

void FakeJni::ReleaseByteArrayElements(JNIEnv* env, jbyteArray a, jbyte* e, jint mode) {
  auto lock = Of(env).Lock();
  std::vector<jbyte>& v = N(a)->bytes;
  // Any mode other than JNI_ABORT writes the copy back over the real size and counts in
  // m_copiedBack; JNI_ABORT just discards it.
  if (mode != JNI_ABORT) {
    ++Of(env).m_copiedBack;
    if (!v.empty()) std::memcpy(v.data(), e, v.size());
  }
  --Of(env).m_pinned;
  delete[] e;
}

jint* FakeJni::GetIntArrayElements(JNIEnv* env, jintArray a, jboolean* isCopy) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  if (f.Enter("GetIntArrayElements")) return f.Raise(), nullptr;
  const std::vector<jint>& v = N(a)->ints;
  jint* copy = new jint[v.empty() ? 1 : v.size()];
  if (!v.empty()) std::memcpy(copy, v.data(), v.size() * sizeof(jint));
  if (isCopy) *isCopy = JNI_TRUE;
  ++f.m_pinned;
  return copy;
}

void FakeJni::ReleaseIntArrayElements(JNIEnv* env, jintArray a, jint* e, jint mode) {
  auto lock = Of(env).Lock();
  std::vector<jint>& v = N(a)->ints;
  if (mode != JNI_ABORT) {
    ++Of(env).m_copiedBack;
    if (!v.empty()) std::memcpy(v.data(), e, v.size() * sizeof(jint));
  }
  --Of(env).m_pinned;
  delete[] e;
}

jobject FakeJni::AllocObject(JNIEnv* env, jclass cls) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  if (f.Enter("AllocObject")) return f.Raise(), nullptr;
  Node* o = f.Make(kObject);
  // The new object has no fields; a later SetLongField or SetObjectField creates them.
  o->cls = N(cls);
  return reinterpret_cast<jobject>(o);
}

jbyteArray FakeJni::NewByteArray(JNIEnv* env, jsize n) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  if (f.Enter("NewByteArray") || n < 0) return f.Raise(), nullptr;
  return f.NewBytes(static_cast<size_t>(n));
}

void FakeJni::SetByteArrayRegion(JNIEnv* env, jbyteArray a, jsize start, jsize n,
                                 const jbyte* buf) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  std::vector<jbyte>& v = N(a)->bytes;
  // The bounds test adds in size_t, where two non-negative jsize values cannot overflow; for an
  // 8-byte array, start 6 with n 3 gives 9, over 8, so it raises and copies nothing.
  if (f.Enter("SetByteArrayRegion") || start < 0 || n < 0 ||
      static_cast<size_t>(start) + static_cast<size_t>(n) > v.size()) {
    f.Raise();
    return;
  }
  // A zero-length copy is skipped, so buf may be null then.
  if (n > 0) std::memcpy(v.data() + start, buf, static_cast<size_t>(n));
}

jstring FakeJni::NewStringFn(JNIEnv* env, const jchar* units, jsize n) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  if (f.Enter("NewString")) return f.Raise(), nullptr;
  return f.NewString(std::u16string(reinterpret_cast<const char16_t*>(units), n));
}

// Local references are never tracked; every node lives until Reset.
void FakeJni::DeleteLocalRef(JNIEnv*, jobject) {}

jint FakeJni::CallIntMethodV(JNIEnv* env, jobject obj, jmethodID id, va_list) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  const std::string& name = M(id)->name;
  if (f.Enter("CallIntMethodV", name)) return f.Raise(), 0;
  // Any method other than getWidth answers with the height.
  return name == "getWidth" ? N(obj)->width : N(obj)->height;
}

// Only BufferedImage.getRGB reaches here, so the method ID is not checked.
jobject FakeJni::CallObjectMethodV(JNIEnv* env, jobject obj, jmethodID, va_list args) {
  FakeJni& f = Of(env);
  Node* image = N(obj);
  std::function<void()> call;
  {
    auto lock = f.Lock();
    // The callback is copied under the lock so it can run after the lock is dropped.
    call = image->onGetRgb;
  }
  // The overriding method runs first, without the environment's lock: it
  // may call native methods, from this thread or others.
  if (call) call();
  auto lock = f.Lock();
  // Only x, y, width and height are read; the array, offset and scan size that follow are ignored.
  const jint x = va_arg(args, jint), y = va_arg(args, jint);
  const jint w = va_arg(args, jint), h = va_arg(args, jint);
  // Only a request for the whole image from the origin succeeds: a 351 by 40 image needs getRGB(0,
  // 0, 351, 40, ...), and any other region raises as the Raise answer does.
  if (f.Enter("CallObjectMethodV") || x != 0 || y != 0 || w != image->width ||
      h != image->height || image->answer == RgbAnswer::Raise)
    return f.Raise(), nullptr;
  // Null returns null with no exception pending.
  if (image->answer == RgbAnswer::Null) return nullptr;
  Node* a = f.Make(kInts);
  a->ints = image->ints;
  // Short hands back half the pixels: 14040 for a 351 by 40 image becomes 7020.
  if (image->answer == RgbAnswer::Short) a->ints.resize(a->ints.size() / 2);
  return reinterpret_cast<jobject>(a);
}

jint FakeJni::MonitorEnter(JNIEnv* env, jobject obj) {
  FakeJni& f = Of(env);
  {
    auto lock = f.Lock();
    // A scripted failure leaves the monitor untouched and m_monitorsHeld unchanged.
    if (f.Enter("MonitorEnter")) return f.Raise(), JNI_ERR;
  }
  // Waited for without the environment's lock, which the holder may need.
  Node* o = N(obj);
  std::unique_lock monitor(o->monitorMutex);
  const std::thread::id self = std::this_thread::get_id();
  // Re-entry by the owner passes at once and only deepens entries; another thread waits until the
  // count drops to zero.
  o->monitorChanged.wait(monitor, [&] { return o->entries == 0 || o->owner == self; });
  o->owner = self;
  ++o->entries;
  // Counts held entries across all objects, not per object.
  ++f.m_monitorsHeld;
  return JNI_OK;
}

jint FakeJni::MonitorExit(JNIEnv* env, jobject obj) {
  Node* o = N(obj);
  std::unique_lock monitor(o->monitorMutex);
  --Of(env).m_monitorsHeld;
  // The owner is cleared and waiters woken only when the last nested entry exits.
  if (--o->entries == 0) {
    o->owner = {};
    o->monitorChanged.notify_all();
  }
  return JNI_OK;
}

// A zero timeout waits until notified, like Java's wait(0).
void FakeJni::Wait(jobject obj, std::chrono::milliseconds timeout) {
  Node* o = N(obj);
  std::unique_lock monitor(o->monitorMutex);
  const std::thread::id self = std::this_thread::get_id();
  // Every entry of this thread is given up, and taken back on waking.
  const int entries = o->entries;
  o->entries = 0;
  o->owner = {};
  ++o->waiting;
  // Wakes threads blocked in MonitorEnter, which can now take the monitor while this thread waits.
  o->monitorChanged.notify_all();
  // A notifyAll made before this point is not seen, and spurious wakeups do not end the wait
  // because the counter must change.
  const unsigned seen = o->notifications;
  const auto notified = [&] { return o->notifications != seen; };
  if (timeout.count() > 0) {
    // On timeout it goes on without a notification, but still has to retake the monitor.
    o->monitorChanged.wait_for(monitor, timeout, notified);
  } else {
    o->monitorChanged.wait(monitor, notified);
  }
  --o->waiting;
  // The monitor is retaken only once no other thread holds any entry, and then the saved nesting
  // depth is restored.
  o->monitorChanged.wait(monitor, [&] { return o->entries == 0; });
  o->owner = self;
  o->entries = entries;
}

// Counts threads currently inside Wait on the object, which lets a test tell when a waiter has
// parked.
int FakeJni::Waiting(jobject obj) {
  Node* o = N(obj);
  std::unique_lock monitor(o->monitorMutex);
  return o->waiting;
}

void FakeJni::CallVoidMethodV(JNIEnv* env, jobject obj, jmethodID id, va_list) {
  FakeJni& f = Of(env);
  const std::string& name = M(id)->name;
  {
    auto lock = f.Lock();
    if (f.Enter("CallVoidMethodV", name)) {
      f.Raise();
      return;
    }
    // interrupt is only counted; it does not wake a thread blocked in Wait.
    if (name == "interrupt") ++f.m_interrupts;
  }
  // Both branches run without the environment lock, so other threads can keep calling in while one
  // waits.
  if (name == "wait") {
    f.Wait(obj, std::chrono::milliseconds(0));
  } else if (name == "notifyAll") {
    Node* o = N(obj);
    std::unique_lock monitor(o->monitorMutex);
    ++o->notifications;
    o->monitorChanged.notify_all();
  }
}

jobject FakeJni::CallStaticObjectMethodV(JNIEnv* env, jclass, jmethodID, va_list) {
  FakeJni& f = Of(env);
  auto lock = f.Lock();
  // Every static object call answers as currentThread would, with a fresh Thread node each time.
  if (f.Enter("CallStaticObjectMethodV")) return f.Raise(), nullptr;
  // currentThread: one object stands for every thread.
  Node* thread = f.Make(kObject);
  thread->cls = f.m_classes["java/lang/Thread"];
  return reinterpret_cast<jobject>(thread);
}
