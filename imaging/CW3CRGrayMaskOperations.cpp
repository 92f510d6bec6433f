// The operations that turn one grey mask into another: resampling,
// thresholds, inversion, the 90-degree turn and adaptive binarisation.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>
#define KVB_SHUFFLED_BLENDS 1
#endif

#include "CW3CRGrayMask.h"
#include "CpuClones.h"

namespace {

// One row of a mask widened to exactly twice its width at the same height:
// the blend below at xStep 512 and yStep 1024. Source column i gives column
// 2i unchanged and column 2i + 1 halfway to column i + 1, the difference
// halved toward zero; the last two columns are not blended.
#if defined(__x86_64__)
// DoubleRow's first blended columns, thirty-two at a time with AVX2 as
// below; returns how many. Unpacking interleaves within 128-bit halves, so
// the halves are put in order when stored.
__attribute__((target("avx2"))) int DoubleBlocksAvx2(const BYTE* in, int blended, BYTE* out) {
  const __m256i ones = _mm256_set1_epi8(1);
  int i = 0;
  for (; blended - i >= 32; i += 32) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + i + 1));
    const __m256i rising = _mm256_cmpeq_epi8(_mm256_max_epu8(a, b), b);
    const __m256i odd = _mm256_and_si256(_mm256_xor_si256(a, b), ones);
    const __m256i half = _mm256_sub_epi8(_mm256_avg_epu8(a, b), _mm256_and_si256(odd, rising));
    const __m256i low = _mm256_unpacklo_epi8(a, half);   // pairs 0-7 and 16-23
    const __m256i high = _mm256_unpackhi_epi8(a, half);  // pairs 8-15 and 24-31
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i),
                        _mm256_permute2x128_si256(low, high, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 2 * i + 32),
                        _mm256_permute2x128_si256(low, high, 0x31));
  }
  return i;
}
#endif

void DoubleRow(const BYTE* in, int n, BYTE* out) {
  const int blended = std::max(n - 2, 0);
  int i = 0;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) i = DoubleBlocksAvx2(in, blended, out);
#endif
#if defined(__SSE2__)
  // The halfway value a + (b - a) / 2 is the mean of a and b rounded down
  // when b >= a and up otherwise: the rounded-up mean of sixteen pairs at a
  // time, less one where the pair's sum is odd and b >= a.
  const __m128i ones = _mm_set1_epi8(1);
  for (; blended - i >= 16; i += 16) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 1));
    const __m128i rising = _mm_cmpeq_epi8(_mm_max_epu8(a, b), b);
    const __m128i odd = _mm_and_si128(_mm_xor_si128(a, b), ones);
    const __m128i half = _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(odd, rising));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i), _mm_unpacklo_epi8(a, half));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2 * i + 16), _mm_unpackhi_epi8(a, half));
  }
#endif
  for (; i < blended; ++i) {
    out[2 * i] = in[i];
    out[2 * i + 1] = BYTE(in[i] + (in[i + 1] - in[i]) / 2);
  }
  for (int i = blended; i < n; ++i) {
    out[2 * i] = in[i];
    out[2 * i + 1] = in[i];
  }
}

// Words w[0..7] as the rows of an 8 x 8 byte matrix, byte j of a word (from
// its low end) in column j: afterwards w[j] holds what was column j. Byte,
// then byte-pair, then byte-quad interleaves of the rows leave two columns
// in each of four 16-byte registers.
void TransposeBytes8x8(uint64_t w[8]) {
  const auto row = [w](int k) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(w + k));
  };
  const __m128i r01 = _mm_unpacklo_epi8(row(0), row(1));
  const __m128i r23 = _mm_unpacklo_epi8(row(2), row(3));
  const __m128i r45 = _mm_unpacklo_epi8(row(4), row(5));
  const __m128i r67 = _mm_unpacklo_epi8(row(6), row(7));
  const __m128i c0to3 = _mm_unpacklo_epi16(r01, r23);
  const __m128i c4to7 = _mm_unpackhi_epi16(r01, r23);
  const __m128i d0to3 = _mm_unpacklo_epi16(r45, r67);
  const __m128i d4to7 = _mm_unpackhi_epi16(r45, r67);
  const __m128i columns[4] = {_mm_unpacklo_epi32(c0to3, d0to3), _mm_unpackhi_epi32(c0to3, d0to3),
                              _mm_unpacklo_epi32(c4to7, d4to7), _mm_unpackhi_epi32(c4to7, d4to7)};
  for (int k = 0; k < 4; ++k) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(w + 2 * k), columns[k]);
  }
}

