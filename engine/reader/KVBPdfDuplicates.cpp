/*
 * Removes results found both in a PDF page's embedded images and on its rendered page, and keeps
 * the count of the embedded range in step.
 */
#include "KVBPdfDuplicates.h"

#include <algorithm>
#include <string_view>

namespace {

// Same type and the same text, which must not be empty.
bool SameSymbol(const CQVXBarcodeResultAPI& earlier, const CQVXBarcodeResultAPI& page) {
  if (earlier.m_type != page.m_type) return false;
  const char16_t* a = earlier.GetValue().Text();
  const char16_t* b = page.GetValue().Text();
  // A null or empty text never matches.
  if (!a || !b || a[0] == 0) return false;
  return std::u16string_view(a) == std::u16string_view(b);
}

}  // namespace

int32_t RemovePdfPageDuplicates(CWObjArray<CQVXBarcodeResultAPI>& results, int32_t embeddedCount) {
  // The clamp keeps k within 0 and the count, whatever embeddedCount is.
  int32_t k = std::clamp(embeddedCount, 0, results.GetCount());
  for (int32_t j = k; j < results.GetCount(); ++j) {
    const CQVXBarcodeResultAPI* page = results.GetAt(j);
    if (!page) continue;
    for (int32_t i = 0; i < k; ++i) {
      CQVXBarcodeResultAPI* earlier = results.GetAt(i);
      if (earlier && SameSymbol(*earlier, *page)) {
        // Removal shifts later entries down one. With k = 2 and j = 2 matching i = 0, the page
        // result moves to index 1. So k becomes 1 and j becomes 1, and the loop's increment
        // reaches the next result at index 2.
        results.RemoveAt(i);
        delete earlier;
        --k;
        --j;
        // Only the first earlier match is removed for each page result.
        break;
      }
    }
  }
  return k;
}
