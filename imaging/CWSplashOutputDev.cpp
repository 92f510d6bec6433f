/*
 * Each drawing call of the Splash rasteriser is checked against the page's drawing budget before
 * it is passed on to the base device, and nothing is painted while a left-out image mask is in
 * force. Images are also checked against the pixel budget and for JPEG scan counts, and inline
 * JPEG data is drawn from CWInlineJpeg's samples in place of the original stream. Two stacks
 * follow nesting: m_maskLeftOut pairs each set of an image soft mask with its unset, and
 * m_groupLeftOut pairs each transparency group with its end. Mesh shadings are priced in advance,
 * and m_prepaidFills lets fill draw their pieces without charging them again.
 */
#include "CWSplashOutputDev.h"

#include <GfxState.h>

#include <algorithm>

#include "CWInlineJpeg.h"
#include "JpegScanCount.h"
#include "PdfShadingCost.h"
#include "PixelBudget.h"

namespace {
// Only the first component is set; in mono8 mode that one grey byte, 255, is white.
SplashColor whitePaper = {255};
}

// The paper colour is copied by the device's constructor.
CWSplashOutputDev::CWSplashOutputDev(int64_t budget)
    : SplashOutputDev(splashModeMono8, 1, false, whitePaper, true), m_budget(budget) {
  setFontAntialias(true);
  setVectorAntialias(true);
}

bool CWSplashOutputDev::PaintsPath(GfxState* state, bool stroked) {
  // The spend comes before Painting() in the &&, so a path under a left-out mask still counts
  // against the budget.
  return m_budget.SpendPath(state, true, stroked) && Painting();
}

bool CWSplashOutputDev::PaintsImage(GfxState* state, Stream* str, bool inlineImg, int width, int height,
                                    Stream* maskStr, int maskWidth, int maskHeight) {
  // The pixel budget is checked before anything is spent, so an oversized image costs nothing from
  // the drawing budget; the mask is checked only when there is one.
  if (!FitsPixelBudget(width, height)) return false;
  if (maskStr != nullptr && !FitsPixelBudget(maskWidth, maskHeight)) return false;
  // Products are formed in 64 bits: 50000 by 50000 gives 2.5e9 samples, which would overflow int.
  const int64_t maskSamples = maskStr != nullptr ? int64_t(maskWidth) * maskHeight : 0;
  if (!m_budget.SpendImage(state, int64_t(width) * height + maskSamples, true) || !Painting()) return false;
  // The mask stream is passed as not inline, because these masks come only from drawMaskedImage
  // and drawSoftMaskedImage, which have no inline flag.
  return !HasTooManyJpegScans(str, inlineImg) && (maskStr == nullptr || !HasTooManyJpegScans(maskStr, false));
}

void CWSplashOutputDev::stroke(GfxState* state) {
  if (PaintsPath(state, true)) SplashOutputDev::stroke(state);
}

void CWSplashOutputDev::fill(GfxState* state) {
  // Mesh shadings that return false have prepaid one fill for each piece the interpreter cuts;
  // each such fill uses up one count and is not charged again, but it is still suppressed under a
  // left-out mask.
  if (m_prepaidFills > 0) {
    --m_prepaidFills;
    if (Painting()) SplashOutputDev::fill(state);
    return;
  }
  if (PaintsPath(state, false)) SplashOutputDev::fill(state);
}

void CWSplashOutputDev::eoFill(GfxState* state) {
  if (PaintsPath(state, false)) SplashOutputDev::eoFill(state);
}

void CWSplashOutputDev::clip(GfxState* state) {
  // Clips spend budget but ignore Painting(): they change the clip state rather than paint, so
  // they are still applied while painting is suspended.
  if (m_budget.SpendPath(state, false)) SplashOutputDev::clip(state);
}

void CWSplashOutputDev::eoClip(GfxState* state) {
  if (m_budget.SpendPath(state, false)) SplashOutputDev::eoClip(state);
}

void CWSplashOutputDev::clipToStrokePath(GfxState* state) {
  if (m_budget.SpendPath(state, false)) SplashOutputDev::clipToStrokePath(state);
}

void CWSplashOutputDev::drawChar(GfxState* state, double x, double y, double dx, double dy,
                                 double originX, double originY, CharCode code, int nBytes,
                                 const Unicode* u, int uLen) {
  if (m_budget.SpendCharacter(state) && Painting())
    SplashOutputDev::drawChar(state, x, y, dx, dy, originX, originY, code, nBytes, u, uLen);
}

// true tells the interpreter that the character is done: its glyph
// procedure is not run, and no endType3Char follows.
bool CWSplashOutputDev::beginType3Char(GfxState* state, double x, double y, double dx, double dy,
                                       CharCode code, const Unicode* u, int uLen) {
  // Once the budget is spent the glyph procedure is skipped. Otherwise the glyph's own drawing
  // goes through the overrides here, which check Painting().
  if (!m_budget.SpendCharacter(state)) return true;
  return SplashOutputDev::beginType3Char(state, x, y, dx, dy, code, u, uLen);
}