// BlendRows below for columns from .. n - 1: a loop the compiler
// vectorises, compiled for AVX2 too.
KVB_AVX2_CLONES void BlendRowsFrom(const BYTE* top, const BYTE* bottom, int fy, int from, int n,
                                   BYTE* out) {
  for (int c = from; c < n; ++c) out[c] = BYTE(top[c] + (bottom[c] - top[c]) * fy / 1024);
}

#if defined(__x86_64__)
// BlendRows' first columns, thirty-two at a time with AVX2; returns how
// many. The truncated quotient is the high half of (|d| x 64) x fy, its
// sign put back; unpacking and packing both keep to 128-bit halves, so the
// bytes come back in their places.
__attribute__((target("avx2"))) int BlendRowBlocksAvx2(const BYTE* top, const BYTE* bottom, int fy,
                                                       int n, BYTE* out) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i fraction = _mm256_set1_epi16(short(fy));
  int c = 0;
  for (; n - c >= 32; c += 32) {
    const __m256i t = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(top + c));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bottom + c));
    __m256i halves[2];
    for (int h = 0; h < 2; ++h) {
      const __m256i p0 = h == 0 ? _mm256_unpacklo_epi8(t, zero) : _mm256_unpackhi_epi8(t, zero);
      const __m256i p1 = h == 0 ? _mm256_unpacklo_epi8(b, zero) : _mm256_unpackhi_epi8(b, zero);
      const __m256i d = _mm256_sub_epi16(p1, p0);
      const __m256i q = _mm256_mulhi_epu16(_mm256_slli_epi16(_mm256_abs_epi16(d), 6), fraction);
      halves[h] = _mm256_add_epi16(p0, _mm256_sign_epi16(q, d));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + c),
                        _mm256_packus_epi16(halves[0], halves[1]));
  }
  return c;
}
#endif

// out[c] = top[c] + (bottom[c] - top[c]) x fy / 1024 (the quotient truncated
// toward zero), c < n, fy in 1 .. 1023: thirty-two columns at a time where
// the processor has AVX2, the others compiled for AVX2 too and chosen at
// load time.
void BlendRows(const BYTE* top, const BYTE* bottom, int fy, int n, BYTE* out) {
  int c = 0;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) c = BlendRowBlocksAvx2(top, bottom, fy, n, out);
#endif
  BlendRowsFrom(top, bottom, fy, c, n, out);
}

// The blend of p0 and p1 at f / 1024, the quotient truncated toward zero.
BYTE Blend(int p0, int p1, int f) { return BYTE(p0 + (p1 - p0) * f / 1024); }

// Where the columns of an enlarged row come from: source columns x0 and x1
// (its blend partner) and the fraction fx of each output column.
struct SColumnSources {
  const int32_t* x0;
  const int32_t* x1;
  const int32_t* fx;
  // Blocks of sixteen output columns whose sources lie within the sixteen
  // source bytes from first[b] (-1 where they do not, or the bytes would
  // pass the row's end), the sources' places in them, and the fractions
  // in 16 bits.
  const int32_t* first;
  const BYTE* at0;
  const BYTE* at1;
  const uint16_t* fx16;
};

// out[c] = the blend of row[x0[c]] and row[x1[c]] at fx[c] / 1024, c < n.
void BlendColumns(const BYTE* row, const SColumnSources& s, int n, BYTE* out) {
  for (int c = 0; c < n; ++c) out[c] = Blend(row[s.x0[c]], row[s.x1[c]], s.fx[c]);
}

