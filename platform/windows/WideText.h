// Conversions between the program's UTF-16 text and the encodings met at its
// edges: UTF-8 command lines and files, UTF-32 wide-stream text, and the
// console encoding of a locale. Malformed input becomes U+FFFD.
#pragma once

#include <locale>
#include <string>
#include <string_view>

std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string WideToUtf16(std::wstring_view text);
// Encodes text with the locale's wide-to-narrow conversion; a character that
// the locale cannot represent becomes '?'.
std::string Utf16ToLocale(std::u16string_view text, const std::locale& locale);
