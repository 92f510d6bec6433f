#include "CKVBBitMask.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "KVBRowStretches.h"

bool CKVBBitMask::Load(const CW3CRGrayMask& mask) {
  m_width = m_height = m_wordsPerRow = 0;
  const int width = mask.GetWidth();
  const int height = mask.GetHeight();
  if (width < 1 || height < 1) {
    return false;
  }
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  const int wordsPerRow = (width + 63) / 64;
  m_bits.assign(size_t(wordsPerRow) * size_t(height), 0);
  for (int y = 0; y < height; ++y) {
    const BYTE* p = mask.GetRow(y);
    uint64_t* words = m_bits.data() + size_t(y) * size_t(wordsPerRow);
    // Bits that differ from their higher neighbour inside a byte: none for
    // bytes of 0 and 255 only.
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
  m_width = width;
  m_height = height;
  m_wordsPerRow = wordsPerRow;
  return true;
}

void CKVBBitMask::SetSlope(int slope, int shift) {
  m_stretches.clear();
  m_rowStep = slope < 0 ? -1 : 1;
  ForEachRowStretch(m_width, slope, shift, [this](int64_t d, int from, int end) {
    // Rows beyond the mask's height are never visited.
    if (d >= m_height) {
      return false;
    }
    m_stretches.push_back(SStretch{int32_t(d), from, end});
    return true;
  });
}

int CKVBBitMask::CountSlopedChanges(int y, int limit) const {
  if (y < 0 || y >= m_height) {
    return limit;  // not counted: a line from outside may still enter the mask
  }
  // The line's first stretch lies in row y; the stretches go on while their
  // rows lie in the mask.
  const int rowsLeft = m_rowStep > 0 ? m_height - y : y + 1;
  int changes = 0;
  // The change bits of the samples so far, `pending` of them not yet counted.
  uint64_t changeBits = 0;
  int pending = 0;
  uint64_t last = 2;  // the previous sample's bit; 2 before the first sample
  for (const SStretch& stretch : m_stretches) {
    if (stretch.offset >= rowsLeft) {
      break;
    }
    const uint64_t* words =
        m_bits.data() + size_t(y + m_rowStep * stretch.offset) * size_t(m_wordsPerRow);
    for (int x = stretch.from; x < stretch.end;) {
      // The next n samples, the first in bit 0.
      const int n = std::min(64, stretch.end - x);
      const int word = x >> 6;
      const int offset = x & 63;
      uint64_t bits = words[word] >> offset;
      if (offset + n > 64) {
        bits |= words[word + 1] << (64 - offset);
      }
      const uint64_t used = n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1;
      bits &= used;
      // Each sample against the one before it: the bits shifted up by one,
      // the first against the last sample before this chunk.
      const uint64_t changed = (bits ^ ((bits << 1) | (last == 2 ? (bits & 1) : last))) & used;
      last = (bits >> (n - 1)) & 1;
      x += n;
      // Gather the change bits and count them 64 at a time.
      changeBits |= changed << pending;
      if (pending + n < 64) {
        pending += n;
        continue;
      }
      changes += std::popcount(changeBits);
      changeBits = pending == 0 ? 0 : changed >> (64 - pending);
      pending = pending + n - 64;
      if (changes >= limit) {
        return changes;
      }
    }
  }
  return changes + std::popcount(changeBits);
}
