// The result record of a decoded QR Code symbol.
#include <new>
#include <vector>

#include "CKVBReader.h"
#include "KVBQrText.h"
#include "KVBSymbology.h"

namespace {

bool SameBytes(const CWBlock& a, const CWBlock& b) {
  const unsigned n = a.GetSize();
  if (n != b.GetSize()) {
    return false;
  }
  for (unsigned i = 0; i < n; ++i) {
    if (a.GetData()[i] != b.GetData()[i]) {
      return false;
    }
  }
  return true;
}

bool InRange(int v, int low, int high) { return v >= low && v <= high; }

// The new record starts within the first half of the earlier one, or the
// earlier one within the first half of the new one, on both axes.
bool SamePlace(const CQVXBarcodeResultAPI& a, const CQVXBarcodeResultAPI& b) {
  const int acx = (a.m_left + a.m_right) / 2;
  const int acy = (a.m_top + a.m_bottom) / 2;
  const int bcx = (b.m_left + b.m_right) / 2;
  const int bcy = (b.m_top + b.m_bottom) / 2;
  return (InRange(a.m_top, b.m_top, bcy) || InRange(b.m_top, a.m_top, acy)) &&
         (InRange(a.m_left, b.m_left, bcx) || InRange(b.m_left, a.m_left, acx));
}

}  // namespace

int CKVBReader::AddQrResult() {
  return AddQrResultFrom(m_qrCode.GetDecodedBytes(), m_qrCode.GetSegments(),
                         static_cast<uint32_t>(m_qrCode.GetDirection()), m_qrCode.GetSymbolRect());
}

int CKVBReader::AddQrResultFrom(const CWBlock& bytes, const std::vector<SKVBQrSegment>& segments,
                                uint32_t direction, const RECT& rect) {
  const unsigned n = bytes.GetSize();
  if (n == 0 || bytes.GetData() == nullptr) {
    return 0;
  }
  auto* result = new (std::nothrow) CQVXBarcodeResultAPI();
  if (result == nullptr) {
    return 0;
  }
  result->m_type = KVB_TYPE_QRCODE;
  result->SetTypeName(KVBSymbologyName(KVB_TYPE_QRCODE));
  result->m_direction = direction;
  // Under the half-size-only option the pass worked on a mask of half the
  // image's size.
  const int scale = m_options.m_qrHalfSizeOnly != 0 ? 2 : 1;
  result->m_left = rect.left * scale;
  result->m_top = rect.top * scale;
  result->m_right = rect.right * scale;
  result->m_bottom = rect.bottom * scale;
  try {
    result->SetValue(QrSymbolText(bytes.GetData(), n, segments).c_str());
  } catch (const std::bad_alloc&) {
    delete result;
    return 1;
  }
  result->SetBinaryValue(bytes.GetData(), n);
  for (int i = 0; i < m_results.GetCount(); ++i) {
    const CQVXBarcodeResultAPI* earlier = m_results.GetAt(i);
    if (earlier != nullptr && earlier->m_type == KVB_TYPE_QRCODE &&
        SameBytes(earlier->GetBinaryValue(), result->GetBinaryValue()) &&
        SamePlace(*result, *earlier)) {
      delete result;
      return 1;
    }
  }
  InsertResultInReadingOrder(result);
  return 1;
}
