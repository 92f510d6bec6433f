// The native methods of qvx.zyt.BarcodeReader, driven through a scripted
// Java environment.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "BarcodeReaderNatives.h"
#include "CKVBReader.h"
#include "Ean13Image.h"
#include "FakeJni.h"
#include "FifoFixture.h"
#include "TestReader.h"

namespace {

const std::string kFixture =
    std::string(KELVRO_TEST_DATA) + "/engine/reader/data/reads/ean13-5901234123457.png";

std::u16string Utf16(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

class BarcodeReaderNatives : public ::testing::Test {
 protected:
  void SetUp() override {
    jni.Reset();
    env = jni.Env();
    self = jni.NewReader();
  }
  void TearDown() override {
    EXPECT_EQ(jni.CallsWhilePending(), 0) << "JNI called with an exception pending";
    // Java would see the pending exception now; the next call starts clean.
    jni.Recover();
    Java_qvx_zyt_BarcodeReader_destroyInstance(env, self);
    EXPECT_EQ(jni.Pinned(), 0) << "string or array contents left pinned";
    EXPECT_EQ(jni.CopiedBack(), 0) << "input array written back into Java";
    EXPECT_EQ(jni.MonitorsHeld(), 0) << "a monitor entered and not left";
  }

  CKVBReader* Reader() { return reinterpret_cast<CKVBReader*>(jni.ReaderField(self)); }
  void Init() { Java_qvx_zyt_BarcodeReader_initInstance(env, self, jni.NewString(u"reader")); }
  // Hands the Java object a reader whose results the test fills.
  TestReader* InitTestReader() {
    auto* reader = new TestReader();
    jni.SetReaderField(self, reinterpret_cast<jlong>(reader));
    return reader;
  }
  jint ReadBuffer(size_t bytes, jint w, jint h, jint bpp) {
    return Java_qvx_zyt_BarcodeReader_readRGBImageBuffer(env, self, jni.NewBytes(bytes), w, h, bpp);
  }
  jint ReadImage(jobject image) {
    return Java_qvx_zyt_BarcodeReader_readBufferedImage(env, self, image);
  }
  jint ReadFixtureFile() {
    return Java_qvx_zyt_BarcodeReader_readFile(env, self, jni.NewString(Utf16(kFixture)), 0);
  }

  FakeJni& jni = FakeJni::Get();
  JNIEnv* env = nullptr;
  jobject self = nullptr;
};

TEST_F(BarcodeReaderNatives, LoadAsksForJni14AndLooksUpTheClasses) {
  EXPECT_EQ(JNI_OnLoad(jni.Vm(), nullptr), 0x10004);
  EXPECT_EQ(jni.RequestedVersion(), 0x10004);

  // The first lookup that fails makes the load fail.
  for (const char* failing :
       {"GetEnv", "FindClass qvx/zyt/BarcodeReader", "NewWeakGlobalRef", "GetFieldID m_nRF",
        "FindClass qvx/zyt/BarcodeReader$ReaderRelease", "GetFieldID m_release",
        "GetFieldID m_reader", "GetFieldID m_nCaller", "GetFieldID m_nWaiting",
        "FindClass java/lang/Object", "GetMethodID wait", "GetMethodID notifyAll",
        "FindClass java/lang/Thread", "GetMethodID currentThread", "GetMethodID interrupt",
        "FindClass qvx/zyt/BarcodeReaderResult"}) {
    jni.Recover();
    jni.Fail(failing);
    EXPECT_EQ(JNI_OnLoad(jni.Vm(), nullptr), -1) << failing;
  }
  jni.Recover();
  for (int nth : {2, 3}) {
    jni.Fail("NewWeakGlobalRef", nth);
    EXPECT_EQ(JNI_OnLoad(jni.Vm(), nullptr), -1) << nth;
    jni.Recover();
  }
  // A failed load keeps nothing half-way: the natives still work.
  Init();
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultsCount(env, self), 0);
}

TEST_F(BarcodeReaderNatives, CreateAndDestroy) {
  Init();
  ASSERT_NE(Reader(), nullptr);
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultsCount(env, self), 0);
  EXPECT_EQ(jni.ReleaseField(self), jni.ReaderField(self)) << "the release action names the reader";

