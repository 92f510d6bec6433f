// Damaged and oversized files that once ended or swamped the host process,
// and small files whose read once cost minutes or gigabytes, read through
// the file entry on page 0 and page 1. Each read runs in a child process,
// so that a crash or an abort fails the test instead of ending the test
// program, with its address space held to 1 GB above what it had, and a
// hang guard far above any read's due time.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "CW3CRGrayMask.h"
#include "CWImage2.h"
#include "ImageFileFixtures.h"
#include "JpegTestImages.h"
#include "PdfTestFiles.h"
#include "SanitizerBuild.h"
#include "TextHelpers.h"

namespace {

namespace fs = std::filesystem;

constexpr unsigned kHangGuardSeconds = 600;
constexpr rlim_t kMemoryAllowance = rlim_t(1) << 30;
#if defined(KELVRO_ASAN)
// The sanitizer's shadow memory takes terabytes of address space: its build
// checks memory errors instead of the allowance.
constexpr bool kMemoryLimited = false;
#else
constexpr bool kMemoryLimited = true;
#endif

// What one read gave: its status, its result count and the first result's
// text; and what it cost, as the parent saw it.
struct Outcome {
  int32_t status = 0;
  int32_t results = 0;
  char text[64] = {};
  double seconds = 0;
  long peakKilobytes = 0;  // the child's largest resident size
};

// Address space the process holds now, in bytes.
rlim_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  size_t pages = 0;
  statm >> pages;
  return rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE));
}

