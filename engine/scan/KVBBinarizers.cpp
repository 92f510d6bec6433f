#include "KVBBinarizers.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <emmintrin.h>

#include "CpuClones.h"
#include "KVBContrastSteps.h"
#include "KVBEdgeStep.h"

namespace {

bool SameSize(const CW3CRGrayMask& a, const CW3CRGrayMask& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

// Makes dst the size of src; false when src is empty or dst cannot have the
// memory. The binarisers write every pixel of dst, so its old bytes need
// neither be kept nor cleared.
// The source row y and the same row of a destination of the same size;
// false when either mask is missing, the sizes differ or y lies outside.
bool RowPair(const CW3CRGrayMask* src, int y, CW3CRGrayMask* dst, const BYTE*& row,
             BYTE*& target) {
  if (src == nullptr || dst == nullptr) {
    return false;
  }
  if (y < 0 || y >= src->GetHeight() || !SameSize(*src, *dst)) {
    return false;
  }
  row = src->GetRow(y);
  target = dst->GetRow(y);
  return true;
}

bool SizeLike(const CW3CRGrayMask& src, CW3CRGrayMask& dst) {
  if (src.GetWidth() < 1 || src.GetHeight() < 1) {
    return false;
  }
  if (SameSize(src, dst)) {
    return true;
  }
  return dst.CreateForOverwrite(src.GetWidth(), src.GetHeight()) == 0 && SameSize(src, dst);
}

// Stored row r (counted from the bottom) of a mask.
template <typename Mask>
auto StoredRow(Mask& mask, int r) {
  return mask.GetRow(mask.GetHeight() - 1 - r);
}

// The threshold of one band: halfway between the dark peak (0 .. 127, the
// lowest level on ties) and the bright peak (128 .. 255, the highest on
// ties) of the row's histogram, each value spread over +-4 grey levels; a
// side without any value counts as level 0.
KVB_AVX2_CLONES int BandThreshold(const BYTE* row, int width) {
  // Counts of each level with four empty levels on either side, so that
  // the spread at level l is the sum of counts[l .. l + 8].
  int counts[256 + 8] = {};
  // Two tallies take alternate pixels, so that runs of equal pixels do not
  // wait on one counter.
  int odd[256] = {};
  int x = 0;
  for (; width - x >= 2; x += 2) {
    ++counts[4 + row[x]];
    ++odd[row[x + 1]];
  }
  if (x < width) {
    ++counts[4 + row[x]];
  }
  for (int l = 0; l < 256; ++l) {
    counts[4 + l] += odd[l];
  }
  // The spread of every level, a loop the compiler vectorises, then the
  // peaks: the first level of the dark side's largest spread, the last of
  // the bright side's.
  int spread[256];
  for (int l = 0; l < 256; ++l) {
    int sum = 0;
    for (int k = 0; k <= 8; ++k) {
      sum += counts[l + k];
    }
    spread[l] = sum;
  }
  int darkMost = 0;
  int brightMost = 0;
  for (int l = 0; l < 128; ++l) {
    darkMost = std::max(darkMost, spread[l]);
    brightMost = std::max(brightMost, spread[128 + l]);
  }
  int dark = 0;
  while (spread[dark] != darkMost) {
    ++dark;
  }
  int bright = 0;
  if (brightMost > 0) {
    bright = 255;
    while (spread[bright] != brightMost) {
      --bright;
    }
  }
  return (dark + bright) / 2;
}

// target[x] = 0 where row[x] lies below threshold, else 255: a loop the
// compiler vectorises, for AVX2 too.
KVB_AVX2_CLONES void ThresholdBytes(const BYTE* row, int width,
                                                                       BYTE threshold,
                                                                       BYTE* target) {
  for (int x = 0; x < width; ++x) {
    target[x] = row[x] < threshold ? 0 : 255;
  }
}

// A new edge threshold from the jump that crossed the old one: half the jump,
// held to 40 .. 80, a jump beyond 160 starting again from 40.
int ThresholdAfterJump(int jump) {
  const int t = jump / 2;
  return t < KVB_EDGE_STEP || t > 2 * KVB_EDGE_STEP ? KVB_EDGE_STEP : t;
}

// The edge tracker over blocks of eight pixels p_0 .. p_7 from a level L.
// Rounding down each mean in turn gives the level the exact mean of means
// rounds down to, so pixel k meets the level (L + P_k) >> k, P_k being the
// sum of p_i x 2^i over i < k. It lies within t of that level exactly when
// (p_k - t) x 2^k - P_k <= L < (p_k + t + 1) x 2^k - P_k. The bounds do not
// wait on L, so a block is tested at once and the level from one followed
// block to the next waits only on one addition and one shift. Lanes are 16
// bits: the lower bounds saturate (L lies in 0 .. 255) and the upper ones,
// 0 .. 43008, are compared unsigned.
class LevelBlocks {
 public:
  explicit LevelBlocks(int t)
      : m_below(_mm_mullo_epi16(_mm_set1_epi16(short(t)), Powers())),
        m_above(_mm_mullo_epi16(_mm_set1_epi16(short(t + 1)), Powers())) {}

  // The number of leading pixels of the eight at p that are followed from
  // level (8: all of them); level becomes the level the first pixel not
  // followed meets, or the level after the block.
  int Follow(const BYTE* p, int& level) const {
    const __m128i zero = _mm_setzero_si128();
    const __m128i pixels =
        _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), zero);
    const __m128i weighted = _mm_mullo_epi16(pixels, Powers());
    // Sums of the weighted pixels up to each lane; P_8 <= 255 x 255 fits 16
    // unsigned bits.
    __m128i sums = _mm_add_epi16(weighted, _mm_slli_si128(weighted, 2));
    sums = _mm_add_epi16(sums, _mm_slli_si128(sums, 4));
    sums = _mm_add_epi16(sums, _mm_slli_si128(sums, 8));
    const __m128i before = _mm_slli_si128(sums, 2);
    const __m128i lower = _mm_subs_epi16(_mm_sub_epi16(weighted, m_below), before);
    const __m128i upper = _mm_subs_epu16(_mm_add_epi16(weighted, m_above), before);
    const __m128i levels = _mm_set1_epi16(short(level));
    // A lane is out when its lower bound exceeds L or L + 1 exceeds its
    // upper bound.
    const __m128i out = _mm_or_si128(
        _mm_cmpgt_epi16(lower, levels),
        _mm_subs_epu16(_mm_add_epi16(levels, _mm_set1_epi16(1)), upper));
    const unsigned followed = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(out, zero)));
    if (followed == 0xFFFF) {
      level = (level + _mm_extract_epi16(sums, 7)) >> 8;
      return 8;
    }
    // Two bits a lane; when lane 7 alone is out, bit 14 ends the count.
    const int k = std::countr_one(followed & 0x7FFFu) / 2;
    alignas(16) uint16_t prefix[8];
    _mm_store_si128(reinterpret_cast<__m128i*>(prefix), before);
    level = (level + prefix[k]) >> k;
    return k;
  }

 private:
  static __m128i Powers() { return _mm_setr_epi16(1, 2, 4, 8, 16, 32, 64, 128); }

  __m128i m_below;  // t x 2^k
  __m128i m_above;  // (t + 1) x 2^k
};

