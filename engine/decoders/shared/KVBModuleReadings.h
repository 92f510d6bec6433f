// Measuring routines: turn a group of consecutive runs of one scan line into
// readings on the module scale. Widths are in 1/32 module (32 = one module);
// a resampled module value runs from -32 (wholly light) to +32 (wholly dark).
//
// A group is n runs of a run list beginning at index start; its span is the
// end of its last run minus the start of its first. Every routine refuses a
// null run list, a start outside the list, a group that does not fit in the
// list's count, n or modules below 1, and a first run whose colour is not
// firstDark (1 dark, 0 light). A failed word reading is all ones.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "SKVBSegm.h"

constexpr uint32_t KVB_NO_WORD = 0xFFFFFFFF;

// The module bits of the group, 1 for a dark module, the first module in the
// most significant position. A run counts one module up to 1.5 modules, two
// up to 2.5, three up to 3.5, four above, but never more than widest; a
// positive bias widens bars (and narrows spaces) by a quarter module, a
// negative one the reverse. A run wider than widest + 1 modules ends the word.
// Inline, so that a caller's constant counts, widest and bias fold in.
inline uint32_t ReadModuleBits(const SKVBSegm* runs, int count, int start, int n, int modules,
                               int firstDark, int widest, int bias);

// Start patterns for MatchModuleBitsThreeBiases: up to ten module-bit words
// of n runs each, read with a widest element of 1 .. 4 modules (n x widest
// at most 32, so that no reading loses modules). A word qualifies when, read
// from its highest set bit, it is n alternating groups of ones and zeros of
// 1 .. widest modules each: then a reading of n runs, the first dark, equals
// it exactly when every run reads as its group (a run of no module or of the
// wrong colour, or a run that ends the word, leaves fewer groups).
// A run's width w (1/32 module) decides its count under the three biases by
// where it lies among the module limits, each minus, at and plus the
// quarter-module spread: zoneOf[w + 8] (w clamped to -8 .. top + 1) is that
// place, and alive[j][zone] holds bit b x targetCount + t of every target t
// whose group j the run matches under bias b (0 none, 1 positive, 2
// negative).
struct SKVBBiasTargets {
  static constexpr int kMaxRuns = 12;
  static constexpr int kMaxTargets = 10;
  static constexpr int kMaxZones = 16;
  static constexpr int kMaxWidth = 5 * 32 + 8;
  int n = 0;
  int targetCount = 0;
  int widest = 0;
  int top = 0;  // the highest limit plus the spread
  uint32_t all = 0;
  uint8_t zoneOf[kMaxWidth + 10] = {};
  uint32_t alive[kMaxRuns][kMaxZones] = {};
  bool valid = false;
};

