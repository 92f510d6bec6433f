#include "CKVBCodePDF417.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "KVBPdf417Table.h"
#include "KVBSymbology.h"

namespace {

constexpr int kCodewordRuns = 8;
constexpr int kCodewordModules = 17;
constexpr int kStopRuns = 9;
constexpr int kStopModules = 18;
// A start seen on one of the last lines stands in for a damaged one.
constexpr int kRecentLines = 10;

int RunEnd(const SKVBSegm& run) { return run.start + run.length; }

// Whether the first of k runs is as wide as the start's or the stop's first
// bar may be (about 8 of 17 or 7 of 18 modules): a cheap test that spares
// the module sampler most runs of a line.
bool FirstBarFits(const SKVBSegm* runs, int count, int i, int k, int modules) {
  if (i + k > count || runs[i].dark == 0) {
    return false;
  }
  const int64_t span = int64_t(RunEnd(runs[i + k - 1])) - runs[i].start;
  const int64_t first = int64_t(runs[i].length) * modules;
  return first >= 6 * span && first <= 10 * span;
}

constexpr int kCodewordValues = 929;
constexpr int kPairFields = kCodewordRuns - 1;  // bits 0 .. 27 of a codeword's word
constexpr uint32_t kPairFieldsMask = (uint32_t{1} << (4 * kPairFields)) - 1;

// The codewords' pair-sum words sorted by word, each with its place in the
// table's order (value * 3 + cluster); empty slots left out.
struct SPairSumKey {
  uint32_t word;
  uint16_t slot;
};

const std::vector<SPairSumKey>& PairSumIndex() {
  static const std::vector<SPairSumKey> index = [] {
    std::vector<SPairSumKey> keys;
    for (int value = 0; value < kCodewordValues; ++value) {
      for (int c = 0; c < 3; ++c) {
        const uint32_t word = kKVBPdf417Patterns[value].pairSums[c];
        if (word != 0) {
          keys.push_back({word & kPairFieldsMask, uint16_t(3 * value + c)});
        }
      }
    }
    std::sort(keys.begin(), keys.end(),
              [](const SPairSumKey& a, const SPairSumKey& b) { return a.word < b.word; });
    return keys;
  }();
  return index;
}

constexpr uint32_t kCodewordBits = (uint32_t{1} << kCodewordModules) - 1;

// The codewords' module words hashed to their places in the table's order
// (value * 3 + cluster): a cell holds word << 12 | (slot + 1), 0 when empty.
// Linear probing; a word of several slots fills as many cells.
constexpr int kModuleCellBits = 13;
constexpr uint32_t kModuleCellMask = (uint32_t{1} << kModuleCellBits) - 1;

uint32_t ModuleCellOf(uint32_t word) {
  return (word * 0x9E3779B1u) >> (32 - kModuleCellBits);
}

const std::vector<uint32_t>& ModuleWordIndex() {
  static const std::vector<uint32_t> cells = [] {
    std::vector<uint32_t> table(size_t{1} << kModuleCellBits, 0);
    for (int value = 0; value < kCodewordValues; ++value) {
      for (int c = 0; c < 3; ++c) {
        const uint32_t word = kKVBPdf417Patterns[value].bits[c] & kCodewordBits;
        if (kKVBPdf417Patterns[value].bits[c] == 0) {
          continue;
        }
        uint32_t cell = ModuleCellOf(word);
        while (table[cell] != 0) {
          cell = (cell + 1) & kModuleCellMask;
        }
        table[cell] = word << 12 | uint32_t(3 * value + c + 1);
      }
    }
    return table;
  }();
  return cells;
}

// More undecided modules than this: the walk over the table is cheaper.
constexpr int kMostFreeModules = 10;

// The codeword slot of the smallest distance from the prepared 17 values,
// the lowest slot among equals, as the walk over the table in its order
// finds it: only the words that agree with each clear bar and space can
// match, one for each choice of the undecided modules, and those are looked
// up. bestSlot stays -1 when none matches. False, with nothing done, for
// more undecided modules than kMostFreeModules.
bool LookUpCodewordModules(const SKVBModuleMatch& prepared, int& bestSlot, int& bestScore) {
  const uint32_t undecided = prepared.used & ~(prepared.notDark | prepared.notLight);
  if (!prepared.valid || std::popcount(undecided) > kMostFreeModules) {
    return false;
  }
  const std::vector<uint32_t>& cells = ModuleWordIndex();
  uint32_t choice = 0;
  do {
    const uint32_t word = prepared.notLight | choice;
    for (uint32_t cell = ModuleCellOf(word); cells[cell] != 0;
         cell = (cell + 1) & kModuleCellMask) {
      if (cells[cell] >> 12 != word) {
        continue;
      }
      const int slot = int(cells[cell] & 0xFFF) - 1;
      const int distance = MatchPreparedBits(prepared, kKVBPdf417Patterns[slot / 3].bits[slot % 3]);
      if (distance >= 0 && (bestSlot < 0 || distance < bestScore ||
                            (distance == bestScore && slot < bestSlot))) {
        bestSlot = slot;
        bestScore = distance;
      }
    }
    choice = (choice - undecided) & undecided;  // the next subset
  } while (choice != 0);
  return true;
}

}  // namespace