#if defined(KVB_SHUFFLED_BLENDS)
// BlendColumns, a block of sixteen columns at a time where its sources lie
// within sixteen bytes: one load, the pixels picked by byte shuffles, and
// the truncated quotient as the high half of (|p1 - p0| x 64) x fx, its
// sign put back (SSSE3).
__attribute__((target("ssse3"))) void BlendColumnsShuffled(const BYTE* row, const SColumnSources& s, int n,
                                                          BYTE* out) {
  const __m128i zero = _mm_setzero_si128();
  int c = 0;
  for (; c + 16 <= n; c += 16) {
    const int first = s.first[c / 16];
    if (first < 0) {
      for (int k = c; k < c + 16; ++k) out[k] = Blend(row[s.x0[k]], row[s.x1[k]], s.fx[k]);
      continue;
    }
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + first));
    const __m128i p0 = _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.at0 + c)));
    const __m128i p1 = _mm_shuffle_epi8(bytes, _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.at1 + c)));
    __m128i halves[2];
    for (int h = 0; h < 2; ++h) {
      const __m128i a = h == 0 ? _mm_unpacklo_epi8(p0, zero) : _mm_unpackhi_epi8(p0, zero);
      const __m128i b = h == 0 ? _mm_unpacklo_epi8(p1, zero) : _mm_unpackhi_epi8(p1, zero);
      const __m128i f = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.fx16 + c + 8 * h));
      const __m128i d = _mm_sub_epi16(b, a);
      const __m128i q = _mm_mulhi_epu16(_mm_slli_epi16(_mm_abs_epi16(d), 6), f);
      halves[h] = _mm_add_epi16(a, _mm_sign_epi16(q, d));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + c), _mm_packus_epi16(halves[0], halves[1]));
  }
  for (; c < n; ++c) out[c] = Blend(row[s.x0[c]], row[s.x1[c]], s.fx[c]);
}
#endif

// The sum of the levels below split (1 .. 256) of picture rows top ..
// bottom - 1, columns left .. right - 1 of mask, and how many they are,
// added to sum and count. Where SSE2 is there, sixteen bytes at a time and
// then eight: the levels below are the bytes that equal their minimum with
// split - 1, and their sums and counts (of ones) sums of absolute
// differences from zero, kept in vectors over all the rows.
void AddLevelsBelow(const CW3CRGrayMask& mask, int left, int right, int top, int bottom, int split,
                    uint64_t& sum, uint64_t& count) {
  const int n = right - left;
#if defined(__SSE2__)
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi8(1);
  const __m128i lowHalf = _mm_set_epi64x(0, -1);
  const __m128i highest = _mm_set1_epi8(char(split - 1));
  __m128i sums = zero;
  __m128i counts = zero;
  const auto add = [&](__m128i levels, __m128i lanes) {
    const __m128i below = _mm_and_si128(_mm_cmpeq_epi8(_mm_min_epu8(levels, highest), levels), lanes);
    sums = _mm_add_epi64(sums, _mm_sad_epu8(_mm_and_si128(levels, below), zero));
    counts = _mm_add_epi64(counts, _mm_sad_epu8(_mm_and_si128(ones, below), zero));
  };
#endif
  for (int y = top; y < bottom; ++y) {
    const BYTE* p = mask.GetRow(y) + left;
    int i = 0;
#if defined(__SSE2__)
    for (; n - i >= 16; i += 16) {
      add(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)), _mm_cmpeq_epi8(zero, zero));
    }
    if (n - i >= 8) {
      // Eight bytes loaded, the eight zero lanes above them left out.
      add(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + i)), lowHalf);
      i += 8;
    }
#endif
    for (; i < n; ++i) {
      if (p[i] < split) {
        sum += p[i];
        ++count;
      }
    }
  }
#if defined(__SSE2__)
  const auto total = [](__m128i v) {
    return uint64_t(_mm_cvtsi128_si64(v)) + uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v)));
  };
  sum += total(sums);
  count += total(counts);
#endif
}

}  // namespace

