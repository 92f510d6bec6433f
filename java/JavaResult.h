// Copy of one result record into a new qvx.zyt.BarcodeReaderResult.
#pragma once

#include <jni.h>

class CQVXBarcodeResultAPI;

// A new result object (allocated without running a constructor) filled
// field by field; a field the class lacks is skipped. Null when the class is
// missing or the object cannot be allocated. When a JNI call leaves an
// exception pending, the object is returned as far as it was filled.
jobject NewJavaResult(JNIEnv* env, jclass resultClass, const CQVXBarcodeResultAPI& record);
