#include "CKVBUpcE.h"

#include <algorithm>

#include "KVBEanDigits.h"
#include "KVBEanTables.h"
#include "KVBSymbology.h"

namespace {

constexpr uint32_t kEndWord = 0x15;   // 010101
// Runs from the first digit to the end pattern: six digits of four runs.
constexpr int kRunsToEnd = 24;
// Runs that must follow the start guard: the digits, the end pattern's six
// runs and the light run behind it.
constexpr int kRunsBehindGuard = kRunsToEnd + 6 + 1;

// The UPC-A number (without its check digit) into which six UPC-E digits
// expand under number system 0: the last digit says where the zeros go.
void Expand(const int* e, int* a) {
  std::fill(a, a + 11, 0);
  switch (e[5]) {
    case 0:
    case 1:
    case 2:  // manufacturer d1 d2 d6 0 0, product 0 0 d3 d4 d5
      a[1] = e[0];
      a[2] = e[1];
      a[3] = e[5];
      std::copy(e + 2, e + 5, a + 8);
      break;
    case 3:  // manufacturer d1 d2 d3 0 0, product 0 0 0 d4 d5
      std::copy(e, e + 3, a + 1);
      std::copy(e + 3, e + 5, a + 9);
      break;
    case 4:  // manufacturer d1 d2 d3 d4 0, product 0 0 0 0 d5
      std::copy(e, e + 4, a + 1);
      a[10] = e[4];
      break;
    default:  // manufacturer d1 .. d5, product 0 0 0 0 d6
      std::copy(e, e + 5, a + 1);
      a[10] = e[5];
      break;
  }
}

}  // namespace

CKVBUpcE::CKVBUpcE() {
  // Room for a long line's digits without growing during a scan.
  m_symbols.SetSize(256 * sizeof(SKVBUpcESymbol));
  m_symbols.SetSize(0);
}

int CKVBUpcE::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return WithQuietStarts(
      line, [&] { return Process(line.runs, line.count, start, next, line.row); });
}

int CKVBUpcE::Process(const SKVBSegm* runs, int count, int start, int* next, int row) {
  return ReadFromStartGuard(
      runs, count, start, next, m_symbols, [&] { return FindStartGuard(runs, count, start); },
      [&](int guard, int* after) { return ReadSymbol(runs, count, guard, row, after); });
}

int CKVBUpcE::FindStartGuard(const SKVBSegm* runs, int count, int start) const {
  for (int i = NextWideQuietStart(start, count); i < count;
       i = NextWideQuietStart(i + 1, count)) {
    // The quiet zone first: it rules out most runs at the cost of one
    // comparison. The line's first run before the guard needs no width at
    // all.
    const int bar = EanRunLength(runs, i);
    if ((i != 1 && EanRunLength(runs, i - 1) <= 8 * bar) || !IsEanGuard(runs, count, i)) {
      continue;
    }
    const int meanBar = (bar + EanRunLength(runs, i + 2)) / 2;
    const int space = EanRunLength(runs, i + 1);
    if (meanBar < 4 * space && space < 4 * meanBar) {
      return i;
    }
  }
  return -1;
}

int CKVBUpcE::ReadSymbol(const SKVBSegm* runs, int count, int guard, int row, int* next) {
  const int first = guard + 3;
  if (count - first < kRunsBehindGuard) {
    return 0;
  }
  const int32_t xStart = runs[guard].start;
  const int32_t width = EanRunEnd(runs, guard + 2) - xStart;
  const int meanBar = (EanRunLength(runs, guard) + EanRunLength(runs, guard + 2)) / 2;
  // Ink spread seen in the guard: bars wider than spaces darken the readings.
  const int bias = EanRunLength(runs, guard + 1) - meanBar;

  // The end pattern is checked first: it rules out most false starts cheaply.
  // Its three spaces and three bars are compared with the start guard and
  // with each other, and the light run behind it must be a quiet zone of at
  // least seven modules, the standard's: three and a half times its first
  // space and last bar together.
  const int j = first + kRunsToEnd;
  if (ReadModuleBits(runs, count, j, 6, 6, 0, 1, 0) != kEndWord) {
    return 0;
  }
  const int32_t half = (EanRunEnd(runs, j + 5) - runs[j].start) / 2;
  const int bars =
      (EanRunLength(runs, j + 1) + EanRunLength(runs, j + 3) + EanRunLength(runs, j + 5)) / 3;
  const int spaces =
      (EanRunLength(runs, j) + EanRunLength(runs, j + 2) + EanRunLength(runs, j + 4)) / 3;
  const int firstSpace = EanRunLength(runs, j);
  const int lastBar = EanRunLength(runs, j + 5);
  if (!(width < 2 * half && half < 2 * width && bars <= 5 * spaces && spaces <= 5 * bars &&
        firstSpace < 2 * lastBar && lastBar < 2 * firstSpace &&
        7 * (firstSpace + lastBar) <= 2 * EanRunLength(runs, j + 6))) {
    return 0;
  }
  const int32_t xEnd = EanRunEnd(runs, j + 5);

  // A set A word must be strictly nearer than a set B word to win.
  SKVBEanDigitMatch match;
  int digits[6];
  int pattern = 0;
  for (int k = 0, d = first; k < 6; ++k, d += 4) {
    if (!ReadEanDigit(runs, count, d, bias, KVBEanSets::Left, KVBEanTies::SetBWins, &match)) {
      return 0;
    }
    SKVBUpcESymbol* digit = m_symbols.AddItems(1);
    if (digit == nullptr) {
      return 0;
    }
    pattern = (pattern << 1) | match.bestSetA;
    digits[k] = match.best;
    *digit = {match.best, match.second,  match.second >= 0 ? 1 : 0,
              match.tie,  runs[d].start, EanRunEnd(runs, d + 3)};
  }

  // The code sets encode the check digit; those of number system 1 (the
  // complements) match no row.
  const uint8_t* sets = std::find(g_kvbEanCheckSets, g_kvbEanCheckSets + 10, pattern);
  if (sets == g_kvbEanCheckSets + 10) {
    return 0;
  }
  const int check = int(sets - g_kvbEanCheckSets);
  int expanded[11];
  Expand(digits, expanded);
  if (check != EanCheckDigit(expanded, 11)) {
    return 0;
  }
  SKVBUpcESymbol* last = m_symbols.AddItems(1);
  if (last == nullptr) {
    return 0;
  }
  const int32_t sixthStart = m_symbols.GetItems()[5].start;
  *last = {check, 0, 0, 0, sixthStart, sixthStart + 5};
  if (!FillSerie(row, xStart, xEnd)) {
    return 0;
  }
  *next = j + 6;
  return 1;
}

bool CKVBUpcE::FillSerie(int row, int32_t xStart, int32_t xEnd) {
  return FillEanSerie(m_serie, KVB_TYPE_UPCE, u"UPC-E", row, xStart, xEnd,
                      m_symbols.GetItems(), 7, 0);
}
