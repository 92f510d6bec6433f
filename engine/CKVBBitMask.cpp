#include "CKVBBitMask.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "KVBRowStretches.h"

namespace {

// Transposes a 64 x 64 bit matrix: bit j of word i trades places with bit i
// of word j (the off-diagonal halves swap, then their quarters, and so on).
void Transpose64(uint64_t* a) {
  uint64_t m = 0x00000000FFFFFFFFull;
  for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
    // Words i and i + j for every i whose bit j is clear.
    for (int k = 0; k < 64; k += 2 * j) {
      for (int i = k; i < k + j; ++i) {
        const uint64_t t = ((a[i] >> j) ^ a[i + j]) & m;
        a[i] ^= t << j;
        a[i + j] ^= t;
      }
    }
  }
}

// Carry-save adder over 64 lanes: a + b + c = 2 high + low, lane by lane.
inline void AddThree(uint64_t& high, uint64_t& low, uint64_t a, uint64_t b, uint64_t c) {
  const uint64_t u = a ^ b;
  high = (a & b) | (u & c);
  low = u ^ c;
}

// Lane counters: ones, twos and fours in carry-save form, the eights in
// bit planes.
class LaneCounter {
 public:
  // Adds eight words of lane bits.
  void Add(const uint64_t* in) {
    uint64_t twosA, twosB, foursA, foursB, eights;
    AddThree(twosA, m_ones, m_ones, in[0], in[1]);
    AddThree(twosB, m_ones, m_ones, in[2], in[3]);
    AddThree(foursA, m_twos, m_twos, twosA, twosB);
    AddThree(twosA, m_ones, m_ones, in[4], in[5]);
    AddThree(twosB, m_ones, m_ones, in[6], in[7]);
    AddThree(foursB, m_twos, m_twos, twosA, twosB);
    AddThree(eights, m_fours, m_fours, foursA, foursB);
    for (int p = 0; p < kPlanes && eights != 0; ++p) {
      const uint64_t carry = m_eights[p] & eights;
      m_eights[p] ^= eights;
      eights = carry;
    }
    m_overflow |= eights;
  }
  // Bit i set for the lanes whose count is below limit: the counts'
  // binary digits compared with the limit's from the highest down, all
  // lanes at once. A lane that overflowed is below no limit.
  uint64_t Below(int limit) const {
    if (limit <= 0) {
      return 0;
    }
    if (limit > kLargest) {
      return ~m_overflow;
    }
    const uint64_t digits[kPlanes + 3] = {m_ones,       m_twos,        m_fours,       m_eights[0],
                                          m_eights[1],  m_eights[2],   m_eights[3],   m_eights[4],
                                          m_eights[5],  m_eights[6],   m_eights[7],   m_eights[8],
                                          m_eights[9],  m_eights[10],  m_eights[11],  m_eights[12]};
    uint64_t less = 0;
    uint64_t equal = ~uint64_t{0};
    for (int digit = kPlanes + 2; digit >= 0; --digit) {
      if (((limit >> digit) & 1) != 0) {
        less |= equal & ~digits[digit];
        equal &= digits[digit];
      } else {
        equal &= ~digits[digit];
      }
    }
    return less & ~m_overflow;
  }

 private:
  static constexpr int kPlanes = 13;  // eights up to 2^16
  static constexpr int kLargest = (1 << (kPlanes + 3)) - 1;  // without overflow
  uint64_t m_ones = 0;
  uint64_t m_twos = 0;
  uint64_t m_fours = 0;
  uint64_t m_eights[kPlanes] = {};
  uint64_t m_overflow = 0;
};

}  // namespace

