#include "CKVBCode11.h"

#include <algorithm>
#include <bit>
#include <string>

#include "KVBLinearSupport.h"
#include "KVBRowFinders.h"
#include "KVBSymbology.h"

namespace {

struct SCode11Row {
  uint32_t bits;  // narrow = 1 module, wide = 2, bar = 1, first module highest
  uint8_t character;
  uint8_t spare[3];
  int32_t value;  // numeric value in the checks; the minus is 10
};
static_assert(sizeof(SCode11Row) == 12);

// The three six-module characters first.
constexpr int kRows = 12;
constexpr int kSixModuleRows = 3;
constexpr int kStartStop = 11;
constexpr SCode11Row kTable[kRows] = {
    {0x2B, '0', {}, 0}, {0x35, '9', {}, 9}, {0x2D, '-', {}, 10}, {0x6B, '1', {}, 1},
    {0x4B, '2', {}, 2}, {0x65, '3', {}, 3}, {0x5B, '4', {}, 4},  {0x6D, '5', {}, 5},
    {0x4D, '6', {}, 6}, {0x53, '7', {}, 7}, {0x69, '8', {}, 8},  {0x59, '*', {}, 11}};

// A character: five runs, widest element 2 modules, and a gap behind it.
constexpr int kRuns = 5;
constexpr int kMaxDataForOneCheck = 10;
constexpr SKVBBiasTargets kStart = MakeBiasTargets(&kTable[kStartStop].bits, 1, kRuns, 2);
static_assert(kStart.valid);

uint32_t Word(const SKVBSegm* runs, int count, int i, int modules, int bias) {
  return ReadModuleBits(runs, count, i, kRuns, modules, 1, 2, bias);
}

int32_t End(const SKVBSegm* runs, int i) { return runs[i].start + runs[i].length; }

// Whether the record at `check` is the modulo-11 check of records
// check - 1 down to 1, weighted 1, 2, .. wrap, 1, 2, .. from the right.
bool Verifies(const SKVBCode11Symbol* items, int check, int wrap) {
  int64_t sum = 0;
  for (int k = check - 1; k >= 1; --k) {
    sum += int64_t{(check - 1 - k) % wrap + 1} * kTable[items[k].value].value;
  }
  return sum % 11 == kTable[items[check].value].value;
}

}  // namespace

CKVBCode11::CKVBCode11() {
  m_symbols.SetSize(256 * sizeof(SKVBCode11Symbol));
  m_symbols.SetSize(0);
}

int CKVBCode11::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return WithQuietStarts(line, [&] {
    return Read(line.runs, line.count, start, next, line.row, line.previousRuns,
                line.previousCount, line.count);
  });
}

int CKVBCode11::Process(const SKVBSegm* runs, int count, int start, int* next, int row,
                        const SKVBSegm* previous, int previousCount) {
  return Read(runs, count, start, next, row, previous, previousCount, -1);
}

bool CKVBCode11::Append(int value, int32_t start, int32_t end) {
  SKVBCode11Symbol* record = m_symbols.AddItems(1);
  if (record == nullptr) {
    return false;
  }
  *record = {value, start, end, 0, 0};
  return true;
}