  Java_qvx_zyt_BarcodeReader_destroyInstance(env, self);
  EXPECT_EQ(jni.ReaderField(self), 0) << "a destroyed reader must not stay reachable";
  EXPECT_EQ(jni.ReleaseField(self), 0) << "a destroyed reader must not be freed again";
  // Every call after destroyInstance finds no reader instead of freed memory.
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultsCount(env, self), -1);
  Java_qvx_zyt_BarcodeReader_destroyInstance(env, self);

  Init();
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultsCount(env, self), 0);
}

TEST_F(BarcodeReaderNatives, InitInstanceAgainReplacesTheReader) {
  TestReader* first = InitTestReader();
  first->AddResult(0x40, u"4006381333931");
  const int alive = CountedResult::s_alive;
  Init();
  // The first reader and its result are gone (AddressSanitizer would report
  // a leak otherwise); the new reader starts empty.
  EXPECT_EQ(CountedResult::s_alive, alive - 1);
  ASSERT_NE(Reader(), nullptr);
  EXPECT_EQ(jni.ReleaseField(self), jni.ReaderField(self));
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultsCount(env, self), 0);
}

TEST_F(BarcodeReaderNatives, InitInstanceNeedsReadableCharacters) {
  Java_qvx_zyt_BarcodeReader_initInstance(env, self, nullptr);
  EXPECT_EQ(jni.ReaderField(self), 0);

  jni.Fail("GetStringChars");
  Init();
  EXPECT_EQ(jni.ReaderField(self), 0);
  EXPECT_TRUE(jni.Pending());
}

TEST_F(BarcodeReaderNatives, ReturnCodesWithoutAReader) {
  const jobject image = jni.NewImage(2, 2, std::vector<jint>(4));
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_readFile(env, self, jni.NewString(u"a.png"), 0), -1);
  EXPECT_EQ(ReadBuffer(16, 4, 4, 8), -1);
  EXPECT_EQ(ReadImage(image), -2);
  EXPECT_EQ(ReadImage(nullptr), -1);
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultsCount(env, self), -1);
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultAt(env, self, 0), nullptr);
  Java_qvx_zyt_BarcodeReader_setActiveScanRectangle(env, self, 1, 2, 3, 4);
  Java_qvx_zyt_BarcodeReader_setReadInputTypes(env, self, 0x40);
  Java_qvx_zyt_BarcodeReader_setReadInputDirections(env, self, 1);

  // Without an environment nothing is touched.
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_readFile(nullptr, self, nullptr, 0), -1);
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_readRGBImageBuffer(nullptr, self, nullptr, 1, 1, 8), -1);
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_readBufferedImage(nullptr, self, image), -1);
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultsCount(nullptr, self), -1);
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultAt(nullptr, self, 0), nullptr);
  Java_qvx_zyt_BarcodeReader_initInstance(nullptr, self, nullptr);
  EXPECT_EQ(jni.ReaderField(self), 0);
}

TEST_F(BarcodeReaderNatives, LongSettersTakeTheLow32Bits) {
  Init();
  struct Case {
    jlong value;
    uint32_t stored;
  };
  const Case cases[] = {
      {0x40, 0x40},
      {static_cast<jlong>(0x7FFFFFFF00000040LL), 0x40},  // high half ignored
      {-1, 0xFFFFFFFFu},
      {0x80000000LL, 0x80000000u},
      {0x100000000LL, 0},
  };
  for (const Case& c : cases) {
    Java_qvx_zyt_BarcodeReader_setReadInputTypes(env, self, c.value);
    EXPECT_EQ(Reader()->GetInputTypes(), c.stored);
    Java_qvx_zyt_BarcodeReader_setReadInputDirections(env, self, c.value);
    EXPECT_EQ(Reader()->GetInputDirections(), c.stored);
  }

  Java_qvx_zyt_BarcodeReader_setActiveScanRectangle(env, self, -1, 2, 300, 400);
  const RECT& r = Reader()->GetScanRectangle();
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.top, 2);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 400);
}

