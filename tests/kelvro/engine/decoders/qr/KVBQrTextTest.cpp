// The text of a QR Code symbol's bytes: byte segments read as ISO 8859-1
// unless they are UTF-8 or show Shift JIS clearly, kanji segments as Shift
// JIS.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KVBQrText.h"

namespace {

constexpr int kByte = 4;
constexpr int kKanji = 8;

struct TextCase {
  const char* name;
  std::string bytes;
  std::vector<SKVBQrSegment> segments;  // empty: the bytes are one byte segment
  std::u16string text;
};

std::u16string Text(const TextCase& c) {
  return QrSymbolText(reinterpret_cast<const BYTE*>(c.bytes.data()), unsigned(c.bytes.size()),
                      c.segments);
}

TEST(KVBQrText, ByteSegmentsReadAsLatin1UnlessUtf8OrClearlyShiftJis) {
  // 日本語の点 in Shift JIS.
  const std::string japanese = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x93\x5F";
  const TextCase cases[] = {
      // Latin-1 words whose accented letters Shift JIS would take as the
      // lead byte of a kanji (0xE9 't'), a half-width katakana (0xC0) or a
      // user-defined character (0xF1 'o').
      {"D\\xE9tail", "D\xE9tail", {}, u"D\u00E9tail"},
      {"\\xC0 la carte", "\xC0 la carte", {}, u"\u00C0 la carte"},
      {"Ni\\xF1o", "Ni\xF1o", {}, u"Ni\u00F1o"},
      {"two accented letters before ASCII", "caf\xE9s et cr\xEApes", {},
       u"caf\u00E9s et cr\u00EApes"},
      {"Gr\\xFC\\xDFe", "Gr\xFC\xDF" "e", {}, u"Gr\u00FC\u00DFe"},
      {"an accent last", "caf\xE9", {}, u"caf\u00E9"},
      {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", {}, u"Gr\u00FC\u00DFe \u20AC"},
      {"ASCII", "No. 12", {}, u"No. 12"},
      // Shift JIS: kanji and kana, alone or beside ASCII.
      {"Shift JIS beside ASCII", japanese + " \\ 1", {}, u"\u65E5\u672C\u8A9E\u306E\u70B9 \\ 1"},
      {"one kanji, trail byte ASCII, lead a C1 control in Latin-1", "\x96\x7B", {}, u"\u672C"},
      {"one hiragana", "\x82\xCC", {}, u"\u306E"},
      // In a symbol that carries a kanji segment, byte segments that convert
      // as Shift JIS are Shift JIS.
      {"a byte segment beside a kanji segment", "D\xE9t\x93\x5F", {{kByte, 0, 3}, {kKanji, 3, 2}},
       u"D\u9A01\u70B9"},
      {"the byte segment alone", "D\xE9t", {{kByte, 0, 3}}, u"D\u00E9t"},
      // A kanji segment is Shift JIS whatever its bytes.
      {"kanji segment", japanese, {{kKanji, 0, unsigned(japanese.size())}},
       u"\u65E5\u672C\u8A9E\u306E\u70B9"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Text(c), c.text);
  }
}

}  // namespace
