// Speed of the component labeller on QR alignment-pattern boxes and of the
// line-angle detector on a PDF417 start-pattern window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "CW3CRGHoughLinesDetector.h"
#include "CW3CRGrayMask.h"
#include "CW3ConnComp.h"

namespace {

// A thresholded, inverted alignment-pattern box: light (0) rings and
// noise specks on dark (255) ground, as the grid refinement labels it.
void AlignmentBox(CW3CRGrayMask& mask, int size) {
  mask.Create(size, size);
  std::mt19937 rng(7);
  const int c = size / 2;
  const int module = size / 12;
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const int ring = std::max(std::abs(x - c), std::abs(y - c)) / std::max(module, 1);
      const bool light = ring % 2 == 1 || rng() % 50 == 0;
      mask.SetPixel(x, y, light ? 0 : 255);
    }
}

void BM_LabelAlignmentBox(benchmark::State& state) {
  const int size = int(state.range(0));
  CW3CRGrayMask source, work;
  AlignmentBox(source, size);
  CW3ConnComp cc;
  for (auto _ : state) {
    work.CopyFrom(&source);
    benchmark::DoNotOptimize(cc.DoProcessInputFrameImage2(&work, nullptr));
  }
}
BENCHMARK(BM_LabelAlignmentBox)->Arg(40)->Arg(120)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_DominantSlope(benchmark::State& state) {
  CW3CRGrayMask mask;
  const int width = 200, height = 300;
  mask.Create(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) mask.SetPixel(x, y, (x + y / 10) / 6 % 2 ? 255 : 0);
  CW3CRGHoughLinesDetector detector;
  detector.SetAngleRange(-25.0, 25.0);
  const RECT window = {20, 10, 80, 290};
  for (auto _ : state)
    benchmark::DoNotOptimize(detector.GetDominantSlope(&mask, 4, 280, 0.0, &window));
}
BENCHMARK(BM_DominantSlope)->Unit(benchmark::kMicrosecond);

}  // namespace
