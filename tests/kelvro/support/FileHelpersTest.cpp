/*
 * Tests the file and module helpers on a POSIX system, whose results are errno values.
 * ReadFileToBlock is checked against normal, empty, missing, directory, non-regular and oversized
 * files, plus an out-of-memory case run in a child process under an address-space limit. The tests
 * then cover FileSizeOf and FileExists, the joining rules of BuildPath, the lookups of module name
 * and directory, and ZeroFill. Each fixture test works in its own temporary directory, which
 * TearDown removes.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>

#include "FifoFixture.h"
#include "FileHelpers.h"
#include "KernelFile.h"
#include "SanitizerBuild.h"
#include "TextHelpers.h"

namespace fs = std::filesystem;

namespace {

// The helpers take UTF-16 paths, converted here from the filesystem's UTF-8 string.
std::u16string U16(const fs::path& p) { return Utf8ToUtf16String(p.string()); }

class FileHelpersTest : public ::testing::Test {
 protected:
  // Process id and test name in the directory keep concurrent runs of the suite from sharing
  // files.
  void SetUp() override {
    dir_ = fs::path(::testing::TempDir()) /
           ("files-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path Write(const std::string& name, const std::string& contents) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << contents;
    return p;
  }

  fs::path dir_;
};

#if !defined(KELVRO_ASAN)
// Child process of a death test: exits 0 when the read reports ENOMEM with
// the block left empty.
[[noreturn]] void ReadUnderAddressLimit(const std::u16string& path) {
  // With the address space capped at 1 GiB, a block for the 3 GiB file cannot be allocated. _exit
  // ends the child at once, and exit code 0 means ENOMEM with no data in the block.
  const rlim_t oneGiB = rlim_t(1) << 30;
  const rlimit limit = {oneGiB, oneGiB};
  setrlimit(RLIMIT_AS, &limit);
  CWBlock block;
  const int result = ReadFileToBlock(path.c_str(), &block);
  _exit(result == ENOMEM && block.GetData() == nullptr ? 0 : 1);
}
#endif

}  // namespace

TEST_F(FileHelpersTest, ReadFileToBlockCases) {
  // A zero byte inside and 20000 bytes after it check that the read copies by size, not up to a
  // terminator.
  const std::string contents = std::string("ab\0cd", 5) + std::string(20000, 'x');
  const fs::path file = Write("data.bin", contents);
  const fs::path empty = Write("empty.bin", "");
  const fs::path utf8Name = Write("\xc3\xa9t\xc3\xa9.bin", "hi");

  CWBlock block;
  EXPECT_EQ(ReadFileToBlock(U16(file).c_str(), &block), 0);
  ASSERT_EQ(block.GetSize(), contents.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(block.GetData()), block.GetSize()), contents);

  CWBlock untouched;
  untouched.SetSize(3);
  untouched.GetData()[0] = 9;
  // An empty file succeeds without touching the block: the size 3 and the first byte stay as set.
  EXPECT_EQ(ReadFileToBlock(U16(empty).c_str(), &untouched), 0);
  EXPECT_EQ(untouched.GetSize(), 3u);
  EXPECT_EQ(untouched.GetData()[0], 9);

  CWBlock named;
  // An empty path and a missing file both give ENOENT, whose value 2 matches the Windows code. The
  // block stays without data, as it does for a directory.
  EXPECT_EQ(ReadFileToBlock(u"", &named), ENOENT);
  EXPECT_EQ(ReadFileToBlock(U16(dir_ / "missing.bin").c_str(), &named), 2) << "ENOENT, as on Windows";
  EXPECT_EQ(named.GetData(), nullptr);
  EXPECT_EQ(ReadFileToBlock(U16(dir_).c_str(), &named), EISDIR);
  EXPECT_EQ(named.GetData(), nullptr);
  // A null path or a null block gives -1 rather than an errno.
  EXPECT_EQ(ReadFileToBlock(nullptr, &named), -1);
  EXPECT_EQ(ReadFileToBlock(U16(file).c_str(), nullptr), -1);

  EXPECT_EQ(ReadFileToBlock(U16(utf8Name).c_str(), &named), 0);
  EXPECT_EQ(named.GetSize(), 2u);

  // A smaller file into a block that already holds more.
  EXPECT_EQ(ReadFileToBlock(U16(utf8Name).c_str(), &block), 0);
  EXPECT_EQ(block.GetSize(), 2u);
  EXPECT_EQ(block.GetData()[1], 'i');
}

// Files that are not regular are refused before a byte is read: a FIFO
// without a writer at once instead of after a writer came, a device such as
// /dev/zero instead of being read as an empty file.
TEST_F(FileHelpersTest, ReadFileToBlockRefusesFilesThatAreNotRegular) {
  FifoFixture fifo("waiting.png");
  ASSERT_TRUE(fifo.Made());
  CWBlock block;
  int status = 0;
  const std::u16string fifoPath = U16(fifo.Path());
  // The read has 10 seconds to come back, and its result lands in status.
  const auto read = [&] { return ReadFileToBlock(fifoPath.c_str(), &block); };
  EXPECT_TRUE(fifo.ReturnsWithin(std::chrono::seconds(10), read, &status));
  EXPECT_EQ(status, kNotRegularFile);
  EXPECT_EQ(ReadFileToBlock(u"/dev/zero", &block), kNotRegularFile);
  EXPECT_EQ(block.GetData(), nullptr);
}

TEST_F(FileHelpersTest, ReadFileToBlockRefusesFilesOf4GiB) {
  const fs::path big = Write("big.bin", "");
  fs::resize_file(big, (uint64_t(1) << 32) + 1);  // sparse
  CWBlock block;
  // 2^32 + 1 bytes no longer fits in 32 bits, so the read gives EFBIG and allocates nothing.
  EXPECT_EQ(ReadFileToBlock(U16(big).c_str(), &block), EFBIG);
  EXPECT_EQ(block.GetData(), nullptr);
}

TEST_F(FileHelpersTest, ReadFileToBlockReportsENOMEMWhenTheBlockCannotGrow) {
#if defined(KELVRO_ASAN)
  GTEST_SKIP() << "address-space limits conflict with the sanitizer's shadow memory";
#else
  const fs::path big = Write("big.bin", "");
  fs::resize_file(big, uint64_t(3) << 30);  // sparse 3 GiB
  const std::u16string path = U16(big);
  // EXPECT_EXIT runs the read in a child process, so the address-space limit never reaches the
  // test runner.
  EXPECT_EXIT(ReadUnderAddressLimit(path), ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(FileHelpersTest, FileSizeAndExistence) {
  const fs::path file = Write("five.bin", "12345");
  // FileSizeOf returns 0 for a missing file, a directory and null, so 0 does not tell an empty
  // file from a failure.
  EXPECT_EQ(FileSizeOf(U16(file).c_str()), 5u);
  EXPECT_EQ(FileSizeOf(U16(dir_ / "missing").c_str()), 0u);
  EXPECT_EQ(FileSizeOf(U16(dir_).c_str()), 0u);
  EXPECT_EQ(FileSizeOf(nullptr), 0u);

  const fs::path big = Write("big.bin", "");
  fs::resize_file(big, (uint64_t(1) << 32) + 7);
  // A file of 2^32 + 7 bytes reports 7.
  EXPECT_EQ(FileSizeOf(U16(big).c_str()), 7u) << "low 32 bits";

  EXPECT_EQ(FileExists(U16(file).c_str()), 1);
  // FileExists also answers 1 for directories.
  EXPECT_EQ(FileExists(U16(dir_).c_str()), 1);
  EXPECT_EQ(FileExists(U16(dir_ / "missing").c_str()), 0);
  EXPECT_EQ(FileExists(u""), 0);
  EXPECT_EQ(FileExists(nullptr), 0);
}

TEST(BuildPath, Table) {
  struct Case {
    const char16_t* dir;
    const char16_t* name;
    const char16_t* ext;
    int cch;
    int result;
    std::u16string path;
  };
  // BuildPath adds '/' only when dir lacks one and '.' only for a non-empty ext. A null or empty
  // dir gives the bare name, and an empty or null name fails. cch counts the terminator:
  // "/lib/x.so.trace" has 15 characters and needs 16, so 15 fails and empties dst. With cch 0 the
  // '?' stays, so dst is not written.
  const Case cases[] = {
      {u"/lib/", u"x.so", u"trace", MAX_PATH, 1, u"/lib/x.so.trace"},
      {u"/lib", u"x.so", u"trace", MAX_PATH, 1, u"/lib/x.so.trace"},
      {nullptr, u"x.so", u"trace", MAX_PATH, 1, u"x.so.trace"},
      {u"", u"x.so", u"trace", MAX_PATH, 1, u"x.so.trace"},
      {u"/lib", u"x.so", u"", MAX_PATH, 1, u"/lib/x.so"},
      {u"/lib", u"x.so", nullptr, MAX_PATH, 1, u"/lib/x.so"},
      {u"/lib", u"", u"trace", MAX_PATH, 0, u""},
      {u"/lib", nullptr, u"trace", MAX_PATH, 0, u""},
      {u"/lib", u"x.so", u"trace", 16, 1, u"/lib/x.so.trace"},  // exactly fits
      {u"/lib", u"x.so", u"trace", 15, 0, u""},
      {u"/lib", u"x.so", u"trace", 0, 0, u"?"},
  };
  for (const Case& c : cases) {
    char16_t dst[MAX_PATH];
    // The '?' shows whether BuildPath wrote anything.
    dst[0] = u'?';
    dst[1] = 0;
    EXPECT_EQ(BuildPath(dst, c.cch, c.dir, c.name, c.ext), c.result) << Utf16ToUtf8(c.path);
    EXPECT_EQ(std::u16string(dst), c.path);
  }
  EXPECT_EQ(BuildPath(nullptr, MAX_PATH, u"/lib", u"x", u"y"), 0);
}

namespace {
int AFunctionOfTheTestProgram() { return 1; }
}  // namespace

TEST(ModuleHelpers, NameAndDirectoryOfTheMainProgram) {
  const fs::path self = fs::canonical("/proc/self/exe");
  // The null handle and an address inside the program both resolve to the main executable. The
  // directory comes back with a trailing '/'.
  for (HMODULE module : {HMODULE(nullptr), reinterpret_cast<HMODULE>(&AFunctionOfTheTestProgram)}) {
    char16_t name[MAX_PATH];
    char16_t dir[MAX_PATH];
    ASSERT_EQ(GetModuleFileNameOnly(module, name), 1);
    ASSERT_EQ(GetModuleDirectory(module, dir), 1);
    EXPECT_EQ(Utf16ToUtf8(name), self.filename().string());
    EXPECT_EQ(Utf16ToUtf8(dir), self.parent_path().string() + "/");
  }
  EXPECT_EQ(GetModuleFileNameOnly(nullptr, nullptr), 0);
  EXPECT_EQ(GetModuleDirectory(nullptr, nullptr), 0);
}

TEST(ModuleHelpers, UnknownAddressGivesEmptyResult) {
  char16_t name[MAX_PATH] = u"junk";
  char16_t dir[MAX_PATH] = u"junk";
  // An address in no loaded module makes both lookups return 0 and set each buffer to an empty
  // string.
  const auto bogus = reinterpret_cast<HMODULE>(uintptr_t(16));
  EXPECT_EQ(GetModuleFileNameOnly(bogus, name), 0);
  EXPECT_EQ(GetModuleDirectory(bogus, dir), 0);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(dir[0], 0);
}

TEST_F(FileHelpersTest, ModulePathsTooLongForTheBufferAreRefused) {
  // A library loaded from a folder whose path exceeds MAX_PATH characters.
  void* original = dlopen("libz.so.1", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(original, nullptr) << dlerror();
  Dl_info zlib{};
  void* zlibVersion = dlsym(original, "zlibVersion");
  ASSERT_NE(zlibVersion, nullptr);
  ASSERT_NE(dladdr(zlibVersion, &zlib), 0);
  fs::path deep = dir_;
  while (deep.string().size() < MAX_PATH + 20) deep /= std::string(40, 'd');
  fs::create_directories(deep);
  const fs::path copy = deep / "libcopy.so";
  fs::copy_file(fs::canonical(zlib.dli_fname), copy);
  // Loading the copy by its own path maps it separately, and the symbol addresses differing proves
  // this.
  void* handle = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(handle, nullptr) << dlerror();
  void* inside = dlsym(handle, "zlibVersion");
  ASSERT_NE(inside, nullptr);
  ASSERT_NE(inside, zlibVersion) << "the copy is a module of its own";

  char16_t name[MAX_PATH] = u"junk";
  char16_t dir[MAX_PATH] = u"junk";
  // The path is too long for the buffer, so both lookups return 0 and leave empty strings rather
  // than cut paths.
  EXPECT_EQ(GetModuleFileNameOnly(static_cast<HMODULE>(inside), name), 0);
  EXPECT_EQ(GetModuleDirectory(static_cast<HMODULE>(inside), dir), 0);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(dir[0], 0);
  dlclose(handle);
  dlclose(original);
}

TEST(ZeroFill, ClearsOnlyValidRanges) {
  char bytes[4] = {1, 2, 3, 4};
  // Clears the first count bytes; a count of 0, a negative count and a null pointer change
  // nothing.
  ZeroFill(bytes, 2);
  EXPECT_EQ(bytes[1], 0);
  EXPECT_EQ(bytes[2], 3);
  ZeroFill(bytes, 0);
  ZeroFill(bytes, -5);
  ZeroFill(nullptr, 4);
  EXPECT_EQ(bytes[3], 4);
}