bool CKVBBitMask::Load(const CW3CRGrayMask& mask, int interleave) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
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
  // Each plane has a block of zero words before and after its own, which
  // the counting reads where a line leaves the mask.
  m_planeStart.assign(size_t(planes), 0);
  m_planeRows.assign(size_t(planes), 0);
  size_t words = 0;
  for (int p = 0; p < planes; ++p) {
    m_planeRows[size_t(p)] = (height - p + planes - 1) / planes;
    const size_t blocks = size_t(m_planeRows[size_t(p)] + 63) / 64;
    m_planeStart[size_t(p)] = words + size_t(width);
    words += (blocks + 2) * size_t(width);
  }
  // The tiles below write every word of every plane; only the zero blocks
  // around the planes are cleared (storage kept from an earlier mask holds
  // its words).
  m_bits.resize(words);
  for (int p = 0; p < planes; ++p) {
    const size_t blocks = size_t(m_planeRows[size_t(p)] + 63) / 64;
    const auto before = m_bits.begin() + ptrdiff_t(m_planeStart[size_t(p)] - size_t(width));
    const auto after = m_bits.begin() + ptrdiff_t(m_planeStart[size_t(p)] + blocks * size_t(width));
    std::fill(before, before + width, 0);
    std::fill(after, after + width, 0);
  }
  // Every row packed along the row, one word per 64 columns: whole words
  // are written, the part word at the row's end is filled in.
  m_rows.resize(size_t(height) * size_t(wordsPerRow));
  for (int y = 0; y < height; ++y) {
    const BYTE* pixels = mask.GetRow(y);
    uint64_t* words = m_rows.data() + size_t(y) * size_t(wordsPerRow);
    words[wordsPerRow - 1] = 0;
    // Bits that differ from their higher neighbour inside a byte: none for
    // bytes of 0 and 255 only.
    uint64_t mixed = 0;
    int x = 0;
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
    if (mixed != 0) {
      return false;
    }
  }
  // 64 rows of a plane, each 64 x 64 tile turned into 64 column words.
  uint64_t tile[64];
  for (int p = 0; p < planes; ++p) {
    for (int q = 0; 64 * q < m_planeRows[size_t(p)]; ++q) {
      const int tileRows = std::min(64, m_planeRows[size_t(p)] - 64 * q);
      for (int w = 0; w < wordsPerRow; ++w) {
        for (int i = 0; i < 64; ++i) {
          tile[i] = i < tileRows ? m_rows[size_t(p + planes * (64 * q + i)) * size_t(wordsPerRow) +
                                          size_t(w)]
                                 : 0;
        }
        Transpose64(tile);
        const int columns = std::min(64, width - 64 * w);
        std::copy(tile, tile + columns,
                  m_bits.begin() + ptrdiff_t(m_planeStart[size_t(p)] + size_t(q) * size_t(width) +
                                             size_t(64) * size_t(w)));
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
  const int64_t width = m_width;
  const int lines = m_planeRows[size_t(residue)];
  const int blocks = (lines + 63) / 64;
  std::vector<uint64_t>& few = m_few[size_t(residue)];
  few.assign(size_t(blocks), 0);
  // Blocks of 64 rows that every plane holds, and that some plane holds.
  const int lowestBlocks = (m_planeRows[size_t(planes - 1)] + 63) / 64;
  const int highestBlocks = (m_planeRows[0] + 63) / 64;
  // Line j of the plane starts in row residue + planes * j; its sample of
  // column k lies t = residue + offset(k) rows further on from the plane's
  // row j: in plane t mod planes, t div planes of its rows after row j. The
  // offset is the same along a stretch of columns in one row. Offsets that
  // lie wholly outside every plane are clamped: all their samples read 0.
  m_stretches.clear();
  ForEachRowStretch(m_width, m_slope, m_shift, [&](int64_t d, int from, int end) {
    const int64_t t = residue + (m_slope < 0 ? -d : d);
    const int64_t plane = ((t % planes) + planes) % planes;
    const int64_t row = (t - plane) / planes;
    const int64_t block = std::clamp<int64_t>(row >> 6, -2 - int64_t{highestBlocks},
                                              int64_t{highestBlocks} + 1);
    const int64_t first = int64_t(m_planeStart[size_t(plane)]) + block * width;
    m_stretches.push_back(SStretchSamples{first, from, end, int32_t(block), int32_t(row & 63),
                                          int32_t(plane)});
    return true;
  });
  const uint64_t* bits = m_bits.data();
  m_samples.resize(size_t(m_width));
  uint64_t* samples = m_samples.data();
  for (int b = 0; b < blocks; ++b) {
    // Lane i is line 64 b + i of the plane. Both words of a column lie in
    // its plane or the plane's zero blocks for block offsets -1 - b ..
    // lowestBlocks - 1 - b; there a stretch reads its words with one shift.
    const uint64_t* blockBits = bits + b * width;
    for (const SStretchSamples& stretch : m_stretches) {
      const int q = b + stretch.block;
      const int shift = stretch.shift;
      if (q >= -1 && q < lowestBlocks) {
        const uint64_t* low = blockBits + stretch.first;
        const uint64_t* high = low + width;
        for (int k = stretch.from; k < stretch.end; ++k) {
          samples[k] = (low[k] >> shift) | ((high[k] << 1) << (63 - shift));
        }
        continue;
      }
      // Wholly outside every plane (0), or in the last block of a plane
      // with more blocks than another.
      const int planeBlocks = (m_planeRows[size_t(stretch.plane)] + 63) / 64;
      const bool reached = q + 1 >= 0 && q < highestBlocks;
      const bool lowInside = reached && q >= 0 && q < planeBlocks;
      const bool highInside = reached && q + 1 >= 0 && q + 1 < planeBlocks;
      const uint64_t* start = bits + m_planeStart[size_t(stretch.plane)];
      for (int k = stretch.from; k < stretch.end; ++k) {
        const uint64_t low = lowInside ? start[k + q * width] : 0;
        const uint64_t high = highInside ? start[k + (q + 1) * width] : 0;
        samples[k] = (low >> shift) | ((high << 1) << (63 - shift));
      }
    }
    // The changes between neighbouring columns, eight at a time.
    LaneCounter counter;
    int k = 1;
    for (; m_width - k >= 8; k += 8) {
      uint64_t changes[8];
      for (int j = 0; j < 8; ++j) changes[j] = samples[k + j] ^ samples[k + j - 1];
      counter.Add(changes);
    }
    uint64_t changes[8] = {};
    for (int j = 0; k < m_width; ++j, ++k) changes[j] = samples[k] ^ samples[k - 1];
    counter.Add(changes);
    few[size_t(b)] = counter.Below(m_limit);
  }
  m_counted[size_t(residue)] = 1;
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
      m_pieces.push_back(SLinePiece{d, w, columns});
    }
    return true;
  });
  m_lineWords.resize(size_t(m_rowWords));
  m_piecesSlope = slope;
  m_piecesShift = shift;
  m_piecesReady = true;
}

