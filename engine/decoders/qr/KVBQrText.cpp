#include "KVBQrText.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "TextHelpers.h"

namespace {

constexpr int kModeByte = 4;
constexpr int kModeKanji = 8;

// Shift JIS as Windows and most writers of such symbols produce it: its
// single bytes below 0x80 are ASCII.
constexpr const char* kShiftJis = "CP932";

// A lead byte of a double-byte character of JIS X 0208 in Shift JIS: rows
// of symbols and kana (0x81-0x84) and of kanji (0x88-0x9F, 0xE0-0xEA); the
// vendor and user-defined rows are left out.
bool IsJisLead(uint8_t b) {
  return (b >= 0x81 && b <= 0x84) || (b >= 0x88 && b <= 0x9F) || (b >= 0xE0 && b <= 0xEA);
}

bool IsShiftJisTrail(uint8_t b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Bytes that only Shift JIS explains: every byte above 0x7F belongs to a
// double-byte character of JIS X 0208, and at least one of them is a pair
// that an ISO 8859-1 letter followed by an ASCII character cannot make (a
// lead byte that is a C1 control in ISO 8859-1, or a trail byte above 0x7F).
// "D\xE9tail" has one pair, 0xE9 't', and so stays ISO 8859-1.
bool IsClearlyShiftJis(std::string_view bytes) {
  bool telling = false;
  for (size_t k = 0; k < bytes.size(); ++k) {
    const uint8_t lead = uint8_t(bytes[k]);
    if (lead < 0x80) {
      continue;
    }
    if (!IsJisLead(lead) || k + 1 == bytes.size() || !IsShiftJisTrail(uint8_t(bytes[k + 1]))) {
      return false;
    }
    const uint8_t trail = uint8_t(bytes[++k]);
    telling = telling || lead < 0xA0 || trail >= 0x80;
  }
  return telling;
}

// A byte segment: UTF-8 where it is well-formed UTF-8; Shift JIS where the
// bytes convert as such and either the symbol carries kanji segments or the
// bytes show it clearly; else ISO 8859-1, the symbology's default.
void AppendByteSegment(std::string_view bytes, bool kanjiSymbol, std::u16string& out) {
  if (IsValidUtf8(bytes)) {
    // Well-formed UTF-8 reads as it always has: through the library's
    // UTF-8 decoder.
    std::u16string units(bytes.size(), u'\0');
    const int n = Utf8ToUtf16(units.data(), int(units.size()),
                              reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
    out.append(units.data(), size_t(n));
    return;
  }
  if ((kanjiSymbol || IsClearlyShiftJis(bytes)) && ConvertToUtf16(kShiftJis, bytes, out)) {
    return;
  }
  for (const char b : bytes) {
    out.push_back(char16_t(uint8_t(b)));  // ISO 8859-1
  }
}

void AppendKanjiSegment(std::string_view bytes, std::u16string& out) {
  if (ConvertToUtf16(kShiftJis, bytes, out)) {
    return;
  }
  // Some code has no character: convert character by character.
  for (size_t k = 0; k + 1 < bytes.size(); k += 2) {
    if (!ConvertToUtf16(kShiftJis, bytes.substr(k, 2), out)) {
      out.push_back(u'\uFFFD');
    }
  }
}

void AppendSegment(int mode, std::string_view bytes, bool kanjiSymbol, std::u16string& out) {
  if (mode == kModeKanji) {
    AppendKanjiSegment(bytes, out);
  } else if (mode == kModeByte) {
    AppendByteSegment(bytes, kanjiSymbol, out);
  } else {
    for (const char b : bytes) {
      out.push_back(char16_t(uint8_t(b)));  // digits and the alphanumeric set
    }
  }
}

}  // namespace

std::u16string QrSymbolText(const BYTE* bytes, unsigned n,
                            const std::vector<SKVBQrSegment>& segments) {
  std::u16string text;
  if (bytes == nullptr) {
    return text;
  }
  const std::string_view all(reinterpret_cast<const char*>(bytes), n);
  const bool kanjiSymbol = std::any_of(segments.begin(), segments.end(),
                                       [](const SKVBQrSegment& s) { return s.mode == kModeKanji; });
  unsigned at = 0;
  for (const SKVBQrSegment& s : segments) {
    if (s.start < at || s.start > n || s.length > n - s.start) {
      continue;  // not a segment of these bytes
    }
    if (s.start > at) {
      AppendSegment(kModeByte, all.substr(at, s.start - at), kanjiSymbol, text);
    }
    AppendSegment(s.mode, all.substr(s.start, s.length), kanjiSymbol, text);
    at = s.start + s.length;
  }
  if (at < n) {
    AppendSegment(kModeByte, all.substr(at), kanjiSymbol, text);
  }
  return text;
}
