#include "CKVBDatamatrixEdgeTracker.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>

#include "CKVBDatamatrixRunReach.h"
#include "KVBDatamatrixScan.h"

namespace {

constexpr int kRing = 16;

// How far from a run's sweep coordinate a segment of the line before, and
// the place a segment that may bridge was heading, may lie for the run to
// continue it.
constexpr int kBackReach = 5;
constexpr int kBridgeReach = 2;

// The ring slot of a counter (counters may run below zero in the bend search).
int Slot(int counter) { return counter & (kRing - 1); }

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

int32_t Scaled(int64_t v) { return CKVB2dBarcode::Scaled(v); }

}  // namespace

namespace {

// StepBetween, inlined where a segment is extended.
__attribute__((always_inline)) inline SKVBStep Step32(int x0, int y0, int x1, int y1) {
  SKVBStep step;
  const int64_t dx64 = int64_t(x1) - x0, dy64 = int64_t(y1) - y0;
  // Points 16 scan lines apart that moved 16 or less along the line, the
  // common case of a tracked edge: 16 steps, and a division by 16 of a
  // multiple of 1024 is exact.
  if (dy64 == 16 && dx64 >= -16 && dx64 <= 16) return SKVBStep{int(dx64) * 64, 1024};
  if (std::llabs(dx64) >= (1 << 20) || std::llabs(dy64) >= (1 << 20)) {
    CKVB2dBarcode::LineStep(x0, y0, x1, y1, &step);
    return step;
  }
  const int dx = int(dx64), dy = int(dy64);
  const int adx = std::abs(dx), ady = std::abs(dy);
  const int n = adx >= 1 && adx > ady ? adx : ady;
  if (n == 0) return SKVBStep{};
  return SKVBStep{dx * 1024 / n, dy * 1024 / n};
}

}  // namespace

SKVBStep CKVBDatamatrixEdgeTracker::StepBetween(int x0, int y0, int x1, int y1) { return Step32(x0, y0, x1, y1); }

namespace {

// Whether the segment of the record, last extended on line lastPos and
// waiting `idle` lines on scan line p, may bridge its gap there.
bool MayBridge(const SKVBDatamatrixLine& line, int idle, int lastPos, int p) {
  const int reach = 3 * line.thickness;
  return line.branch == 0 && line.extensions >= 17 && idle < reach && p - lastPos <= reach;
}

// Where the segment of the record, waiting `idle` lines, would go on.
int Predicted(const SKVBDatamatrixLine& line, int idle) {
  const int k = Slot(line.pointsWritten + 1);
  return line.ringCoord[k] + Scaled(int64_t(idle + 16) * line.ringDir[k].dx);
}

}  // namespace

void CKVBDatamatrixEdgeTracker::Start(int orientation, int trackedEdge) {
  m_orientation = orientation;
  m_trackedEdge = trackedEdge;
  m_sign = trackedEdge == 1 ? 1 : -1;
  m_nextOrder = 0;
  m_lines.clear();
  m_keys.clear();
  m_freeSlots.clear();
  for (std::vector<SRef>* list :
       {&m_twoBack, &m_back, &m_now, &m_cutBack, &m_cutNow, &m_branches, &m_waiting, &m_bridging}) {
    list->clear();
  }
  m_accepted.clear();
}

void CKVBDatamatrixEdgeTracker::BeginLine(int p) {
  std::swap(m_twoBack, m_back);
  std::swap(m_back, m_now);
  m_now.clear();
  std::swap(m_cutBack, m_cutNow);
  m_cutNow.clear();
  m_branches.clear();
  // Segments that have waited two lines (last extended on the line before
  // last, or cut on the line before) are closed at the end of this line
  // unless a run bridges to them; those that may bridge are filed where
  // they were heading.
  m_waiting.clear();
  m_bridging.clear();
  const auto wait = [&](const SRef& r) {
    const SKey& key = m_keys[size_t(r.slot)];
    const int idle = p - key.restLine;
    if (key.order != r.order || idle != 2) return;
    m_waiting.push_back(r);
    const SKVBDatamatrixLine& line = m_lines[size_t(r.slot)];
    if (MayBridge(line, idle, key.lastPos, p)) {
      m_bridging.push_back(SRef{m_sign * Predicted(line, idle), r.slot, r.order});
    }
  };
  for (const SRef& r : m_twoBack) wait(r);
  for (const SRef& r : m_cutBack) wait(r);
  std::sort(m_bridging.begin(), m_bridging.end(),
            [](const SRef& a, const SRef& b) { return a.coord < b.coord; });
}

