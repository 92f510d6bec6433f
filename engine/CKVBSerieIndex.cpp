#include "CKVBSerieIndex.h"

#include <algorithm>

namespace {

constexpr int kBandShift = 5;         // bands of 32 rows
constexpr int64_t kMaxBands = 4096;   // beyond: checked with every hit

}  // namespace

void CKVBSerieIndex::Clear() {
  m_reach.clear();
  m_bands.clear();
  m_everywhere.clear();
}

int64_t CKVBSerieIndex::BandOf(int64_t y) { return y >> kBandShift; }

void CKVBSerieIndex::Enter(int position, int64_t top, int64_t bottom) {
  if (position < 0 || position > GetCount()) {
    return;
  }
  int64_t first = BandOf(std::min(top, bottom));
  int64_t last = BandOf(std::max(top, bottom));
  if (position == GetCount()) {
    m_reach.push_back({1, 0});
    if (last - first >= kMaxBands) {
      m_everywhere.push_back(position);
      return;
    }
    m_reach.back() = {first, last};
    EnterBands(position, first, last);
    return;
  }
  SReach& reach = m_reach[size_t(position)];
  if (reach.first > reach.last) {
    return;
  }
  first = std::min(first, reach.first);
  last = std::max(last, reach.last);
  if (last - first >= kMaxBands) {
    reach = {1, 0};
    m_everywhere.push_back(position);
    return;
  }
  // Only the bands not entered yet.
  EnterBands(position, first, reach.first - 1);
  EnterBands(position, reach.last + 1, last);
  reach = {first, last};
}

void CKVBSerieIndex::EnterBands(int position, int64_t first, int64_t last) {
  for (int64_t band = first; band <= last; ++band) {
    m_bands[band].push_back(position);
  }
}
