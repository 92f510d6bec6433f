#include "KVBRowChanges.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

bool CountRowChangesPlain(const BYTE* const* rows, int from, int end, uint8_t* out,
                          size_t stride) {
  bool binary = true;
  for (int i = 0; i < kChangeRows; ++i) {
    uint8_t changes = from > 0 ? out[size_t(from - 1) * stride + size_t(i)] : 0;
    BYTE before = from > 0 ? rows[i][from - 1] : 0;
    for (int x = from; x < end; ++x) {
      const BYTE pixel = rows[i][x];
      binary = binary && (pixel == 0 || pixel == 255);
      changes = uint8_t(changes + (pixel != before ? 1 : 0));
      out[size_t(x) * stride + size_t(i)] = changes;
      before = pixel;
    }
  }
  return binary;
}

#if defined(__x86_64__)

namespace {

// Rows to columns in place: 16 vectors of 16 bytes (rows) turned, by
// interleaving bytes, pairs, fours and eights of rows, so that vector s
// holds column kColumn[s], byte i from row i. On 256-bit vectors each half
// is turned on its own.
constexpr int kColumn[16] = {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15};

inline void Transpose16(__m128i* v) {
  for (int i = 0; i < 16; i += 2) {
    const __m128i low = _mm_unpacklo_epi8(v[i], v[i + 1]);
    v[i + 1] = _mm_unpackhi_epi8(v[i], v[i + 1]);
    v[i] = low;
  }
  for (int b = 0; b < 16; b += 4) {
    for (int i = b; i < b + 2; ++i) {
      const __m128i low = _mm_unpacklo_epi16(v[i], v[i + 2]);
      v[i + 2] = _mm_unpackhi_epi16(v[i], v[i + 2]);
      v[i] = low;
    }
  }
  for (int b = 0; b < 16; b += 8) {
    for (int i = b; i < b + 4; ++i) {
      const __m128i low = _mm_unpacklo_epi32(v[i], v[i + 4]);
      v[i + 4] = _mm_unpackhi_epi32(v[i], v[i + 4]);
      v[i] = low;
    }
  }
  for (int i = 0; i < 8; ++i) {
    const __m128i low = _mm_unpacklo_epi64(v[i], v[i + 8]);
    v[i + 8] = _mm_unpackhi_epi64(v[i], v[i + 8]);
    v[i] = low;
  }
}

__attribute__((target("avx2"))) inline void Transpose16(__m256i* v) {
  for (int i = 0; i < 16; i += 2) {
    const __m256i low = _mm256_unpacklo_epi8(v[i], v[i + 1]);
    v[i + 1] = _mm256_unpackhi_epi8(v[i], v[i + 1]);
    v[i] = low;
  }
  for (int b = 0; b < 16; b += 4) {
    for (int i = b; i < b + 2; ++i) {
      const __m256i low = _mm256_unpacklo_epi16(v[i], v[i + 2]);
      v[i + 2] = _mm256_unpackhi_epi16(v[i], v[i + 2]);
      v[i] = low;
    }
  }
  for (int b = 0; b < 16; b += 8) {
    for (int i = b; i < b + 4; ++i) {
      const __m256i low = _mm256_unpacklo_epi32(v[i], v[i + 4]);
      v[i + 4] = _mm256_unpackhi_epi32(v[i], v[i + 4]);
      v[i] = low;
    }
  }
  for (int i = 0; i < 8; ++i) {
    const __m256i low = _mm256_unpacklo_epi64(v[i], v[i + 8]);
    v[i + 8] = _mm256_unpackhi_epi64(v[i], v[i + 8]);
    v[i] = low;
  }
}

// Bytes x - 1 .. x + n - 1 of a row (0 from end on) copied, so that the
// last step of the columns counted reads none behind them.
inline void CopyStep(const BYTE* row, int x, int end, int n, BYTE* step) {
  std::memset(step, 0, size_t(n) + 1);
  std::memcpy(step, row + x - 1, size_t(end - x + 1));
}

}  // namespace

