// Loading real pictures as the file entry does: every .png under the folder
// KELVRO_REAL_IMAGES (and its sub-folders) loaded through the image loader
// and turned into a grey mask. Without the folder the benchmark is skipped.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CW3CRGrayMask.h"
#include "CWImage2.h"

namespace {

std::vector<std::u16string> RealPngs() {
  std::vector<std::u16string> paths;
  const char* root = std::getenv("KELVRO_REAL_IMAGES");
  if (root == nullptr || !std::filesystem::is_directory(root)) return paths;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.path().extension() == ".png") paths.push_back(entry.path().u16string());
  std::sort(paths.begin(), paths.end());
  return paths;
}

void LoadAndGreyRealPngs(benchmark::State& state) {
  const std::vector<std::u16string> paths = RealPngs();
  if (paths.empty()) {
    state.SkipWithError("set KELVRO_REAL_IMAGES to the folder of real images");
    return;
  }
  const RECT whole{0, 0, 0, 0};
  int failed = 0;
  for (auto _ : state) {
    failed = 0;
    for (const std::u16string& path : paths) {
      CWImage2 image;
      if (image.Load(path.c_str(), 0) != 0) {
        ++failed;
        continue;
      }
      CW3CRGrayMask grey;
      grey.LoadFromImage(&image, &whole);
      benchmark::DoNotOptimize(grey.GetBits());
    }
  }
  state.counters["images"] = double(paths.size());
  state.counters["failed"] = failed;
}

}  // namespace

BENCHMARK(LoadAndGreyRealPngs)->Unit(benchmark::kMillisecond);
