#include "KVBContrastSteps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using Form = void (*)(const BYTE*, int, int, int, BYTE*);

// The forms the processor runs, by name.
std::vector<std::pair<std::string, Form>> Forms() {
  std::vector<std::pair<std::string, Form>> forms = {{"chosen", ContrastSteps},
                                                     {"SSE2", ContrastStepsSse2}};
  if (ContrastStepsRunAvx2()) forms.emplace_back("AVX2", ContrastStepsAvx2);
  return forms;
}

TEST(ContrastSteps, FallFromThirtyAtTheExtremesToFiveAtTheMiddle) {
  // lo 20, hi 220: scale 256, mid 120.
  const std::vector<BYTE> row = {0, 20, 21, 24, 100, 119, 120, 121, 216, 219, 220, 255};
  const std::vector<BYTE> expected = {30, 30, 30, 29, 10, 6, 5, 6, 29, 30, 30, 30};
  for (const auto& [name, form] : Forms()) {
    std::vector<BYTE> steps(row.size());
    form(row.data(), int(row.size()), 20, 220, steps.data());
    EXPECT_EQ(steps, expected) << name;
  }
}

TEST(ContrastSteps, EveryFormGivesEveryPixelsStepAtEveryWidth) {
  // Widths around the vector sizes, where the last vector overlaps the one
  // before or the row is narrower than a vector; the bytes past the row stay.
  std::mt19937 random(5);
  for (int width = 1; width <= 100; ++width) {
    for (int trial = 0; trial < 4; ++trial) {
      const int lo = int(random() % 200);
      const int hi = lo + 31 + int(random() % (225 - lo));
      std::vector<BYTE> row(static_cast<size_t>(width));
      for (BYTE& v : row) v = BYTE(lo + int(random() % (hi - lo + 1)));
      row[0] = BYTE(random());  // pixel 0 may lie outside lo .. hi
      const int scale = 51200 / (hi - lo), mid = (lo + hi) / 2;
      std::vector<BYTE> expected(size_t(width) + 1, 77);
      for (int x = 0; x < width; ++x) {
        const int v = row[size_t(x)];
        const int d = v < lo || v > hi ? 0 : std::min(v - lo, hi - v);
        expected[size_t(x)] = BYTE(v == mid ? 5 : 30 - ((scale * d) >> 10));
      }
      for (const auto& [name, form] : Forms()) {
        std::vector<BYTE> steps(size_t(width) + 1, 77);
        form(row.data(), width, lo, hi, steps.data());
        ASSERT_EQ(steps, expected) << name << " width " << width << " lo " << lo << " hi " << hi;
      }
    }
  }
}

}  // namespace
