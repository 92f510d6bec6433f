// Speed of the engine's per-pixel paths: the three binarisers of a direction
// pass and the run extraction of every row, on a photo-sized and on a
// page-sized (A4 at 300 dpi) grey mask with bars, noise and uneven light.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "CW3CRGrayMask.h"
#include "KVBBinarizers.h"
#include "KVBRuns.h"

namespace {

// Draws vertical bars of random width 2 to 9 pixels, alternating light and dark and starting
// light, with a fixed seed so every run gets the same scene; dark bars are grey 40, light ones
// follow the row's lighting, and every pixel gets noise of up to 12 either way, clamped to 0..255.
void MakeScene(CW3CRGrayMask& mask, int width, int height) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> barWidth(2, 9);
  std::uniform_int_distribution<int> noise(-12, 12);
  std::vector<uint8_t> columns(size_t(width), 0);
  bool dark = false;
  for (int x = 0; x < width;) {
    // The x < width test cuts the last bar short at the right edge.
    for (int n = barWidth(random); n > 0 && x < width; --n, ++x) columns[size_t(x)] = dark;
    dark = !dark;
  }
  std::vector<uint8_t> bits(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    // The multiplication comes before the division so the ramp is not truncated to 0: on 480 rows,
    // row 240 gives 150 + 19200 / 480 = 190.
    const int light = 150 + 80 * y / height;  // uneven lighting, top to bottom
    for (int x = 0; x < width; ++x) {
      const int base = columns[size_t(x)] ? 40 : light;
      bits[size_t(y) * width + x] = uint8_t(std::clamp(base + noise(random), 0, 255));
    }
  }
  mask.LoadFromGray8(bits.data(), width, height, nullptr, -1);
}

void SetUp(benchmark::State& state, CW3CRGrayMask& grey) {
  MakeScene(grey, int(state.range(0)), int(state.range(1)));
  // Finish later sets the real count, so items per second reads as pixels per second.
  state.SetItemsProcessed(0);
}

void Finish(benchmark::State& state) {
  // Each iteration counts one pass over every pixel: 640 x 480 gives 307200 items.
  state.SetItemsProcessed(state.iterations() * state.range(0) * state.range(1));
}

void BM_BlockHistogram(benchmark::State& state) {
  CW3CRGrayMask grey, out;
  SetUp(state, grey);
  for (auto _ : state) {
    BinarizeByBlockHistogram(&grey, &out);
    benchmark::DoNotOptimize(out.GetBits());
  }
  Finish(state);
}

void BM_Edges(benchmark::State& state) {
  CW3CRGrayMask grey, out;
  SetUp(state, grey);
  for (auto _ : state) {
    BinarizeByEdges(1, &grey, &out);
    benchmark::DoNotOptimize(out.GetBits());
  }
  Finish(state);
}

void BM_RowThreshold(benchmark::State& state) {
  CW3CRGrayMask grey, out;
  SetUp(state, grey);
  for (auto _ : state) {
    BinarizeByRowThreshold(&grey, &out);
    benchmark::DoNotOptimize(out.GetBits());
  }
  Finish(state);
}

void BM_RowRunsEveryRow(benchmark::State& state) {
  CW3CRGrayMask grey, binary;
  SetUp(state, grey);
  // The mask is binarised once, before the timing, so only run extraction and mirroring are timed.
  BinarizeByEdges(1, &grey, &binary);
  CWDynArray<SKVBSegm> runs, mirrored;
  for (auto _ : state) {
    for (int y = 0; y < binary.GetHeight(); ++y) {
      // The run arrays are reused for every row, so each row overwrites the last.
      ExtractRowRuns(&binary, y, runs);
      MirrorRuns(runs, mirrored, binary.GetWidth());
    }
    benchmark::DoNotOptimize(mirrored.GetData());
  }
  Finish(state);
}

void BM_SlopedRunsEveryRow(benchmark::State& state) {
  CW3CRGrayMask grey, binary;
  SetUp(state, grey);
  BinarizeByEdges(1, &grey, &binary);
  CWDynArray<SKVBSegm> runs;
  for (auto _ : state) {
    for (int y = 0; y < binary.GetHeight(); ++y) {
      ExtractRuns(&binary, y, runs, 0, binary.GetWidth(), -255, 10);
    }
    benchmark::DoNotOptimize(runs.GetData());
  }
  Finish(state);
}

void Sizes(benchmark::internal::Benchmark* b) {
  // A photo size and an A4 page at 300 dpi, reported in milliseconds.
  b->Args({640, 480})->Args({2480, 3508})->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_BlockHistogram)->Apply(Sizes);
BENCHMARK(BM_Edges)->Apply(Sizes);
BENCHMARK(BM_RowThreshold)->Apply(Sizes);
BENCHMARK(BM_RowRunsEveryRow)->Apply(Sizes);
BENCHMARK(BM_SlopedRunsEveryRow)->Apply(Sizes);

}  // namespace
