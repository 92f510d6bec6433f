#pragma once

#include <string>
#include <string_view>

namespace Telvanic {

// Wide diagnostics on standard output: texts are formatted with wide printf
// formats (wide strings as %ls) and written as UTF-8, so that they mix with
// the narrow lines on the same byte-oriented stream.
class ConsoleText {
public:
    static void PrintWide(const wchar_t* format, ...);

    // UTF-16 text as wchar_t text for %ls; unpaired surrogates become U+FFFD.
    static std::wstring Wide(std::u16string_view text);
    // A null text reads "(null)", as printf shows a null string.
    static std::wstring Wide(const char16_t* text);

private:
    static std::string Utf8(std::wstring_view text);
};

} // namespace Telvanic
