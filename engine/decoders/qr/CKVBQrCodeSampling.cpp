// QR Code module sampling along the refined grid.
#include <algorithm>

#include "CKVBQrCode.h"

namespace {

// Reads each module's dark or light bit from the mask at points of the refined grid areas, walking
// at most six by six areas and writing every module that lies inside the matrix.
// SampleModulesByAreas steps from an area's top-left or bottom-right corner with that corner's
// steps. SampleModulesByLines crosses the area's column and row edge lines instead. Both need the
// areas' corners, steps and edges filled beforehand, and both read the pixel through SampleCentre
// against m_threshold.
constexpr int kMaxModule = KVB_QR_MAX_DIMENSION - 1;

bool InMatrix(int column, int row) {
  return column >= 0 && row >= 0 && column <= kMaxModule && row <= kMaxModule;
}

}  // namespace

uint8_t CKVBQrCode::SampleCentre(const CW3CRGrayMask* mask, POINT centre) const {
  // Dark at or below the threshold; a centre outside the mask reads dark.
  if (centre.x < 0 || centre.y < 0 || centre.x >= mask->GetWidth() ||
      centre.y >= mask->GetHeight()) {
    return 1;
  }
  return mask->GetPixel(centre.x, centre.y) <= m_threshold ? 1 : 0;
}

int CKVBQrCode::SampleModulesByAreas(const CW3CRGrayMask* mask) {
  // Caps the walk at six intervals per side, whatever m_intervalCount holds.
  const int m = std::min(m_intervalCount, 6);
  if (mask == nullptr || m < 1) {
    return 0;
  }
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < m; ++c) {
      const SKVBQrGridArea& area = m_areas[r][c];
      const int half = (area.columnCount + area.rowCount) / 2;
      for (int a = 0; a < area.rowCount; ++a) {
        for (int b = 0; b < area.columnCount; ++b) {
          const int i = area.columnOffset + b;
          const int j = area.rowOffset + a;
          const int column = area.startColumn + i;
          const int row = area.startRow + j;
          if (!InMatrix(column, row)) {
            continue;
          }
          // Each module from the nearer of the two corners whose steps were measured.
          POINT centre;
          // Picks the corner nearer in module count. For example, with 20 columns and 20 rows,
          // half is 20: the cell at a 5, b 10 sums to 15 and is placed from topLeft, while a 15, b
          // 10 sums to 25 and is placed from bottomRight.
          if (a + b <= half) {
            GridPoint(area.topLeft, &centre, i, j, area.outerColStep, area.outerRowStep);
          } else {
            GridPoint(area.bottomRight, &centre, i - area.width + 1, j - area.height + 1,
                      area.innerColStep, area.innerRowStep);
          }
          Module(column, row) = SampleCentre(mask, centre);
        }
      }
    }
  }
  return 1;
}

int CKVBQrCode::SampleModulesByLines(const CW3CRGrayMask* mask) {
  const int m = std::min(m_intervalCount, 6);
  if (mask == nullptr || m < 1) {
    return 0;
  }
  for (int r = 0; r < m; ++r) {
    for (int c = 0; c < m; ++c) {
      const SKVBQrGridArea& area = m_areas[r][c];
      const int columns = std::min(area.columnCount, KVB_QR_MAX_DIMENSION);
      const int rows = std::min(area.rowCount, KVB_QR_MAX_DIMENSION);
      for (int b = 0; b < columns; ++b) {
        for (int a = 0; a < rows; ++a) {
          const int column = area.startColumn + area.columnOffset + b;
          const int row = area.startRow + area.rowOffset + a;
          if (!InMatrix(column, row)) {
            continue;
          }
          // The crossing of the module's column line with its row line.
          POINT centre{};
          // When the lines give no crossing, the centre falls back to the origin, so pixel (0,0)
          // is read.
          if (IntersectLines(area.top[b], area.bottom[b], area.left[a], area.right[a], &centre) ==
              0) {
            centre = POINT{};
          }
          Module(column, row) = SampleCentre(mask, centre);
        }
      }
    }
  }
  return 1;
}
