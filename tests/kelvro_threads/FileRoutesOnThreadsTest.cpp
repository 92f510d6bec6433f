// Several readers on several threads reading every route a file takes: the
// image libraries (PNG, TIFF, GIF, BMP, TGA, JPEG) and PDF pages, rendered
// and with an embedded JPEG. Each thread must read what one reader alone
// reads; the ThreadSanitizer build checks the libraries' shared set-up.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "CKVBReader.h"
#include "kelvro/imaging/ImageFileFixtures.h"
#include "kelvro/engine/decoders/linear/LinearTestRuns.h"
#include "kelvro/imaging/PdfTestWriter.h"

namespace {

constexpr char kDigits[] = "5901234123457";
constexpr int kModule = 3;  // pixels per module
constexpr int kQuiet = 12;  // modules of quiet zone on each side

TestPicture Ean13Picture() {
  const std::string modules = testruns::Ean13Modules(kDigits);
  const int width = int(modules.size() + 2 * kQuiet) * kModule;
  return TestPicture::Make(width, 120, [&](int x, int y) {
    const int m = x / kModule - kQuiet;
    const bool bar = y >= 10 && y < 110 && m >= 0 && m < int(modules.size()) && modules[size_t(m)] == '1';
    return bar ? 0xFF000000u : 0xFFFFFFFFu;
  });
}

// A page with the symbol's bars as filled rectangles, and one showing the
// picture as an embedded JPEG.
void WritePdfs(const TempFolder& folder, const std::string& jpegPath) {
  const std::string modules = testruns::Ean13Modules(kDigits);
  std::string bars = "0 g\n";
  for (size_t m = 0; m < modules.size(); ++m) {
    if (modules[m] == '1') bars += std::to_string(100 + int(m)) + " 300 1 72 re f\n";
  }
  pdftest::PdfWriter vector;
  vector.AddPage(400, 500, bars);
  pdftest::WriteFile(folder.File("bars.pdf"), vector.Build());

  std::ifstream in(jpegPath, std::ios::binary);
  const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const TestPicture picture = Ean13Picture();
  pdftest::PdfWriter embedded;
  const int image = embedded.AddImage(
      "/Width " + std::to_string(picture.width) + " /Height " + std::to_string(picture.height) +
          " /ColorSpace /DeviceRGB /BitsPerComponent 8 /Filter /DCTDecode",
      jpeg);
  embedded.AddPage(400, 500, "q 300 0 0 100 50 300 cm /Im1 Do Q", {{"Im1", image}});
  pdftest::WriteFile(folder.File("jpeg.pdf"), embedded.Build());
}

std::string ReadAll(CKVBReader& reader, const std::string& path) {
  const std::u16string wide(path.begin(), path.end());
  std::string out = std::to_string(reader.ReadFile(wide.c_str(), 0)) + "\n";
  for (int i = 0; i < reader.GetResultCount(); ++i) {
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(i);
    const std::u16string text = r->GetValue().Text() != nullptr ? r->GetValue().Text() : u"";
    out += std::to_string(r->m_type) + " " + std::to_string(r->m_left) + "," +
           std::to_string(r->m_top) + "," + std::to_string(r->m_right) + "," +
           std::to_string(r->m_bottom) + " " + std::string(text.begin(), text.end()) + "\n";
  }
  return out;
}

std::vector<std::string> ReadEach(const std::vector<std::string>& files) {
  CKVBReader reader;
  reader.SetInputTypes(0xFFFFFF);
  std::vector<std::string> results;
  for (const std::string& file : files) results.push_back(ReadAll(reader, file));
  return results;
}

TEST(ReadersOnThreads, EveryFileRouteReadsWhatOneReaderReads) {
  TempFolder folder;
  const TestPicture picture = Ean13Picture();
  const struct {
    const char* name;
    ImageFormat format;
  } formats[] = {{"s.png", ImageFormat::Png24}, {"s.bmp", ImageFormat::Bmp},
                 {"s.gif", ImageFormat::Gif},   {"s.tga", ImageFormat::Tga},
                 {"s.jpg", ImageFormat::Jpeg}};
  std::vector<std::string> files;
  for (const auto& f : formats) {
    files.push_back(folder.File(f.name));
    ASSERT_TRUE(SavePicture(files.back(), f.format, picture)) << f.name;
  }
  files.push_back(folder.File("s.tif"));
  ASSERT_TRUE(WriteTiff(files.back(), {picture}, 300));
  WritePdfs(folder, folder.File("s.jpg"));
  files.push_back(folder.File("bars.pdf"));
  files.push_back(folder.File("jpeg.pdf"));

  const std::vector<std::string> expected = ReadEach(files);
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_NE(expected[i].find(kDigits), std::string::npos) << files[i] << ": " << expected[i];
  }
  constexpr int kThreads = 4;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { got[size_t(t)] = ReadEach(files); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[size_t(t)].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(got[size_t(t)][i], expected[i]) << "thread " << t << ", " << files[i];
    }
  }
}

}  // namespace
