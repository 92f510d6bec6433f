#include "CKVBQrFinderIndex.h"

#include <algorithm>
#include <bit>

#include "CKVBQrCode.h"

namespace {

// The reach of a finder box of size s is s x kReachModules / kFinderModules:
// twice the 170 modules between the corner and leg centres of the largest
// symbol, for a box of at least the finder's 7 modules, so that perspective
// and blur that make one finder look smaller than the modules between them
// keep the pair.
constexpr int64_t kReachModules = 2 * 170;
constexpr int64_t kFinderModules = 7;
// No picture is nearly this large; the cap keeps squared distances within
// 64 bits.
constexpr int64_t kMaxReach = int64_t(1) << 30;
constexpr int kCellShift = 5;  // cells of the box indexes: 32 x 32 pixels

// The larger side of the box; 0 for an empty box.
int64_t SizeOf(const CKVBSerie& s) {
  return std::max<int64_t>({int64_t(s.m_xMax) - s.m_xMin, int64_t(s.m_yMax) - s.m_yMin, 0});
}

int64_t ReachOf(int64_t size) { return std::min(size * kReachModules / kFinderModules, kMaxReach); }

int SizeClassOf(int64_t size) { return size < 1 ? 0 : int(std::bit_width(uint64_t(size))) - 1; }

struct SBox {
  int64_t left, top, right, bottom;
};

SBox BoxOf(const CKVBSerie& s) {
  return SBox{std::min<int64_t>(s.m_xMin, s.m_xMax), std::min<int64_t>(s.m_yMin, s.m_yMax),
              std::max<int64_t>(s.m_xMin, s.m_xMax), std::max<int64_t>(s.m_yMin, s.m_yMax)};
}

bool BoxesMeet(const SBox& a, const SBox& b) {
  return a.left <= b.right && b.left <= a.right && a.top <= b.bottom && b.top <= a.bottom;
}

int64_t Width(const SBox& box) { return box.right - box.left; }
int64_t Height(const SBox& box) { return box.bottom - box.top; }

// Whether box x looks like a finder of the same symbol as boxes a and b: it
// is about square (its shorter side at least two thirds of its longer), and
// its longer side is at most half as long again as the longer of theirs and
// at least two thirds of the shorter of theirs. Boxes of data modules that
// the finder checks let through are seldom all that.
bool LooksAlike(const SBox& x, const SBox& a, const SBox& b) {
  const int64_t side = std::max(Width(x), Height(x));
  const int64_t sideA = std::max(Width(a), Height(a));
  const int64_t sideB = std::max(Width(b), Height(b));
  return 3 * std::min(Width(x), Height(x)) >= 2 * side && 2 * side <= 3 * std::max(sideA, sideB) &&
         3 * side >= 2 * std::min(sideA, sideB);
}

// Whether the line from p to q meets the box, bounds included: it does
// unless the box lies beside the line's own box, or wholly on one side of
// the line.
bool LineMeetsBox(POINT p, POINT q, const SBox& box) {
  if (std::max(p.x, q.x) < box.left || std::min(p.x, q.x) > box.right ||
      std::max(p.y, q.y) < box.top || std::min(p.y, q.y) > box.bottom) {
    return false;
  }
  const int64_t dx = int64_t(q.x) - p.x;
  const int64_t dy = int64_t(q.y) - p.y;
  bool before = false;
  bool after = false;
  for (const int64_t x : {box.left, box.right}) {
    for (const int64_t y : {box.top, box.bottom}) {
      const int64_t side = dx * (y - p.y) - dy * (x - p.x);
      before = before || side <= 0;
      after = after || side >= 0;
    }
  }
  return before && after;
}

}  // namespace

CKVBQrFinderIndex::SSizeClass::SSizeClass(int sizeClass)
    : centres(sizeClass + kCellShift + 1, sizeClass + kCellShift + 1) {}