CKVBCodePDF417::CKVBCodePDF417() {
  m_symbols.AddItems(256);
  m_symbols.SetSize(0);
  Reset();
}

void CKVBCodePDF417::Reset() {
  m_matrix.Reset();
  std::memset(m_cache, 0xFF, sizeof(m_cache));
}

CKVBPdf417Matrix& CKVBCodePDF417::Correct() {
  m_matrix.Correct();
  return m_matrix;
}

bool CKVBCodePDF417::RecentStart(int line) const {
  return m_matrix.GetLastStartLine() >= 0 &&
         std::abs(line - m_matrix.GetLastStartLine()) <= kRecentLines;
}

int CKVBCodePDF417::MatchModules(const int* values, int m, int lo, int hi, int* score,
                                 int* cluster) {
  if (values == nullptr || m < 1 || m > 18) {
    return -1;
  }
  int best = -1;
  int bestScore = 0;
  int bestCluster = -1;
  lo = lo < 0 ? 0 : lo;
  hi = hi >= KVB_PDF417_PATTERNS ? KVB_PDF417_PATTERNS - 1 : hi;
  // Prepared once: a pattern that disagrees with a clear bar or space is
  // refused by two mask tests.
  const SKVBModuleMatch prepared = PrepareModuleMatch(values, m);
  int bestSlot = -1;
  if (m == kCodewordModules && lo == 0 && hi == kCodewordValues - 1 &&
      LookUpCodewordModules(prepared, bestSlot, bestScore)) {
    if (bestSlot >= 0) {
      best = bestSlot / 3;
      bestCluster = bestSlot % 3;
    }
    if (score != nullptr) *score = bestScore;
    if (cluster != nullptr) *cluster = bestCluster;
    return best;
  }
  for (int entry = lo; entry <= hi; ++entry) {
    for (int c = 0; c < 3; ++c) {
      const uint32_t bits = kKVBPdf417Patterns[entry].bits[c];
      if (bits == 0) {
        continue;
      }
      const int distance = MatchPreparedBits(prepared, bits);
      if (distance >= 0 && (best < 0 || distance < bestScore)) {
        best = entry;
        bestScore = distance;
        bestCluster = c;
      }
    }
  }
  if (score != nullptr) *score = bestScore;
  if (cluster != nullptr) *cluster = bestCluster;
  return best;
}

