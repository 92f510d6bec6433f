/*
 * Out-of-line module readings of one run group. SampleModules and SampleModulesThreeBiases share
 * SampleWindows, which checks the group with GroupIsReadable and walks equal windows with
 * WindowCoverage in 1/1024 pixel. The biases are applied only afterwards. ReadPairSums and the
 * pair-sum nibble readings measure each two adjacent runs against the group's module width, and
 * ReadPairSumNibbles is the one-offset case of the offsets reading.
 */
#include "KVBModuleReadings.h"

#include <algorithm>

using kvb_readings::GroupIsReadable;
using kvb_readings::GroupSpan;

namespace {

constexpr int kMaxNibbleRuns = 9;

// The windows' values of SampleModules before the bias and the clamp.
int SampleWindows(const SKVBSegm* runs, int count, int start, int n, int modules, int firstDark,
                  int* values) {
  if (values == nullptr || !GroupIsReadable(runs, count, start, n, modules, firstDark)) {
    return -1;
  }
  // Positions in 1/1024 pixel.
  const int64_t step = GroupSpan(runs, start, n) * 1024 / modules;
  // step is one window's width in 1/1024 pixel: a 20-pixel span over 5 modules gives 4096; a span
  // below modules/1024 pixel gives 0 and is refused.
  if (step < 1) {
    return -1;
  }
  // Windows the walk never reaches once the runs run out keep 0.
  std::fill(values, values + modules, 0);
  const int end = start + n;
  int r = start;
  int64_t pos = int64_t{runs[start].start} * 1024;
  const int64_t first = pos;
  for (int k = 0; k < modules && r < end; ++k) {
    const int64_t windowEnd = first + (k + 1) * step;
    const int64_t sum = kvb_readings::WindowCoverage(runs, end, r, pos, windowEnd);
    // A wholly dark window sums to step and reads +32, a half dark one reads 0.
    values[k] = static_cast<int>(sum * 32 / step);
  }
  return 0;
}

}  // namespace

int SampleModules(const SKVBSegm* runs, int count, int start, int n, int modules, int firstDark,
                  int* values, int bias) {
  if (SampleWindows(runs, count, start, n, modules, firstDark, values) != 0) {
    return -1;
  }
  // 8 is a quarter of the 32 a module spans; the clamp keeps results in -32..32, so 28 with a
  // positive bias reads 32.
  const int shift = bias > 0 ? 8 : (bias < 0 ? -8 : 0);
  for (int k = 0; k < modules; ++k) {
    values[k] = std::clamp(values[k] + shift, -32, 32);
  }
  return 0;
}

int SampleModulesThreeBiases(const SKVBSegm* runs, int count, int start, int n, int modules,
                             int firstDark, int* values) {
  if (SampleWindows(runs, count, start, n, modules, firstDark, values) != 0) {
    return -1;
  }
  // values must hold 3 x modules entries; each unbiased value is read before its slot is
  // overwritten.
  for (int k = 0; k < modules; ++k) {
    const int value = values[k];
    values[k] = std::clamp(value, -32, 32);
    values[modules + k] = std::clamp(value + 8, -32, 32);
    values[2 * modules + k] = std::clamp(value - 8, -32, 32);
  }
  return 0;
}

int MatchModuleBits(const int* values, int n, uint32_t bits) {
  return MatchPreparedBits(PrepareModuleMatch(values, n), bits);
}

int ReadPairSums(const SKVBSegm* runs, int count, int start, int n, int modules, int* sums,
                 int firstDark) {
  if (sums == nullptr || !GroupIsReadable(runs, count, start, n, modules, firstDark)) {
    return -1;
  }
  // unit is a module's width in 1/1024 pixel, so pair * 32768 / unit is the pair in 1/32 module: a
  // 20-pixel span of 10 modules gives unit 2048, and a 4-pixel pair reads 64, two modules.
  const int64_t unit = GroupSpan(runs, start, n) * 1024 / modules;
  if (unit < 1) {
    return -1;
  }
  for (int k = 0; k + 1 < n; ++k) {
    const int64_t pair = int64_t{runs[start + k].length} + runs[start + k + 1].length;
    sums[k] = static_cast<int>(pair * 32768 / unit);
  }
  return 0;
}

uint32_t ReadPairSumNibbles(const SKVBSegm* runs, int count, int start, int n, int modules,
                            int firstDark, int offset) {
  uint32_t word = KVB_NO_WORD;
  // The offset's address serves as a one-element offset array.
  ReadPairSumNibblesWithOffsets(runs, count, start, n, modules, firstDark, &offset, 1, &word);
  return word;
}

void ReadPairSumNibblesWithOffsets(const SKVBSegm* runs, int count, int start, int n,
                                   int modules, int firstDark, const int* offsets,
                                   int offsetCount, uint32_t* words) {
  // Words read all ones until the checks pass, then are cleared so the fields can be ORed in.
  std::fill(words, words + std::max(offsetCount, 0), KVB_NO_WORD);
  // The word holds eight 4-bit fields, so at most nine runs.
  if (n > kMaxNibbleRuns || !GroupIsReadable(runs, count, start, n, modules, firstDark)) {
    return;
  }
  const int64_t span = GroupSpan(runs, start, n);
  const int64_t unit = span * 1024 / modules;
  if (span < 1 || unit < 1) {
    return;
  }
  std::fill(words, words + std::max(offsetCount, 0), 0u);
  for (int k = 0; k + 1 < n && start + k + 1 < count; ++k) {
    const int64_t pair = int64_t{runs[start + k].length} + runs[start + k + 1].length;
    // Adding 15 makes the division by 32 round up from 17/32: a pair of 49/32 module reads field
    // 2, one of 48/32 reads field 1.
    const int64_t measured = pair * 32768 / unit + 15;
    for (int o = 0; o < offsetCount; ++o) {
      const int64_t p = measured + offsets[o];
      // Pair k goes into field n - 2 - k, so the first pair lands in the most significant field in
      // use.
      words[o] |= (static_cast<uint32_t>(p / 32) & 0xFu) << (4 * (n - 2 - k));
    }
  }
}

