// Label sheets of QR Code symbols and pages of finder-like squares from
// ../shared/hostile-growth, read where they are through the file entry with
// QR Code enabled: every symbol of a sheet once, nothing from the squares.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "CKVBReader.h"

namespace {

namespace fs = std::filesystem;

struct Sheet {
  const char* file;
  int symbols;  // each with its own text
};

const Sheet kSheets[] = {
    // 200 symbols at 4-pixel modules, two of them with nothing but light
    // modules between their finders' rings.
    {"tile-qr4x200-a4.png", 200},
    {"tile-qr3x200-a4.png", 200},
    {"tile-qr3x400-a4.png", 400},
    {"tile-qr3x800-a4.png", 800},
    // 145 and 580 finder-like squares 30 pixels apart.
    {"finders-3px-step30-310x438.png", 0},
    {"finders-3px-step30-620x877.png", 0},
};

TEST(QrLabelSheets, EverySymbolOfASheetOnceAndNoneFromFinderSquares) {
  const fs::path folder = KELVRO_HOSTILE_GROWTH;
  if (!fs::is_directory(folder)) GTEST_SKIP() << "no folder " << folder;
  for (const Sheet& sheet : kSheets) {
    SCOPED_TRACE(sheet.file);
    CKVBReader reader;
    reader.SetInputTypes(0x80000);
    ASSERT_EQ(reader.ReadFile((folder / sheet.file).u16string().c_str(), 0), 0);
    std::set<std::u16string> texts;
    for (int i = 0; i < reader.GetResultCount(); ++i) {
      const CQVXBarcodeResultAPI* result = reader.GetResultAt(i);
      EXPECT_EQ(result->m_type, 0x80000u);
      ASSERT_NE(result->GetValue().Text(), nullptr);
      texts.insert(result->GetValue().Text());
    }
    EXPECT_EQ(reader.GetResultCount(), sheet.symbols);
    EXPECT_EQ(int(texts.size()), sheet.symbols);
  }
}

}  // namespace
