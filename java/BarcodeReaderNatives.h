// Native methods of the Java class qvx.zyt.BarcodeReader, exported under
// their standard JNI names, and the library's JNI load entry.
#pragma once

#include <jni.h>

extern "C" {

// Returns JNI_VERSION_1_4 once every class, field and method lookup has been cached. Returns -1,
// which fails the load, when no environment is available or any lookup fails.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void* reserved);

JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_initInstance(JNIEnv* env, jobject self,
                                                               jstring name);
JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_destroyInstance(JNIEnv* env, jobject self);
// The rectangle is passed as four separate int edges, not as a Java object.
JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_setActiveScanRectangle(JNIEnv* env, jobject self,
                                                                         jint left, jint top,
                                                                         jint right, jint bottom);
// types arrives as a jlong, the same width at which results report their type bit set.
JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_setReadInputTypes(JNIEnv* env, jobject self,
                                                                    jlong types);
// directions arrives as a jlong, the same width as the direction field of each result.
JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_setReadInputDirections(JNIEnv* env, jobject self,
                                                                         jlong directions);
JNIEXPORT jint JNICALL Java_qvx_zyt_BarcodeReader_readFile(JNIEnv* env, jobject self, jstring path,
                                                           jint page);
// The pixels come as a Java byte array with their own width, height and bits per pixel, unlike
// readBufferedImage, which takes an image object.
JNIEXPORT jint JNICALL Java_qvx_zyt_BarcodeReader_readRGBImageBuffer(JNIEnv* env, jobject self,
                                                                     jbyteArray pixels, jint width,
                                                                     jint height,
                                                                     jint bitsPerPixel);
// Per ReadBufferedImage, a successful read gives the result count, and failures give the stage
// codes -3 to -5.
JNIEXPORT jint JNICALL Java_qvx_zyt_BarcodeReader_readBufferedImage(JNIEnv* env, jobject self,
                                                                    jobject image);
JNIEXPORT jint JNICALL Java_qvx_zyt_BarcodeReader_getResultsCount(JNIEnv* env, jobject self);
// The result is a jobject, so a failed lookup or index can come back as null.
JNIEXPORT jobject JNICALL Java_qvx_zyt_BarcodeReader_getResultAt(JNIEnv* env, jobject self,
                                                                 jint index);
// Frees the reader of an object that was dropped without destroyInstance
// (the object's release action calls it); 0 frees nothing.
JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_releaseReader(JNIEnv* env, jclass cls,
                                                                jlong reader);
JNIEXPORT void JNICALL Java_qvx_zyt_BarcodeReader_callLog(JNIEnv* env, jobject self, jint ignored);

}  // extern "C"
