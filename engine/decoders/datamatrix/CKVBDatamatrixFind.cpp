// Data Matrix candidate finding: solid edges are tracked across rows and
// columns of a binarised copy of the mask, the segments that border a solid
// bar are kept, and pairs of them that form an L become finder records.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "CKVBDatamatrix.h"
#include "CpuClones.h"
#include "KVBDatamatrixScan.h"

using kvb_dm_scan::CollectColumnDarkRuns;
using kvb_dm_scan::AppendDarkRuns;
using kvb_dm_scan::CountDarkRunEnds;
using kvb_dm_scan::PackDark;

namespace {

int64_t Squared(int64_t v) { return v * v; }

POINT Midpoint(POINT a, POINT b) {
  POINT m;
  m.x = (a.x + b.x) / 2;
  m.y = (a.y + b.y) / 2;
  return m;
}

int64_t Distance2(POINT a, POINT b) {
  return Squared(int64_t(a.x) - b.x) + Squared(int64_t(a.y) - b.y);
}

// Integer square root, rounded down.
int64_t ISqrt(int64_t v) {
  int64_t r = int64_t(std::sqrt(double(v)));
  while (r > 0 && r * r > v) --r;
  while ((r + 1) * (r + 1) <= v) ++r;
  return r;
}

bool Near(POINT a, POINT b, int r) { return std::abs(a.x - b.x) <= r && std::abs(a.y - b.y) <= r; }

// The ints the dark runs of h packed rows of w pixels (`words` words a row)
// take, two a run. Compiled for AVX2 too, where a population count is one
// instruction, chosen at load time where the processor has it.
KVB_AVX2_CLONES size_t CountRowRunEnds(const uint64_t* rows, size_t words, int w, int h) {
  size_t ends = 0;
  for (int y = 0; y < h; ++y) ends += CountDarkRunEnds(rows + size_t(y) * words, w);
  return ends;
}

}  // namespace

int CKVBDatamatrix::FindCandidates(const CW3CRGrayMask* mask) {
  m_finders.SetSize(0);
  if (mask == nullptr || mask->GetWidth() < 1 || mask->GetHeight() < 1) return 0;
  if (mask->AdaptiveBinarizeInto(&m_binary, 20, 20, 0, 0, 0) != 0) return 0;
  // The solid-leg test reads the binary mask, whose light pixels are 255,
  // with the decoder's threshold: start from the constructed one rather than
  // what the last candidate of an earlier search left.
  m_threshold = 128;

  m_accepted.SetSize(0);
  // The scans read the dark pixels packed one bit each, row by row.
  const int w = m_binary.GetWidth(), h = m_binary.GetHeight();
  const size_t words = size_t(w + 63) / 64;
  m_darkBits.resize(words * size_t(h));
  for (int y = 0; y < h; ++y) PackDark(m_binary.GetRow(y), w, m_darkBits.data() + size_t(y) * words);
  TrackRowEdges(m_binary);
  TrackColumnEdges(m_binary);
  PairLines(m_binary);
  RemoveDuplicateFinders();
  return m_finders.GetCount();
}

const SKVBDatamatrixFinder* CKVBDatamatrix::GetFinders() const {
  return m_finders.GetCount() > 0 ? m_finders.GetItems() : nullptr;
}


namespace {

// Adds the segments a tracker accepted to the list; false without memory.
bool AppendAccepted(CWDynArray<SKVBDatamatrixLine>& list, const CWPageVector<SKVBDatamatrixLine>& lines) {
  if (lines.empty()) return true;
  SKVBDatamatrixLine* slots = list.AddItems(unsigned(lines.size()));
  if (slots == nullptr) return false;
  std::copy(lines.begin(), lines.end(), slots);
  return true;
}

}  // namespace

