#include "CKVBCode128.h"

#include <algorithm>
#include <array>
#include <bit>
#include <string>

#include "KVBLinearSupport.h"
#include "KVBRowFinders.h"
#include "KVBSymbology.h"

namespace {

// Markers in the character columns for the function characters.
constexpr uint8_t kShift = 0x82;
constexpr uint8_t kCodeC = 0x83;
constexpr uint8_t kCodeB = 0x84;
constexpr uint8_t kCodeA = 0x85;
constexpr uint8_t kFnc1 = 0x90;
constexpr uint8_t kFnc2 = 0x91;
constexpr uint8_t kFnc3 = 0x92;
constexpr uint8_t kFnc4 = 0x94;
constexpr uint8_t kNone = 0xFF;

constexpr int kSetA = 0;
constexpr int kSetB = 1;
constexpr int kSetC = 2;

constexpr int kLastData = 102;
constexpr int kStartA = 103;
constexpr int kStartC = 105;
constexpr int kStop = 106;
constexpr int kRows = 107;

struct SCode128Row {
  uint32_t bits;      // the modules, bar = 1, first module highest
  uint8_t set[3];     // the character in code sets A, B and C, or a marker
  uint8_t spare;
  uint32_t pairSums;  // widths of each two adjacent elements, first pair highest
};
static_assert(sizeof(SCode128Row) == 12);

// Element widths of the Code 128 symbol values 0 .. 106, bar first.
constexpr const char* kWidths[kRows] = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212",
    "221213", "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221",
    "223211", "221132", "221231", "213212", "223112", "312131", "311222", "321122", "321221",
    "312212", "322112", "322211", "212123", "212321", "232121", "111323", "131123", "131321",
    "112313", "132113", "132311", "211313", "231113", "231311", "112133", "112331", "132131",
    "113123", "113321", "133121", "313121", "211331", "231131", "213113", "213311", "213131",
    "311123", "311321", "331121", "312113", "312311", "332111", "314111", "221411", "431111",
    "111224", "111422", "121124", "121421", "141122", "141221", "112214", "112412", "122114",
    "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111", "111242",
    "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311",
    "113141", "114131", "311141", "411131", "211412", "211214", "211232", "2331112"};

constexpr std::array<SCode128Row, kRows> MakeTable() {
  // Function characters of the values 96 .. 102 in sets A, B and C.
  constexpr uint8_t kFunctions[7][3] = {{kFnc3, kFnc3, 96},    {kFnc2, kFnc2, 97},
                                        {kShift, kShift, 98},  {kCodeC, kCodeC, 99},
                                        {kCodeB, kFnc4, kCodeB}, {kFnc4, kCodeA, kCodeA},
                                        {kFnc1, kFnc1, kFnc1}};
  std::array<SCode128Row, kRows> table{};
  for (int v = 0; v < kRows; ++v) {
    SCode128Row& row = table[v];
    const char* widths = kWidths[v];
    int previous = 0;
    for (int e = 0; widths[e] != 0; ++e) {
      const int w = widths[e] - '0';
      for (int m = 0; m < w; ++m) {
        row.bits = (row.bits << 1) | (e % 2 == 0 ? 1u : 0u);
      }
      if (e > 0) {
        row.pairSums = (row.pairSums << 4) | uint32_t(previous + w);
      }
      previous = w;
    }
    if (v < 96) {
      row.set[kSetA] = uint8_t(v < 64 ? 0x20 + v : v - 64);
      row.set[kSetB] = uint8_t(0x20 + v);
      row.set[kSetC] = uint8_t(v);
    } else if (v <= kLastData) {
      for (int s = 0; s < 3; ++s) row.set[s] = kFunctions[v - 96][s];
    } else {
      row.set[kSetA] = row.set[kSetB] = row.set[kSetC] = kNone;
    }
  }
  return table;
}

constexpr std::array<SCode128Row, kRows> kTable = MakeTable();
static_assert(kTable[0].bits == 0x6CC && kTable[0].pairSums == 0x33444);
static_assert(kTable[kStop].bits == 0x18EB && kTable[kStop].pairSums == 0x564223);

// A stop whose last bar reads thin.
constexpr uint32_t kThinStopPairSums = 0x564222;

// Readings of one character: six runs over 11 modules; the stop: seven over 13.
constexpr int kRuns = 6;
constexpr int kModules = 11;
constexpr int kStopRuns = 7;
constexpr int kStopModules = 13;
constexpr int kWidest = 4;

