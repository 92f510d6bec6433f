// The active edge segments of a Data Matrix scan filed by the coordinate
// along the scan line at which a run can continue them, so that a run looks
// at the few segments near it instead of the whole list. Items are filed in
// buckets of kBucket coordinates; a coordinate outside the line goes to the
// first or last bucket, so that no item is ever lost. A lookup may return
// items filed near the range as well, and an item filed twice twice: the
// caller tests each one exactly.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

class CKVBDatamatrixLineIndex {
 public:
  static constexpr int kBucket = 16;

  // Empties the index for a scan line of `length` coordinates.
  void Reset(int length);
  // Empties the index, keeping its line length.
  void Clear();
  void Add(int item, int coordinate) {
    const int b = Bucket(coordinate);
    m_entries.push_back(Entry{item, m_heads[std::size_t(b)]});
    m_heads[std::size_t(b)] = int32_t(m_entries.size() - 1);
  }
  // Calls visit(item) for every item filed under a coordinate in [lo, hi].
  template <typename Visit>
  void ForEachNear(int lo, int hi, Visit&& visit) const {
    const int last = Bucket(hi);
    for (int b = Bucket(lo); b <= last; ++b) {
      for (int e = m_heads[std::size_t(b)]; e >= 0; e = m_entries[std::size_t(e)].next) {
        visit(m_entries[std::size_t(e)].item);
      }
    }
  }

 private:
  struct Entry {
    int32_t item;
    int32_t next;  // the bucket's entry filed before this one, or -1
  };
  int Bucket(int coordinate) const {
    return std::clamp(coordinate / kBucket, 0, int(m_heads.size()) - 1);
  }

  std::vector<int32_t> m_heads{-1};
  std::vector<Entry> m_entries;
};
