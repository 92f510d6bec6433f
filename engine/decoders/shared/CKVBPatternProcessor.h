// Base of every decoder that reads the run list of a scan line: the
// decoder's result series and the flag that says whether its last line call
// read a symbol. Each decoder adds its own line operation, named Process,
// which also takes the scan line's row.
//
// A line operation reads runs[0 .. count - 1] from index start, returns 1
// when it read a symbol (the series then holds it) and 0 otherwise, and
// writes into *next the run index from which the caller goes on (the caller
// adds 1), so that a failed search reports the end of the line. What a
// line operation gives depends only on the line (its runs, the previous
// line's runs, its row) and start, never on what earlier lines left in the
// decoder: the linear scan hands over the hits of a line whose runs repeat
// the lines before it without calling the decoders again.
#pragma once

#include <bit>
#include <cstdint>

#include "CKVBSerie.h"
#include "CWDynArray.h"
#include "KVBModuleReadings.h"
#include "SKVBScanLine.h"
#include "SKVBSegm.h"

// The rows of a pattern table (at most 128, bits in a field `bits`) by
// module: at each bit position below `modules`, the rows whose module there
// is dark and those whose module is light, so that a search drops the rows
// a resampling contradicts a module at a time instead of row by row.
struct SKVBRowSets {
  static constexpr int kMaxRows = 128;
  static constexpr int kMaxModules = 32;
  int rows = 0;
  int modules = 0;
  uint64_t dark[kMaxModules][2] = {};
  uint64_t light[kMaxModules][2] = {};
};

template <typename Row>
constexpr SKVBRowSets MakeRowSets(const Row* table, int rows, int modules) {
  SKVBRowSets sets;
  if (table == nullptr || rows < 0 || rows > SKVBRowSets::kMaxRows || modules < 1 ||
      modules > SKVBRowSets::kMaxModules) {
    return sets;
  }
  for (int row = 0; row < rows; ++row) {
    for (int bit = 0; bit < modules; ++bit) {
      uint64_t(&set)[2] = ((table[row].bits >> bit) & 1u) != 0 ? sets.dark[bit] : sets.light[bit];
      set[row / 64] |= uint64_t{1} << (row % 64);
    }
  }
  sets.rows = rows;
  sets.modules = modules;
  return sets;
}

class CKVBPatternProcessor {
 public:
  CKVBPatternProcessor() = default;
  CKVBPatternProcessor(const CKVBPatternProcessor&) = delete;
  CKVBPatternProcessor& operator=(const CKVBPatternProcessor&) = delete;
  virtual ~CKVBPatternProcessor() = default;

  // Reads nothing: clears the found flag and returns 0.
  virtual int Process(const SKVBSegm* runs, int count, int start, int* next);
  // The series of the last line call while it found a symbol, else null.
  virtual CKVBSerie* GetSerie();
  // The linear scan's call: a decoder hands the line to its own line
  // operation with the arguments that operation takes. The base reads
  // nothing, like Process.
  virtual int ProcessLine(const SKVBScanLine& line, int start, int* next);

  // Best match of resampled module values in rows first .. last of a table
  // whose rows hold their module bits in a field `bits`: the row with the
  // smallest non-negative distance, the first of equals. A later row at the
  // best distance found so far becomes the second-best row (a still better
  // row after it does not clear it). -1 when no row matches or first > last;
  // *second (when given) receives the second-best row or -1.
  template <typename Row>
  static int FindBestRow(const int* values, int modules, const Row* table, int first, int last,
                         int* second);
  // FindBestRow over the rows of `table` that sets (made from it for the
  // same module count) leaves open: the same row and second-best row.
  template <typename Row>
  static int FindBestRow(const int* values, int modules, const Row* table,
                         const SKVBRowSets& sets, int first, int last, int* second);
  // The rows first .. last of sets that the prepared values contradict in no
  // module, as two 64-row words.
  static void OpenRows(const SKVBRowSets& sets, uint32_t notDark, uint32_t notLight, int first,
                       int last, uint64_t open[2]);

