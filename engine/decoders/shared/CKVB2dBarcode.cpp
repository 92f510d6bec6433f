/*
 * Integer line geometry for the matrix decoders. LineStep normalises a line so that its larger
 * component is ±1024, and the run extraction, run counting and step walks all sample along such a
 * step. GridPoint and IntersectLines place module centres and crossings. Every product is formed
 * in 64 bits. Offset and GridPoint hold out-of-range coordinates at the 32-bit limit, which lies
 * outside every mask. LineStep and IntersectLines instead refuse a result that does not fit.
 * ExtractLineRuns and CountLineRuns take the same samples, so for one line the count agrees with
 * the list's length.
 */
#include "CKVB2dBarcode.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace {

bool FitsInt32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Clamps rather than wraps, so a far point stays far and reads as outside the mask.
int32_t Saturate(int64_t v) {
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Direction of the vector (dx, dy) normalised as LineStep does.
SKVBStep Normalised(int64_t dx, int64_t dy, int64_t* n) {
  // n is the larger magnitude; a zero dx falls to ady. Example: (300, -100) gives n = 300 and step
  // (1024, -341), since -102400 / 300 truncates toward zero.
  const int64_t adx = std::llabs(dx);
  const int64_t ady = std::llabs(dy);
  *n = (adx >= 1 && adx > ady) ? adx : ady;
  // Two equal points give n = 0 and a zero step, which the callers treat as no samples.
  if (*n == 0) {
    return {};
  }
  return {static_cast<int32_t>(dx * 1024 / *n), static_cast<int32_t>(dy * 1024 / *n)};
}

// v / 1024 truncated toward zero, kept in 64 bits.
int64_t Scaled64(int64_t v) { return v / 1024; }

// start plus or minus k steps. A point beyond 32-bit coordinates is held at
// the limit, which lies outside every mask.
POINT Offset(POINT start, SKVBStep step, int64_t k, int forward) {
  // Each axis is truncated separately: k = 3 with dx = -341 gives -1023 / 1024 = 0, no pixel
  // moved.
  const int64_t ox = Scaled64(k * step.dx);
  const int64_t oy = Scaled64(k * step.dy);
  POINT p;
  p.x = Saturate(forward != 0 ? start.x + ox : start.x - ox);
  p.y = Saturate(forward != 0 ? start.y + oy : start.y - oy);
  return p;
}

bool Inside(const CW3CRGrayMask* mask, POINT p) {
  // The unsigned casts turn negative coordinates into huge values, so one comparison rejects both
  // sides of the mask.
  return uint32_t(p.x) < uint32_t(mask->GetWidth()) && uint32_t(p.y) < uint32_t(mask->GetHeight());
}

}  // namespace

int CKVB2dBarcode::LineStep(int x0, int y0, int x1, int y1, SKVBStep* step) {
  int64_t n = 0;
  SKVBStep s = Normalised(int64_t(x1) - x0, int64_t(y1) - y0, &n);
  // A span wider than int32 (x0 = INT_MIN, x1 = INT_MAX gives n = 2^32 - 1) cannot be returned as
  // an int, so the line counts as empty.
  if (n > std::numeric_limits<int32_t>::max()) {
    n = 0;
    s = {};
  }
  if (step != nullptr) {
    *step = s;
  }
  return static_cast<int>(n);
}

