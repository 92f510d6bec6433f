// QR Code unmasking, codeword placement order, block de-interleaving and
// error correction, and the transposed matrix of a mirrored symbol.
#include <algorithm>
#include <cstring>

#include "CKVBQrCode.h"

namespace {

// The data mask patterns, i the row and j the column.
bool MaskCondition(int mask, int i, int j) {
  switch (mask) {
    case 0:
      return (i + j) % 2 == 0;
    case 1:
      return i % 2 == 0;
    case 2:
      return j % 3 == 0;
    case 3:
      return (i + j) % 3 == 0;
    case 4:
      return (i / 2 + j / 3) % 2 == 0;
    case 5:
      return (i * j) % 2 + (i * j) % 3 == 0;
    case 6:
      return ((i * j) % 2 + (i * j) % 3) % 2 == 0;
    case 7:
      return ((i + j) % 2 + (i * j) % 3) % 2 == 0;
    default:
      return false;
  }
}

}  // namespace

// Clears the whole map first, so a mask outside 0..7 leaves every module unflipped. Modules that
// m_functionMap marks stay 0, so only unmarked modules are flipped. MaskCondition gets the row y
// as i and the column x as j.
void CKVBQrCode::BuildMask(int mask) {
  std::memset(m_maskMap, 0, sizeof(m_maskMap));
  if (mask < 0 || mask > 7) {
    return;
  }
  const int n = std::min(m_dimension, kMatrixSize);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (m_functionMap[y * kMatrixSize + x] == 0 && MaskCondition(mask, y, x)) {
        m_maskMap[y * kMatrixSize + x] = 1;
      }
    }
  }
}

// A mask of -1 selects m_maskPattern. Since the map is XORed in, applying the same mask twice
// restores the sampled modules, which DecodeMatrix relies on to undo one mask before trying
// another. The whole kMatrixSize square is XORed, but the map is zero outside the symbol.
int CKVBQrCode::Unmask(int mask) {
  if (m_dimension < 1) {
    return 0;
  }
  BuildMask(mask == -1 ? m_maskPattern : mask);
  for (int i = 0; i < kMatrixSize * kMatrixSize; ++i) {
    m_modules[i] ^= m_maskMap[i];
  }
  return 1;
}

// Bits are packed most significant first, eight modules to a codeword, and modules marked in
// m_functionMap are skipped. Reading stops as soon as total codewords are stored, so modules left
// over after them are ignored.
int CKVBQrCode::ReadCodewords() {
  const int total = m_codewordCount;
  if (total < 1 || m_codewords.SetSize(static_cast<unsigned>(total)) == 0) {
    return 0;
  }
  BYTE* out = m_codewords.GetData();
  const int n = std::min(m_dimension, kMatrixSize);
  int stored = 0;
  int bits = 0;
  int value = 0;
  bool upwards = true;
  // Column pairs from the right edge, the right column first; the vertical
  // timing column is passed over.
  for (int right = n - 1; right >= 1 && stored < total; right -= 2) {
    // For version 1, n = 21, the pairs are 20/19, 18/17 ... 8/7; then 6 becomes 5, so 5/4, 3/2 and
    // 1/0 follow.
    if (right == 6) {
      right = 5;
    }
    for (int step = 0; step < n && stored < total; ++step) {
      // The first pair is read bottom to top, and the direction flips after each pair.
      const int y = upwards ? n - 1 - step : step;
      for (int x = right; x >= right - 1 && stored < total; --x) {
        if (m_functionMap[y * kMatrixSize + x] != 0) {
          continue;
        }
        value = (value << 1) | (Module(x, y) & 1);
        if (++bits == 8) {
          out[stored++] = static_cast<BYTE>(value);
          bits = 0;
          value = 0;
        }
      }
    }
    upwards = !upwards;
  }
  return 1;
}

int CKVBQrCode::CorrectBlocks() {
  m_dataCodewords.SetSize(0);
  if (m_version < KVB_QR_MIN_VERSION || m_version > KVB_QR_MAX_VERSION || m_level < 0 ||
      m_level > 3) {
    return -1;
  }
  // The table is indexed by version minus one and by level 0..3, both bounds-checked above.
  const SKVBQrErrorCorrection& ec = KVB_QR_ERROR_CORRECTION[m_version - 1][m_level];
  const int blocks = ec.m_blocks;
  const int total = static_cast<int>(m_codewords.GetSize());
  if (blocks < 1 || total < 1 || total != m_codewordCount) {
    return -1;
  }
  // Example: version 5 with 4 blocks and 88 error correction codewords has total 134, so e = 22
  // and shortLength = 33. That gives two short and two long blocks, d = 11 and allData = 46.
  const int e = ec.m_ecCodewords / blocks;
  const int shortLength = total / blocks;
  const int longBlocks = total % blocks;
  const int shortBlocks = blocks - longBlocks;
  const int d = shortLength - e;
  if (d < 1 || m_blockWork.SetSize(static_cast<unsigned>(shortLength + 1)) == 0) {
    return -1;
  }
  const int allData = total - blocks * e;
  const BYTE* in = m_codewords.GetData();
  BYTE* work = m_blockWork.GetData();
  int corrected = 0;
  for (int b = 0; b < blocks; ++b) {
    // Long blocks come last. Their extra data codeword follows all d * blocks interleaved ones, so
    // in the example block 2 takes in[44] and block 3 takes in[45].
    const bool isLong = b >= shortBlocks;
    const int length = shortLength + (isLong ? 1 : 0);
    for (int k = 0; k < d; ++k) {
      work[k] = in[k * blocks + b];
    }
    if (isLong) {
      work[d] = in[d * blocks + (b - shortBlocks)];
    }
    const int dataLength = length - e;
    // Error correction codewords start after allData and are interleaved the same way; in the
    // example, block b's k-th one is in[46 + 4k + b].
    for (int k = 0; k < e; ++k) {
      work[dataLength + k] = in[allData + k * blocks + b];
    }
    // A negative Decode result fails the whole symbol. Otherwise its value is added to the
    // returned total, and the block's first dataLength bytes are appended to m_dataCodewords in
    // block order.
    const int result = m_reedSolomon.Decode(work, length, e);
    if (result < 0) {
      return -1;
    }
    if (m_dataCodewords.Append(work, static_cast<unsigned>(dataLength)) == 0) {
      return -1;
    }
    corrected += result;
  }
  return corrected;
}

// Swaps each pair with x > y exactly once, so the n by n square is mirrored on its diagonal; cells
// outside it are zeroed.
void CKVBQrCode::TransposeGrid() {
  const int n = std::min(m_dimension, kMatrixSize);
  for (int y = 0; y < kMatrixSize; ++y) {
    for (int x = 0; x < kMatrixSize; ++x) {
      if (x >= n || y >= n) {
        Module(x, y) = 0;
      } else if (x > y) {
        std::swap(Module(x, y), Module(y, x));
      }
    }
  }
}
