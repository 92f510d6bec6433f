#include "CW3CRGHoughLinesDetector.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "AngleHelpers.h"
#include "CW3CRGrayMask.h"
#include "CpuClones.h"

namespace {

constexpr int kSlopePeaks = 5;
constexpr unsigned kAccumulatorRoom = 1u << 20;

// Polarity 0: light to dark (p >= 128, q < 128); otherwise dark to light.
inline bool IsEdge(BYTE p, BYTE q, int polarity) {
  return polarity == 0 ? (p >= 128 && q < 128) : (p <= 128 && q >= 129);
}

// The accumulator cell of every bin for the edge at (u, v), in 32-bit
// arithmetic that the caller has found exact: the distance row of bin b,
// less the first row kept, times the bins, plus b.
KVB_AVX2_CLONES void PlainVoteCells(const int32_t* __restrict cosines,
                                    const int32_t* __restrict sines, int32_t bins, int32_t u,
                                    int32_t v, int32_t offset, int shift, int32_t firstRow,
                                    int32_t* __restrict cells) {
  for (int32_t b = 0; b < bins; ++b)
    cells[b] = (((cosines[b] * u - sines[b] * v + offset) >> shift) - firstRow) * bins + b;
}

// The most votes of a block of kPeakBlock cells.
constexpr int kPeakBlock = 16;
KVB_AVX2_CLONES int BlockMost(const int* cells) {
  int most = cells[0];
  for (int k = 1; k < kPeakBlock; ++k) most = std::max(most, cells[k]);
  return most;
}

}  // namespace

CW3CRGHoughLinesDetector::CW3CRGHoughLinesDetector() { BuildTables(); }

int CW3CRGHoughLinesDetector::SetAngleRange(double minDeg, double maxDeg) {
  m_minAngle = minDeg;
  m_maxAngle = maxDeg;
  m_angleStep = 0.2;
  const double bins = (maxDeg - minDeg) / m_angleStep;
  m_angleBins = bins > 0.0 && bins < double(INT32_MAX) ? int32_t(bins) : 0;
  m_shift = 10;
  m_distanceOffset = 0.0;
  m_distanceStep = 1.0;
  m_distanceOrigin = 0;
  m_distanceRows = 0;
  BuildTables();
  return 0;
}

void CW3CRGHoughLinesDetector::BuildTables() {
  m_sinTable.SetSize(0);
  m_cosTable.SetSize(0);
  m_tanTable.SetSize(0);
  if (m_angleBins < 1) return;
  const unsigned bins = unsigned(m_angleBins);
  int32_t* sines = m_sinTable.AddItems(bins);
  int32_t* cosines = m_cosTable.AddItems(bins);
  int32_t* tangents = m_tanTable.AddItems(bins);
  if (sines == nullptr || cosines == nullptr || tangents == nullptr) return;
  for (int32_t b = 0; b < m_angleBins; ++b) {
    const double angle = m_minAngle + b * m_angleStep;
    sines[b] = FixedSinDeg(angle, m_shift);
    cosines[b] = FixedCosDeg(angle, m_shift);
    tangents[b] = FixedTanDeg(angle, m_shift);
  }
}

bool CW3CRGHoughLinesDetector::HasTables() const {
  return m_angleBins >= 1 && m_sinTable.GetCount() >= m_angleBins &&
         m_cosTable.GetCount() >= m_angleBins && m_tanTable.GetCount() >= m_angleBins;
}

