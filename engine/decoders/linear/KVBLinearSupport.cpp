#include "KVBLinearSupport.h"

#include <algorithm>
#include <cstddef>
#include <type_traits>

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

SKVBStartPlaces BuildStartPlaces(const SKVBSegm* runs, int count, std::vector<int32_t>& storage) {
  const std::size_t n = std::size_t(count > 0 ? count : 0);
  if (storage.size() < 3 * n) {
    storage.resize(3 * n);
  }
  int32_t* quiet = storage.data();
  int32_t* zone = quiet + n;
  int32_t* wide = zone + n;
  // The walk goes back from the end; each table keeps the last index found.
  // The lengths are taken as unsigned 32-bit numbers, in which every product
  // below is exact while each length lies below 2^27; or-ed together they
  // tell afterwards whether each did (a negative one did not).
  uint32_t lengths = 0;
  int32_t nextQuiet = count;
  int32_t nextZone = count;
  int32_t nextWide = count;
  uint32_t after = 0;  // the length of run i + 1
  // Runs from count - 3 on leave too few behind them for a zone: the walk
  // over them leaves the zone table alone, the one over the rest asks for
  // it without a branch.
  const auto walk = [&](int from, int to, auto withZone) {
    for (int i = from; i >= to; --i) {
      const uint32_t before = uint32_t(runs[i - 1].length);
      const uint32_t bar = uint32_t(runs[i].length);
      lengths |= bar;
      nextQuiet = before >= 2 * bar ? i : nextQuiet;
      nextWide = before >= 7 * bar ? i : nextWide;
      if constexpr (decltype(withZone)::value) {
        const bool zoneHere = (runs[i - 1].dark == 0) & (before > 2 * (bar + after));
        nextZone = zoneHere ? i : nextZone;
      }
      quiet[i] = nextQuiet;
      zone[i] = nextZone;
      wide[i] = nextWide;
      after = bar;
    }
  };
  const int lastZone = count - 4;
  walk(count - 1, std::max(lastZone + 1, 2), std::false_type{});
  walk(std::min(lastZone, count - 1), 2, std::true_type{});
  for (int i = count < 2 ? count - 1 : 1; i >= 0; --i) {
    lengths |= uint32_t(runs[i].length);
    quiet[i] = i;
    zone[i] = i;
    wide[i] = i;
  }
  if (lengths >= (1u << 27)) {
    return {};
  }
  return {quiet, zone, wide};
}

int FindPreviousLineRun(const SKVBSegm* previous, int count, int limit, int32_t x, int dark) {
  return FindRunHolding(previous, count, 0, limit, x, dark);
}

int FindRunAt(const SKVBSegm* runs, int count, int from, int32_t x, int dark) {
  return FindRunHolding(runs, count, from, count, x, dark);
}
