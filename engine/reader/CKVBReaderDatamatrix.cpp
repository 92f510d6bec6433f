// The Data Matrix pass of the process step and its results.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "CKVBReader.h"
#include "KVBSymbology.h"
#include "TextHelpers.h"

namespace {

// Modules across the narrower side of the smallest symbol.
constexpr int kFewestSymbolModules = 8;

// Closed intervals [a1, a2] and [b1, b2] share a point.
bool Overlap(int a1, int a2, int b1, int b2) {
  return (a1 <= b1 && b1 <= a2) || (b1 <= a1 && a1 <= b2);
}

}  // namespace

int32_t CKVBReader::ScanDatamatrix(const CW3CRGrayMask* image) {
  // The smallest symbol (8 x 18 modules) is 8 modules across at least: a
  // picture with a side of fewer pixels holds none, however long its other
  // side.
  if (image != nullptr && std::min(image->GetWidth(), image->GetHeight()) < kFewestSymbolModules) {
    return 0;
  }
  const CW3CRGrayMask* mask = m_datamatrix.FrameMask(image);
  const int candidates = m_datamatrix.FindCandidates(mask);
  int decoded = 0;
  for (int i = 0; i < candidates; ++i) {
    // The finder list stays put while its candidates are decoded.
    const SKVBDatamatrixFinder finder = m_datamatrix.GetFinders()[i];
    m_datamatrix.Reset();
    if (m_datamatrix.DecodeCandidate(mask, &finder) != 1) continue;
    AddDataMatrixResult();
    // A candidate whose modules were sampled counts, decoded or not.
    ++decoded;
    if (m_maxResults >= 1 && decoded >= m_maxResults) break;
  }
  return 0;
}

void CKVBReader::AddDataMatrixResult() {
  const CWBlock& bytes = m_datamatrix.GetResultBytes();
  const unsigned n = bytes.GetSize();
  if (n == 0) return;
  std::unique_ptr<CQVXBarcodeResultAPI> result(new (std::nothrow) CQVXBarcodeResultAPI());
  std::unique_ptr<char16_t[]> text(new (std::nothrow) char16_t[size_t(n) + 1]);
  if (!result || !text) return;
  result->m_type = KVB_TYPE_DATAMATRIX;
  result->SetTypeName(KVBSymbologyName(KVB_TYPE_DATAMATRIX));
  result->m_direction = m_datamatrix.GetDirection();
  RECT box;
  m_datamatrix.GetResultRect(&box);
  result->m_left = box.left;
  result->m_top = box.top;
  result->m_right = box.right;
  result->m_bottom = box.bottom;
  // UTF-8 never gives more UTF-16 units than bytes.
  const int units = Utf8ToUtf16(text.get(), int(n), bytes.GetData(), int(n));
  text[size_t(units)] = 0;
  result->SetValue(text.get());
  result->SetBinaryValue(bytes.GetData(), n);

  for (int i = 0; i < m_results.GetCount(); ++i) {
    const CQVXBarcodeResultAPI* other = m_results.GetAt(i);
    if (other == nullptr || other->m_type != KVB_TYPE_DATAMATRIX) continue;
    const CWBlock& otherBytes = other->GetBinaryValue();
    if (otherBytes.GetSize() == n && std::memcmp(otherBytes.GetData(), bytes.GetData(), n) == 0 &&
        Overlap(other->m_left, other->m_right, result->m_left, result->m_right) &&
        Overlap(other->m_top, other->m_bottom, result->m_top, result->m_bottom)) {
      return;  // the same symbol found again
    }
  }
  InsertResultInReadingOrder(result.release());
}
