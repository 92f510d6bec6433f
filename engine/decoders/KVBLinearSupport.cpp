#include "KVBLinearSupport.h"

#include <cstddef>

namespace {

// First index from `from` below `limit` and count - 1 whose run holds x
// (start(k) <= x <= start(k + 1)), moved on by one when its colour is not
// dark; -1 when there is none.
int FindRunHolding(const SKVBSegm* runs, int count, int from, int limit, int32_t x, int dark) {
  if (runs == nullptr || from < 0) {
    return -1;
  }
  const int end = limit < count - 1 ? limit : count - 1;
  for (int k = from; k < end; ++k) {
    if (runs[k].start <= x && x <= runs[k + 1].start) {
      return runs[k].dark == dark ? k : k + 1;
    }
  }
  return -1;
}

}  // namespace

const int32_t* BuildQuietStarts(const SKVBSegm* runs, int count, std::vector<int32_t>& table) {
  table.resize(std::size_t(count > 0 ? count : 0));
  int32_t next = count;
  for (int i = count - 1; i >= 0; --i) {
    if (runs[i].length < 0) {
      return nullptr;
    }
    if (i <= 1 || int64_t{runs[i - 1].length} >= 2 * int64_t{runs[i].length}) {
      next = i;
    }
    table[std::size_t(i)] = next;
  }
  return table.data();
}

int FindPreviousLineRun(const SKVBSegm* previous, int count, int limit, int32_t x, int dark) {
  return FindRunHolding(previous, count, 0, limit, x, dark);
}

int FindRunAt(const SKVBSegm* runs, int count, int from, int32_t x, int dark) {
  return FindRunHolding(runs, count, from, count, x, dark);
}