int CW3CRGrayMask::Resample(const CW3CRGrayMask* src, int width, int height) {
  if (!src || width == 0 || height == 0 || src->GetWidth() == 0 || src->GetHeight() == 0)
    return 0;
  if (src == this) {
    CW3CRGrayMask copy;
    const int status = copy.CopyFrom(this);
    return status != 0 ? status : Resample(&copy, width, height);
  }
  const int srcWidth = src->GetWidth();
  const int srcHeight = src->GetHeight();
  const int status = Create(width, height);
  if (status != 0 || GetWidth() < 1) return status;
  if (width == 2 * int64_t(srcWidth) && height == srcHeight) {  // the reader's widening
    for (int r = 0; r < height; ++r) DoubleRow(src->RowStart(r), srcWidth, RowStart(r));
    return 0;
  }

  // Source positions in 10-bit fixed point: integer part, blend partner
  // (the last two source columns and rows are not blended) and fraction.
  const int64_t xStep = int64_t(srcWidth) * 1024 / width;
  const int64_t yStep = int64_t(srcHeight) * 1024 / height;
  std::unique_ptr<int32_t[]> table(new (std::nothrow) int32_t[3 * (size_t(width) + 1)]);
  std::unique_ptr<BYTE[]> blends(new (std::nothrow) BYTE[2 * size_t(width)]);
  if (!table || !blends) {
    MakeEmpty();
    return kNoMemory;
  }
  int32_t* x0 = table.get();
  int32_t* x1 = x0 + width;
  int32_t* fx = x1 + width;
  for (int c = 0; c < width; ++c) {
    const int64_t position = c * xStep;
    x0[c] = int32_t(position >> 10);
    fx[c] = int32_t(position & 1023);
    x1[c] = x0[c] < srcWidth - 2 ? x0[c] + 1 : x0[c];
  }
  // In an enlargement, blocks of sixteen output columns drawn from sixteen
  // source bytes are blended by shuffles where the processor has SSSE3.
  SColumnSources sources{x0, x1, fx, nullptr, nullptr, nullptr, nullptr};
  std::unique_ptr<int32_t[]> firsts;
  std::unique_ptr<BYTE[]> places;
  std::unique_ptr<uint16_t[]> fractions;
#if defined(KVB_SHUFFLED_BLENDS)
  static const bool shuffles = __builtin_cpu_supports("ssse3");
  if (shuffles && width >= 16 && xStep < 1024) {
    firsts.reset(new (std::nothrow) int32_t[size_t(width) / 16]);
    places.reset(new (std::nothrow) BYTE[2 * size_t(width)]);
    fractions.reset(new (std::nothrow) uint16_t[size_t(width)]);
  }
  if (firsts && places && fractions) {
    for (int b = 0; b < width / 16; ++b) {
      const int c0 = 16 * b;
      const int first = x0[c0];
      const bool fits = x1[c0 + 15] - first <= 15 && int64_t(first) + 16 <= srcWidth;
      firsts[b] = fits ? first : -1;
      for (int c = c0; c < c0 + 16; ++c) {
        places[c] = fits ? BYTE(x0[c] - first) : 0;
        places[size_t(width) + size_t(c)] = fits ? BYTE(x1[c] - first) : 0;
      }
    }
    for (int c = 0; c < width; ++c) fractions[c] = uint16_t(fx[c]);
    sources.first = firsts.get();
    sources.at0 = places.get();
    sources.at1 = places.get() + width;
    sources.fx16 = fractions.get();
  }
#endif
  // A pixel is the vertical blend of the horizontal blends of two source
  // rows. Those depend on the source row only, so each is computed once
  // into one of two buffers and kept while rows in turn use it: an enlarged
  // mask reads the same pair of source rows for many rows.
  BYTE* buffers[2] = {blends.get(), blends.get() + width};
  int held[2] = {-1, -1};
  const BYTE* in = src->GetBits();
  const auto blendedRow = [&](int y, const BYTE* keep) -> const BYTE* {
    for (int k = 0; k < 2; ++k) {
      if (held[k] == y) return buffers[k];
    }
    const int k = buffers[0] == keep ? 1 : 0;
    held[k] = y;
    const BYTE* row = in + size_t(y) * size_t(srcWidth);
#if defined(KVB_SHUFFLED_BLENDS)
    if (sources.first != nullptr) {
      BlendColumnsShuffled(row, sources, width, buffers[k]);
      return buffers[k];
    }
#endif
    BlendColumns(row, sources, width, buffers[k]);
    return buffers[k];
  };
  for (int r = 0; r < height; ++r) {  // stored rows, in source and destination alike
    const int64_t position = r * yStep;
    const int y0 = int(position >> 10);
    const int fy = int(position & 1023);
    const int y1 = y0 < srcHeight - 2 ? y0 + 1 : y0;
    BYTE* out = RowStart(r);
    const BYTE* top = blendedRow(y0, nullptr);
    if (fy == 0) {  // the value is the upper row's horizontal blend
      std::memcpy(out, top, size_t(width));
      continue;
    }
    BlendRows(top, blendedRow(y1, top), fy, width, out);
  }
  return 0;
}

void CW3CRGrayMask::Threshold(BYTE t) {
  if (GetWidth() < 1) return;
  BYTE* p = GetBits();
  const size_t count = size_t(GetWidth()) * size_t(GetHeight());
  for (size_t k = 0; k < count; ++k) p[k] = p[k] < t ? 0 : 255;
}

void CW3CRGrayMask::InvertRect(int x0, int x1, int y0, int y1) {
  const int left = std::max(x0, 0), right = std::min(x1, GetWidth() - 1);
  const int top = std::max(y0, 0), bottom = std::min(y1, GetHeight() - 1);
  for (int y = top; y <= bottom && left <= right; ++y) {
    BYTE* row = GetRow(y);
    for (int x = left; x <= right; ++x) row[x] = BYTE(255 - row[x]);
  }
}

