/*
 * Maps Unicode to Windows-1252 one character at a time: code points equal to their byte pass
 * straight through, those of 0x80 .. 0x9F are looked up in the table, and the UTF-16 and wide
 * forms decide what counts as one character.
 */
#include "CWAnsiConverter.h"

namespace {

// Unicode characters of the bytes 0x80 .. 0x9F. The five bytes that
// Windows-1252 leaves unassigned map to the C1 controls of the same value,
// as the Windows tables do.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

char CWAnsiConverter::FromCodePoint(char32_t c, char defaultChar) {
  // Below 0x80, and from 0xA0 to 0xFF, the code page agrees with Unicode.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<char>(c);
  // A linear search where the index is the byte's offset from 0x80, so U+2122 at index 25 gives
  // 0x99.
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == c) return static_cast<char>(0x80 + i);
  return defaultChar;
}

int CWAnsiConverter::FromUtf16(const char16_t* in, int n, char* out, int outCapacity,
                               char defaultChar) {
  if (in == nullptr || out == nullptr) return 0;
  int written = 0;
  for (int i = 0; i < n && written < outCapacity; ++i) {
    const char16_t u = in[i];
    // A high surrogate that is the last unit has no partner, so it falls to the lone-surrogate
    // case.
    if (IsHighSurrogate(u) && i + 1 < n && IsLowSurrogate(in[i + 1])) {
      ++i;  // a character outside the basic plane: never mapped
      out[written++] = defaultChar;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      out[written++] = defaultChar;
    } else {
      out[written++] = FromCodePoint(u, defaultChar);
    }
  }
  return written;
}

int CWAnsiConverter::FromWide(const wchar_t* in, int n, char* out, int outCapacity,
                              char defaultChar) {
  if (in == nullptr || out == nullptr) return 0;
  int written = 0;
  for (int i = 0; i < n && written < outCapacity; ++i)
    out[written++] = FromCodePoint(static_cast<char32_t>(in[i]), defaultChar);
  return written;
}

std::string CWAnsiConverter::FromUtf16(std::u16string_view text, char defaultChar) {
  // Each unit or pair yields at most one byte, so the unit count is always enough room.
  std::string out(text.size(), '\0');
  const int n = FromUtf16(text.data(), static_cast<int>(text.size()), out.data(),
                          static_cast<int>(out.size()), defaultChar);
  // Trims the bytes that pairs left unused: "a" plus a pair is three units but two bytes.
  out.resize(static_cast<size_t>(n));
  return out;
}
