// QR Code symbols that qrencode draws while the tests run, read end to end
// by the reader's process step: the text of kanji, Shift JIS, UTF-8 and ISO
// 8859-1 content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "KVBSymbology.h"
#include "QrencodeSymbols.h"
#include "TestReader.h"

namespace {

// The texts of one read of mask with only QR Code enabled.
std::vector<std::u16string> ReadQr(const CW3CRGrayMask& mask) {
  TestReader reader;
  reader.SetInputTypes(KVB_TYPE_QRCODE);
  EXPECT_EQ(reader.ProcessMask(&mask, 1), 0);
  std::vector<std::u16string> texts;
  for (int i = 0; i < reader.GetResultCount(); ++i) {
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(i);
    texts.push_back(r->GetValue().Text() != nullptr ? r->GetValue().Text() : u"");
  }
  return texts;
}

TEST(QrencodeReadTest, TextOfKanjiShiftJisUtf8AndLatin1Content) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* options;
    std::u16string text;
  };
  // 日本語の点 in Shift JIS.
  const std::string japanese = "\x93\xFA\x96\x7B\x8C\xEA\x82\xCC\x93\x5F";
  const Case cases[] = {
      {"kanji mode", japanese, "-k", u"\u65E5\u672C\u8A9E\u306E\u70B9"},
      {"kanji mode beside ASCII", "No. 12 " + japanese, "-k",
       u"No. 12 \u65E5\u672C\u8A9E\u306E\u70B9"},
      {"Shift JIS bytes", japanese + " \\ 1", "-8", u"\u65E5\u672C\u8A9E\u306E\u70B9 \\ 1"},
      {"UTF-8 bytes", "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC", "-8", u"Gr\u00FC\u00DFe \u20AC"},
      {"ISO 8859-1 bytes", "Gr\xFC\xDF" "e", "-8", u"Gr\u00FC\u00DFe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> rows = qrencode::Modules(c.bytes, std::string(c.options) + " -l M");
    ASSERT_FALSE(rows.empty()) << "qrencode failed";
    CW3CRGrayMask mask;
    qrencode::Draw(rows, 4, 4, mask);
    EXPECT_EQ(ReadQr(mask), std::vector<std::u16string>{c.text});
  }
}

}  // namespace