POINT CKVBQrFinderIndex::Centre(const CKVBSerie& s) {
  return POINT{(s.m_xMin + s.m_xMax) / 2, (s.m_yMin + s.m_yMax) / 2};
}

bool CKVBQrFinderIndex::IsWithinReach(const CKVBSerie& a, const CKVBSerie& b) {
  const POINT ca = Centre(a);
  const POINT cb = Centre(b);
  const int64_t reach = ReachOf(std::max(SizeOf(a), SizeOf(b)));
  const int64_t dx = int64_t(cb.x) - ca.x;
  const int64_t dy = int64_t(cb.y) - ca.y;
  if (dx > reach || -dx > reach || dy > reach || -dy > reach) {
    return false;
  }
  return dx * dx + dy * dy <= reach * reach;
}

bool CKVBQrFinderIndex::HoldsInWidenedBox(const CKVBSerie& s, POINT p) {
  const int hw = (s.m_xMax - s.m_xMin) / 2;
  const int hh = (s.m_yMax - s.m_yMin) / 2;
  return p.x >= int64_t(s.m_xMin) - hw && p.x <= int64_t(s.m_xMax) + hw &&
         p.y >= int64_t(s.m_yMin) - hh && p.y <= int64_t(s.m_yMax) + hh;
}

void CKVBQrFinderIndex::Build(const CWObjArray<CKVBSerie>& candidates) {
  m_entries.clear();
  m_entryOf.assign(size_t(std::max(candidates.GetCount(), 0)), -1);
  m_entryOfSerie.clear();
  m_sizeClasses.clear();
  m_boxes.Clear();
  m_widened.Clear();
  for (int position = 0; position < candidates.GetCount(); ++position) {
    const CKVBSerie* s = candidates.GetAt(position);
    if (s == nullptr || s->m_type != KVB_QR_TYPE) {
      continue;
    }
    const int entry = int(m_entries.size());
    const int sizeClass = SizeClassOf(SizeOf(*s));
    m_entries.push_back(SEntry{position, s, Centre(*s), sizeClass, false});
    m_entryOf[size_t(position)] = entry;
    m_entryOfSerie.emplace(s, entry);
    while (int(m_sizeClasses.size()) <= sizeClass) {
      m_sizeClasses.emplace_back(int(m_sizeClasses.size()));
    }
    SSizeClass& members = m_sizeClasses[size_t(sizeClass)];
    const POINT c = m_entries.back().centre;
    members.centres.Enter(int(members.entries.size()), c.y, c.y, c.x, c.x);
    members.entries.push_back(entry);
    const SBox box = BoxOf(*s);
    m_boxes.Enter(entry, box.top, box.bottom, box.left, box.right);
    const int64_t hw = (s->m_xMax - s->m_xMin) / 2;
    const int64_t hh = (s->m_yMax - s->m_yMin) / 2;
    m_widened.Enter(entry, s->m_yMin - hh, s->m_yMax + hh, s->m_xMin - hw, s->m_xMax + hw);
  }
}

int CKVBQrFinderIndex::EntryOf(int position) const {
  return position >= 0 && position < int(m_entryOf.size()) ? m_entryOf[size_t(position)] : -1;
}

void CKVBQrFinderIndex::MarkUsed(const CKVBSerie* finder) {
  const auto at = m_entryOfSerie.find(finder);
  if (at != m_entryOfSerie.end()) {
    m_entries[size_t(at->second)].used = true;
  }
}

bool CKVBQrFinderIndex::IsUsed(const CKVBSerie* finder) const {
  const auto at = m_entryOfSerie.find(finder);
  return at != m_entryOfSerie.end() && m_entries[size_t(at->second)].used;
}

