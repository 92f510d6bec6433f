/*
 * Reads one Code 93 symbol from a scan line's runs: a start character is sought behind a quiet
 * zone, then each six-run character is resampled into nine modules and matched against a table
 * built at compile time. A character that fails on this line is read at the same pixel place on
 * the previous line. Read does the work for both Process and ProcessLine, which differ only in
 * where *next points when no start is found. m_symbols collects every record from start to stop,
 * and the check-character test and BuildSerie then work on that list.
 */
#include "CKVBCode93.h"

#include <array>
#include <string>

#include "KVBLinearSupport.h"
#include "KVBSymbology.h"

namespace {

constexpr int kRows = 48;
constexpr int kShiftDollar = 43;  // ($), (%), (/) and (+) follow
constexpr int kShiftPlus = 46;
constexpr int kStartStop = 47;

struct SCode93Row {
  uint32_t bits;  // 9 modules, bar = 1, first module highest
  uint8_t character;
  uint8_t afterDollar;   // the character that ($) followed by this row gives
  uint8_t afterPercent;  // ... (%) ...
  uint8_t afterSlash;    // ... (/) ...
  uint32_t afterPlus;    // ... (+) ...
};
// The four one-byte fields fill the four bytes between the two 32-bit words, so the row needs no
// padding.
static_assert(sizeof(SCode93Row) == 12);

constexpr char kCharacters[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
constexpr uint16_t kPatterns[kRows] = {
    0x114, 0x148, 0x144, 0x142, 0x128, 0x124, 0x122, 0x150, 0x112, 0x10A,  // 0-9
    0x1A8, 0x1A4, 0x1A2, 0x194, 0x192, 0x18A, 0x168, 0x164, 0x162, 0x134,  // A-J
    0x11A, 0x158, 0x14C, 0x146, 0x12C, 0x116, 0x1B4, 0x1B2, 0x1AC, 0x1A6,  // K-T
    0x196, 0x19A, 0x16C, 0x166, 0x136, 0x13A,                              // U-Z
    0x12E, 0x1D4, 0x1D2, 0x1CA, 0x16E, 0x176, 0x1AE,                       // - . space $ / + %
    0x126, 0x1DA, 0x1D6, 0x132,                                            // ($) (%) (/) (+)
    0x15E};                                                                // start/stop
// What (%) followed by A .. Z gives.
constexpr uint8_t kAfterPercent[26] = {0x1B, 0x1C, 0x1D, 0x1E, 0x1F, ';',  '<',  '=',  '>',
                                       '?',  '[',  '\\', ']',  '^',  '_',  '{',  '|',  '}',
                                       '~',  0x7F, 0x00, 0x40, 0x60, 0x7F, 0x7F, 0x7F};

// Rows 43 .. 47 keep character 0 from the zero-initialised table. Only rows 10 .. 35 (A .. Z) get
// shift partners, so a shift followed by any other row yields 0.
constexpr std::array<SCode93Row, kRows> MakeTable() {
  std::array<SCode93Row, kRows> table{};
  for (int r = 0; r < kRows; ++r) {
    table[r].bits = kPatterns[r];
    if (r < kShiftDollar) {
      table[r].character = uint8_t(kCharacters[r]);
    }
  }
  for (int k = 0; k < 26; ++k) {
    SCode93Row& row = table[10 + k];
    row.afterDollar = uint8_t(0x01 + k);
    row.afterPercent = kAfterPercent[k];
    // A .. L give consecutive codes from 0x21, O gives '/', Z gives ':', and every other letter
    // gives 0.
    row.afterSlash = k < 12 ? uint8_t(0x21 + k) : (k == 14 ? '/' : (k == 25 ? ':' : 0));
    row.afterPlus = uint32_t('a' + k);
  }
  return table;
}

constexpr std::array<SCode93Row, kRows> kTable = MakeTable();
// Catches a misalignment between kCharacters and kPatterns, since both are indexed by the same
// row.
static_assert(kTable[37].character == '.' && kTable[37].bits == 0x1D4);

// A character: six runs over 9 modules.
constexpr int kRuns = 6;
constexpr int kModules = 9;

constexpr SKVBRowSets kRowSets = MakeRowSets(kTable.data(), kRows, kModules);

// Best row of first .. last on the resampled modules (*second a tied row or
// -1); -1 when the resampling fails.
int BestRow(const SKVBSegm* runs, int count, int i, int first, int last, int* second) {
  int values[kModules];
  *second = -1;
  if (SampleModules(runs, count, i, kRuns, kModules, 1, values, 0) != 0) {
    return -1;
  }
  return CKVBPatternProcessor::FindBestRow(values, kModules, kTable.data(), kRowSets, first, last,
                                           second);
}

int32_t End(const SKVBSegm* runs, int i) { return runs[i].start + runs[i].length; }

// Weighted sum modulo 47 of the values of records last down to 1, the
// weights 1, 2, .. wrap, 1, 2, .. from record last on.
int CheckValue(const SKVBCode93Symbol* items, int last, int wrap) {
  // 64-bit so that long symbols cannot overflow before the modulo.
  int64_t sum = 0;
  for (int k = last; k >= 1; --k) {
    sum += int64_t{(last - k) % wrap + 1} * items[k].value;
  }
  return int(sum % 47);
}

}  // namespace

CKVBCode93::CKVBCode93() {
  m_symbols.SetSize(256 * sizeof(SKVBCode93Symbol));
  m_symbols.SetSize(0);
}

// Passes count, so a line with no start character from `start` on ends the walk.
int CKVBCode93::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return WithQuietStarts(line, [&] {
    return Read(line.runs, line.count, start, next, line.row, line.previousRuns,
                line.previousCount, line.count);
  });
}

