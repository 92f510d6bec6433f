#include "JavaResult.h"

#include <cstdint>

#include "CQVXBarcodeResultAPI.h"

namespace {

// The field's identifier, or null when the class lacks it (the lookup's
// NoSuchFieldError is cleared: a missing field is simply skipped).
jfieldID FieldOf(JNIEnv* env, jclass cls, const char* name, const char* signature) {
  jfieldID id = env->GetFieldID(cls, name, signature);
  if (!id) env->ExceptionClear();
  return id;
}

// Sets the byte array field; false when a JNI call raised.
bool SetBytes(JNIEnv* env, jobject obj, jclass cls, const CWBlock& bytes) {
  jfieldID id = FieldOf(env, cls, "binaryValue", "[B");
  if (!id || bytes.GetSize() < 1 || !bytes.GetData()) return true;
  if (bytes.GetSize() > INT32_MAX) return true;
  const jsize n = static_cast<jsize>(bytes.GetSize());
  jbyteArray array = env->NewByteArray(n);
  if (!array) return false;
  env->SetByteArrayRegion(array, 0, n, reinterpret_cast<const jbyte*>(bytes.GetData()));
  if (env->ExceptionCheck()) return false;
  env->SetObjectField(obj, id, array);
  env->DeleteLocalRef(array);
  return true;
}

// Sets a string field from a UTF-16 string; a null string gives "".
bool SetString(JNIEnv* env, jobject obj, jclass cls, const char* name, const OleString& text) {
  jfieldID id = FieldOf(env, cls, name, "Ljava/lang/String;");
  if (!id) return true;
  static const jchar kEmpty[1] = {0};
  const jchar* units = text.IsNull() ? kEmpty : reinterpret_cast<const jchar*>(text.Text());
  jstring s = env->NewString(units, static_cast<jsize>(text.Length()));
  if (!s) return false;
  env->SetObjectField(obj, id, s);
  env->DeleteLocalRef(s);
  return true;
}

void SetLong(JNIEnv* env, jobject obj, jclass cls, const char* name, jlong value) {
  jfieldID id = FieldOf(env, cls, name, "J");
  if (id) env->SetLongField(obj, id, value);
}

}  // namespace

jobject NewJavaResult(JNIEnv* env, jclass resultClass, const CQVXBarcodeResultAPI& record) {
  if (!resultClass) return nullptr;
  jobject obj = env->AllocObject(resultClass);
  if (!obj) return nullptr;

  if (!SetBytes(env, obj, resultClass, record.GetBinaryValue())) return obj;
  if (!SetString(env, obj, resultClass, "value", record.GetValue())) return obj;
  // Type and direction are bit sets: widened without sign. The rectangle
  // is signed.
  SetLong(env, obj, resultClass, "type", static_cast<jlong>(record.m_type));
  if (!SetString(env, obj, resultClass, "typeName", record.GetTypeName())) return obj;
  SetLong(env, obj, resultClass, "direction", static_cast<jlong>(record.m_direction));
  SetLong(env, obj, resultClass, "left", static_cast<jlong>(record.m_left));
  SetLong(env, obj, resultClass, "top", static_cast<jlong>(record.m_top));
  SetLong(env, obj, resultClass, "right", static_cast<jlong>(record.m_right));
  SetLong(env, obj, resultClass, "bottom", static_cast<jlong>(record.m_bottom));
  return obj;
}
