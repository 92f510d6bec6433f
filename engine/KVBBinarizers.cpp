#include "KVBBinarizers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "KVBEdgeStep.h"

namespace {

bool SameSize(const CW3CRGrayMask& a, const CW3CRGrayMask& b) {
  return a.GetWidth() == b.GetWidth() && a.GetHeight() == b.GetHeight();
}

// Makes dst the size of src; false when src is empty or dst cannot have the
// memory. The binarisers write every pixel of dst, so its old bytes need
// neither be kept nor cleared.
// The source row y and the same row of a destination of the same size;
// false when either mask is missing, the sizes differ or y lies outside.
bool RowPair(const CW3CRGrayMask* src, int y, CW3CRGrayMask* dst, const BYTE*& row,
             BYTE*& target) {
  if (src == nullptr || dst == nullptr) {
    return false;
  }
  if (y < 0 || y >= src->GetHeight() || !SameSize(*src, *dst)) {
    return false;
  }
  row = src->GetRow(y);
  target = dst->GetRow(y);
  return true;
}

bool SizeLike(const CW3CRGrayMask& src, CW3CRGrayMask& dst) {
  if (src.GetWidth() < 1 || src.GetHeight() < 1) {
    return false;
  }
  if (SameSize(src, dst)) {
    return true;
  }
  return dst.CreateForOverwrite(src.GetWidth(), src.GetHeight()) == 0 && SameSize(src, dst);
}

// Stored row r (counted from the bottom) of a mask.
template <typename Mask>
auto StoredRow(Mask& mask, int r) {
  return mask.GetRow(mask.GetHeight() - 1 - r);
}

// The threshold of one band: halfway between the dark peak (0 .. 127, the
// lowest level on ties) and the bright peak (128 .. 255, the highest on
// ties) of the row's histogram, each value spread over +-4 grey levels.
int BandThreshold(const BYTE* row, int width) {
  int counts[256] = {};
  for (int x = 0; x < width; ++x) {
    ++counts[row[x]];
  }
  // spread[l] = number of values within 4 of l, kept as a sliding sum.
  int spread[256];
  int window = 0;
  for (int v = 0; v <= 4; ++v) {
    window += counts[v];
  }
  for (int l = 0; l < 256; ++l) {
    spread[l] = window;
    if (l - 4 >= 0) {
      window -= counts[l - 4];
    }
    if (l + 5 < 256) {
      window += counts[l + 5];
    }
  }
  int dark = 0;
  for (int l = 0, best = 0; l < 128; ++l) {
    if (spread[l] > best) {
      best = spread[l];
      dark = l;
    }
  }
  int bright = 0;
  for (int l = 255, best = 0; l >= 128; --l) {
    if (spread[l] > best) {
      best = spread[l];
      bright = l;
    }
  }
  return (dark + bright) / 2;
}

// A new edge threshold from the jump that crossed the old one: half the jump,
// held to 40 .. 80, a jump beyond 160 starting again from 40.
int ThresholdAfterJump(int jump) {
  const int t = jump / 2;
  return t < KVB_EDGE_STEP || t > 2 * KVB_EDGE_STEP ? KVB_EDGE_STEP : t;
}

// Keeps a light pixel of stored rows 1 .. height - 5 light only when the
// pixels above and below it were light too, comparing against the rows as
// they were before the filter.
void FilterVertically(CW3CRGrayMask& mask) {
  const int width = mask.GetWidth();
  std::unique_ptr<BYTE[]> saved(new (std::nothrow) BYTE[size_t(width) * 2]);
  if (!saved) {
    return;
  }
  BYTE* below = saved.get();  // stored row r - 1 before the filter
  BYTE* current = below + width;
  std::memcpy(below, StoredRow(mask, 0), size_t(width));
  for (int r = 1; r <= mask.GetHeight() - 5; ++r) {
    BYTE* row = StoredRow(mask, r);
    const BYTE* above = StoredRow(mask, r + 1);
    std::memcpy(current, row, size_t(width));
    // Three bytes sum to 3 x 255 exactly when all three are 255, which is
    // when their bits and to 255.
    for (int x = 0; x < width; ++x) {
      row[x] = (below[x] & current[x] & above[x]) == 255 ? 255 : 0;
    }
    std::swap(below, current);
  }
}

}  // namespace

void BinarizeByBlockHistogram(const CW3CRGrayMask* src, CW3CRGrayMask* dst) {
  if (src == nullptr || dst == nullptr) {
    return;
  }
  if (!SizeLike(*src, *dst)) {
    return;
  }
  // Bands of 8 stored rows from stored row 1 up, each thresholded by its
  // first row; the bottom and the top row stay light.
  const int width = src->GetWidth();
  const int height = src->GetHeight();
  std::memset(StoredRow(*dst, 0), 255, size_t(width));
  std::memset(StoredRow(*dst, height - 1), 255, size_t(width));
  int threshold = 0;
  for (int r = 1; r <= height - 2; ++r) {
    const BYTE* row = StoredRow(*src, r);
    if (r % 8 == 1) {
      threshold = BandThreshold(row, width);
    }
    BYTE* target = StoredRow(*dst, r);
    for (int x = 0; x < width; ++x) {
      target[x] = row[x] < threshold ? 0 : 255;
    }
  }
}

