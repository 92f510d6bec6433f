#include "CKVBReader.h"

#include "CWTracer.h"
#include "KVBSymbology.h"

CKVBReader::CKVBReader()
    : m_scanRect{},
      m_directions(KVB_DEFAULT_DIRECTIONS),
      m_inputTypes(KVB_DEFAULT_TYPES),
      m_maxResults(0) {
  BuildLinearDecoderTable();
  // PDF417 slopes are measured on edges within 25 degrees of the vertical;
  // a steeper dominant edge lies at an end of the range and counts as none.
  m_lineAngles.SetAngleRange(-25.0, 25.0);
}

CKVBReader::~CKVBReader() = default;

uint32_t CKVBReader::SetScanRectangle(const RECT* rect) {
  if (!rect) return 87;
  m_scanRect = *rect;
  return 0;
}

uint32_t CKVBReader::SetInputTypes(uint32_t types) {
  m_inputTypes = types;
  return 0;
}

uint32_t CKVBReader::SetInputDirections(uint32_t directions) {
  m_directions = directions;
  return 0;
}

int32_t CKVBReader::GetResultCount() const {
  return m_results.GetCount();
}

CQVXBarcodeResultAPI* CKVBReader::GetResultAt(int32_t index) const {
  Trace(5, L"Request result at position: %d\r\n", index);
  return m_results.GetAt(index);
}
