// Speed of the process step, every type and all four directions, on
// pictures made to be costly rather than to hold a symbol: A4 pages (2480 x
// 3508) of one-pixel and two-pixel stripes, a one-pixel checkerboard and
// binary noise, and strips one pixel wide or high. Each should cost about
// what an A4 page of ordinary content costs (BM_ProcessPageEveryType of
// ProcessMaskBench) times its pixels over the page's; the results counter
// should stay 0. The pages are read once more without Intelligent Mail, so
// that its pass and all the others can be told apart.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "CKVBReader.h"

namespace {

constexpr int kPageWidth = 2480;
constexpr int kPageHeight = 3508;

enum class Pattern { Stripes1, Stripes2, Checker1, Noise };

uint8_t Pixel(Pattern pattern, int x, int y, std::mt19937& random) {
  switch (pattern) {
    case Pattern::Stripes1: return x % 2 == 0 ? 0 : 255;
    case Pattern::Stripes2: return x / 2 % 2 == 0 ? 0 : 255;
    case Pattern::Checker1: return (x + y) % 2 == 0 ? 0 : 255;
    case Pattern::Noise: return random() % 2 == 0 ? 0 : 255;
  }
  return 255;
}

void MakeMask(CW3CRGrayMask& mask, Pattern pattern, int width, int height) {
  std::mt19937 random(41);
  std::vector<uint8_t> bits(size_t(width) * size_t(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) bits[size_t(y) * size_t(width) + size_t(x)] = Pixel(pattern, x, y, random);
  }
  mask.LoadFromGray8(bits.data(), width, height, nullptr, -1);
}

constexpr uint32_t kEveryType = 0xFFFFFF;
constexpr uint32_t kAllButIntelliMail = kEveryType & ~uint32_t{0x10000};

void ReadOnce(benchmark::State& state, Pattern pattern, int width, int height,
              uint32_t types = kEveryType) {
  CW3CRGrayMask mask;
  MakeMask(mask, pattern, width, height);
  int results = 0;
  for (auto _ : state) {
    CKVBReader reader;
    reader.SetInputTypes(types);
    reader.SetInputDirections(15);
    benchmark::DoNotOptimize(reader.ProcessMask(&mask, 1));
    results = reader.GetResultCount();
  }
  state.counters["results"] = results;
  state.counters["megapixels"] = double(width) * height / 1e6;
}

void BM_PageOfStripes1(benchmark::State& state) {
  ReadOnce(state, Pattern::Stripes1, kPageWidth, kPageHeight);
}
void BM_PageOfStripes2(benchmark::State& state) {
  ReadOnce(state, Pattern::Stripes2, kPageWidth, kPageHeight);
}
void BM_PageOfChecker1(benchmark::State& state) {
  ReadOnce(state, Pattern::Checker1, kPageWidth, kPageHeight);
}
void BM_PageOfNoise(benchmark::State& state) { ReadOnce(state, Pattern::Noise, kPageWidth, kPageHeight); }
void BM_PageOfStripes1WithoutIntelliMail(benchmark::State& state) {
  ReadOnce(state, Pattern::Stripes1, kPageWidth, kPageHeight, kAllButIntelliMail);
}
void BM_PageOfStripes2WithoutIntelliMail(benchmark::State& state) {
  ReadOnce(state, Pattern::Stripes2, kPageWidth, kPageHeight, kAllButIntelliMail);
}
void BM_PageOfChecker1WithoutIntelliMail(benchmark::State& state) {
  ReadOnce(state, Pattern::Checker1, kPageWidth, kPageHeight, kAllButIntelliMail);
}
void BM_PageOfNoiseWithoutIntelliMail(benchmark::State& state) {
  ReadOnce(state, Pattern::Noise, kPageWidth, kPageHeight, kAllButIntelliMail);
}
// 2^24 pixels in one column or one row.
void BM_OneColumnBlack(benchmark::State& state) { ReadOnce(state, Pattern::Stripes1, 1, 1 << 24); }
void BM_OneRowOfStripes(benchmark::State& state) { ReadOnce(state, Pattern::Stripes1, 1 << 24, 1); }

BENCHMARK(BM_PageOfStripes1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOfStripes2)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOfChecker1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOfNoise)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOfStripes1WithoutIntelliMail)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOfStripes2WithoutIntelliMail)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOfChecker1WithoutIntelliMail)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOfNoiseWithoutIntelliMail)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneColumnBlack)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRowOfStripes)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