// Follows the level along row from x while each pixel p lies within t of it
// (the level becoming the mean of the two, rounded down) and sets those
// pixels of target to colour; returns the first pixel that does not (or
// width). Levels are 0 .. 255: |p - level| <= t is one unsigned comparison.
// Most jumps come close after the one before, so the first eight pixels go
// one by one, as do the last few of the row; in between, eight at a time
// by blocks (made for t).
inline __attribute__((always_inline)) int FollowLevel(const BYTE* row, int x, int width, int t,
                                                      const LevelBlocks& blocks, int& level,
                                                      BYTE* target, BYTE colour) {
  const unsigned band = unsigned(2 * t);
  int l = level;
  const auto single = [&](int end) {
    for (; x < end; ++x) {
      if (unsigned(row[x] - l + t) > band) {
        return false;
      }
      target[x] = colour;
      l = (l + row[x]) >> 1;
    }
    return true;
  };
  if (single(std::min(x + 8, width))) {
    const uint64_t fill = 0x0101010101010101ull * colour;
    for (; width - x >= 8; x += 8) {
      const int k = blocks.Follow(row + x, l);
      if (k < 8) {
        // The followed pixels take the colour, the others keep their bytes.
        uint64_t bytes;
        std::memcpy(&bytes, target + x, sizeof bytes);
        const uint64_t kept = ~0ull << (8 * k);
        bytes = (bytes & kept) | (fill & ~kept);
        std::memcpy(target + x, &bytes, sizeof bytes);
        level = l;
        return x + k;
      }
      std::memcpy(target + x, &fill, sizeof fill);
    }
    single(width);
  }
  level = l;
  return x;
}

