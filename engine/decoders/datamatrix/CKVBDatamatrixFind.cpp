// Data Matrix candidate finding: solid edges are tracked across rows and
// columns of a binarised copy of the mask, the segments that border a solid
// bar are kept, and pairs of them that form an L become finder records.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "CKVBDatamatrix.h"
#include "KVBDatamatrixScan.h"

using kvb_dm_scan::CollectDarkRuns;
using kvb_dm_scan::ForEachBackwardRun;
using kvb_dm_scan::ForEachForwardRun;
using kvb_dm_scan::Transpose;

namespace {

constexpr int kRing = 16;
// Room added to a full line list.
constexpr unsigned kGrowth = 128;

int Slot(int counter) { return ((counter % kRing) + kRing) % kRing; }

int StepChange(SKVBStep a, SKVBStep b) { return std::abs(a.dx - b.dx) + std::abs(a.dy - b.dy); }

int64_t Squared(int64_t v) { return v * v; }

// Image point of a (coordinate, position) pair of a segment.
POINT ToImage(int orientation, int coord, int pos) {
  POINT p;
  p.x = orientation == 1 ? coord : pos;
  p.y = orientation == 1 ? pos : coord;
  return p;
}

bool Light(const CW3CRGrayMask& bin, int x, int y) { return bin.GetPixel(x, y) != 0; }

// Appends a record; a full list doubles its room (at least kGrowth more
// records), so that noisy images with many segments do not copy the list
// over and over. Null when no memory can be had.
SKVBDatamatrixLine* Append(CWDynArray<SKVBDatamatrixLine>& list, const SKVBDatamatrixLine& line) {
  const unsigned count = unsigned(list.GetCount());
  if ((count + 1) * sizeof(SKVBDatamatrixLine) > list.GetCapacity()) {
    if (list.AddItems(std::max(kGrowth, count)) == nullptr) return nullptr;
    list.SetSize(count * sizeof(SKVBDatamatrixLine));
  }
  SKVBDatamatrixLine* slot = list.AddItems(1);
  if (slot != nullptr) *slot = line;
  return slot;
}

SKVBDatamatrixLine NewLine(int orientation, int trackedEdge, int s, int t, int p) {
  SKVBDatamatrixLine line{};
  line.firstStart = line.lastStart = s;
  line.firstEnd = line.lastEnd = t;
  line.firstPos = line.lastPos = p;
  line.orientation = orientation;
  line.trackedEdge = trackedEdge;
  return line;
}

int Tracked(const SKVBDatamatrixLine& line, int start, int end) {
  return line.trackedEdge == 1 ? start : end;
}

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

}  // namespace


int CKVBDatamatrix::FindCandidates(const CW3CRGrayMask* mask) {
  m_finders.SetSize(0);
  if (mask == nullptr || mask->GetWidth() < 1 || mask->GetHeight() < 1) return 0;
  if (m_binary.CopyFrom(mask) != 0) return 0;
  m_binary.AdaptiveBinarize(&m_work, 20, 20, 0, 0, 0);
  // The solid-leg test reads the binary mask, whose light pixels are 255,
  // with the decoder's threshold: start from the constructed one rather than
  // what the last candidate of an earlier search left.
  m_threshold = 128;

  const unsigned room = unsigned(std::max(mask->GetWidth(), mask->GetHeight()) / 2);
  for (CWDynArray<SKVBDatamatrixLine>* list : {&m_lines, &m_accepted}) {
    list->AddItems(room);
    list->SetSize(0);
  }
  TrackRowStartEdges(m_binary);
  TrackRowEndEdges(m_binary);
  // The column scans read the columns as the rows of the turned mask.
  if (!Transpose(m_binary, m_work)) return 0;
  TrackColumnStartEdges(m_binary, m_work);
  TrackColumnEndEdges(m_binary, m_work);
  PairLines(m_binary);
  RemoveDuplicateFinders();
  return m_finders.GetCount();
}

const SKVBDatamatrixFinder* CKVBDatamatrix::GetFinders() const {
  return m_finders.GetCount() > 0 ? m_finders.GetItems() : nullptr;
}


void CKVBDatamatrix::ClearActiveLines(int length) {
  m_lines.SetSize(0);
  m_order.clear();
  m_freeSlots.clear();
  m_keys.clear();
  m_lineIndex.Reset(length);
}

void CKVBDatamatrix::AgeActiveLines() {
  // Nothing but the idle count and the prediction that follows from it
  // changes; the records' own idle counts wait (see SKVBLineKey).
  m_lineIndex.Clear();
  for (size_t i = 0; i < m_keys.size(); ++i) {
    SKVBLineKey& key = m_keys[i];
    ++key.idle;
    key.predicted = key.base + Scaled(int64_t(key.idle + 16) * key.heading);
    FileKey(int(i));
  }
}