constexpr SKVBBiasTargets MakeBiasTargets(const uint32_t* targets, int targetCount, int n,
                                          int widest) {
  SKVBBiasTargets t;
  if (targets == nullptr || targetCount < 1 || targetCount > SKVBBiasTargets::kMaxTargets ||
      n < 1 || n > SKVBBiasTargets::kMaxRuns || widest < 1 || widest > 4 || n * widest > 32) {
    return t;
  }
  // Group lengths of every target, row by row.
  int lengths[SKVBBiasTargets::kMaxTargets][SKVBBiasTargets::kMaxRuns] = {};
  for (int k = 0; k < targetCount; ++k) {
    const uint32_t word = targets[k];
    if (word == 0) {
      return t;
    }
    int groups = 0;
    for (int bit = 31 - std::countl_zero(word); bit >= 0; ++groups) {
      const uint32_t colour = (word >> bit) & 1u;
      int length = 0;
      for (; bit >= 0 && ((word >> bit) & 1u) == colour; --bit) {
        ++length;
      }
      if (groups >= n || length > widest) {
        return t;
      }
      lengths[k][groups] = length;
    }
    if (groups != n) {
      return t;
    }
  }
  // The module limits of ReadModuleBits: a width above limits[m] counts
  // m + 1 modules, one above limits[widest] ends the word.
  constexpr int kLimits[4] = {0, 48, 80, 112};
  int limits[5] = {};
  for (int m = 0; m < widest; ++m) {
    limits[m] = kLimits[m];
  }
  limits[widest] = (widest + 1) * 32;
  const auto countOf = [&](int w) {
    if (w > limits[widest]) {
      return 0;
    }
    int modules = 0;
    for (int m = 0; m < widest; ++m) {
      modules += w > limits[m] ? 1 : 0;
    }
    return modules;
  };
  // Zone z: the widths above z of the limits minus, at and plus the spread.
  const int zones = 3 * (widest + 1) + 1;
  const auto zoneLow = [&](int z) { return limits[(z - 1) / 3] + 8 * ((z - 1) % 3 - 1) + 1; };
  t.top = limits[widest] + 8;
  for (int w = -8; w <= t.top + 1; ++w) {
    int z = 0;
    while (z + 1 < zones && w >= zoneLow(z + 1)) {
      ++z;
    }
    t.zoneOf[w + 8] = uint8_t(z);
  }
  for (int j = 0; j < n; ++j) {
    const int spread = j % 2 == 0 ? 8 : -8;  // towards this run's colour
    for (int z = 0; z < zones; ++z) {
      const int w = z == 0 ? -8 : zoneLow(z);
      const int biased[3] = {w, w + spread, w - spread};
      for (int b = 0; b < 3; ++b) {
        for (int k = 0; k < targetCount; ++k) {
          if (countOf(biased[b]) == lengths[k][j]) {
            t.alive[j][z] |= 1u << (b * targetCount + k);
          }
        }
      }
    }
  }
  t.n = n;
  t.targetCount = targetCount;
  t.widest = widest;
  t.all = (1u << (3 * targetCount)) - 1;
  t.valid = true;
  return t;
}

// Which targets ReadModuleBits (first run dark, the targets' widest) reads
// from the group of targets.n runs under each bias: bit b x targetCount + t
// set when the reading with bias 0 (b = 0), +1 (b = 1) or -1 (b = 2) equals
// target t. Each run is measured once and looked up; the test gives up at
// the first run that no target reads under any bias. Only the bits of
// wanted are looked for. 0 for invalid targets and every group
// ReadModuleBits refuses.
// Inline, so that a caller's constant targets fold into the walk.
inline uint32_t MatchModuleBitsThreeBiases(const SKVBSegm* runs, int count, int start,
                                           int modules, const SKVBBiasTargets& targets,
                                           uint32_t wanted = ~0u);

// Cuts the group into `modules` equal windows and writes each window's dark
// minus light coverage, scaled to -32 .. +32, into values[0 .. modules - 1];
// the bias moves every value by 8 towards dark (> 0) or light (< 0).
// 0, or -1 on failure (also for null values).
int SampleModules(const SKVBSegm* runs, int count, int start, int n, int modules, int firstDark,
                  int* values, int bias);

// SampleModules of one group with the biases 0, +1 and -1 into
// values[0 .. modules - 1], values[modules .. 2 modules - 1] and
// values[2 modules .. 3 modules - 1]: the windows are measured once.
int SampleModulesThreeBiases(const SKVBSegm* runs, int count, int start, int n, int modules,
                             int firstDark, int* values);

// Distance of n resampled values from n module bits (module 0 in bit n - 1):
// 0 for a perfect match, larger for worse; -1 when a module contradicts its
// bit by more than a quarter module, for null values, or for n outside 1 .. 32.
int MatchModuleBits(const int* values, int n, uint32_t bits);

