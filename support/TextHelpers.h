// Text conversions between UTF-8, UTF-16 (char16_t, the library's text
// type) and wide (UTF-32 wchar_t, what the wide printf family takes).
#pragma once

#include <string>
#include <string_view>

#include "WinTypes.h"

// Decode len bytes of UTF-8 into at most `capacity` 16-bit units and return
// the number written (no terminator). Malformed sequences give "?",
// characters beyond the basic plane give the low 16 bits of their code
// point, and decoding stops when `out` is full.
int Utf8ToUtf16(char16_t* out, int capacity, const BYTE* in, int len);

// Strict conversions for the file-system edge and for messages: invalid
// input becomes U+FFFD; surrogate pairs are combined. A null text gives "".
std::string Utf16ToUtf8(const char16_t* text);
std::string Utf16ToUtf8(std::u16string_view text);
std::u16string Utf8ToUtf16String(std::string_view text);

// Whether text is well-formed UTF-8 (no overlong form, surrogate or code
// point beyond U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Appends bytes in the named character set (as iconv knows it) to out as
// UTF-16; false, out unchanged, when the set is unknown or the bytes do not
// convert.
bool ConvertToUtf16(const char* charset, std::string_view bytes, std::u16string& out);

// Wide copy of UTF-16 text, for "%ls" arguments of trace formats.
std::wstring Utf16ToWide(const char16_t* text);

// Length of a terminated UTF-16 text; 0 for null.
size_t Utf16Length(const char16_t* text);