namespace {

// Rows 0 .. 15 of the counts.
bool CountSixteenRowChangesSse2(const BYTE* const* rows, int from, int end, uint8_t* out,
                                size_t stride) {
  const __m128i zero = _mm_setzero_si128();
  __m128i grey = zero;
  // Rows 0 .. 15, from the counts of the column before the first.
  __m128i counts =
      from > 0 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(out + size_t(from - 1) * stride))
               : zero;
  __m128i changes[16];
  for (int x = from; x < end; x += 16) {
    const int columns = std::min(16, end - x);
    for (int i = 0; i < 16; ++i) {
      __m128i pixels;
      __m128i before;
      if (columns < 16 && x > 0) {
        BYTE step[17];
        CopyStep(rows[i], x, end, 16, step);
        pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + 1));
        before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step));
      } else if (columns < 16) {
        BYTE step[16] = {};
        std::memcpy(step, rows[i], size_t(end));
        pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step));
        before = _mm_slli_si128(pixels, 1);
      } else {
        pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + x));
        // A 0 before column 0.
        before = x > 0 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + x - 1))
                       : _mm_slli_si128(pixels, 1);
      }
      // 0 and 255 equal their own sign spread over the byte.
      grey = _mm_or_si128(grey, _mm_xor_si128(pixels, _mm_cmplt_epi8(pixels, zero)));
      changes[i] = _mm_xor_si128(pixels, before);
    }
    Transpose16(changes);
    for (int k = 0; k < columns; ++k) {
      // A change is a byte of ones, minus one.
      counts = _mm_sub_epi8(counts, changes[kColumn[k]]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x + k) * stride), counts);
    }
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(grey, zero)) == 0xFFFF;
}

}  // namespace

bool CountRowChangesSse2(const BYTE* const* rows, int from, int end, uint8_t* out, size_t stride) {
  static_assert(kChangeRows == 32, "two sets of 16 rows");
  const bool first = CountSixteenRowChangesSse2(rows, from, end, out, stride);
  return CountSixteenRowChangesSse2(rows + 16, from, end, out + 16, stride) && first;
}

namespace {

// The changes of 16 rows over columns x .. x + 31 (x + columns - 1, where
// columns < 32 only at the end of the columns counted): vector i byte k for
// row i, column x + k, a byte of ones for a change from the pixel before (a
// 0 before column 0); grey gathers the pixels that are neither 0 nor 255.
__attribute__((target("avx2"))) inline void LoadChanges(const BYTE* const* rows, int x, int end,
                                                        int columns, __m256i* changes,
                                                        __m256i& grey) {
  const __m256i zero = _mm256_setzero_si256();
  for (int i = 0; i < 16; ++i) {
    __m256i pixels;
    __m256i before;
    if (columns < 32 && x > 0) {
      BYTE step[33];
      CopyStep(rows[i], x, end, 32, step);
      pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step + 1));
      before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step));
    } else {
      if (columns < 32) {
        BYTE step[32] = {};
        std::memcpy(step, rows[i], size_t(end));
        pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step));
      } else {
        pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + x));
      }
      // A 0 before column 0: the bytes one place on, across the halves.
      before = x > 0 ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + x - 1))
                     : _mm256_alignr_epi8(pixels, _mm256_permute2x128_si256(pixels, pixels, 0x08),
                                          15);
    }
    grey = _mm256_or_si256(grey, _mm256_xor_si256(pixels, _mm256_cmpgt_epi8(zero, pixels)));
    changes[i] = _mm256_xor_si256(pixels, before);
  }
}

}  // namespace

__attribute__((target("avx2"))) bool CountRowChangesAvx2(const BYTE* const* rows, int from,
                                                         int end, uint8_t* out, size_t stride) {
  static_assert(kChangeRows == 32, "two sets of 16 rows");
  const __m256i zero = _mm256_setzero_si256();
  __m256i grey = zero;
  // Rows 0 .. 31, from the counts of the column before the first.
  __m256i counts =
      from > 0
          ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + size_t(from - 1) * stride))
          : zero;
  __m256i upper[16];  // rows 0 .. 15
  __m256i lower[16];  // rows 16 .. 31
  for (int x = from; x < end; x += 32) {
    const int columns = std::min(32, end - x);
    LoadChanges(rows, x, end, columns, upper, grey);
    LoadChanges(rows + 16, x, end, columns, lower, grey);
    // Vector s: column x + kColumn[s] in its low half, x + 16 + kColumn[s]
    // in its high half. A change is a byte of ones, minus one.
    Transpose16(upper);
    Transpose16(lower);
    const int low = std::min(16, columns);
    for (int k = 0; k < low; ++k) {
      const int s = kColumn[k];
      counts = _mm256_sub_epi8(counts, _mm256_permute2x128_si256(upper[s], lower[s], 0x20));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(x + k) * stride), counts);
    }
    for (int k = 16; k < columns; ++k) {
      const int s = kColumn[k - 16];
      counts = _mm256_sub_epi8(counts, _mm256_permute2x128_si256(upper[s], lower[s], 0x31));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + size_t(x + k) * stride), counts);
    }
  }
  return _mm256_movemask_epi8(_mm256_cmpeq_epi8(grey, zero)) == -1;
}

bool RunsAvx2() {
  static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
  return avx2;
}

#endif

bool CountRowChanges(const BYTE* const* rows, int from, int end, uint8_t* out, size_t stride) {
#if defined(__x86_64__)
  return RunsAvx2() ? CountRowChangesAvx2(rows, from, end, out, stride)
                    : CountRowChangesSse2(rows, from, end, out, stride);
#else
  return CountRowChangesPlain(rows, from, end, out, stride);
#endif
}
