// What shadings cost beyond the area they paint.
//
// A shading mesh that the
// device does not draw itself: Gouraud-shaded triangles (shading types 4
// and 5) and Coons and tensor-product patches (types 6 and 7) are cut into
// four, again and again, until each piece's colours differ by little or the
// cuts are 6 deep, and every piece is filled as a path of its own. One sh
// operator can so draw hundreds of millions of paths, and the interpreter
// does not stop between them.
//
// Each triangle or patch is priced here before any is drawn, one step of
// the drawing budget each, for as many pieces as its colours need at most,
// so that a mesh beyond the budget stops at the triangle or patch that went
// beyond it and is left out.
#pragma once

#include <cstdint>

class CWPdfDrawingBudget;
class Function;
class GfxGouraudTriangleShading;
class GfxPatchMeshShading;
class GfxState;

// The pieces the interpreter fills for every triangle of shading, priced;
// -1 when the budget was spent.
int64_t PriceMeshTriangles(CWPdfDrawingBudget& budget, const GfxState* state,
                           GfxGouraudTriangleShading* shading);

// The same for every patch.
int64_t PriceMeshPatches(CWPdfDrawingBudget& budget, const GfxState* state,
                         GfxPatchMeshShading* shading);

// The rasteriser evaluates a function shading's function (type 1) once per
// pixel, and a PostScript calculator function runs its whole program each
// time: the cost of one evaluation, in evaluations of a plain function
// (1 + 1 per 32 bytes of program; a stitching function adds its choice
// among its parts and its dearest part).
int64_t FunctionEvaluationCost(const Function* function);
