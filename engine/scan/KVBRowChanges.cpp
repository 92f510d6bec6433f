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
// holds column kColumn[s], byte i from row i.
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

// 32 bytes of 0, then 32 of 255: 32 bytes from byte n on end in n bytes of
// 255 (n <= 32).
constexpr BYTE kLastBytes[64] = {
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,   0,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
    255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};

// The changes of 32 rows over columns x .. x + 31 (x + columns - 1, where
// columns < 32 only at the end of the columns counted) as bits: bit k of
// words[i] for row i, column x + k, set for a change from the pixel before
// (a 0 before column 0). grey keeps the highest pixel plus one: a pixel of
// 0 or 255 gives 1 or 0, any other pixel more.
__attribute__((target("avx2"))) inline void LoadChangeBits(const BYTE* const* rows, int x,
                                                           int end, int columns,
                                                           uint32_t* words, __m256i& grey) {
  const __m256i one = _mm256_set1_epi8(1);
  if (columns == 32 && x > 0) {
#pragma GCC unroll 32
    for (int i = 0; i < kChangeRows; ++i) {
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + x));
      const __m256i before =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + x - 1));
      grey = _mm256_max_epu8(grey, _mm256_add_epi8(pixels, one));
      words[i] = uint32_t(_mm256_movemask_epi8(_mm256_xor_si256(pixels, before)));
    }
    return;
  }
  if (columns == 32) {
    // A 0 before column 0: the bytes one place on, across the halves.
    for (int i = 0; i < kChangeRows; ++i) {
      const __m256i pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i]));
      const __m256i before =
          _mm256_alignr_epi8(pixels, _mm256_permute2x128_si256(pixels, pixels, 0x08), 15);
      grey = _mm256_max_epu8(grey, _mm256_add_epi8(pixels, one));
      words[i] = uint32_t(_mm256_movemask_epi8(_mm256_xor_si256(pixels, before)));
    }
    return;
  }
  if (x > 0 && end >= 33) {
    // The last 32 columns up to end, the bits and pixels in front of x left
    // out.
    const __m256i counted =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLastBytes + columns));
    for (int i = 0; i < kChangeRows; ++i) {
      const __m256i pixels =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + end - 32));
      const __m256i before =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[i] + end - 33));
      grey = _mm256_max_epu8(grey, _mm256_and_si256(_mm256_add_epi8(pixels, one), counted));
      words[i] = uint32_t(_mm256_movemask_epi8(_mm256_xor_si256(pixels, before))) >> (32 - columns);
    }
    return;
  }
  for (int i = 0; i < kChangeRows; ++i) {
    __m256i pixels;
    __m256i before;
    if (x > 0) {
      BYTE step[33];
      CopyStep(rows[i], x, end, 32, step);
      pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step + 1));
      before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step));
    } else {
      BYTE step[32] = {};
      std::memcpy(step, rows[i], size_t(columns));
      pixels = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(step));
      before = _mm256_alignr_epi8(pixels, _mm256_permute2x128_si256(pixels, pixels, 0x08), 15);
    }
    grey = _mm256_max_epu8(grey, _mm256_add_epi8(pixels, one));
    words[i] = uint32_t(_mm256_movemask_epi8(_mm256_xor_si256(pixels, before)));
  }
}

// The 32 words of change bits turned into 4 vectors: byte i of bytes[b]
// holds bits 8 b .. 8 b + 7 of words[i], the changes of row i in columns
// x + 8 b .. x + 8 b + 7.
__attribute__((target("avx2"))) inline void TurnChangeBits(const uint32_t* words,
                                                           __m256i* bytes) {
  // Within each half the bytes of 4 words gathered by byte, then the halves'
  // pieces of each byte side by side: 64 bits k of each vector hold byte k
  // of 8 words.
  const __m256i byByte = _mm256_setr_epi8(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15,
                                          0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  const __m256i pairHalves = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  __m256i eight[4];
  for (int q = 0; q < 4; ++q) {
    const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(words + 8 * q));
    eight[q] = _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(v, byByte), pairHalves);
  }
  // The 4 x 4 pieces of 64 bits turned.
  const __m256i low01 = _mm256_unpacklo_epi64(eight[0], eight[1]);
  const __m256i high01 = _mm256_unpackhi_epi64(eight[0], eight[1]);
  const __m256i low23 = _mm256_unpacklo_epi64(eight[2], eight[3]);
  const __m256i high23 = _mm256_unpackhi_epi64(eight[2], eight[3]);
  bytes[0] = _mm256_permute2x128_si256(low01, low23, 0x20);
  bytes[1] = _mm256_permute2x128_si256(high01, high23, 0x20);
  bytes[2] = _mm256_permute2x128_si256(low01, low23, 0x31);
  bytes[3] = _mm256_permute2x128_si256(high01, high23, 0x31);
}

}  // namespace

__attribute__((target("avx2"))) bool CountRowChangesAvx2(const BYTE* const* rows, int from,
                                                         int end, uint8_t* out, size_t stride) {
  static_assert(kChangeRows == 32, "a row's changes in one bit of 32 bytes");
  const __m256i zero = _mm256_setzero_si256();
  const __m256i one = _mm256_set1_epi8(1);
  __m256i grey = zero;
  // Rows 0 .. 31, from the counts of the column before the first.
  __m256i counts =
      from > 0
          ? _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + size_t(from - 1) * stride))
          : zero;
  alignas(32) uint32_t words[kChangeRows];
  __m256i bytes[4];
  for (int x = from; x < end; x += 32) {
    const int columns = std::min(32, end - x);
    LoadChangeBits(rows, x, end, columns, words, grey);
    TurnChangeBits(words, bytes);
    uint8_t* column = out + size_t(x) * stride;
    if (columns == 32) {
#pragma GCC unroll 4
      for (int b = 0; b < 4; ++b) {
#pragma GCC unroll 8
        for (int k = 0; k < 8; ++k, column += stride) {
          counts = _mm256_add_epi8(counts, _mm256_and_si256(_mm256_srli_epi16(bytes[b], k), one));
          _mm256_storeu_si256(reinterpret_cast<__m256i*>(column), counts);
        }
      }
    } else {
      for (int k = 0; k < columns; ++k, column += stride) {
        const __m256i bits = _mm256_srl_epi16(bytes[k >> 3], _mm_cvtsi32_si128(k & 7));
        counts = _mm256_add_epi8(counts, _mm256_and_si256(bits, one));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(column), counts);
      }
    }
  }
  // No byte above 1.
  return _mm256_testz_si256(grey, _mm256_set1_epi8(char(0xFE))) != 0;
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
