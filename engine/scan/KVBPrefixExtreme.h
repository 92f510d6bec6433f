// Running extremes of sixteen bytes in one SSE2 register, shared by the row
// walks that follow a grey level sixteen pixels at a time.
#pragma once

#include <emmintrin.h>

namespace kvb_prefix_extreme {

template <bool Min>
inline __m128i Extreme(__m128i a, __m128i b) {
  return Min ? _mm_min_epu8(a, b) : _mm_max_epu8(a, b);
}

// v shifted up by `bytes` lanes, with bytes that cannot move an extreme
// shifted in.
template <bool Min, int Bytes>
inline __m128i ShiftIn(__m128i v) {
  const __m128i fill = Min ? _mm_set1_epi8(-1) : _mm_setzero_si128();
  return _mm_or_si128(_mm_slli_si128(v, Bytes), _mm_srli_si128(fill, 16 - Bytes));
}

}  // namespace kvb_prefix_extreme

// Byte k: the smallest (Min) or largest (!Min) of v's bytes 0 .. k.
template <bool Min>
inline __m128i KVBPrefixExtremes(__m128i v) {
  using namespace kvb_prefix_extreme;
  v = Extreme<Min>(v, ShiftIn<Min, 1>(v));
  v = Extreme<Min>(v, ShiftIn<Min, 2>(v));
  v = Extreme<Min>(v, ShiftIn<Min, 4>(v));
  return Extreme<Min>(v, ShiftIn<Min, 8>(v));
}

// Byte k: the extreme of level and of the bytes before k, from the prefix
// extremes of KVBPrefixExtremes: the extreme that byte k meets in a walk
// that came in at level.
template <bool Min>
inline __m128i KVBExtremesBefore(__m128i prefix, int level) {
  using namespace kvb_prefix_extreme;
  return Extreme<Min>(ShiftIn<Min, 1>(prefix), _mm_set1_epi8(char(level)));
}
