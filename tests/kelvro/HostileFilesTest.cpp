// Damaged and oversized files that once ended or swamped the host process,
// read through the file entry on page 0 and page 1. Each read runs in a
// child process, so that a crash or an abort fails the test instead of
// ending the test program, with its address space held to 1 GB above what
// it had, and a hang guard far above any read's due time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "TextHelpers.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kHangGuardSeconds = 600;
constexpr rlim_t kMemoryAllowance = rlim_t(1) << 30;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow memory takes terabytes of address space: its build
// checks memory errors instead of the allowance.
constexpr bool kMemoryLimited = false;
#else
constexpr bool kMemoryLimited = true;
#endif

// What one read gave: its status, its result count and the first result's
// text.
struct Outcome {
  int32_t status = 0;
  int32_t results = 0;
  char text[64] = {};
};

// Address space the process holds now, in bytes.
rlim_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

// Read the file in a child process. False (with a message) when the child
// did not end normally.
bool ReadInChild(const std::string& path, int page, Outcome& outcome, std::string& failure) {
  int channel[2];
  if (pipe(channel) != 0) {
    failure = "no pipe";
    return false;
  }
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    if (kMemoryLimited) {
      const rlim_t limit = AddressSpace() + kMemoryAllowance;
      const rlimit memory{limit, limit};
      setrlimit(RLIMIT_AS, &memory);
    }
    alarm(kHangGuardSeconds);
    Outcome result;
    CKVBReader reader;
    result.status = reader.ReadFile(Utf8ToUtf16String(path).c_str(), page);
    result.results = reader.GetResultCount();
    if (result.results > 0) {
      const OleString& value = reader.GetResultAt(0)->GetValue();
      if (value.Text()) {
        const std::string text = Utf16ToUtf8(value.Text());
        std::memcpy(result.text, text.data(), std::min(text.size(), sizeof result.text - 1));
      }
    }
    const bool sent = write(channel[1], &result, sizeof result) == ssize_t(sizeof result);
    _exit(sent ? 0 : 1);
  }
  close(channel[1]);
  if (child < 0) {
    close(channel[0]);
    failure = "no child process";
    return false;
  }
  const bool received = read(channel[0], &outcome, sizeof outcome) == ssize_t(sizeof outcome);
  close(channel[0]);
  int wait = 0;
  waitpid(child, &wait, 0);
  if (WIFSIGNALED(wait)) {
    failure = WTERMSIG(wait) == SIGALRM ? "still reading after the hang guard"
                                        : "ended by signal " + std::to_string(WTERMSIG(wait));
    return false;
  }
  if (!received || !WIFEXITED(wait) || WEXITSTATUS(wait) != 0) {
    failure = "ended without an outcome";
    return false;
  }
  return true;
}

// The expected outcome of each known file on each page: the status, and the
// first result's text where the read finds a symbol.
struct Expected {
  const char* file;
  int page;
  int32_t status;
  const char* text;
};

const Expected kExpected[] = {
    {"tiff-8-samples-abort-1.tif", 0, -2, ""},
    {"tiff-8-samples-abort-1.tif", 1, -3, ""},
    {"tiff-8-samples-abort-2.tif", 0, -2, ""},
    {"tiff-8-samples-abort-2.tif", 1, -3, ""},
    {"wmf-text-record-segv.wmf", 0, 0, ""},
    {"wmf-text-record-segv.wmf", 1, -3, ""},
    {"wmf-font-height-32767.wmf", 0, 0, ""},
    {"wmf-font-height-32767.wmf", 1, -3, ""},
    {"wbmp-32756x58931.wbmp", 0, -2, ""},
    {"wbmp-32756x58931.wbmp", 1, -3, ""},
    {"tga-65535x32767.tga", 0, -2, ""},
    {"tga-65535x32767.tga", 1, -2, ""},
    {"tiff-226x65535.tif", 0, 0, "5901234123457"},
    {"tiff-226x65535.tif", 1, 0, "CODE128TEST"},
    {"jpeg-3554x51765-progressive.jpg", 0, -4, ""},
    {"jpeg-3554x51765-progressive.jpg", 1, -2, ""},
    {"raw-grey-32613x32532.ocr.bin", 0, -1, ""},
    {"raw-grey-32613x32532.ocr.bin", 1, -1, ""},
    {"pdf-page-234x65449pt.pdf", 0, 0, "5901234123457"},
    {"pdf-page-234x65449pt.pdf", 1, -2, ""},
};

}  // namespace

TEST(HostileFiles, EveryFileEndsWithAStatusOrResultsAndTheProcessLivesOn) {
  const fs::path folder = KELVRO_HOSTILE_FILES;
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no folder " << folder;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    for (int page : {0, 1}) {
      SCOPED_TRACE(file.filename().string() + ", page " + std::to_string(page));
      const auto known = std::find_if(std::begin(kExpected), std::end(kExpected),
                                      [&](const Expected& e) {
                                        return file.filename() == e.file && page == e.page;
                                      });
      Outcome outcome;
      std::string failure;
      ASSERT_TRUE(ReadInChild(file.string(), page, outcome, failure)) << failure;
      if (known == std::end(kExpected)) continue;  // it only has to end
      EXPECT_EQ(outcome.status, known->status);
      if (*known->text) {
        EXPECT_GE(outcome.results, 1);
        EXPECT_STREQ(outcome.text, known->text);
      }
    }
  }
}