void CKVBDatamatrix::TrackLines(const CW3CRGrayMask& bin, int orientation, int lines, int n) {
  m_runReach.Analyse(m_lineRuns.data(), m_lineStarts.data(), lines);
  const uint8_t* opens = m_runReach.Opens();
  m_startEdges.Start(orientation, 1);
  m_endEdges.Start(orientation, 0);
  for (int q = 0; q < lines; ++q) {
    const size_t from = m_lineStarts[size_t(q)], to = m_lineStarts[size_t(q) + 1];
    const std::span<const int32_t> runs(m_lineRuns.data() + from, to - from);
    m_startEdges.ScanLine(bin, runs, opens + from / 2, n, q);
    m_endEdges.ScanLine(bin, runs, opens + from / 2, n, q);
  }
  if (AppendAccepted(m_accepted, m_startEdges.Accepted())) AppendAccepted(m_accepted, m_endEdges.Accepted());
}

void CKVBDatamatrix::TrackRowEdges(const CW3CRGrayMask& bin) {
  const int w = bin.GetWidth(), h = bin.GetHeight();
  const size_t words = size_t(w + 63) / 64;
  // Room for every run first: a list grown row by row would be copied
  // and its memory taken anew each time it doubles.
  m_lineRuns.clear();
  m_lineRuns.reserve(CountRowRunEnds(m_darkBits.data(), words, w, h));
  m_lineStarts.assign(1, 0);
  m_lineStarts.reserve(size_t(h) + 1);
  for (int y = 0; y < h; ++y) {
    AppendDarkRuns(m_darkBits.data() + size_t(y) * words, w, m_lineRuns);
    m_lineStarts.push_back(m_lineRuns.size());
  }
  TrackLines(bin, 1, h, w);
}

void CKVBDatamatrix::TrackColumnEdges(const CW3CRGrayMask& bin) {
  const int w = bin.GetWidth(), h = bin.GetHeight();
  CollectColumnDarkRuns(m_darkBits.data(), (w + 63) / 64, w, h, m_lineRuns, m_lineStarts);
  TrackLines(bin, 0, w, h);
}

