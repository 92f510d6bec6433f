// Read of a java.awt.image.BufferedImage: its pixels are copied into a
// 24-bit bitmap (header, then packed rows top first, bytes blue, green,
// red) that the reader's buffer entry reads.
#pragma once

#include <jni.h>

class CKVBReader;

// Runs the copy and the read; status receives each stage's code as it is
// reached: -3 the BufferedImage class is not found; -4 a method is not
// found, the image has no pixels, more than the pixel budget allows
// (PixelBudget.h) or the copy cannot get its memory; -5 the
// read failed. Returns the final status, the result count on success.
jint ReadBufferedImage(JNIEnv* env, CKVBReader& reader, jobject image, jint& status);