int CKVBCodePDF417::MatchPairSums(const int* sums, int n, int lo, int hi, int* mismatches,
                                  int* cluster, int* tieEntry, int* tieCluster) {
  int best = -1;
  int bestCount = 0;
  int bestCluster = -1;
  int tie = -1;
  int tieC = -1;
  if (sums != nullptr && n == kCodewordRuns && lo <= 0 && hi == kCodewordValues - 1) {
    return MatchCodewordPairSums(sums, mismatches, cluster, tieEntry, tieCluster);
  }
  if (sums != nullptr && n >= 2 && n <= 9) {
    lo = lo < 0 ? 0 : lo;
    hi = hi >= KVB_PDF417_PATTERNS ? KVB_PDF417_PATTERNS - 1 : hi;
    for (int entry = lo; entry <= hi; ++entry) {
      for (int c = 0; c < 3; ++c) {
        const uint32_t word = kKVBPdf417Patterns[entry].pairSums[c];
        if (word == 0) {
          continue;
        }
        int count = 0;
        for (int j = 0; j < n - 1 && count >= 0; ++j) {
          const int field = int((word >> (4 * (n - 2 - j))) & 15);
          const int d = std::abs(32 * field - sums[j]);
          if (d > 23) {
            count = -1;
          } else if (d > 7) {
            ++count;
          }
        }
        if (count < 0) {
          continue;
        }
        if (best < 0 || count < bestCount) {
          best = entry;
          bestCount = count;
          bestCluster = c;
          tie = tieC = -1;
        } else if (count == bestCount) {
          tie = entry;
          tieC = c;
        }
      }
    }
  }
  if (mismatches != nullptr) *mismatches = bestCount;
  if (cluster != nullptr) *cluster = bestCluster;
  if (tieEntry != nullptr) *tieEntry = tie;
  if (tieCluster != nullptr) *tieCluster = tieC;
  return best;
}

int CKVBCodePDF417::MatchCodewordPairSums(const int* sums, int* mismatches, int* cluster,
                                          int* tieEntry, int* tieCluster) {
  // A field f fits a sum within 23/32 of 32 f, and mismatches it beyond 7/32:
  // at most two fields fit a sum. Every word of fitting fields is looked up,
  // and the slots found are then taken in the table's order as the walk
  // over the whole table takes them.
  int fits[kPairFields][2];
  int fitCount[kPairFields];
  for (int j = 0; j < kPairFields; ++j) {
    fitCount[j] = 0;
    for (int f = std::max(0, (sums[j] - 23 + 31) / 32); f <= 15 && 32 * f - sums[j] <= 23; ++f) {
      if (std::abs(32 * f - sums[j]) <= 23) {
        fits[j][fitCount[j]++] = f;
      }
    }
  }
  // Found slots as slot * 8 + mismatches (at most 7).
  std::array<uint16_t, 3 * kCodewordValues> found;
  int foundCount = 0;
  bool fitsAll = true;
  int combinations = 1;
  for (int j = 0; j < kPairFields; ++j) {
    fitsAll = fitsAll && fitCount[j] > 0;
    combinations *= std::max(fitCount[j], 1);
  }
  const std::vector<SPairSumKey>& index = PairSumIndex();
  for (int combination = 0; fitsAll && combination < combinations; ++combination) {
    uint32_t word = 0;
    int count = 0;
    for (int j = 0, rest = combination; j < kPairFields; ++j) {
      const int f = fits[j][rest % fitCount[j]];
      rest /= fitCount[j];
      word = (word << 4) | uint32_t(f);
      count += std::abs(32 * f - sums[j]) > 7 ? 1 : 0;
    }
    const auto range = std::equal_range(
        index.begin(), index.end(), SPairSumKey{word, 0},
        [](const SPairSumKey& a, const SPairSumKey& b) { return a.word < b.word; });
    for (auto key = range.first; key != range.second; ++key) {
      found[size_t(foundCount++)] = uint16_t(8 * key->slot + count);
    }
  }
  std::sort(found.begin(), found.begin() + foundCount);
  int best = -1;
  int bestCount = 0;
  int bestCluster = -1;
  int tie = -1;
  int tieC = -1;
  for (int k = 0; k < foundCount; ++k) {
    const int slot = found[size_t(k)] / 8;
    const int count = found[size_t(k)] % 8;
    if (best < 0 || count < bestCount) {
      best = slot / 3;
      bestCount = count;
      bestCluster = slot % 3;
      tie = tieC = -1;
    } else if (count == bestCount) {
      tie = slot / 3;
      tieC = slot % 3;
    }
  }
  if (mismatches != nullptr) *mismatches = bestCount;
  if (cluster != nullptr) *cluster = bestCluster;
  if (tieEntry != nullptr) *tieEntry = tie;
  if (tieCluster != nullptr) *tieCluster = tieC;
  return best;
}

