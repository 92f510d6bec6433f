// The QR Code (model 2) tables of ISO/IEC 18004 that the decoder needs: the
// alignment pattern positions and the error-correction characteristics of
// every version and level.
#pragma once

#include <cstdint>

constexpr int KVB_QR_MIN_VERSION = 1;
constexpr int KVB_QR_MAX_VERSION = 40;
// Largest symbol: 4 x 40 + 17 modules a side.
constexpr int KVB_QR_MAX_DIMENSION = 177;

// Per version (row 0 = version 1): the number of alignment pattern centre
// coordinates, then the coordinates (the same list for rows and columns).
// Version 1 has no alignment pattern; its row holds 6 and 14, the places the
// version 1 grid uses as its corners.
extern const uint8_t KVB_QR_ALIGNMENT_POSITIONS[KVB_QR_MAX_VERSION][9];

// Error-correction codewords of the whole symbol and their block count.
struct SKVBQrErrorCorrection {
  uint16_t m_ecCodewords;
  uint8_t m_blocks;
};

// Per version (row 0 = version 1) and level index (0 = L, 1 = M, 2 = Q, 3 = H).
extern const SKVBQrErrorCorrection KVB_QR_ERROR_CORRECTION[KVB_QR_MAX_VERSION][4];
