// QR Code decoder object: construction and the reset before each triple.
#include <cstring>

#include "CKVBQrCode.h"

CKVBQrCode::CKVBQrCode() { m_reedSolomon.Setup(); }

void CKVBQrCode::Reset() {
  m_threshold = 128;
  m_colStep = SKVBStep{};
  m_rowStep = SKVBStep{};
  m_secondSteps[0] = SKVBStep{};
  m_secondSteps[1] = SKVBStep{};
  ResetGrid();
  m_symbolRect = RECT{};
  m_version = 0;
  m_codewordCount = 0;
  m_dimension = 0;
  std::memset(m_modules, 0, sizeof(m_modules));
  std::memset(m_maskMap, 0, sizeof(m_maskMap));
  SetAlignmentCentres();
  m_maskPattern = 0;
  m_level = 0;
  m_codewords.SetSize(0);
  m_blockWork.SetSize(0);
  m_dataCodewords.SetSize(0);
  m_bytes.SetSize(0);
  m_direction = 1;
}

int CKVBQrCode::DecodeMatrix() {
  SetAlignmentCentres();
  m_codewordCount = CountCodewords();
  if (ReadFormat() == 0 || Unmask(-1) == 0 || ReadCodewords() == 0) {
    return 0;
  }
  int corrected = CorrectBlocks();
  if (corrected < 0) {
    // A damaged or blank copy beside the top-left finder can read as a
    // valid word of another level or mask: try those of the other copy.
    const int level = m_level;
    const int mask = m_maskPattern;
    if (ReadSecondFormat() != 0 && (m_level != level || m_maskPattern != mask)) {
      Unmask(mask);  // the modules as sampled again
      if (Unmask(-1) != 0 && ReadCodewords() != 0) {
        corrected = CorrectBlocks();
      }
    }
  }
  if (corrected < 0) {
    return -1;
  }
  m_bytes.SetSize(0);
  return m_dataReader.Read(&m_dataCodewords, m_version, &m_bytes) == 0 ? 1 : 0;
}

int CKVBQrCode::Decode(const CW3CRGrayMask* mask, const CKVBQrCodeFinder* triple) {
  if (mask == nullptr || triple == nullptr || triple->IsValidFinderTriple() == 0) {
    return 0;
  }
  SetThresholdFromFinders(mask, triple);
  BuildGrid(mask, triple);
  if (RefineGrid(mask) == 0) {
    return 0;
  }
  // Attempt 1 reads the same grid transposed: the mirror image of the
  // symbol. It runs only when attempt 0 got as far as the error correction.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int sampled = m_version == 1 ? SampleModulesByAreas(mask) : SampleModulesByLines(mask);
    if (attempt == 1) {
      TransposeGrid();
    }
    if (sampled == 0) {
      return 0;
    }
    const int result = DecodeMatrix();
    if (result != -1) {
      return result == 1 ? 1 : 0;
    }
  }
  return 0;
}