// Read the file in a child process, with the reader's own types or the
// types given. False (with a message) when the child did not end normally.
bool ReadInChild(const std::string& path, int page, Outcome& outcome, std::string& failure,
                 uint32_t types = 0) {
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
    if (types != 0) reader.SetInputTypes(types);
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
  const auto start = std::chrono::steady_clock::now();
  const bool received = read(channel[0], &outcome, sizeof outcome) == ssize_t(sizeof outcome);
  close(channel[0]);
  int wait = 0;
  rusage usage{};
  wait4(child, &wait, 0, &usage);
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.peakKilobytes = usage.ru_maxrss;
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
    {"tga-65535x32767.tga", 1, -3, ""},
    {"tiff-226x65535.tif", 0, 0, "5901234123457"},
    {"tiff-226x65535.tif", 1, 0, "CODE128TEST"},
    {"jpeg-3554x51765-progressive.jpg", 0, -4, ""},
    {"jpeg-3554x51765-progressive.jpg", 1, -3, ""},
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

namespace {

// Every small file below must end well within this on a loaded two-core
// machine under the sanitizers; in a Release build each takes a second or
// less.
constexpr double kSecondsBound = 60;
constexpr long kPeakKilobytesBound = 1L << 20;

// Check an outcome against its status and the bounds of time and memory.
void ExpectWithinBounds(const Outcome& outcome, int32_t status) {
  EXPECT_EQ(outcome.status, status);
  EXPECT_LT(outcome.seconds, kSecondsBound);
  // The sanitizer's shadow memory counts as resident.
  if (kMemoryLimited) {
    EXPECT_LT(outcome.peakKilobytes, kPeakKilobytesBound);
  }
}

// Files of ../shared/hostile-growth whose read once cost far more than
// their pictures: the status each page gives.
struct GrowthCase {
  const char* file;
  int page;
  int32_t status;
};

const GrowthCase kGrowthCases[] = {
    // A 2147483647 x 1 header: refused before libpng takes its row buffer.
    {"png-2147483647x1.png", 0, -2},
    {"png-2147483647x1.png", 1, -3},
    {"png-2147483647x1-rgba16.png", 0, -2},
    {"png-2147483647x1-rgba16.png", 1, -3},
    // 20,000 empty scans: the decoder stops at its scan limit.
    {"jpeg-prog-20000-empty-scans-2480x3508.jpg", 0, -4},
    {"jpeg-prog-20000-empty-scans-2480x3508.jpg", 1, -3},
    // 1,000 polygons over the whole of an 8192-pixel canvas: the drawing
    // stops at its limit; page 1 is missing before anything is drawn.
    {"wmf-8192-1000-polygons.wmf", 0, -2},
    {"wmf-8192-1000-polygons.wmf", 1, -3},
    // Forms drawing each other 2^18 and 2^30 times, one image drawn 300 and
    // 5,000 times: each pass over the page stops at its drawing budget, the
    // image is read once, the page is not rendered; page 1 is outside the
    // document.
    {"pdf-form-fanout-2pow18.pdf", 0, -2},
    {"pdf-form-fanout-2pow18.pdf", 1, -1},
    {"pdf-form-fanout-2pow30.pdf", 0, -2},
    {"pdf-form-fanout-2pow30.pdf", 1, -1},
    {"pdf-2000x2000-image-drawn-300-times.pdf", 0, -2},
    {"pdf-2000x2000-image-drawn-300-times.pdf", 1, -1},
    {"pdf-one-image-drawn-5000-times.pdf", 0, -2},
    {"pdf-one-image-drawn-5000-times.pdf", 1, -1},
    // An image beyond the pixel limit: left out of the rendered page, which
    // is read.
    {"pdf-image-100000x100000.pdf", 0, 0},
    {"pdf-image-100000x100000.pdf", 1, -1},
    // An inline JPEG image of 20,000 scans: left out beyond the scan limit,
    // the rest of the page is read.
    {"pdf-inline-jpeg-20000-scans.pdf", 0, 0},
    {"pdf-inline-jpeg-20000-scans.pdf", 1, -1},
    // A triangle mesh of 10,000 triangles, each cut into 4096 pieces: the
    // mesh stops at the triangle that spends the drawing budget.
    {"pdf-mesh-shading-10000-triangles.pdf", 0, -2},
    {"pdf-mesh-shading-10000-triangles.pdf", 1, -1},
    // A raw grey header of 11,000 x 12,000 pixels and 100 bytes: refused
    // from the file's size, on every page.
    {"raw-grey-11000x12000-truncated.ocr.bin", 0, -1},
    {"raw-grey-11000x12000-truncated.ocr.bin", 1, -1},
};

}  // namespace

TEST(HostileGrowth, SmallFilesCostWhatTheirPicturesCost) {
  const fs::path folder = KELVRO_HOSTILE_GROWTH;
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no folder " << folder;
  for (const GrowthCase& c : kGrowthCases) {
    SCOPED_TRACE(std::string(c.file) + ", page " + std::to_string(c.page));
    Outcome outcome;
    std::string failure;
    ASSERT_TRUE(ReadInChild((folder / c.file).string(), c.page, outcome, failure)) << failure;
    ExpectWithinBounds(outcome, c.status);
  }
}

// QR Code symbols of ../shared/hostile-growth, clean and upright or turned,
// that once gave no result: each gives its text (the first 63 bytes of it),
// QR Code alone enabled.
TEST(HostileGrowth, QrSymbolsReadWithTheirTexts) {
  const fs::path folder = KELVRO_HOSTILE_GROWTH;
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no folder " << folder;
  for (const char* name : {"qr-v23-M-4px", "qr-v25-H-4px", "qr-v28-H-4px", "qr-v37-H-4px",
                           "qr-v10-4px-turned-15", "qr-v40-6px-turned-7"}) {
    SCOPED_TRACE(name);
    std::ifstream expectedFile(folder / (std::string(name) + ".txt"));
    std::string expected;
    ASSERT_TRUE(std::getline(expectedFile, expected));
    Outcome outcome;
    std::string failure;
    ASSERT_TRUE(ReadInChild((folder / (std::string(name) + ".png")).string(), 0, outcome, failure,
                            0x80000))
        << failure;
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.results, 1);
    EXPECT_EQ(std::string(outcome.text), expected.substr(0, sizeof outcome.text - 1));
  }
}

