#include "CKVBMsi.h"

#include <array>
#include <cstdint>

#include "KVBLinearSupport.h"
#include "KVBSymbology.h"

namespace {

// One table row: the modules (bar = 1, the first module in the highest bit)
// and the character. A digit's four binary cells, most significant first,
// are drawn as 100 (0) or 110 (1).
struct SMsiRow {
  uint32_t bits;
  char character;
  uint8_t spare[3];
};

constexpr SMsiRow kTable[] = {
    {0x924, '0', {}}, {0x926, '1', {}}, {0x934, '2', {}}, {0x936, '3', {}},
    {0x9A4, '4', {}}, {0x9A6, '5', {}}, {0x9B4, '6', {}}, {0x9B6, '7', {}},
    {0xD24, '8', {}}, {0xD26, '9', {}}, {0x6, 'S', {}},   {0x9, 'E', {}},
};
constexpr int kStartRow = 10;  // 110
constexpr int kStopRow = 11;   // 1001
static_assert(sizeof(kTable) / sizeof(kTable[0]) == 12);

// Runs and modules of the start, a digit and the stop.
constexpr int kStartRuns = 2;
constexpr int kStartModules = 3;
constexpr int kDigitRuns = 8;
constexpr int kDigitModules = 12;
constexpr int kStopRuns = 3;
constexpr int kStopModules = 4;

int32_t End(const SKVBSegm* runs, int i) { return runs[i].start + runs[i].length; }

// The rows' module bits, for the test that rules a row out module by module.
constexpr std::array<uint32_t, 12> MakeRowBits() {
  std::array<uint32_t, 12> bits{};
  for (size_t r = 0; r < bits.size(); ++r) {
    bits[r] = kTable[r].bits;
  }
  return bits;
}
constexpr std::array<uint32_t, 12> kRowBits = MakeRowBits();

// Best row in first .. last of the n runs from i read as `modules` resampled
// module values; -1 when the reading fails or no row matches. A row matches
// when no module contradicts it, so the modules are first taken one by one
// until each row has a contradicting one, which most groups that are no
// character have within a few modules.
int ReadRow(const SKVBSegm* runs, int count, int i, int n, int modules, int first, int last,
            int* second) {
  int values[kDigitModules];
  if (!ModulesMatchAnyBits(runs, count, i, n, modules, 1, kRowBits.data() + first,
                           last - first + 1) ||
      SampleModules(runs, count, i, n, modules, 1, values, 0) != 0) {
    if (second != nullptr) {
      *second = -1;
    }
    return -1;
  }
  return CKVBPatternProcessor::FindBestRow(values, modules, kTable, first, last, second);
}

// Check values of the data digits items[1 .. last]: modulo 10 (every second
// digit from the last doubled, the decimal digits of the products added to
// the other digits) and modulo 11 with weights 2 to top from the last digit.
int Mod10(const SKVBMsiSymbol* items, int last) {
  int total = 0;
  for (int k = last, doubled = 1; k >= 1; --k, doubled ^= 1) {
    const int d = items[k].value;
    total += doubled != 0 ? (2 * d) / 10 + (2 * d) % 10 : d;
  }
  return (10 - total % 10) % 10;
}

int Mod11(const SKVBMsiSymbol* items, int last, int top) {
  int total = 0;
  for (int k = last, weight = 2; k >= 1; --k) {
    total += items[k].value * weight;
    weight = weight == top ? 2 : weight + 1;
  }
  return (11 - total % 11) % 11;
}

// Whether the cells of the digits items[0 .. digits - 1], read from run
// `first` on, show the bits they were read as: a 0 cell is a narrow bar and
// a wide space, a 1 cell a wide bar and a narrow space, so each cell's bar
// and space differ by a third of the cell. Bars and spaces of one width
// show nothing: read as zeros, whose check digit 0 passes every rule, they
// would be a symbol that the check digit alone confirms. Taken: an average
// difference above an eighth of the cells' width (a third without ink
// spread, a sixth with a quarter module of it).
bool CellsShowTheirBits(const SKVBSegm* runs, int count, int first, const SKVBMsiSymbol* items,
                        int digits) {
  int64_t shown = 0;
  int64_t width = 0;
  for (int k = 0; k < digits; ++k) {
    const int j = first + k * kDigitRuns;
    if (j + kDigitRuns > count) {
      return false;
    }
    for (int cell = 0; cell < 4; ++cell) {
      const int bar = runs[j + 2 * cell].length;
      const int space = runs[j + 2 * cell + 1].length;
      const bool one = ((items[k].value >> (3 - cell)) & 1) != 0;
      shown += one ? bar - space : space - bar;
      width += bar + space;
    }
  }
  return 8 * shown > width;
}

// Whether the start (runs `start` and on) and the stop (runs `stop` and on)
// are drawn with the digits' modules. From one bar's leading edge to the
// next bar's, ink spread moves both edges alike: the start's bar and space
// span 3 modules, the stop's first bar and space 3, each digit 12. A
// printed symbol keeps one module width. The alternating runs of a 2-D
// symbol's timing pattern read as zeros behind a finder pattern or two dark
// modules taken for the start, whose modules are then four times or one
// and a half times the digits'. Taken: the start's and the stop's module
// less than a factor of 3/2 from the digits' mean one.
bool GuardsHaveTheDigitsModule(const SKVBSegm* runs, int start, int stop, int digits) {
  const int64_t digitSpan = int64_t{runs[stop].start} - runs[start + kStartRuns].start;
  const int64_t digitModules = int64_t{kDigitModules} * digits;
  // guardSpan / 3 less than a factor of 3/2 from digitSpan / digitModules.
  const auto close = [&](int64_t guardSpan) {
    const int64_t guard = guardSpan * digitModules;
    const int64_t digit = 3 * digitSpan;
    return 2 * guard < 3 * digit && 2 * digit < 3 * guard;
  };
  return digits > 0 && close(int64_t{runs[start + kStartRuns].start} - runs[start].start) &&
         close(int64_t{runs[stop + 2].start} - runs[stop].start);
}

}  // namespace