int CKVBCodePDF417::ReadCodewordByModules(const SKVBSegm* runs, int count, int i, int column,
                                          SKVBCodePDF417Symbol* out) {
  int values[kCodewordModules] = {};
  if (out == nullptr ||
      SampleModules(runs, count, i, kCodewordRuns, kCodewordModules, 1, values, 0) != 0) {
    return 0;
  }
  CacheEntry* cache =
      column >= 0 && column < CKVBPdf417Matrix::kColumns ? &m_cache[column] : nullptr;
  // Lines through the same row of a clean symbol sample alike.
  if (cache != nullptr && cache->symbol.value >= 0 &&
      std::memcmp(cache->values, values, sizeof(values)) == 0) {
    *out = cache->symbol;
    return kCodewordRuns;
  }
  int score = 0;
  int cluster = -1;
  const int value = MatchModules(values, kCodewordModules, 0, 928, &score, &cluster);
  if (value < 0 || cluster < 0) {
    return 0;
  }
  *out = {value, runs[i].start, RunEnd(runs[i + kCodewordRuns - 1]), cluster, score};
  if (cache != nullptr) {
    cache->symbol = *out;
    std::memcpy(cache->values, values, sizeof(values));
  }
  return kCodewordRuns;
}

int CKVBCodePDF417::ReadCodewordByPairSums(const SKVBSegm* runs, int count, int i,
                                           SKVBCodePDF417Symbol* out,
                                           SKVBCodePDF417Symbol* outTie) {
  int sums[kCodewordRuns - 1];
  if (out == nullptr ||
      ReadPairSums(runs, count, i, kCodewordRuns, kCodewordModules, sums, 1) != 0) {
    return 0;
  }
  int mismatches = 0;
  int cluster = -1;
  int tie = -1;
  int tieCluster = -1;
  const int value =
      MatchPairSums(sums, kCodewordRuns, 0, 928, &mismatches, &cluster, &tie, &tieCluster);
  if (value < 0) {
    return 0;
  }
  const int x = runs[i].start;
  const int end = RunEnd(runs[i + kCodewordRuns - 1]);
  *out = {value, x, end, cluster, mismatches};
  if (outTie != nullptr) {
    *outTie = {tie, x, end, tieCluster, mismatches};
  }
  return kCodewordRuns;
}

int CKVBCodePDF417::MatchPatternByModules(const SKVBSegm* runs, int count, int i, int entry,
                                          SKVBCodePDF417Symbol* out) {
  const int k = entry == KVB_PDF417_STOP ? kStopRuns : kCodewordRuns;
  const int m = entry == KVB_PDF417_STOP ? kStopModules : kCodewordModules;
  if (out == nullptr || !FirstBarFits(runs, count, i, k, m)) {
    return 0;
  }
  // Most groups contradict the pattern within a few modules: only a group
  // that matches one of its clusters is sampled in full for its score.
  bool matches = false;
  for (const uint32_t bits : kKVBPdf417Patterns[entry].bits) {
    matches = matches || (bits != 0 && ModulesMatchBits(runs, count, i, k, m, 1, bits));
  }
  int values[kStopModules] = {};
  if (!matches || SampleModules(runs, count, i, k, m, 1, values, 0) != 0) {
    return 0;
  }
  int score = 0;
  if (MatchModules(values, m, entry, entry, &score, nullptr) != entry) {
    return 0;
  }
  *out = {entry, runs[i].start, RunEnd(runs[i + k - 1]), 0, score};
  return k;
}

int CKVBCodePDF417::MatchPatternByPairSums(const SKVBSegm* runs, int count, int i, int entry,
                                           SKVBCodePDF417Symbol* out) {
  const int k = entry == KVB_PDF417_STOP ? kStopRuns : kCodewordRuns;
  const int m = entry == KVB_PDF417_STOP ? kStopModules : kCodewordModules;
  int sums[kStopRuns - 1];
  if (out == nullptr || ReadPairSums(runs, count, i, k, m, sums, 1) != 0) {
    return 0;
  }
  int mismatches = 0;
  if (MatchPairSums(sums, k, entry, entry, &mismatches, nullptr, nullptr, nullptr) != entry) {
    return 0;
  }
  *out = {entry, runs[i].start, RunEnd(runs[i + k - 1]), 0, mismatches};
  return k;
}

int CKVBCodePDF417::MatchStartByModules(const SKVBSegm* runs, int count, int i,
                                        SKVBCodePDF417Symbol* out) {
  return MatchPatternByModules(runs, count, i, KVB_PDF417_START, out);
}

