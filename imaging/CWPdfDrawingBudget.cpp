/*
 * Prices each drawing step in operations from the graphics state, then charges it through the
 * single Spend counter. Paths, characters, images and mesh cells are priced by their device-space
 * box clipped to the clip region; fills, shadings and groups by the clip region itself. Every
 * pixel figure comes from ClippedPixels, which intersects a box with the clip box and caps the
 * area. Steps that charge twice stop after the first charge that spends the budget. AbortCheck
 * lets the interpreter charge the operators it ran between two checks.
 */
#include "CWPdfDrawingBudget.h"

#include <GfxState.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The interpreter calls the abort callback when more than 10 operators ran
// since its last call.
constexpr int64_t kOperatorsPerCheck = 11;

// Grows a device box by a point.
void Include(double x, double y, double& x0, double& y0, double& x1, double& y1) {
  x0 = std::min(x0, x), x1 = std::max(x1, x);
  y0 = std::min(y0, y), y1 = std::max(y1, y);
}

}  // namespace

bool CWPdfDrawingBudget::Spend(int64_t operations) {
  if (IsSpent()) return false;
  ++m_steps;
  // The cost is clamped to what takes m_spent just past the limit, so m_spent never exceeds
  // m_limit + 1 and cannot overflow, and a negative cost counts 0. The bounds are ordered because
  // an unspent budget has m_spent <= m_limit. With limit 100 and 95 spent, Spend(20) adds 6,
  // reaches 101 and returns false.
  m_spent += std::clamp<int64_t>(operations, 0, m_limit + 1 - m_spent);
  return !IsSpent();
}

int64_t CWPdfDrawingBudget::ClippedPixels(const GfxState* state, double x0, double y0, double x1,
                                          double y1) {
  double clipX0, clipY0, clipX1, clipY1;
  state->getClipBBox(&clipX0, &clipY0, &clipX1, &clipY1);
  // Written so that NaN sides give no area.
  const double width = std::min(x1, clipX1) - std::max(x0, clipX0);
  const double height = std::min(y1, clipY1) - std::max(y0, clipY0);
  if (!(width > 0 && height > 0)) return 0;
  // The cap keeps the conversion of a huge area within int64.
  return int64_t(std::min(width * height, 1e15));
}

int64_t CWPdfDrawingBudget::ClipPixels(const GfxState* state) {
  double x0, y0, x1, y1;
  state->getClipBBox(&x0, &y0, &x1, &y1);
  return ClippedPixels(state, x0, y0, x1, y1);
}

bool CWPdfDrawingBudget::SpendPath(const GfxState* state, bool painted, bool stroked) {
  const GfxPath* path = state->getPath();
  int64_t points = 0;
  // The box starts inverted so that the first point sets it; a path without points keeps it
  // inverted, widening leaves it inverted, and it covers no pixels.
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (int i = 0; i < path->getNumSubpaths(); ++i) {
    const GfxSubpath* subpath = path->getSubpath(i);
    points += subpath->getNumPoints();
    if (!painted) continue;
    for (int j = 0; j < subpath->getNumPoints(); ++j) {
      double x, y;
      state->transform(subpath->getX(j), subpath->getY(j), &x, &y);
      Include(x, y, x0, y0, x1, y1);
    }
  }
  if (painted && stroked) {
    const double half = state->getTransformedLineWidth() / 2 + 1;
    x0 -= half, y0 -= half, x1 += half, y1 += half;
  }
  const int64_t pixels = painted ? ClippedPixels(state, x0, y0, x1, y1) : 0;
  // A filled path of 8 points whose box covers 400 x 100 clipped pixels costs 1 + 8 + 40000 / 40 =
  // 1009.
  return Spend(1 + points + pixels / kPaintedPixelsPerOperation);
}

