#include "CKVBBitMask.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "KVBRowChanges.h"
#include "KVBRowStretches.h"

namespace {

// 32 lines' table entries side by side.
typedef uint8_t Lines32 __attribute__((vector_size(32)));

inline void LoadLines(Lines32& lines, const uint8_t* from) {
  std::memcpy(&lines, from, sizeof lines);
}

// Counts kCount neighbouring sets of 32 lines, the first of which reads the
// entries of a stretch from lines + first + rows to lines + last + rows,
// along stretches begin .. stop - 1: changes[g] takes the changes inside
// each stretch and the one from the sample before it, last[g], each count
// held at `held` before each step. Inlined into each form of its caller.
// The vectors pass by address: a 32-byte vector passed by value to a
// function of the baseline form from the AVX2 form would change how it is
// passed, which clang refuses.
template <int kCount, typename Stretch>
[[gnu::always_inline]] inline void CountGroups(const uint8_t* lines, const Stretch* begin,
                                               const Stretch* stop, const Lines32& held,
                                               Lines32* changes, Lines32* last) {
  for (const Stretch* stretch = begin; stretch < stop; ++stretch) {
    const uint8_t* first = lines + (int64_t(stretch->first) + stretch->rows);
    const uint8_t* next = lines + (int64_t(stretch->last) + stretch->rows);
#pragma GCC unroll 8
    for (int g = 0; g < kCount; ++g) {
      Lines32 a, b;
      LoadLines(a, first + 32 * g);
      LoadLines(b, next + 32 * g);
      const Lines32 below = changes[g] < held ? changes[g] : held;
      changes[g] = below + (b - a) + ((a ^ last[g]) & 1);
      last[g] = b;
    }
  }
}

// CountGroups for n = 1 .. 8 sets of lines.
template <typename Stretch>
[[gnu::always_inline]] inline void CountSomeGroups(int n, const uint8_t* lines,
                                                   const Stretch* begin, const Stretch* stop,
                                                   const Lines32& held, Lines32* changes,
                                                   Lines32* last) {
  switch (n) {
    case 1: return CountGroups<1>(lines, begin, stop, held, changes, last);
    case 2: return CountGroups<2>(lines, begin, stop, held, changes, last);
    case 3: return CountGroups<3>(lines, begin, stop, held, changes, last);
    case 4: return CountGroups<4>(lines, begin, stop, held, changes, last);
    case 5: return CountGroups<5>(lines, begin, stop, held, changes, last);
    case 6: return CountGroups<6>(lines, begin, stop, held, changes, last);
    case 7: return CountGroups<7>(lines, begin, stop, held, changes, last);
    default: return CountGroups<8>(lines, begin, stop, held, changes, last);
  }
}

}  // namespace

bool CKVBBitMask::PackRow(const BYTE* pixels, int width, uint64_t* words) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  if (width < 1) {
    return true;
  }
  words[(width - 1) / 64] = 0;
  // Bits that differ from their higher neighbour inside a byte: none for
  // bytes of 0 and 255 only.
  uint64_t mixed = 0;
  int x = 0;
#if defined(__SSE2__)
  // 64 pixels at a time, 16 to a vector: the top bits gathered, and every
  // byte compared with its own top bit spread over the byte.
  const __m128i zero = _mm_setzero_si128();
  __m128i grey = zero;
  for (; width - x >= 64; x += 64) {
    uint64_t word = 0;
    for (int j = 0; j < 4; ++j) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixels + x + 16 * j));
      grey = _mm_or_si128(grey, _mm_xor_si128(v, _mm_cmplt_epi8(v, zero)));
      word |= uint64_t(unsigned(_mm_movemask_epi8(v))) << (16 * j);
    }
    words[x >> 6] = word;
  }
  mixed |= _mm_movemask_epi8(_mm_cmpeq_epi8(grey, zero)) != 0xFFFF ? 1 : 0;