CKVBMsi::CKVBMsi() {
  // Room for a long line's digits without growing during a scan.
  m_symbols.SetSize(256 * sizeof(SKVBMsiSymbol));
  m_symbols.SetSize(0);
}

int CKVBMsi::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return WithQuietStarts(
      line, [&] { return Read(line.runs, line.count, start, next, line.row, line.count); });
}

int CKVBMsi::Process(const SKVBSegm* runs, int count, int start, int* next, int row) {
  return Read(runs, count, start, next, row, -1);
}

int CKVBMsi::Read(const SKVBSegm* runs, int count, int start, int* next, int row,
                  int nextWithoutStart) {
  int spare = 0;
  if (!StartLineCall(runs, next, spare, m_symbols)) {
    return 0;
  }
  // A start and a digit need ten runs, of which the start search takes the
  // first to lie at least eight runs before the line's end.
  if (start < 0 || start >= count - kDigitRuns) {
    *next = nextWithoutStart >= 0 ? nextWithoutStart : start;
    return 0;
  }
  int i = start;
  for (i = NextZoneStart(i, count); i < count - kDigitRuns; i = NextZoneStart(i + 1, count)) {
    // The start's bar must be wider than its space: bars and spaces of equal
    // width match the start and every digit cell half way, so plain stripes
    // would read as a row of zeros whose check digit 0 passes.
    // The start's resampled modules matched against its one row: a match
    // is a reading without a contradicting module.
    if ((i <= 1 || HasStartQuietZone(runs, count, i)) && runs[i].length > runs[i + 1].length &&
        ModulesMatchBits(runs, count, i, kStartRuns, kStartModules, 1, kTable[kStartRow].bits)) {
      return ReadSymbol(runs, count, i, row, next);
    }
  }
  *next = nextWithoutStart >= 0 ? nextWithoutStart : i;
  return 0;
}

int CKVBMsi::ReadSymbol(const SKVBSegm* runs, int count, int i, int row, int* next) {
  SKVBMsiSymbol* startItem = m_symbols.AddItems(1);
  if (startItem == nullptr) {
    *next = i;
    return 0;
  }
  *startItem = {kStartRow, runs[i].start, End(runs, i + kStartRuns - 1), 0, 0};
  const int32_t xMin = runs[i].start;
  int j = i + kStartRuns;
  for (;;) {
    int second = -1;
    const int digit =
        ReadRow(runs, count, j, kDigitRuns, kDigitModules, 0, kStartRow, &second);
    const bool stop = digit < 0 && ModulesMatchBits(runs, count, j, kStopRuns, kStopModules, 1,
                                                    kTable[kStopRow].bits);
    SKVBMsiSymbol* item = digit >= 0 || stop ? m_symbols.AddItems(1) : nullptr;
    if (item == nullptr) {
      *next = j;
      return 0;
    }
    if (stop) {
      *item = {kStopRow, runs[j].start, End(runs, j + kStopRuns - 1), 0, 0};
      break;
    }
    *item = {digit, runs[j].start, End(runs, j + kDigitRuns - 1), second >= 0 ? second : 0,
             uint8_t(second >= 0 ? 1 : 0)};
    j += kDigitRuns;
    if (j >= count) {
      *next = j;
      return 0;
    }
  }
  *next = j + kStopRuns;
  const int n = m_symbols.GetCount();
  // Start, at least two data digits, the check digit, stop.
  if (n <= 4) {
    return 0;
  }
  const int lastData = n - 3;
  const auto passes = [lastData](const SKVBMsiSymbol* items) {
    const int check = items[lastData + 1].value;
    return Mod10(items, lastData) == check || Mod11(items, lastData, 7) == check ||
           Mod11(items, lastData, 9) == check;
  };
  if (PassesWithOneSecondBest(m_symbols.GetItems(), 1, lastData, passes) &&
      CellsShowTheirBits(runs, count, i + kStartRuns, m_symbols.GetItems() + 1, n - 2) &&
      GuardsHaveTheDigitsModule(runs, i, j, n - 2)) {
    BuildSerie(row, xMin, m_symbols.GetItems()[n - 1].end);
  }
  return m_found;
}

void CKVBMsi::BuildSerie(int row, int32_t xMin, int32_t xMax) {
  FillSerieFromInnerItems(KVB_TYPE_MSI, u"MSI", row, xMin, xMax, m_symbols.GetItems(),
                          m_symbols.GetCount(), [](const auto& item) {
                            return static_cast<char16_t>(kTable[item.value].character);
                          });
}