void CKVBDatamatrix::SyncKey(int index) {
  const SKVBDatamatrixLine& line = ActiveLine(index);
  const int k = Slot(line.pointsWritten + 1);
  SKVBLineKey key;
  key.idle = line.idle;
  key.lastPos = line.lastPos;
  key.lastStart = line.lastStart;
  key.lastEnd = line.lastEnd;
  key.reach = 3 * line.thickness;
  key.bridgeable = line.branch == 0 && line.extensions >= 17 ? 1 : 0;
  key.tracked = Tracked(line, line.lastStart, line.lastEnd);
  key.base = line.ringCoord[k];
  key.heading = line.ringDir[k].dx;
  key.predicted = key.base + Scaled(int64_t(line.idle + 16) * key.heading);
  if (size_t(index) < m_keys.size()) {
    m_keys[size_t(index)] = key;
  } else {
    m_keys.push_back(key);
  }
  FileKey(index);
}

void CKVBDatamatrix::FileKey(int index) {
  // A run continues a segment near its last run (idle < 2) or, across a
  // gap, near where the segment was heading: see RunContinues.
  const SKVBLineKey& key = m_keys[size_t(index)];
  m_lineIndex.Add(index, key.idle < 2 ? key.tracked : key.predicted);
}

bool CKVBDatamatrix::AppendActive(const SKVBDatamatrixLine& line) {
  int32_t slot;
  if (!m_freeSlots.empty()) {
    slot = m_freeSlots.back();
    m_freeSlots.pop_back();
    m_lines.GetItems()[slot] = line;
  } else {
    if (Append(m_lines, line) == nullptr) return false;
    slot = m_lines.GetCount() - 1;
  }
  m_order.push_back(slot);
  SyncKey(int(m_order.size()) - 1);
  return true;
}

void CKVBDatamatrix::TrackRowStartEdges(const CW3CRGrayMask& bin) {
  const int w = bin.GetWidth();
  ClearActiveLines(w);
  for (int y = 0; y < bin.GetHeight(); ++y) {
    AgeActiveLines();
    CollectDarkRuns(bin.GetRow(y), w, m_darkRuns);
    ForEachForwardRun(m_darkRuns, [&](int first, int end) {
      AddRunToLines(bin, 1, 1, end - first, first, end, y);
    });
    CloseLines(bin, 1);
  }
}

void CKVBDatamatrix::TrackRowEndEdges(const CW3CRGrayMask& bin) {
  const int w = bin.GetWidth();
  ClearActiveLines(w);
  for (int y = 0; y < bin.GetHeight(); ++y) {
    AgeActiveLines();
    CollectDarkRuns(bin.GetRow(y), w, m_darkRuns);
    // Passed as the light pixel before the run (or -1) and its last dark one.
    ForEachBackwardRun(m_darkRuns, w, [&](int first, int end) {
      AddRunToLines(bin, 1, 0, end - first, first - 1, end - 1, y);
    });
    CloseLines(bin, 1);
  }
}

void CKVBDatamatrix::TrackColumnStartEdges(const CW3CRGrayMask& bin, const CW3CRGrayMask& turned) {
  const int h = bin.GetHeight();
  ClearActiveLines(h);
  for (int x = 0; x < bin.GetWidth(); ++x) {
    AgeActiveLines();
    CollectDarkRuns(turned.GetRow(x), h, m_darkRuns);
    ForEachForwardRun(m_darkRuns, [&](int first, int end) {
      AddRunToLines(bin, 0, 1, end - first, first, end, x);
    });
    CloseLines(bin, 0);
  }
}

void CKVBDatamatrix::TrackColumnEndEdges(const CW3CRGrayMask& bin, const CW3CRGrayMask& turned) {
  const int h = bin.GetHeight();
  ClearActiveLines(h);
  for (int x = 0; x < bin.GetWidth(); ++x) {
    AgeActiveLines();
    CollectDarkRuns(turned.GetRow(x), h, m_darkRuns);
    ForEachBackwardRun(m_darkRuns, h, [&](int first, int end) {
      AddRunToLines(bin, 0, 0, end - first, first - 1, end - 1, x);
    });
    CloseLines(bin, 0);
  }
}

void CKVBDatamatrix::AddRunToLines(const CW3CRGrayMask& bin, int orientation, int trackedEdge,
                                   int length, int s, int t, int p) {
  const int index = MatchLine(trackedEdge, s, t, p);
  if (index < 0) {
    AppendActive(NewLine(orientation, trackedEdge, s, t, p));
    return;
  }
  ExtendLine(bin, index, orientation, trackedEdge, length, s, t, p);
  SyncKey(index);
}

