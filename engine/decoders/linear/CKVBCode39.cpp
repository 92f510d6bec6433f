#include "CKVBCode39.h"

#include <array>
#include <bit>
#include <string>

#include "KVBLinearSupport.h"
#include "KVBRowFinders.h"
#include "KVBSymbology.h"

namespace {

constexpr int kRows = 44;
constexpr int kAsterisk = 43;

struct SCode39Row {
  uint32_t bits;  // 12 modules, narrow = 1 module, wide = 2, bar = 1, first module highest
  uint8_t character;
  uint8_t spare[3];
};
static_assert(sizeof(SCode39Row) == 8);

constexpr char kCharacters[kRows + 1] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// Wide (1) and narrow (0) of the nine elements of each character, bar first.
constexpr const char* kElements[kRows] = {
    "000110100", "100100001", "001100001", "101100000", "000110001", "100110000", "001110000",
    "000100101", "100100100", "001100100", "100001001", "001001001", "101001000", "000011001",
    "100011000", "001011000", "000001101", "100001100", "001001100", "000011100", "100000011",
    "001000011", "101000010", "000010011", "100010010", "001010010", "000000111", "100000110",
    "001000110", "000010110", "110000001", "011000001", "111000000", "010010001", "110010000",
    "011010000", "010000101", "110000100", "011000100", "010101000", "010100010", "010001010",
    "000101010", "010010100"};

constexpr std::array<SCode39Row, kRows> MakeTable() {
  std::array<SCode39Row, kRows> table{};
  for (int r = 0; r < kRows; ++r) {
    for (int e = 0; e < 9; ++e) {
      const int modules = kElements[r][e] == '1' ? 2 : 1;
      for (int m = 0; m < modules; ++m) {
        table[r].bits = (table[r].bits << 1) | (e % 2 == 0 ? 1u : 0u);
      }
    }
    table[r].character = uint8_t(kCharacters[r]);
  }
  return table;
}

constexpr std::array<SCode39Row, kRows> kTable = MakeTable();
static_assert(kTable[0].bits == 0xA6D && kTable[kAsterisk].bits == 0x96D);

// A character: nine runs over 12 modules, widest element 2 modules; the run
// behind it is the gap to the next character.
constexpr int kRuns = 9;
constexpr int kModules = 12;
constexpr int kWidest = 2;
constexpr SKVBBiasTargets kStart = MakeBiasTargets(&kTable[kAsterisk].bits, 1, kRuns, kWidest);
static_assert(kStart.valid);

constexpr SKVBRowSets kRowSets = MakeRowSets(kTable.data(), kRows, kModules);

uint32_t Bits(const SKVBSegm* runs, int count, int i, int bias) {
  return ReadModuleBits(runs, count, i, kRuns, kModules, 1, kWidest, bias);
}

// Best row of first .. last on the resampled modules; -1 when the
// resampling fails, so that a group of runs that is not there reads nothing.
int BestRow(const SKVBSegm* runs, int count, int i, int first, int last) {
  int values[kModules];
  if (SampleModules(runs, count, i, kRuns, kModules, 1, values, 0) != 0) {
    return -1;
  }
  return CKVBPatternProcessor::FindBestRow(values, kModules, kTable.data(), kRowSets, first,
                                           last, nullptr);
}

// Length of run k; the end of the line counts as a wide space.
int64_t Length(const SKVBSegm* runs, int count, int k) {
  return k < count ? int64_t{runs[k].length} : int64_t{1} << 40;
}

int32_t End(const SKVBSegm* runs, int i) { return runs[i].start + runs[i].length; }

}  // namespace

CKVBCode39::CKVBCode39() {
  m_symbols.SetSize(256 * sizeof(SKVBCode39Symbol));
  m_symbols.SetSize(0);
}

int CKVBCode39::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return WithQuietStarts(line, [&] {
    return Process(line.runs, line.count, start, next, line.row, line.previousRuns,
                   line.previousCount);
  });
}

int CKVBCode39::FindStart(const SKVBSegm* runs, int count, int start, int* bias) const {
  // Only where the run before may be its quiet zone.
  for (int i = NextQuietStart(start < 0 ? 0 : start, count); i < count;
       i = NextQuietStart(i + 1, count)) {
    // The quiet zone before it and the gap behind it (against its eighth
    // run, a narrow space): cheap, so tested before the readings.
    if (runs[i].dark == 0 || i + kRuns > count ||
        (i > 0 && Length(runs, count, i - 1) < 3 * int64_t{runs[i].length}) ||
        Length(runs, count, i + 9) > 4 * Length(runs, count, i + 7)) {
      continue;
    }
    // Without, then with either ink spread; else the resampled modules,
    // which match the asterisk unless one of them contradicts it.
    const uint32_t biases = MatchModuleBitsThreeBiases(runs, count, i, kModules, kStart);
    if (biases != 0) {
      constexpr int kBiases[3] = {0, 1, -1};
      *bias = kBiases[std::countr_zero(biases)];
      return i;
    }
    if (ModulesMatchBits(runs, count, i, kRuns, kModules, 1, kTable[kAsterisk].bits)) {
      *bias = -1;
      return i;
    }
  }
  return -1;
}