int CKVBCode11::Read(const SKVBSegm* runs, int count, int start, int* next, int row,
                     const SKVBSegm* previous, int previousCount, int nextWithoutStart) {
  int spare = 0;
  if (!StartLineCall(runs, next, spare, m_symbols)) {
    return 0;
  }
  int i = start < 0 ? 0 : start;
  int bias = 2;
  // Only where the run before may be its quiet zone.
  for (i = NextZoneStart(i, count); i < count - kRuns; i = NextZoneStart(i + 1, count)) {
    if (runs[i].dark == 0 || !HasStartQuietZone(runs, count, i)) {
      continue;
    }
    // Without, then with either ink spread.
    const uint32_t biases = MatchModuleBitsThreeBiases(runs, count, i, 7, kStart);
    if (biases != 0) {
      constexpr int kBiases[3] = {0, 1, -1};
      bias = kBiases[std::countr_zero(biases)];
      break;
    }
  }
  if (bias == 2) {
    *next = nextWithoutStart >= 0 ? nextWithoutStart : (i > start ? i : start);
    return 0;
  }
  if (!Append(kStartStop, runs[i].start, End(runs, i + kRuns - 1))) {
    *next = i + 1;
    return 0;
  }
  const int32_t xMin = runs[i].start;
  int32_t xMax = 0;
  int j = i + kRuns + 1;
  bool stopped = false;
  while (j < count && !stopped) {
    const uint32_t w7 = Word(runs, count, j, 7, bias);
    int value = FindRowByBits(w7, kTable, 0, kRows - 1);
    int32_t end = 0;
    if (value >= 0) {
      end = End(runs, j + kRuns - 1);
      if (!Append(value, runs[j].start, end)) {
        *next = j;
        return 0;
      }
    } else {
      // The same place on the previous line, when it reads differently there.
      const int m = previous != nullptr && previousCount >= 2
                        ? FindPreviousLineRun(previous, previousCount, previousCount - 1,
                                              runs[j].start, runs[j].dark)
                        : -1;
      if (m >= 0) {
        // The six-module reading of this line's group only for the comparison.
        const uint32_t w6 = Word(runs, count, j, 6, bias);
        const uint32_t p6 = ReadModuleBits(previous, previousCount, m, kRuns, 6, 1, 2, bias);
        const uint32_t p7 = ReadModuleBits(previous, previousCount, m, kRuns, 7, 1, 2, bias);
        if (p6 != w6 || p7 != w7) {
          value = FindRowByBits(p6, kTable, 0, kSixModuleRows - 1);
          if (value < 0) {
            value = FindRowByBits(p7, kTable, kSixModuleRows, kRows - 1);
          }
        }
      }
      if (value < 0) {
        *next = j;
        return 0;
      }
      end = End(previous, m + kRuns - 1);
      if (!Append(value, previous[m].start, end)) {
        *next = j;
        return 0;
      }
      // Go on at the gap behind the borrowed character on this line.
      const int p = FindRunAt(runs, count, j, end, 0);
      if (p >= 0) {
        j = p - kRuns;
      }
    }
    if (value == kStartStop) {
      xMax = end;
      stopped = true;
    } else {
      j += kRuns + 1;
    }
  }
  if (!stopped) {
    *next = j;
    return 0;
  }
  *next = j + kRuns + 1;
  // A printed symbol has a quiet zone behind its stop as in front of its
  // start; the modules of a 2-D symbol read as a Code 11 symbol of one or
  // two characters and its check character run on behind the stop.
  if (ChecksPass() && HasStopQuietZone(runs, count, std::min(j + kRuns - 1, count - 1)) &&
      BuildSerie(row, xMin, xMax)) {
    m_found = 1;
  }
  return m_found;
}

bool CKVBCode11::ChecksPass() const {
  const int n = m_symbols.GetCount();
  if (n <= 3) {
    return false;
  }
  const SKVBCode11Symbol* items = m_symbols.GetItems();
  const int last = n - 2;
  // C and K; or C alone behind at most ten data characters.
  const bool both = last >= 3 && Verifies(items, last - 1, 10) && Verifies(items, last, 9);
  return both || (last - 1 <= kMaxDataForOneCheck && Verifies(items, last, 10));
}

bool CKVBCode11::BuildSerie(int row, int32_t xMin, int32_t xMax) {
  const int n = m_symbols.GetCount();
  SKVBSerieChar* records = m_serie.ResetToLine(KVB_TYPE_CODE11, u"CODE11", row, xMin, xMax, n);
  if (records == nullptr) {
    return false;
  }
  // The data and check characters: neither start nor stop.
  std::u16string text;
  const SKVBCode11Symbol* items = m_symbols.GetItems();
  for (int k = 1; k <= n - 2; ++k) {
    const char16_t c = kTable[items[k].value].character;
    records[k - 1] = {c, items[k].start, items[k].end, items[k].value};
    text += c;
  }
  m_serie.SetText(text.c_str());
  return true;
}