void CWSplashOutputDev::drawImageMask(GfxState* state, Object* ref, Stream* str, int width, int height,
                                      bool invert, bool interpolate, bool inlineImg) {
  if (!PaintsImage(state, str, inlineImg, width, height)) return;
  // Nothing is drawn unless CWInlineJpeg accepts the data, and what is drawn is read from its
  // Samples() stream rather than from str.
  const CWInlineJpeg inlineJpeg(str, inlineImg);
  if (inlineJpeg.IsAccepted())
    SplashOutputDev::drawImageMask(state, ref, inlineJpeg.Samples(), width, height, invert, interpolate,
                                   inlineImg);
}

void CWSplashOutputDev::setSoftMaskFromImageMask(GfxState* state, Object* ref, Stream* str, int width,
                                                 int height, bool invert, bool inlineImg,
                                                 double* baseMatrix) {
  const bool painted = PaintsImage(state, str, inlineImg, width, height);
  // Read only when painted: the data of an inline mask left out is skipped.
  const CWInlineJpeg inlineJpeg(str, inlineImg && painted);
  const bool leftOut = !painted || !inlineJpeg.IsAccepted();
  // An entry is pushed on every call, left out or not, so each unset pops the entry that belongs
  // to it.
  m_maskLeftOut.push_back(leftOut);
  if (leftOut) {
    // While this count is above zero, Painting() is false, so anything a pattern paints through a
    // left-out mask is suppressed.
    ++m_leftOutMasks;
    return;
  }
  SplashOutputDev::setSoftMaskFromImageMask(state, ref, inlineJpeg.Samples(), width, height, invert,
                                            inlineImg, baseMatrix);
}

void CWSplashOutputDev::unsetSoftMaskFromImageMask(GfxState* state, double* baseMatrix) {
  // An unset with no matching set is ignored.
  if (m_maskLeftOut.empty()) return;
  const bool leftOut = m_maskLeftOut.back();
  m_maskLeftOut.pop_back();
  if (leftOut) {
    // When the last left-out mask is unset, painting resumes.
    --m_leftOutMasks;
    return;
  }
  SplashOutputDev::unsetSoftMaskFromImageMask(state, baseMatrix);
}

void CWSplashOutputDev::drawImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                  GfxImageColorMap* colorMap, bool interpolate, const int* maskColors,
                                  bool inlineImg) {
  if (!PaintsImage(state, str, inlineImg, width, height)) return;
  const CWInlineJpeg inlineJpeg(str, inlineImg);
  if (inlineJpeg.IsAccepted())
    SplashOutputDev::drawImage(state, ref, inlineJpeg.Samples(), width, height, colorMap, interpolate,
                               maskColors, inlineImg);
}

void CWSplashOutputDev::drawMaskedImage(GfxState* state, Object* ref, Stream* str, int width, int height,
                                        GfxImageColorMap* colorMap, bool interpolate, Stream* maskStr,
                                        int maskWidth, int maskHeight, bool maskInvert,
                                        bool maskInterpolate) {
  // Both the image and its mask stream go through the size, budget and scan checks.
  if (PaintsImage(state, str, false, width, height, maskStr, maskWidth, maskHeight))
    SplashOutputDev::drawMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr,
                                     maskWidth, maskHeight, maskInvert, maskInterpolate);
}

void CWSplashOutputDev::drawSoftMaskedImage(GfxState* state, Object* ref, Stream* str, int width,
                                            int height, GfxImageColorMap* colorMap, bool interpolate,
                                            Stream* maskStr, int maskWidth, int maskHeight,
                                            GfxImageColorMap* maskColorMap, bool maskInterpolate) {
  if (PaintsImage(state, str, false, width, height, maskStr, maskWidth, maskHeight))
    SplashOutputDev::drawSoftMaskedImage(state, ref, str, width, height, colorMap, interpolate, maskStr,
                                         maskWidth, maskHeight, maskColorMap, maskInterpolate);
}

// The fills below answer true, done, for what they leave out, so that the
// interpreter does not draw it another way.
bool CWSplashOutputDev::tilingPatternFill(GfxState* state, Gfx* gfx, Catalog* catalog,
                                          GfxTilingPattern* tPat, const double* mat, int x0, int y0,
                                          int x1, int y1, double xStep, double yStep) {
  // Negative ranges count as zero. For example, x0=0, x1=3, y0=-1, y1=1 gives 3 * 2 = 6 cells,
  // while x1 < x0 gives 0.
  const int64_t cells = std::max<int64_t>(0, int64_t(x1) - x0) * std::max<int64_t>(0, int64_t(y1) - y0);
  // Returning true tells the interpreter the fill is done, so a fill beyond the budget is simply
  // dropped.
  if (!m_budget.SpendFill(state, cells) || !Painting()) return true;
  if (SplashOutputDev::tilingPatternFill(state, gfx, catalog, tPat, mat, x0, y0, x1, y1, xStep, yStep))
    return true;
  // The interpreter is to draw the cells one by one.
  return !m_budget.SpendCells(cells);
}