void CKVBQrFinderIndex::Partners(int position, std::vector<int>& partners) const {
  partners.clear();
  const int first = EntryOf(position);
  if (first < 0) {
    return;
  }
  const SEntry& a = m_entries[size_t(first)];
  const int64_t size = SizeOf(*a.serie);
  for (size_t sizeClass = 0; sizeClass < m_sizeClasses.size(); ++sizeClass) {
    const SSizeClass& members = m_sizeClasses[sizeClass];
    const auto consider = [&](int member) {
      const int entry = members.entries[size_t(member)];
      const SEntry& b = m_entries[size_t(entry)];
      if (entry > first && !b.used && IsWithinReach(*a.serie, *b.serie)) {
        partners.push_back(b.position);
      }
    };
    // Every member of the class is within this reach of the class's
    // largest box.
    const int64_t largest = (int64_t(1) << (sizeClass + 1)) - 1;
    const int64_t reach = ReachOf(std::max(size, largest));
    if (!members.centres.ForEachIn(a.centre.y - reach, a.centre.y + reach, a.centre.x - reach,
                                   a.centre.x + reach, consider)) {
      for (int member = 0; member < int(members.entries.size()); ++member) {
        consider(member);
      }
    }
  }
  std::sort(partners.begin(), partners.end());
  partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
}

bool CKVBQrFinderIndex::HasFinderBetween(int a, int b) const {
  const int ea = EntryOf(a);
  const int eb = EntryOf(b);
  if (ea < 0 || eb < 0) {
    return false;
  }
  const POINT p = m_entries[size_t(ea)].centre;
  const POINT q = m_entries[size_t(eb)].centre;
  const SBox boxA = BoxOf(*m_entries[size_t(ea)].serie);
  const SBox boxB = BoxOf(*m_entries[size_t(eb)].serie);
  bool between = false;
  const auto consider = [&](int entry) {
    if (between || entry == ea || entry == eb) {
      return;
    }
    const SBox box = BoxOf(*m_entries[size_t(entry)].serie);
    between = LooksAlike(box, boxA, boxB) && LineMeetsBox(p, q, box) && !BoxesMeet(box, boxA) &&
              !BoxesMeet(box, boxB);
  };
  // The cells of the line, one band of cell rows after the other: the
  // columns the line crosses from the row above the band to the row below
  // it (a box that the line meets between two rows holds both), widened by
  // a column for the truncated division.
  const int64_t top = std::min(p.y, q.y);
  const int64_t bottom = std::max(p.y, q.y);
  const int64_t left = std::min(p.x, q.x);
  const int64_t right = std::max(p.x, q.x);
  for (int64_t y = top; y <= bottom && !between;) {
    const int64_t bandEnd = std::min(bottom, ((y >> kCellShift) << kCellShift) + (1 << kCellShift) - 1);
    int64_t from = left;
    int64_t to = right;
    if (p.y != q.y) {
      const int64_t dx = int64_t(q.x) - p.x;
      const int64_t dy = int64_t(q.y) - p.y;
      const int64_t x0 = p.x + (y - 1 - p.y) * dx / dy;
      const int64_t x1 = p.x + (bandEnd + 1 - p.y) * dx / dy;
      from = std::max(left, std::min(x0, x1) - 1);
      to = std::min(right, std::max(x0, x1) + 1);
    }
    m_boxes.ForEachAt(y, consider, from, to);
    y = bandEnd + 1;
  }
  return between;
}

int CKVBQrFinderIndex::ThirdsAt(const POINT* points, int count, int a, int b,
                                 std::vector<int>& thirds) const {
  thirds.clear();
  int compared = 0;
  const int ea = EntryOf(a);
  const int eb = EntryOf(b);
  for (int i = 0; i < count; ++i) {
    const POINT p = points[i];
    m_widened.ForEachAt(
        p.y,
        [&](int entry) {
          const SEntry& c = m_entries[size_t(entry)];
          ++compared;
          if (entry != ea && entry != eb && HoldsInWidenedBox(*c.serie, p)) {
            thirds.push_back(c.position);
          }
        },
        p.x, p.x);
  }
  std::sort(thirds.begin(), thirds.end());
  thirds.erase(std::unique(thirds.begin(), thirds.end()), thirds.end());
  return compared;
}
