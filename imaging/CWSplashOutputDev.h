// The PDF library's Splash rasteriser with a render-non-text switch: with the
// switch off the device tells the content interpreter that it needs no
// non-text content, so the page's images are left out and its text and
// vector drawing are rendered.
//
// Every drawing step is counted against the page's drawing budget
// (CWPdfDrawingBudget) and left out once the budget is spent; forms are then
// no longer entered. Images whose size exceeds the pixel budget
// (PixelBudget.h), and JPEG images of more scans than the own decoder reads
// (inline ones through CWInlineJpeg), are left out, as the image collector
// leaves them out, and so is what a pattern paints through such an image
// mask.
#pragma once

#include <SplashOutputDev.h>

#include <cstdint>
#include <vector>

#include "CWPdfDrawingBudget.h"

class CWSplashOutputDev : public SplashOutputDev {
public:
  // 8-bit grey, rows exactly as wide as the bitmap, top row first, white
  // paper, anti-aliased text and vector drawing.
  CWSplashOutputDev(int64_t budget = CWPdfDrawingBudget::kOperations);

  void SetRenderNonText(int32_t flag) { m_renderNonText = flag; }
  bool needNonText() override { return m_renderNonText != 0; }

  CWPdfDrawingBudget& Budget() { return m_budget; }

  bool useDrawForm() override { return m_budget.IsSpent(); }
  void drawForm(Ref) override {}
  void beginForm(Ref) override { m_budget.SpendForm(); }

  void stroke(GfxState* state) override;
  void fill(GfxState* state) override;
  void eoFill(GfxState* state) override;
  void clip(GfxState* state) override;
  void eoClip(GfxState* state) override;
  void clipToStrokePath(GfxState* state) override;
  void drawChar(GfxState* state, double x, double y, double dx, double dy, double originX,
                double originY, CharCode code, int nBytes, const Unicode* u, int uLen) override;
  bool beginType3Char(GfxState* state, double x, double y, double dx, double dy, CharCode code,
                      const Unicode* u, int uLen) override;

  void drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height, bool invert,
                     bool interpolate, bool inlineImg) override;
  void setSoftMaskFromImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                                bool invert, bool inlineImg, double* baseMatrix) override;
  void unsetSoftMaskFromImageMask(GfxState* state, double* baseMatrix) override;
  void drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                 GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                 bool inlineImg) override;
  void drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                       GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr, int maskWidth,
                       int maskHeight, bool maskInvert, bool maskInterpolate) override;
  void drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                           GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                           int maskWidth, int maskHeight, GfxImageColorMap* maskColorMap,
                           bool maskInterpolate) override;

  bool tilingPatternFill(GfxState* state, Gfx* gfx, Catalog* catalog, GfxTilingPattern* tPat,
                         const double* mat, int x0, int y0, int x1, int y1, double xStep,
                         double yStep) override;
  bool functionShadedFill(GfxState* state, GfxFunctionShading* shading) override;
  bool axialShadedFill(GfxState* state, GfxAxialShading* shading, double tMin, double tMax) override;
  bool radialShadedFill(GfxState* state, GfxRadialShading* shading, double sMin, double sMax) override;
  // Meshes of triangles and of patches are priced here (PdfShadingCost.h),
  // and drawn by the interpreter when they fit.
  bool useShadedFills(int type) override { return type >= 1 && type <= 7; }
  bool gouraudTriangleShadedFill(GfxState* state, GfxGouraudTriangleShading* shading) override;
  bool patchMeshShadedFill(GfxState* state, GfxPatchMeshShading* shading) override;
  void beginTransparencyGroup(GfxState* state, const double* bbox, GfxColorSpace* blendingColorSpace,
                              bool isolated, bool knockout, bool forSoftMask) override;
  void endTransparencyGroup(GfxState* state) override;
  void paintTransparencyGroup(GfxState* state, const double* bbox) override;
  void setSoftMask(GfxState* state, const double* bbox, bool alpha, Function* transferFunc,
                   GfxColor* backdropColor) override;

private:
  // Nothing is painted while a left-out image mask would have limited it.
  bool Painting() const { return m_leftOutMasks == 0; }
  bool PaintsPath(GfxState* state, bool stroked);
  // Counts an image's drawing (and its mask's); true when it is to be
  // painted: within the budgets, not beyond the pixel budget, not a JPEG of
  // too many scans.
  bool PaintsImage(GfxState* state, Stream* str, bool inlineImg, int width, int height,
                   Stream* maskStr = nullptr, int maskWidth = 0, int maskHeight = 0);

  // Whether the innermost group begun was left out; with ended, its end
  // is reached.
  bool GroupLeftOut(bool ended);

  int32_t m_renderNonText = 1;
  CWPdfDrawingBudget m_budget;
  // For each group begun and not yet ended, outermost first, whether it
  // was left out.
  std::vector<bool> m_groupLeftOut;
  // Fills of mesh pieces priced with their mesh: not counted again.
  int64_t m_prepaidFills = 0;
  // For each image mask a pattern paints through, outermost first, whether
  // it was left out; and how many were.
  std::vector<bool> m_maskLeftOut;
  int m_leftOutMasks = 0;
};