void CW3CRGHoughLinesDetector::Accumulate(const CW3CRGrayMask* mask, int orientation,
                                          int polarity, int x0, int x1, int y0, int y1) {
  if (mask == nullptr) return;
  const int width = mask->GetWidth();
  const int height = mask->GetHeight();
  // Distances run from minus the extent across the edges.
  const int across = orientation == 0 ? height : width;
  m_distanceOffset = -double(across);
  m_distanceOrigin = -(int64_t(across) << m_shift);
  const double rows = 2.0 * (double(width) + double(height)) / m_distanceStep;
  m_distanceRows = rows >= 0.0 && rows < double(INT32_MAX) ? int32_t(rows) : 0;

  m_accumulator.SetSize(0);
  m_firstRow = 0;
  const uint64_t cells = uint64_t(std::max(m_angleBins, 0)) * uint64_t(m_distanceRows);
  // Vote only when an accumulator of every cell could be had.
  if (!HasTables() || cells == 0 || cells > UINT32_MAX / sizeof(int)) return;

  // Each pixel against its right neighbour (orientation 0) or the one below
  // it; u runs across the edges, v along them.
  const int xBegin = std::max(x0, 1);
  const int xEnd = std::min(x1, width - 1);
  const int yBegin = std::max(y0, 1);
  const int yEnd = orientation == 0 ? int(std::min(int64_t(y1), int64_t(height)))
                                    : std::min(y1, height - 1);
  if (xBegin >= xEnd || yBegin >= yEnd) return;  // no pixel votes: every cell stays 0
  const int uFirst = orientation == 0 ? xBegin : yBegin;
  const int uLast = orientation == 0 ? xEnd - 1 : yEnd - 1;
  const int vFirst = orientation == 0 ? yBegin : xBegin;
  const int vLast = orientation == 0 ? yEnd - 1 : xEnd - 1;
  // Only the distance rows that the window's pixels reach get storage: a
  // distance is linear in u and v, so its extremes lie at the corners.
  int64_t lowest = m_distanceRows;
  int64_t highest = -1;
  bool negative = false;
  for (int b = 0; b < m_angleBins; ++b) {
    for (const int u : {uFirst, uLast}) {
      for (const int v : {vFirst, vLast}) {
        const int64_t row = DistanceRow(b, u, v);
        lowest = std::min(lowest, row);
        highest = std::max(highest, row);
        negative |= Distance(b, u, v) < 0;
      }
    }
  }
  // Every distance of the window no less than 0 and every row kept: the
  // votes need neither the rounding of negative distances nor the row test.
  m_plainVotes = !negative && highest <= m_distanceRows - 1;
  // Each term of a distance within 2^31: its votes are counted in 32 bits.
  const int64_t reach = ((int64_t(uLast) + vLast) << m_shift) - m_distanceOrigin;
  m_narrowVotes =
      m_plainVotes && reach < INT32_MAX &&
      m_voteCells.SetSizeForOverwrite(unsigned(m_angleBins) * unsigned(sizeof(int32_t))) != 0;
  lowest = std::max<int64_t>(lowest, 0);
  highest = std::min<int64_t>(highest, m_distanceRows - 1);
  if (lowest > highest) return;
  m_firstRow = int32_t(lowest);
  m_rowCount = int32_t(highest - lowest + 1);
  // The storage, kept from window to window, starts at 1 MB, which the page
  // allocator places on large pages: its first use costs a fault or two
  // instead of one for every 4 KB.
  m_accumulator.Reserve(kAccumulatorRoom);
  if (m_accumulator.AddItems(unsigned(uint64_t(m_rowCount) * uint64_t(m_angleBins))) == nullptr) {
    m_firstRow = 0;
    return;
  }

  if (orientation == 0) {
    for (int y = yBegin; y < yEnd; ++y) {
      const BYTE* row = mask->GetRow(y);
      for (int x = xBegin; x < xEnd; ++x) {
        if (IsEdge(row[x], row[x + 1], polarity)) Vote(x, y);
      }
    }
  } else {
    for (int y = yBegin; y < yEnd; ++y) {
      const BYTE* row = mask->GetRow(y);
      const BYTE* below = mask->GetRow(y + 1);
      for (int x = xBegin; x < xEnd; ++x) {
        if (IsEdge(row[x], below[x], polarity)) Vote(y, x);
      }
    }
  }
}

int64_t CW3CRGHoughLinesDetector::Distance(int bin, int u, int v) const {
  return int64_t(m_cosTable.GetItems()[bin]) * u - int64_t(m_sinTable.GetItems()[bin]) * v -
         m_distanceOrigin;
}

int64_t CW3CRGHoughLinesDetector::DistanceRow(int bin, int u, int v) const {
  const int64_t d = Distance(bin, u, v);
  // Whole rows, rounding toward zero.
  return d >= 0 ? d >> m_shift : -((-d) >> m_shift);
}