TEST_F(BarcodeReaderNatives, ReadFileCodes) {
  Init();
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_readFile(env, self, nullptr, 0), -2);
  jni.Fail("GetStringChars");
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_readFile(env, self, jni.NewString(u"a.png"), 0), -2);
  EXPECT_TRUE(jni.Pending());
  jni.Recover();
  // A file that cannot be read: the read fails, the results stay.
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_readFile(env, self, jni.NewString(u"/nonexistent/x.png"), 0),
            -3);
}

// A path with a NUL character would reach the file system cut short, naming
// another file; a path naming a directory, a device or a FIFO names no
// picture (and a FIFO would hold the read until a writer came). All are
// refused as paths that cannot be had, before any file is opened, and the
// results of the last read stay.
TEST_F(BarcodeReaderNatives, PathsThatNameNoFileToReadAreRefused) {
  Init();
  const std::u16string fixture = Utf16(kFixture);
  ASSERT_EQ(Java_qvx_zyt_BarcodeReader_readFile(env, self, jni.NewString(fixture), 0), 1);
  FifoFixture fifo("waiting.png");
  ASSERT_TRUE(fifo.Made());
  const std::u16string paths[] = {
      fixture + u'\0' + u".pdf",
      fixture.substr(0, fixture.rfind(u'/')),
      u"/dev/zero",
      Utf16(fifo.Path()),
  };
  for (const std::u16string& path : paths) {
    const std::string shown(path.begin(), path.end());
    jint status = 0;
    EXPECT_TRUE(fifo.ReturnsWithin(
        std::chrono::seconds(10),
        [&] { return Java_qvx_zyt_BarcodeReader_readFile(env, self, jni.NewString(path), 0); },
        &status))
        << shown;
    EXPECT_EQ(status, -2) << shown;
    EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultsCount(env, self), 1) << shown;
  }
}

TEST_F(BarcodeReaderNatives, ReadBufferRefusesArraysShorterThanTheImage) {
  Init();
  struct Case {
    size_t bytes;
    jint w, h, bpp;
  };
  const Case refused[] = {
      {0, 0, 0, 8},                                // empty
      {0, 4, 4, 8},                                // empty
      {15, 4, 4, 8},                               // one byte short
      {47, 4, -4, 24},                             // bottom-up, one byte short
      {63, 4, 4, 32},
      {31, 4, 4, 16},
      {100, 0x7FFFFFFF, 0x7FFFFFFF, 32},           // 64-bit product, no wrap
      {100, 65536, 65536, 8},                      // wraps to 0 in 32 bits
      {100, 0x7FFFFFFF, INT32_MIN, 0x7FFFFFFF},    // the largest product
  };
  for (const Case& c : refused)
    EXPECT_EQ(ReadBuffer(c.bytes, c.w, c.h, c.bpp), -2)
        << c.bytes << " bytes " << c.w << "x" << c.h << "x" << c.bpp;

  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_readRGBImageBuffer(env, self, nullptr, 4, 4, 8), -2);
  jni.Fail("GetByteArrayElements");
  EXPECT_EQ(ReadBuffer(16, 4, 4, 8), -2);
  EXPECT_TRUE(jni.Pending());
  jni.Recover();

  // Arrays that hold the image pass the check and reach the read.
  const Case accepted[] = {{16, 4, 4, 8}, {48, 4, -4, 24}, {64, 4, 4, 32}, {100, 4, 4, 16}};
  for (const Case& c : accepted) EXPECT_NE(ReadBuffer(c.bytes, c.w, c.h, c.bpp), -2);
  // 1 bit per pixel cannot be converted: the read fails.
  EXPECT_EQ(ReadBuffer(2, 4, 4, 1), -3);
}

