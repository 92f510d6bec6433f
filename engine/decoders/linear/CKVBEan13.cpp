#include "CKVBEan13.h"

#include "KVBEanDigits.h"
#include "KVBEanTables.h"
#include "KVBSymbology.h"

namespace {

constexpr uint32_t kCentreWord = 0xA;  // 01010
// Runs from the first digit to the end guard: six digits of four runs, the
// centre guard's five runs, six digits.
constexpr int kRunsToEndGuard = 53;

}  // namespace

CKVBEan13::CKVBEan13() {
  // Room for a long line's digits without growing during a scan.
  m_symbols.SetSize(256 * sizeof(SKVBEan13Symbol));
  m_symbols.SetSize(0);
}

int CKVBEan13::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return WithQuietStarts(
      line, [&] { return Process(line.runs, line.count, start, next, line.row); });
}

int CKVBEan13::Process(const SKVBSegm* runs, int count, int start, int* next, int row) {
  return ReadFromStartGuard(
      runs, count, start, next, m_symbols, [&] { return FindStartGuard(runs, count, start); },
      [&](int guard, int* after) { return ReadSymbol(runs, count, guard, row, after); });
}

int CKVBEan13::FindStartGuard(const SKVBSegm* runs, int count, int start) const {
  // The guard's three runs and the run behind it must lie within the list.
  for (int i = NextWideQuietStart(start, count); i + 3 < count;
       i = NextWideQuietStart(i + 1, count)) {
    // The quiet zone first: it rules out most runs at the cost of one
    // comparison.
    const int quiet = EanRunLength(runs, i - 1);
    const int bar = EanRunLength(runs, i);
    const bool quietZone = quiet > 8 * bar || (i == 1 && quiet >= 8 * bar);
    if (!quietZone || !IsEanGuard(runs, count, i) ||
        EanRunLength(runs, i + 3) > 8 * EanRunLength(runs, i + 2)) {
      continue;
    }
    const int meanBar = (bar + EanRunLength(runs, i + 2)) / 2;
    const int space = EanRunLength(runs, i + 1);
    const bool balanced = (meanBar < 4 * space && space < 4 * meanBar) ||
                          (meanBar == 1 && space == 4) || (meanBar == 4 && space == 1);
    if (balanced) {
      return i;
    }
  }
  return -1;
}

int CKVBEan13::ReadSymbol(const SKVBSegm* runs, int count, int guard, int row, int* next) {
  const int32_t xStart = runs[guard].start;
  const int32_t width = EanRunEnd(runs, guard + 2) - xStart;
  const int meanBar = (EanRunLength(runs, guard) + EanRunLength(runs, guard + 2)) / 2;
  // Ink spread seen in the guard: bars wider than spaces darken the readings.
  const int bias = EanRunLength(runs, guard + 1) - meanBar;

  // The end guard is checked first: it rules out most false starts cheaply.
  const int e = guard + 3 + kRunsToEndGuard;
  if (!IsEanGuard(runs, count, e)) {
    return 0;
  }
  if (!EanEndGuardFits(runs, e, width, false)) {
    return 0;
  }
  // The centre guard and the zone behind the end guard, before any digit.
  if (ReadModuleBits(runs, count, guard + 3 + 24, 5, 5, 0, 1, 0) != kCentreWord ||
      !EanTrailingZoneHolds(runs, count, e)) {
    return 0;
  }
  const int32_t xEnd = EanRunEnd(runs, e + 2);

  // The first digit is not drawn: it follows from the left digits' code sets.
  SKVBEan13Symbol* first = m_symbols.AddItems(1);
  if (first == nullptr) {
    return 0;
  }
  *first = {0, -1, 1, 0, 0};

  // Equal distances go to the later candidate.
  SKVBEanDigitMatch match;
  int d = guard + 3;
  int pattern = 0;
  for (int k = 0; k < 6; ++k, d += 4) {
    if (!ReadEanDigit(runs, count, d, bias, KVBEanSets::Left, KVBEanTies::LaterWins, &match)) {
      return 0;
    }
    SKVBEan13Symbol* digit = m_symbols.AddItems(1);
    if (digit == nullptr) {
      return 0;
    }
    pattern = (pattern << 1) | match.bestSetA;
    *digit = {match.best, match.second, match.secondSetA, runs[d].start, EanRunEnd(runs, d + 3)};
  }

  d += 5;  // the centre guard

  for (int k = 0; k < 6; ++k, d += 4) {
    if (!ReadEanDigit(runs, count, d, bias, KVBEanSets::Right, KVBEanTies::LaterWins, &match)) {
      return 0;
    }
    SKVBEan13Symbol* digit = m_symbols.AddItems(1);
    if (digit == nullptr) {
      return 0;
    }
    *digit = {match.best, match.second, 0, runs[d].start, EanRunEnd(runs, d + 3)};
  }

  const int behind = d + 3;

  SKVBEan13Symbol* digits = m_symbols.GetItems();
  int firstDigit = -1;
  for (int k = 0; k < 10; ++k) {
    if (g_kvbEanFirstDigit[k] == pattern) {
      firstDigit = k;
      break;
    }
  }
  if (firstDigit < 0) {
    return 0;
  }
  digits[0].value = firstDigit;

  int sum = 0;
  for (int k = 0; k < 12; ++k) {
    sum += digits[k].value * (k % 2 == 0 ? 1 : 3);
  }
  if (digits[12].value != ((sum / 10 + 1) * 10 - sum) % 10) {
    return 0;
  }
  if (!FillSerie(row, xStart, xEnd)) {
    return 0;
  }
  *next = behind;
  return 1;
}

bool CKVBEan13::FillSerie(int row, int32_t xStart, int32_t xEnd) {
  return FillEanSerie(m_serie, KVB_TYPE_EAN13, u"EAN13", row, xStart, xEnd,
                      m_symbols.GetItems(), 13, 1);
}