// Helpers of the readings, shared with the inline ones below.
namespace kvb_readings {

// The checks that every reading makes before it touches a run.
inline bool GroupIsReadable(const SKVBSegm* runs, int count, int start, int n, int modules,
                            int firstDark) {
  if (runs == nullptr || n < 1 || modules < 1 || start < 0 || start >= count) {
    return false;
  }
  if (int64_t{start} + n > count) {
    return false;
  }
  return runs[start].dark == firstDark;
}

// num / den truncated toward zero, as the 64-bit division gives it, by a
// 32-bit division where both fit (that takes about half as long, and the
// readings divide once a run).
inline int64_t Quotient(int64_t num, int64_t den) {
  if (num >= 0 && num <= int64_t{UINT32_MAX} && den > 0 && den <= int64_t{UINT32_MAX}) {
    return int64_t{uint32_t(num) / uint32_t(den)};
  }
  return num / den;
}

inline int64_t GroupSpan(const SKVBSegm* runs, int start, int n) {
  const SKVBSegm& last = runs[start + n - 1];
  return int64_t{last.start} + last.length - runs[start].start;
}

// Number of modules a width in 1/32 module stands for, at most widest.
inline int ModuleCount(int64_t w, int widest) {
  const int bits = (w > 0) + (w > 48) + (w > 80) + (w > 112);
  return std::min(bits, widest);
}

// word with `modules` (at most 4; none below 1, as for a widest below 1)
// bits of one colour shifted in: one shift and one mask instead of a loop
// whose length varies from run to run.
inline uint32_t AppendModules(uint32_t word, int modules, bool dark) {
  const int shift = std::max(modules, 0);
  const uint32_t ones = (1u << shift) - 1;
  return (word << shift) | (dark ? ones : 0u);
}

// Dark minus light coverage of the window from pos to windowEnd (both in
// 1/1024 pixel) by the runs from index r up to end. Samples off the image
// belong to no run, so a run may begin after the previous one ended: only
// the run's own part of the window counts. Leaves r at the run that goes on
// into the next window (or end) and pos at where that window's coverage
// resumes.
inline int64_t WindowCoverage(const SKVBSegm* runs, int end, int& r, int64_t& pos,
                              int64_t windowEnd) {
  int64_t sum = 0;
  while (r < end) {
    const int64_t runStart = int64_t{runs[r].start} * 1024;
    const int64_t runEnd = runStart + int64_t{runs[r].length} * 1024;
    const int64_t part = std::min(runEnd, windowEnd) - std::max(pos, runStart);
    if (part > 0) {
      sum += runs[r].dark != 0 ? part : -part;
    }
    if (runEnd > windowEnd) {
      pos = windowEnd;  // the run goes on into the next window
      break;
    }
    pos = std::max(pos, runEnd);
    ++r;
  }
  return sum;
}

}  // namespace kvb_readings

inline uint32_t ReadModuleBits(const SKVBSegm* runs, int count, int start, int n, int modules,
                               int firstDark, int widest, int bias) {
  if (!kvb_readings::GroupIsReadable(runs, count, start, n, modules, firstDark)) {
    return KVB_NO_WORD;
  }
  const int64_t unit =
      kvb_readings::Quotient(kvb_readings::GroupSpan(runs, start, n) * 32, modules);
  if (unit < 1) {
    return KVB_NO_WORD;
  }
  uint32_t word = 0;
  for (int k = start; k < start + n; ++k) {
    const SKVBSegm& run = runs[k];
    int64_t w = kvb_readings::Quotient(int64_t{run.length} * 1024, unit);
    if (bias != 0) {
      // Ink spread: a positive bias takes a quarter module from each space and
      // gives it to the bars, a negative one does the opposite.
      const bool towardsDark = (bias > 0) == (run.dark != 0);
      w += towardsDark ? 8 : -8;
    }
    if (w > int64_t{widest + 1} * 32) {
      break;
    }
    word = kvb_readings::AppendModules(word, kvb_readings::ModuleCount(w, widest), run.dark != 0);
  }
  return word;
}

