#include "CKVBLineEndIndex.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace {

constexpr int kCellShift = 5;  // cells of 32 x 32 pixels

int64_t CellOf(int64_t v) { return v >> kCellShift; }

}  // namespace

void CKVBLineEndIndex::Clear() { m_ends.clear(); }

void CKVBLineEndIndex::Enter(int line, POINT first, POINT last) {
  for (const POINT& p : {first, last}) {
    m_ends.push_back({CellOf(p.y), CellOf(p.x), p, line});
  }
}

void CKVBLineEndIndex::Finish() {
  std::sort(m_ends.begin(), m_ends.end(), [](const SEnd& a, const SEnd& b) {
    return std::tie(a.cellY, a.cellX, a.line) < std::tie(b.cellY, b.cellX, b.line);
  });
}

void CKVBLineEndIndex::LinesNear(POINT p, POINT q, int reach, int after,
                                 std::vector<int>& out) const {
  out.clear();
  if (reach < 0) {
    return;
  }
  Collect(p, reach, after, out);
  Collect(q, reach, after, out);
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

void CKVBLineEndIndex::Collect(POINT p, int reach, int after, std::vector<int>& out) const {
  const auto near = [&](const SEnd& e) {
    return e.line > after && std::llabs(int64_t{e.point.x} - p.x) <= reach &&
           std::llabs(int64_t{e.point.y} - p.y) <= reach;
  };
  const int64_t x0 = CellOf(int64_t{p.x} - reach);
  const int64_t x1 = CellOf(int64_t{p.x} + reach);
  const int64_t y0 = CellOf(int64_t{p.y} - reach);
  const int64_t y1 = CellOf(int64_t{p.y} + reach);
  // A reach over more cells than there are ends: every end is looked at.
  if ((x1 - x0 + 1) * (y1 - y0 + 1) > int64_t(m_ends.size())) {
    for (const SEnd& e : m_ends) {
      if (near(e)) out.push_back(e.line);
    }
    return;
  }
  const auto before = [](const SEnd& e, std::pair<int64_t, int64_t> cell) {
    return std::tie(e.cellY, e.cellX) < std::tie(cell.first, cell.second);
  };
  for (int64_t y = y0; y <= y1; ++y) {
    auto e = std::lower_bound(m_ends.begin(), m_ends.end(), std::pair{y, x0}, before);
    for (; e != m_ends.end() && e->cellY == y && e->cellX <= x1; ++e) {
      if (near(*e)) out.push_back(e->line);
    }
  }
}
