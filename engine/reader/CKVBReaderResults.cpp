// Confirmed series become result records, inserted so that the result list
// reads like a page: top to bottom, and left to right within a line.
#include <new>
#include <string>
#include <string_view>

#include "CKVBReader.h"
#include "KVBSymbology.h"

namespace {

// The raw bytes of a series, or else the UTF-16 units of its text in
// little-endian order without the terminating zero; nothing without either.
void SetResultBytes(CQVXBarcodeResultAPI& result, const CKVBSerie& serie) {
  if (serie.m_bytes.GetSize() > 0) {
    result.SetBinaryValue(serie.m_bytes.GetData(), serie.m_bytes.GetSize());
    return;
  }
  const std::u16string_view text = serie.GetText();
  if (text.empty()) {
    return;
  }
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    bytes.push_back(char(unit & 0xFF));
    bytes.push_back(char(unit >> 8));
  }
  result.SetBinaryValue(bytes.data(), uint32_t(bytes.size()));
}

}  // namespace

void CKVBReader::SeriesToResults() {
  for (int i = 0; i < m_series.GetCount(); ++i) {
    const CKVBSerie* serie = m_series.GetAt(i);
    if (serie == nullptr || serie->m_type == KVB_TYPE_PDF417 || serie->m_type == KVB_TYPE_QRCODE) {
      continue;
    }
    CQVXBarcodeResultAPI* result = new (std::nothrow) CQVXBarcodeResultAPI;
    if (result == nullptr) {
      continue;
    }
    result->m_type = serie->m_type;
    result->m_direction = serie->m_direction;
    result->m_left = serie->m_xMin;
    result->m_top = serie->m_yMin;
    result->m_right = serie->m_xMax;
    result->m_bottom = serie->m_yMax;
    result->SetTypeName(serie->m_name != nullptr ? serie->m_name : u"");
    result->SetValue(serie->GetText());
    SetResultBytes(*result, *serie);
    InsertResultInReadingOrder(result);
  }
}

void CKVBReader::InsertResultInReadingOrder(CQVXBarcodeResultAPI* result) {
  if (result == nullptr) {
    return;
  }
  const int count = m_results.GetCount();
  int index = count;
  for (int i = 0; i < count; ++i) {
    const CQVXBarcodeResultAPI* other = m_results.GetAt(i);
    if (other != nullptr && (other->m_top > result->m_bottom || other->m_left > result->m_right)) {
      index = i;
      break;
    }
  }
  m_results.InsertAt(index, result);
  if (m_results.GetCount() == count) {
    delete result;  // the list could not grow
  }
}