// A page of 2 million one-point rectangles filled as one path (29 MB): the
// drawing stops at its budget and the page is refused.
TEST(HostileGrowth, PageOfTwoMillionRectanglesEndsAtTheDrawingBudget) {
  const pdftest::TempDir dir;
  const std::string path = Utf16ToUtf8(dir.Write("rectangles.pdf", pdftest::RectanglesPage(2'000'000)));
  for (const int page : {0, 1}) {
    SCOPED_TRACE(page);
    Outcome outcome;
    std::string failure;
    ASSERT_TRUE(ReadInChild(path, page, outcome, failure)) << failure;
    ExpectWithinBounds(outcome, page == 0 ? -2 : -1);
  }
}

// Shading meshes of 100,000 triangles (1.8 MB for a free-form mesh) and of
// 100,000 patches, each cell from black to white: every type stops at the
// cell that spends the drawing budget and the page is refused.
TEST(HostileGrowth, ShadingMeshesOfAHundredThousandCellsEndAtTheDrawingBudget) {
  const pdftest::TempDir dir;
  for (const int type : {4, 5, 6, 7}) {
    const std::string path =
        Utf16ToUtf8(dir.Write("mesh.pdf", pdftest::MeshShadingPage(type, 100'000)));
    for (const int page : {0, 1}) {
      SCOPED_TRACE("type " + std::to_string(type) + ", page " + std::to_string(page));
      Outcome outcome;
      std::string failure;
      ASSERT_TRUE(ReadInChild(path, page, outcome, failure)) << failure;
      ExpectWithinBounds(outcome, page == 0 ? -2 : -1);
    }
  }
}

namespace {

// Extend the file at path with a hole up to size bytes, which takes no
// disk: false when the folder's file system cannot keep the hole sparse.
bool AddHole(const std::string& path, off_t size) {
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) return false;
  struct stat st {};
  const bool sparse = ftruncate(fd, size) == 0 && fstat(fd, &st) == 0 &&
                      off_t(st.st_blocks) * 512 < (off_t(64) << 20);
  close(fd);
  return sparse;
}

}  // namespace

// A symbol's picture followed by gigabytes of nothing (a hole in the file),
// in every format: the read costs the picture, not the file. The routes
// that read whole files take at most 1 GB, so theirs are 900 MB long.
TEST(HostileGrowth, FileOfGigabytesCostsOnlyThePicturesBytes) {
  const std::string fixture =
      std::string(KELVRO_TEST_DATA) + "/engine/reader/data/reads/ean13-5901234123457.png";
  CWImage2 image;
  ASSERT_EQ(image.Load(Utf8ToUtf16String(fixture).c_str(), 0), 0);
  CW3CRGrayMask mask;
  mask.LoadFromWholeImage(&image);
  const int width = mask.GetWidth(), height = mask.GetHeight();
  std::vector<uint8_t> grey;  // top row first
  for (int y = 0; y < height; ++y) grey.insert(grey.end(), mask.GetRow(y), mask.GetRow(y) + width);
  const TestPicture picture = TestPicture::Make(width, height, [&](int x, int y) {
    return 0xFF000000u | uint32_t(grey[size_t(y) * size_t(width) + size_t(x)]) * 0x010101u;
  });

  jpegtest::EncodeOptions options;
  options.width = width;
  options.height = height;
  options.input = JCS_GRAYSCALE;
  const std::vector<uint8_t> jpeg = jpegtest::Encode(options, grey);
  // The raw grey format: width, row count less 20, rows from the bottom.
  std::vector<uint8_t> raw = {uint8_t(width), uint8_t(width >> 8), uint8_t(height - 20),
                              uint8_t((height - 20) >> 8)};
  for (int y = height - 1; y >= 0; --y)
    raw.insert(raw.end(), grey.begin() + ptrdiff_t(y) * width, grey.begin() + ptrdiff_t(y + 1) * width);

  constexpr off_t kLong = off_t(3900) << 20, kShort = off_t(900) << 20;
  constexpr const char* kDigits = "5901234123457";
  TempFolder folder;
  const struct {
    const char* name;
    off_t size;
    const char* text;
    std::function<bool(const std::string&)> write;
  } cases[] = {
      {"symbol.jpg", kLong, kDigits, [&](const std::string& path) { return WriteBytes(path, jpeg); }},
      {"symbol.ocr", kLong, kDigits, [&](const std::string& path) { return WriteBytes(path, raw); }},
      {"symbol.png", kShort, kDigits,
       [&](const std::string& path) { return SavePicture(path, ImageFormat::Png24, picture); }},
      {"symbol.tif", kShort, kDigits, [&](const std::string& path) { return WriteTiff(path, {picture}, 72); }},
      {"symbol.gif", kShort, kDigits, [&](const std::string& path) { return WriteGif(path, {picture}); }},
      {"symbol.bmp", kShort, kDigits,
       [&](const std::string& path) { return SavePicture(path, ImageFormat::Bmp, picture); }},
      {"symbol.jpeg", kShort, kDigits, [&](const std::string& path) { return WriteBytes(path, jpeg); }},
      // No symbol: a drawing of the same size.
      {"drawing.wmf", kShort, "",
       [&](const std::string& path) { return WriteBytes(path, HalfBlackMetafile(width, height)); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = folder.File(c.name);
    ASSERT_TRUE(c.write(path));
    if (!AddHole(path, c.size)) GTEST_SKIP() << "no sparse files in " << folder.Path();
    Outcome outcome;
    std::string failure;
    ASSERT_TRUE(ReadInChild(path, 0, outcome, failure)) << failure;
    ExpectWithinBounds(outcome, 0);
    EXPECT_STREQ(outcome.text, c.text);
    // Reading the file would have made the child hold it.
    if (kMemoryLimited) {
      EXPECT_LT(outcome.peakKilobytes, 256L << 10);
    }
    std::filesystem::remove(path);
  }
}

// Pictures one pixel wide or high, read with every type: the pass across
// the one-pixel side has too few columns for any symbol and scans nothing,
// the pass along it too few rows; the QR Code and Data Matrix passes skip a
// picture narrower than their smallest symbol. The PNG rows are read
// without a table of a pointer per row. At the pixel limit (64 times these)
// such pictures took 30 and 46 s and 4 GB; the growth folder's two of them
// are read too where the memory allowance applies (the sanitizers' slack
// marking makes a long line cost far more there).
TEST(HostileGrowth, OnePixelStripsCostWhatTheirPixelsCost) {
  // Under the sanitizers a run list's every resize marks all its unused
  // room, which the longest line left as large as that line: a picture of
  // many short lines after one long one costs the square of its side there.
  constexpr uint32_t kLength = kMemoryLimited ? 1u << 21 : 1u << 15;
  TempFolder folder;
  PngSamples stripes;
  stripes.bitDepth = 1;
  stripes.width = kLength;
  stripes.height = 1;
  stripes.samples.resize(kLength);
  for (uint32_t x = 0; x < kLength; ++x) stripes.samples[x] = uint16_t(x % 2);
  const struct {
    const char* name;
    std::function<bool(const std::string&)> write;
  } cases[] = {
      {"stripes.png", [&](const std::string& path) { return WritePngSamples(path, stripes); }},
      {"black.png",
       [&](const std::string& path) { return WriteBlank(path, BlankFormat::Png, 1, kLength); }},
  };
  std::vector<std::string> paths;
  for (const auto& c : cases) {
    paths.push_back(folder.File(c.name));
    ASSERT_TRUE(c.write(paths.back())) << c.name;
  }
  const fs::path growth = KELVRO_HOSTILE_GROWTH;
  if (kMemoryLimited && fs::is_directory(growth)) {
    for (const char* file : {"png-134217728x1-stripes.png", "png-1x134217728-black.png"})
      paths.push_back((growth / file).string());
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    Outcome outcome;
    std::string failure;
    ASSERT_TRUE(ReadInChild(path, 0, outcome, failure, 0xFFFFFF)) << failure;
    ExpectWithinBounds(outcome, 0);
    EXPECT_EQ(outcome.results, 0);
  }
}
