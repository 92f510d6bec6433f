// The native methods of qvx.zyt.BarcodeReader. Each translates its Java
// arguments into reader calls and the reader's statuses into the small
// codes that Java sees. Every body runs under one handler: an exception of
// the library ends the method with the status reached so far. After each
// JNI call that can raise, a pending Java exception ends the method too.
// Every method that touches the reader holds it for its whole run
// (ReaderCall): calls from several threads take turns, and a call from
// inside one of the reader's own calls is refused with the method's "no
// reader" status.
#include "BarcodeReaderNatives.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "BufferedImageRead.h"
#include "CKVBReader.h"
#include "JavaResult.h"
#include "JniArrayElements.h"
#include "JniCache.h"
#include "JniStringChars.h"
#include "KernelFile.h"
#include "ReaderCall.h"
#include "TextHelpers.h"

namespace {

// True when the array holds the width × |height| × bits per pixel / 8 bytes
// that the read takes from it (computed without overflow).
bool ArrayHoldsImage(jsize length, jint width, jint height, jint bitsPerPixel) {
  const __int128 rows = height < 0 ? -static_cast<__int128>(height) : height;
  const __int128 needed = static_cast<__int128>(width) * rows * bitsPerPixel / 8;
  return needed <= length;
}

// Runs a setter on the object's reader, when it has one and may be used;
// the library's exceptions end the call.
template <typename Setter>
void WithReader(JNIEnv* env, jobject self, Setter setter) {
  if (!env || !self) return;
  try {
    ReaderCall call(env, self);
    if (CKVBReader* reader = call.Reader()) setter(*reader);
  } catch (...) {
  }
}

// A path names the file to read only when it holds no NUL character (the
// file system would see the text before it, another file) and, when it
// names anything, names a regular file: a FIFO or a device would hold the
// read for ever or give no picture. A missing file is left to the read,
// which reports it as a failed read. The opens of the read check the kind
// again on the file they open.
bool PathCanBeRead(std::u16string_view path) {
  if (path.find(u'\0') != std::u16string_view::npos) return false;
  PathInfo info;
  return StatPath(Utf16ToUtf8(path), info) != 0 || info.isRegular;
}

}  // namespace

