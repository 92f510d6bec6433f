// Reading rate and speed of the process step on real photos and scans.
// The images are not part of the project: point KELVRO_REAL_IMAGES at a
// folder with one subfolder per symbology, each image NAME.png beside
// NAME.txt holding the symbol's text (UPC-A with 12 or 13 digits), and folders
// "falsepositives-*" of images without symbols. Without it the benchmarks
// are skipped.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "tests/kelvro/TestMasks.h"

namespace {

namespace fs = std::filesystem;

struct Image {
  std::unique_ptr<CW3CRGrayMask> mask;
  std::u16string text;  // empty for an image without a symbol
};

std::vector<Image> LoadFolder(const std::string& folder, bool upc) {
  std::vector<Image> images;
  const char* root = std::getenv("KELVRO_REAL_IMAGES");
  if (root == nullptr) return images;
  const fs::path dir = fs::path(root) / folder;
  if (!fs::is_directory(dir)) return images;
  for (const auto& entry : fs::directory_iterator(dir)) {
    if (entry.path().extension() != ".png") continue;
    Image image{std::make_unique<CW3CRGrayMask>(), u""};
    if (!testmasks::LoadPng(entry.path().string(), *image.mask)) continue;
    std::ifstream in(fs::path(entry.path()).replace_extension(".txt"));
    std::string text;
    std::getline(in, text);
    // UPC-A may be listed with 12 digits; the reader gives 13.
    if (upc && text.size() == 12) text = "0" + text;
    image.text.assign(text.begin(), text.end());
    images.push_back(std::move(image));
  }
  return images;
}

// Reads every image of the folder once per iteration and reports how many
// symbols came out right, how many results were wrong and how many images
// gave nothing.
void ReadFolder(benchmark::State& state, const std::string& folder, bool upc, uint32_t types) {
  const std::vector<Image> images = LoadFolder(folder, upc);
  if (images.empty()) {
    state.SkipWithError("set KELVRO_REAL_IMAGES to the folder of real images");
    return;
  }
  CKVBReader reader;
  reader.SetInputTypes(types);
  int right = 0, wrong = 0, none = 0;
  for (auto _ : state) {
    right = wrong = none = 0;
    for (const Image& image : images) {
      reader.ProcessMask(image.mask.get(), 1);
      bool found = false;
      for (int i = 0; i < reader.GetResultCount(); ++i) {
        const CQVXBarcodeResultAPI* r = reader.GetResultAt(i);
        const std::u16string text = r->GetValue().IsNull() ? u"" : r->GetValue().Text();
        if (!image.text.empty() && text == image.text && !found) {
          found = true;
        } else {
          ++wrong;
        }
      }
      if (found) ++right;
      if (reader.GetResultCount() == 0) ++none;
    }
  }
  state.counters["images"] = double(images.size());
  state.counters["right"] = right;
  state.counters["wrong"] = wrong;
  state.counters["nothing"] = none;
}

void BM_Ean13Photos(benchmark::State& state) { ReadFolder(state, "ean13-1", false, 0xF0FFFF); }
void BM_UpcAPhotos(benchmark::State& state) { ReadFolder(state, "upca-1", true, 0xF0FFFF); }
void BM_FalsePositives(benchmark::State& state) {
  ReadFolder(state, "falsepositives-1", false, 0xF0FFFF);
}

BENCHMARK(BM_Ean13Photos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UpcAPhotos)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FalsePositives)->Unit(benchmark::kMillisecond);

}  // namespace