int CKVBCodePDF417::MatchStartByPairSums(const SKVBSegm* runs, int count, int i,
                                         SKVBCodePDF417Symbol* out) {
  return MatchPatternByPairSums(runs, count, i, KVB_PDF417_START, out);
}

int CKVBCodePDF417::MatchStopByModules(const SKVBSegm* runs, int count, int i,
                                       SKVBCodePDF417Symbol* out) {
  return MatchPatternByModules(runs, count, i, KVB_PDF417_STOP, out);
}

int CKVBCodePDF417::MatchStopByPairSums(const SKVBSegm* runs, int count, int i,
                                        SKVBCodePDF417Symbol* out) {
  return MatchPatternByPairSums(runs, count, i, KVB_PDF417_STOP, out);
}

int CKVBCodePDF417::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return FindStartStop(line.runs, line.count, start, next, line.row);
}

int CKVBCodePDF417::FindStartStop(const SKVBSegm* runs, int count, int start, int* next,
                                  int row) {
  m_found = 0;
  m_symbols.SetSize(0);
  if (runs == nullptr || next == nullptr) {
    return 0;
  }
  if (start >= count) {
    *next = start;
    return 0;
  }
  // Neither pattern fits in fewer runs than a start.
  for (int i = start < 0 ? 0 : start; i <= count - kCodewordRuns; ++i) {
    if (runs[i].dark == 0 || (i != 0 && runs[i - 1].dark != 0)) {
      continue;
    }
    // The first bar's width, which both matchers test first, rules out most
    // runs here: it is 6/17 .. 10/17 of the start's span or 6/18 .. 10/18
    // of the stop's.
    const int64_t first = runs[i].length;
    const int64_t startSpan = int64_t(RunEnd(runs[i + kCodewordRuns - 1])) - runs[i].start;
    const bool startFits = first * kCodewordModules >= 6 * startSpan &&
                           first * kCodewordModules <= 10 * startSpan;
    if (!startFits && !FirstBarFits(runs, count, i, kStopRuns, kStopModules)) {
      continue;
    }
    SKVBCodePDF417Symbol symbol;
    int used = MatchStartByModules(runs, count, i, &symbol);
    if (used == 0) {
      used = MatchStopByModules(runs, count, i, &symbol);
    }
    if (used == 0) {
      continue;
    }
    *next = i + used;
    if (SKVBCodePDF417Symbol* kept = m_symbols.AddItems(1)) {
      *kept = symbol;
    }
    const bool isStart = symbol.value == KVB_PDF417_START;
    SKVBSerieChar* record = m_serie.ResetToLine(
        KVB_TYPE_PDF417, KVBSymbologyName(KVB_TYPE_PDF417), row, symbol.x, symbol.end, 1);
    if (record != nullptr) {
      *record = SKVBSerieChar{isStart ? 'S' : 'E', symbol.x, symbol.end, symbol.value};
    }
    m_serie.SetText(isStart ? u"S" : u"E");
    m_found = 1;
    return 1;
  }
  *next = count;
  return 0;
}

int CKVBCodePDF417::ReadCodeword(const SKVBSegm* runs, int count, int i, int column,
                                 int greyPass, SKVBCodePDF417Symbol* out,
                                 SKVBCodePDF417Symbol* tie) {
  tie->value = -1;
  if (greyPass != 0) {
    return ReadCodewordByPairSums(runs, count, i, out, tie);
  }
  return ReadCodewordByModules(runs, count, i, column, out);
}