int CKVBCode93::Process(const SKVBSegm* runs, int count, int start, int* next, int row,
                        const SKVBSegm* previous, int previousCount) {
  // -1 makes *next the index where the start search stopped.
  return Read(runs, count, start, next, row, previous, previousCount, -1);
}

bool CKVBCode93::Append(int value, int32_t start, int32_t end, int second) {
  SKVBCode93Symbol* record = m_symbols.AddItems(1);
  if (record == nullptr) {
    return false;
  }
  *record = {value, start, end, second >= 0 ? second : 0, uint8_t(second >= 0 ? 1 : 0)};
  return true;
}

int CKVBCode93::Read(const SKVBSegm* runs, int count, int start, int* next, int row,
                     const SKVBSegm* previous, int previousCount, int nextWithoutStart) {
  int spare = 0;
  if (!StartLineCall(runs, next, spare, m_symbols)) {
    return 0;
  }
  // From here on, at least seven runs must lie ahead: the start's six and one more.
  if (start >= count - kRuns) {
    *next = nextWithoutStart >= 0 ? nextWithoutStart : start;
    return 0;
  }
  int i = start < 0 ? 0 : start;
  // The start's resampled modules matched against its one row: a match is a
  // reading without a contradicting module.
  for (i = NextZoneStart(i, count); i < count - kRuns; i = NextZoneStart(i + 1, count)) {
    // The cheap colour and quiet-zone tests run before the module match.
    if (runs[i].dark != 0 && HasStartQuietZone(runs, count, i) &&
        ModulesMatchBits(runs, count, i, kRuns, kModules, 1, kTable[kStartStop].bits)) {
      break;
    }
  }
  if (i >= count - kRuns) {
    *next = nextWithoutStart >= 0 ? nextWithoutStart : i;
    return 0;
  }
  // The start record carries no tied row.
  if (!Append(kStartStop, runs[i].start, End(runs, i + kRuns - 1), -1)) {
    *next = i;
    return 0;
  }
  // FindBestRow and BestRow overwrite this for every character, so it always belongs to the latest
  // reading.
  int second = -1;
  const int32_t xMin = runs[i].start;
  int32_t xMax = 0;
  bool stopped = false;
  int j = i + kRuns;
  while (j < count && !stopped) {
    int values[kModules];
    if (SampleModules(runs, count, j, kRuns, kModules, 1, values, 0) != 0) {
      // Not even six runs of the right colour: skipped, the checks decide.
      j += kRuns;
      continue;
    }
    int value = CKVBPatternProcessor::FindBestRow(values, kModules, kTable.data(), kRowSets, 0,
                                                  kRows - 1, &second);
    int32_t end = 0;
    if (value >= 0) {
      end = End(runs, j + kRuns - 1);
      if (!Append(value, runs[j].start, end, second)) {
        *next = j;
        return 0;
      }
    } else {
      // The same place on the previous line.
      const int m =
          previous != nullptr && previousCount >= 7
              ? FindPreviousLineRun(previous, previousCount, previousCount - kRuns,
                                    runs[j].start, runs[j].dark)
              : -1;
      value = m >= 0 ? BestRow(previous, previousCount, m, 0, kRows - 1, &second) : -1;
      if (value < 0) {
        *next = j;
        return 0;
      }
      end = End(previous, m + kRuns - 1);
      if (!Append(value, previous[m].start, end, second)) {
        *next = j;
        return 0;
      }
      // Go on at the first bar behind the borrowed character on this line.
      const int p = FindRunAt(runs, count, j, end, 1);
      // j is set six runs before p, so the j += kRuns below lands on p. If the borrowed row was
      // the stop, j stays there and *next becomes p.
      if (p > j) {
        j = p - kRuns;
      }
    }
    if (value == kStartStop) {
      xMax = end;
      stopped = true;
    } else {
      j += kRuns;
    }
  }
  if (!stopped) {
    *next = j;
    return 0;
  }
  *next = j + kRuns;
  const int n = m_symbols.GetCount();
  // The layout is start, data, C, K, stop, so n - 3 is C and n - 2 is K. For n = 6, last is 3: C
  // is checked against records 1 .. 2 with wrap 20, and K against records 1 .. 3 with wrap 15.
  // Substitutions are tried only among records 1 .. n - 2, and c and k are captured as first read.
  if (n > 3 && PassesWithOneSecondBest(m_symbols.GetItems(), 1, n - 2,
                                       [this, c = m_symbols.GetItems()[n - 3].value,
                                        k = m_symbols.GetItems()[n - 2].value](
                                           const SKVBCode93Symbol* items) {
                                         const int last = m_symbols.GetCount() - 3;
                                         return CheckValue(items, last - 1, 20) == c &&
                                                CheckValue(items, last, 15) == k;
                                       }) &&
      BuildSerie(row, xMin, xMax)) {
    m_found = 1;
  }
  return m_found;
}

