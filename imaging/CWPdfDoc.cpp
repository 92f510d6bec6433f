#include "CWPdfDoc.h"

#include <Catalog.h>
#include <GlobalParams.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Stream.h>
#include <goo/gfile.h>
#include <splash/SplashBitmap.h>

#include <algorithm>
#include <cmath>
#include <new>
#include <mutex>

#include "CWPdfDrawingBudget.h"
#include "CWPdfImageCollector.h"
#include "CWSplashOutputDev.h"
#include "KernelFile.h"
#include "PixelBudget.h"
#include "TextHelpers.h"

namespace {

constexpr int32_t kDefaultDpi = 96;

// Once per process, also when two documents are opened at the same time:
// the global parameters, diagnostics off, the base-14 fonts from the
// system's font configuration.
void SetUpPdfLibrary() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (globalParams) return;
    globalParams = std::make_unique<GlobalParams>();
    globalParams->setErrQuiet(true);
    globalParams->setupBaseFonts(nullptr);
  });
}

}  // namespace

CWPdfDoc::CWPdfDoc(const char16_t* path) {
  SetUpPdfLibrary();
  if (path == nullptr) return;
  // The file is opened here as every other file the reader reads (regular
  // files only, never waiting on a FIFO), and the library reads the very
  // file that was checked, through its descriptor.
  KernelFile file;
  if (file.OpenRead(Utf16ToUtf8(path)) != 0) return;
  try {
    m_file = GooFile::open(file.Descriptor());
    if (!m_file) return;
    file.Release();
    auto stream =
        std::make_unique<FileStream>(m_file.get(), 0, false, m_file->size(), Object(objNull));
    // The document owns the stream from here on.
    m_document = std::make_unique<PDFDoc>(stream.get());
    stream.release();
  } catch (const std::bad_alloc&) {
    m_document.reset();
  }
}

CWPdfDoc::~CWPdfDoc() = default;

int32_t CWPdfDoc::GetPageCount() const {
  if (!m_document || !m_document->isOk()) return 0;
  Catalog* catalog = m_document->getCatalog();
  return catalog != nullptr ? catalog->getNumPages() : 0;
}

bool CWPdfDoc::HasPage(int32_t page) const { return page >= 0 && page < GetPageCount(); }

int CWPdfDoc::ExtractImages(int32_t page, CWObjArray<CW3CRGrayMask>* out) {
  if (!HasPage(page)) return 0;
  CWPdfImageCollector collector(out, m_budgetOperations);
  // The collector keeps no positions: the resolution does not matter. The
  // images collected before the pass spent its drawing budget are kept.
  m_document->displayPage(&collector, page + 1, 72.0, 72.0, 0, false, false, false,
                          CWPdfDrawingBudget::AbortCheck, &collector.Budget());
  m_imageBudget = collector.Budget();
  return 1;
}

bool CWPdfDoc::RenderSizeAccepted(int32_t page, int32_t dpiX, int32_t dpiY) const {
  const int pageNumber = page + 1;
  const bool turned = m_document->getPageRotate(pageNumber) % 180 != 0;
  const double cropWidth = m_document->getPageCropWidth(pageNumber);
  const double cropHeight = m_document->getPageCropHeight(pageNumber);
  const double width = (turned ? cropHeight : cropWidth) * dpiX / 72.0;
  const double height = (turned ? cropWidth : cropHeight) * dpiY / 72.0;
  // Comparisons written so that NaN is refused as well.
  const double limit = double(kMaxPicturePixels);
  if (!(width <= limit && height <= limit)) return false;
  const int64_t columns = std::max<int64_t>(1, std::llround(width));
  const int64_t rows = std::max<int64_t>(1, std::llround(height));
  return FitsPixelBudget(columns, rows);
}

int CWPdfDoc::RenderPage(CW3CRGrayMask* out, int32_t page, int32_t dpiX, int32_t dpiY) {
  if (out == nullptr || !HasPage(page)) return 0;
  if (dpiX <= 0) dpiX = kDefaultDpi;
  if (dpiY <= 0) dpiY = kDefaultDpi;
  if (!RenderSizeAccepted(page, dpiX, dpiY)) return 0;

  CWSplashOutputDev device(m_budgetOperations);
  device.SetRenderNonText(m_renderNonText);
  device.startDoc(m_document.get());
  m_document->displayPage(&device, page + 1, dpiX, dpiY, 0, false, false, false,
                          CWPdfDrawingBudget::AbortCheck, &device.Budget());
  m_renderBudget = device.Budget();
  // A page cut short is not the page.
  if (device.Budget().IsSpent()) return 0;

  const SplashBitmap* bitmap = device.getBitmap();
  if (bitmap == nullptr || bitmap->getDataPtr() == nullptr) return 0;
  const int width = bitmap->getWidth(), height = bitmap->getHeight();
  if (width < 1 || height < 1 || bitmap->getRowSize() < width) return 0;
  out->LoadFromGray8(bitmap->getDataPtr(), width, height, nullptr, bitmap->getRowSize());
  return out->GetWidth() == width && out->GetHeight() == height ? 1 : 0;
}
