// Where the entries of a list that grows along the scan (the series of the
// candidate list, the QR pass's finder candidates) may take hits: each list
// position is entered in the bands of rows its entry reaches, so that a
// scan-line hit is compared with the entries of its own band instead of the
// whole list, and the time of a scan grows with the hits rather than with
// hits times entries.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

class CKVBSerieIndex {
 public:
  // Forgets every position.
  void Clear();
  // Positions 0 .. GetCount() - 1 have been entered.
  int GetCount() const { return static_cast<int>(m_reach.size()); }
  // Enters position GetCount() for rows top .. bottom, or widens an entered
  // position's rows to include top .. bottom; a position beyond GetCount()
  // is refused.
  void Enter(int position, int64_t top, int64_t bottom);
  // Calls f(position) for every position entered for row y; a position may
  // come more than once, and in no particular order.
  template <class F>
  void ForEachAt(int64_t y, F&& f) const {
    for (int position : m_everywhere) {
      f(position);
    }
    const auto band = m_bands.find(BandOf(y));
    if (band != m_bands.end()) {
      for (int position : band->second) {
        f(position);
      }
    }
  }

 private:
  struct SReach {
    int64_t first;  // first and last band entered; first > last: everywhere
    int64_t last;
  };
  static int64_t BandOf(int64_t y);
  void EnterBands(int position, int64_t first, int64_t last);

  std::vector<SReach> m_reach;  // per position
  std::unordered_map<int64_t, std::vector<int>> m_bands;
  std::vector<int> m_everywhere;  // positions whose rows span too many bands
};