void CKVBDatamatrix::ExtendLine(const CW3CRGrayMask& bin, int index, int orientation,
                                int trackedEdge, int length, int s, int t, int p) {
  // The list may have moved since the match appended a branch: work on the
  // record through its index.
  SKVBDatamatrixLine& line = ActiveLine(index);
  const int c = trackedEdge == 1 ? s : t;
  if (length >= 2 && line.lastEnd - line.lastStart == length && line.extensions > 16 &&
      (line.thickness == 0 || line.thickness > length)) {
    line.thickness = length;
  }
  ++line.extensions;
  const int k = Slot(line.pointsWritten);
  const int oldCoord = line.ringCoord[k];
  const int oldPos = line.ringPos[k];
  line.lastStart = s;
  line.lastEnd = t;
  line.lastPos = p;
  line.idle = 0;
  if (line.extensions == 15) {
    line.anchorCoord = line.ringCoord[13];
    line.anchorPos = line.ringPos[13];
    line.anchorSet = 1;
  }
  int change = 0;
  bool changed = false;
  if (line.extensions >= 16) {
    SKVBStep dir;
    LineStep(oldCoord, oldPos, c, p, &dir);
    const int d = Slot(line.directionsWritten);
    if (line.directionsWritten > 16) {
      change = StepChange(dir, line.ringDir[d]);
      changed = true;
    }
    line.ringDir[d] = dir;
    ++line.directionsWritten;
  }
  line.ringCoord[k] = c;
  line.ringPos[k] = p;
  ++line.pointsWritten;
  if (!changed || change <= 640) return;

  // The segment has turned: find where its direction began to change.
  const int points = line.pointsWritten;
  const int dirs = line.directionsWritten;
  const SKVBStep reference = line.ringDir[Slot(dirs - 14)];
  int bendCoord = oldCoord;
  int bendPos = oldPos;
  SKVBStep bendDir = line.ringDir[Slot(dirs)];
  for (int m = 2; m <= 15; ++m) {
    if (StepChange(line.ringDir[Slot(dirs - 15 + m)], reference) > 64) {
      bendCoord = line.ringCoord[Slot(points - 16 + m)];
      bendPos = line.ringPos[Slot(points - 16 + m)];
      bendDir = line.ringDir[Slot(dirs - 16 + m)];
      break;
    }
  }
  if (line.extensions > 16) {
    const int qc = bendCoord + Scaled(int64_t(16) * bendDir.dx);
    const int qp = bendPos + Scaled(int64_t(16) * bendDir.dy);
    const POINT q = ToImage(orientation, qc, qp);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (!Light(bin, q.x + dx, q.y + dy)) return;
      }
    }
  }
  // Cut at the bend: the segment ends there, a new one goes on from it.
  ++line.idle;
  line.lastStart = line.lastEnd = bendCoord;
  line.lastPos = bendPos;
  SKVBDatamatrixLine next = NewLine(line.orientation, line.trackedEdge, bendCoord, bendCoord, bendPos);
  next.lastStart = s;
  next.lastEnd = t;
  next.lastPos = p;
  next.thickness = line.thickness;
  std::copy(std::begin(line.ringCoord), std::end(line.ringCoord), next.ringCoord);
  std::copy(std::begin(line.ringPos), std::end(line.ringPos), next.ringPos);
  std::copy(std::begin(line.ringDir), std::end(line.ringDir), next.ringDir);
  AppendActive(next);
}

// Whether the run (s, t) on scan line p continues the segment of the key:
// one that was extended on one of the last two scan lines when its last run
// overlaps this one and its tracked edge lies within 5; one that missed a
// scan line (and may bridge the gap) when the run lies within 2 of where
// the segment was heading.
bool CKVBDatamatrix::RunContinues(const SKVBLineKey& key, int trackedEdge, int s, int t, int p) {
  const int u = trackedEdge == 1 ? s : t;
  if (key.idle < 2 && p - key.lastPos < 3) {
    const int last = trackedEdge == 1 ? key.lastStart : key.lastEnd;
    return last >= u - 5 && last <= u + 5 && key.lastStart <= t && key.lastEnd >= s;
  }
  return key.idle >= 2 && key.idle < key.reach && p - key.lastPos <= key.reach &&
         key.bridgeable != 0 && std::abs(u - key.predicted) < 3;
}