 private:
  // The best row of a search in row order: the first row of the smallest
  // non-negative distance, and the last later row at the best distance seen
  // when it came.
  struct SBestRow {
    int row = -1;
    int distance = 0;
    int tied = -1;
    void Offer(int candidate, int candidateDistance) {
      if (candidateDistance < 0) {
        return;
      }
      if (row < 0 || candidateDistance < distance) {
        row = candidate;
        distance = candidateDistance;
      } else if (candidateDistance == distance) {
        tied = candidate;
      }
    }
  };

 protected:
  // Empties a list of read items; one already empty, as most are at a line
  // call, is left alone.
  template <typename T>
  static void Empty(CWDynArray<T>& list) {
    if (list.GetSize() != 0) {
      list.SetSize(0);
    }
  }
  // The start of a line call: the found flag cleared and `next` made to
  // point somewhere (at `spare` when the caller gave none); false for a
  // null run list, in which the call reads nothing. With `items`, the list
  // of read items emptied too.
  bool StartLineCall(const SKVBSegm* runs, int*& next, int& spare) {
    m_found = 0;
    if (runs == nullptr) {
      return false;
    }
    if (next == nullptr) {
      next = &spare;
    }
    return true;
  }
  template <typename Item>
  bool StartLineCall(const SKVBSegm* runs, int*& next, int& spare, CWDynArray<Item>& items) {
    if (!StartLineCall(runs, next, spare)) {
      return false;
    }
    Empty(items);
    return true;
  }
  // The line operation of a decoder that reads a symbol from its start
  // guard: from a start of 1 or more, the guard findGuard() finds, read by
  // read(guard, next), which fills `items`. Behind a guard whose symbol is
  // refused the caller goes on inside the symbol, where another guard may
  // start, with the items emptied.
  template <typename Item, typename FindGuard, typename Read>
  int ReadFromStartGuard(const SKVBSegm* runs, int count, int start, int* next,
                         CWDynArray<Item>& items, FindGuard&& findGuard, Read&& read) {
    int spare = 0;
    if (!StartLineCall(runs, next, spare, items)) {
      return 0;
    }
    if (start < 1) {
      *next = start;
      return 0;
    }
    const int guard = findGuard();
    if (guard < 0) {
      *next = start > count ? start : count;
      return 0;
    }
    if (read(guard, next) == 0) {
      items.SetSize(0);
      *next = guard + 3;
      return 0;
    }
    m_found = 1;
    return 1;
  }
  // Sets the line's tables of start places (SKVBStartPlaces) for the line
  // call f() of the scan, and clears them behind the call.
  template <typename Call>
  int WithQuietStarts(const SKVBScanLine& line, Call&& call) {
    m_starts = line.starts;
    const int found = call();
    m_starts = {};
    return found;
  }
  // The first index from i (below count) where a start search may find a
  // start of the kind, by the line's table: i itself without one, count
  // when none is left. NextQuietStart serves searches that ask for a
  // light run before the first bar at least twice as long as that bar (or
  // for i <= 1), NextZoneStart those that ask for HasStartQuietZone, and
  // NextWideQuietStart those that ask for at least seven times the bar.
  int NextQuietStart(int i, int count) const {
    return NextStartPlace(m_starts.quiet, i, count);
  }
  int NextZoneStart(int i, int count) const { return NextStartPlace(m_starts.zone, i, count); }
  int NextWideQuietStart(int i, int count) const {
    return NextStartPlace(m_starts.wide, i, count);
  }

  // Fills the series with the symbol read on row `row` from xMin to xMax:
  // one record per read item, the inner items (all but the first and the
  // last, the start and stop patterns) first, and their characters
  // charOf(item) as the text. Sets found unless the series cannot get its
  // memory.
  template <typename Item, typename CharOf>
  void FillSerieFromInnerItems(uint32_t type, const char16_t* name, int row, int32_t xMin,
                               int32_t xMax, const Item* items, int count, CharOf charOf);

