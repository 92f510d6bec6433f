/*
 * Tests the trace logger: the line header, the level filter, the narrowing of wide messages to
 * single bytes, and the process-wide tracer that StartTrace, Trace, GetTracer and StopTrace
 * manage. Each fixture test gets a directory named after the process id and the test, and TearDown
 * stops the global tracer before deleting it. Tests that need exact output install FixedClock
 * through SetClock so each header reads the same; the thread field still comes from the running
 * thread. A refused or filtered line leaves no file, so a missing log means nothing was written.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "CWTracer.h"
#include "TextHelpers.h"

namespace fs = std::filesystem;

namespace {

LocalTime FixedClock() {
  LocalTime t;
  t.year = 2014;
  t.month = 3;
  t.day = 7;
  t.hour = 9;
  t.minute = 5;
  t.second = 1;
  t.millisecond = 42;
  return t;
}

// Thread field of a header: the current thread number as eight zero-padded digits followed by a
// bar.
std::string ThreadField() {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08u|", GetCurrentThreadNumber());
  return buf;
}

// Write takes a va_list, so this wrapper packs the variadic arguments for it. Write returns -1
// when it refuses a line, 0 when it writes one, and otherwise an errno value.
int WriteLine(CWTracer& tracer, int level, const wchar_t* format, ...) {
  va_list args;
  va_start(args, format);
  const int result = tracer.Write(level, format, args);
  va_end(args);
  return result;
}

class TracerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("tracer-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_ = dir_ / "kelvro.trace";
    log16_ = Utf8ToUtf16String(log_.string());
  }
  void TearDown() override {
    // Stops the global tracer first, so nothing writes into the directory while it is removed.
    StopTrace();
    fs::remove_all(dir_);
  }

  std::string ReadLog() const {
    std::ifstream in(log_, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  fs::path dir_;
  fs::path log_;
  std::u16string log16_;
};

}  // namespace

TEST(CWTracerHeader, FormatsDateTimeAndThread) {
  char buf[256];
  // The header is 33 characters: 10 of date, 12 of time, 8 thread digits and three bars. A 10-byte
  // buffer cannot hold it and gives -1.
  const int n = CWTracer::FormatHeader(buf, sizeof buf, FixedClock(), 1234);
  EXPECT_EQ(std::string(buf), "07/03/2014|09:05:01:042|00001234|");
  EXPECT_EQ(n, 33);
  EXPECT_EQ(CWTracer::FormatHeader(buf, 10, FixedClock(), 1234), -1);
}

TEST_F(TracerTest, NothingWithoutATracer) {
  StopTrace();
  Trace(1, L"hello\r\n");
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(TracerTest, LevelFilterTable) {
  struct Case {
    int startLevel;
    int messageLevel;
    bool written;
  };
  // For start level s of 0 or more, a message is written when its level is at most s, negative
  // levels included. A negative s selects only level -s: with -4 only level 4 passes, and level -4
  // itself does not.
  const Case cases[] = {
      {5, 5, true},  {5, 4, true},  {5, 0, true},  {5, -3, true}, {5, 6, false},
      {1, 1, true},  {1, 2, false}, {-4, 4, true}, {-4, 3, false}, {-4, 5, false},
      {0, 0, true},  {0, 1, false}, {-4, -4, false},
  };
  for (const Case& c : cases) {
    // Deleting the log before each row lets the file's existence show whether this row's line was
    // written.
    fs::remove(log_);
    StartTrace(c.startLevel, log16_.c_str());
    ASSERT_NE(GetTracer(), nullptr);
    Trace(c.messageLevel, L"m\r\n");
    EXPECT_EQ(fs::exists(log_), c.written) << "start " << c.startLevel << " message " << c.messageLevel;
  }
}

TEST_F(TracerTest, LineIsHeaderThenAnsiMessage) {
  StartTrace(5, log16_.c_str());
  GetTracer()->SetClock(FixedClock);
  const std::u16string name = u"sc\u00e9ne.png";
  // Each character becomes one byte: é gives 0xE9 and € gives 0x80. U+0100 and the emoji have no
  // such byte, and each becomes one space.
  Trace(5, L"711008.1 %ls %d\r\n", Utf16ToWide(name.c_str()).c_str(), 7);
  Trace(4, L"%ls|\u20ac|\u0100|\U0001F600|\r\n", L"x");
  const std::string head = "07/03/2014|09:05:01:042|" + ThreadField();
  EXPECT_EQ(ReadLog(), head + "711008.1 sc\xe9ne.png 7\r\n" + head + "x|\x80| | |\r\n");
}

TEST_F(TracerTest, AppendsToExistingFile) {
  { std::ofstream(log_, std::ios::binary) << "old\n"; }
  StartTrace(5, log16_.c_str());
  GetTracer()->SetClock(FixedClock);
  Trace(5, L"new\r\n");
  EXPECT_EQ(ReadLog(), "old\n07/03/2014|09:05:01:042|" + ThreadField() + "new\r\n");
}

TEST_F(TracerTest, EmptyAndOverlongMessagesAreNotWritten) {
  CWTracer tracer;
  ASSERT_EQ(tracer.Init(5, log16_.c_str()), 0);
  tracer.SetClock(FixedClock);
  EXPECT_EQ(WriteLine(tracer, 5, L""), -1);
  EXPECT_EQ(WriteLine(tracer, 5, L"%ls", L""), -1);
  EXPECT_EQ(WriteLine(tracer, 5, nullptr), -1);
  // kMaxMessage characters is the most a message may have. One more is refused, as are an empty
  // result and a null format, and none of them creates the file.
  const std::wstring over(CWTracer::kMaxMessage + 1, L'a');
  EXPECT_EQ(WriteLine(tracer, 5, L"%ls", over.c_str()), -1);
  EXPECT_FALSE(fs::exists(log_));

  const std::wstring longest(CWTracer::kMaxMessage, L'b');
  EXPECT_EQ(WriteLine(tracer, 5, L"%ls", longest.c_str()), 0);
  const std::string log = ReadLog();
  const std::string head = "07/03/2014|09:05:01:042|" + ThreadField();
  // No line end is added: the log ends with the last b.
  EXPECT_EQ(log, head + std::string(CWTracer::kMaxMessage, 'b'));
}

TEST_F(TracerTest, MissingDirectoryReportsErrno) {
  const std::u16string bad = Utf8ToUtf16String((dir_ / "no-such-dir" / "t.trace").string());
  CWTracer tracer;
  ASSERT_EQ(tracer.Init(5, bad.c_str()), 0);
  // The directory is not created, and each write reports ENOENT again. A filtered level still
  // answers -1.
  EXPECT_EQ(WriteLine(tracer, 5, L"x\r\n"), ENOENT);
  EXPECT_EQ(WriteLine(tracer, 5, L"y\r\n"), ENOENT);
  EXPECT_FALSE(fs::exists(dir_ / "no-such-dir"));
  EXPECT_EQ(WriteLine(tracer, 6, L"filtered\r\n"), -1);
}

TEST_F(TracerTest, RefusedPathsLeaveNoTracer) {
  CWTracer tracer;
  // Init refuses null, empty and paths of MAX_PATH or more characters; MAX_PATH - 1 characters is
  // accepted.
  EXPECT_EQ(tracer.Init(5, nullptr), -1);
  EXPECT_EQ(tracer.Init(5, u""), -1);
  const std::u16string tooLong(MAX_PATH, u'a');
  EXPECT_EQ(tracer.Init(5, tooLong.c_str()), -1);
  const std::u16string longest(MAX_PATH - 1, u'a');
  EXPECT_EQ(tracer.Init(5, longest.c_str()), 0);

  StartTrace(5, log16_.c_str());
  ASSERT_NE(GetTracer(), nullptr);
  // A refused StartTrace does not keep the earlier tracer; none remains, so Trace writes nowhere.
  StartTrace(5, u"");
  EXPECT_EQ(GetTracer(), nullptr);
  StartTrace(5, tooLong.c_str());
  EXPECT_EQ(GetTracer(), nullptr);
  Trace(1, L"x\r\n");
  EXPECT_FALSE(fs::exists(log_));
}

TEST_F(TracerTest, RestartReplacesTheLog) {
  const fs::path second = dir_ / "second.trace";
  StartTrace(5, log16_.c_str());
  Trace(5, L"one\r\n");
  // Restarting at level -2 moves output to the second file. Level 5 is filtered there, and only
  // the level-2 line reaches it.
  StartTrace(-2, Utf8ToUtf16String(second.string()).c_str());
  Trace(5, L"two\r\n");
  Trace(2, L"three\r\n");
  EXPECT_EQ(ReadLog().find("two"), std::string::npos);
  std::ifstream in(second);
  std::string line;
  std::getline(in, line);
  EXPECT_NE(line.find("three"), std::string::npos);
}

TEST_F(TracerTest, ThreadsNeverInterleaveLines) {
  StartTrace(5, log16_.c_str());
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      const std::wstring filler(300, static_cast<wchar_t>(L'a' + t));
      for (int i = 0; i < kLines; ++i) Trace(5, L"%d %ls %d\r\n", t, filler.c_str(), i);
    });
  for (auto& th : threads) th.join();

  std::ifstream in(log_, std::ios::binary);
  std::string line;
  std::vector<int> next(kThreads, 0);
  int lines = 0;
  // Each line must parse whole: bars at 10, 23 and 32, then the thread index, its 300-letter
  // filler and a number that rises by one per thread. A split or mixed line fails one of these
  // checks.
  while (std::getline(in, line)) {
    ASSERT_FALSE(line.empty());
    ASSERT_EQ(line.back(), '\r');
    line.pop_back();
    // dd/mm/yyyy|hh:mm:ss:mmm|tttttttt|t fill i
    ASSERT_GT(line.size(), 33u);
    ASSERT_EQ(line[10], '|');
    ASSERT_EQ(line[23], '|');
    ASSERT_EQ(line[32], '|');
    std::istringstream body(line.substr(33));
    int t = -1, i = -1;
    std::string filler;
    body >> t >> filler >> i;
    ASSERT_TRUE(t >= 0 && t < kThreads) << line;
    ASSERT_EQ(filler, std::string(300, static_cast<char>('a' + t))) << line;
    ASSERT_EQ(i, next[t]++) << "lines of one thread stay in order";
    ++lines;
  }
  EXPECT_EQ(lines, kThreads * kLines);
}
