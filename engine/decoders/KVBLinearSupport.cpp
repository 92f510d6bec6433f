#include "KVBLinearSupport.h"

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

int FindPreviousLineRun(const SKVBSegm* previous, int count, int limit, int32_t x, int dark) {
  return FindRunHolding(previous, count, 0, limit, x, dark);
}

int FindRunAt(const SKVBSegm* runs, int count, int from, int32_t x, int dark) {
  return FindRunHolding(runs, count, from, count, x, dark);
}
