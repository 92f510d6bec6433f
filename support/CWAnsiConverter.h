// The library's one converter to the "ANSI" code page, Windows-1252: one
// byte per character; characters without a mapping become the default
// character that the caller names.
#pragma once

#include <string>
#include <string_view>

class CWAnsiConverter {
 public:
  // The Windows-1252 byte for a Unicode code point, or defaultChar.
  static char FromCodePoint(char32_t c, char defaultChar);

  // Convert n UTF-16 units (a surrogate pair is one character, a lone
  // surrogate has no mapping) into at most outCapacity bytes; returns the
  // number of bytes written.
  static int FromUtf16(const char16_t* in, int n, char* out, int outCapacity, char defaultChar);

  // Convert n wide (UTF-32) characters into at most outCapacity bytes.
  static int FromWide(const wchar_t* in, int n, char* out, int outCapacity, char defaultChar);

  static std::string FromUtf16(std::u16string_view text, char defaultChar);
};