// The three starts for the readings that test all three at once.
constexpr uint32_t kStartWords[3] = {kTable[kStartA].bits, kTable[kStartA + 1].bits,
                                     kTable[kStartC].bits};
constexpr uint32_t kStartPairWords[3] = {kTable[kStartA].pairSums, kTable[kStartA + 1].pairSums,
                                         kTable[kStartC].pairSums};
constexpr SKVBBiasTargets kStartBits = MakeBiasTargets(kStartWords, 3, kRuns, kWidest);
constexpr SKVBPairSumTargets kStartPairs = MakePairSumTargets(kStartPairWords, 3, kRuns);
static_assert(kStartBits.valid && kStartPairs.valid);

// The data rows' module-bit words (below 2^11) as a bit set, and their
// pair-sum words sorted.
constexpr std::array<uint64_t, 32> MakeDataBitSet() {
  std::array<uint64_t, 32> set{};
  for (int row = 0; row <= kLastData; ++row) {
    set[kTable[row].bits >> 6] |= uint64_t{1} << (kTable[row].bits & 63);
  }
  return set;
}
constexpr std::array<uint64_t, 32> kDataBits = MakeDataBitSet();
static_assert(kTable[0].bits < 2048 && kTable[kLastData].bits < 2048);

constexpr std::array<uint32_t, kLastData + 1> MakeDataPairSums() {
  std::array<uint32_t, kLastData + 1> words{};
  for (int row = 0; row <= kLastData; ++row) {
    words[row] = kTable[row].pairSums;
  }
  std::sort(words.begin(), words.end());
  return words;
}
constexpr std::array<uint32_t, kLastData + 1> kDataPairSums = MakeDataPairSums();

bool IsDataBits(uint32_t word) {
  return word < 2048 && ((kDataBits[word >> 6] >> (word & 63)) & 1u) != 0;
}

bool IsDataPairSums(uint32_t word) {
  return std::binary_search(kDataPairSums.begin(), kDataPairSums.end(), word);
}

// The rows up to the starts by module, for the searches over the resampled
// modules.
constexpr SKVBRowSets kRowSets = MakeRowSets(kTable.data(), kStartC + 1, kModules);

uint32_t Bits(const SKVBSegm* runs, int count, int i, int n, int modules) {
  return ReadModuleBits(runs, count, i, n, modules, 1, kWidest, 0);
}

uint32_t PairSums(const SKVBSegm* runs, int count, int i, int n, int modules, int offset) {
  return ReadPairSumNibbles(runs, count, i, n, modules, 1, offset);
}

// Best row of first .. last on the resampled modules, -1 when the resampling fails.
int BestRow(const SKVBSegm* runs, int count, int i, int n, int modules, int bias, int first,
            int last, int* second) {
  int values[kStopModules];
  if (SampleModules(runs, count, i, n, modules, 1, values, bias) != 0) {
    if (second != nullptr) *second = -1;
    return -1;
  }
  return CKVBPatternProcessor::FindBestRow(values, modules, kTable.data(), kRowSets, first, last,
                                           second);
}

// BestRow of the data rows with the biases 0, +1 and -1 (hypotheses 4 .. 6)
// from one sampling: rows[b] and seconds[b] as BestRow gives them.
void BestDataRowsThreeBiases(const SKVBSegm* runs, int count, int i, int rows[3],
                             int seconds[3]) {
  int values[3 * kModules];
  const bool sampled = SampleModulesThreeBiases(runs, count, i, kRuns, kModules, 1, values) == 0;
  for (int b = 0; b < 3; ++b) {
    seconds[b] = -1;
    rows[b] = sampled ? CKVBPatternProcessor::FindBestRow(values + b * kModules, kModules,
                                                          kTable.data(), kRowSets, 0, kLastData,
                                                          &seconds[b])
                      : -1;
  }
}

int32_t End(const SKVBSegm* runs, int i) { return runs[i].start + runs[i].length; }

bool IsCodeSwitch(uint8_t c) { return c == kCodeA || c == kCodeB || c == kCodeC; }

const char16_t* FunctionText(uint8_t c) {
  switch (c) {
    case kFnc1: return u"[FNC1]";
    case kFnc2: return u"[FNC2]";
    case kFnc3: return u"[FNC3]";
    case kFnc4: return u"[FNC4]";
    default: return nullptr;
  }
}

}  // namespace

