// The PDF route of the reader's file entry: the images embedded in a page
// are read first, then the page rendered at 300 dpi; a symbol that both
// show is kept once, as the rendered page's result. The scan rectangle does
// not apply: images and page are read whole, in their own pixels.
#include <cstdint>

#include "CKVBReader.h"
#include "CW3CRGrayMask.h"
#include "CWObjArray.h"
#include "CWPdfDoc.h"
#include "CWTracer.h"
#include "KVBPdfDuplicates.h"

namespace {

constexpr int32_t kPageDpi = 300;
constexpr int32_t kNoPage = -1;
constexpr int32_t kRenderFailed = -2;

}  // namespace

int32_t CKVBReader::ReadPdfPage(const char16_t* path, int32_t page) {
  Trace(5, L"711002. %d\r\n", 0);
  int32_t status = kNoPage;
  CWPdfDoc document(path);
  const int32_t pageCount = document.GetPageCount();
  if (pageCount < 1 || page < 0 || page >= pageCount) {
    Trace(5, L"711006. %d\r\n", status);
    return status;
  }

  // The first image read clears the previous results; when the page has
  // none, the rendered page does.
  int32_t clear = 1;
  {
    CWObjArray<CW3CRGrayMask> images;
    document.ExtractImages(page, &images);
    for (int32_t i = 0; i < images.GetCount(); ++i) {
      const CW3CRGrayMask* image = images.GetAt(i);
      if (!image) continue;
      Trace(5, L"711003. %d\r\n", i);
      ProcessMask(image, clear);
      clear = 0;
    }
  }
  const int32_t embeddedCount = clear == 0 ? GetResultCount() : 0;
  Trace(5, L"711004. %d\r\n", 0);

  document.SetRenderNonText(1);
  CW3CRGrayMask pageMask;
  if (!document.RenderPage(&pageMask, page, kPageDpi, kPageDpi)) {
    status = kRenderFailed;
  } else {
    status = ProcessMask(&pageMask, clear);
    Trace(5, L"711005. %d\r\n", status);
    RemovePdfPageDuplicates(m_results, embeddedCount);
  }
  Trace(5, L"711006. %d\r\n", status);
  return status;
}
