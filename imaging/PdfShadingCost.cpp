#include "PdfShadingCost.h"

#include <Function.h>
#include <GfxState.h>
#include <goo/GooString.h>

#include <algorithm>
#include <cmath>

#include "CWPdfDrawingBudget.h"

namespace {

// The interpreter's limits: at most 6 cuts, and colours that differ by
// more than 3/256 of their range (components of the colour space), or
// parameters whose spread reaches 1/200 of the function's domain, are cut
// again.
constexpr int kMaxCuts = 6;
constexpr double kColourStep = 3.0 / 256 * 65536;
constexpr double kParameterStep = 5e-3;
// Bytes of PostScript program, and parts of a stitching function, that
// cost as much as a plain function's evaluation.
constexpr int64_t kProgramBytesPerEvaluation = 32;
constexpr int64_t kPartsPerEvaluation = 32;
// The cost of one evaluation stops growing here.
constexpr int64_t kMaxEvaluationCost = int64_t(1) << 20;
// A triangle piece is a path of 4 points; a patch piece 1 point and 4
// curves of 3.
constexpr int64_t kTrianglePiecePoints = 4;
constexpr int64_t kPatchPiecePoints = 13;

// Each cut halves the spread of the colours: the pieces 4^cuts for the
// cuts that bring spread down to step (a spread not above it, or one that
// is not a number, needs none).
int64_t Pieces(double spread, double step, bool cutAtStep, int maxCuts) {
  int cuts = 0;
  while (cuts < maxCuts && (cutAtStep ? spread >= step : spread > step)) {
    spread /= 2;
    ++cuts;
  }
  return int64_t(1) << (2 * cuts);
}

// The largest difference between any two of the values, over n values.
template <typename Value>
double Spread(const Value* values, int n) {
  const auto [low, high] = std::minmax_element(values, values + n);
  return double(*high) - double(*low);
}

}  // namespace

int64_t PriceMeshTriangles(CWPdfDrawingBudget& budget, const GfxState* state,
                           GfxGouraudTriangleShading* shading) {
  const bool parameterized = shading->isParameterized();
  const int components = parameterized ? 1 : shading->getColorSpace()->getNComps();
  const double parameterStep =
      parameterized ? kParameterStep * (shading->getParameterDomainMax() - shading->getParameterDomainMin())
                    : 0;
  int64_t pieces = 0;
  for (int i = 0; i < shading->getNTriangles(); ++i) {
    double xs[3], ys[3];
    double spread = 0;
    if (parameterized) {
      double t[3];
      shading->getTriangle(i, &xs[0], &ys[0], &t[0], &xs[1], &ys[1], &t[1], &xs[2], &ys[2], &t[2]);
      spread = Spread(t, 3);
    } else {
      GfxColor colours[3];
      shading->getTriangle(i, &xs[0], &ys[0], &colours[0], &xs[1], &ys[1], &colours[1], &xs[2], &ys[2],
                           &colours[2]);
      for (int c = 0; c < components; ++c) {
        const GfxColorComp values[3] = {colours[0].c[c], colours[1].c[c], colours[2].c[c]};
        spread = std::max(spread, Spread(values, 3));
      }
    }
    const int64_t piecesHere = parameterized ? Pieces(spread, parameterStep, true, kMaxCuts)
                                             : Pieces(spread, kColourStep, false, kMaxCuts);
    if (!budget.SpendMeshCell(state, xs, ys, 3, piecesHere, kTrianglePiecePoints)) return -1;
    pieces += piecesHere;
  }
  return pieces;
}

int64_t PriceMeshPatches(CWPdfDrawingBudget& budget, const GfxState* state,
                         GfxPatchMeshShading* shading) {
  const bool parameterized = shading->isParameterized();
  const int components = parameterized ? 1 : shading->getColorSpace()->getNComps();
  const double step =
      parameterized ? kParameterStep * (shading->getParameterDomainMax() - shading->getParameterDomainMin())
                    : kColourStep;
  // Meshes of many patches start cut: fewer cuts are left.
  const int patches = shading->getNPatches();
  const int firstCut = patches > 128 ? 3 : patches > 64 ? 2 : patches > 16 ? 1 : 0;
  int64_t pieces = 0;
  for (int i = 0; i < patches; ++i) {
    const GfxPatch* patch = shading->getPatch(i);
    double spread = 0;
    for (int c = 0; c < components; ++c) {
      const double corners[4] = {patch->color[0][0].c[c], patch->color[0][1].c[c], patch->color[1][0].c[c],
                                 patch->color[1][1].c[c]};
      spread = std::max(spread, Spread(corners, 4));
    }
    const int64_t piecesHere = Pieces(spread, step, false, kMaxCuts - firstCut);
    if (!budget.SpendMeshCell(state, &patch->x[0][0], &patch->y[0][0], 16, piecesHere, kPatchPiecePoints))
      return -1;
    pieces += piecesHere;
  }
  return pieces;
}

int64_t FunctionEvaluationCost(const Function* function) {
  if (function == nullptr) return 1;
  if (function->getType() == 4) {
    const GooString* program = static_cast<const PostScriptFunction*>(function)->getCodeString();
    const int64_t bytes = program != nullptr ? program->getLength() : 0;
    return std::min(1 + bytes / kProgramBytesPerEvaluation, kMaxEvaluationCost);
  }
  if (function->getType() == 3) {
    const auto* stitching = static_cast<const StitchingFunction*>(function);
    int64_t dearest = 0;
    for (int i = 0; i < stitching->getNumFuncs(); ++i)
      dearest = std::max(dearest, FunctionEvaluationCost(stitching->getFunc(i)));
    return std::min(1 + stitching->getNumFuncs() / kPartsPerEvaluation + dearest, kMaxEvaluationCost);
  }
  return 1;
}
