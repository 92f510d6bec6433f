#include "CKVBBitMask.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// Transposes a 64 x 64 bit matrix: bit j of word i trades places with bit i
// of word j (the off-diagonal halves swap, then their quarters, and so on).
void Transpose64(uint64_t* a) {
  uint64_t m = 0x00000000FFFFFFFFull;
  for (int j = 32; j != 0; j >>= 1, m ^= m << j) {
    for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
      const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
      a[k] ^= t << j;
      a[k | j] ^= t;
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
  // Bit i set for the lanes whose count is below limit.
  uint64_t Below(int limit) const {
    uint64_t below = 0;
    for (int i = 0; i < 64; ++i) {
      if ((m_overflow >> i) & 1) continue;
      int64_t count = int64_t((m_ones >> i) & 1) + 2 * int64_t((m_twos >> i) & 1) +
                      4 * int64_t((m_fours >> i) & 1);
      for (int p = 0; p < kPlanes; ++p) count += int64_t((m_eights[p] >> i) & 1) << (p + 3);
      if (count < limit) below |= uint64_t{1} << i;
    }
    return below;
  }

 private:
  static constexpr int kPlanes = 13;  // eights up to 2^16
  uint64_t m_ones = 0;
  uint64_t m_twos = 0;
  uint64_t m_fours = 0;
  uint64_t m_eights[kPlanes] = {};
  uint64_t m_overflow = 0;
};

}  // namespace

bool CKVBBitMask::Load(const CW3CRGrayMask& mask) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  m_width = m_height = m_blocks = 0;
  m_few.clear();
  const int width = mask.GetWidth();
  const int height = mask.GetHeight();
  if (width < 1 || height < 1) {
    return false;
  }
  const int blocks = (height + 63) / 64;
  const int wordsPerRow = (width + 63) / 64;
  m_bits.assign(size_t(blocks) * size_t(width), 0);
  // 64 rows packed along the row, one word per 64 columns, then each
  // 64 x 64 tile turned into 64 column words.
  std::vector<uint64_t> rows(size_t(64) * size_t(wordsPerRow));
  uint64_t tile[64];
  for (int q = 0; q < blocks; ++q) {
    std::fill(rows.begin(), rows.end(), 0);
    for (int i = 0; i < 64 && 64 * q + i < height; ++i) {
      const BYTE* p = mask.GetRow(64 * q + i);
      uint64_t* words = rows.data() + size_t(i) * size_t(wordsPerRow);
      // Bits that differ from their higher neighbour inside a byte: none
      // for bytes of 0 and 255 only.
      uint64_t mixed = 0;
      int x = 0;
      for (; width - x >= 8; x += 8) {
        uint64_t eight;
        std::memcpy(&eight, p + x, sizeof eight);
        mixed |= (eight ^ (eight >> 1)) & 0x7F7F7F7F7F7F7F7Full;
        // The top bit of each byte gathered into 8 bits, byte 0 lowest.
        const uint64_t top = ((eight & 0x8080808080808080ull) * 0x0002040810204081ull) >> 56;
        words[x >> 6] |= top << (x & 63);
      }
      for (; x < width; ++x) {
        mixed |= BYTE(p[x] + 1) > 1 ? 1u : 0u;
        words[x >> 6] |= uint64_t(p[x] >> 7) << (x & 63);
      }
      if (mixed != 0) {
        return false;
      }
    }
    for (int w = 0; w < wordsPerRow; ++w) {
      for (int i = 0; i < 64; ++i) tile[i] = rows[size_t(i) * size_t(wordsPerRow) + w];
      Transpose64(tile);
      const int columns = std::min(64, width - 64 * w);
      std::copy(tile, tile + columns, m_bits.begin() + (size_t(q) * size_t(width) + 64 * w));
    }
  }
  m_width = width;
  m_height = height;
  m_blocks = blocks;
  return true;
}

void CKVBBitMask::CountLines(int slope, int shift, int limit) {
  m_few.assign(size_t(m_blocks), 0);
  const int s = shift & 31;
  m_rowOffsets.resize(size_t(m_width));
  for (int k = 0; k < m_width; ++k) {
    const int64_t product = int64_t{k} * slope;
    m_rowOffsets[size_t(k)] = int32_t(product >= 0 ? product >> s : -((-product) >> s));
  }
  const auto columnWord = [this](int64_t q, int k) {
    return q >= 0 && q < m_blocks ? m_bits[size_t(q) * size_t(m_width) + size_t(k)] : 0;
  };
  for (int b = 0; b < m_blocks; ++b) {
    // Lane i is the line from row 64 b + i: its sample of column k lies at
    // bit i of the 64 rows from 64 b + offset(k) of that column.
    const auto samples = [&](int k) {
      const int64_t start = int64_t{64} * b + m_rowOffsets[size_t(k)];
      const int64_t q = start >> 6;
      const int o = int(start & 63);
      const uint64_t low = columnWord(q, k);
      return o == 0 ? low : (low >> o) | (columnWord(q + 1, k) << (64 - o));
    };
    LaneCounter counter;
    uint64_t changes[8];
    int pending = 0;
    uint64_t previous = samples(0);
    for (int k = 1; k < m_width; ++k) {
      const uint64_t current = samples(k);
      changes[pending++] = current ^ previous;
      previous = current;
      if (pending == 8) {
        counter.Add(changes);
        pending = 0;
      }
    }
    std::fill(changes + pending, changes + 8, 0);
    counter.Add(changes);
    m_few[size_t(b)] = counter.Below(limit);
  }
}

bool CKVBBitMask::HasFewChanges(int y) const {
  if (y < 0 || y >= m_height || m_few.empty()) {
    return false;
  }
  return ((m_few[size_t(y >> 6)] >> (y & 63)) & 1) != 0;
}