void CW3CRGHoughLinesDetector::Vote(int u, int v) {
  const int32_t* cosines = m_cosTable.GetItems();
  const int32_t* sines = m_sinTable.GetItems();
  int* cells = m_accumulator.GetItems();
  const int64_t bins = m_angleBins;
  const int64_t origin = m_distanceOrigin;
  const int shift = m_shift;
  const int64_t firstRow = m_firstRow;
  const int64_t rows = m_rowCount;
  if (m_narrowVotes) {
    int32_t* voted = m_voteCells.GetItems();
    PlainVoteCells(cosines, sines, int32_t(bins), u, v, int32_t(-origin), shift, int32_t(firstRow),
                   voted);
#pragma GCC unroll 4
    for (int64_t b = 0; b < bins; ++b) ++cells[voted[b]];
    return;
  }
  if (m_plainVotes) {
    for (int64_t b = 0; b < bins; ++b) {
      const int64_t d = int64_t(cosines[b]) * u - int64_t(sines[b]) * v - origin;
      ++cells[((d >> shift) - firstRow) * bins + b];
    }
    return;
  }
  for (int64_t b = 0; b < bins; ++b) {
    const int64_t d = int64_t(cosines[b]) * u - int64_t(sines[b]) * v - origin;
    // Whole rows, rounding toward zero, as DistanceRow counts them.
    const int64_t row = (d >= 0 ? d >> shift : -((-d) >> shift)) - firstRow;
    if (row >= 0 && row < rows) ++cells[row * bins + b];
  }
}

void CW3CRGHoughLinesDetector::FindPeaks(Peak* peaks, int n) const {
  if (peaks == nullptr || n < 1) return;
  const int* cells = m_accumulator.GetItems();
  const int count = m_accumulator.GetCount();
  // Cells are numbered as in an accumulator of every distance row; the rows
  // without storage hold no vote.
  const int firstCell = m_firstRow * m_angleBins;
  for (int i = 0; i < count; ++i) {
    // Blocks of cells none of which beats the last peak are passed at once.
    if ((i & (kPeakBlock - 1)) == 0 && count - i >= kPeakBlock &&
        BlockMost(cells + i) <= peaks[n - 1].votes) {
      i += kPeakBlock - 1;
      continue;
    }
    if (cells[i] <= peaks[n - 1].votes) continue;
    peaks[n - 1].votes = cells[i];
    peaks[n - 1].cell = firstCell + i;
    for (int k = n - 1; k > 0 && peaks[k].votes > peaks[k - 1].votes; --k) {
      std::swap(peaks[k], peaks[k - 1]);
    }
  }
  for (int k = 0; k < n; ++k) {
    Peak& peak = peaks[k];
    const int bin = m_angleBins >= 1 ? peak.cell % m_angleBins : 0;
    const int row = m_angleBins >= 1 ? peak.cell / m_angleBins : 0;
    peak.bin = bin;
    peak.angle = bin * m_angleStep + m_minAngle;
    peak.distance = row + m_distanceOffset;
  }
}

int CW3CRGHoughLinesDetector::GetDominantSlope(const CW3CRGrayMask* mask, int minVotes,
                                               int maxVotes, double offsetDeg, const RECT* rect) {
  Peak peaks[kSlopePeaks] = {};
  if (rect != nullptr) {
    Accumulate(mask, 0, 1, rect->left, rect->right, rect->top, rect->bottom);
  } else if (mask != nullptr) {
    Accumulate(mask, 0, 1, 1, mask->GetWidth() - 1, 1, mask->GetHeight() - 1);
  }
  FindPeaks(peaks, kSlopePeaks);

  int64_t sum = 0;
  int qualifying = 0;
  for (const Peak& peak : peaks) {
    if (peak.votes > minVotes && peak.votes < maxVotes) {
      sum += peak.bin;
      ++qualifying;
    }
  }
  const int64_t average = qualifying != 0 ? sum / qualifying : 0;
  if (!HasTables()) return 0;

  const double moved = offsetDeg / m_angleStep;
  const int64_t offsetBins = std::isnan(moved) ? 0 : int64_t(std::clamp(moved, -1e9, 1e9));
  const int64_t bin = std::clamp<int64_t>(average + offsetBins, 0, m_angleBins - 1);
  const int32_t* tangents = m_tanTable.GetItems();
  const int32_t t = tangents[bin];
  // An angle at either end of the range is not trusted.
  if (t == tangents[0] || t == tangents[m_angleBins - 1]) return 0;
  return t;
}