inline uint32_t MatchModuleBitsThreeBiases(const SKVBSegm* runs, int count, int start,
                                           int modules, const SKVBBiasTargets& targets,
                                           uint32_t wanted) {
  const int n = targets.n;
  if (!targets.valid || !kvb_readings::GroupIsReadable(runs, count, start, n, modules, 1)) {
    return 0;
  }
  const int64_t unit =
      kvb_readings::Quotient(kvb_readings::GroupSpan(runs, start, n) * 32, modules);
  if (unit < 1) {
    return 0;
  }
  uint32_t alive = targets.all & wanted;
  for (int j = 0; j < n; ++j) {
    const SKVBSegm& run = runs[start + j];
    if ((run.dark != 0) != (j % 2 == 0)) {
      return 0;  // two runs of one colour side by side merge their groups
    }
    const int64_t w = std::clamp<int64_t>(
        kvb_readings::Quotient(int64_t{run.length} * 1024, unit), -8, targets.top + 1);
    alive &= targets.alive[j][targets.zoneOf[w + 8]];
    if (alive == 0) {
      return 0;
    }
  }
  return alive;
}

// Whether SampleModules (with the given bias) reads the group and
// MatchModuleBits finds no contradiction with at least one of patterns[0 ..
// patternCount - 1] (module 0 in bit modules - 1): the same windows and
// values, taken one by one and given up once every pattern has a
// contradicting module, so that a group far from the patterns costs a
// window or two. False for modules outside 1 .. 32, for no pattern and for
// every group SampleModules refuses. Inline, so that a caller's constant
// group, module and pattern counts fold in.
inline bool ModulesMatchAnyBits(const SKVBSegm* runs, int count, int start, int n, int modules,
                                int firstDark, const uint32_t* patterns, int patternCount,
                                int bias = 0) {
  if (modules > 32 || patternCount < 1 || patternCount > 32 ||
      !kvb_readings::GroupIsReadable(runs, count, start, n, modules, firstDark)) {
    return false;
  }
  // The windows of SampleModules; a module the runs do not reach reads 0,
  // which contradicts no bit.
  const int64_t step = kvb_readings::GroupSpan(runs, start, n) * 1024 / modules;
  if (step < 1) {
    return false;
  }
  const int64_t shift = bias > 0 ? 8 : (bias < 0 ? -8 : 0);
  const int64_t darkLimit = 9 + shift;
  const int64_t lightLimit = 9 - shift;
  // Bit p: pattern p has no contradicting module so far.
  uint32_t open = patternCount == 32 ? ~0u : (1u << patternCount) - 1;
  const int end = start + n;
  int r = start;
  int64_t pos = int64_t{runs[start].start} * 1024;
  const int64_t first = pos;
  // The windows wholly inside the first run read +32 or -32, beyond either
  // limit: they contradict exactly the patterns with a bit of the other
  // colour among their modules, and the walk resumes behind them.
  const int64_t firstEnd = pos + int64_t{runs[start].length} * 1024;
  int k = 0;
  while (k < modules && first + (k + 1) * step <= firstEnd) {
    ++k;
  }
  if (k > 0) {
    const uint32_t covered = (k == 32 ? ~0u : (1u << k) - 1) << (modules - k);
    const uint32_t wanted = runs[start].dark != 0 ? covered : 0;
    for (int p = 0; p < patternCount; ++p) {
      if ((patterns[p] & covered) != wanted) {
        open &= ~(1u << p);
      }
    }
    if (open == 0) {
      return false;
    }
    pos = first + k * step;
  }
  for (; k < modules && r < end; ++k) {
    const int64_t windowEnd = first + (k + 1) * step;
    const int64_t sum = kvb_readings::WindowCoverage(runs, end, r, pos, windowEnd);
    // The value sum * 32 / step (truncated toward zero, moved by the bias's
    // shift s, then clamped to -32 .. +32, which moves none across -8 or +8)
    // is below -8 exactly when 32 sum <= -(9 + s) step, and above 8 exactly
    // when 32 sum >= (9 - s) step; 9 + s and 9 - s are positive.
    const bool tooLight = 32 * sum <= -darkLimit * step;
    const bool tooDark = 32 * sum >= lightLimit * step;
    if (!tooLight && !tooDark) {
      continue;
    }
    for (int p = 0; p < patternCount; ++p) {
      const bool dark = ((patterns[p] >> (modules - 1 - k)) & 1) != 0;
      if (dark ? tooLight : tooDark) {
        open &= ~(1u << p);
      }
    }
    if (open == 0) {
      return false;
    }
  }
  return true;
}

