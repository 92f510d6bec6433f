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
  if (CorrectBlocks() < 0) {
    return -1;
  }
  m_bytes.SetSize(0);
  return m_dataReader.Read(&m_dataCodewords, m_version, &m_bytes) == 0 ? 1 : 0;
}