int CKVB2dBarcode::ExtractLineRuns(const CW3CRGrayMask* mask, int x0, int y0, int x1, int y1,
                                   CWDynArray<SKVBSegm>& runs, SKVBStep* step) const {
  if (mask == nullptr) {
    return 0;
  }
  SKVBStep s;
  const int n = LineStep(x0, y0, x1, y1, &s);
  if (step != nullptr) {
    *step = s;
  }
  // Every record is written before it is read: the old ones need not be
  // cleared. A list that cannot be had stays empty.
  if (n < 1 || uint64_t(n) * sizeof(SKVBSegm) > UINT32_MAX ||
      runs.SetSizeForOverwrite(unsigned(uint64_t(n) * sizeof(SKVBSegm))) == 0) {
    // The sample count is still returned, so a caller can tell an empty list of a long line from
    // no line.
    runs.SetSize(0);
    return n;
  }
  SKVBSegm* out = runs.GetItems();
  int count = 0;
  int start = 0;
  int light = IsLight(mask, x0, y0) ? 1 : 0;
  // Each change adds one record and the closing run one more: at most n records, exactly the room
  // reserved.
  for (int k = 1; k < n; ++k) {
    const int sampleLight =
        IsLight(mask, x0 + Scaled(int64_t(k) * s.dx), y0 + Scaled(int64_t(k) * s.dy)) ? 1 : 0;
    if (sampleLight != light) {
      // The flag is 1 for a dark run. Samples L L D D D give {0, 2, 0} here and the closing {2, 3,
      // 1}.
      out[count++] = SKVBSegm{start, k - start, light ^ 1};
      start = k;
      light = sampleLight;
    }
  }
  // Without a change, the line is one colour and the list stays empty.
  if (count > 0) {
    out[count++] = SKVBSegm{start, n - start, light ^ 1};
  }
  runs.SetSize(unsigned(count) * sizeof(SKVBSegm));
  return n;
}

int CKVB2dBarcode::CountLineRuns(const CW3CRGrayMask* mask, int x0, int y0, int x1, int y1,
                                 int limit) const {
  SKVBStep s;
  const int n = LineStep(x0, y0, x1, y1, &s);
  // No samples, or a list ExtractLineRuns could not hold: no runs.
  if (mask == nullptr || limit < 1 || n < 1 || uint64_t(n) * sizeof(SKVBSegm) > UINT32_MAX) {
    return 0;
  }
  // Every change of colour ends a run, the line's end the last one; a line
  // without a change gives none.
  int changes = 0;
  // Samples exactly as ExtractLineRuns does, so both see the same changes.
  bool light = IsLight(mask, x0, y0);
  for (int k = 1; k < n; ++k) {
    const bool sampleLight = IsLight(mask, x0 + Scaled(int64_t(k) * s.dx), y0 + Scaled(int64_t(k) * s.dy));
    if (sampleLight != light) {
      // After this change, changes + 1 runs exist, the closing one included. With limit 3 the walk
      // stops at the second change and returns 3.
      if (++changes + 1 >= limit) return limit;
      light = sampleLight;
    }
  }
  return changes > 0 ? std::min(changes + 1, limit) : 0;
}

int CKVB2dBarcode::CountDarkSteps(const CW3CRGrayMask* mask, POINT start, SKVBStep step,
                                  int forward, int maxSteps, POINT* out) const {
  POINT p = start;
  int result = 0;
  if (mask != nullptr && !(maxSteps == -1 && step.dx == 0 && step.dy == 0)) {
    // With a non-zero step the walk always ends: saturated points end outside the mask. Without a
    // limit, leaving the mask returns -1.
    for (int64_t k = 0;; ++k) {
      p = Offset(start, step, k, forward);
      const bool inside = Inside(mask, p);
      if (inside && IsLight(mask, p.x, p.y)) {
        result = static_cast<int>(k);
        break;
      }
      if (!inside || (maxSteps != -1 && k + 1 >= maxSteps)) {
        result = maxSteps;
        break;
      }
    }
  }
  if (out != nullptr) {
    *out = p;
  }
  return result;
}

int CKVB2dBarcode::CountLightSteps(const CW3CRGrayMask* mask, POINT start, SKVBStep step,
                                   int forward, int maxSteps, POINT* out) const {
  POINT p = start;
  int result = 0;
  if (mask != nullptr && !(maxSteps == -1 && step.dx == 0 && step.dy == 0)) {
    for (int64_t k = 0;; ++k) {
      p = Offset(start, step, k, forward);
      // No bounds test is needed: positions outside the mask read 0, which is dark, so the walk
      // stops there.
      if (!IsLight(mask, p.x, p.y)) {
        result = static_cast<int>(k);
        break;
      }
      if (maxSteps != -1 && k + 1 >= maxSteps) {
        result = maxSteps;
        break;
      }
    }
  }
  if (out != nullptr) {
    *out = p;
  }
  return result;
}