void CKVBDatamatrix::PairLines(const CW3CRGrayMask& bin) {
  m_finders.SetSize(0);
  const int count = m_accepted.GetCount();
  const auto pairable = [](const SKVBDatamatrixLine& line) {
    return line.accepted != 0 && line.extensions >= CKVBDatamatrixEdgeTracker::kPairableExtensions;
  };
  // Two segments pair only when an end of one lies within reach of an end
  // of the other: each is compared with the later ones whose ends lie near.
  m_lineEnds.Clear();
  for (int i = 0; i < count; ++i) {
    const SKVBDatamatrixLine& line = m_accepted.GetItems()[i];
    if (pairable(line)) m_lineEnds.Enter(i, POINT{line.x1, line.y1}, POINT{line.x2, line.y2});
  }
  m_lineEnds.Finish();
  for (int ia = 0; ia < count; ++ia) {
    const SKVBDatamatrixLine& a = m_accepted.GetItems()[ia];
    if (!pairable(a)) continue;
    m_lineEnds.LinesNear(POINT{a.x1, a.y1}, POINT{a.x2, a.y2}, 3 * a.thickness, ia, m_nearLines);
    for (const int ib : m_nearLines) {
      const SKVBDatamatrixLine& b = m_accepted.GetItems()[ib];
      const POINT a1{a.x1, a.y1}, a2{a.x2, a.y2}, b1{b.x1, b.y1}, b2{b.x2, b.y2};
      const int64_t la = Distance2(a1, a2);
      const int64_t lb = Distance2(b1, b2);
      const int64_t longest = std::max(la, lb);
      const int64_t shortest = std::min(la, lb);
      // Legs of equal length make a square; a rectangle's legs differ by up
      // to 4 : 1 (32 x 8), taken here up to 4.5 : 1.
      const bool equalLegs = std::llabs(la - lb) <= 40 * longest / 128;
      if (!equalLegs && 4 * longest > 81 * shortest) continue;
      const int64_t shapeTolerance = 16 * longest / 128;

      // The corner: the first pair of endpoints that meet.
      const int reach = 3 * a.thickness;
      int combo = -1;
      const POINT ends[4][2] = {{a1, b1}, {a1, b2}, {a2, b1}, {a2, b2}};
      for (int k = 0; k < 4 && combo < 0; ++k) {
        if (Near(ends[k][0], ends[k][1], reach)) combo = k;
      }
      if (combo < 0) continue;
      // Only the outer edges of an L meet this way.
      const bool aFirst = combo < 2;
      const bool bFirst = combo % 2 == 0;
      if (a.orientation == b.orientation) {
        if (a.trackedEdge != b.trackedEdge) continue;
      } else if (a.trackedEdge != (bFirst ? 1 : 0) || b.trackedEdge != (aFirst ? 1 : 0)) {
        // first/first: both start edges; first/last: A an end, B a start
        // edge; last/first: A a start, B an end edge; last/last: both ends.
        continue;
      }
      const POINT corner = Midpoint(ends[combo][0], ends[combo][1]);
      POINT legA = aFirst ? a2 : a1;
      POINT legB = bFirst ? b2 : b1;
      POINT centre = Midpoint(legA, legB);
      const int64_t mc = Distance2(centre, corner);
      if (std::llabs(mc - Distance2(centre, legA)) > shapeTolerance ||
          std::llabs(mc - Distance2(centre, legB)) > shapeTolerance) {
        continue;
      }
      // Which side the second leg lies on fixes the order of the legs. For
      // a rectangle the first leg, turned, is brought to the second's length.
      int vx = legA.x - corner.x;
      int vy = legA.y - corner.y;
      if (!equalLegs) {
        const int64_t first = ISqrt(Distance2(legA, corner));
        const int64_t second = ISqrt(Distance2(legB, corner));
        if (first == 0) continue;
        vx = int(vx * second / first);
        vy = int(vy * second / first);
      }
      const int r = std::max(std::abs(vx) / 4, std::abs(vy) / 4);
      const POINT turned[4] = {{corner.x + vy, corner.y - vx},
                               {corner.x - vy, corner.y + vx},
                               {legA.x + vy, legA.y - vx},
                               {legA.x - vy, legA.y + vx}};
      int side = -1;
      for (int k = 0; k < 4 && side < 0; ++k) {
        if (Near(turned[k], legB, r)) side = k;
      }
      if (side < 0) continue;
      if (side == 0 || side == 3) std::swap(legA, legB);
      if (std::abs(legA.x - legB.x) < 17 && std::abs(legA.y - legB.y) < 17) continue;

      // Solid-leg test: a line just inside the first leg crosses few edges.
      const int t = std::min(a.thickness, b.thickness);
      SKVBStep dB;
      LineStep(legB.x, legB.y, corner.x, corner.y, &dB);
      POINT p1, p2;
      StepPoint(legA, dB, t, 0, &p1);
      StepPoint(corner, dB, t, 0, &p2);
      bool solid = false;
      for (int attempt = 0; attempt < 4 && !solid; ++attempt) {
        if (CountLineRuns(&bin, p1.x, p1.y, p2.x, p2.y, 4) < 4) {
          solid = true;
        } else {
          StepPoint(p1, dB, t / 2, 1, &p1);
          StepPoint(p2, dB, t / 2, 1, &p2);
        }
      }
      if (!solid) continue;
      centre = Midpoint(legA, legB);
      SKVBDatamatrixFinder* f = m_finders.AddItems(1);
      if (f == nullptr) return;
      f->corner = corner;
      f->legA = legA;
      f->legB = legB;
      f->centre = centre;
      f->opposite = POINT{2 * centre.x - corner.x, 2 * centre.y - corner.y};
      f->thickness = t;
    }
  }
}

void CKVBDatamatrix::RemoveDuplicateFinders() {
  for (int i = 0; i < m_finders.GetCount(); ++i) {
    const SKVBDatamatrixFinder f = m_finders.GetItems()[i];
    const int s = std::max(std::abs(f.corner.x - f.opposite.x), std::abs(f.corner.y - f.opposite.y)) / 32;
    if (s == 0) continue;
    int j = i + 1;
    while (j < m_finders.GetCount()) {
      const SKVBDatamatrixFinder& g = m_finders.GetItems()[j];
      if (std::abs(g.corner.x - f.corner.x) < s && std::abs(g.corner.y - f.corner.y) < s &&
          std::abs(g.opposite.x - f.opposite.x) < s && std::abs(g.opposite.y - f.opposite.y) < s) {
        m_finders.RemoveAt(j);
      } else {
        ++j;
      }
    }
  }
}