bool CWPdfDrawingBudget::SpendCharacter(const GfxState* state) {
  double x0, y0, x1, y1;
  state->getClipBBox(&x0, &y0, &x1, &y1);
  const double clipSide = std::max(x1 - x0, y1 - y0);
  const double size = std::abs(state->getTransformedFontSize());
  const int render = state->getRender();
  const bool stroked = (render & 3) == 1 || (render & 3) == 2;
  // An em square larger than the clip region is drawn clipped; a stroked
  // one is widened by the line width.
  const double side = std::min(stroked ? size + state->getTransformedLineWidth() : size, clipSide);
  const int64_t pixels = side > 0 ? int64_t(std::min(side * side, 1e15)) : 0;
  // An unstroked 20-pixel em inside a larger clip costs 8 + 400 / 400 = 9; in mode 7, which also
  // clips, 8 per pixel of size adds 160, for 169 in all.
  int64_t operations =
      kCharacterCost + pixels / (stroked ? kStrokedGlyphPixelsPerOperation : kGlyphPixelsPerOperation);
  if (render >= 4 && render <= 7 && size > 0) operations += int64_t(std::min(size, 1e9)) * kClipGlyphRowCost;
  return Spend(operations);
}

bool CWPdfDrawingBudget::SpendImage(const GfxState* state, int64_t samples, bool painted) {
  int64_t pixels = 0;
  if (painted) {
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    // The image fills the unit square of user space, so its four corners mapped by the state's
    // transformation give its device box.
    for (const auto& [u, v] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}}) {
      double x, y;
      state->transform(u, v, &x, &y);
      Include(x, y, x0, y0, x1, y1);
    }
    pixels = ClippedPixels(state, x0, y0, x1, y1);
  }
  return Spend(1 + samples / kSamplesPerOperation + pixels / kPaintedPixelsPerOperation);
}

bool CWPdfDrawingBudget::SpendFill(const GfxState* state, int64_t cells) {
  // Cells are capped at one more than the limit so the count cannot overflow, and the && leaves
  // the area uncharged once the cells have spent the budget.
  return Spend(std::min(cells, m_limit + 1)) && Spend(1 + ClipPixels(state) / kPaintedPixelsPerOperation);
}

bool CWPdfDrawingBudget::SpendShading(const GfxState* state, int64_t triangles, int64_t evaluationCost) {
  // Counted in two steps, and the product in floating point, so that
  // nothing overflows.
  const double shaded = double(ClipPixels(state) / kShadedPixelsPerOperation) * double(std::max<int64_t>(evaluationCost, 1));
  return Spend(std::min(triangles, m_limit + 1) * kTriangleCost) &&
         Spend(1 + int64_t(std::min(shaded, double(m_limit + 1))));
}

bool CWPdfDrawingBudget::SpendSoftMask(const GfxState* state, int64_t pagePixels) {
  return Spend(1 + ClipPixels(state) / kGroupPixelsPerOperation + pagePixels / kSoftMaskPixelsPerOperation);
}

bool CWPdfDrawingBudget::SpendGroup(const GfxState* state) {
  return Spend(1 + ClipPixels(state) / kGroupPixelsPerOperation);
}

int64_t CWPdfDrawingBudget::BoxPixels(const GfxState* state, const double* xs, const double* ys,
                                      int points) {
  double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
  for (int i = 0; i < points; ++i) {
    double x, y;
    state->transform(xs[i], ys[i], &x, &y);
    Include(x, y, x0, y0, x1, y1);
  }
  return ClippedPixels(state, x0, y0, x1, y1);
}

bool CWPdfDrawingBudget::SpendMeshCell(const GfxState* state, const double* xs, const double* ys,
                                       int points, int64_t pieces, int64_t pointsPerPiece) {
  return Spend(kTriangleCost + pieces * (1 + pointsPerPiece) +
               BoxPixels(state, xs, ys, points) / kShadedPixelsPerOperation);
}

bool CWPdfDrawingBudget::AbortCheck(void* budget) {
  // Each check charges 11 operators at 8 each, 88 operations; once the budget is spent it returns
  // true and the interpreter stops.
  return !static_cast<CWPdfDrawingBudget*>(budget)->Spend(kOperatorsPerCheck * kOperatorCost);
}