bool CWSplashOutputDev::functionShadedFill(GfxState* state, GfxFunctionShading* shading) {
  int64_t evaluationCost = 0;
  // Costs of all the functions are summed. For example, a 64-byte PostScript function costs 1 +
  // 64/32 = 3, and adding a plain function (cost 1) gives 4.
  for (int i = 0; i < shading->getNFuncs(); ++i) evaluationCost += FunctionEvaluationCost(shading->getFunc(i));
  if (!m_budget.SpendShading(state, 0, evaluationCost) || !Painting()) return true;
  return SplashOutputDev::functionShadedFill(state, shading);
}

bool CWSplashOutputDev::axialShadedFill(GfxState* state, GfxAxialShading* shading, double tMin,
                                        double tMax) {
  if (!m_budget.SpendShading(state) || !Painting()) return true;
  return SplashOutputDev::axialShadedFill(state, shading, tMin, tMax);
}

bool CWSplashOutputDev::radialShadedFill(GfxState* state, GfxRadialShading* shading, double sMin,
                                         double sMax) {
  if (!m_budget.SpendShading(state) || !Painting()) return true;
  return SplashOutputDev::radialShadedFill(state, shading, sMin, sMax);
}

// The rasteriser shades triangles of a function itself; the interpreter
// cuts the others (and those the rasteriser declines) into flat pieces.
bool CWSplashOutputDev::gouraudTriangleShadedFill(GfxState* state, GfxGouraudTriangleShading* shading) {
  if (shading->isParameterized()) {
    // A parameterized mesh is charged by its triangle count and first offered to the rasteriser;
    // if the rasteriser declines, the mesh falls through and is priced piece by piece as well.
    if (!m_budget.SpendShading(state, shading->getNTriangles()) || !Painting()) return true;
    if (SplashOutputDev::gouraudTriangleShadedFill(state, shading)) return true;
  }
  const int64_t pieces = PriceMeshTriangles(m_budget, state, shading);
  // A negative result means the budget ran out during pricing, and true then leaves the mesh out.
  if (pieces < 0 || !Painting()) return true;
  // Returning false makes the interpreter cut the mesh into flat pieces. For example, a triangle
  // needing 2 cuts becomes 4^2 = 16 pieces, and each of their fills is covered by this count.
  m_prepaidFills += pieces;
  return false;
}

bool CWSplashOutputDev::patchMeshShadedFill(GfxState* state, GfxPatchMeshShading* shading) {
  const int64_t pieces = PriceMeshPatches(m_budget, state, shading);
  if (pieces < 0 || !Painting()) return true;
  m_prepaidFills += pieces;
  return false;
}

// A group is made, drawn into, and ended by painting it or by setting the
// soft mask it makes (of the whole page): a group begun beyond the budget
// is left out with its end. The interpreter draws a soft mask's group
// whatever the device answers, and restarts its count of operators for
// each: so many soft masks would otherwise go on after the budget is spent.
void CWSplashOutputDev::beginTransparencyGroup(GfxState* state, const double* bbox,
                                               GfxColorSpace* blendingColorSpace, bool isolated,
                                               bool knockout, bool forSoftMask) {
  // Every begin pushes an entry, so the end, paint or set-soft-mask that follows can tell whether
  // this group was made.
  const bool leftOut = !m_budget.SpendGroup(state);
  m_groupLeftOut.push_back(leftOut);
  if (!leftOut)
    SplashOutputDev::beginTransparencyGroup(state, bbox, blendingColorSpace, isolated, knockout, forSoftMask);
}

bool CWSplashOutputDev::GroupLeftOut(bool ended) {
  // With no group open, the call is treated as belonging to a group that was made.
  if (m_groupLeftOut.empty()) return false;
  const bool leftOut = m_groupLeftOut.back();
  if (ended) m_groupLeftOut.pop_back();
  return leftOut;
}

void CWSplashOutputDev::endTransparencyGroup(GfxState* state) {
  // The end only looks at the entry and does not pop it; the paint or setSoftMask that follows
  // pops it.
  if (!GroupLeftOut(false)) SplashOutputDev::endTransparencyGroup(state);
}

void CWSplashOutputDev::paintTransparencyGroup(GfxState* state, const double* bbox) {
  if (!GroupLeftOut(true)) SplashOutputDev::paintTransparencyGroup(state, bbox);
}

void CWSplashOutputDev::setSoftMask(GfxState* state, const double* bbox, bool alpha,
                                    Function* transferFunc, GfxColor* backdropColor) {
  if (GroupLeftOut(true)) return;
  // The soft mask covers the whole page and is charged by the bitmap's area, so an 1000 by 800
  // bitmap costs 800000. The result is not tested, so a group that was begun always gets its mask
  // set.
  m_budget.SpendSoftMask(state, int64_t(getBitmapWidth()) * getBitmapHeight());
  SplashOutputDev::setSoftMask(state, bbox, alpha, transferFunc, backdropColor);
}
