/*
 * Converts between UTF-16, UTF-8, wide text and a locale's narrow encoding by passing through code
 * points. Each converter reads one code point at a time from its input and appends its encoding to
 * the output. The readers turn malformed input into U+FFFD, and the UTF-16 writer does the same
 * for values UTF-16 cannot hold.
 */
#include "WideText.h"

#include <cwchar>
#include <vector>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendUtf16(std::u16string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
  if (c < 0x10000) {
    out.push_back(static_cast<char16_t>(c));
  } else {
    // For U+1F600 the subtraction leaves 0xF600, giving 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200
    // = 0xDE00.
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  }
}

// Reads one code point at text[i] and advances i; a lone surrogate gives U+FFFD.
char32_t NextCodePoint(std::u16string_view text, size_t& i) {
  // A high surrogate pairs only with a low one directly after it, and then both units are
  // consumed.
  char32_t c = text[i++];
  if (IsHighSurrogate(c) && i < text.size() && IsLowSurrogate(text[i]))
    return 0x10000 + ((c - 0xD800) << 10) + (text[i++] - 0xDC00);
  // Any surrogate left here is unpaired and consumes only its own unit, so the next unit is
  // decoded on its own.
  if (IsHighSurrogate(c) || IsLowSurrogate(c)) return kReplacement;
  return c;
}

void AppendUtf8(std::string& out, char32_t c) {
  // Inputs come from NextCodePoint, so they are at most U+10FFFF and never surrogates. For
  // example, U+00E9 becomes C3 A9.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes one UTF-8 sequence at text[i] and advances i past it. A malformed
// sequence gives one U+FFFD for its longest valid beginning, or for a single
// byte that cannot begin one.
char32_t NextUtf8(std::string_view text, size_t& i) {
  unsigned char lead = static_cast<unsigned char>(text[i++]);
  if (lead < 0x80) return lead;
  int extra;
  char32_t c;
  // The second byte's range excludes overlong forms, surrogates and values
  // above U+10FFFF; later bytes are plain continuation bytes.
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    extra = 1, c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    // C0, C1, F5 to FF and stray continuation bytes fail at once and consume only that byte.
    return kReplacement;
  }
  for (int k = 0; k < extra; ++k, low = 0x80, high = 0xBF) {
    if (i >= text.size()) return kReplacement;
    unsigned char b = static_cast<unsigned char>(text[i]);
    // i is not advanced past a bad byte, so it is read again as a lead byte: E2 82 41 gives U+FFFD
    // and then 'A'.
    if (b < low || b > high) return kReplacement;
    c = (c << 6) | (b & 0x3F);
    ++i;
  }
  return c;
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
  std::u16string out;
  // Each UTF-8 byte yields at most one UTF-16 unit, so this reserve is an upper bound.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) AppendUtf16(out, NextUtf8(text, i));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) AppendUtf8(out, NextCodePoint(text, i));
  return out;
}

std::u16string WideToUtf16(std::wstring_view text) {
  std::u16string out;
  out.reserve(text.size());
  // Each wchar_t is taken as one code point; AppendUtf16 turns surrogates and values above
  // U+10FFFF into U+FFFD.
  for (wchar_t c : text) AppendUtf16(out, static_cast<char32_t>(c));
  return out;
}

std::string Utf16ToLocale(std::u16string_view text, const std::locale& locale) {
  using Codecvt = std::codecvt<wchar_t, char, std::mbstate_t>;
  const Codecvt& codecvt = std::use_facet<Codecvt>(locale);
  // Room for the longest sequence the facet can produce for one character.
  std::vector<char> bytes(static_cast<size_t>(codecvt.max_length()) + 1);
  std::string out;
  out.reserve(text.size());
  std::mbstate_t state{};
  for (size_t i = 0; i < text.size();) {
    wchar_t c = static_cast<wchar_t>(NextCodePoint(text, i));
    const wchar_t* nextIn = nullptr;
    char* nextOut = nullptr;
    // The state is saved before each character and restored on failure, so a rejected character
    // leaves no partial shift state. Any result other than ok with the character fully consumed,
    // noconv included, gives '?'.
    std::mbstate_t before = state;
    auto result = codecvt.out(state, &c, &c + 1, nextIn, bytes.data(), bytes.data() + bytes.size(), nextOut);
    if (result == Codecvt::ok && nextIn == &c + 1) {
      out.append(bytes.data(), nextOut);
    } else {
      state = before;
      out.push_back('?');
    }
  }
  return out;
}
