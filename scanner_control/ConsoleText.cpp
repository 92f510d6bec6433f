/*
 * Formats wide text and writes it to standard output as UTF-8, and turns UTF-16 text into one
 * wchar_t per code point for %ls. In both directions, unpaired surrogates become U+FFFD.
 */
#include "ConsoleText.h"

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <vector>

namespace Telvanic {

namespace {

// Longest wide text formatted; a format that still fails at this size is
// broken rather than long.
constexpr size_t kMaxFormattedUnits = size_t{1} << 20;

constexpr char32_t kReplacement = 0xFFFD;

bool IsSurrogate(char32_t c)
{
    return c >= 0xD800 && c <= 0xDFFF;
}

} // namespace

void ConsoleText::PrintWide(const wchar_t* format, ...)
{
    std::vector<wchar_t> buffer(128);
    for (;;) {
        va_list args;
        va_start(args, format);
        // va_start runs again on each try because vswprintf consumes the list.
        int written = std::vswprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        if (written >= 0) {
            std::string text = Utf8(std::wstring_view(buffer.data(), static_cast<size_t>(written)));
            std::fwrite(text.data(), 1, text.size(), stdout);
            return;
        }
        // vswprintf only says that the text did not fit.
        if (buffer.size() >= kMaxFormattedUnits)
            return;
        // Sizes go 128, 256 and so on up to 1 << 20 units. A format that still fails at that size
        // prints nothing.
        buffer.resize(buffer.size() * 2);
    }
}

std::wstring ConsoleText::Wide(std::u16string_view text)
{
    std::wstring wide;
    wide.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // D83D followed by DE00 combine to 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the
        // second unit is skipped.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (IsSurrogate(c)) {
            c = kReplacement;
        }
        wide.push_back(static_cast<wchar_t>(c));
    }
    return wide;
}

std::wstring ConsoleText::Wide(const char16_t* text)
{
    return text == nullptr ? std::wstring(L"(null)") : Wide(std::u16string_view(text));
}

std::string ConsoleText::Utf8(std::wstring_view text)
{
    std::string utf8;
    utf8.reserve(text.size());
    for (wchar_t unit : text) {
        auto c = static_cast<char32_t>(unit);
        // Surrogates and values above U+10FFFF become U+FFFD before encoding. For example, U+20AC
        // gives E2 82 AC.
        if (c > 0x10FFFF || IsSurrogate(c))
            c = kReplacement;
        if (c < 0x80) {
            utf8.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            utf8.push_back(static_cast<char>(0xC0 | (c >> 6)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            utf8.push_back(static_cast<char>(0xE0 | (c >> 12)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            utf8.push_back(static_cast<char>(0xF0 | (c >> 18)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            utf8.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return utf8;
}

} // namespace Telvanic