void CKVB2dBarcode::StepPoint(POINT start, SKVBStep step, int k, int forward, POINT* out) {
  if (out != nullptr) {
    *out = Offset(start, step, k, forward);
  }
}

void CKVB2dBarcode::GridPoint(const POINT& origin, POINT* out, int i, int j, SKVBStep col,
                              SKVBStep row) {
  const int64_t x = origin.x + Scaled64(int64_t(col.dx) * i) + Scaled64(int64_t(row.dx) * j);
  const int64_t y = origin.y + Scaled64(int64_t(col.dy) * i) + Scaled64(int64_t(row.dy) * j);
  // Both coordinates are computed before out is written, which lets out alias origin.
  out->x = Saturate(x);
  out->y = Saturate(y);
}

int CKVB2dBarcode::SampleModule(const CW3CRGrayMask* mask, int x0, int y0, int i, int j) const {
  POINT origin;
  origin.x = x0;
  origin.y = y0;
  POINT p;
  GridPoint(origin, &p, i, j, m_colStep, m_rowStep);
  return mask != nullptr && IsLight(mask, p.x, p.y) ? 255 : 0;
}

int CKVB2dBarcode::StepsAlong(POINT a, POINT b, SKVBStep step) {
  // For equal magnitudes the y axis is used. Example: a = (0, 0), b = (10, 3), step (1024, 307)
  // gives 10 steps. A zero step gives 0.
  if (std::abs(step.dx) > std::abs(step.dy)) {
    return Saturate((int64_t(b.x) - a.x) * 1024 / step.dx);
  }
  if (step.dy != 0) {
    return Saturate((int64_t(b.y) - a.y) * 1024 / step.dy);
  }
  return 0;
}

int CKVB2dBarcode::IntersectLines(POINT p1, POINT p2, POINT p3, POINT p4, POINT* out) {
  int64_t n = 0;
  const SKVBStep a = Normalised(int64_t(p2.x) - p1.x, int64_t(p2.y) - p1.y, &n);
  const SKVBStep b = Normalised(int64_t(p4.x) - p3.x, int64_t(p4.y) - p3.y, &n);
  // Each case lays the crossing on a line through a point of the other one;
  // the products stay well inside 64 bits for 32-bit coordinates.
  int64_t x = 0;
  int64_t y = 0;
  if (a.dx == 0) {
    if (b.dx == 0) return 0;
    x = p1.x;
    // b's steps from p3 to x = p1.x, times b.dy. Example: p3 = (0, 0), b = (1024, 512), p1.x = 2
    // gives y = 1.
    y = p3.y + Scaled64((int64_t(p1.x) - p3.x) * 1024 / b.dx * b.dy);
  } else if (a.dy == 0) {
    if (b.dy == 0) return 0;
    y = p1.y;
    x = p3.x + Scaled64((int64_t(p1.y) - p3.y) * 1024 / b.dy * b.dx);
  } else if (b.dx == 0) {
    x = p3.x;
    y = p1.y + Scaled64((int64_t(p3.x) - p1.x) * 1024 / a.dx * a.dy);
  } else if (b.dy == 0) {
    y = p3.y;
    x = p1.x + Scaled64((int64_t(p3.y) - p1.y) * 1024 / a.dy * a.dx);
  } else {
    // The cross product of the two directions is zero only for parallel ones.
    const int64_t denominator = int64_t(b.dy) * a.dx - int64_t(b.dx) * a.dy;
    if (denominator == 0) return 0;
    // t is the number of a's steps from p1 to the crossing, found from the cross products of p3 -
    // p1 with b and of a with b.
    const int64_t t =
        ((int64_t(p1.y) - p3.y) * b.dx + (int64_t(p3.x) - p1.x) * b.dy) * 1024 / denominator;
    x = p1.x + Scaled64(t * a.dx);
    y = p1.y + Scaled64(t * a.dy);
  }
  // A crossing that does not fit 32 bits is refused and out is left unchanged.
  if (!FitsInt32(x) || !FitsInt32(y)) {
    return 0;
  }
  out->x = static_cast<int32_t>(x);
  out->y = static_cast<int32_t>(y);
  return 1;
}
