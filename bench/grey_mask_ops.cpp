// Speed of the grey-mask operations on an A4 page scanned at 300 dpi.
#include <benchmark/benchmark.h>

#include <random>

#include "CW3CRGrayMask.h"
#include "CWImage2.h"

namespace {

constexpr int kWidth = 2480;
constexpr int kHeight = 3508;

// Paper with noise and a few dark bars, so thresholds have work to do.
const CW3CRGrayMask& Page() {
  // Built once, on the first call, and then shared by every benchmark here; each gets it as const
  // and only reads it.
  static CW3CRGrayMask page;
  if (page.GetWidth() == 0) {
    page.Create(kWidth, kHeight);
    // A fixed seed gives the same page on every run, so timings can be compared between runs.
    std::mt19937 rng(1);
    std::uniform_int_distribution<int> noise(-20, 20);
    for (int y = 0; y < kHeight; ++y) {
      BYTE* row = page.GetRow(y);
      // Every fifth band of seven columns (x 0..6, 35..41, ...) is dark near 40 and the rest is
      // light near 220; with the ±20 noise each value stays within 20..240, so the BYTE cast never
      // wraps.
      for (int x = 0; x < kWidth; ++x) row[x] = BYTE((x / 7) % 5 == 0 ? 40 + noise(rng) : 220 + noise(rng));
    }
  }
  return page;
}

void BM_ResampleDoubleWidth(benchmark::State& state) {
  CW3CRGrayMask out;
  // Output is 4960 pixels wide and keeps the height.
  for (auto _ : state) benchmark::DoNotOptimize(out.Resample(&Page(), 2 * kWidth, kHeight));
}
BENCHMARK(BM_ResampleDoubleWidth)->Unit(benchmark::kMillisecond);

void BM_Rotate90(benchmark::State& state) {
  CW3CRGrayMask out;
  for (auto _ : state) {
    out.Rotate90(&Page());
    benchmark::DoNotOptimize(out.GetBits());
  }
}
BENCHMARK(BM_Rotate90)->Unit(benchmark::kMillisecond);

void BM_AdaptiveBinarizeDefaultWindow(benchmark::State& state) {
  CW3CRGrayMask mask, work;
  for (auto _ : state) {
    // The binarization overwrites the mask, so each iteration copies the page in again first, and
    // that copy is timed too.
    mask.CopyFrom(&Page());
    mask.AdaptiveBinarize(&work, 20, 20, 0, 0, 0);
    benchmark::DoNotOptimize(mask.GetBits());
  }
}
BENCHMARK(BM_AdaptiveBinarizeDefaultWindow)->Unit(benchmark::kMillisecond);

void BM_IterativeThresholdWholePage(benchmark::State& state) {
  const RECT all = {0, 0, kWidth, kHeight};
  for (auto _ : state) benchmark::DoNotOptimize(Page().IterativeThreshold(&all));
}
BENCHMARK(BM_IterativeThresholdWholePage)->Unit(benchmark::kMillisecond);

void BM_LoadFromWholeImage(benchmark::State& state) {
  CWImage2 image;
  image.Create(kWidth, kHeight);
  CW3CRGrayMask mask;
  for (auto _ : state) {
    mask.LoadFromWholeImage(&image);
    benchmark::DoNotOptimize(mask.GetBits());
  }
}
BENCHMARK(BM_LoadFromWholeImage)->Unit(benchmark::kMillisecond);

}  // namespace