void CW3CRGrayMask::Rotate90(const CW3CRGrayMask* src) {
  if (!src) return;
  if (src == this) {
    CW3CRGrayMask copy;
    if (copy.CopyFrom(this) == 0) Rotate90(&copy);
    return;
  }
  const int srcWidth = src->GetWidth();
  const int srcHeight = src->GetHeight();
  if (Create(srcHeight, srcWidth) != 0 || GetWidth() < 1) return;
  // Column x of picture row y goes to column y of picture row srcWidth - x,
  // which is stored row x - 1 here: stored row s holds source column s + 1,
  // and column y of it source stored row srcHeight - 1 - y. The top stored
  // row (s = srcWidth - 1) receives nothing. Tiles of 8 x 8 bytes are read
  // as 8 words, turned in registers and written as 8 words, so that every
  // cache line is touched a word at a time whatever the row strides (a
  // stride of a power of two put the rows of a larger block in the same
  // cache sets). The tiles go across a band of kBandRows source rows at a
  // time: the band's rows are read from start to end while their cache
  // lines stay in the cache, and each turned row receives a whole cache
  // line of the band at once (tiles taken down the whole height read each
  // source line once per 8 columns, from memory again on a large mask).
  const BYTE* in = src->GetBits();
  BYTE* out = GetBits();
  const size_t inWidth = size_t(srcWidth);
  const size_t outWidth = size_t(srcHeight);
  const int sEnd = srcWidth - 1;
  const int sTiled = sEnd / 8 * 8;
  const int yTiled = srcHeight / 8 * 8;
  auto source = [&](int y) { return in + size_t(srcHeight - 1 - y) * inWidth + 1; };
  auto single = [&](int y, int s) { out[size_t(s) * outWidth + size_t(y)] = source(y)[s]; };
  constexpr int kBandRows = 64;
  for (int band = 0; band < yTiled; band += kBandRows) {
    const int bandEnd = std::min(yTiled, band + kBandRows);
    for (int s0 = 0; s0 < sTiled; s0 += 8) {
      for (int y0 = band; y0 < bandEnd; y0 += 8) {
        uint64_t words[8];
        for (int k = 0; k < 8; ++k) std::memcpy(&words[k], source(y0 + k) + s0, 8);
        TransposeBytes8x8(words);
        for (int k = 0; k < 8; ++k) std::memcpy(out + size_t(s0 + k) * outWidth + size_t(y0), &words[k], 8);
      }
    }
  }
  for (int y = yTiled; y < srcHeight; ++y)
    for (int s = 0; s < sTiled; ++s) single(y, s);
  for (int y = 0; y < srcHeight; ++y)
    for (int s = sTiled; s < sEnd; ++s) single(y, s);
}

int CW3CRGrayMask::IterativeThreshold(const RECT* rect) const {
  if (!rect || rect->top >= rect->bottom || rect->left >= rect->right) return 128;
  // Positions outside the mask count as 0; 255 is skipped. Each round
  // counts and sums the values below its split in one pass over the pixels
  // (a mask holds fewer than 2^32 pixels, and the sums are taken modulo
  // 2^64, as those of every value would be).
  const int left = std::max(rect->left, 0), right = std::min(rect->right, GetWidth());
  const int top = std::max(rect->top, 0), bottom = std::min(rect->bottom, GetHeight());
  const bool overlaps = left < right && top < bottom;
  const auto below = [&](int split, uint64_t& sum, uint64_t& count) {
    if (overlaps) AddLevelsBelow(*this, left, right, top, bottom, split, sum, count);
  };
  const uint64_t inside = overlaps ? uint64_t(right - left) * uint64_t(bottom - top) : 0;
  const uint64_t positions = uint64_t(int64_t(rect->right) - rect->left) *
                             uint64_t(int64_t(rect->bottom) - rect->top);
  // The counted values and their sum: every value but 255, the positions
  // outside the mask among them.
  uint64_t sum = 0, count = positions - inside;
  below(255, sum, count);  // every level but 255
  if (count == 0) return 128;
  int t = int(sum / count);
  for (;;) {
    const int split = std::clamp(t, 0, 255);
    uint64_t lowSum = 0, lowCount = split > 0 ? positions - inside : 0;
    if (split > 0) below(split, lowSum, lowCount);
    const uint64_t highCount = count - lowCount, highSum = sum - lowSum;
    if (lowCount == 0 || highCount == 0) return t;
    const int next = int((highSum / highCount + lowSum / lowCount + 1) >> 1);
    if (std::abs(next - t) < 5) return next;
    t = next;
  }
}