bool CKVBBitMask::ExtractRuns(int y, int slope, int shift, CWDynArray<SKVBSegm>& runs) {
  if (m_height == 0) {
    return false;
  }
  const int width = m_width;
  if (width < 2 ||
      runs.SetSizeForOverwrite(static_cast<unsigned>(width * sizeof(SKVBSegm))) == 0) {
    runs.SetSize(0);
    return true;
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
    runs.SetSize(0);
    return true;
  }
  // The line's samples gathered into words by column.
  const int wordFirst = first->word;
  const int wordLast = (last - 1)->word;
  uint64_t* line = m_lineWords.data();
  std::fill(line + wordFirst, line + wordLast + 1, 0);
  for (const SLinePiece* piece = first; piece != last; ++piece) {
    const int64_t row = slope < 0 ? y - piece->rows : y + piece->rows;
    line[piece->word] |= m_rows[size_t(row) * size_t(m_rowWords) + size_t(piece->word)] &
                         piece->columns;
  }
  const int begin = 64 * wordFirst + std::countr_zero(first->columns);
  const int end = 64 * wordLast + 64 - std::countl_zero((last - 1)->columns);
  // The line opens a light run at its first sample; a sample of the other
  // colour than the one before it starts the next run, except that the
  // first change of a line whose first sample is dark (a rise) lengthens
  // the opening light run. Bit 1 is light.
  SKVBSegm* out = runs.GetItems();
  int count = 0;
  int start = begin;
  int32_t dark = 0;
  bool absorb = ((line[wordFirst] >> (begin & 63)) & 1) == 0;
  uint64_t carry = 0;
  for (int w = wordFirst; w <= wordLast; ++w) {
    const uint64_t word = line[w];
    // Bit i set where sample i differs from the one before it, for the
    // samples behind the first.
    uint64_t changes = word ^ ((word << 1) | carry);
    carry = word >> 63;
    const int lo = std::max(begin + 1 - 64 * w, 0);
    const int hi = std::min(end - 64 * w, 64);
    if (lo >= hi) {
      continue;
    }
    changes &= (hi == 64 ? ~uint64_t{0} : (uint64_t{1} << hi) - 1) >> lo << lo;
    for (; changes != 0; changes &= changes - 1) {
      if (absorb) {
        absorb = false;
        continue;
      }
      const int at = 64 * w + std::countr_zero(changes);
      out[count++] = SKVBSegm{start, at - start, dark};
      start = at;
      dark ^= 1;
    }
  }
  // A line that never changed colour keeps no run.
  if (count > 0) {
    out[count++] = SKVBSegm{start, end - start, dark};
  }
  runs.SetSize(static_cast<unsigned>(count * sizeof(SKVBSegm)));
  return true;
}
