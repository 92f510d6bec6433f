#include "KVBRowChanges.h"

#include <algorithm>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

bool CountRowChangesPlain(const BYTE* const* rows, int width, uint16_t* out, size_t stride) {
  bool binary = true;
  for (int i = 0; i < 16; ++i) {
    uint16_t changes = 0;
    BYTE before = 0;
    for (int x = 0; x < width; ++x) {
      const BYTE pixel = rows[i][x];
      binary = binary && (pixel == 0 || pixel == 255);
      changes = uint16_t(changes + (pixel != before ? 1 : 0));
      out[size_t(x) * stride + size_t(i)] = changes;
      before = pixel;
    }
  }
  return binary;
}

#if defined(__x86_64__)

namespace {

// Rows to columns: 16 vectors of 16 bytes each turned so that byte i of
// vector k is byte k of vector i (four rounds of interleaving rows i and
// i + 8).
inline void Transpose16(__m128i* v) {
  __m128i t[16];
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = _mm_unpacklo_epi8(v[i], v[i + 8]);
      t[2 * i + 1] = _mm_unpackhi_epi8(v[i], v[i + 8]);
    }
    std::copy(t, t + 16, v);
  }
}

// The same on both halves of 256-bit vectors, each on its own.
__attribute__((target("avx2"))) inline void Transpose16(__m256i* v) {
  __m256i t[16];
  for (int round = 0; round < 4; ++round) {
    for (int i = 0; i < 8; ++i) {
      t[2 * i] = _mm256_unpacklo_epi8(v[i], v[i + 8]);
      t[2 * i + 1] = _mm256_unpackhi_epi8(v[i], v[i + 8]);
    }
    std::copy(t, t + 16, v);
  }
}

// Bytes x - 1 .. x + n - 1 of a row (0 before column 0, 0 from width on)
// copied so that a step at the end of a row or at its start reads inside
// the row.
inline void CopyStep(const BYTE* row, int x, int width, int n, BYTE* step) {
  std::memset(step, 0, size_t(n) + 1);
  const int first = std::max(x - 1, 0);
  const int end = std::min(x + n, width);
  std::memcpy(step + (first - (x - 1)), row + first, size_t(end - first));
}

}  // namespace

bool CountRowChangesSse2(const BYTE* const* rows, int width, uint16_t* out, size_t stride) {
  const __m128i zero = _mm_setzero_si128();
  __m128i grey = zero;
  __m128i low = zero;   // counts of rows 0 .. 7
  __m128i high = zero;  // and 8 .. 15
  __m128i changes[16];
  for (int x = 0; x < width; x += 16) {
    const int columns = std::min(16, width - x);
    for (int i = 0; i < 16; ++i) {
      __m128i pixels;
      __m128i before;
      if (x > 0 && columns == 16) {
        pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + x));
        before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[i] + x - 1));
      } else {
        BYTE step[17];
        CopyStep(rows[i], x, width, 16, step);
        pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step + 1));
        before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(step));
      }
      // 0 and 255 equal their own sign spread over the byte.
      grey = _mm_or_si128(grey, _mm_xor_si128(pixels, _mm_cmplt_epi8(pixels, zero)));
      changes[i] = _mm_xor_si128(pixels, before);
    }
    Transpose16(changes);
    for (int k = 0; k < columns; ++k) {
      // A change is a byte of ones: spread over 16 bits it is minus one.
      low = _mm_sub_epi16(low, _mm_unpacklo_epi8(changes[k], changes[k]));
      high = _mm_sub_epi16(high, _mm_unpackhi_epi8(changes[k], changes[k]));
      uint16_t* column = out + size_t(x + k) * stride;
      _mm_storeu_si128(reinterpret_cast<__m128i*>(column), low);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(column + 8), high);
    }
  }
  return _mm_movemask_epi8(_mm_cmpeq_epi8(grey, zero)) == 0xFFFF;
}

__attribute__((target("avx2"))) bool CountRowChangesAvx2(const BYTE* const* rows, int width,
                                                         uint16_t* out, size_t stride) {
  const __m256i zero = _mm256_setzero_si256();
  __m256i grey = zero;
  __m256i counts = zero;  // rows 0 .. 15
  __m256i changes[16];
  for (int x = 0; x < width; x += 32) {
    const int columns = std::min(32, width - x);
    for (int i = 0; i < 16; ++i) {
      __m256i pixels;
      __m256i before;
      if (x > 0 && columns == 32) {
        pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + x));
        before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + x - 1));
      } else {
        BYTE step[33];
        CopyStep(rows[i], x, width, 32, step);
        pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step + 1));
        before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step));
      }
      grey = _mm256_or_si256(grey, _mm256_xor_si256(pixels, _mm256_cmpgt_epi8(zero, pixels)));
      changes[i] = _mm256_xor_si256(pixels, before);
    }
    // Vector k: column x + k in its low half, x + 16 + k in its high half.
    Transpose16(changes);
    __m256i second[16];
    for (int k = 0; k < 16; ++k) {
      const __m256i low = _mm256_unpacklo_epi8(changes[k], changes[k]);
      const __m256i high = _mm256_unpackhi_epi8(changes[k], changes[k]);
      changes[k] = _mm256_permute2x128_si256(low, high, 0x20);
      second[k] = _mm256_permute2x128_si256(low, high, 0x31);
    }
    for (int k = 0; k < columns; ++k) {
      counts = _mm256_sub_epi16(counts, k < 16 ? changes[k] : second[k - 16]);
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

bool CountRowChanges(const BYTE* const* rows, int width, uint16_t* out, size_t stride) {
#if defined(__x86_64__)
  return RunsAvx2() ? CountRowChangesAvx2(rows, width, out, stride)
                    : CountRowChangesSse2(rows, width, out, stride);
#else
  return CountRowChangesPlain(rows, width, out, stride);
#endif
}