namespace {

// What the comparison of an output row reads: the window holds `rows` row
// entries; sums in Sum (int32_t when every window sum and product of the
// mask fits 32 bits, else int64_t).
template <typename Sum>
struct SAdaptiveRow {
  const Sum* columns;      // column sums over the window's rows, `reach` zero sums either side
  const Sum* weights;      // rows x row count of each column (32-bit sums only)
  const int32_t* rowCount;
  int64_t rows, reach;
};

#if defined(__x86_64__)
// SlideWindowSums' first sums, eight at a time with AVX2; returns how many.
// The differences are added up within each 128-bit half, then the low
// half's total is added to the high half and the sum before to both.
__attribute__((target("avx2"))) int64_t SlideWindowSumsAvx2(const int32_t* columns, int64_t reach,
                                                            int64_t n, int32_t start, int32_t* sums) {
  __m256i before = _mm256_set1_epi32(start);
  const __m256i last = _mm256_set1_epi32(7);
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m256i ahead = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i + reach));
    const __m256i behind = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(columns + i - reach));
    __m256i d = _mm256_sub_epi32(ahead, behind);
    d = _mm256_add_epi32(d, _mm256_slli_si256(d, 4));
    d = _mm256_add_epi32(d, _mm256_slli_si256(d, 8));
    const __m256i halfTotals = _mm256_shuffle_epi32(d, _MM_SHUFFLE(3, 3, 3, 3));
    d = _mm256_add_epi32(d, _mm256_permute2x128_si256(halfTotals, halfTotals, 0x08));
    d = _mm256_add_epi32(d, before);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(sums + i), d);
    before = _mm256_permutevar8x32_epi32(d, last);
  }
  return i;
}
#endif

// sums[i] = start + the sum of columns[i + reach] - columns[i - reach] over
// 0 .. i, i < n: the sliding window sums of n columns, eight at a time where
// the processor has AVX2, then four at a time with SSE2.
void SlideWindowSums(const int32_t* columns, int64_t reach, int64_t n, int32_t start, int32_t* sums) {
  int64_t i = 0;
#if defined(__x86_64__)
  static const bool avx2 = __builtin_cpu_supports("avx2");
  if (avx2) i = SlideWindowSumsAvx2(columns, reach, n, start, sums);
  if (i > 0) start = sums[i - 1];
#endif
#if defined(__SSE2__)
  // Four sums at a time: the differences added up within the vector in
  // two shifted adds, then the sum before them added to all four.
  __m128i before = _mm_set1_epi32(start);
  for (; i + 4 <= n; i += 4) {
    const __m128i ahead = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + i + reach));
    const __m128i behind = _mm_loadu_si128(reinterpret_cast<const __m128i*>(columns + i - reach));
    __m128i d = _mm_sub_epi32(ahead, behind);
    d = _mm_add_epi32(d, _mm_slli_si128(d, 4));
    d = _mm_add_epi32(d, _mm_slli_si128(d, 8));
    d = _mm_add_epi32(d, before);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(sums + i), d);
    before = _mm_shuffle_epi32(d, _MM_SHUFFLE(3, 3, 3, 3));
  }
  if (i > 0) start = sums[i - 1];
#endif
  for (; i < n; ++i) {
    start += columns[i + reach] - columns[i - reach];
    sums[i] = start;
  }
}

// out[i] = 0 when (p[i] + offset) x weight[i] < sums[i], else 255, i < n;
// every product fits 32 bits. Compiled for AVX2 too (eight products a
// vector), chosen at load time where the processor has it.
KVB_AVX2_CLONES void CompareWithWindows(
    const BYTE* p, const int32_t* weight, const int32_t* sums, int offset, int64_t n, BYTE* out) {
  for (int64_t i = 0; i < n; ++i) out[i] = (int32_t(p[i]) + offset) * weight[i] < sums[i] ? 0 : 255;
}

// columns[x] += a[x] - r[x], x < n; compiled for AVX2 too.
KVB_AVX2_CLONES void SlideColumns(int32_t* columns, const BYTE* a,
                                                                    const BYTE* r, int n) {
  for (int x = 0; x < n; ++x) columns[x] += int32_t(a[x]) - int32_t(r[x]);
}