int CKVBCodePDF417::Process(const SKVBSegm* runs, int count, int start, int* next, int line,
                            uint32_t direction, int greyPass) {
  m_found = 0;
  m_symbols.SetSize(0);
  if (runs == nullptr || next == nullptr) {
    return 0;
  }
  *next = count;
  for (int i = start < 0 ? 0 : start; i < count; ++i) {
    const bool candidate = runs[i].dark != 0 && ((i == 0 && runs[0].start == 0) ||
                                                 (i > 0 && count - i >= 7 && runs[i - 1].dark == 0));
    if (!candidate) {
      continue;
    }
    SKVBCodePDF417Symbol startPattern;
    int from = -1;
    if (MatchStartByModules(runs, count, i, &startPattern) != 0 ||
        MatchStartByPairSums(runs, count, i, &startPattern) != 0) {
      from = i + kCodewordRuns;
    } else if (RecentStart(line) && m_matrix.GetLastStartEnd() > m_matrix.GetLastStartX()) {
      // A damaged start where one was seen a few lines ago: read from the
      // first bar behind where that start ended.
      int j = i;
      while (j < count && (runs[j].dark == 0 || RunEnd(runs[j]) <= m_matrix.GetLastStartEnd())) {
        ++j;
      }
      if (j < count && j > i) {
        from = j;
        startPattern = {KVB_PDF417_START, m_matrix.GetLastStartX(), m_matrix.GetLastStartEnd(), 0,
                        0};
      }
    }
    if (from < 0) {
      SKVBCodePDF417Symbol stop;
      const int used = MatchStopByModules(runs, count, i, &stop) != 0
                           ? kStopRuns
                           : MatchStopByPairSums(runs, count, i, &stop);
      if (used != 0) {
        m_matrix.AddStopBounds(stop.x, stop.end, line);
        *next = i + used;
        return 0;
      }
      continue;
    }
    return ReadRow(runs, count, from, next, line, direction, greyPass, startPattern);
  }
  return 0;
}

int CKVBCodePDF417::ReadRow(const SKVBSegm* runs, int count, int from, int* next, int line,
                            uint32_t direction, int greyPass,
                            const SKVBCodePDF417Symbol& startPattern) {
  m_matrix.SetDirection(direction);
  m_matrix.AddStartBounds(startPattern.x, startPattern.end, line);
  *next = from;
  // The left row indicator names the row.
  SKVBCodePDF417Symbol indicator;
  SKVBCodePDF417Symbol tie;
  if (ReadCodeword(runs, count, from, 0, greyPass, &indicator, &tie) == 0) {
    return 0;
  }
  int row = CKVBPdf417Matrix::RowNumberOf(&indicator);
  const int previous = m_matrix.GetPreviousRow();
  if ((row < 0 || (previous >= 0 && std::abs(row - previous) > 1)) && tie.value >= 0) {
    indicator = tie;
    row = CKVBPdf417Matrix::RowNumberOf(&tie);
  }
  if (row < 0) {
    return 0;
  }
  m_found = 1;
  m_matrix.SetPreviousRow(row);
  m_matrix.Vote(row, 0, &indicator);
  int column = 1;
  int width = startPattern.end - startPattern.x;
  int lo = indicator.end + width - width / 8;  // the next codeword ends in (lo, hi)
  int hi = indicator.end + width + width / 8;
  int i = from + kCodewordRuns;
  while (i < count) {
    SKVBCodePDF417Symbol codeword;
    const int used = ReadCodeword(runs, count, i, column, greyPass, &codeword, &tie);
    if (used != 0 && codeword.end > lo && codeword.end < hi) {
      m_matrix.Vote(row, column, &codeword);
      if (tie.value >= 0) {
        m_matrix.Vote(row, column, &tie);
      }
      m_matrix.AddStopBounds(codeword.x, codeword.end, line);
      width = codeword.end - codeword.x;
      lo = codeword.end + width - width / 8;
      hi = codeword.end + width + width / 8;
      ++column;
      i += kCodewordRuns;
      continue;
    }
    if (used == 0) {
      SKVBCodePDF417Symbol stop;
      if (MatchStopByModules(runs, count, i, &stop) != 0) {
        m_matrix.AddStopBounds(stop.x, stop.end, line);
        *next = i + kStopRuns;
        return m_found;
      }
    }
    // Resynchronise on the bar where the next codeword should begin: the
    // lost codeword's column is skipped, and the window moves on by one
    // codeword (and column) for every codeword that a bar lies beyond.
    int j = i + 1;
    for (; j < count; ++j) {
      if (runs[j].dark == 0) {
        continue;
      }
      while (runs[j].start > hi + 1) {
        lo += width;
        hi += width;
        ++column;
      }
      if (runs[j].start > lo) {
        break;
      }
    }
    if (j >= count) {
      break;
    }
    i = j;
    lo = runs[j].start + width - width / 8;
    hi = runs[j].start + width + width / 8;
    ++column;
  }
  *next = count;
  return m_found;
}
