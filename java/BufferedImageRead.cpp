/*
 * Copies a BufferedImage into a 24-bit bitmap and reads it. getRGB supplies the pixels as ints,
 * which are unpacked into a zeroed block that holds a BITMAPINFOHEADER followed by 3 bytes per
 * pixel. The reader's ReadBuffer then gets only the part after the header. status is set before
 * each stage, so an early return reports the stage that failed. The block is freed on every
 * return.
 */
#include "BufferedImageRead.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "CKVBReader.h"
#include "JniArrayElements.h"
#include "PixelBudget.h"
#include "WinTypes.h"

namespace {

// The block comes from calloc, so unique_ptr must release it with free and not with delete.
struct FreeDeleter {
  void operator()(BYTE* p) const { std::free(p); }
};

}  // namespace

jint ReadBufferedImage(JNIEnv* env, CKVBReader& reader, jobject image, jint& status) {
  status = -3;
  jclass cls = env->FindClass("java/awt/image/BufferedImage");
  if (!cls) return status;

  status = -4;
  jmethodID getHeight = env->GetMethodID(cls, "getHeight", "()I");
  if (!getHeight) return status;
  jmethodID getWidth = env->GetMethodID(cls, "getWidth", "()I");
  if (!getWidth) return status;
  // The Java signature is getRGB(startX, startY, w, h, rgbArray, offset, scansize), returning
  // int[].
  jmethodID getRGB = env->GetMethodID(cls, "getRGB", "(IIII[III)[I");
  if (!getRGB) return status;

  const jint h = env->CallIntMethod(image, getHeight);
  // The Java exception stays pending for the caller, and the status returned is -4.
  if (env->ExceptionCheck()) return status;
  const jint w = env->CallIntMethod(image, getWidth);
  if (env->ExceptionCheck()) return status;
  // An empty image or one beyond the pixel budget gets no copy.
  if (!FitsPixelBudget(w, h)) return status;

  // calloc leaves untouched pages unmapped.
  const uint64_t pixelCount = static_cast<uint64_t>(w) * static_cast<uint64_t>(h);
  // Rows are packed at 3*w bytes with no padding. For example, 640x480 gives 307200 pixels and
  // 921600 bytes after the header.
  const uint64_t pixelBytes = pixelCount * 3;
  const size_t total = sizeof(BITMAPINFOHEADER) + static_cast<size_t>(pixelBytes);
  std::unique_ptr<BYTE, FreeDeleter> block(static_cast<BYTE*>(std::calloc(total, 1)));
  if (!block) return status;

  BITMAPINFOHEADER header;
  header.biWidth = w;
  header.biHeight = h;
  header.biBitCount = 24;
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(pixelBytes);
  std::memcpy(block.get(), &header, sizeof(header));
  BYTE* pixels = block.get() + sizeof(header);

  status = -5;
  // With a null array, getRGB allocates the array itself. With scansize w, row y starts at index
  // y*w.
  jobject rgb = env->CallObjectMethod(image, getRGB, 0, 0, w, h, nullptr, 0, w);
  if (env->ExceptionCheck()) return status;
  // A null result still leads to a read of the all-black block.
  if (rgb) {
    const jintArray array = static_cast<jintArray>(rgb);
    // A subclass may hand back fewer ints than pixels: copy what is there,
    // the rest stays black.
    const uint64_t available = static_cast<uint64_t>(env->GetArrayLength(array));
    const uint64_t count = available < pixelCount ? available : pixelCount;
    JniIntElements elements(env, array);
    // A null pointer with no exception pending leaves the pixels black and the read goes on.
    if (!elements.Get() && env->ExceptionCheck()) return status;
    if (const jint* argb = elements.Get()) {
      BYTE* out = pixels;
      for (uint64_t i = 0; i < count; ++i) {
        // p is 0xAARRGGBB; 0xFF102030 is stored as 0x30, 0x20, 0x10, and the alpha is dropped.
        const uint32_t p = static_cast<uint32_t>(argb[i]);
        out[0] = static_cast<BYTE>(p);
        out[1] = static_cast<BYTE>(p >> 8);
        out[2] = static_cast<BYTE>(p >> 16);
        out += 3;
      }
    }
  }

  // A zero return counts as success, and status becomes the result count; any other return leaves
  // -5.
  if (reader.ReadBuffer(pixels, w, h, 24, -1) == 0) status = reader.GetResultCount();
  return status;
}