// Whether the run (s, t) on scan line p continues the segment of the key
// and record slot:
// one that was extended on one of the last two scan lines when its last run
// overlaps this one and its tracked edge lies within 5; one that missed a
// scan line (and may bridge the gap) when the run lies within 2 of where
// the segment was heading.
template <bool kStarts>
inline bool CKVBDatamatrixEdgeTracker::RunContinues(const SKey& key, int slot, int s, int t, int p) const {
  const int u = kStarts ? s : t;
  const int idle = p - key.restLine;
  if (idle < 2 && p - key.lastPos < 3) {
    const int last = kStarts ? key.lastStart : key.lastEnd;
    return last >= u - 5 && last <= u + 5 && key.lastStart <= t && key.lastEnd >= s;
  }
  if (idle < 2) return false;
  const SKVBDatamatrixLine& line = m_lines[size_t(slot)];
  return MayBridge(line, idle, key.lastPos, p) && std::abs(u - Predicted(line, idle)) < 3;
}

void CKVBDatamatrixEdgeTracker::Bridge(int segment, int p) {
  m_lines[size_t(segment)].idle = p - m_keys[size_t(segment)].restLine;
  const int slot = AppendActive();
  m_lines[size_t(slot)] = m_lines[size_t(segment)];
  m_lines[size_t(slot)].branch = 1;
  SyncKey(slot, p);
  m_branches.push_back(SRef{0, slot, m_keys[size_t(slot)].order});
  SKVBDatamatrixLine& bridged = m_lines[size_t(segment)];
  const int k = Slot(bridged.pointsWritten + 1);
  for (int j = 0; j < kRing; ++j) {
    bridged.ringCoord[j] = bridged.ringCoord[k];
    bridged.ringPos[j] = bridged.ringPos[k];
    bridged.ringDir[j] = bridged.ringDir[k];
  }
  bridged.accepted = 0;
}

template <bool kStarts>
inline int CKVBDatamatrixEdgeTracker::MatchLine(SSweep& sweep, int s, int t, int p) {
  const int c = kStarts ? s : -t;
  // The candidates: segments of the line before with their tracked edge
  // within 5, segments heading within 2, and the few cut on this line.
  // Runs come in increasing sweep order, so each sweep only moves on.
  int best = -1;
  int32_t bestOrder = INT32_MAX;
  const SKey* keys = m_keys.data();
  const auto consider = [&](const SRef& r) {
    const SKey& key = keys[r.slot];
    if (key.order == r.order && key.order < bestOrder && RunContinues<kStarts>(key, r.slot, s, t, p)) {
      best = r.slot;
      bestOrder = key.order;
    }
  };
  const auto pass = [&](const SRef*& from, const SRef* end, int reach) {
    const SRef* r = from;
    while (r != end && r->coord < c - reach) ++r;
    from = r;
    for (; r != end && r->coord <= c + reach; ++r) consider(*r);
  };
  pass(sweep.back, sweep.backEnd, kBackReach);
  pass(sweep.bridging, sweep.bridgingEnd, kBridgeReach);
  for (const SRef& r : m_cutNow) consider(r);

  if (best >= 0 && p - m_keys[size_t(best)].restLine >= 2) Bridge(best, p);
  return best;
}

inline void CKVBDatamatrixEdgeTracker::SyncKey(int slot, int p) {
  const SKVBDatamatrixLine& line = m_lines[size_t(slot)];
  SKey& key = m_keys[size_t(slot)];
  key.restLine = p - line.idle;
  key.lastPos = line.lastPos;
  key.lastStart = line.lastStart;
  key.lastEnd = line.lastEnd;
}

int CKVBDatamatrixEdgeTracker::AppendActive() {
  int slot;
  if (!m_freeSlots.empty()) {
    slot = m_freeSlots.back();
    m_freeSlots.pop_back();
  } else {
    m_lines.emplace_back();
    m_keys.emplace_back();
    slot = int(m_lines.size()) - 1;
  }
  m_keys[size_t(slot)].order = m_nextOrder++;
  return slot;
}

bool CKVBDatamatrixEdgeTracker::ExtendRecord(const CW3CRGrayMask& bin, SKVBDatamatrixLine& line, int length,
                                             int s, int t, int p, SKVBDatamatrixLine& next) {
  int oldCoord, oldPos;
  const bool turned = line.trackedEdge == 1 ? Extend<true>(line, length, s, t, p, oldCoord, oldPos)
                                            : Extend<false>(line, length, s, t, p, oldCoord, oldPos);
  return turned &&
         CutAtBend(bin, line, oldCoord, oldPos, s, t, p, next);
}