CKVBCode128::CKVBCode128() {
  for (CWDynArray<SKVBCode128Symbol>& list : m_lists) {
    list.SetSize(256 * sizeof(SKVBCode128Symbol));
    list.SetSize(0);
  }
}

int CKVBCode128::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return WithQuietStarts(line,
                         [&] { return Process(line.runs, line.count, start, next, line.row); });
}

int CKVBCode128::ReadSymbolHypothesis(int k, const SKVBSegm* runs, int count, int index,
                                      int* second) {
  if (second != nullptr) *second = -1;
  switch (k) {
    case 0:
      return FindRowByBits(Bits(runs, count, index, kRuns, kModules), kTable.data(), 0,
                           kLastData);
    case 1:
    case 2:
    case 3: {
      const int offset = k == 1 ? 0 : (k == 2 ? 1 : -1);
      return FindRowByPairSums(PairSums(runs, count, index, kRuns, kModules, offset),
                               kTable.data(), 0, kLastData);
    }
    case 4:
    case 5:
    case 6: {
      const int bias = k == 4 ? 0 : (k == 5 ? 1 : -1);
      return BestRow(runs, count, index, kRuns, kModules, bias, 0, kLastData, second);
    }
    default:
      return -1;
  }
}

bool CKVBCode128::SomeHypothesisReads(const SKVBSegm* runs, int count, int index) {
  if (IsDataBits(Bits(runs, count, index, kRuns, kModules))) {
    return true;
  }
  constexpr int kOffsets[3] = {0, 1, -1};
  uint32_t pairs[3];
  ReadPairSumNibblesWithOffsets(runs, count, index, kRuns, kModules, 1, kOffsets, 3, pairs);
  if (IsDataPairSums(pairs[0]) || IsDataPairSums(pairs[1]) || IsDataPairSums(pairs[2])) {
    return true;
  }
  // A resampling reads a row when some row has no contradicting module: no
  // dark bit where the value is below -8, no light bit where it is above 8.
  // A bias moves every value by 8 before the clamp to -32 .. 32, which moves
  // none across those limits, so the unbiased values with moved limits give
  // the same masks.
  int values[kModules];
  if (SampleModules(runs, count, index, kRuns, kModules, 1, values, 0) != 0) {
    return false;
  }
  for (const int shift : {0, 8, -8}) {
    uint32_t notDark = 0;
    uint32_t notLight = 0;
    for (int k = 0; k < kModules; ++k) {
      const uint32_t bit = 1u << (kModules - 1 - k);
      notDark |= values[k] + shift < -8 ? bit : 0u;
      notLight |= values[k] + shift > 8 ? bit : 0u;
    }
    uint64_t open[2];
    OpenRows(kRowSets, notDark, notLight, 0, kLastData, open);
    if ((open[0] | open[1]) != 0) {
      return true;
    }
  }
  return false;
}

int CKVBCode128::ReadStart(const SKVBSegm* runs, int count, int i) {
  // The module bits (no ink spread), then the pair-sum words without and,
  // behind the resampling, with a shift either way; each against the three
  // starts at once, giving up at the first run or pair no start fits. Bit
  // order: reading first, then start A, B, C, as the table's rows.
  const uint32_t bits = MatchModuleBitsThreeBiases(runs, count, i, kModules, kStartBits, 0x7u);
  if (bits != 0) {
    return kStartA + std::countr_zero(bits);
  }
  const uint32_t pairs = MatchPairSumNibblesThreeOffsets(runs, count, i, kModules, 1, kStartPairs);
  if ((pairs & 0x7u) != 0) {
    return kStartA + std::countr_zero(pairs);
  }
  // The resampled modules: only a group that one of the three starts does
  // not contradict is sampled in full to find the nearest.
  if (ModulesMatchAnyBits(runs, count, i, kRuns, kModules, 1, kStartWords, 3)) {
    const int row = BestRow(runs, count, i, kRuns, kModules, 0, kStartA, kStartC, nullptr);
    if (row >= 0) {
      return row;
    }
  }
  return pairs != 0 ? kStartA + std::countr_zero(pairs) % 3 : -1;
}

bool CKVBCode128::IsStop(const SKVBSegm* runs, int count, int j, bool loose,
                         bool* byResampling) {
  *byResampling = false;
  if (Bits(runs, count, j, kStopRuns, kStopModules) == kTable[kStop].bits) {
    return true;
  }
  const uint32_t pairs = PairSums(runs, count, j, kStopRuns, kStopModules, 0);
  if (pairs == kTable[kStop].pairSums || pairs == kThinStopPairSums) {
    return true;
  }
  if (!loose) {
    return false;
  }
  *byResampling = true;
  // The resampled modules match the stop's one row when no module
  // contradicts it.
  for (const int bias : {0, -1, 1}) {
    if (ModulesMatchBits(runs, count, j, kStopRuns, kStopModules, 1, kTable[kStop].bits, bias)) {
      return true;
    }
  }
  return false;
}

