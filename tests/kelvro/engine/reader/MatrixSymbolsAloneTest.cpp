// Clean two-dimensional symbols read through the process step give their
// own result and nothing else: with every type enabled no one-dimensional
// decoder reads a symbol out of their modules, and with the default types,
// which leave QR Code off, they give nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "KVBSymbology.h"
#include "QrencodeSymbols.h"

namespace {

constexpr uint32_t kEveryType = 0xFFFFFF;

struct Read {
  std::vector<std::u16string> texts;
  std::vector<uint32_t> types;
};

Read ReadMask(const CW3CRGrayMask& mask, uint32_t types) {
  CKVBReader reader;
  reader.SetInputTypes(types);
  EXPECT_EQ(reader.ProcessMask(&mask, 1), 0);
  Read read;
  for (int i = 0; i < reader.GetResultCount(); ++i) {
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(i);
    read.texts.push_back(r->GetValue().Text() != nullptr ? r->GetValue().Text() : u"");
    read.types.push_back(r->m_type);
  }
  return read;
}

std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

TEST(MatrixSymbolsAlone, QrCodeSymbolsOfThreePixelModulesGiveNoLinearResult) {
  // At three pixels a module (six in the widened mask) a binariser leaves
  // the timing pattern's dark modules narrower than its light ones: behind
  // the finder pattern's bottom row, or two dark modules, the pattern read
  // as MSI zeros whose check digit 0 passes, on symbols of many versions.
  struct Case {
    int version;
    char level;
  };
  const Case cases[] = {{17, 'H'}, {19, 'L'}, {21, 'M'}, {23, 'L'}, {24, 'M'}, {29, 'Q'},
                        {31, 'M'}, {35, 'Q'}, {36, 'M'}, {37, 'Q'}, {38, 'H'}, {39, 'M'}};
  for (const Case& c : cases) {
    const std::string text = "KELVRO 47 " + std::to_string(c.version) + c.level;
    const std::string what = "version " + std::to_string(c.version) + "-" + c.level;
    const std::vector<std::string> rows = qrencode::Modules(
        text, "-8 -v " + std::to_string(c.version) + " -l " + std::string(1, c.level));
    ASSERT_EQ(int(rows.size()), 17 + 4 * c.version) << what << ": qrencode failed";
    CW3CRGrayMask mask;
    qrencode::Draw(rows, 3, 4, mask);
    const Read every = ReadMask(mask, kEveryType);
    EXPECT_EQ(every.texts, std::vector<std::u16string>{U16(text)}) << what;
    EXPECT_EQ(every.types, std::vector<uint32_t>{KVB_TYPE_QRCODE}) << what;
    EXPECT_TRUE(ReadMask(mask, KVB_DEFAULT_TYPES).texts.empty()) << what;
  }
}

TEST(MatrixSymbolsAlone, TheGrowthFileOfAFalseMsiResultGivesItsQrCodeAlone) {
  // ../shared/hostile-growth, read where it is: a clean QR Code symbol of
  // version 35 at 3 pixels a module, once read with an MSI "00000000000000000"
  // beside it. NAME.txt holds the symbol's text.
  const std::filesystem::path folder = KELVRO_HOSTILE_GROWTH;
  const std::filesystem::path picture = folder / "qr-v35-M-3px-false-msi.png";
  if (!std::filesystem::is_regular_file(picture)) GTEST_SKIP() << "no file " << picture;
  for (const uint32_t types : {kEveryType, KVB_DEFAULT_TYPES}) {
    CKVBReader reader;
    reader.SetInputTypes(types);
    ASSERT_EQ(reader.ReadFile(picture.u16string().c_str(), 0), 0);
    const int expected = types == kEveryType ? 1 : 0;
    ASSERT_EQ(reader.GetResultCount(), expected) << std::hex << types;
    if (expected == 1) {
      EXPECT_EQ(reader.GetResultAt(0)->m_type, KVB_TYPE_QRCODE);
    }
  }
}

}  // namespace
