// One reader shared by several threads through the native methods of the
// Java API: every call waits for the one before it, so each read gives what
// one reader alone gives for its picture, and a read and the fetch of its
// results, kept together under the object's monitor (what `synchronized
// (reader)` does in Java), belong to each other. The ThreadSanitizer build
// checks that the reader's state passes between threads only through that
// lock.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "BarcodeReaderNatives.h"
#include "kelvro/java/Ean13Image.h"
#include "kelvro/java/FakeJni.h"

namespace {

// The first symbol picture of every fixture folder.
std::vector<std::u16string> FixtureImages() {
  std::vector<std::string> paths;
  for (const auto& folder : std::filesystem::recursive_directory_iterator(KELVRO_TEST_DATA)) {
    if (!folder.is_directory() || folder.path().parent_path().filename() != "data") continue;
    std::vector<std::string> images;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      if (file.path().extension() == ".png") images.push_back(file.path().string());
    }
    if (!images.empty()) paths.push_back(*std::min_element(images.begin(), images.end()));
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::u16string> wide;
  for (const std::string& path : paths) wide.emplace_back(path.begin(), path.end());
  return wide;
}

class SharedReader : public ::testing::Test {
 protected:
  void SetUp() override {
    jni.Reset();
    env = jni.Env();
    self = jni.NewReader();
    Init();
    images = FixtureImages();
    for (const std::u16string& path : images) expected.push_back(ReadAndFetch(path));
  }
  void TearDown() override {
    Java_qvx_zyt_BarcodeReader_destroyInstance(env, self);
    EXPECT_EQ(jni.MonitorsHeld(), 0);
    EXPECT_EQ(jni.Pinned(), 0);
  }

  void Init() {
    Java_qvx_zyt_BarcodeReader_initInstance(env, self, jni.NewString(u"shared"));
    Java_qvx_zyt_BarcodeReader_setReadInputTypes(env, self, 0xFFFFFF);
  }
  jint Read(const std::u16string& path) {
    return Java_qvx_zyt_BarcodeReader_readFile(env, self, jni.NewString(path), 0);
  }
  // The read's status, then one line per result, read and fetched under the
  // object's monitor.
  std::string ReadAndFetch(const std::u16string& path) {
    env->MonitorEnter(self);
    const jint status = Read(path);
    std::string out = std::to_string(status) + "\n";
    for (jint i = 0; i < status; ++i) {
      const jobject r = Java_qvx_zyt_BarcodeReader_getResultAt(env, self, i);
      if (!r) {
        out += "missing\n";
        continue;
      }
      const std::u16string text = jni.StringField(r, "value");
      out += std::to_string(jni.LongField(r, "type")) + " " +
             std::to_string(jni.LongField(r, "left")) + "," +
             std::to_string(jni.LongField(r, "top")) + " " + std::string(text.begin(), text.end()) +
             "\n";
    }
    env->MonitorExit(self);
    return out;
  }
  static jint CountOf(const std::string& fetched) { return std::stoi(fetched); }

  // Each of `threads` threads reads every picture once, starting at a
  // picture of its own, alternating reads alone (whose status must be the
  // count one reader gives) with reads and fetches under the monitor (which
  // must give everything one reader gives). Returns the reads that differed.
  int Hammer(int threads) {
    std::vector<int> wrong(size_t(threads), 0);
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
      running.emplace_back([&, t] {
        for (size_t n = 0; n < images.size(); ++n) {
          const size_t i = (n + size_t(t) * 3) % images.size();
          const bool ok = n % 2 == 0 ? Read(images[i]) == CountOf(expected[i])
                                     : ReadAndFetch(images[i]) == expected[i];
          if (!ok) ++wrong[size_t(t)];
        }
      });
    }
    for (std::thread& thread : running) thread.join();
    int total = 0;
    for (int w : wrong) total += w;
    return total;
  }

  FakeJni& jni = FakeJni::Get();
  JNIEnv* env = nullptr;
  jobject self = nullptr;
  std::vector<std::u16string> images;
  std::vector<std::string> expected;
};

TEST_F(SharedReader, TwoAndEightThreadsReadWhatOneReaderReads) {
  ASSERT_GE(images.size(), 4u);
  int symbols = 0;
  for (const std::string& e : expected) symbols += CountOf(e) > 0 ? 1 : 0;
  EXPECT_GE(symbols, 4) << "the fixtures hold symbols";
  EXPECT_EQ(Hammer(2), 0);
  EXPECT_EQ(Hammer(8), 0);
}