int CKVBCode128::Process(const SKVBSegm* runs, int count, int start, int* next, int row) {
  int spare = 0;
  if (!StartLineCall(runs, next, spare)) {
    return 0;
  }
  for (int k = 0; k < kHypotheses; ++k) {
    m_substitutions[k] = 0;
    Empty(m_lists[k]);
  }
  if (start >= count) {
    *next = start;
    return 0;
  }
  int i = start < 0 ? 0 : start;
  int startRow = -1;
  // Only at a bar (every reading of a start asks for one) where the run
  // before may be its quiet zone.
  for (i = NextZoneStart(i, count); i < count; i = NextZoneStart(i + 1, count)) {
    if (runs[i].dark != 0 && HasStartQuietZone(runs, count, i)) {
      startRow = ReadStart(runs, count, i);
      if (startRow >= 0) {
        break;
      }
    }
  }
  if (startRow < 0) {
    *next = count;
    return 0;
  }
  m_startSet = startRow - kStartA;
  for (CWDynArray<SKVBCode128Symbol>& list : m_lists) {
    SKVBCode128Symbol* record = list.AddItems(1);
    if (record == nullptr) {
      *next = i + kRuns;
      return 0;
    }
    *record = {startRow, runs[i].start, End(runs, i + kRuns - 1), 0, 0};
  }
  const int32_t xMin = runs[i].start;
  int j = i + kRuns;
  // Most starts begin no symbol: when the reading would give up before any
  // stop, where it gives up is all that counts.
  const int readingEnd = FindReadingEnd(runs, count, j);
  if (readingEnd >= 0) {
    *next = readingEnd;
    return 0;
  }
  int counted = 0;
  int32_t xMax = 0;
  int exactOnly = -1;
  for (;;) {
    bool byResampling = false;
    if (!ReadCharacters(runs, count, &j, &counted, &xMax, exactOnly, &byResampling)) {
      *next = j;
      return 0;
    }
    // At least two data characters and the check character.
    if (counted > 2) {
      for (const CWDynArray<SKVBCode128Symbol>& list : m_lists) {
        if (VerifyChecksum(list, row, xMin, xMax)) {
          m_found = 1;
          break;
        }
      }
    }
    if (m_found != 0 || !byResampling) {
      break;
    }
    // The resampled modules match a stop loosely enough that ink spread
    // makes a data character and the next bar look like one: when the check
    // fails there, read on with those runs as a data character.
    j -= kStopRuns;
    for (CWDynArray<SKVBCode128Symbol>& list : m_lists) {
      list.SetSize((list.GetCount() - 1) * sizeof(SKVBCode128Symbol));
    }
    exactOnly = j;
  }
  *next = j;
  return m_found;
}

bool CKVBCode128::IsStopPlace(const SKVBSegm* runs, int count, int j) {
  const int behind = j + kStopRuns;
  return behind == count || (behind < count && runs[behind].dark == 0 &&
                             3 * int64_t{runs[behind].length} >= 2 * int64_t{runs[j + 4].length});
}

int CKVBCode128::FindReadingEnd(const SKVBSegm* runs, int count, int j) {
  for (; j < count; j += kRuns) {
    bool byResampling = false;
    if (IsStopPlace(runs, count, j) && IsStop(runs, count, j, true, &byResampling)) {
      return -1;
    }
    if (!SomeHypothesisReads(runs, count, j)) {
      return j;
    }
  }
  return j;
}

