// The QR Code pass around the decoder: one candidate per finder pattern,
// finders of a decoded symbol not used again, the stop at the reader's
// maximum result count, and no finder series left behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "KVBSymbology.h"
#include "QrTestImages.h"
#include "TestMasks.h"
#include "TestReader.h"
#include "TextHelpers.h"

namespace {

class QrPassReader : public TestReader {
 public:
  QrPassReader() { SetInputTypes(KVB_TYPE_QRCODE); }
  void SetMaxResults(int n) { m_maxResults = n; }
  // The QR finder series in the candidate list.
  int CountFinderSeries() const {
    int n = 0;
    for (int i = 0; i < m_series.GetCount(); ++i) {
      n += m_series.GetAt(i)->m_type == KVB_TYPE_QRCODE ? 1 : 0;
    }
    return n;
  }
  // The finder candidates that the pass hands to the triple search.
  int CountFinders(const CW3CRGrayMask& mask) {
    m_series.DeleteAll();
    FindQrFinders(&mask);
    const int n = CountFinderSeries();
    m_series.DeleteAll();
    return n;
  }
  std::vector<std::u16string> Read(const CW3CRGrayMask& mask) {
    std::vector<std::u16string> texts;
    EXPECT_EQ(ProcessMask(&mask, 1), 0);
    for (int i = 0; i < GetResultCount(); ++i) {
      const CQVXBarcodeResultAPI* r = GetResultAt(i);
      texts.push_back(r->GetValue().Text() != nullptr ? r->GetValue().Text() : u"");
    }
    return texts;
  }
};

struct Symbol {
  const char* file;
  const char* text;
};
// Drawn by qrencode (tests/kelvro/engine/decoders/qr/data/qr-reads).
const Symbol kSymbols[] = {{"qrencode-v1-5ppm.png", "HELLO QR"},
                           {"qrencode-v2-3ppm.png", "https://example.com/kelvro"},
                           {"qrencode-v4-5ppm.png", "Grüße aus Kelvro, 2 + 2 = 4"}};

void Load(const Symbol& s, CW3CRGrayMask& mask) {
  ASSERT_TRUE(testmasks::LoadPng(std::string(KELVRO_TEST_DATA) +
                                 "/engine/decoders/qr/data/qr-reads/" + s.file, mask))
      << s.file;
}

TEST(QrPass, EachFinderPatternGivesOneCandidate) {
  // Both row passes (edges, then a threshold per row) find every finder,
  // and a turned finder's rows differ in width, so that it is hit as
  // several candidates: they merge into one per finder pattern.
  struct Case {
    int symbol;
    int degrees;
  };
  const Case cases[] = {{0, 0}, {2, 0}, {0, 45}, {2, 60}, {1, 24}};
  QrPassReader reader;
  for (const Case& c : cases) {
    CW3CRGrayMask upright, page;
    Load(kSymbols[c.symbol], upright);
    qrimages::Turn(upright, c.degrees, 1.0, 0, page);
    EXPECT_EQ(reader.CountFinders(page), 3) << kSymbols[c.symbol].file << " " << c.degrees;
  }
}

TEST(QrPass, StopsAtTheMaximumResultCountAndUsesAFinderOnce) {
  // Three symbols turned upside down, one below the other: the finders of
  // each come before those of the next in the candidate list, and the
  // finder at the symbol's corner comes last, so that the second finder
  // with it would find the symbol's triple again. Once a symbol is decoded
  // its three finders start no further search, so that it counts once
  // towards the maximum.
  std::vector<CW3CRGrayMask> symbols(3);
  int width = 0;
  int height = 0;
  for (size_t i = 0; i < symbols.size(); ++i) {
    CW3CRGrayMask upright;
    Load(kSymbols[i], upright);
    qrimages::QuarterTurn(upright, 2, false, symbols[i]);
    width = std::max(width, symbols[i].GetWidth());
    height += symbols[i].GetHeight();
  }
  CW3CRGrayMask page;
  testmasks::Blank(page, width, height);
  int y = 0;
  for (const CW3CRGrayMask& symbol : symbols) {
    testmasks::Paste(page, symbol, 0, y);
    y += symbol.GetHeight();
  }
  std::vector<std::u16string> texts;
  for (const Symbol& s : kSymbols) texts.push_back(Utf8ToUtf16String(s.text));
  struct Case {
    int maxResults;
    size_t read;  // the first symbols from the top
  };
  const Case cases[] = {{0, 3}, {1, 1}, {2, 2}, {3, 3}, {4, 3}};
  for (const Case& c : cases) {
    QrPassReader reader;
    reader.SetMaxResults(c.maxResults);
    EXPECT_EQ(reader.Read(page), std::vector<std::u16string>(texts.begin(), texts.begin() + c.read))
        << "at most " << c.maxResults;
  }
}

TEST(QrPass, LeavesNoFinderSeriesBehind) {
  QrPassReader reader;
  CW3CRGrayMask symbol, blank;
  Load(kSymbols[1], symbol);
  testmasks::Blank(blank, 120, 80);
  // A symbol read, one whose finders are found but whose symbol is not
  // (its lower half blanked), and a page without finders; with and without
  // the direction passes, which empty the candidate list themselves.
  CW3CRGrayMask damaged;
  damaged.CopyFrom(&symbol);
  for (int y = damaged.GetHeight() / 2; y < damaged.GetHeight(); ++y) {
    for (int x = 0; x < damaged.GetWidth(); ++x) damaged.SetPixel(x, y, 255);
  }
  for (const uint32_t directions : {0u, 15u}) {
    reader.SetInputDirections(directions);
    for (const CW3CRGrayMask* mask : {&symbol, &damaged, &blank}) {
      reader.Read(*mask);
      EXPECT_EQ(reader.CountFinderSeries(), 0) << directions;
    }
    EXPECT_EQ(reader.Read(symbol),
              std::vector<std::u16string>{Utf8ToUtf16String(kSymbols[1].text)});
  }
}

}  // namespace