// The pixel budget on the raw buffer route: 2^27 pixels are read, more are
// refused before a pixel is taken. The arrays only claim the length the
// image needs and hold 16 rows of 4096 bytes: reading a refused picture, or
// more of the accepted one than the scan rectangle's top left corner, would
// run past them.
TEST_F(BarcodeReaderNatives, ReadBufferKeepsToThePixelBudget) {
  Init();
  Java_qvx_zyt_BarcodeReader_setActiveScanRectangle(env, self, 0, 0, 16, 16);
  struct Case {
    jint w, h, bpp, status;
  };
  const Case cases[] = {
      {4096, 32768, 8, 0},     // 2^27 pixels: read, nothing found
      {1539, 87211, 8, -3},    // 2^27 + 1
      {1539, -87211, 8, -3},   // the same picture bottom row first
      {87211, 1539, 24, -3},
      {1539, 87211, 32, -3},
  };
  for (const Case& c : cases) {
    const int64_t rows = c.h < 0 ? -int64_t(c.h) : int64_t(c.h);
    const jsize claimed = jsize(int64_t(c.w) * rows * c.bpp / 8);
    EXPECT_EQ(Java_qvx_zyt_BarcodeReader_readRGBImageBuffer(
                  env, self, jni.NewBytesClaiming(16 * 4096, claimed), c.w, c.h, c.bpp),
              c.status)
        << c.w << "x" << c.h << "x" << c.bpp;
  }
}

TEST_F(BarcodeReaderNatives, BufferedImageLookupCodes) {
  Init();
  const jobject image = jni.NewImage(3, 2, std::vector<jint>(6, 0xFF00FF00));
  jni.Fail("FindClass java/awt/image/BufferedImage");
  EXPECT_EQ(ReadImage(image), -3);
  for (const char* failing : {"GetMethodID getHeight", "GetMethodID getWidth",
                              "GetMethodID getRGB", "CallIntMethodV getHeight",
                              "CallIntMethodV getWidth"}) {
    jni.Recover();
    jni.Fail(failing);
    EXPECT_EQ(ReadImage(image), -4) << failing;
    EXPECT_TRUE(jni.Pending()) << failing;
  }
}

// Sizes of a BufferedImage are checked in 64 bits against the pixel budget
// before the copy takes its memory (-4). At 2^27 pixels the copy is made
// (untouched memory), and getRGB, raising here, is what ends the read (-5).
TEST_F(BarcodeReaderNatives, BufferedImageSizesKeepToThePixelBudget) {
  Init();
  struct Case {
    jint w, h, status;
  };
  const Case cases[] = {
      {4096, 32768, -5},            // 2^27
      {1539, 87211, -4},            // 2^27 + 1
      {87211, 1539, -4},
      {65536, 65536, -4},           // × 3 bytes wraps to 0 in 32 bits
      {0x7FFFFFFF, 0x7FFFFFFF, -4}, // overflows 32 and nearly 64 bits
      {0, 5, -4},
      {5, -1, -4},
  };
  for (const Case& c : cases) {
    jni.Recover();
    EXPECT_EQ(ReadImage(jni.NewImage(c.w, c.h, {}, FakeJni::RgbAnswer::Raise)), c.status)
        << c.w << "x" << c.h;
  }
}

