// PDF output device that draws nothing: every image the content interpreter
// meets on a page becomes an 8-bit grey mask of the image's own samples
// (first row at the top), appended to a caller's array in drawing order.
// JPEG images decode to their luminance with the own decoder; other images
// go through the PDF library's colour conversion. Images whose size (from
// the document, not trusted) exceeds the pixel budget are skipped, and so are
// JPEG images of more scans than the own decoder reads, inline ones
// (CWInlineJpeg) included. An image
// object drawn several times is collected once, when first drawn.
//
// The work of the pass is counted against a drawing budget
// (CWPdfDrawingBudget): once it is spent no further image is collected and
// forms are no longer entered.
#pragma once

#include <OutputDev.h>

#include <memory>
#include <set>

#include "CW3CRGrayMask.h"
#include "CWObjArray.h"
#include "CWPdfDrawingBudget.h"

class CWPdfImageCollector : public OutputDev {
public:
  // out receives the masks and owns them; without one they are dropped.
  explicit CWPdfImageCollector(CWObjArray<CW3CRGrayMask>* out,
                               int64_t budget = CWPdfDrawingBudget::kOperations);

  bool upsideDown() override { return true; }
  bool useDrawChar() override { return false; }
  bool interpretType3Chars() override { return false; }
  // Pattern cells may hold images: the interpreter draws them cell by cell,
  // after the cells are counted here.
  bool useTilingPatternFill() override { return true; }
  bool tilingPatternFill(GfxState* state, Gfx* gfx, Catalog* catalog, GfxTilingPattern* tPat,
                         const double* mat, int x0, int y0, int x1, int y1, double xStep,
                         double yStep) override;

  CWPdfDrawingBudget& Budget() { return m_budget; }

  // Shadings hold no images: each counts as a step and is left undrawn,
  // the interpreter's own cutting of meshes and gradients into pieces
  // included.
  bool useShadedFills(int) override { return true; }
  bool functionShadedFill(GfxState*, GfxFunctionShading*) override { return LeaveOutShading(); }
  bool axialShadedFill(GfxState*, GfxAxialShading*, double, double) override { return LeaveOutShading(); }
  bool radialShadedFill(GfxState*, GfxRadialShading*, double, double) override { return LeaveOutShading(); }
  bool gouraudTriangleShadedFill(GfxState*, GfxGouraudTriangleShading*) override { return LeaveOutShading(); }
  bool patchMeshShadedFill(GfxState*, GfxPatchMeshShading*) override { return LeaveOutShading(); }

  bool useDrawForm() override { return m_budget.IsSpent(); }
  void drawForm(Ref) override {}
  void beginForm(Ref) override { m_budget.SpendForm(); }

  void stroke(GfxState* state) override { m_budget.SpendPath(state, false); }
  void fill(GfxState* state) override { m_budget.SpendPath(state, false); }
  void eoFill(GfxState* state) override { m_budget.SpendPath(state, false); }
  void clip(GfxState* state) override { m_budget.SpendPath(state, false); }
  void eoClip(GfxState* state) override { m_budget.SpendPath(state, false); }
  void clipToStrokePath(GfxState* state) override { m_budget.SpendPath(state, false); }
  void drawString(GfxState* state, const GooString* s) override;

  void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                     bool interpolate, bool inlineImg) override;
  void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                 GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                 bool inlineImg) override;

private:
  // Counts a shading as an operator; true: done.
  bool LeaveOutShading() {
    m_budget.SpendOperator();
    return true;
  }
  // Counts an image's drawing; true when it is to be collected: within the
  // budgets, not drawn before, not a JPEG of too many scans.
  bool Collects(GfxState* state, const Object* ref, Stream* str, int width, int height, bool inlineImg);
  // The stored JPEG bytes beneath the DCT filter, decoded to luminance.
  void AddJpeg(Stream* str);
  // One bit per sample, most significant first: set bits 255, clear bits 0.
  void AddOneBit(Stream* str, int width, int height);
  // Any depth and colour space, converted to grey by the colour map.
  void AddColourMapped(Stream* str, int width, int height, GfxImageColorMap* colorMap);
  // Hands a loaded mask to the array; a mask left empty is dropped.
  void Append(std::unique_ptr<CW3CRGrayMask> mask);

  CWObjArray<CW3CRGrayMask>* m_out;
  CWPdfDrawingBudget m_budget;
  // The image objects met so far.
  std::set<Ref> m_seen;
};