// A thread that destroys the reader and makes a new one while others read:
// every read either finds no reader (-1) or reads as one reader does; no
// read goes on with a freed reader.
TEST_F(SharedReader, DestroyAndInitWhileOthersRead) {
  std::vector<int> wrong(3, 0);
  std::atomic<int> reading = 3;
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&, t] {
      for (size_t n = 0; n < images.size(); ++n) {
        const size_t i = (n + size_t(t)) % images.size();
        const jint status = Read(images[i]);
        if (status != -1 && status != CountOf(expected[i])) ++wrong[size_t(t)];
      }
      --reading;
    });
  }
  // The reader is destroyed, and in every other round made again with its
  // settings, as one step under the monitor.
  for (int round = 0; reading > 0; ++round) {
    env->MonitorEnter(self);
    Java_qvx_zyt_BarcodeReader_destroyInstance(env, self);
    if (round % 2 == 1) Init();
    env->MonitorExit(self);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (std::thread& thread : readers) thread.join();
  EXPECT_EQ(wrong, std::vector<int>(3, 0));
}


// A read whose getRGB waits on the reader's monitor (Object.wait gives the
// monitor away, as `synchronized (reader) { reader.wait(); }` does in Java)
// until another thread's call on the reader is under way. Whatever that call
// is, it waits for the read to end before it touches the reader: the read
// goes on with its reader and settings and gives its symbol, and the other
// call does its work after it. The ThreadSanitizer build checks that the
// reader passes between the threads only through the lock.
TEST_F(SharedReader, CallsOfAnotherThreadWaitForAReadWhoseGetRgbWaits) {
  const size_t other = 1 % images.size();
  const auto count = [&] { return Java_qvx_zyt_BarcodeReader_getResultsCount(env, self); };
  const auto readImage = [&](jobject image) {
    return Java_qvx_zyt_BarcodeReader_readBufferedImage(env, self, image);
  };
  const struct {
    const char* what;
    std::function<bool()> call;   // the other thread's call; true when it answered right
    std::function<bool()> after;  // true when the reader shows the call's work
  } cases[] = {
      {"readFile and its results under the monitor",
       [&] { return ReadAndFetch(images[other]) == expected[other]; },
       [&] { return count() == CountOf(expected[other]); }},
      {"getResultsCount", [&] { return count() == 1; }, [] { return true; }},
      {"setReadInputTypes",
       [&] {
         Java_qvx_zyt_BarcodeReader_setReadInputTypes(env, self, 0x80000);
         return true;
       },
       [&] { return readImage(jni.NewImage(kEan13Width, kEan13Height, Ean13Pixels())) == 0; }},
      {"initInstance",
       [&] {
         Java_qvx_zyt_BarcodeReader_initInstance(env, self, jni.NewString(u"again"));
         return true;
       },
       [&] { return count() == 0; }},
      {"destroyInstance",
       [&] {
         Java_qvx_zyt_BarcodeReader_destroyInstance(env, self);
         return true;
       },
       [&] { return jni.ReaderField(self) == 0 && count() == -1; }},
  };
  for (const auto& c : cases) {
    // A new reader, without results.
    Java_qvx_zyt_BarcodeReader_destroyInstance(env, self);
    Init();
    const jobject image = jni.NewImage(kEan13Width, kEan13Height, Ean13Pixels());
    std::thread caller;
    std::atomic<bool> callEnded = false;
    bool answered = false;
    bool waited = false;
    jni.OnGetRgb(image, [&] {
      env->MonitorEnter(self);
      caller = std::thread([&] {
        answered = c.call();
        callEnded = true;
      });
      // Until the other call waits, or (without the lock) has ended.
      while (jni.Waiting(self) == 0 && !callEnded) {
        jni.Wait(self, std::chrono::milliseconds(1));
      }
      waited = !callEnded;
      env->MonitorExit(self);
    });
    EXPECT_EQ(readImage(image), 1) << c.what;
    caller.join();
    EXPECT_TRUE(waited) << c.what << " did not wait for the read";
    EXPECT_TRUE(answered) << c.what;
    EXPECT_TRUE(c.after()) << c.what;
    EXPECT_EQ(jni.MonitorsHeld(), 0) << c.what;
  }
}

}  // namespace
