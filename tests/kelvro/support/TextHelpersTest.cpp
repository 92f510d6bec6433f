/*
 * Tests the text helpers: the lenient decoder Utf8ToUtf16, the strict UTF-16 and UTF-8 conversions
 * and validation, iconv-based charset conversion, the Windows-1252 converter and fixed-point
 * trigonometry. The two decoding paths differ. Utf8ToUtf16 writes '?' for bad input and accepts
 * overlong forms, while Utf8ToUtf16String replaces each bad byte with U+FFFD.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "AngleHelpers.h"
#include "CWAnsiConverter.h"
#include "TextHelpers.h"

namespace {

// Fills four units past the capacity with '#' and checks that only the n reported units changed.
// The capacity defaults to the byte count, enough for these inputs, which yield at most one unit
// per byte.
std::u16string Decode(const std::vector<BYTE>& bytes, int capacity = -1) {
  if (capacity < 0) capacity = static_cast<int>(bytes.size());
  std::u16string out(static_cast<size_t>(capacity) + 4, u'#');
  const int n = Utf8ToUtf16(out.data(), capacity, bytes.data(), static_cast<int>(bytes.size()));
  EXPECT_EQ(out.substr(static_cast<size_t>(n)), std::u16string(static_cast<size_t>(capacity - n) + 4, u'#'))
      << "nothing written past the units reported";
  return out.substr(0, static_cast<size_t>(n));
}

}  // namespace

TEST(Utf8ToUtf16, DecoderTable) {
  struct Case {
    std::vector<BYTE> in;
    std::u16string out;
  };
  // A four-byte sequence yields one unit holding only the low 16 bits, so U+1F600 comes out as
  // U+F600. A lead byte cut off by another lead is dropped without a '?'.
  const Case cases[] = {
      {{0x41, 0xC3, 0xA9}, u"A\u00e9"},
      {{0xC3, 0x41}, u"?A"},
      {{0xA9}, u"?"},
      {{0xC3}, u"?"},
      {{0xE2, 0x82}, u"?"},
      {{0xE2, 0x82, 0xAC}, u"\u20ac"},
      {{0xF0, 0x9F, 0x98, 0x80}, u"\uf600"},
      {{0xF8, 0x41}, u"?A"},
      {{0xC3, 0xE2, 0x82, 0xAC}, u"\u20ac"},  // a pending sequence is dropped
      {{0xC0, 0x80}, std::u16string(1, u'\0')},  // overlong forms accepted
      {{}, u""},
  };
  for (const Case& c : cases) EXPECT_EQ(Decode(c.in), c.out);
}

TEST(Utf8ToUtf16, HonoursCapacity) {
  const std::vector<BYTE> text = {'a', 'b', 'c', 0xC3, 0xA9, 'd'};
  EXPECT_EQ(Decode(text, 2), u"ab");
  EXPECT_EQ(Decode(text, 4), u"abc\u00e9");
  EXPECT_EQ(Decode(text, 0), u"");
  // Capacity 2 stops after "ab", and a capacity of 0 also suppresses the '?' for a cut-short
  // sequence.
  EXPECT_EQ(Decode({0xE2, 0x82}, 0), u"") << "the trailing mark also respects it";
  EXPECT_EQ(Utf8ToUtf16(nullptr, 5, text.data(), 6), 0);
}

TEST(TextConversion, Utf16AndUtf8RoundTrip) {
  const std::u16string text = u"a\u00e9\u20ac\U0001F600z";
  const std::string utf8 = "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";
  EXPECT_EQ(Utf16ToUtf8(text.c_str()), utf8);
  EXPECT_EQ(Utf8ToUtf16String(utf8), text);
  EXPECT_EQ(Utf16ToUtf8(static_cast<const char16_t*>(nullptr)), "");
  EXPECT_EQ(Utf16ToWide(text.c_str()), L"a\u00e9\u20ac\U0001F600z");

  // Invalid input becomes U+FFFD.
  EXPECT_EQ(Utf16ToUtf8(std::u16string_view(u"\xd800x", 2)), "\xef\xbf\xbdx");
  // Each byte of a bad sequence gets its own U+FFFD: one for the lone lead, three for the
  // surrogate's encoding, two for the overlong zero.
  EXPECT_EQ(Utf8ToUtf16String("\xc3x\xed\xa0\x80\xc0\x80"), u"\ufffdx\ufffd\ufffd\ufffd\ufffd\ufffd");
  EXPECT_EQ(Utf16Length(nullptr), 0u);
}

TEST(TextConversion, WellFormedUtf8) {
  const std::pair<std::string, bool> cases[] = {
      {"", true},
      {"plain ASCII", true},
      {"a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80", true},
      {"\xef\xbf\xbd", true},         // U+FFFD itself
      {"\xc3", false},                 // cut short
      {"\xc3x", false},                // continuation missing
      {"\xa9", false},                 // continuation without a lead
      {"\xc0\x80", false},             // overlong
      {"\xed\xa0\x80", false},         // surrogate
      {"\xf4\x90\x80\x80", false},     // beyond U+10FFFF
      {"\x93\x5f\x96\x7b", false},     // Shift JIS
  };
  for (const auto& [text, valid] : cases) {
    EXPECT_EQ(IsValidUtf8(text), valid) << text;
  }
}

TEST(TextConversion, CharacterSetsThroughIconv) {
  std::u16string out = u">";
  // ConvertToUtf16 appends to out. A failed conversion, from an incomplete sequence or an unknown
  // charset, leaves out as it was.
  EXPECT_TRUE(ConvertToUtf16("CP932", "\x93\x5f\x96\x7b\\~", out));
  EXPECT_EQ(out, u">\u70b9\u672c\\~");
  EXPECT_TRUE(ConvertToUtf16("ISO-8859-1", "\xe9", out));
  EXPECT_EQ(out, u">\u70b9\u672c\\~\u00e9");
  // A lead byte without its trail, and an unknown set: out unchanged.
  EXPECT_FALSE(ConvertToUtf16("CP932", "a\x93", out));
  EXPECT_FALSE(ConvertToUtf16("NO-SUCH-SET", "a", out));
  EXPECT_EQ(out, u">\u70b9\u672c\\~\u00e9");
}

TEST(CWAnsiConverter, Windows1252Table) {
  struct Case {
    std::u16string in;
    std::string out;
  };
  // A character with no Windows-1252 byte becomes the replacement. A surrogate pair yields one
  // replacement, and each lone surrogate yields one.
  const Case cases[] = {
      {u"plain ASCII", "plain ASCII"},
      {u"\u00e9\u00ff\u00a0", "\xe9\xff\xa0"},
      {u"\u20ac\u201a\u0192\u2122\u0178\u017e", "\x80\x82\x83\x99\x9f\x9e"},
      {u"\u0081\u008d\u008f\u0090\u009d", "\x81\x8d\x8f\x90\x9d"},
      {u"\u0080\u0100\u4e2d", "???"},
      {u"a\U0001F600b", "a?b"},
      {std::u16string(u"\xdc00\xd800", 2), "??"},
  };
  for (const Case& c : cases) EXPECT_EQ(CWAnsiConverter::FromUtf16(c.in, '?'), c.out);

  char out[3];
  // The buffer form writes at most the buffer's size, with no terminator, and returns the number
  // of bytes written.
  EXPECT_EQ(CWAnsiConverter::FromUtf16(u"abcdef", 6, out, 3, '?'), 3);
  EXPECT_EQ(CWAnsiConverter::FromWide(L"x\u0100\u20ac", 3, out, 3, ' '), 3);
  EXPECT_EQ(std::string(out, 3), "x \x80");
}

TEST(AngleHelpers, FixedPointTable) {
  // Results are scaled by 2^bits: cos 0 with 10 bits gives 1024, but tan 45, sin -30 and sin 30
  // come out one short of the exact value in magnitude. Tangents of angles beyond ±45 degrees, and
  // NaN, give 0.
  EXPECT_EQ(FixedTanDeg(45.0, 10), 1023);
  EXPECT_EQ(FixedTanDeg(-45.0, 10), -1023);
  EXPECT_EQ(FixedTanDeg(45.5, 10), 0);
  EXPECT_EQ(FixedTanDeg(-45.5, 10), 0);
  EXPECT_EQ(FixedTanDeg(std::nan(""), 10), 0);
  EXPECT_EQ(FixedTanDeg(0.0, 10), 0);
  EXPECT_EQ(FixedCosDeg(0, 10), 1024);
  EXPECT_EQ(FixedSinDeg(-30, 10), -511);
  EXPECT_EQ(FixedSinDeg(30, 16), 32767);
  EXPECT_EQ(FixedCosDeg(90, 10), 0);
  EXPECT_EQ(FixedCosDeg(180, 10), -1024);
}