void TrackRowEdges(const CW3CRGrayMask* src, int y, CW3CRGrayMask* dst) {
  const BYTE* row = nullptr;
  BYTE* target = nullptr;
  if (!RowPair(src, y, dst, row, target)) {
    return;
  }
  const int width = src->GetWidth();
  int level = row[0];
  bool dark = level <= KVB_EDGE_STEP;
  BYTE colour = dark ? 0 : 255;
  target[0] = colour;
  int t = KVB_EDGE_STEP;
  for (int x = 1; x < width; ++x) {
    const int p = row[x];
    // Levels are 0 .. 255: |level - p| <= t as one unsigned comparison, and
    // their mean by a shift.
    if (unsigned(p - level + t) <= unsigned(2 * t)) {
      level = (level + p) >> 1;
      target[x] = colour;
    } else if (p > level) {
      if (dark) {
        dark = false;
        colour = 255;
        t = ThresholdAfterJump(p - level);
      }
      target[x] = 255;
      level = p;
    } else {
      // A drop: the pixel keeps the dark that the caller cleared it to.
      if (!dark) {
        dark = true;
        colour = 0;
        t = ThresholdAfterJump(level - p);
      }
      level = p;
    }
  }
}

void BinarizeByEdges(int verticalFilter, const CW3CRGrayMask* src, CW3CRGrayMask* dst) {
  if (src == nullptr || dst == nullptr) {
    return;
  }
  if (!SizeLike(*src, *dst)) {
    return;
  }
  // Row by row, each cleared just before the tracker writes it.
  for (int y = 0; y < src->GetHeight(); ++y) {
    std::memset(dst->GetRow(y), 0, size_t(dst->GetWidth()));
    TrackRowEdges(src, y, dst);
  }
  if (verticalFilter != 0 && dst->GetHeight() >= 5) {
    FilterVertically(*dst);
  }
}

void ThresholdRowByContrast(const CW3CRGrayMask* src, int y, CW3CRGrayMask* dst) {
  const BYTE* row = nullptr;
  BYTE* target = nullptr;
  if (!RowPair(src, y, dst, row, target)) {
    return;
  }
  const int width = src->GetWidth();

  // Byte-wide extremes, which the compiler turns into vector min and max.
  BYTE darkest = 255;
  BYTE brightest = 0;
  for (int x = 1; x < width; ++x) {
    darkest = std::min(darkest, row[x]);
    brightest = std::max(brightest, row[x]);
  }
  const int lo = darkest;
  const int hi = brightest;
  if (hi <= lo + 30) {
    return;
  }
  // Step thresholds: 30 near the row's extremes, falling to about 5 at its
  // middle grey level.
  const int scale = 51200 / (hi - lo);
  const int mid = (lo + hi) / 2;
  // lo < mid < hi, since hi > lo + 30.
  int steps[256];
  std::fill(steps, steps + lo + 1, 30);
  for (int v = lo + 1; v < mid; ++v) {
    steps[v] = 30 - ((scale * (v - lo)) >> 10);
  }
  steps[mid] = 5;
  for (int v = mid + 1; v < hi; ++v) {
    steps[v] = 30 - ((scale * (hi - v)) >> 10);
  }
  std::fill(steps + hi, steps + 256, 30);

  // The walk along the row either falls (the last step went darker, and
  // prev is the darkest level since; the first walk starts here from level
  // 0) or rises (prev the brightest level since). A level beyond prev in the
  // walk's own direction moves the edge along with it; a step against it
  // larger than the threshold at the new level turns the walk. At every turn
  // but the first, the stretch between the last two edges is flooded: dark
  // after a fall, light after a rise.
  int prev = 0;
  bool falling = true;
  bool turned = false;
  int edgeX = 0;
  int level = 255;
  for (int x = 1; x < width; ++x) {
    // A level beyond prev never turns the walk (steps are positive), so the
    // turn is tested first and the move taken without a branch, which noise
    // would mispredict.
    if (falling) {
      for (; x < width; ++x) {
        const int cur = row[x];
        if (cur - prev > steps[cur]) {
          break;
        }
        const int moved = -int(cur < prev);  // all ones when the edge moves
        edgeX ^= (edgeX ^ x) & moved;
        prev ^= (prev ^ cur) & moved;
      }
    } else {
      for (; x < width; ++x) {
        const int cur = row[x];
        if (prev - cur > steps[cur]) {
          break;
        }
        const int moved = -int(cur > prev);
        edgeX ^= (edgeX ^ x) & moved;
        prev ^= (prev ^ cur) & moved;
      }
    }
    if (x == width) {
      break;
    }
    if (turned) {
      // Flood from the middle of the stretch to both sides, within the row.
      const int c = (edgeX + x) / 2;
      const int mark = row[c];
      const int t = (mark + level) / 2;
      if (falling) {
        for (int i = c; i >= 0 && row[i] <= t; --i) target[i] = 0;
        for (int i = c; i < width && row[i] <= t; ++i) target[i] = 0;
      } else {
        for (int i = c; i >= 0 && row[i] >= t; --i) target[i] = 255;
        for (int i = c; i < width && row[i] >= t; ++i) target[i] = 255;
      }
      level = mark;
    }
    turned = true;
    falling = !falling;
    prev = row[x];
    edgeX = x;
  }
}

void BinarizeByRowThreshold(const CW3CRGrayMask* src, CW3CRGrayMask* dst) {
  if (src == nullptr || dst == nullptr) {
    return;
  }
  if (!SizeLike(*src, *dst)) {
    return;
  }
  // Row by row, each made light just before it is thresholded.
  for (int y = 0; y < src->GetHeight(); ++y) {
    std::memset(dst->GetRow(y), 255, size_t(dst->GetWidth()));
    ThresholdRowByContrast(src, y, dst);
  }
}
