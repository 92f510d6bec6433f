/*
 * Wraps file-system calls for UTF-16 paths, turning each path into UTF-8 at the call, and builds
 * paths into fixed buffers. Every buffer result goes through CopyBounded, which empties the buffer
 * when the text and its terminator do not fit, so a failure leaves an empty string behind.
 */
#include "FileHelpers.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "KernelFile.h"
#include "ModulePath.h"
#include "TextHelpers.h"

namespace {

constexpr char16_t kSeparator = u'/';

// Copy text with its terminator into a buffer of `capacity` characters;
// false, leaving the buffer empty, when it does not fit.
bool CopyBounded(char16_t* dst, int capacity, std::u16string_view text) {
  if (capacity < 1) return false;
  // The terminator needs one more slot: with capacity 4, "abc" fits and "abcd" is refused.
  if (text.size() >= static_cast<size_t>(capacity)) {
    dst[0] = 0;
    return false;
  }
  text.copy(dst, text.size());
  dst[text.size()] = 0;
  return true;
}

// The module's path if it fits a path buffer; empty otherwise.
std::u16string ModulePath16(HMODULE module) {
  std::string path;
  if (!GetModulePath(module, path)) return {};
  std::u16string path16 = Utf8ToUtf16String(path);
  // A path of MAX_PATH units or more becomes empty, which the callers report as failure.
  if (path16.size() >= static_cast<size_t>(MAX_PATH)) return {};
  return path16;
}

}  // namespace

int ReadFileToBlock(const char16_t* path, CWBlock* out) {
  if (path == nullptr || out == nullptr) return -1;
  KernelFile file;
  if (const int error = file.OpenRead(Utf16ToUtf8(path))) return error;
  uint64_t size = 0;
  if (const int error = file.Size(size)) return error;
  // Returning before SetSize keeps an empty file from touching the block.
  if (size == 0) return 0;
  // SetSize takes an unsigned size, so larger files are refused rather than truncated.
  if (size > UINT32_MAX) return EFBIG;
  if (!out->SetSize(static_cast<unsigned>(size))) return ENOMEM;
  return file.ReadExact(out->GetData(), static_cast<size_t>(size));
}

DWORD FileSizeOf(const char16_t* path) {
  if (path == nullptr) return 0;
  PathInfo info;
  if (StatPath(Utf16ToUtf8(path), info) != 0 || info.isDirectory) return 0;
  return static_cast<DWORD>(info.size);
}

int FileExists(const char16_t* path) {
  if (path == nullptr || path[0] == 0) return 0;
  PathInfo info;
  return StatPath(Utf16ToUtf8(path), info) == 0 ? 1 : 0;
}

int GetModuleFileNameOnly(HMODULE module, char16_t* dst) {
  if (dst == nullptr) return 0;
  dst[0] = 0;
  const std::u16string path = ModulePath16(module);
  if (path.empty()) return 0;
  const size_t slash = path.rfind(kSeparator);
  // Without a separator rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken.
  return CopyBounded(dst, MAX_PATH, std::u16string_view(path).substr(slash + 1)) ? 1 : 0;
}

int GetModuleDirectory(HMODULE module, char16_t* dst) {
  if (dst == nullptr) return 0;
  dst[0] = 0;
  const std::u16string path = ModulePath16(module);
  const size_t slash = path.rfind(kSeparator);
  // An empty path also lands here, since rfind finds nothing in it.
  if (slash == std::u16string::npos) return 0;
  return CopyBounded(dst, MAX_PATH, std::u16string_view(path).substr(0, slash + 1)) ? 1 : 0;
}

int BuildPath(char16_t* dst, int cch, const char16_t* dir, const char16_t* name,
              const char16_t* ext) {
  if (dst == nullptr || cch < 1) return 0;
  dst[0] = 0;
  if (name == nullptr || name[0] == 0) return 0;
  std::u16string path;
  if (dir != nullptr && dir[0] != 0) {
    path = dir;
    // dir is not empty here, so back() is valid; dir "/x", name "f" and ext "txt" give "/x/f.txt",
    // which needs cch of at least 9.
    if (path.back() != kSeparator) path += kSeparator;
  }
  path += name;
  if (ext != nullptr && ext[0] != 0) {
    path += u'.';
    path += ext;
  }
  return CopyBounded(dst, cch, path) ? 1 : 0;
}

void ZeroFill(void* p, int n) {
  if (p != nullptr && n > 0) std::memset(p, 0, static_cast<size_t>(n));
}