// Output pixels xxFirst .. xxEnd - 1 of one row (their windows' columns
// shifted by shiftX), for a window of rows > 0 row entries and reach > 0:
// 0 when (p + offset) x n < sum, else 255.
template <typename Sum>
void CompareRow(const SAdaptiveRow<Sum>& w, const BYTE* in, BYTE* out, int offset, int64_t xxFirst,
                int64_t xxEnd, int64_t shiftX, Sum* sums) {
  const int64_t first = xxFirst + shiftX;
  Sum sum = 0;
  for (int64_t c = first - w.reach; c < first + w.reach; ++c) sum += w.columns[c];
  if constexpr (sizeof(Sum) == 4) {
    // The window sums first, then the comparison, which vectorises.
    const int64_t n = xxEnd - xxFirst;
    SlideWindowSums(w.columns + first, w.reach, n, sum, sums);
    CompareWithWindows(in + xxFirst, w.weights + first, sums, offset, n, out + xxFirst);
  } else {
    for (int64_t xx = xxFirst; xx < xxEnd; ++xx) {
      const int64_t x = xx + shiftX;
      sum += w.columns[x + w.reach] - w.columns[x - w.reach];
      out[xx] = (in[xx] + int64_t(offset)) * (w.rows * w.rowCount[x]) < sum ? 0 : 255;
    }
  }
}

}  // namespace

template <typename Sum>
bool CW3CRGrayMask::AdaptiveRows(CW3CRGrayMask& out, int offset, int64_t hx, int64_t hy, int shiftX,
                                 int shiftY) const {
  const int width = GetWidth();
  const int height = GetHeight();
  // Sums of each column over the rows of the vertical window, and the number
  // of row entries in it; every row entry of column x's window counts
  // rowCount[x] pixels. Each output row adds up the column sums of its
  // pixels' horizontal windows; sums are linear, so this equals adding up
  // each row's window sums. Column x's window is columns x - hx + 1 .. x + hx
  // within the row (column 0's is 0 .. hx); a window wider than the row
  // reaches no further, so the column sums lie between `reach` = min(hx,
  // width) zero sums on either side, and a window slides along the row by
  // taking the sum reach columns ahead and dropping the one reach columns
  // behind. With hx = 0 every column's window is column 0 (the sliding sum
  // drops and takes the same column).
  const int64_t reach = std::min<int64_t>(hx, width);
  std::unique_ptr<Sum[]> padded(new (std::nothrow) Sum[size_t(width + 2 * reach)]());
  std::unique_ptr<Sum[]> weights(new (std::nothrow) Sum[size_t(width)]);
  std::unique_ptr<Sum[]> sums(new (std::nothrow) Sum[size_t(width)]);
  std::unique_ptr<int32_t[]> rowCount(new (std::nothrow) int32_t[size_t(width)]);
  std::unique_ptr<BYTE[]> zeros(new (std::nothrow) BYTE[size_t(width)]());
  if (!padded || !weights || !sums || !rowCount || !zeros) return false;
  Sum* columns = padded.get() + reach;
  int32_t count = int32_t(std::min<int64_t>(hx, width - 1) + 1);
  rowCount[0] = count;
  for (int64_t x = 1; x < width; ++x) {
    if (x - hx >= 0) --count;
    if (x + hx < width) ++count;
    rowCount[x] = count;
  }
  // Rows of the window; an empty entry or a row outside the mask is a row
  // of zeros and leaves the row count alone.
  SAdaptiveRow<Sum> window{columns, weights.get(), rowCount.get(), 0, reach};
  int64_t weighedRows = -1;
  auto row = [&](int64_t r) -> const BYTE* {
    return r >= 0 && r < height ? GetRow(int(r)) : zeros.get();
  };
  auto slide = [&](int64_t added, int64_t removed) {
    const BYTE* a = row(added);
    const BYTE* r = row(removed);
    if (a == r) return;  // both empty, or the same row in and out: no change
    if constexpr (sizeof(Sum) == 4) {
      SlideColumns(columns, a, r, width);
    } else {
      for (int x = 0; x < width; ++x) columns[x] += Sum(a[x]) - Sum(r[x]);
    }
    window.rows += (a != zeros.get()) - (r != zeros.get());
  };

  // The window is a queue of 2 hy + 1 row entries: first hy empty ones,
  // then rows hy .. 2 hy; after output row y the oldest entry leaves and
  // row y + hy joins. So the entry leaving after row y is empty for
  // y < hy, row y up to 2 hy, and row y - hy - 1 after that.
  for (int64_t r = hy; r <= 2 * hy && r < height; ++r) slide(r, -1);
  // Output rows 1 .. height - 1 and columns 1 .. width - 1, less what the
  // shift moves out; the pixels not written are 255.
  const int64_t xxFirst = std::max<int64_t>(1, -int64_t(shiftX));
  const int64_t xxEnd = std::min<int64_t>(width, int64_t(width) - shiftX);
  for (int r = 0; r < height; ++r) {
    const int64_t source = int64_t(r) + shiftY;  // the loop's y for output row r
    if (r == 0 || source < 0 || source >= height || xxFirst >= xxEnd) {
      std::memset(out.GetRow(r), 255, size_t(width));
    }
  }
  std::memset(out.GetBits() + size_t(height) * size_t(width), 255, size_t(width));  // the spare row
  for (int64_t y = 0; y < height; ++y) {
    const int64_t yy = y - shiftY;
    if (yy >= 1 && yy < height && xxFirst < xxEnd) {
      // A pixel becomes 0 when (p + offset) x n < sum, n being the pixels
      // of its window; an empty window counts 0 pixels summing to 255.
      const BYTE* in = GetRow(int(yy));
      BYTE* o = out.GetRow(int(yy));
      std::memset(o, 255, size_t(xxFirst));
      std::memset(o + xxEnd, 255, size_t(width - xxEnd));
      if (window.rows == 0) {
        std::memset(o + xxFirst, 0, size_t(xxEnd - xxFirst));  // 0 < 255 everywhere
      } else if (reach == 0) {
        for (int64_t xx = xxFirst; xx < xxEnd; ++xx) {
          o[xx] = (in[xx] + int64_t(offset)) * window.rows < columns[0] ? 0 : 255;
        }
      } else {
        if (sizeof(Sum) == 4 && window.rows != weighedRows) {
          // The window gains or loses one row at a time near the top and
          // the bottom: the weights then move by one row count each.
          if (window.rows == weighedRows + 1) {
            for (int x = 0; x < width; ++x) weights[size_t(x)] += rowCount[x];
          } else if (window.rows == weighedRows - 1) {
            for (int x = 0; x < width; ++x) weights[size_t(x)] -= rowCount[x];
          } else {
            for (int x = 0; x < width; ++x) weights[size_t(x)] = Sum(window.rows) * rowCount[x];
          }
          weighedRows = window.rows;
        }
        CompareRow(window, in, o, offset, xxFirst, xxEnd, shiftX, sums.get());
      }
    }
    slide(y + hy, y < hy ? -1 : y <= 2 * hy ? y : y - hy - 1);
  }
  return true;
}

