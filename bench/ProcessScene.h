// The scene of the process-step benchmarks: one EAN-13 symbol on a noisy,
// unevenly lit background.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tests/kelvro/engine/decoders/linear/LinearTestRuns.h"

namespace benchscene {

inline constexpr char kCode[] = "4006381333931";

// A width x height grey scene, rows from the top, with the symbol's bars
// drawn at `module` pixels per module from (x0, y0), `barHeight` rows
// high. Pixels across a bar edge take the grey of their coverage, so edges
// are soft.
inline std::vector<uint8_t> Scene(int width, int height, double module, int x0, int y0,
                                  int barHeight) {
  const std::string modules = testruns::Ean13Modules(kCode);
  std::vector<double> darkness(size_t(width), 0.0);
  for (size_t m = 0; m < modules.size(); ++m) {
    if (modules[m] != '1') continue;
    const double from = x0 + m * module;
    const double to = from + module;
    for (int x = int(from); x < int(std::ceil(to)) && x < width; ++x) {
      darkness[size_t(x)] += std::min(to, x + 1.0) - std::max(from, double(x));
    }
  }
  std::mt19937 random(11);
  std::uniform_int_distribution<int> noise(-10, 10);
  std::vector<uint8_t> bits(size_t(width) * height);
  for (int y = 0; y < height; ++y) {
    const int light = 160 + 70 * y / height;  // uneven lighting, top to bottom
    const bool inBars = y >= y0 && y < y0 + barHeight;
    for (int x = 0; x < width; ++x) {
      const double d = inBars ? std::min(darkness[size_t(x)], 1.0) : 0.0;
      const int grey = int(light - d * (light - 35));
      bits[size_t(y) * width + x] = uint8_t(std::clamp(grey + noise(random), 0, 255));
    }
  }
  return bits;
}

// The A4 page at 300 dpi: 2480 x 3508, 0.33 mm modules (3.9 pixels).
inline constexpr int kPageWidth = 2480;
inline constexpr int kPageHeight = 3508;
inline std::vector<uint8_t> Page() { return Scene(kPageWidth, kPageHeight, 3.9, 1600, 3000, 300); }

}  // namespace benchscene