TEST_F(BarcodeReaderNatives, BufferedImagePixelsGoToTheRead) {
  Init();
  const std::vector<jint> argb = Ean13Pixels();
  const jint width = kEan13Width, height = kEan13Height;
  EXPECT_EQ(ReadImage(jni.NewImage(width, height, argb)), 1);
  ASSERT_EQ(Reader()->GetResultCount(), 1);
  EXPECT_EQ(std::u16string(Reader()->GetResultAt(0)->GetValue().Text()), u"5901234123457");

  // getRGB answering half the pixels: the top rows are copied, nothing is
  // read past the array, and the symbol is still found there.
  EXPECT_EQ(ReadImage(jni.NewImage(width, height, argb, FakeJni::RgbAnswer::Short)), 1);
  // No pixels at all: the copy stays black and holds no symbol.
  EXPECT_EQ(ReadImage(jni.NewImage(width, height, argb, FakeJni::RgbAnswer::Null)), 0);

  // A raised getRGB ends the method: -5 once the pixel memory was had.
  const std::vector<jint> green(12, static_cast<jint>(0xFF00FF00));
  EXPECT_EQ(ReadImage(jni.NewImage(4, 3, green, FakeJni::RgbAnswer::Raise)), -5);
  EXPECT_TRUE(jni.Pending());
  jni.Recover();
  jni.Fail("GetIntArrayElements");
  EXPECT_EQ(ReadImage(jni.NewImage(4, 3, green)), -5);
}

// getRGB of the image being read calls the reader back. Every such call is
// refused with its "no reader" status and changes nothing: destroyInstance
// does not free the reader the read is using (AddressSanitizer would report
// the read going on in freed memory), initInstance does not replace it, the
// setters do not change the settings, and no read starts inside the read.
TEST_F(BarcodeReaderNatives, CallsFromInsideAReadOfTheSameReaderAreRefused) {
  Init();
  CKVBReader* reader = Reader();
  Java_qvx_zyt_BarcodeReader_setReadInputTypes(env, self, 0x40);
  const jobject image = jni.NewImage(kEan13Width, kEan13Height, Ean13Pixels());
  const jobject inner = jni.NewImage(kEan13Width, kEan13Height, Ean13Pixels());
  struct Answers {
    jint readFile = 0, readBuffer = 0, readImage = 0, count = 0;
    jobject result = nullptr;
  } answers;
  jni.OnGetRgb(image, [&] {
    Java_qvx_zyt_BarcodeReader_destroyInstance(env, self);
    Java_qvx_zyt_BarcodeReader_initInstance(env, self, jni.NewString(u"again"));
    Java_qvx_zyt_BarcodeReader_setReadInputTypes(env, self, 0);
    Java_qvx_zyt_BarcodeReader_setReadInputDirections(env, self, 0);
    Java_qvx_zyt_BarcodeReader_setActiveScanRectangle(env, self, 1, 2, 3, 4);
    answers.readFile = ReadFixtureFile();
    answers.readBuffer = ReadBuffer(16, 4, 4, 8);
    answers.readImage = ReadImage(inner);
    answers.count = Java_qvx_zyt_BarcodeReader_getResultsCount(env, self);
    answers.result = Java_qvx_zyt_BarcodeReader_getResultAt(env, self, 0);
  });
  EXPECT_EQ(ReadImage(image), 1);
  EXPECT_EQ(answers.readFile, -1);
  EXPECT_EQ(answers.readBuffer, -1);
  EXPECT_EQ(answers.readImage, -2);
  EXPECT_EQ(answers.count, -1);
  EXPECT_EQ(answers.result, nullptr);

  EXPECT_EQ(Reader(), reader);
  EXPECT_EQ(jni.ReleaseField(self), jni.ReaderField(self));
  EXPECT_EQ(reader->GetInputTypes(), 0x40u);
  EXPECT_EQ(reader->GetInputDirections(), 15u);
  EXPECT_EQ(reader->GetScanRectangle().right, 0);
  ASSERT_EQ(Java_qvx_zyt_BarcodeReader_getResultsCount(env, self), 1);
  EXPECT_EQ(std::u16string(reader->GetResultAt(0)->GetValue().Text()), u"5901234123457");

  // Outside the read, the same calls are served again.
  EXPECT_EQ(ReadFixtureFile(), 1);
  Java_qvx_zyt_BarcodeReader_destroyInstance(env, self);
  EXPECT_EQ(jni.ReaderField(self), 0);
}

