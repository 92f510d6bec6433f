// Data Matrix decoding of one candidate: cut out (and enlarge) its
// neighbourhood, measure its grid under up to three thresholds, sample its
// regions under up to nine small shifts and decode the modules.
#include "CKVBDatamatrix.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Pixel shifts of the sampling points, tried in this order.
constexpr int kShifts[9][2] = {{0, 0}, {0, 1}, {0, -1}, {1, 0},  {1, 1},
                               {1, -1}, {-1, 0}, {-1, 1}, {-1, -1}};

// Width of the light frame round the pass's mask, and the image side below
// which the mask is enlarged, and by how much.
constexpr int kFrame = 8;
// A mask whose larger side is under 128 pixels is enlarged three times before framing: 100 x 60
// becomes 300 x 180, and with the frame 316 x 196.
constexpr int kSmallSide = 128;
constexpr int kSmallScale = 3;

// A module of the enlarged cut-out is about this many pixels wide.
constexpr int kEnlargedModule = 10;
// Cut-outs 200 pixels wide or more are copied at their own size, however small their modules.
constexpr int kMaxEnlargedWidth = 200;

// Moves a point into the cut-out whose top-left is (ox, oy). scale is in 1024ths, the unit
// DecodeCandidate uses, with 1024 for a cut-out that is not enlarged.
POINT ToCutOut(POINT p, int ox, int oy, int scale) {
  return POINT{CKVB2dBarcode::Scaled(int64_t(p.x - ox) * scale),
               CKVB2dBarcode::Scaled(int64_t(p.y - oy) * scale)};
}

}  // namespace

CKVBDatamatrix::CKVBDatamatrix() { Reset(); }

CKVBDatamatrix::~CKVBDatamatrix() = default;

void CKVBDatamatrix::Reset() {
  m_threshold = 128;
  m_resultBytes.SetSize(0);
  m_direction = 1;
  m_finder = SKVBDatamatrixFinder{};
  m_stepRight = m_stepDown = m_stepDiagonal = m_stepAcross = SKVBStep{};
  m_grid = SKVBDatamatrixGrid{};
  m_size = nullptr;
}

const CW3CRGrayMask* CKVBDatamatrix::FrameMask(const CW3CRGrayMask* mask) {
  if (mask == nullptr || mask->GetWidth() < 1 || mask->GetHeight() < 1) return nullptr;
  m_sourceWidth = mask->GetWidth();
  m_sourceHeight = mask->GetHeight();
  m_frameScale = std::max(m_sourceWidth, m_sourceHeight) < kSmallSide ? kSmallScale : 1;
  const CW3CRGrayMask* source = mask;
  if (m_frameScale > 1) {
    if (m_enlarged.Resample(mask, m_sourceWidth * m_frameScale, m_sourceHeight * m_frameScale) != 0) {
      return nullptr;
    }
    source = &m_enlarged;
  }
  // The frame adds kFrame pixels on each side. The size is checked in 64 bits so that the int
  // casts and the pixel count fit before anything is allocated.
  const int64_t width = int64_t(source->GetWidth()) + 2 * kFrame;
  const int64_t height = int64_t(source->GetHeight()) + 2 * kFrame;
  if (width > INT32_MAX || height > INT32_MAX || width * height > INT32_MAX ||
      m_framed.CreateForOverwrite(int(width), int(height)) != 0 || m_framed.GetWidth() < 1) {
    return nullptr;
  }
  for (int y = 0; y < m_framed.GetHeight(); ++y) {
    BYTE* row = m_framed.GetRow(y);
    // Rows for which the source gives no row, such as the frame rows above and below it, are
    // filled light across the whole width.
    const BYTE* in = source->GetRow(y - kFrame);
    if (in == nullptr) {
      std::memset(row, 255, size_t(width));
      continue;
    }
    std::memset(row, 255, kFrame);
    std::memcpy(row + kFrame, in, size_t(source->GetWidth()));
    std::memset(row + kFrame + source->GetWidth(), 255, kFrame);
  }
  return &m_framed;
}

void CKVBDatamatrix::GetResultRect(RECT* out) const {
  // Undoes FrameMask: it removes the frame, then divides by the enlargement and clamps into the
  // source. With scale 3, framed x 52 gives (52 - 8) / 3 = 14.
  auto back = [&](int v, int limit) {
    return std::clamp((v - kFrame) / m_frameScale, 0, std::max(limit - 1, 0));
  };
  out->left = back(m_resultBox.left, m_sourceWidth);
  out->top = back(m_resultBox.top, m_sourceHeight);
  out->right = back(m_resultBox.right, m_sourceWidth);
  out->bottom = back(m_resultBox.bottom, m_sourceHeight);
}