// The edge tracker along one row of width pixels: the level follows the
// pixels within t of it; a larger jump sets it to the pixel, makes a rise
// light and leaves a drop's byte alone, and the first jump of the other
// way changes colour and sets t from the jump; a drop's byte is set dark
// too when setDrops, so that every byte of target is written. One call a
// row, compiled for AVX2 too (whose three-operand forms spare register
// copies), so that a jump costs no call.
KVB_AVX2_CLONES void TrackRow(const BYTE* row, int width, BYTE* target, bool setDrops) {
  int level = row[0];
  bool dark = level <= KVB_EDGE_STEP;
  target[0] = dark ? 0 : 255;
  int t = KVB_EDGE_STEP;
  LevelBlocks blocks(t);
  for (int x = FollowLevel(row, 1, width, t, blocks, level, target, dark ? 0 : 255); x < width;
       x = FollowLevel(row, x + 1, width, t, blocks, level, target, dark ? 0 : 255)) {
    const int p = row[x];
    if (p > level) {
      if (dark) {
        dark = false;
        t = ThresholdAfterJump(p - level);
        blocks = LevelBlocks(t);
      }
      target[x] = 255;
    } else {
      if (setDrops) {
        target[x] = 0;
      }
      if (!dark) {
        dark = true;
        t = ThresholdAfterJump(level - p);
        blocks = LevelBlocks(t);
      }
    }
    level = p;
  }
}

// row[x] stays light where below[x], row[x] and above[x] all are (their
// bits and to 255), else turns dark; saved[x] keeps row[x] as it was. A
// loop the compiler vectorises, for AVX2 too.
KVB_AVX2_CLONES void KeepLightBetweenLight(const BYTE* __restrict below, BYTE* __restrict row,
                                           const BYTE* __restrict above, int width,
                                           BYTE* __restrict saved) {
  for (int x = 0; x < width; ++x) {
    const BYTE current = row[x];
    saved[x] = current;
    row[x] = (below[x] & current & above[x]) == 255 ? 255 : 0;
  }
}

// Keeps a light pixel of stored rows 1 .. height - 5 light only when the
// pixels above and below it were light too, comparing against the rows as
// they were before the filter.
void FilterVertically(CW3CRGrayMask& mask) {
  const int width = mask.GetWidth();
  std::unique_ptr<BYTE[]> saved(new (std::nothrow) BYTE[size_t(width) * 2]);
  if (!saved) {
    return;
  }
  BYTE* below = saved.get();  // stored row r - 1 before the filter
  BYTE* current = below + width;
  std::memcpy(below, StoredRow(mask, 0), size_t(width));
  for (int r = 1; r <= mask.GetHeight() - 5; ++r) {
    KeepLightBetweenLight(below, StoredRow(mask, r), StoredRow(mask, r + 1), width, current);
    std::swap(below, current);
  }
}

// The levels a flood stops at: those above t (a dark flood) or below it (a
// light flood), tested one at a time or sixteen at once.
class FloodStop {
 public:
  __attribute__((always_inline)) FloodStop(int t, bool light) : m_t(t), m_light(light), m_ts(_mm_set1_epi8(char(t))) {}

  __attribute__((always_inline)) bool At(int level) const { return m_light ? level < m_t : level > m_t; }

  // Bit k set when p[k] (k < 16) stops the flood: the saturated excess of
  // the level over t (of t over the level) is not zero.
  __attribute__((always_inline)) unsigned In(const BYTE* p) const {
    const __m128i levels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i excess = m_light ? _mm_subs_epu8(m_ts, levels) : _mm_subs_epu8(levels, m_ts);
    return ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(excess, _mm_setzero_si128()))) & 0xFFFFu;
  }

 private:
  int m_t;
  bool m_light;
  __m128i m_ts;
};

// The first i of [from, width) whose level stops the flood, or width.
inline __attribute__((always_inline)) int StretchEnd(const BYTE* row, int from, int width, const FloodStop& stop) {
  int i = from;
  for (; width - i >= 16; i += 16) {
    if (const unsigned stops = stop.In(row + i); stops != 0) {
      return i + std::countr_zero(stops);
    }
  }
  while (i < width && !stop.At(row[i])) ++i;
  return i;
}

// One past the last i of [0, to) whose level stops the flood, or 0.
inline __attribute__((always_inline)) int StretchStart(const BYTE* row, int to, const FloodStop& stop) {
  int i = to;
  for (; i >= 16; i -= 16) {
    if (const unsigned stops = stop.In(row + i - 16); stops != 0) {
      return i - std::countl_zero(stops << 16);
    }
  }
  while (i > 0 && !stop.At(row[i - 1])) --i;
  return i;
}

