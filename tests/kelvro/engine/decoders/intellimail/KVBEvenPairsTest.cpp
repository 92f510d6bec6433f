#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "KVBEvenPairs.h"

namespace {

using Form = bool (*)(const int32_t*, int, int, int);

// The forms the processor runs, by name.
std::vector<std::pair<std::string, Form>> Forms() {
  std::vector<std::pair<std::string, Form>> forms = {{"plain", HasEvenEdgePairsPlain},
                                                     {"chosen", HasEvenEdgePairs}};
#if defined(__x86_64__)
  forms.emplace_back("SSE2", HasEvenEdgePairsSse2);
  if (__builtin_cpu_supports("avx2")) forms.emplace_back("AVX2", HasEvenEdgePairsAvx2);
#endif
  return forms;
}

// The longest row of successive i >= from (i + 2 < count) whose runs i and
// i + 2 are within a factor of three of each other.
int LongestEvenRow(const std::vector<int32_t>& edges, int count, int from) {
  int longest = 0;
  int inRow = 0;
  for (int i = std::max(from, 0); i + 2 < count; ++i) {
    const int64_t a = edges[size_t(i) + 1] - edges[size_t(i)];
    const int64_t b = edges[size_t(i) + 3] - edges[size_t(i) + 2];
    inRow = 3 * std::min(a, b) >= std::max(a, b) ? inRow + 1 : 0;
    longest = std::max(longest, inRow);
  }
  return longest;
}

TEST(HasEvenEdgePairs, EveryFormFindsTheLongestEvenRow) {
  // Run widths that stay within a factor of three for long stretches, broken
  // now and then, some of them exactly three times a neighbour of their
  // colour; counts around the vector and word widths; rows asked for just
  // below, at and just above the longest row, from several first runs.
  std::mt19937 random(3);
  const auto uniform = [&random](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(random);
  };
  const auto forms = Forms();
  int held = 0;
  int missed = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int count = trial < 200 ? trial : uniform(60, 900);
    const int breakEvery = uniform(10, 400);
    const int base = uniform(1, 5);
    std::vector<int32_t> edges{0};
    for (int k = 0; k < count; ++k) {
      const int width = uniform(0, breakEvery) == 0 ? uniform(1, 60)
                        : uniform(0, 9) == 0      ? 3 * base
                                                  : uniform(base, 3 * base);
      edges.push_back(edges.back() + width);
    }
    for (int from : {0, 1, 2, uniform(0, count + 1)}) {
      const int longest = LongestEvenRow(edges, count, from);
      for (int pairs : {1, 63, 64, 65, 127, longest - 1, longest, longest + 1}) {
        const bool expected = longest >= pairs && (pairs > 0 || from + 2 < count);
        for (const auto& [name, form] : forms) {
          ASSERT_EQ(form(edges.data(), count, from, pairs), expected)
              << name << " trial " << trial << " from " << from << " pairs " << pairs;
        }
        (expected ? held : missed) += pairs >= 64 ? 1 : 0;
      }
    }
  }
  // Long rows are found and missed alike.
  EXPECT_GT(held, 500);
  EXPECT_GT(missed, 500);
}

}  // namespace