bool CKVBCode93::BuildSerie(int row, int32_t xMin, int32_t xMax) {
  const int n = m_symbols.GetCount();
  // Allocates n records, but a shift pair fills only one, so fewer may be used.
  SKVBSerieChar* records = m_serie.ResetToLine(KVB_TYPE_CODE93, u"CODE93", row, xMin, xMax, n);
  if (records == nullptr) {
    return false;
  }
  // Data records 1 .. n - 4; a shift character takes the next record as
  // its partner (the C check character when it is the last).
  std::u16string text;
  const SKVBCode93Symbol* items = m_symbols.GetItems();
  for (int i = 1; i <= n - 4; ++i) {
    const SKVBCode93Symbol* source = &items[i];
    char16_t c = kTable[source->value].character;
    if (source->value >= kShiftDollar && source->value <= kShiftPlus) {
      const int shift = source->value;
      // ++i consumes the partner record, so the loop skips it.
      source = &items[++i];
      const SCode93Row& partner = kTable[source->value];
      // Rows 43 .. 46 are ($), (%), (/) and (+) in that order; (+) is the fallback.
      c = shift == kShiftDollar      ? partner.afterDollar
          : shift == kShiftDollar + 1 ? partner.afterPercent
          : shift == kShiftDollar + 2 ? partner.afterSlash
                                      : char16_t(partner.afterPlus);
    }
    // Records are indexed by the output length. A shift pair therefore yields one record carrying
    // the partner's extent and row.
    records[text.size()] = {c, source->start, source->end, source->value};
    text += c;
  }
  m_serie.SetText(text.c_str());
  return true;
}
