// QR Code symbols that qrencode draws while the tests run, read end to end
// by the reader's process step: the text of kanji, Shift JIS, UTF-8 and ISO
// 8859-1 content, and symbols at 2 to 5 pixels per module with a logo over
// a timing pattern, blurred, seen in perspective or with the format copy
// beside the top-left finder blanked.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "KVBSymbology.h"
#include "QrTestImages.h"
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
      {"ISO 8859-1 bytes that Shift JIS would take as a kanji", "D\xE9tail", "-8",
       u"D\u00E9tail"},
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

// The text of the damaged symbols: a URL padded to fit the version at
// level H.
std::string DamageText(int version) {
  std::string text = "https://kelvro.example/v" + std::to_string(version) + "/";
  for (int k = 0; text.size() < size_t(4 * version + 6); ++k) {
    text += char('a' + k % 26);
  }
  return text;
}

// The module rows of a symbol of the version and level ("L" .. "H"), drawn
// once per run.
const std::vector<std::string>& DamageSymbol(int version, const char* level) {
  static std::map<std::string, std::vector<std::string>> symbols;
  const std::string key = std::to_string(version) + level;
  auto found = symbols.find(key);
  if (found == symbols.end()) {
    found = symbols
                .emplace(key, qrencode::Modules(DamageText(version),
                                                "-8 -v " + std::to_string(version) + " -l " + level))
                .first;
  }
  return found->second;
}

enum class Damage {
  kDarkLogoOnRowTiming,     // a dark square over the middle of the row timing pattern
  kLightLogoOnColumnTiming, // a light square over the middle of the column timing pattern
  kBlur,                    // a Gaussian blur of about one module
  kPerspective,             // corners moved by up to 6 % of the side
  kBlankFormat,             // the format copy beside the top-left finder light
};

struct DamageCase {
  int version;
  const char* level;
  int scale;  // pixels per module
  Damage damage;
};

std::string Name(const DamageCase& c) {
  static const char* const kNames[] = {"dark logo on the row timing",
                                       "light logo on the column timing", "blur", "perspective",
                                       "blank format"};
  return "version " + std::to_string(c.version) + "-" + c.level + " at " +
         std::to_string(c.scale) + " pixels per module, " + kNames[int(c.damage)];
}

// The picture of a damaged symbol with a quiet zone of 4 modules.
void DamagedPicture(const DamageCase& c, CW3CRGrayMask& page) {
  std::vector<std::string> rows = DamageSymbol(c.version, c.level);
  ASSERT_FALSE(rows.empty()) << "qrencode failed";
  const int n = int(rows.size());
  const int p = c.scale;
  if (c.damage == Damage::kBlankFormat) {
    qrencode::BlankTopLeftFormat(rows);
  }
  CW3CRGrayMask picture;
  qrencode::Draw(rows, p, 4, picture);
  const int middle = (4 + n / 2) * p;
  const int timing = (4 + 6) * p + p / 2;
  const int half = 5 * p / 2;  // a square of five modules
  switch (c.damage) {
    case Damage::kDarkLogoOnRowTiming:
      qrencode::Fill(picture, middle - half, timing - half, middle + half, timing + half, 40);
      break;
    case Damage::kLightLogoOnColumnTiming:
      qrencode::Fill(picture, timing - half, middle - half, timing + half, middle + half, 230);
      break;
    case Damage::kBlur:
      qrencode::GaussianBlur(picture, 0.42 * p);
      break;
    default:
      break;
  }
  if (c.damage != Damage::kPerspective) {
    ASSERT_EQ(page.CopyFrom(&picture), 0);
    return;
  }
  // The top edge 6 % shorter than the bottom one, the right edge 4 %
  // shorter than the left one.
  const double w = picture.GetWidth();
  qrimages::Warp(picture,
                 qrimages::PageToSource(w, w, {0.06 * w, 0, 0.94 * w, 0.04 * w, w, 0.96 * w, 0, w}),
                 int(w), int(w), 0, page);
}

