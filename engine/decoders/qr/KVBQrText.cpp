#include "KVBQrText.h"

#include <algorithm>
#include <string_view>

#include "TextHelpers.h"

namespace {

constexpr int kModeByte = 4;
constexpr int kModeKanji = 8;

// Shift JIS as Windows and most writers of such symbols produce it: its
// single bytes below 0x80 are ASCII.
constexpr const char* kShiftJis = "CP932";

void AppendByteSegment(std::string_view bytes, std::u16string& out) {
  if (IsValidUtf8(bytes)) {
    // Well-formed UTF-8 reads as it always has: through the library's
    // UTF-8 decoder.
    std::u16string units(bytes.size(), u'\0');
    const int n = Utf8ToUtf16(units.data(), int(units.size()),
                              reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size()));
    out.append(units.data(), size_t(n));
    return;
  }
  if (ConvertToUtf16(kShiftJis, bytes, out)) {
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

void AppendSegment(int mode, std::string_view bytes, std::u16string& out) {
  if (mode == kModeKanji) {
    AppendKanjiSegment(bytes, out);
  } else if (mode == kModeByte) {
    AppendByteSegment(bytes, out);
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
  unsigned at = 0;
  for (const SKVBQrSegment& s : segments) {
    if (s.start < at || s.start > n || s.length > n - s.start) {
      continue;  // not a segment of these bytes
    }
    if (s.start > at) {
      AppendSegment(kModeByte, all.substr(at, s.start - at), text);
    }
    AppendSegment(s.mode, all.substr(s.start, s.length), text);
    at = s.start + s.length;
  }
  if (at < n) {
    AppendSegment(kModeByte, all.substr(at), text);
  }
  return text;
}
