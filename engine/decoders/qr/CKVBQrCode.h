// The reader's QR Code decoder. It serves the QR pass as the finder test on
// run lists and decodes finder triples: module grid, sampling, format,
// unmasking, codewords, error correction and data segments.
//
// The module matrix holds one byte per module, byte (row x 177 + column),
// 1 for dark: row 0 and column 0 are those of the top-left finder, columns
// run toward the top-right finder and rows toward the bottom-left finder,
// whatever the symbol's rotation in the image.
#pragma once

#include <cstdint>

#include "BCH15_5.h"
#include "CKVB2dBarcode.h"
#include "CKVBPatternProcessor.h"
#include "CKVBQrCodeDataBlockReader.h"
#include "CKVBReedSolomon2.h"
#include "CWBlock.h"
#include "KVBQrTables.h"
#include "WinTypes.h"

class CKVBQrCode : public CKVBPatternProcessor, public CKVB2dBarcode {
 public:
  static constexpr int kMatrixSize = KVB_QR_MAX_DIMENSION;

  CKVBQrCode();

  // Clears the decoding state before a new triple.
  void Reset();

  // Format information beside the top-left finder: sets the level index and
  // the mask pattern after correcting up to three bit errors. 1, or 0 when
  // the format decoder refuses its input.
  int ReadFormat();
  // Fills the alignment-centre grid of the current version.
  void SetAlignmentCentres();
  // Total codewords of the current version.
  int CountCodewords() const;
  // 1 when module (column x, row y) belongs to a function pattern or to the
  // format or version information, else 0.
  int IsFunctionModule(int x, int y) const;

  // Marks the modules that mask pattern `mask` inverts (none outside 0..7).
  void BuildMask(int mask);
  // Inverts the masked modules; mask -1 takes the format's pattern. 1 when
  // the dimension is at least 1, else 0.
  int Unmask(int mask);
  // Reads the codewords in placement order. 1 when the symbol has at least
  // one codeword, else 0.
  int ReadCodewords();
  // Splits the codewords into their blocks, corrects each and joins the data
  // codewords. The number of corrected bytes, or -1 when a block cannot be
  // corrected or the codewords do not fit the version and level.
  int CorrectBlocks();
  // Mirrors the module matrix across its main diagonal.
  void TransposeGrid();
  // The steps after sampling: layout, format, unmasking, codewords, error
  // correction and data segments, into the decoded bytes. 1 when bytes were
  // decoded; -1 when the error correction failed (a mirrored symbol reads
  // that way); 0 for any other failure.
  int DecodeMatrix();

  // Decoded state that the reader's result is made from.
  const CWBlock& GetDecodedBytes() const { return m_bytes; }
  int GetDirection() const { return m_direction; }
  const RECT& GetSymbolRect() const { return m_symbolRect; }

 protected:
  uint8_t& Module(int x, int y) { return m_modules[y * kMatrixSize + x]; }

  RECT m_symbolRect{};
  int32_t m_version = 0;
  int32_t m_codewordCount = 0;
  int32_t m_dimension = 0;
  uint8_t m_modules[kMatrixSize * kMatrixSize]{};
  uint8_t m_maskMap[kMatrixSize * kMatrixSize]{};
  POINT m_alignment[7][7]{};
  int32_t m_alignmentCount = 0;
  BCH15_5 m_formatDecoder;
  CKVBReedSolomon2 m_reedSolomon;
  CKVBQrCodeDataBlockReader m_dataReader;
  int32_t m_maskPattern = 0;
  int32_t m_level = 0;
  CWBlock m_codewords;
  CWBlock m_blockWork;
  CWBlock m_dataCodewords;
  CWBlock m_bytes;
  int32_t m_direction = 1;
};
