#include "KVBContrastSteps.h"

#include <algorithm>

#include <immintrin.h>

namespace {

// The threshold of one level. Within lo .. hi the distance d to the nearer
// extreme is at most 127 and scale x d stays below 2^15, so the vector forms
// take d to 16 bits as d x 64, whose product with scale has (scale x d) >> 10
// in its high 16 bits.
BYTE StepOf(int v, int lo, int hi, int scale, int mid) {
  if (v == mid) {
    return 5;
  }
  const int d = std::max(std::min(v - lo, hi - v), 0);
  return BYTE(30 - ((scale * d) >> 10));
}

void StepsOneByOne(const BYTE* row, int from, int width, int lo, int hi, BYTE* steps) {
  const int scale = 51200 / (hi - lo);
  const int mid = (lo + hi) / 2;
  for (int x = from; x < width; ++x) {
    steps[x] = StepOf(row[x], lo, hi, scale, mid);
  }
}

}  // namespace

void ContrastStepsSse2(const BYTE* row, int width, int lo, int hi, BYTE* steps) {
  if (width < 16) {
    StepsOneByOne(row, 0, width, lo, hi, steps);
    return;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i los = _mm_set1_epi8(char(lo));
  const __m128i his = _mm_set1_epi8(char(hi));
  const __m128i mids = _mm_set1_epi8(char((lo + hi) / 2));
  const __m128i scales = _mm_set1_epi16(short(51200 / (hi - lo)));
  const __m128i thirty = _mm_set1_epi8(30);
  const __m128i five = _mm_set1_epi8(5);
  // The last block ends at the row's end, overlapping the one before.
  for (int x = 0;; x += 16) {
    x = std::min(x, width - 16);
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
    // Saturated differences: a level beyond an extreme is 0 from it.
    const __m128i d = _mm_min_epu8(_mm_subs_epu8(v, los), _mm_subs_epu8(his, v));
    const __m128i low = _mm_mulhi_epu16(_mm_slli_epi16(_mm_unpacklo_epi8(d, zero), 6), scales);
    const __m128i high = _mm_mulhi_epu16(_mm_slli_epi16(_mm_unpackhi_epi8(d, zero), 6), scales);
    const __m128i step = _mm_sub_epi8(thirty, _mm_packus_epi16(low, high));
    const __m128i atMid = _mm_cmpeq_epi8(v, mids);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(steps + x),
                     _mm_or_si128(_mm_and_si128(atMid, five), _mm_andnot_si128(atMid, step)));
    if (x == width - 16) {
      break;
    }
  }
}

__attribute__((target("avx2"))) void ContrastStepsAvx2(const BYTE* row, int width, int lo,
                                                       int hi, BYTE* steps) {
  if (width < 32) {
    ContrastStepsSse2(row, width, lo, hi, steps);
    return;
  }
  const __m256i zero = _mm256_setzero_si256();
  const __m256i los = _mm256_set1_epi8(char(lo));
  const __m256i his = _mm256_set1_epi8(char(hi));
  const __m256i mids = _mm256_set1_epi8(char((lo + hi) / 2));
  const __m256i scales = _mm256_set1_epi16(short(51200 / (hi - lo)));
  const __m256i thirty = _mm256_set1_epi8(30);
  const __m256i five = _mm256_set1_epi8(5);
  // The last block ends at the row's end, overlapping the one before.
  for (int x = 0;; x += 32) {
    x = std::min(x, width - 32);
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + x));
    const __m256i d = _mm256_min_epu8(_mm256_subs_epu8(v, los), _mm256_subs_epu8(his, v));
    // Unpacking and packing both work within each 128-bit half, so the
    // bytes come back in their places.
    const __m256i low =
        _mm256_mulhi_epu16(_mm256_slli_epi16(_mm256_unpacklo_epi8(d, zero), 6), scales);
    const __m256i high =
        _mm256_mulhi_epu16(_mm256_slli_epi16(_mm256_unpackhi_epi8(d, zero), 6), scales);
    const __m256i step = _mm256_sub_epi8(thirty, _mm256_packus_epi16(low, high));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(steps + x),
                        _mm256_blendv_epi8(step, five, _mm256_cmpeq_epi8(v, mids)));
    if (x == width - 32) {
      break;
    }
  }
}

bool ContrastStepsRunAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  return avx2;
}

void ContrastSteps(const BYTE* row, int width, int lo, int hi, BYTE* steps) {
  if (ContrastStepsRunAvx2()) {
    ContrastStepsAvx2(row, width, lo, hi, steps);
  } else {
    ContrastStepsSse2(row, width, lo, hi, steps);
  }
}