template <bool kStarts>
__attribute__((always_inline)) inline bool CKVBDatamatrixEdgeTracker::Extend(SKVBDatamatrixLine& line,
                                                                             int length, int s, int t, int p,
                                                                             int& oldCoord, int& oldPos) {
  const int c = kStarts ? s : t;
  if (length >= 2 && line.lastEnd - line.lastStart == length && line.extensions > 16 &&
      (line.thickness == 0 || line.thickness > length)) {
    line.thickness = length;
  }
  ++line.extensions;
  const int k = Slot(line.pointsWritten);
  oldCoord = line.ringCoord[k];
  oldPos = line.ringPos[k];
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
    const SKVBStep dir = Step32(oldCoord, oldPos, c, p);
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
  return changed && change > 640;
}

int CKVBDatamatrixEdgeTracker::CutSegment(const CW3CRGrayMask& bin, int segment, int oldCoord, int oldPos, int s,
                                          int t, int p) {
  if (!CutAtBend(bin, m_lines[size_t(segment)], oldCoord, oldPos, s, t, p, m_cutNext)) return -1;
  SyncKey(segment, p);
  // The cut segment waits at its bend; the run goes on in the new one.
  m_cutNow.push_back(SRef{0, segment, m_keys[size_t(segment)].order});
  const int slot = AppendActive();
  m_lines[size_t(slot)] = m_cutNext;
  SyncKey(slot, p);
  return slot;
}

template <bool kStarts>
__attribute__((always_inline)) inline void CKVBDatamatrixEdgeTracker::AddRun(
    SSweep& sweep, const CW3CRGrayMask& bin, int length, int s, int t, int p, bool opens) {
  const int c = kStarts ? s : -t;
  const int index = MatchLine<kStarts>(sweep, s, t, p);
  int slot = index;
  if (index < 0) {
    if (!opens) return;
    slot = AppendActive();
    SKVBDatamatrixLine& line = m_lines[size_t(slot)];
    line = SKVBDatamatrixLine{};
    line.firstStart = line.lastStart = s;
    line.firstEnd = line.lastEnd = t;
    line.firstPos = line.lastPos = p;
    line.orientation = m_orientation;
    line.trackedEdge = m_trackedEdge;
    SyncKey(slot, p);
  } else {
    SKVBDatamatrixLine& line = m_lines[size_t(index)];
    int oldCoord, oldPos;
    const bool turned = Extend<kStarts>(line, length, s, t, p, oldCoord, oldPos);
    const int cutSlot = turned ? CutSegment(bin, index, oldCoord, oldPos, s, t, p) : -1;
    if (cutSlot < 0) {
      // SyncKey for a segment extended by this run.
      SKey& key = m_keys[size_t(index)];
      key.restLine = p;
      key.lastPos = p;
      key.lastStart = s;
      key.lastEnd = t;
    } else {
      slot = cutSlot;
    }
  }
  m_now.push_back(SRef{c, slot, m_keys[size_t(slot)].order});
}

inline int CKVBDatamatrixEdgeTracker::FirstReachable(const SSweep& sweep) const {
  if (!m_cutNow.empty()) return INT_MIN;
  int from = INT_MAX;
  if (sweep.back != sweep.backEnd) from = sweep.back->coord - kBackReach;
  if (sweep.bridging != sweep.bridgingEnd) from = std::min(from, sweep.bridging->coord - kBridgeReach);
  return from;
}

template <bool kStarts>
__attribute__((always_inline)) inline void CKVBDatamatrixEdgeTracker::ScanRuns(
    const CW3CRGrayMask& bin, std::span<const int32_t> runs, const uint8_t* opens, int n, int p) {
  SSweep sweep{m_back.data(), m_back.data() + m_back.size(), m_bridging.data(),
               m_bridging.data() + m_bridging.size()};
  constexpr uint8_t kOpens = kStarts ? CKVBDatamatrixRunReach::kStartEdges : CKVBDatamatrixRunReach::kEndEdges;
  // A run before the first segment within reach that may not open changes
  // nothing: it is passed over without a look at the segments.
  int reachable = FirstReachable(sweep);
  const int32_t* ints = runs.data();
  // Runs read backward are passed as the light pixel before the run (or -1)
  // and its last dark one.
  const size_t from = kStarts ? kvb_dm_scan::FirstForwardRun(runs) : kvb_dm_scan::FirstBackwardRunEnd(runs, n);
  const size_t to = kStarts ? runs.size() : 0;
  for (size_t j = from; j != to;) {
    // The place of the run among the ints, then its sweep coordinate.
    const size_t k = kStarts ? j : j - 2;
    if ((kStarts ? ints[k] : 1 - ints[k + 1]) < reachable && (opens[k / 2] & kOpens) == 0) {
      j = kStarts ? j + 2 : j - 2;
      continue;
    }
    j = kStarts ? j + 2 : j - 2;
    const int first = ints[k], end = ints[k + 1];
    AddRun<kStarts>(sweep, bin, end - first, kStarts ? first : first - 1, kStarts ? end : end - 1, p,
                    (opens[k / 2] & kOpens) != 0);
    reachable = FirstReachable(sweep);
  }
}

