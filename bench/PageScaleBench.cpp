// Read time per megapixel of pictures 2, 4 and 8 times the A4 page of the
// process-step benchmark in each direction: the page (one EAN-13 symbol on
// a noisy, unevenly lit background, ProcessScene.h) repeated k x k times,
// so that the content per megapixel stays the page's, read by the process
// step with every symbology and all four directions. Each picture's time
// per megapixel should stay within 1.2 times the page's. Prints a table:
// per picture its size, its symbols read, the best of its reads and the
// time per megapixel against the page's. Each reader reads its picture once
// before the timed reads, as a reader reading page after page. The row
// "1 ud" is the page upside down, as every other row of pages lies in the
// larger pictures: their content per megapixel is half the page's and half
// that one's. The picture 8 times the page in each direction holds 557
// million pixels: its reader takes about 9.5 GB and half a minute per read
// (a minute or more for the first).
//   PageScaleBench [LARGEST [READS]]   (default: factors up to 8, 3 reads)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "ProcessScene.h"

namespace {

// The page repeated k times across and k times down, every other row of
// pages upside down, so that the lighting runs on without a seam from one
// row of pages to the next (the symbol's bars are the same either way up).
void LoadTiledPage(CW3CRGrayMask& mask, const std::vector<uint8_t>& page, int k, bool upsideDown) {
  const size_t width = size_t(benchscene::kPageWidth) * k;
  const size_t height = size_t(benchscene::kPageHeight) * k;
  std::vector<uint8_t> bits(width * height);
  for (size_t y = 0; y < height; ++y) {
    const size_t pageRow = y / benchscene::kPageHeight;
    const size_t inPage = y % benchscene::kPageHeight;
    const size_t source =
        (pageRow + (upsideDown ? 1 : 0)) % 2 == 0 ? inPage : benchscene::kPageHeight - 1 - inPage;
    const uint8_t* row = page.data() + source * benchscene::kPageWidth;
    for (int tile = 0; tile < k; ++tile) {
      std::copy(row, row + benchscene::kPageWidth, bits.data() + y * width + size_t(tile) * benchscene::kPageWidth);
    }
  }
  mask.LoadFromGray8(bits.data(), int(width), int(height), nullptr, -1);
}

// The symbols of the page read: results of the benchmark's code.
int SymbolsRead(const CKVBReader& reader) {
  int read = 0;
  for (int i = 0; i < reader.GetResultCount(); ++i) {
    const OleString& value = reader.GetResultAt(i)->GetValue();
    read += value.Text() != nullptr && std::u16string(value.Text()) == u"4006381333931" ? 1 : 0;
  }
  return read;
}

}  // namespace

int main(int argc, char** argv) {
  const int largest = argc > 1 ? std::max(1, std::atoi(argv[1])) : 8;
  const int reads = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  const std::vector<uint8_t> page = benchscene::Page();
  std::printf("%-6s %-13s %8s %8s %9s %10s %9s\n", "scale", "pixels", "MP", "symbols", "read s",
              "s per MP", "to page");
  double pageSecondsPerMegapixel = 0;
  const auto measure = [&](int k, bool upsideDown, const char* label) {
    CW3CRGrayMask mask;
    LoadTiledPage(mask, page, k, upsideDown);
    CKVBReader reader;
    reader.SetInputTypes(0xFFFFFF);
    reader.SetInputDirections(15);
    reader.ProcessMask(&mask, 1);
    double best = 0;
    for (int r = 0; r < reads; ++r) {
      const auto start = std::chrono::steady_clock::now();
      reader.ProcessMask(&mask, 1);
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      best = r == 0 ? seconds : std::min(best, seconds);
    }
    const double megapixels = double(mask.GetWidth()) * mask.GetHeight() / 1e6;
    const double perMegapixel = best / megapixels;
    if (k == 1 && !upsideDown) pageSecondsPerMegapixel = perMegapixel;
    const std::string pixels = std::to_string(mask.GetWidth()) + "x" + std::to_string(mask.GetHeight());
    std::printf("%-6s %-13s %8.1f %4d/%-3d %9.3f %10.4f %9.2f\n", label, pixels.c_str(), megapixels,
                SymbolsRead(reader), k * k, best, perMegapixel, perMegapixel / pageSecondsPerMegapixel);
    std::fflush(stdout);
  };
  measure(1, false, "1");
  measure(1, true, "1 ud");
  for (int k = 2; k <= largest; k *= 2) {
    measure(k, false, std::to_string(k).c_str());
  }
  return 0;
}