// ModulesMatchAnyBits of one pattern.
inline bool ModulesMatchBits(const SKVBSegm* runs, int count, int start, int n, int modules,
                             int firstDark, uint32_t bits, int bias = 0) {
  return ModulesMatchAnyBits(runs, count, start, n, modules, firstDark, &bits, 1, bias);
}

// Resampled values made ready to be matched against many bit words: the
// modules that no dark bit may cover (value below -8) and those that no
// light bit may cover (above +8) as masks in the words' order, and the sum
// of the values. Not valid for null values or n outside 1 .. 32.
struct SKVBModuleMatch {
  const int* values = nullptr;
  int n = 0;
  uint32_t used = 0;  // the n low bits
  uint32_t notDark = 0;
  uint32_t notLight = 0;
  int64_t sum = 0;
  bool valid = false;
};
// Inline, so that a caller's constant count folds in.
inline SKVBModuleMatch PrepareModuleMatch(const int* values, int n) {
  SKVBModuleMatch m;
  // The bit word holds at most 32 modules.
  if (values == nullptr || n < 1 || n > 32) {
    return m;
  }
  m.values = values;
  m.n = n;
  m.used = n == 32 ? ~0u : (1u << n) - 1;
  for (int k = 0; k < n; ++k) {
    const uint32_t bit = 1u << (n - 1 - k);
    if (values[k] < -8) {
      m.notDark |= bit;
    }
    if (values[k] > 8) {
      m.notLight |= bit;
    }
    m.sum += values[k];
  }
  m.valid = true;
  return m;
}

// MatchModuleBits of the prepared values: a contradiction is a dark bit on
// a notDark module or a light bit on a notLight one; otherwise the distance,
// 32 n plus the light modules' values minus the dark modules' values, is
// 32 n + sum - 2 x (the dark modules' values).
inline int MatchPreparedBits(const SKVBModuleMatch& m, uint32_t bits) {
  if (!m.valid) {
    return -1;
  }
  bits &= m.used;
  if ((bits & m.notDark) != 0 || (~bits & m.notLight) != 0) {
    return -1;
  }
  int64_t dark = 0;
  for (uint32_t b = bits; b != 0; b &= b - 1) {
    dark += m.values[m.n - 1 - std::countr_zero(b)];
  }
  return static_cast<int>(32 * m.n + m.sum - 2 * dark);
}

// Pair-sum words for MatchPairSumNibblesThreeOffsets: up to ten words of the
// n - 1 4-bit fields of n runs (2 .. 9 runs; nothing above the fields, and
// not all ones, the failed reading). select[k][f] holds bit o x targetCount
// + t of every target t whose field k is f, for each offset o (0 none, 1
// plus one, 2 minus one).
struct SKVBPairSumTargets {
  static constexpr int kMaxPairs = 8;
  static constexpr int kMaxTargets = 10;
  int n = 0;
  int targetCount = 0;
  uint32_t all = 0;
  uint32_t offsetBits[3] = {};
  uint32_t select[kMaxPairs][16] = {};
  bool valid = false;
};

constexpr SKVBPairSumTargets MakePairSumTargets(const uint32_t* targets, int targetCount, int n) {
  SKVBPairSumTargets t;
  if (targets == nullptr || targetCount < 1 || targetCount > SKVBPairSumTargets::kMaxTargets ||
      n < 2 || n > SKVBPairSumTargets::kMaxPairs + 1) {
    return t;
  }
  const int fields = n - 1;
  for (int k = 0; k < targetCount; ++k) {
    if (targets[k] == KVB_NO_WORD || (fields < 8 && (targets[k] >> (4 * fields)) != 0)) {
      return t;
    }
    for (int f = 0; f < fields; ++f) {
      const uint32_t field = (targets[k] >> (4 * (fields - 1 - f))) & 0xFu;
      for (int o = 0; o < 3; ++o) {
        t.select[f][field] |= 1u << (o * targetCount + k);
      }
    }
  }
  for (int o = 0; o < 3; ++o) {
    t.offsetBits[o] = ((1u << targetCount) - 1) << (o * targetCount);
    t.all |= t.offsetBits[o];
  }
  t.n = n;
  t.targetCount = targetCount;
  t.valid = true;
  return t;
}