int CW3CRGrayMask::AdaptiveBinarizeInto(CW3CRGrayMask* out, int offset, int halfWidth, int halfHeight,
                                        int shiftX, int shiftY) const {
  if (out == nullptr || out == this) return kNoMemory;
  const int width = GetWidth();
  const int height = GetHeight();
  const int status = out->CreateForOverwrite(width, height);
  if (status != 0 || out->GetWidth() < 1) return status;

  int64_t hx = height / 3, hy = height / 8;
  if (halfWidth != 0 && halfHeight != 0) {
    hx = halfWidth;
    hy = halfHeight;
  }
  hx = std::max<int64_t>(hx, 0);  // a negative window would reach outside the rows
  hy = std::max<int64_t>(hy, 0);
  // 32-bit sums when the largest window sum and product fit: a window holds
  // at most min(2 hy + 1, height) rows of min(2 hx + 1, width) pixels.
  const uint64_t cells = uint64_t(std::min<int64_t>(2 * hy + 1, height)) *
                         uint64_t(std::min<int64_t>(2 * hx + 1, width));
  const bool narrow = cells <= uint64_t(INT32_MAX) / (255 + uint64_t(std::llabs(int64_t(offset))));
  const bool done = narrow ? AdaptiveRows<int32_t>(*out, offset, hx, hy, shiftX, shiftY)
                           : AdaptiveRows<int64_t>(*out, offset, hx, hy, shiftX, shiftY);
  if (!done) {
    out->MakeEmpty();
    return kNoMemory;
  }
  return 0;
}

void CW3CRGrayMask::AdaptiveBinarize(CW3CRGrayMask* work, int offset, int halfWidth,
                                     int halfHeight, int shiftX, int shiftY) {
  if (!work) return;
  if (work == this) {
    CW3CRGrayMask scratch;
    AdaptiveBinarize(&scratch, offset, halfWidth, halfHeight, shiftX, shiftY);
    return;
  }
  if (AdaptiveBinarizeInto(work, offset, halfWidth, halfHeight, shiftX, shiftY) == 0) CopyFrom(work);
}