TEST(QrencodeReadTest, DamagedSymbolsAtTwoToFivePixelsPerModule) {
  std::vector<DamageCase> cases;
  for (const int scale : {2, 3, 4, 5}) {
    for (const int version : {2, 4, 7, 10}) {
      cases.push_back({version, "Q", scale, Damage::kDarkLogoOnRowTiming});
      cases.push_back({version, "Q", scale, Damage::kLightLogoOnColumnTiming});
      cases.push_back({version, "H", scale, Damage::kBlankFormat});
    }
  }
  // A blur of about one module (standard deviation 0.42 module) leaves the
  // modules readable only where the threshold cuts them near their edges;
  // perspective at 2 and 3 pixels per module puts the module centres
  // beyond the reach of the straight-edged grid.
  const std::pair<int, int> blurred[] = {{2, 2}, {2, 4}, {2, 5}, {4, 2}, {4, 4},
                                         {4, 5}, {7, 3}, {7, 5}, {10, 2}};
  for (const auto& [version, scale] : blurred) {
    cases.push_back({version, "Q", scale, Damage::kBlur});
  }
  const std::pair<int, int> slanted[] = {{2, 4}, {2, 5}, {4, 4}, {4, 5}, {7, 4}, {7, 5}, {10, 5}};
  for (const auto& [version, scale] : slanted) {
    cases.push_back({version, "Q", scale, Damage::kPerspective});
  }
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(Name(c));
    CW3CRGrayMask page;
    DamagedPicture(c, page);
    const std::string text = DamageText(c.version);
    EXPECT_EQ(ReadQr(page), std::vector<std::u16string>{std::u16string(text.begin(), text.end())});
  }
}

// The text of the symbols of the version-level table: "DATA1", the version
// in two digits and the level, as in the reproducers beside the project.
std::string VersionLevelText(int version, const char* level) {
  char text[16];
  std::snprintf(text, sizeof text, "DATA1%02d%s", version, level);
  return text;
}

struct VersionLevelCase {
  int version;
  const char* level;
  int scale;       // pixels per module
  int degrees;  // turned clockwise, 0 upright
};

TEST(QrencodeReadTest, CleanSymbolsUprightAndTurned) {
  const VersionLevelCase cases[] = {
      // Upright symbols with a light region of data modules round a dark
      // module near an alignment pattern, three modules by five, that once
      // took the pattern's place.
      {8, "M", 5, 0},
      {23, "M", 4, 0},
      {23, "M", 6, 0},
      {25, "H", 3, 0},
      {25, "H", 5, 0},
      {28, "H", 4, 0},
      {37, "H", 3, 0},
      {37, "H", 6, 0},
      // Turned symbols whose timing lines' first and last runs differ by a
      // pixel of rounding, which once bent the anchors' spacing.
      {10, "Q", 4, 10},
      {14, "Q", 4, 30},
      {25, "L", 6, 10},
      {27, "Q", 4, 10},
      {31, "Q", 6, 7},
      {38, "M", 5, 20},
      // Turned symbols whose steps measured across an alignment pattern
      // differ from the mean step between its corners by up to a quarter
      // pixel of rounding, which once bent the areas' edges.
      {11, "H", 4, 15},
      {13, "M", 4, 25},
      {27, "Q", 4, 15},
      {34, "M", 4, 20},
      {37, "L", 4, 15},
      {40, "H", 4, 15},
      // Symbols turned 35 to 45 degrees, whose alignment pattern's ring
      // spans more pixel rows and columns than six modules measured along
      // the timing lines.
      {9, "H", 6, 35},
      {10, "L", 6, 40},
      {11, "M", 6, 45},
      {14, "H", 5, 45},
      {20, "Q", 6, 40},
      {27, "Q", 5, 45},
      {30, "M", 6, 35},
      {34, "M", 6, 45},
      {37, "L", 6, 45},
  };
  for (const VersionLevelCase& c : cases) {
    SCOPED_TRACE("version " + std::to_string(c.version) + "-" + c.level + " at " +
                 std::to_string(c.scale) + " pixels per module turned " +
                 std::to_string(c.degrees) + " degrees");
    const std::string text = VersionLevelText(c.version, c.level);
    const std::vector<std::string> rows =
        qrencode::Modules(text, "-v " + std::to_string(c.version) + " -l " + c.level);
    ASSERT_FALSE(rows.empty()) << "qrencode failed";
    CW3CRGrayMask upright;
    qrencode::Draw(rows, c.scale, 4, upright);
    CW3CRGrayMask page;
    if (c.degrees == 0) {
      ASSERT_EQ(page.CopyFrom(&upright), 0);
    } else {
      qrimages::Turn(upright, c.degrees, 1.0, 0, page);
    }
    EXPECT_EQ(ReadQr(page), std::vector<std::u16string>{std::u16string(text.begin(), text.end())});
  }
}

}  // namespace
