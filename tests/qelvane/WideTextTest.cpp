/*
 * Checks the text conversions: UTF-8 and UTF-16 round trips, U+FFFD for malformed or unpaired
 * input, wide strings to UTF-16, encoding for a locale, and paths whose backslashes become
 * slashes.
 */
#include "NativePath.h"
#include "WideText.h"

#include <gtest/gtest.h>

namespace {

TEST(WideTextTest, Utf8AndUtf16RoundTrip) {
  // The characters take one to four UTF-8 bytes each, and the last non-ASCII one needs a surrogate
  // pair in UTF-16.
  const std::u16string text = u"A\u00e9\u20ac\U0001F600z";
  const std::string utf8 = "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80z";
  EXPECT_EQ(Utf16ToUtf8(text), utf8);
  EXPECT_EQ(Utf8ToUtf16(utf8), text);
}

TEST(WideTextTest, MalformedInputBecomesReplacement) {
  struct Case {
    std::string utf8;
    std::u16string utf16;
  };
  // Overlong, surrogate and out-of-range sequences give one U+FFFD per byte, but a truncated
  // sequence gives only one.
  const Case cases[] = {
      {"a\x80z", u"a\uFFFDz"},               // stray continuation byte
      {"a\xc3", u"a\uFFFD"},                 // truncated sequence
      {"\xc0\xaf", u"\uFFFD\uFFFD"},         // overlong slash
      {"\xed\xa0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xf4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xe2\x82z", u"\uFFFDz"},          // truncated in the middle of the text
      {"\xf0\x9f\x98", u"\uFFFD"},
  };
  for (const Case& c : cases) EXPECT_EQ(Utf8ToUtf16(c.utf8), c.utf16);
  // The literal is split so that "b" is not read as part of the hex escape.
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', 0xD800, u'b'}), "a\xef\xbf\xbd" "b");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{0xDC00}), "\xef\xbf\xbd");
}

TEST(WideTextTest, WideToUtf16BuildsSurrogatePairs) {
  EXPECT_EQ(WideToUtf16(L"x\U0001F600\u00e9"), u"x\U0001F600\u00e9");
  EXPECT_EQ(WideToUtf16(std::wstring{static_cast<wchar_t>(0x110000)}), u"\uFFFD");
}

TEST(WideTextTest, LocaleEncoding) {
  const std::u16string text = u"OK \u00e9\U0001F600";
  // The classic locale encodes neither non-ASCII character, and each becomes one '?', the
  // surrogate pair included.
  EXPECT_EQ(Utf16ToLocale(text, std::locale::classic()), "OK ??");
  EXPECT_EQ(Utf16ToLocale(text, std::locale("C.UTF-8")), "OK \xc3\xa9\xf0\x9f\x98\x80");
}

TEST(WideTextTest, NativePathUsesSlashes) {
  EXPECT_EQ(NativePath(u"/tmp/win\\twain_32\\Scanner\\scanner.ini").string(), "/tmp/win/twain_32/Scanner/scanner.ini");
  EXPECT_EQ(NativePath(u"/tmp/caf\u00e9").string(), "/tmp/caf\xc3\xa9");
}

}  // namespace