// Sets the widest stretch around c of target[0 .. width) whose levels in
// row all lie at most t (a dark flood, to 0) or all at least t (a light
// flood, to 255); nothing when row[c] itself does not.
inline __attribute__((always_inline)) void FloodAround(const BYTE* row, int width, int c, int t, bool light, BYTE* target) {
  const FloodStop stop(t, light);
  if (stop.At(row[c])) {
    return;
  }
  const int end = StretchEnd(row, c + 1, width, stop);
  const int start = StretchStart(row, c, stop);
  std::memset(target + start, light ? 255 : 0, size_t(end - start));
}

// The darkest and brightest of n levels (255 and 0 when n < 1): byte-wide
// extremes, which the compiler turns into vector min and max, for AVX2 too.
KVB_AVX2_CLONES void Extremes(const BYTE* levels, int n,
                                                                 int& lo, int& hi) {
  BYTE darkest = 255;
  BYTE brightest = 0;
  for (int x = 0; x < n; ++x) {
    darkest = std::min(darkest, levels[x]);
    brightest = std::max(brightest, levels[x]);
  }
  lo = darkest;
  hi = brightest;
}

// The largest of bytes 0 .. k of v in byte k: shifted copies bring in
// zeros, which never raise a maximum.
inline __attribute__((always_inline)) __m128i PrefixMaxima(__m128i v) {
  v = _mm_max_epu8(v, _mm_slli_si128(v, 1));
  v = _mm_max_epu8(v, _mm_slli_si128(v, 2));
  v = _mm_max_epu8(v, _mm_slli_si128(v, 4));
  return _mm_max_epu8(v, _mm_slli_si128(v, 8));
}

// Byte 15 of v in every byte.
inline __attribute__((always_inline)) __m128i LastByteEverywhere(__m128i v) {
  const __m128i words = _mm_unpackhi_epi8(v, v);
  return _mm_unpackhi_epi64(_mm_shufflehi_epi16(words, 0xFF), _mm_shufflehi_epi16(words, 0xFF));
}

// One walk along row from x >= 1: the first x (or width) whose level turns
// it. Levels are seen through flip (0, or 255 for a falling walk, which
// turns darker levels into brighter ones), so that every walk rises: it
// follows the running maximum of the levels since pixel x - 1 (and of
// `level` in every byte, 0 where the walk starts at the pixel that turned
// the walk before) and turns at a level more than its step below it. The
// last level before the turn above the running maximum is at edgeX.
// Sixteen pixels at a time: the maximum pixel x + k meets is the prefix
// maximum of the sixteen levels from x - 1, and a bound saturated at 255
// turns nothing; the last few pixels of the row go one by one.
inline __attribute__((always_inline)) int Walk(const BYTE* row, const BYTE* steps, int x, int width, __m128i flips, __m128i level,
         int& edgeX) {
  const __m128i zero = _mm_setzero_si128();
  const auto lanes = [&](__m128i v) {
    return ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero))) & 0xFFFFu;
  };
  const auto load = [](const BYTE* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); };
  int edge = edgeX;
  for (; width - x >= 16; x += 16) {
    const __m128i pixels = _mm_xor_si128(load(row + x), flips);
    const __m128i met =
        _mm_max_epu8(PrefixMaxima(_mm_xor_si128(load(row + x - 1), flips)), level);
    const __m128i bound = _mm_adds_epu8(pixels, load(steps + x));
    const unsigned turns = lanes(_mm_subs_epu8(met, bound));
    unsigned moves = lanes(_mm_subs_epu8(pixels, met));
    if (turns != 0) {
      const int k = std::countr_zero(turns);
      moves &= (1u << k) - 1;
      edgeX = moves != 0 ? x + 31 - std::countl_zero(moves) : edge;
      return x + k;
    }
    if (moves != 0) {
      edge = x + 31 - std::countl_zero(moves);
    }
    level = LastByteEverywhere(met);
  }
  const int flip = _mm_cvtsi128_si32(flips) & 0xFF;
  int top = std::max(_mm_cvtsi128_si32(level) & 0xFF, row[x - 1] ^ flip);
  for (; x < width; ++x) {
    const int cur = row[x] ^ flip;
    if (cur + steps[x] < top) {
      break;
    }
    if (cur > top) {
      edge = x;
      top = cur;
    }
  }
  edgeX = edge;
  return x;
}