// Another reader is a reader of its own: it may be used, and destroyed, from
// inside a read of the first.
TEST_F(BarcodeReaderNatives, AnotherReaderMayBeUsedFromInsideARead) {
  Init();
  const jobject other = jni.NewReader();
  Java_qvx_zyt_BarcodeReader_initInstance(env, other, jni.NewString(u"other"));
  const jobject image = jni.NewImage(kEan13Width, kEan13Height, Ean13Pixels());
  jint inner = 0;
  jni.OnGetRgb(image, [&] {
    inner = Java_qvx_zyt_BarcodeReader_readFile(env, other, jni.NewString(Utf16(kFixture)), 0);
    Java_qvx_zyt_BarcodeReader_destroyInstance(env, other);
  });
  EXPECT_EQ(ReadImage(image), 1);
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(jni.ReaderField(other), 0);
}

// When the object's monitor cannot be had, the method touches nothing and
// leaves the exception for Java.
TEST_F(BarcodeReaderNatives, MonitorRefusedEndsTheCall) {
  Init();
  CKVBReader* reader = Reader();
  const jobject image = jni.NewImage(kEan13Width, kEan13Height, Ean13Pixels());
  const struct {
    const char* what;
    std::function<bool()> refused;
  } cases[] = {
      {"readFile", [&] { return ReadFixtureFile() == -1; }},
      {"readRGBImageBuffer", [&] { return ReadBuffer(16, 4, 4, 8) == -1; }},
      {"readBufferedImage", [&] { return ReadImage(image) == -2; }},
      {"getResultsCount",
       [&] { return Java_qvx_zyt_BarcodeReader_getResultsCount(env, self) == -1; }},
      {"getResultAt",
       [&] { return Java_qvx_zyt_BarcodeReader_getResultAt(env, self, 0) == nullptr; }},
      {"setReadInputTypes",
       [&] {
         Java_qvx_zyt_BarcodeReader_setReadInputTypes(env, self, 0);
         return true;
       }},
      {"initInstance",
       [&] {
         Java_qvx_zyt_BarcodeReader_initInstance(env, self, jni.NewString(u"x"));
         return true;
       }},
      {"destroyInstance",
       [&] {
         Java_qvx_zyt_BarcodeReader_destroyInstance(env, self);
         return true;
       }},
  };
  for (const auto& c : cases) {
    jni.Recover();
    jni.Fail("MonitorEnter");
    EXPECT_TRUE(c.refused()) << c.what;
    EXPECT_TRUE(jni.Pending()) << c.what;
    EXPECT_EQ(jni.CallsWhilePending(), 0) << c.what;
    EXPECT_EQ(Reader(), reader) << c.what;
    EXPECT_EQ(reader->GetInputTypes(), 0xF0FFFFu) << c.what;
  }
}

// The release action of a dropped object frees the reader it names; it is
// given 0 for an object whose reader was destroyed, and frees nothing.
TEST_F(BarcodeReaderNatives, ReleaseFreesTheReaderOfADroppedObject) {
  TestReader* reader = InitTestReader();
  reader->AddResult(0x40, u"4006381333931");
  const int alive = CountedResult::s_alive;
  Java_qvx_zyt_BarcodeReader_releaseReader(env, nullptr, jni.ReaderField(self));
  EXPECT_EQ(CountedResult::s_alive, alive - 1);
  jni.SetReaderField(self, 0);
  Java_qvx_zyt_BarcodeReader_releaseReader(env, nullptr, 0);
}

