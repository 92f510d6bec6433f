// Speed of the whole process step (both direction passes, the EAN-13
// decoder reading, merging, refinement and results) on a photo-sized mask
// and on a page-sized mask (A4 at 300 dpi), each holding one EAN-13 symbol
// on a noisy, unevenly lit background.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "KVBSymbology.h"
#include "ProcessScene.h"

namespace {

// The benchmark scene in a grey mask.
void MakeScene(CW3CRGrayMask& mask, int width, int height, double module, int x0, int y0,
               int barHeight) {
  const std::vector<uint8_t> bits = benchscene::Scene(width, height, module, x0, y0, barHeight);
  mask.LoadFromGray8(bits.data(), width, height, nullptr, -1);
}

// warm: one step before the timing, so that the reader's scratch masks
// already have their storage (a reader that reads page after page).
void RunProcessStep(benchmark::State& state, const CW3CRGrayMask& mask, bool warm = false,
                    uint32_t types = KVB_DEFAULT_TYPES, uint32_t directions = KVB_DEFAULT_DIRECTIONS) {
  CKVBReader reader;
  reader.SetInputTypes(types);
  reader.SetInputDirections(directions);
  if (warm) reader.ProcessMask(&mask, 1);
  for (auto _ : state) {
    benchmark::DoNotOptimize(reader.ProcessMask(&mask, 1));
  }
  // The benchmark is only meaningful while the symbol is read.
  const CQVXBarcodeResultAPI* result = reader.GetResultAt(0);
  const bool read = reader.GetResultCount() == 1 && !result->GetValue().IsNull() &&
                    std::u16string(result->GetValue().Text()) == u"4006381333931";
  if (!read) state.SkipWithError("the symbol was not read");
  state.counters["pixels"] = double(mask.GetWidth()) * mask.GetHeight();
}

// A phone photo: 640 x 480, 2.6 pixels per module.
void BM_ProcessPhoto(benchmark::State& state) {
  CW3CRGrayMask mask;
  MakeScene(mask, 640, 480, 2.6, 180, 170, 130);
  RunProcessStep(state, mask);
}

// A scanned A4 page at 300 dpi: 2480 x 3508, 0.33 mm modules (3.9 pixels).
void BM_ProcessPage(benchmark::State& state) {
  CW3CRGrayMask mask;
  MakeScene(mask, 2480, 3508, 3.9, 1600, 3000, 300);
  RunProcessStep(state, mask);
}

// The same page read by a reader that has read one before.
void BM_ProcessPageWarmReader(benchmark::State& state) {
  CW3CRGrayMask mask;
  MakeScene(mask, 2480, 3508, 3.9, 1600, 3000, 300);
  RunProcessStep(state, mask, true);
}

// The photo and the page with Intelligent Mail enabled too: the cost of its
// scan where it finds nothing.
void BM_ProcessPhotoIntelliMail(benchmark::State& state) {
  CW3CRGrayMask mask;
  MakeScene(mask, 640, 480, 2.6, 180, 170, 130);
  RunProcessStep(state, mask, false, KVB_DEFAULT_TYPES | KVB_TYPE_INTELLIMAIL);
}

void BM_ProcessPageIntelliMail(benchmark::State& state) {
  CW3CRGrayMask mask;
  MakeScene(mask, 2480, 3508, 3.9, 1600, 3000, 300);
  RunProcessStep(state, mask, true, KVB_DEFAULT_TYPES | KVB_TYPE_INTELLIMAIL);
}

// The warm page with the Data Matrix pass enabled too (it finds
// nothing there).
void BM_ProcessPageWithDatamatrix(benchmark::State& state) {
  CW3CRGrayMask mask;
  MakeScene(mask, 2480, 3508, 3.9, 1600, 3000, 300);
  RunProcessStep(state, mask, true, KVB_DEFAULT_TYPES | KVB_TYPE_DATAMATRIX);
}

// The warm page with every symbology and all four directions, as a reader
// set up for everything reads page after page.
void BM_ProcessPageEveryType(benchmark::State& state) {
  CW3CRGrayMask mask;
  MakeScene(mask, 2480, 3508, 3.9, 1600, 3000, 300);
  RunProcessStep(state, mask, true, 0xFFFFFF, 15);
}

BENCHMARK(BM_ProcessPhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessPageWarmReader)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessPhotoIntelliMail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessPageIntelliMail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessPageWithDatamatrix)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessPageEveryType)->Unit(benchmark::kMillisecond);

}  // namespace