bool CKVBCode128::ReadCharacters(const SKVBSegm* runs, int count, int* jOut, int* counted,
                                 int32_t* xMax, int exactOnly, bool* byResampling) {
  int j = *jOut;
  while (j < count) {
    if (IsStopPlace(runs, count, j) && IsStop(runs, count, j, j != exactOnly, byResampling)) {
      for (CWDynArray<SKVBCode128Symbol>& list : m_lists) {
        SKVBCode128Symbol* record = list.AddItems(1);
        if (record == nullptr) {
          *jOut = j;
          return false;
        }
        *record = {kStop, runs[j].start, End(runs, j + kStopRuns - 1), 0, 0};
      }
      *xMax = End(runs, j + kStopRuns - 1);
      *jOut = j + kStopRuns;
      return true;
    }
    const int32_t end = End(runs, j + kRuns - 1 < count ? j + kRuns - 1 : count - 1);
    int bestList = -1;
    // Hypotheses 0 .. 3 one by one, 4 .. 6 from one sampling.
    int values[kHypotheses];
    int seconds[kHypotheses];
    for (int k = 0; k < 4; ++k) {
      values[k] = ReadSymbolHypothesis(k, runs, count, j, &seconds[k]);
    }
    BestDataRowsThreeBiases(runs, count, j, values + 4, seconds + 4);
    for (int k = 0; k < kHypotheses; ++k) {
      const int second = seconds[k];
      const int value = values[k];
      SKVBCode128Symbol* record = m_lists[k].AddItems(1);
      if (record == nullptr) {
        *jOut = j;
        return false;
      }
      *record = {value, runs[j].start, end, second >= 0 ? second : 0,
                 uint8_t(second >= 0 ? 1 : 0)};
      if (value >= 0 && bestList < 0) {
        bestList = k;
      }
    }
    if (bestList < 0) {
      *jOut = j;
      return false;
    }
    ++*counted;
    // A list that could not read this character borrows the best reading,
    // once per symbol.
    const SKVBCode128Symbol best = m_lists[bestList].GetItems()[m_lists[bestList].GetCount() - 1];
    for (int k = 0; k < kHypotheses; ++k) {
      SKVBCode128Symbol& newest = m_lists[k].GetItems()[m_lists[k].GetCount() - 1];
      if (m_substitutions[k] == 0 && m_lists[k].GetCount() > 1 && newest.value == -1) {
        newest = best;
        m_substitutions[k] = 1;
      }
    }
    j += kRuns;
  }
  *jOut = j;
  return false;
}

bool CKVBCode128::VerifyChecksum(const CWDynArray<SKVBCode128Symbol>& list, int row,
                                 int32_t xMin, int32_t xMax) {
  const int n = list.GetCount();
  if (n < 4) {
    return false;
  }
  const SKVBCode128Symbol* items = list.GetItems();
  uint32_t sum = uint32_t(items[0].value);
  for (int i = 1; i <= n - 3; ++i) {
    if (items[i].value < 0) {
      return false;
    }
    sum += uint32_t(i) * uint32_t(items[i].value);
  }
  if (items[n - 2].value < 0 || int(sum % 103) != items[n - 2].value) {
    return false;
  }
  return BuildSerie(list, row, xMin, xMax);
}

bool CKVBCode128::BuildSerie(const CWDynArray<SKVBCode128Symbol>& list, int row, int32_t xMin,
                             int32_t xMax) {
  const int n = list.GetCount();
  SKVBSerieChar* records = m_serie.ResetToLine(KVB_TYPE_CODE128, u"CODE128", row, xMin, xMax, n);
  if (records == nullptr || !m_serie.m_bytes.SetSize(unsigned(n))) {
    return false;
  }
  uint8_t* bytes = static_cast<uint8_t*>(m_serie.m_bytes.GetData());
  std::fill(bytes, bytes + n, uint8_t{0});
  std::u16string text;
  const SKVBCode128Symbol* items = list.GetItems();
  int set = m_startSet;
  int shiftedFrom = -1;  // the set to return to after a shifted character
  for (int i = 1; i <= n - 3; ++i) {
    const bool shifted = shiftedFrom >= 0;
    const int readSet = shifted ? (shiftedFrom == kSetA ? kSetB : kSetA) : set;
    shiftedFrom = -1;
    const uint8_t c = kTable[items[i].value].set[readSet];
    if (IsCodeSwitch(c)) {
      // A switch writes nothing; a shifted one does not change the set.
      if (!shifted) {
        set = c == kCodeA ? kSetA : (c == kCodeB ? kSetB : kSetC);
      }
      continue;
    }
    records[i - 1] = {c, items[i].start, items[i].end, items[i].value};
    bytes[i - 1] = c;
    if (const char16_t* function = FunctionText(c)) {
      text += function;
    } else if (c == kShift) {
      shiftedFrom = readSet;
    } else if (readSet == kSetC) {
      text += char16_t(u'0' + c / 10);
      text += char16_t(u'0' + c % 10);
    } else {
      text += char16_t(c);
    }
  }
  m_serie.SetText(text.c_str());
  return true;
}
