// QR Code format information and the layout of a version: alignment
// centres, total codewords and function modules.
#include <algorithm>
#include <cstdlib>

#include "CKVBQrCode.h"

namespace {

// The format word as printed carries this pattern XORed onto it.
constexpr unsigned kFormatMask = 0x5412;

}  // namespace

int CKVBQrCode::ReadFormat() {
  // The copy beside the top-left finder, bit 0 at column 8, row 0.
  unsigned char bits[15];
  for (int i = 0; i <= 5; ++i) {
    bits[i] = Module(8, i);
  }
  bits[6] = Module(8, 7);
  bits[7] = Module(8, 8);
  bits[8] = Module(7, 8);
  for (int i = 9; i <= 14; ++i) {
    bits[i] = Module(14 - i, 8);
  }
  return TakeFormat(bits);
}

int CKVBQrCode::ReadSecondFormat() {
  // The copy beside the other two finders: bits 0 .. 7 on row 8 from the
  // last column leftward, bits 8 .. 14 on column 8 from row N - 7 down.
  const int n = m_dimension;
  if (n < 21 || n > kMatrixSize) {
    return 0;
  }
  unsigned char bits[15];
  for (int i = 0; i <= 7; ++i) {
    bits[i] = Module(n - 1 - i, 8);
  }
  for (int i = 8; i <= 14; ++i) {
    bits[i] = Module(8, n - 15 + i);
  }
  return TakeFormat(bits);
}

int CKVBQrCode::TakeFormat(unsigned char* bits) {
  for (int i = 0; i < 15; ++i) {
    bits[i] = static_cast<unsigned char>((bits[i] & 1u) ^ ((kFormatMask >> i) & 1u));
  }
  if (m_formatDecoder.Decode(bits, 15) < 0) {
    return 0;
  }
  // Level bits 14 and 13: 01 L, 00 M, 11 Q, 10 H.
  static constexpr int kLevels[4] = {1, 0, 3, 2};
  m_level = kLevels[bits[14] * 2 + bits[13]];
  m_maskPattern = 4 * bits[12] + 2 * bits[11] + bits[10];
  return 1;
}

void CKVBQrCode::SetAlignmentCentres() {
  for (auto& row : m_alignment) {
    for (auto& point : row) {
      point = POINT{};
    }
  }
  m_alignmentCount = 0;
  if (m_version >= KVB_QR_MIN_VERSION && m_version <= KVB_QR_MAX_VERSION) {
    const uint8_t* row = KVB_QR_ALIGNMENT_POSITIONS[m_version - 1];
    const int k = row[0];
    for (int i = 0; i < k; ++i) {
      for (int j = 0; j < k; ++j) {
        m_alignment[i][j].x = row[1 + i];
        m_alignment[i][j].y = row[1 + j];
      }
    }
    m_alignmentCount = k;
  }
  if (m_functionMapDimension != m_dimension || m_functionMapVersion != m_version) {
    const int n = std::min(m_dimension, kMatrixSize);
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        m_functionMap[y * kMatrixSize + x] = uint8_t(IsFunctionModule(x, y));
      }
    }
    m_functionMapDimension = m_dimension;
    m_functionMapVersion = m_version;
  }
}

int CKVBQrCode::CountCodewords() const {
  const int v = m_version;
  const int n = m_dimension;
  const int a = v / 7 + 2;
  return (n * n + 10 * a - 8 * v - (v == 1 ? 192 : 25 * a * a + 117) - (v < 7 ? 31 : 67) - 22) / 8;
}

int CKVBQrCode::IsFunctionModule(int x, int y) const {
  const int n = m_dimension;
  // Finders, separators and format information.
  if ((x < 9 && y < 9) || (x < 9 && y > n - 9) || (x > n - 9 && y < 9)) {
    return 1;
  }
  // Version information.
  if (m_version >= 7 && ((x > n - 12 && y < 6) || (x < 6 && y > n - 12))) {
    return 1;
  }
  // Timing patterns.
  if (x == 6 || y == 6) {
    return 1;
  }
  if (m_version < 2) {
    return 0;
  }
  // Alignment patterns: the grid's centres lie at least 16 modules apart, so
  // at most one column and one row of centres are near the module.
  const int k = m_alignmentCount;
  int column = -1;
  int row = -1;
  for (int i = 0; i < k; ++i) {
    if (std::abs(m_alignment[i][0].x - x) < 3) {
      column = i;
    }
    if (std::abs(m_alignment[0][i].y - y) < 3) {
      row = i;
    }
  }
  if (column < 0 || row < 0) {
    return 0;
  }
  // No pattern where a finder sits.
  const bool finderCorner =
      (column == 0 && row == 0) || (column == k - 1 && row == 0) || (column == 0 && row == k - 1);
  return finderCorner ? 0 : 1;
}
