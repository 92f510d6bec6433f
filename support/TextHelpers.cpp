/*
 * Converts text between UTF-8, UTF-16 and wide strings. The strict conversions are loops over
 * three one-code-point helpers: NextUtf16 and NextUtf8 decode at an index they advance, PutUtf8
 * encodes, and invalid input becomes U+FFFD. Utf8ToUtf16 is a separate lenient decoder into a
 * fixed buffer, and ConvertToUtf16 hands other character sets to iconv.
 */
#include "TextHelpers.h"

#include <iconv.h>

#include <cstdint>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Read one code point from UTF-16, combining surrogate pairs.
char32_t NextUtf16(std::u16string_view text, size_t& i) {
  const char16_t u = text[i++];
  // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600. A lone high surrogate consumes only itself.
  if (u >= 0xD800 && u <= 0xDBFF) {
    if (i < text.size() && text[i] >= 0xDC00 && text[i] <= 0xDFFF)
      return 0x10000 + ((char32_t(u) - 0xD800) << 10) + (text[i++] - 0xDC00);
    return kReplacement;
  }
  if (u >= 0xDC00 && u <= 0xDFFF) return kReplacement;
  return u;
}

void PutUtf8(std::string& out, char32_t c) {
  // The byte count follows the code point's range; U+00E9 gives 0xC0 | 3 = C3, then 0x80 | 0x29 =
  // A9.
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Read one code point from UTF-8; malformed, overlong and surrogate
// sequences give the replacement character and consume one byte.
char32_t NextUtf8(std::string_view text, size_t& i) {
  const auto lead = static_cast<unsigned char>(text[i]);
  int extra;
  char32_t c;
  char32_t minimum;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // C0 and C1 could only start overlong forms, and F5 and above only values past U+10FFFF, so
    // none of them is taken as a lead.
    extra = 1, c = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    extra = 2, c = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    extra = 3, c = lead & 0x07, minimum = 0x10000;
  } else {
    ++i;
    return kReplacement;
  }
  // i is still at the lead, so fewer than extra bytes after it means the sequence is cut off.
  if (text.size() - i <= size_t(extra)) {
    ++i;
    return kReplacement;
  }
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(text[i + k]);
    if ((b & 0xC0) != 0x80) {
      ++i;
      return kReplacement;
    }
    c = (c << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms: E0 80 80 decodes to 0, below 0x800. Only the lead is
  // consumed, so the bytes after it are read again.
  if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
    ++i;
    return kReplacement;
  }
  i += extra + 1;
  return c;
}

}  // namespace

int Utf8ToUtf16(char16_t* out, int capacity, const BYTE* in, int len) {
  if (out == nullptr || in == nullptr) return 0;
  int written = 0;
  int pending = 0;
  char16_t acc = 0;
  // put drops units once the buffer is full, so capacity 0 writes nothing.
  auto put = [&](char16_t unit) {
    if (written < capacity) out[written++] = unit;
  };
  for (int i = 0; i < len && written < capacity; ++i) {
    const BYTE b = in[i];
    if (b < 0x80) {
      if (pending > 0) put(u'?');
      pending = 0;
      put(b);
    } else if (b < 0xC0) {
      if (pending > 0) {
        // acc holds 16 bits, so a four-byte sequence keeps only the low 16 bits of its code point.
        acc = static_cast<char16_t>(((acc << 6) & 0xFFFF) | (b & 0x3F));
        if (--pending == 0) put(acc);
      } else {
        put(u'?');
      }
    } else if (b < 0xE0) {
      pending = 1, acc = b & 0x1F;
    } else if (b < 0xF0) {
      pending = 2, acc = b & 0x0F;
    } else if (b < 0xF8) {
      pending = 3, acc = b & 0x07;
    } else {
      put(u'?');
      pending = 0;
    }
  }
  // A sequence still waiting for continuation bytes at the end gives one '?'.
  if (pending > 0) put(u'?');
  return written;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) PutUtf8(out, NextUtf16(text, i));
  return out;
}

std::string Utf16ToUtf8(const char16_t* text) {
  return text ? Utf16ToUtf8(std::u16string_view(text)) : std::string();
}

std::u16string Utf8ToUtf16String(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    const char32_t c = NextUtf8(text, i);
    // Code points above the basic plane split into a surrogate pair; 0x1F600 gives D83D DE00.
    if (c >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    const size_t at = i;
    // A malformed sequence gives the replacement character for one byte; a
    // well-formed U+FFFD takes three.
    if (NextUtf8(text, i) == kReplacement && i - at == 1) return false;
  }
  return true;
}

bool ConvertToUtf16(const char* charset, std::string_view bytes, std::u16string& out) {
  iconv_t cd = iconv_open("UTF-16LE", charset);
  if (cd == iconv_t(-1)) return false;
  std::string in(bytes);
  std::string buffer(4 * in.size() + 8, '\0');
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = buffer.data();
  size_t dstLeft = buffer.size();
  const size_t done = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // Running out of output room or stopping at a bad byte leaves done at -1 or srcLeft above 0. out
  // is appended only after both checks pass, so it stays unchanged on failure.
  if (done == size_t(-1) || srcLeft != 0) return false;
  const size_t units = (buffer.size() - dstLeft) / 2;
  for (size_t k = 0; k < units; ++k) {
    // Units are built from the low byte then the high byte, matching UTF-16LE whatever the host's
    // byte order.
    out.push_back(char16_t(uint8_t(buffer[2 * k]) | uint8_t(buffer[2 * k + 1]) << 8));
  }
  return true;
}

std::wstring Utf16ToWide(const char16_t* text) {
  std::wstring out;
  if (text == nullptr) return out;
  const std::u16string_view view(text);
  // NextUtf16 combines pairs, so each wchar_t holds a whole code point.
  for (size_t i = 0; i < view.size();) out += static_cast<wchar_t>(NextUtf16(view, i));
  return out;
}

size_t Utf16Length(const char16_t* text) {
  return text ? std::char_traits<char16_t>::length(text) : 0;
}