void CKVBDatamatrix::ComputeRegion(const SKVBDatamatrixFinder& f, RECT* out,
                                   const CW3CRGrayMask* mask, int tight) {
  // The loose box gets a margin of four module sizes. A thickness of 5 widens it by 20 pixels each
  // way, clamped to the mask; right and bottom are the last pixel inside.
  const int margin = tight != 0 ? 0 : 4 * f.thickness;
  const POINT points[4] = {f.corner, f.opposite, f.legA, f.legB};
  int minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
  for (const POINT& p : points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  out->left = std::max(minX - margin, 0);
  out->top = std::max(minY - margin, 0);
  out->right = std::min(maxX + margin, mask->GetWidth() - 1);
  out->bottom = std::min(maxY + margin, mask->GetHeight() - 1);
}

// Uses the region's top-left and scale, so the five finder points index into m_sampled. It must
// run after the cut-out is made.
void CKVBDatamatrix::MapFinderToCutOut(int ox, int oy, int scale) {
  m_finder.corner = ToCutOut(m_finder.corner, ox, oy, scale);
  m_finder.legA = ToCutOut(m_finder.legA, ox, oy, scale);
  m_finder.legB = ToCutOut(m_finder.legB, ox, oy, scale);
  m_finder.centre = ToCutOut(m_finder.centre, ox, oy, scale);
  m_finder.opposite = ToCutOut(m_finder.opposite, ox, oy, scale);
}

int CKVBDatamatrix::DecodeCandidate(const CW3CRGrayMask* mask, const SKVBDatamatrixFinder* finder) {
  // Cleared first, so a candidate that fails leaves none of the previous candidate's bytes.
  m_resultBytes.SetSize(0);
  if (mask == nullptr || finder == nullptr || mask->GetWidth() < 1 || mask->GetHeight() < 1) {
    return 0;
  }
  m_finder = *finder;
  ComputeRegion(*finder, &m_region, mask, 0);
  ComputeRegion(*finder, &m_resultBox, mask, 1);
  const int t = mask->IterativeThreshold(&m_region);
  m_threshold = uint8_t(t == 0 ? 1 : t);

  // Small modules are enlarged to about ten pixels.
  const int m = finder->thickness;
  const int width = m_region.right - m_region.left;
  const int height = m_region.bottom - m_region.top;
  // A thickness of 4 gives scale 2560, and a 60 x 40 region becomes 150 x 100, so modules come out
  // about ten pixels wide.
  int scale = 1024;
  if (m >= 1 && m <= kEnlargedModule && width < kMaxEnlargedWidth) {
    scale = kEnlargedModule * 1024 / m;
    const int64_t w = int64_t(width) * scale / 1024;
    const int64_t h = int64_t(height) * scale / 1024;
    if (w < 1 || h < 1 || w * h > INT32_MAX || m_crop.CopyRect(mask, &m_region) != 0 ||
        m_sampled.Resample(&m_crop, int(w), int(h)) != 0) {
      return 0;
    }
  } else if (m_sampled.CopyRect(mask, &m_region) != 0) {
    return 0;
  }
  if (m_sampled.GetWidth() < 1 || m_sampled.GetHeight() < 1) return 0;
  MapFinderToCutOut(m_region.left, m_region.top, scale);

  // Up to three thresholds: t, t - 20 and t + 20 (modulo 256).
  const SKVBDatamatrixFinder saved = m_finder;
  bool measured = false;
  bool sized = false;
  // Wrapping in uint8_t, t = 10 gives 10, then 246, then 30.
  for (int attempt = 0; attempt < 3 && !sized; ++attempt) {
    if (attempt == 1) m_threshold = uint8_t(m_threshold - 20);
    if (attempt == 2) m_threshold = uint8_t(m_threshold + 40);
    // Each attempt starts from the finder as mapped into the cut-out, whatever an earlier
    // MeasureGrid left in m_finder.
    m_finder = saved;
    if (MeasureGrid(&m_sampled) != 0) {
      measured = true;
      sized = FindSymbolSize(m_grid.columns, m_grid.rows) != 0;
    } else if (!measured && attempt == 0) {
      return 0;
    }
  }
  if (!sized || BuildRegionGrids(&m_sampled) == 0) return 0;

  // A row and column pair that the codec does not know falls back to size index 0.
  const int sizeIndex =
      std::max(CKVBDatamatrixCodec::FindSizeIndex(m_size->rows, m_size->columns), 0);
  const int mappingSize = CKVBDatamatrixCodec::MappingSize(sizeIndex);
  m_mapping.assign(size_t(mappingSize), 0);
  // The shifts are tried in table order, and the first one that decodes ends the loop.
  for (const auto& shift : kShifts) {
    SampleModules(&m_sampled, shift[0], shift[1]);
    FillModuleArray(m_mapping.data(), mappingSize, sizeIndex);
    if (m_codec.Decode(sizeIndex, m_mapping.data(), m_mapping.size(), m_decoded)) {
      m_resultBytes.Append(m_decoded.data(), unsigned(m_decoded.size()));
      break;
    }
  }
  // Also reached when no shift decoded, with the result bytes left empty.
  return 1;
}