// The row contrast threshold of one row of width pixels into target.
// steps holds room for width bytes.
KVB_AVX2_CLONES void ThresholdRow(const BYTE* row, int width, BYTE* target, BYTE* steps) {
  int lo = 255;
  int hi = 0;
  Extremes(row + 1, width - 1, lo, hi);
  if (hi <= lo + 30) {
    return;
  }
  // Pixel 0 may lie outside lo .. hi; the walk never reads its step.
  ContrastSteps(row, width, lo, hi, steps);

  // The walk along the row either falls (the last step went darker: it
  // follows the darkest level since the pixel that turned it; the first
  // walk starts here from level 0) or rises (the brightest level since). A
  // level beyond that extreme in the walk's own direction moves the edge
  // along with it; a step against it larger than the threshold at the new
  // level turns the walk. At every turn but the first, the stretch between
  // the last two edges is flooded: dark after a fall, light after a rise.
  bool falling = true;
  bool turned = false;
  int edgeX = 0;
  int level = 255;
  // The first walk falls from level 0: every level lies above it, none
  // below.
  __m128i start = _mm_set1_epi8(char(255));
  const __m128i ones = _mm_set1_epi8(char(255));
  __m128i flips = ones;  // the levels through a falling walk's eyes
  for (int x = 1; x < width; ++x) {
    x = Walk(row, steps, x, width, flips, start, edgeX);
    if (x == width) {
      break;
    }
    if (turned) {
      // Flood from the middle of the stretch to both sides, within the row,
      // over the levels at most t after a fall and at least t after a rise.
      const int c = (edgeX + x) / 2;
      const int mark = row[c];
      const int t = (mark + level) / 2;
      FloodAround(row, width, c, t, !falling, target);
      level = mark;
    }
    turned = true;
    falling = !falling;
    flips = _mm_xor_si128(flips, ones);
    edgeX = x;
    start = _mm_setzero_si128();
  }
}

}  // namespace

void BinarizeByBlockHistogram(const CW3CRGrayMask* src, CW3CRGrayMask* dst) {
  if (src == nullptr || dst == nullptr) {
    return;
  }
  if (!SizeLike(*src, *dst)) {
    return;
  }
  // Bands of 8 stored rows from stored row 1 up, each thresholded by its
  // first row; the bottom and the top row stay light.
  const int width = src->GetWidth();
  const int height = src->GetHeight();
  std::memset(StoredRow(*dst, 0), 255, size_t(width));
  std::memset(StoredRow(*dst, height - 1), 255, size_t(width));
  // A threshold is the mean of two grey levels, so a byte holds it, and
  // comparing bytes with a byte takes sixteen pixels to a vector
  // instruction.
  BYTE threshold = 0;
  for (int r = 1; r <= height - 2; ++r) {
    const BYTE* row = StoredRow(*src, r);
    if (r % 8 == 1) {
      threshold = BYTE(BandThreshold(row, width));
    }
    ThresholdBytes(row, width, threshold, StoredRow(*dst, r));
  }
}

void TrackRowEdges(const CW3CRGrayMask* src, int y, CW3CRGrayMask* dst) {
  const BYTE* row = nullptr;
  BYTE* target = nullptr;
  if (RowPair(src, y, dst, row, target)) {
    TrackRow(row, src->GetWidth(), target, false);
  }
}

void BinarizeByEdges(int verticalFilter, const CW3CRGrayMask* src, CW3CRGrayMask* dst) {
  if (src == nullptr || dst == nullptr) {
    return;
  }
  if (!SizeLike(*src, *dst)) {
    return;
  }
  // Row by row; the tracker writes every byte.
  for (int y = 0; y < src->GetHeight(); ++y) {
    TrackRow(src->GetRow(y), src->GetWidth(), dst->GetRow(y), true);
  }
  if (verticalFilter != 0 && dst->GetHeight() >= 5) {
    FilterVertically(*dst);
  }
}

void ThresholdRowByContrast(const CW3CRGrayMask* src, int y, CW3CRGrayMask* dst) {
  const BYTE* row = nullptr;
  BYTE* target = nullptr;
  if (!RowPair(src, y, dst, row, target)) {
    return;
  }
  const int width = src->GetWidth();
  std::unique_ptr<BYTE[]> steps(new (std::nothrow) BYTE[size_t(width)]);
  if (steps) {
    ThresholdRow(row, width, target, steps.get());
  }
}

void BinarizeByRowThreshold(const CW3CRGrayMask* src, CW3CRGrayMask* dst) {
  if (src == nullptr || dst == nullptr) {
    return;
  }
  if (!SizeLike(*src, *dst)) {
    return;
  }
  // Row by row, each made light just before it is thresholded (and left
  // light when the row of steps cannot be had).
  const int width = src->GetWidth();
  std::unique_ptr<BYTE[]> steps(new (std::nothrow) BYTE[size_t(width)]);
  for (int y = 0; y < src->GetHeight(); ++y) {
    BYTE* target = dst->GetRow(y);
    std::memset(target, 255, size_t(width));
    if (steps) {
      ThresholdRow(src->GetRow(y), width, target, steps.get());
    }
  }
}
