// Exact-match searches over a decoder's pattern table. Table rows hold their
// module-bit word in a field `bits` and, where the table has one, their
// pair-sum word in a field `pairSums`.
#pragma once

#include <cstdint>

// First row in first .. last whose module bits equal word, else -1.
template <typename Row>
int FindRowByBits(uint32_t word, const Row* table, int first, int last) {
  if (table == nullptr) {
    return -1;
  }
  for (int row = first; row <= last; ++row) {
    if (table[row].bits == word) {
      return row;
    }
  }
  return -1;
}

// First row in first .. last whose pair-sum word equals word, else -1.
template <typename Row>
int FindRowByPairSums(uint32_t word, const Row* table, int first, int last) {
  if (table == nullptr) {
    return -1;
  }
  for (int row = first; row <= last; ++row) {
    if (table[row].pairSums == word) {
      return row;
    }
  }
  return -1;
}
