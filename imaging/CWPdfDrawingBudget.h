// What one pass over a PDF page (collecting its images, or rendering it) may
// cost, counted in operations as the content interpreter works through the
// page. An operation is about a fifth of a microsecond of drawing:
// - a content operator counts 8, a form drawn 50, a path 1 and 1 per point;
// - a character painted 8, and 1 per 400 pixels of its em square; stroked
//   (text render modes 1, 2, 5 and 6), 1 per 40 pixels of its em square
//   widened by the line width; added to the clip path (modes 4 to 7), 8
//   per pixel of its size, as the clip region is scanned row by row;
// - an image 1, and 1 per 32 samples read (an image at the pixel limit
//   fits);
// - a pattern cell 1 when the rasteriser repeats it, 50 when it is drawn
//   alone;
// - painting 1 per 40 pixels covered, shadings 1 per 6 (times the cost of
//   the function a function shading evaluates per pixel), transparency
//   groups 1 per 800, a soft mask besides 1 per 200 pixels of the page
//   (the rasteriser makes and clears a mask of the whole page);
// - a triangle or patch of a shading mesh 5, and for each flat piece the
//   interpreter cuts it into (up to 4096, as its colours differ) a path of
//   its points, and 1 per 6 pixels of its box.
// Forms that draw each other many times over, millions of paths or one
// image drawn thousands of times cost minutes of drawing in a file of a few
// kilobytes; the budget bounds a pass to about a second, above what pages of
// text, drawings and scans cost.
//
// Once a step would go beyond the budget the budget is spent: the devices
// leave that step and every later one out, forms are no longer entered and
// the interpreter is stopped at its next check (displayPage's abort
// callback, AbortCheck). A page whose rendering spent its budget is refused.
//
// The budget reports what it spent and in how many steps (each call that
// counts a drawing step is one), up to the step that went beyond it.
#pragma once

#include <algorithm>
#include <cstdint>

class GfxState;

class CWPdfDrawingBudget {
public:
  static constexpr int64_t kOperations = 5'000'000;

  // A budget of operations (kOperations, or less where a test asks).
  explicit CWPdfDrawingBudget(int64_t operations = kOperations) : m_limit(operations) {}

  bool IsSpent() const { return m_spent > m_limit; }
  int64_t GetLimit() const { return m_limit; }
  // The operations counted: the limit and 1 once the budget is spent.
  int64_t GetSpent() const { return m_spent; }
  // The steps counted, the one that spent the budget included: after it
  // none is counted.
  int64_t GetSteps() const { return m_steps; }

  // Each adds a step's cost and returns whether the step fits in the budget;
  // once one did not, none does.
  bool SpendForm() { return Spend(kFormCost); }
  // A step that costs what an operator costs.
  bool SpendOperator() { return Spend(kOperatorCost); }
  // The points of the current path; with painted, the pixels its box covers
  // within the clip region (widened by the line width for strokes).
  bool SpendPath(const GfxState* state, bool painted, bool stroked = false);
  // A character painted in the current font.
  bool SpendCharacter(const GfxState* state);
  // Characters passed on as text, not painted.
  bool SpendText(int64_t characters) { return Spend(characters); }
  // Reading samples image samples (masks included); painted: the pixels of
  // the image's unit square on the page.
  bool SpendImage(const GfxState* state, int64_t samples, bool painted);
  // Pattern cells drawn one by one.
  bool SpendCells(int64_t cells) { return Spend(std::min(cells, m_limit + 1) * kFormCost); }
  // The clip region painted with a pattern of cells.
  bool SpendFill(const GfxState* state, int64_t cells);
  // A shading painted over the clip region, of triangles triangles, with
  // a function evaluated per pixel at evaluationCost (1: a plain one).
  bool SpendShading(const GfxState* state, int64_t triangles = 0, int64_t evaluationCost = 1);
  // A transparency group or soft mask over the clip region.
  bool SpendGroup(const GfxState* state);
  // A soft mask set from its group: the rasteriser makes a mask of the
  // whole page, pagePixels pixels.
  bool SpendSoftMask(const GfxState* state, int64_t pagePixels);
  // One triangle or patch of a shading mesh, whose points (user space) are
  // the count given, drawn as pieces flat pieces of pointsPerPiece points
  // each.
  bool SpendMeshCell(const GfxState* state, const double* xs, const double* ys, int points,
                     int64_t pieces, int64_t pointsPerPiece);

  // displayPage's abort callback: the interpreter asks after every 11
  // operators of a content stream; true stops it.
  static bool AbortCheck(void* budget);

private:
  static constexpr int64_t kOperatorCost = 8;
  static constexpr int64_t kFormCost = 50;
  static constexpr int64_t kCharacterCost = 8;
  static constexpr int64_t kTriangleCost = 5;
  static constexpr int64_t kSamplesPerOperation = 32;
  static constexpr int64_t kPaintedPixelsPerOperation = 40;
  static constexpr int64_t kGlyphPixelsPerOperation = 400;
  static constexpr int64_t kShadedPixelsPerOperation = 6;
  static constexpr int64_t kGroupPixelsPerOperation = 800;
  static constexpr int64_t kSoftMaskPixelsPerOperation = 200;
  static constexpr int64_t kStrokedGlyphPixelsPerOperation = 40;
  static constexpr int64_t kClipGlyphRowCost = 8;

  bool Spend(int64_t operations);
  // Pixels of the box of device points within the clip region.
  static int64_t BoxPixels(const GfxState* state, const double* xs, const double* ys, int points);
  // Pixels of the device box [x0, x1] x [y0, y1] within the clip region.
  static int64_t ClippedPixels(const GfxState* state, double x0, double y0, double x1, double y1);
  static int64_t ClipPixels(const GfxState* state);

  int64_t m_limit;
  int64_t m_spent = 0;
  int64_t m_steps = 0;
};