TEST_F(BarcodeReaderNatives, ResultObjects) {
  TestReader* reader = InitTestReader();
  CQVXBarcodeResultAPI* qr = reader->AddResult(0x80000, u"");
  qr->SetTypeName(u"QRCODE");
  qr->m_direction = 8;
  qr->m_left = -3;
  qr->m_top = INT32_MIN;
  qr->m_right = 250;
  qr->m_bottom = INT32_MAX;
  CQVXBarcodeResultAPI* odd = reader->AddResult(0x80000000u, u"x\u00E9");
  odd->m_direction = 0xFFFFFFFFu;
  odd->SetBinaryValue("\x00\xFF", 2);

  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultsCount(env, self), 2);
  for (jint index : {-1, 2, INT32_MIN})
    EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultAt(env, self, index), nullptr) << index;

  jobject a = Java_qvx_zyt_BarcodeReader_getResultAt(env, self, 0);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(jni.StringField(a, "value"), u"");  // empty text: empty string, not null
  EXPECT_FALSE(jni.HasField(a, "binaryValue"));  // no bytes: left null
  EXPECT_EQ(jni.StringField(a, "typeName"), u"QRCODE");
  EXPECT_EQ(jni.LongField(a, "type"), 524288);
  EXPECT_EQ(jni.LongField(a, "direction"), 8);
  EXPECT_EQ(jni.LongField(a, "left"), -3);
  EXPECT_EQ(jni.LongField(a, "top"), INT32_MIN);
  EXPECT_EQ(jni.LongField(a, "right"), 250);
  EXPECT_EQ(jni.LongField(a, "bottom"), INT32_MAX);

  jobject b = Java_qvx_zyt_BarcodeReader_getResultAt(env, self, 1);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(jni.StringField(b, "value"), u"x\u00E9");
  EXPECT_EQ(jni.StringField(b, "typeName"), u"");
  EXPECT_EQ(jni.BytesField(b, "binaryValue"), (std::vector<jbyte>{0, -1}));
  EXPECT_EQ(jni.LongField(b, "type"), 0x80000000LL);  // widened without sign
  EXPECT_EQ(jni.LongField(b, "direction"), 0xFFFFFFFFLL);
}

TEST_F(BarcodeReaderNatives, ResultClassWithoutAFieldSkipsIt) {
  TestReader* reader = InitTestReader();
  reader->AddResult(0x40, u"4006381333931")->SetBinaryValue("4", 1);
  for (const char* hidden : {"binaryValue", "value", "type", "typeName", "direction", "left",
                             "top", "right", "bottom"}) {
    jni.Recover();
    jni.HideResultField(hidden);
    const int clearedBefore = jni.Cleared();
    jobject r = Java_qvx_zyt_BarcodeReader_getResultAt(env, self, 0);
    ASSERT_NE(r, nullptr) << hidden;
    EXPECT_FALSE(jni.Pending()) << hidden;
    EXPECT_EQ(jni.Cleared(), clearedBefore + 1) << hidden;
    EXPECT_FALSE(jni.HasField(r, hidden));
    EXPECT_TRUE(jni.HasField(r, "bottom") || std::string(hidden) == "bottom");
    EXPECT_TRUE(jni.HasField(r, "value") || std::string(hidden) == "value");
  }
}

TEST_F(BarcodeReaderNatives, RaisingCallsEndTheResultCopy) {
  TestReader* reader = InitTestReader();
  reader->AddResult(0x40, u"4006381333931")->SetBinaryValue("4", 1);

  jni.Fail("AllocObject");
  EXPECT_EQ(Java_qvx_zyt_BarcodeReader_getResultAt(env, self, 0), nullptr);
  EXPECT_TRUE(jni.Pending());

  for (const char* failing : {"NewByteArray", "SetByteArrayRegion", "NewString"}) {
    jni.Recover();
    jni.Fail(failing);
    // The object as far as it got, with the exception left for Java.
    jobject r = Java_qvx_zyt_BarcodeReader_getResultAt(env, self, 0);
    EXPECT_NE(r, nullptr) << failing;
    EXPECT_TRUE(jni.Pending()) << failing;
    EXPECT_FALSE(jni.HasField(r, "bottom")) << failing;
  }
}

TEST_F(BarcodeReaderNatives, CallLogPrintsItsLine) {
  ::testing::internal::CaptureStdout();
  Java_qvx_zyt_BarcodeReader_callLog(env, self, 12345);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Java_qvx_zyt_BarcodeReader_callLog\n");
}

}  // namespace