int CKVBDatamatrix::MatchLine(int trackedEdge, int s, int t, int p) {
  const int u = trackedEdge == 1 ? s : t;
  // The first segment in list order that the run continues. Every segment
  // is filed under its current key's coordinate, which a continued segment
  // has within 5 of u.
  int i = -1;
  m_lineIndex.ForEachNear(u - 5, u + 5, [&](int candidate) {
    if ((i < 0 || candidate < i) &&
        RunContinues(m_keys[size_t(candidate)], trackedEdge, s, t, p)) {
      i = candidate;
    }
  });
  if (i >= 0 && m_keys[size_t(i)].idle >= 2) {
    // Bridge the gap: the part before it stays as a branch.
    ActiveLine(i).idle = m_keys[size_t(i)].idle;
    SKVBDatamatrixLine branch = ActiveLine(i);
    const int k = Slot(branch.pointsWritten + 1);
    branch.branch = 1;
    if (!AppendActive(branch)) return -1;
    SKVBDatamatrixLine& bridged = ActiveLine(i);
    for (int j = 0; j < kRing; ++j) {
      bridged.ringCoord[j] = bridged.ringCoord[k];
      bridged.ringPos[j] = bridged.ringPos[k];
      bridged.ringDir[j] = bridged.ringDir[k];
    }
    bridged.accepted = 0;
    SyncKey(i);
  }
  return i;
}

void CKVBDatamatrix::CloseLines(const CW3CRGrayMask& bin, int orientation) {
  const size_t count = m_order.size();
  size_t kept = 0;
  for (size_t i = 0; i < count; ++i) {
    if (m_keys[i].idle < 2) {
      m_order[kept] = m_order[i];
      m_keys[kept] = m_keys[i];
      ++kept;
      continue;
    }
    SKVBDatamatrixLine line = m_lines.GetItems()[m_order[i]];
    line.idle = m_keys[i].idle;
    m_freeSlots.push_back(m_order[i]);
    const int64_t t2 = Squared(line.thickness);
    const int64_t span2 =
        Squared(int64_t(line.lastPos) - line.firstPos) + Squared(int64_t(line.lastStart) - line.firstStart);
    bool keep;
    if (orientation == 0) {
      keep = line.thickness != 0 && span2 >= 49 * t2;
    } else {
      keep = line.lastPos - line.firstPos >= 5 && span2 > 16 * t2;
    }
    if (keep && AcceptSegment(bin, line)) Append(m_accepted, line);
  }
  m_order.resize(kept);
  m_keys.resize(kept);
}

bool CKVBDatamatrix::AcceptSegment(const CW3CRGrayMask& bin, SKVBDatamatrixLine& line) const {
  const int firstCoord = Tracked(line, line.firstStart, line.firstEnd);
  const int lastCoord = Tracked(line, line.lastStart, line.lastEnd);
  int c1 = firstCoord, p1 = line.firstPos, c2 = lastCoord, p2 = line.lastPos;
  if (line.anchorSet != 0 && line.extensions >= 33) {
    const int k = Slot(line.pointsWritten + 1);
    c1 = line.anchorCoord;
    p1 = line.anchorPos;
    c2 = line.ringCoord[k];
    p2 = line.ringPos[k];
  }
  const int mc = (c1 + c2) / 2;
  const int mp = (p1 + p2) / 2;
  const int t = line.thickness == 0 ? 2 : line.thickness;
  const int h = std::max(t / 2, 1);
  // Pixels across the segment, on its minus and plus side.
  auto lightAt = [&](int offset) {
    const POINT q = ToImage(line.orientation, mc + offset, mp);
    return Light(bin, q.x, q.y);
  };
  bool minusLight = lightAt(-h);
  bool plusLight = lightAt(h);
  // A start edge has its bar on the plus side, an end edge on the minus side.
  const bool barPlus = line.trackedEdge == 1;
  auto fits = [&] { return barPlus ? (minusLight && !plusLight) : (!minusLight && plusLight); };
  if (!fits()) {
    if (minusLight != barPlus) minusLight = lightAt(-t);
    if (plusLight == barPlus) plusLight = lightAt(t);
    if (!fits()) return false;
    line.thickness *= 2;
  }
  line.x1 = ToImage(line.orientation, firstCoord, line.firstPos).x;
  line.y1 = ToImage(line.orientation, firstCoord, line.firstPos).y;
  line.x2 = ToImage(line.orientation, lastCoord, line.lastPos).x;
  line.y2 = ToImage(line.orientation, lastCoord, line.lastPos).y;
  line.accepted = 1;
  return true;
}

void CKVBDatamatrix::PairLines(const CW3CRGrayMask& bin) {
  m_finders.SetSize(0);
  const int count = m_accepted.GetCount();
  const auto pairable = [](const SKVBDatamatrixLine& line) {
    return line.accepted != 0 && line.extensions >= 17;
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
        ExtractLineRuns(&bin, p1.x, p1.y, p2.x, p2.y, m_runs, nullptr);
        if (m_runs.GetCount() < 4) {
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
