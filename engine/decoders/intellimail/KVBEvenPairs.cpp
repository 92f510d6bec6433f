#include "KVBEvenPairs.h"

#include <algorithm>
#include <bit>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Whether runs i and i + 2 are not within a factor of three of each other.
inline bool Uneven(const int32_t* edges, int i) {
  const int64_t a = edges[i + 1] - int64_t{edges[i]};
  const int64_t b = edges[i + 3] - int64_t{edges[i + 2]};
  return a > 3 * b || b > 3 * a;
}

// Follows the uneven pairs word by word: `pairs` even pairs in a row lie
// between two uneven ones (or the ends) at least pairs + 1 apart. Gaps
// inside a word are shorter than 64 pairs; only the first and the last
// uneven pair of a word matter when pairs > 63.
class CUnevenGaps {
 public:
  CUnevenGaps(int from, int pairs) : m_lastUneven(int64_t{from} - 1), m_pairs(pairs) {}

  // Bit k of `uneven` for pair base + k; true once a long enough gap is seen.
  bool Add(uint64_t uneven, int64_t base) {
    if (uneven == 0) {
      return false;
    }
    if (base + std::countr_zero(uneven) - m_lastUneven > m_pairs) {
      return true;
    }
    m_lastUneven = base + 63 - std::countl_zero(uneven);
    return false;
  }
  // After the last pair, end - 1.
  bool End(int64_t end) const { return end - m_lastUneven > m_pairs; }

 private:
  int64_t m_lastUneven;
  int64_t m_pairs;
};

}  // namespace

bool HasEvenEdgePairsPlain(const int32_t* edges, int count, int from, int pairs) {
  int inRow = 0;
  for (int i = std::max(from, 0); i + 2 < count; ++i) {
    inRow = Uneven(edges, i) ? 0 : inRow + 1;
    if (inRow >= pairs) {
      return true;
    }
  }
  return false;
}

#if defined(__x86_64__)

namespace {

// Bit k set when pair i + k is uneven, for k < 64; reads edges up to i + 66.
uint64_t UnevenPairsSse2(const int32_t* edges, int i) {
  uint64_t uneven = 0;
  for (int k = 0; k < 64; k += 4) {
    const int32_t* e = edges + i + k;
    const __m128i a = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 1)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(e)));
    const __m128i b = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 3)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(e + 2)));
    const __m128i a3 = _mm_add_epi32(a, _mm_add_epi32(a, a));
    const __m128i b3 = _mm_add_epi32(b, _mm_add_epi32(b, b));
    const __m128i bad = _mm_or_si128(_mm_cmpgt_epi32(a, b3), _mm_cmpgt_epi32(b, a3));
    uneven |= uint64_t(unsigned(_mm_movemask_ps(_mm_castsi128_ps(bad)))) << k;
  }
  return uneven;
}

__attribute__((target("avx2"))) uint64_t UnevenPairsAvx2(const int32_t* edges, int i) {
  uint64_t uneven = 0;
  for (int k = 0; k < 64; k += 8) {
    const int32_t* e = edges + i + k;
    const __m256i a =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + 1)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e)));
    const __m256i b =
        _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + 3)),
                         _mm256_loadu_si256(reinterpret_cast<const __m256i*>(e + 2)));
    const __m256i a3 = _mm256_add_epi32(a, _mm256_add_epi32(a, a));
    const __m256i b3 = _mm256_add_epi32(b, _mm256_add_epi32(b, b));
    const __m256i bad = _mm256_or_si256(_mm256_cmpgt_epi32(a, b3), _mm256_cmpgt_epi32(b, a3));
    uneven |= uint64_t(unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(bad)))) << k;
  }
  return uneven;
}

// The pairs from .. end - 1 (at least 64 of them) 64 at a time; the last
// block ends at end, overlapping the one before it, whose pairs it leaves
// out.
template <typename Block>
bool FollowGaps(const int32_t* edges, int from, int end, int pairs, Block&& block) {
  CUnevenGaps gaps(from, pairs);
  int i = from;
  for (; i + 64 <= end; i += 64) {
    if (gaps.Add(block(edges, i), i)) {
      return true;
    }
  }
  if (i < end && gaps.Add(block(edges, end - 64) >> (i - (end - 64)), i)) {
    return true;
  }
  return gaps.End(end);
}

}  // namespace

bool HasEvenEdgePairsSse2(const int32_t* edges, int count, int from, int pairs) {
  from = std::max(from, 0);
  const int end = count - 2;  // pairs from .. end - 1
  if (pairs < 64 || end - from < pairs) {
    return HasEvenEdgePairsPlain(edges, count, from, pairs);
  }
  return FollowGaps(edges, from, end, pairs, UnevenPairsSse2);
}

__attribute__((target("avx2"))) bool HasEvenEdgePairsAvx2(const int32_t* edges, int count,
                                                           int from, int pairs) {
  from = std::max(from, 0);
  const int end = count - 2;
  if (pairs < 64 || end - from < pairs) {
    return HasEvenEdgePairsPlain(edges, count, from, pairs);
  }
  return FollowGaps(edges, from, end, pairs, UnevenPairsAvx2);
}

#endif

bool HasEvenEdgePairs(const int32_t* edges, int count, int from, int pairs) {
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  return avx2 ? HasEvenEdgePairsAvx2(edges, count, from, pairs)
              : HasEvenEdgePairsSse2(edges, count, from, pairs);
#else
  return HasEvenEdgePairsPlain(edges, count, from, pairs);
#endif
}
