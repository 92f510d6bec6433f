// One PDF file opened with the PDF library: its page count, the images
// embedded in a page as grey masks, and a page rendered into a grey mask.
#pragma once

#include <cstdint>
#include <memory>

#include "CW3CRGrayMask.h"
#include "CWObjArray.h"
#include "CWPdfDrawingBudget.h"

class GooFile;
class PDFDoc;

class CWPdfDoc {
public:
  // Opens path (UTF-16); a null path, a missing file, one that is not a
  // regular file (a FIFO is refused without waiting for a writer) or one
  // that is not a PDF gives a document with 0 pages. The first document of the process
  // sets up the PDF library's global parameters.
  explicit CWPdfDoc(const char16_t* path);
  CWPdfDoc(const CWPdfDoc&) = delete;
  CWPdfDoc& operator=(const CWPdfDoc&) = delete;
  virtual ~CWPdfDoc();

  // 0 leaves the images out of rendered pages.
  void SetRenderNonText(int32_t flag) { m_renderNonText = flag; }
  int32_t GetPageCount() const;
  // Appends one mask per image of page (from 0) in drawing order, each image
  // object once; 1 / 0.
  int ExtractImages(int32_t page, CWObjArray<CW3CRGrayMask>* out);
  // Renders page (from 0) into out on white paper; a resolution <= 0 means
  // 96 dpi. 1 / 0; out is unchanged on failure. A page whose rendering
  // would exceed the pixel budget (PixelBudget.h) is refused unrendered,
  // one whose drawing exceeds the drawing budget (CWPdfDrawingBudget.h)
  // when the budget is spent.
  int RenderPage(CW3CRGrayMask* out, int32_t page, int32_t dpiX, int32_t dpiY);

  // The drawing budget of each pass (CWPdfDrawingBudget::kOperations
  // unless set), and what the last pass of each kind spent of it.
  void SetDrawingBudget(int64_t operations) { m_budgetOperations = operations; }
  const CWPdfDrawingBudget& GetLastImageBudget() const { return m_imageBudget; }
  const CWPdfDrawingBudget& GetLastRenderBudget() const { return m_renderBudget; }

private:
  bool HasPage(int32_t page) const;
  // The rendered page's size in pixels fits the pixel budget.
  bool RenderSizeAccepted(int32_t page, int32_t dpiX, int32_t dpiY) const;

  // The open file, which the document reads; it outlives the document.
  std::unique_ptr<GooFile> m_file;
  std::unique_ptr<PDFDoc> m_document;
  int32_t m_renderNonText = 1;
  int64_t m_budgetOperations = CWPdfDrawingBudget::kOperations;
  CWPdfDrawingBudget m_imageBudget;
  CWPdfDrawingBudget m_renderBudget;
};