  CKVBSerie m_serie;
  int32_t m_found = 0;
  SKVBStartPlaces m_starts;  // during a line call of the scan
};

template <typename Row>
int CKVBPatternProcessor::FindBestRow(const int* values, int modules, const Row* table,
                                      int first, int last, int* second) {
  SBestRow found;
  if (table != nullptr) {
    const SKVBModuleMatch match = PrepareModuleMatch(values, modules);
    for (int row = first; row <= last; ++row) {
      const int distance = MatchPreparedBits(match, table[row].bits);
      found.Offer(row, distance);
    }
  }
  if (second != nullptr) {
    *second = found.tied;
  }
  return found.row;
}

inline void CKVBPatternProcessor::OpenRows(const SKVBRowSets& sets, uint32_t notDark,
                                           uint32_t notLight, int first, int last,
                                           uint64_t open[2]) {
  open[0] = 0;
  open[1] = 0;
  first = first < 0 ? 0 : first;
  last = last < sets.rows ? last : sets.rows - 1;
  for (int w = 0; w < 2 && first <= last; ++w) {
    // The rows first .. last within word w.
    const int low = first > 64 * w ? first - 64 * w : 0;
    const int high = last < 64 * w + 63 ? last - 64 * w : 63;
    if (low <= high) {
      open[w] = (~uint64_t{0} >> (63 - high)) & (~uint64_t{0} << low);
    }
  }
  for (uint32_t b = notDark; b != 0; b &= b - 1) {
    const int bit = std::countr_zero(b);
    open[0] &= ~sets.dark[bit][0];
    open[1] &= ~sets.dark[bit][1];
  }
  for (uint32_t b = notLight; b != 0; b &= b - 1) {
    const int bit = std::countr_zero(b);
    open[0] &= ~sets.light[bit][0];
    open[1] &= ~sets.light[bit][1];
  }
}

template <typename Row>
int CKVBPatternProcessor::FindBestRow(const int* values, int modules, const Row* table,
                                      const SKVBRowSets& sets, int first, int last,
                                      int* second) {
  if (table == nullptr || sets.modules != modules || last >= sets.rows) {
    return FindBestRow(values, modules, table, first, last, second);
  }
  SBestRow found;
  const SKVBModuleMatch match = PrepareModuleMatch(values, modules);
  if (match.valid) {
    // Every row the sets leave out has a contradicting module; the others
    // are matched in row order as FindBestRow matches them.
    uint64_t open[2];
    OpenRows(sets, match.notDark, match.notLight, first, last, open);
    for (int w = 0; w < 2; ++w) {
      for (uint64_t rows = open[w]; rows != 0; rows &= rows - 1) {
        const int row = 64 * w + std::countr_zero(rows);
        const int distance = MatchPreparedBits(match, table[row].bits);
        found.Offer(row, distance);
      }
    }
  }
  if (second != nullptr) {
    *second = found.tied;
  }
  return found.row;
}

template <typename Item, typename CharOf>
void CKVBPatternProcessor::FillSerieFromInnerItems(uint32_t type, const char16_t* name, int row,
                                                   int32_t xMin, int32_t xMax, const Item* items,
                                                   int count, CharOf charOf) {
  // The inner items fill the records from the first on, which leaves the
  // last two (for the start and the stop) empty.
  SKVBSerieChar* records = m_serie.ResetToLine(type, name, row, xMin, xMax, count);
  if (records == nullptr || m_serie.m_text.SetSize((count + 1) * sizeof(char16_t)) == 0) {
    return;
  }
  char16_t* text = reinterpret_cast<char16_t*>(m_serie.m_text.GetData());
  for (int k = 1; k + 1 < count; ++k) {
    const Item& item = items[k];
    const char16_t c = charOf(item);
    records[k - 1] = {c, item.start, item.end, item.value};
    text[k - 1] = c;
  }
  text[count - 2] = 0;
  m_found = 1;
}