extern "C" {

JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_initInstance(JNIEnv* env, jobject self,
                                                               jstring name) {
  if (!env || !self) return;
  try {
    ReaderCall call(env, self);
    if (!call.Allowed()) return;
    JniStringChars chars(env, name);
    if (!chars.Get()) return;
    // A reader the object already holds goes first, so that no pointer to it
    // stays behind when the new one cannot be made.
    if (CKVBReader* old = call.Reader()) {
      SetReaderOf(env, self, nullptr);
      delete old;
    }
    SetReaderOf(env, self, new CKVBReader());
  } catch (...) {
  }
}

JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_destroyInstance(JNIEnv* env, jobject self) {
  if (!env || !self) return;
  try {
    // From inside a read of this reader, the call is refused: the read goes
    // on with the reader, which stays the object's until it is destroyed
    // again or the object is dropped.
    ReaderCall call(env, self);
    if (!call.Allowed()) return;
    CKVBReader* reader = call.Reader();
    SetReaderOf(env, self, nullptr);
    delete reader;
  } catch (...) {
  }
}

JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_setActiveScanRectangle(JNIEnv* env, jobject self,
                                                                         jint left, jint top,
                                                                         jint right, jint bottom) {
  WithReader(env, self, [&](CKVBReader& reader) {
    RECT rect;
    rect.left = left;
    rect.top = top;
    rect.right = right;
    rect.bottom = bottom;
    reader.SetScanRectangle(&rect);
  });
}

JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_setReadInputTypes(JNIEnv* env, jobject self,
                                                                    jlong types) {
  WithReader(env, self,
             [&](CKVBReader& reader) { reader.SetInputTypes(static_cast<uint32_t>(types)); });
}

JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_setReadInputDirections(JNIEnv* env, jobject self,
                                                                         jlong directions) {
  WithReader(env, self, [&](CKVBReader& reader) {
    reader.SetInputDirections(static_cast<uint32_t>(directions));
  });
}

JNIEXPORT jint JNICALL Java_qvx_zyt_BarcodeReader_readFile(JNIEnv* env, jobject self, jstring path,
                                                           jint page) {
  jint status = -1;
  if (!env || !self) return status;
  try {
    ReaderCall call(env, self);
    CKVBReader* reader = call.Reader();
    if (!reader) return status;
    status = -2;
    JniStringChars chars(env, path);
    if (!chars.Get()) return status;
    // The units of a Java string carry no terminating zero.
    const std::u16string text(reinterpret_cast<const char16_t*>(chars.Get()),
                              static_cast<size_t>(chars.Length()));
    if (!PathCanBeRead(text)) return status;
    status = -3;
    if (reader->ReadFile(text.c_str(), page) == 0) status = reader->GetResultCount();
  } catch (...) {
  }
  return status;
}

JNIEXPORT jint JNICALL Java_qvx_zyt_BarcodeReader_readRGBImageBuffer(JNIEnv* env, jobject self,
                                                                     jbyteArray pixels, jint width,
                                                                     jint height,
                                                                     jint bitsPerPixel) {
  jint status = -1;
  if (!env || !self) return status;
  try {
    ReaderCall call(env, self);
    CKVBReader* reader = call.Reader();
    if (!reader) return status;
    status = -2;
    if (!pixels) return status;
    const jsize length = env->GetArrayLength(pixels);
    if (length < 1 || !ArrayHoldsImage(length, width, height, bitsPerPixel)) return status;
    JniByteElements elements(env, pixels);
    if (!elements.Get()) return status;
    status = -3;
    if (reader->ReadBuffer(elements.Get(), width, height, bitsPerPixel, -1) == 0)
      status = reader->GetResultCount();
  } catch (...) {
  }
  return status;
}

JNIEXPORT jint JNICALL Java_qvx_zyt_BarcodeReader_readBufferedImage(JNIEnv* env, jobject self,
                                                                    jobject image) {
  jint status = -1;
  if (!env || !self || !image) return status;
  try {
    status = -2;
    ReaderCall call(env, self);
    CKVBReader* reader = call.Reader();
    if (!reader) return status;
    return ReadBufferedImage(env, *reader, image, status);
  } catch (...) {
  }
  return status;
}

JNIEXPORT jint JNICALL Java_qvx_zyt_BarcodeReader_getResultsCount(JNIEnv* env, jobject self) {
  if (!env || !self) return -1;
  try {
    ReaderCall call(env, self);
    CKVBReader* reader = call.Reader();
    return reader ? reader->GetResultCount() : -1;
  } catch (...) {
  }
  return -1;
}

JNIEXPORT jobject JNICALL Java_qvx_zyt_BarcodeReader_getResultAt(JNIEnv* env, jobject self,
                                                                 jint index) {
  if (!env || !self) return nullptr;
  try {
    ReaderCall call(env, self);
    CKVBReader* reader = call.Reader();
    if (!reader) return nullptr;
    const CQVXBarcodeResultAPI* record = reader->GetResultAt(index);
    if (!record) return nullptr;
    return NewJavaResult(env, static_cast<jclass>(GetJniCache().resultClass), *record);
  } catch (...) {
  }
  return nullptr;
}

JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_releaseReader(JNIEnv*, jclass, jlong reader) {
  // The object that held the reader is gone: no call can be using it.
  delete reinterpret_cast<CKVBReader*>(static_cast<intptr_t>(reader));
}

JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_callLog(JNIEnv*, jobject, jint) {
  std::fputs("Java_qvx_zyt_BarcodeReader_callLog\n", stdout);
  std::fflush(stdout);
}

}  // extern "C"
