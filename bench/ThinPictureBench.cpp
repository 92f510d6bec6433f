// Speed of the process step on long thin pictures: a 226-pixel-wide strip
// of EAN-13 symbols stacked one above the other (100 rows of bars, then 16
// rows with a band of small dots in the place of the digits), 4096 to 65536
// rows high, as in a scan of a label roll. The time per pixel should not
// grow with the height; the complexity fit reports it (O(N), N the rows).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "KVBSymbology.h"
#include "tests/kelvro/engine/decoders/linear/LinearTestRuns.h"

namespace {

constexpr int kWidth = 226;
constexpr int kBarRows = 100;
constexpr int kPeriod = 116;

void MakeStrip(CW3CRGrayMask& mask, int height) {
  const std::string modules = testruns::Ean13Modules("5901234123457");
  std::vector<uint8_t> bar(kWidth, 255);
  for (size_t m = 0; m < modules.size(); ++m) {
    if (modules[m] == '1') bar[18 + 2 * m] = bar[19 + 2 * m] = 0;
  }
  std::vector<uint8_t> bits(size_t(kWidth) * height, 255);
  for (int y = 0; y < height; ++y) {
    uint8_t* row = bits.data() + size_t(y) * kWidth;
    const int inPeriod = y % kPeriod;
    if (inPeriod < kBarRows) {
      std::copy(bar.begin(), bar.end(), row);
    } else if (inPeriod >= kBarRows + 3 && inPeriod < kPeriod - 3) {
      for (int x = 18; x < kWidth - 18; ++x) {
        if ((x / 3 + inPeriod / 2) % 3 == 0) row[x] = 0;
      }
    }
  }
  mask.LoadFromGray8(bits.data(), kWidth, height, nullptr, -1);
}

void RunStrip(benchmark::State& state, uint32_t types) {
  const int height = int(state.range(0));
  CW3CRGrayMask mask;
  MakeStrip(mask, height);
  CKVBReader reader;
  reader.SetInputTypes(types);
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.ProcessMask(&mask, 1));
  }
  // Only meaningful while the symbol is read.
  bool read = false;
  for (int i = 0; i < reader.GetResultCount(); ++i) {
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(i);
    read |= !r->GetValue().IsNull() && std::u16string(r->GetValue().Text()) == u"5901234123457";
  }
  if (!read) state.SkipWithError("the symbol was not read");
  state.SetComplexityN(height);
  state.counters["pixels"] = double(kWidth) * height;
}

void BM_ThinStripDefaultTypes(benchmark::State& state) { RunStrip(state, KVB_DEFAULT_TYPES); }
void BM_ThinStripEveryType(benchmark::State& state) { RunStrip(state, 0xFFFFFF); }

}  // namespace

BENCHMARK(BM_ThinStripDefaultTypes)
    ->RangeMultiplier(4)->Range(4096, 65536)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(BM_ThinStripEveryType)
    ->RangeMultiplier(4)->Range(4096, 65536)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