#endif
  // A word of 64 pixels at a time, then eight, then one.
  for (; width - x >= 64; x += 64) {
    uint64_t word = 0;
    for (int j = 0; j < 8; ++j) {
      uint64_t eight;
      std::memcpy(&eight, pixels + x + 8 * j, sizeof eight);
      mixed |= (eight ^ (eight >> 1)) & 0x7F7F7F7F7F7F7F7Full;
      word |= (((eight & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56) << (8 * j);
    }
    words[x >> 6] = word;
  }
  for (; width - x >= 8; x += 8) {
    uint64_t eight;
    std::memcpy(&eight, pixels + x, sizeof eight);
    mixed |= (eight ^ (eight >> 1)) & 0x7F7F7F7F7F7F7F7Full;
    // The top bit of each byte gathered into 8 bits, byte 0 lowest.
    const uint64_t top = ((eight & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56;
    words[x >> 6] |= top << (x & 63);
  }
  for (; x < width; ++x) {
    mixed |= BYTE(pixels[x] + 1) > 1 ? 1u : 0u;
    words[x >> 6] |= uint64_t(pixels[x] >> 7) << (x & 63);
  }
  return mixed == 0;
}

bool CKVBBitMask::Load(const CW3CRGrayMask& mask, int interleave) {
  m_width = m_height = 0;
  m_piecesReady = false;
  m_counted.clear();
  const int width = mask.GetWidth();
  const int height = mask.GetHeight();
  if (width < 1 || height < 1 || interleave < 1) {
    return false;
  }
  const int planes = std::min(interleave, height);
  const int wordsPerRow = (width + 63) / 64;
  // Rows are packed along the row when a line first reads them.
  m_mask = &mask;
  m_rows.resize(size_t(height) * size_t(wordsPerRow));
  m_rowScratch.resize(size_t(wordsPerRow));
  m_packedRows.assign(size_t(height), 0);
  m_packedFrom = m_packedEnd = 0;
  // The layout, the zero rows and the stretch lists stay as they are for a
  // mask of the shape of the last one: the counts below write every row of
  // every column up to its multiple of 64 for the first mask of a shape,
  // and for the next ones only the sets of kChangeRows rows that hold a row
  // of the plane, the counts of the sets behind them staying 0.
  const bool sameShape =
      width == m_shapeWidth && height == m_shapeHeight && planes == m_shapePlanes;
  if (!sameShape) {
    m_shapeWidth = width;
    m_shapeHeight = height;
    m_shapePlanes = planes;
    m_stretchLists.clear();
    m_planeStart.assign(size_t(planes), 0);
    m_planeRows.assign(size_t(planes), 0);
    for (int p = 0; p < planes; ++p) {
      m_planeRows[size_t(p)] = (height - p + planes - 1) / planes;
    }
    // Plane 0 has the most rows. Each column's rows start on a cache line
    // and take whole lines, so that the bands of rows counted below fill
    // whole lines.
    m_columnRows = kLine * ((m_planeRows[0] + kLine - 1) / kLine) + 2 * kRowPad;
    const size_t rows = size_t(m_columnRows);
    // Storage only grows; the zero rows of each column (those after one
    // column and before the next lie together, and the last column's are
    // followed by kRowPad more) are cleared.
    const size_t entries = size_t(planes) * size_t(width) * rows + kRowPad + kLine;
    if (m_table.size() < entries) {
      m_table.resize(entries);
    }
    const uintptr_t firstRow = reinterpret_cast<uintptr_t>(m_table.data()) + kRowPad;
    const size_t align = (kLine - firstRow % kLine) % kLine;
    for (int p = 0; p < planes; ++p) {
      m_planeStart[size_t(p)] = align + size_t(p) * size_t(width) * rows + kRowPad;
    }
    for (int p = 0; p < planes; ++p) {
      uint8_t* column = m_table.data() + m_planeStart[size_t(p)];
      std::memset(column - kRowPad, 0, kRowPad);
      for (int x = 0; x < width; ++x, column += rows) {
        std::memset(column + rows - 2 * kRowPad, 0, 2 * kRowPad);
      }
    }
    m_zeroRow.assign(size_t(width), 0);
  }
  // kChangeRows rows of a plane at a time, up to the zero rows; rows
  // behind the plane's last read 0. The rows are taken in bands of
  // kBandRows, and a band's sets of rows are counted a stretch of columns
  // at a time, the sets one after the other: the entries of a column's
  // rows in the band then fill its cache lines while they stay in the
  // cache, where sets counted across the whole width one after another
  // would write part of each line, and fetch it again for the next set.
  static_assert(kRowPad % kChangeRows == 0, "whole sets of rows up to the zero rows");
  constexpr int kBandRows = kLine;
  const BYTE* rows[kBandRows];
  static_assert(kLine % kChangeRows == 0, "whole sets of rows in a band");
  constexpr int kStretchColumns = 512;
  for (int p = 0; p < planes; ++p) {
    uint8_t* const plane = m_table.data() + m_planeStart[size_t(p)];
    const int counted =
        sameShape ? kChangeRows * ((m_planeRows[size_t(p)] + kChangeRows - 1) / kChangeRows)
                  : m_columnRows - 2 * kRowPad;
    for (int band = 0; band < counted; band += kBandRows) {
      // The band's rows, found once for all its stretches of columns.
      const int bandEnd = std::min(counted, band + kBandRows);
      for (int j = band; j < bandEnd; ++j) {
        rows[j - band] =
            j < m_planeRows[size_t(p)] ? mask.GetRow(p + planes * j) : m_zeroRow.data();
      }
      for (int from = 0; from < width; from += kStretchColumns) {
        const int end = std::min(width, from + kStretchColumns);
        for (int j = band; j < bandEnd; j += kChangeRows) {
          if (!CountRowChanges(rows + (j - band), from, end, plane + size_t(j),
                               size_t(m_columnRows))) {
            // The sets behind the rows may not all have been counted: the
            // next mask lays out the table anew.
            m_shapeWidth = 0;
            return false;
          }
        }
      }
    }
  }
  m_width = width;
  m_height = height;
  m_rowWords = wordsPerRow;
  m_interleave = planes;
  m_counted.assign(size_t(planes), 0);
  m_few.resize(size_t(planes));
  return true;
}

void CKVBBitMask::SelectLines(int slope, int shift, int limit) {
  m_slope = slope;
  m_shift = shift & 31;
  m_limit = limit;
  std::fill(m_counted.begin(), m_counted.end(), 0);
}

void CKVBBitMask::CountPlane(int residue) {
  const int planes = m_interleave;
  const int blocks = (m_planeRows[size_t(residue)] + 63) / 64;
  m_few[size_t(residue)].assign(size_t(blocks), 0);
  const auto same = [&](const SStretchList& list) {
    return list.slope == m_slope && list.shift == m_shift && list.residue == residue;
  };
  auto found = std::find_if(m_stretchLists.begin(), m_stretchLists.end(), same);
  if (found == m_stretchLists.end()) {
    // Line j of the plane starts in row residue + planes * j; its sample of
    // column k lies t = residue + offset(k) rows further on from the
    // plane's row j: in plane t mod planes, t div planes of its rows after
    // row j. The offset is the same along a stretch of columns in one row;
    // a longer stretch is cut into pieces of kStretch columns, whose
    // changes fit in a table entry's difference.
    SStretchList list{m_slope, m_shift, residue, {}};
    const size_t rows = size_t(m_columnRows);
    const int64_t magnitude = m_slope < 0 ? -int64_t{m_slope} : m_slope;
    list.stretches.reserve(size_t((magnitude * m_width) >> m_shift) + size_t(m_width / kStretch) +
                           2);
    // t, its plane and its rows within the plane follow d a step at a time.
    int64_t t = residue;
    int plane = residue;
    int64_t planeRows = 0;
    const int64_t rowStep = m_slope < 0 ? -1 : 1;
    const size_t* planeStart = m_planeStart.data();
    std::vector<SStretchSamples>& out = list.stretches;
    ForEachRowStretch(m_width, m_slope, m_shift, [&](int64_t d, int from, int end) {
      const int64_t target = residue + rowStep * d;
      for (; t < target; ++t) {
        if (++plane == planes) {
          plane = 0;
          ++planeRows;
        }
      }
      for (; t > target; --t) {
        if (plane-- == 0) {
          plane = planes - 1;
          --planeRows;
        }
      }
      const size_t start = planeStart[plane];
      // Mostly one piece: a sloped line's stretches are shorter than kStretch.
      if (end - from <= kStretch) {
        out.push_back(SStretchSamples{planeRows, start + size_t(from) * rows,
                                      start + size_t(end - 1) * rows});
        return true;
      }
      for (int x = from; x < end; x += kStretch) {
        const int last = std::min(end, x + kStretch) - 1;
        out.push_back(
            SStretchSamples{planeRows, start + size_t(x) * rows, start + size_t(last) * rows});
      }
      return true;
    });
    m_stretchLists.push_back(std::move(list));
    found = m_stretchLists.end() - 1;
  }
  CountLines(residue, found->stretches);
  m_counted[size_t(residue)] = 1;
}

// The attribute stands on the definition as on the declaration: clang
// matches a definition to its declaration only when both carry it.
KVB_AVX2_CLONES void CKVBBitMask::CountLines(int residue, const std::vector<SStretchSamples>& list) {
  const int limit = m_limit;
  const int lines = m_planeRows[size_t(residue)];
  uint64_t* few = m_few[size_t(residue)].data();
  const uint8_t* table = m_table.data();
  const SStretchSamples* stretches = list.data();
  const SStretchSamples* stretchesEnd = stretches + list.size();
  if (limit <= 0 || limit > kMostChanges || list.empty()) {
    return;
  }
  // A count held at the limit before each step stays at or above it, and
  // a step adds at most kStretch: it fits in a byte.
  static_assert(kMostChanges + kStretch <= 255, "a line's count fits in a byte");
  const Lines32 held = Lines32{} + uint8_t(limit);
  const int64_t rowEnd = m_columnRows - 2 * kRowPad;
  // The rows of the stretches rise along the list for a slope >= 0 and fall
  // for a slope below 0.
  const bool rising = m_slope >= 0;
  // kGroups sets of 32 lines are counted together: each stretch then reads
  // kGroups x 32 neighbouring entries of a column at once, so that each
  // cache line and page of the table is read in one visit rather than once
  // per set of lines (on a large mask the table's columns lie farther apart
  // than a page).
  constexpr int kGroups = 8;
  for (int j0 = 0; j0 < lines; j0 += 32 * kGroups) {
    const int groups = std::min(kGroups, (lines - j0 + 31) / 32);
    // Lines j .. j + 31 of group g (j = j0 + 32 g) read the table within
    // the stretches whose rows j + rows lie from -kRowPad to rowEnd; before
    // and behind those they read zero rows only.
    const SStretchSamples* from[kGroups];
    const SStretchSamples* end[kGroups];
    for (int g = 0; g < groups; ++g) {
      const int j = j0 + 32 * g;
      const auto inside = [&](int64_t rows, bool low) {
        return low ? j + rows >= -kRowPad : j + rows <= rowEnd;
      };
      from[g] = std::partition_point(stretches, stretchesEnd, [&](const SStretchSamples& s) {
        return !inside(s.rows, rising);
      });
      end[g] = std::partition_point(from[g], stretchesEnd, [&](const SStretchSamples& s) {
        return inside(s.rows, !rising);
      });
    }
    Lines32 changes[kGroups] = {};
    // The sample before the first stretch read: none (no change) at the
    // line's first column, else a zero row.
    Lines32 last[kGroups] = {};
    const SStretchSamples* allFrom = stretches;
    const SStretchSamples* allEnd = stretchesEnd;
    for (int g = 0; g < groups; ++g) {
      if (from[g] == stretches && from[g] != end[g]) {
        LoadLines(last[g], table + (int64_t(from[g]->first) + j0 + 32 * g + from[g]->rows));
      }
      allFrom = std::max(allFrom, from[g]);
      allEnd = std::min(allEnd, end[g]);
    }
    // Each group's stretches in order: those that only some groups read
    // one group at a time, those that all read with all groups at once.
    // (A lambda here would be compiled for the baseline processor alone,
    // called from both forms.)
    if (allFrom < allEnd) {
      for (int g = 0; g < groups; ++g) {
        CountSomeGroups(1, table + (j0 + 32 * g), from[g], allFrom, held, changes + g, last + g);
      }
      CountSomeGroups(groups, table + j0, allFrom, allEnd, held, changes, last);
      for (int g = 0; g < groups; ++g) {
        CountSomeGroups(1, table + (j0 + 32 * g), allEnd, end[g], held, changes + g, last + g);
      }
    } else {
      for (int g = 0; g < groups; ++g) {
        CountSomeGroups(1, table + (j0 + 32 * g), from[g], end[g], held, changes + g, last + g);
      }
    }
    for (int g = 0; g < groups; ++g) {
      if (end[g] != stretchesEnd) {
        // The zero row after the last stretch read.
        const Lines32 below = changes[g] < held ? changes[g] : held;
        changes[g] = below + (last[g] & 1);
      }
      // The top bits of the 32 comparisons, 8 bytes at a time, gathered
      // into 8 bits each (byte 0 lowest).
      const auto fewer = changes[g] < held;
      uint64_t words[4];
      static_assert(sizeof fewer == sizeof words, "32 bytes");
      std::memcpy(words, &fewer, sizeof words);
      uint64_t below = 0;
      for (int q = 0; q < 4; ++q) {
        below |= (((words[q] & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56) << (8 * q);
      }
      const int j = j0 + 32 * g;
      few[j >> 6] |= below << (j & 63);
    }
  }
}

bool CKVBBitMask::HasFewChanges(int y) {
  if (y < 0 || y >= m_height) {
    return false;
  }
  const int residue = y % m_interleave;
  if (m_counted[size_t(residue)] == 0) {
    CountPlane(residue);
  }
  const int j = y / m_interleave;
  return ((m_few[size_t(residue)][size_t(j >> 6)] >> (j & 63)) & 1) != 0;
}

int CKVBBitMask::SkipFewChanges(int y, int step) {
  if (y < 0 || y >= m_height) {
    return y;
  }
  if (step != m_interleave) {
    while (y < m_height && HasFewChanges(y)) y += step;
    return y;
  }
  const int residue = y % m_interleave;
  if (m_counted[size_t(residue)] == 0) {
    CountPlane(residue);
  }
  // Clear bits of the plane's words are its lines with more changes; the
  // bits behind its last line lead to rows behind the mask's last.
  const std::vector<uint64_t>& few = m_few[size_t(residue)];
  const int j = y / m_interleave;
  size_t word = size_t(j >> 6);
  uint64_t many = ~few[word] >> (j & 63) << (j & 63);
  while (many == 0 && ++word < few.size()) {
    many = ~few[word];
  }
  const int64_t line = 64 * int64_t(word) + (many != 0 ? std::countr_zero(many) : 0);
  return int(std::min<int64_t>(residue + int64_t{m_interleave} * line, m_height));
}

void CKVBBitMask::PrepareLinePieces(int slope, int shift) {
  if (m_piecesReady && m_piecesSlope == slope && m_piecesShift == shift) {
    return;
  }
  m_pieces.clear();
  ForEachRowStretch(m_width, slope, shift, [&](int64_t d, int from, int end) {
    for (int x = from; x < end; x = (x | 63) + 1) {
      const int w = x >> 6;
      const int lo = x & 63;
      const int hi = std::min(end - 64 * w, 64);
      const uint64_t columns = (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1) >> lo << lo;
      const int64_t offset = int64_t{w} * m_height + (slope < 0 ? -d : d);
      m_pieces.push_back(SLinePiece{d, offset, w, columns});
    }
    return true;
  });
  m_lineWords.resize(size_t(m_rowWords));
  m_piecesSlope = slope;
  m_piecesShift = shift;
  m_piecesReady = true;
}

bool CKVBBitMask::ExtractRuns(int y, int slope, int shift, CWDynArray<SKVBSegm>& runs) {
  const int32_t* edges = nullptr;
  const int count = ExtractEdges(y, slope, shift, &edges);
  if (count < 0) {
    return false;
  }
  if (count == 0 || runs.SetSizeForOverwrite(static_cast<unsigned>(count * sizeof(SKVBSegm))) == 0) {
    runs.SetSize(0);
    return true;
  }
  SKVBSegm* out = runs.GetItems();
  for (int k = 0; k < count; ++k) {
    out[k] = SKVBSegm{edges[k], edges[k + 1] - edges[k], k & 1};
  }
  return true;
}

int CKVBBitMask::ExtractEdges(int y, int slope, int shift, const int32_t** edges) {
  if (m_height == 0) {
    return -1;
  }
  const int width = m_width;
  // Every change and both ends of the line.
  if (m_edges.size() < size_t(width) + 2) {
    m_edges.resize(size_t(width) + 2);
  }
  *edges = m_edges.data();
  if (width < 2) {
    return 0;
  }
  PrepareLinePieces(slope, shift);
  // The pieces in rows of the mask: d rows from row y, d rising along the
  // line, so they follow one another.
  const int64_t dLo = slope < 0 ? std::max<int64_t>(0, int64_t{y} - (m_height - 1))
                                : std::max<int64_t>(0, -int64_t{y});
  const int64_t dHi = slope < 0 ? int64_t{y} : int64_t{m_height} - 1 - y;
  const auto byRows = [](const SLinePiece& piece, int64_t d) { return piece.rows < d; };
  const SLinePiece* pieces = m_pieces.data();
  const SLinePiece* piecesEnd = pieces + m_pieces.size();
  const SLinePiece* first = std::lower_bound(pieces, piecesEnd, dLo, byRows);
  const SLinePiece* last = std::lower_bound(first, piecesEnd, dHi + 1, byRows);
  if (dHi < dLo || first == last) {
    return 0;
  }
  // The rows the line passes, packed along the row once.
  const int64_t rowLo = slope < 0 ? y - (last - 1)->rows : y + first->rows;
  const int64_t rowHi = slope < 0 ? y - first->rows : y + (last - 1)->rows;
  if (rowLo < m_packedFrom || rowHi >= m_packedEnd) {
    for (int64_t row = rowLo; row <= rowHi; ++row) {
      if (m_packedRows[size_t(row)] == 0) {
        PackRow(m_mask->GetRow(int(row)), width, m_rowScratch.data());
        uint64_t* column = m_rows.data() + size_t(row);
        for (int w = 0; w < m_rowWords; ++w, column += size_t(m_height)) {
          *column = m_rowScratch[size_t(w)];
        }
        m_packedRows[size_t(row)] = 1;
      }
    }
    // The rows known to be packed in one block: the union with these when
    // they meet, else the longer of the two.
    if (rowLo <= m_packedEnd && rowHi + 1 >= m_packedFrom) {
      m_packedFrom = std::min(m_packedFrom, rowLo);
      m_packedEnd = std::max(m_packedEnd, rowHi + 1);
    } else if (rowHi + 1 - rowLo > m_packedEnd - m_packedFrom) {
      m_packedFrom = rowLo;
      m_packedEnd = rowHi + 1;
    }
  }
  // The line's samples gathered into words by column.
  const int wordFirst = first->word;
  const int wordLast = (last - 1)->word;
  uint64_t* line = m_lineWords.data();
  std::fill(line + wordFirst, line + wordLast + 1, 0);
  const uint64_t* rows = m_rows.data();
  const int64_t firstWord = y;
  for (const SLinePiece* piece = first; piece != last; ++piece) {
    line[piece->word] |= rows[size_t(firstWord + piece->offset)] & piece->columns;
  }
  const int begin = 64 * wordFirst + std::countr_zero(first->columns);
  const int end = 64 * wordLast + 64 - std::countl_zero((last - 1)->columns);
  // Every sample of the other colour than the one before it, from out[1] on.
  int32_t* out = m_edges.data();
  int32_t* change = out;  // the last change written
  uint64_t carry = 0;
  for (int w = wordFirst; w <= wordLast; ++w) {
    const uint64_t word = line[w];
    // Bit i set where sample i differs from the one before it, for the
    // samples behind the first.
    uint64_t bits = word ^ ((word << 1) | carry);
    carry = word >> 63;
    const int lo = std::max(begin + 1 - 64 * w, 0);
    const int hi = std::min(end - 64 * w, 64);
    if (lo >= hi) {
      continue;
    }
    bits &= (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1) >> lo << lo;
    const int base = 64 * w;
    for (; bits != 0; bits &= bits - 1) {
      *++change = base + std::countr_zero(bits);
    }
  }
  const int changes = int(change - out);
  // The line opens a light run at its first sample; each change starts the
  // next run, except that the first change of a line whose first sample is
  // dark (a rise) lengthens the opening light run. Bit 1 is light. A line
  // that never changed colour keeps no run.
  const bool absorb = ((line[wordFirst] >> (begin & 63)) & 1) == 0;
  const int kept = changes > 0 && absorb ? changes - 1 : changes;
  if (kept == 0) {
    return 0;
  }
  if (absorb) {
    ++out;
  }
  out[0] = begin;
  out[kept + 1] = end;
  *edges = out;
  return kept + 1;
}