bool CKVBCode39::Append(int value, int32_t start, int32_t end) {
  SKVBCode39Symbol* record = m_symbols.AddItems(1);
  if (record == nullptr) {
    return false;
  }
  *record = {value, start, end};
  return true;
}

int CKVBCode39::Process(const SKVBSegm* runs, int count, int start, int* next, int row,
                        const SKVBSegm* previous, int previousCount) {
  int spare = 0;
  if (!StartLineCall(runs, next, spare, m_symbols)) {
    return 0;
  }
  if (start >= count) {
    *next = start;
    return 0;
  }
  int bias = 0;
  const int first = FindStart(runs, count, start, &bias);
  if (first < 0) {
    *next = count;
    return 0;
  }
  if (!Append(kAsterisk, runs[first].start, End(runs, first + kRuns - 1))) {
    *next = first + 1;
    return 0;
  }
  const int32_t xMin = runs[first].start;
  int32_t xMax = 0;
  int i = first + kRuns + 1;
  bool stop = false;
  while (i < count) {
    bool added = false;
    stop = false;
    // A second asterisk is the stop only behind at least one character.
    auto take = [&](int value, int32_t from, int32_t to) {
      if (!Append(value, from, to)) {
        return;
      }
      added = true;
      if (value == kAsterisk && m_symbols.GetCount() >= 3) {
        stop = true;
        xMax = to;
      }
    };
    const uint32_t word = Bits(runs, count, i, bias);
    const int value = FindRowByBits(word, kTable.data(), 0, kRows - 1);
    if (value >= 0) {
      take(value, runs[i].start, End(runs, i + kRuns - 1));
    } else {
      if (previous != nullptr && previousCount >= 2) {
        const int m = FindPreviousLineRun(previous, previousCount, previousCount - 1,
                                          runs[i].start, runs[i].dark);
        const uint32_t previousWord =
            m >= 0 ? ReadModuleBits(previous, previousCount, m, kRuns, kModules, 1, kWidest, bias)
                   : word;
        const int previousValue =
            previousWord != word ? FindRowByBits(previousWord, kTable.data(), 0, kRows - 1) : -1;
        if (previousValue >= 0) {
          const int32_t end = End(previous, m + kRuns - 1);
          take(previousValue, previous[m].start, end);
          // Go on behind the borrowed character: its gap on this line.
          const int p = FindRunAt(runs, count, i, end, 0);
          if (p >= 0) {
            i = p - kRuns;
          }
        }
      }
      if (!added) {
        const int resampled = BestRow(runs, count, i, 0, kRows - 1);
        if (resampled >= 0) {
          take(resampled, runs[i].start, End(runs, i + kRuns - 1));
        }
      }
    }
    if (stop) {
      // The quiet zone behind the stop against its last bar; else the
      // asterisk stays an ordinary character.
      if (Length(runs, count, i + 9) >= 3 * Length(runs, count, i + 8)) {
        i += kRuns + 1;
        break;
      }
      stop = false;
    }
    if (!added || Length(runs, count, i + 9) > 4 * Length(runs, count, i + 7)) {
      break;
    }
    i += kRuns + 1;
  }
  if (stop && m_symbols.GetCount() > 2 && BuildSerie(row, xMin, xMax)) {
    m_found = 1;
  }
  *next = i;
  return m_found;
}

bool CKVBCode39::BuildSerie(int row, int32_t xMin, int32_t xMax) {
  const int n = m_symbols.GetCount();
  SKVBSerieChar* records = m_serie.ResetToLine(KVB_TYPE_CODE39, u"CODE39", row, xMin, xMax, n);
  if (records == nullptr) {
    return false;
  }
  std::u16string text(size_t(n), u'\0');
  const SKVBCode39Symbol* items = m_symbols.GetItems();
  for (int k = 0; k < n; ++k) {
    const char16_t c = kTable[items[k].value].character;
    records[k] = {c, items[k].start, items[k].end, items[k].value};
    text[k] = c;
  }
  m_serie.SetText(text.c_str());
  return true;
}