// Which targets ReadPairSumNibbles reads from the group of targets.n runs
// with each offset: bit o x targetCount + t set when the reading with offset
// 0 (o = 0), +1 (o = 1) or -1 (o = 2) equals target t. Each pair is measured
// once; the test gives up at the first pair whose field no target has under
// any offset. 0 for invalid targets and every group the reading refuses.
// Inline, so that a caller's constant targets fold into the walk.
inline uint32_t MatchPairSumNibblesThreeOffsets(const SKVBSegm* runs, int count, int start,
                                                int modules, int firstDark,
                                                const SKVBPairSumTargets& targets) {
  const int n = targets.n;
  if (!targets.valid ||
      !kvb_readings::GroupIsReadable(runs, count, start, n, modules, firstDark)) {
    return 0;
  }
  // The measurement of ReadPairSumNibbles.
  const int64_t span = kvb_readings::GroupSpan(runs, start, n);
  const int64_t unit = span * 1024 / modules;
  if (span < 1 || unit < 1) {
    return 0;
  }
  uint32_t alive = targets.all;
  for (int k = 0; k + 1 < n; ++k) {
    const int64_t pair = int64_t{runs[start + k].length} + runs[start + k + 1].length;
    const int64_t measured = pair * 32768 / unit + 15;
    const auto field = [](int64_t p) { return static_cast<uint32_t>(p / 32) & 0xFu; };
    const uint32_t* select = targets.select[k];
    alive &= (select[field(measured)] & targets.offsetBits[0]) |
             (select[field(measured + 1)] & targets.offsetBits[1]) |
             (select[field(measured - 1)] & targets.offsetBits[2]);
    if (alive == 0) {
      return 0;
    }
  }
  return alive;
}

// Width of each two adjacent runs in module units: sums[0 .. n - 2].
// 0, or -1 on failure (also for null sums).
int ReadPairSums(const SKVBSegm* runs, int count, int start, int n, int modules, int* sums,
                 int firstDark);

// Bits of the n same-colour elements start, start + 2, ... (those within the
// list), measured against their own summed width; the first element's bits
// are 1, the second's 0, and so on. All ones on failure, 0 when the measured
// unit is below 1.
// Inline, so that a caller's constant counts fold in.
inline uint32_t ReadInterleavedBits(const SKVBSegm* runs, int count, int start, int n,
                                    int modules, int firstDark, int widest) {
  if (!kvb_readings::GroupIsReadable(runs, count, start, n, modules, firstDark)) {
    return KVB_NO_WORD;
  }
  int elements = 0;
  int64_t total = 0;
  for (int k = start; elements < n && k < count; k += 2, ++elements) {
    total += runs[k].length;
  }
  const int64_t unit = total * 1024 / modules;
  if (unit < 1) {
    return 0;
  }
  uint32_t word = 0;
  for (int e = 0; e < elements; ++e) {
    const int64_t w = int64_t{runs[start + 2 * e].length} * 32768 / unit;
    word = kvb_readings::AppendModules(word, kvb_readings::ModuleCount(w, widest), e % 2 == 0);
  }
  return word;
}

// One 4-bit field per adjacent pair of runs: the pair's width in whole
// modules, rounded up from 17/32 plus offset/32 of a module; the first pair in
// the most significant field. All ones for more than nine runs, whose fields
// would not fit the word.
uint32_t ReadPairSumNibbles(const SKVBSegm* runs, int count, int start, int n, int modules,
                            int firstDark, int offset);

// ReadPairSumNibbles of one group with each of offsets[0 .. offsetCount - 1]
// into words[0 .. offsetCount - 1]: each pair is measured once.
void ReadPairSumNibblesWithOffsets(const SKVBSegm* runs, int count, int start, int n,
                                   int modules, int firstDark, const int* offsets,
                                   int offsetCount, uint32_t* words);
