// Cost of one scan line of noise for the linear decoders whose start search
// reports the index it was given when it finds nothing: the scan then calls
// them again from the next run, so a line without a symbol costs a number of
// start tests that grows with the square of its run count.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "CKVBCodabar.h"
#include "CKVBInterleaved2of5.h"
#include "CKVBMsi.h"
#include "KVBLineWalk.h"

namespace {

// Alternating runs, dark first: with sparse set, bars of 1 pixel far apart
// (6 to 16), in which no Codabar start letter and no Interleaved 2 of 5 start
// pattern reads, so every start search runs to the end of the line; else runs
// of 1 to 8 pixels, in which start patterns turn up here and there.
std::vector<SKVBSegm> NoiseRuns(int count, bool sparse) {
  std::mt19937 random(5);
  std::uniform_int_distribution<int> any(1, 8);
  std::uniform_int_distribution<int> gap(6, 16);
  std::vector<SKVBSegm> runs;
  int x = 0;
  for (int k = 0; k < count; ++k) {
    const int dark = k % 2 == 0 ? 1 : 0;
    const int n = !sparse ? any(random) : (dark != 0 ? 1 : gap(random));
    runs.push_back({x, n, dark});
    x += n;
  }
  return runs;
}

// One line walked as the linear scan walks it: state.range(0) runs,
// state.range(1) 1 for the sparse noise.
template <typename Decoder>
void BM_NoiseLine(benchmark::State& state) {
  const std::vector<SKVBSegm> runs = NoiseRuns(int(state.range(0)), state.range(1) != 0);
  const int count = int(runs.size());
  Decoder decoder;
  for (auto _ : state) {
    const auto read = [&](int start, int* next) {
      return decoder.Process(runs.data(), count, start, next, 0);
    };
    const bool hit = WalkLine(count, read, [](int next) { return next + 1; });
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void Lines(benchmark::internal::Benchmark* b) {
  b->ArgNames({"runs", "sparse"})->ArgsProduct({{250, 1000, 4000}, {0, 1}});
  b->Unit(benchmark::kMicrosecond);
}

BENCHMARK_TEMPLATE(BM_NoiseLine, CKVBCodabar)->Apply(Lines);
BENCHMARK_TEMPLATE(BM_NoiseLine, CKVBInterleaved2of5)->Apply(Lines);
// MSI, for comparison: its failed start search reports the end of the line.
BENCHMARK_TEMPLATE(BM_NoiseLine, CKVBMsi)->Apply(Lines);

}  // namespace
