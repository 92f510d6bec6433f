/*
 * Encodes the UTF-16 path as UTF-8, then turns each back slash into a slash.
 */
#include "NativePath.h"

#include "WideText.h"

#include <algorithm>

std::filesystem::path NativePath(std::u16string_view windowsPath) {
  std::string path = Utf16ToUtf8(windowsPath);
  std::replace(path.begin(), path.end(), '\\', '/');
  return std::filesystem::path(path);
}