void CKVBDatamatrixEdgeTracker::ScanLine(const CW3CRGrayMask& bin, std::span<const int32_t> runs,
                                         const uint8_t* opens, int n, int p) {
  if (m_back.empty() && m_now.empty() && m_cutNow.empty()) {
    // No segment was opened or extended on the last two lines, nor cut on
    // the last: none waits or may be continued on this one, and the line
    // begins with every list empty.
    for (std::vector<SRef>* list : {&m_twoBack, &m_cutBack, &m_branches, &m_waiting, &m_bridging}) {
      list->clear();
    }
  } else {
    BeginLine(p);
  }
  if (m_trackedEdge == 1) {
    ScanRuns<true>(bin, runs, opens, n, p);
  } else {
    ScanRuns<false>(bin, runs, opens, n, p);
  }
  EndLine(bin, p);
}

void CKVBDatamatrixEdgeTracker::EndLine(const CW3CRGrayMask& bin, int p) {
  // Segments that have waited two lines: those found waiting when the line
  // began that no run bridged to, and this line's branches; closed in list
  // order.
  if (m_waiting.empty() && m_branches.empty()) return;
  m_closing.clear();
  const auto collect = [&](const SRef& r) {
    const SKey& key = m_keys[size_t(r.slot)];
    if (key.order == r.order && p - key.restLine >= 2) m_closing.push_back(r);
  };
  for (const SRef& r : m_waiting) collect(r);
  for (const SRef& r : m_branches) collect(r);
  std::sort(m_closing.begin(), m_closing.end(),
            [](const SRef& a, const SRef& b) { return a.order < b.order; });
  int32_t closed = -1;
  for (const SRef& r : m_closing) {
    if (r.order == closed) continue;
    closed = r.order;
    SKey& key = m_keys[size_t(r.slot)];
    const SKVBDatamatrixLine& record = m_lines[size_t(r.slot)];
    const int idle = p - key.restLine;
    key.order = -1;
    m_freeSlots.push_back(r.slot);
    const int64_t t2 = Squared(record.thickness);
    const int64_t span2 = Squared(int64_t(record.lastPos) - record.firstPos) +
                          Squared(int64_t(record.lastStart) - record.firstStart);
    bool keep;
    if (m_orientation == 0) {
      keep = record.thickness != 0 && span2 >= 49 * t2;
    } else {
      keep = record.lastPos - record.firstPos >= 5 && span2 > 16 * t2;
    }
    // Only segments that can be paired into an L are tested and kept.
    if (!keep || record.extensions < kPairableExtensions) continue;
    SKVBDatamatrixLine line = record;
    line.idle = idle;
    if (AcceptSegment(bin, line)) m_accepted.push_back(line);
  }
}

bool CKVBDatamatrixEdgeTracker::CutAtBend(const CW3CRGrayMask& bin, SKVBDatamatrixLine& line, int oldCoord,
                                          int oldPos, int s, int t, int p, SKVBDatamatrixLine& next) {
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
    const POINT q = ToImage(line.orientation, qc, qp);
    for (int dy = -1; dy <= 1; ++dy) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (!Light(bin, q.x + dx, q.y + dy)) return false;
      }
    }
  }
  // Cut at the bend: the segment ends there, a new one goes on from it.
  ++line.idle;
  line.lastStart = line.lastEnd = bendCoord;
  line.lastPos = bendPos;
  next = NewLine(line.orientation, line.trackedEdge, bendCoord, bendCoord, bendPos);
  next.lastStart = s;
  next.lastEnd = t;
  next.lastPos = p;
  next.thickness = line.thickness;
  std::copy(std::begin(line.ringCoord), std::end(line.ringCoord), next.ringCoord);
  std::copy(std::begin(line.ringPos), std::end(line.ringPos), next.ringPos);
  std::copy(std::begin(line.ringDir), std::end(line.ringDir), next.ringDir);
  return true;
}

bool CKVBDatamatrixEdgeTracker::AcceptSegment(const CW3CRGrayMask& bin, SKVBDatamatrixLine& line) {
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
