#include "CKVBEan8.h"

#include "KVBEanDigits.h"
#include "KVBSymbology.h"

namespace {

constexpr uint32_t kCentreWord = 0xA;  // 01010
// Runs from the first digit to the end guard: four digits of four runs, the
// centre guard's five runs, four digits.
constexpr int kRunsToEndGuard = 37;

}  // namespace

CKVBEan8::CKVBEan8() {
  // Room for a long line's digits without growing during a scan.
  m_symbols.SetSize(256 * sizeof(SKVBEan8Symbol));
  m_symbols.SetSize(0);
}

int CKVBEan8::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return WithQuietStarts(
      line, [&] { return Process(line.runs, line.count, start, next, line.row); });
}

int CKVBEan8::Process(const SKVBSegm* runs, int count, int start, int* next, int row) {
  return ReadFromStartGuard(
      runs, count, start, next, m_symbols, [&] { return FindStartGuard(runs, count, start); },
      [&](int guard, int* after) { return ReadSymbol(runs, count, guard, row, after); });
}

int CKVBEan8::FindStartGuard(const SKVBSegm* runs, int count, int start) const {
  // The guard's three runs and the run behind it, which the guard's test
  // reads, must lie within the list.
  for (int i = NextWideQuietStart(start, count); i + 3 < count;
       i = NextWideQuietStart(i + 1, count)) {
    // The quiet zone first: it rules out most runs at the cost of one
    // comparison. EAN-8 asks for seven modules on either side, and a
    // symbol turned half round is read from its trailing side, so seven
    // bars of the guard suffice.
    const int quiet = EanRunLength(runs, i - 1);
    const int bar = EanRunLength(runs, i);
    if (quiet < 7 * bar || !IsEanGuard(runs, count, i) ||
        EanRunLength(runs, i + 3) > 8 * EanRunLength(runs, i + 2)) {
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

int CKVBEan8::ReadSymbol(const SKVBSegm* runs, int count, int guard, int row, int* next) {
  const int32_t xStart = runs[guard].start;
  const int32_t width = EanRunEnd(runs, guard + 2) - xStart;
  const int meanBar = (EanRunLength(runs, guard) + EanRunLength(runs, guard + 2)) / 2;
  // Ink spread seen in the guard: bars wider than spaces darken the readings.
  const int bias = EanRunLength(runs, guard + 1) - meanBar;

  // The end guard is checked first: it rules out most false starts cheaply.
  const int e = guard + 3 + kRunsToEndGuard;
  if (!IsEanGuard(runs, count, e) || !EanEndGuardFits(runs, e, width, true)) {
    return 0;
  }
  // The centre guard and the zone behind the end guard, before any digit.
  if (ReadModuleBits(runs, count, guard + 3 + 16, 5, 5, 0, 1, 0) != kCentreWord ||
      !EanTrailingZoneHolds(runs, count, e)) {
    return 0;
  }
  const int32_t xEnd = EanRunEnd(runs, e + 2);

  int d = guard + 3;
  int setB = 0;
  for (int k = 0; k < 4; ++k, d += 4) {
    if (!ReadDigit(runs, count, d, bias, true, &setB)) {
      return 0;
    }
  }
  // EAN-8 draws its left digits in set A alone: set B words there are no
  // EAN-8 symbol (they let random modules of a 2-D symbol pass).
  if (setB > 0) {
    return 0;
  }
  d += 5;  // the centre guard
  for (int k = 0; k < 4; ++k, d += 4) {
    if (!ReadDigit(runs, count, d, bias, false, nullptr)) {
      return 0;
    }
  }

  const SKVBEan8Symbol* digits = m_symbols.GetItems();
  int values[7];
  for (int k = 0; k < 7; ++k) {
    values[k] = digits[k].value;
  }
  if (digits[7].value != EanCheckDigit(values, 7)) {
    return 0;
  }
  if (!FillSerie(row, xStart, xEnd)) {
    return 0;
  }
  *next = d + 3;
  return 1;
}

bool CKVBEan8::ReadDigit(const SKVBSegm* runs, int count, int d, int bias, bool left,
                         int* setB) {
  // Left digits: a set A word must be strictly nearer than a set B word to
  // win. Right digits: equal distances go to the later candidate.
  SKVBEanDigitMatch match;
  const bool read =
      left ? ReadEanDigit(runs, count, d, bias, KVBEanSets::Left, KVBEanTies::SetBWins, &match)
           : ReadEanDigit(runs, count, d, bias, KVBEanSets::Right, KVBEanTies::LaterWins, &match);
  SKVBEan8Symbol* digit = read ? m_symbols.AddItems(1) : nullptr;
  if (digit == nullptr) {
    return false;
  }
  if (left && match.bestSetA == 0 && setB != nullptr) ++*setB;
  *digit = {match.best,           match.second,  match.second >= 0 ? 1 : 0,
            left ? match.tie : 0, runs[d].start, EanRunEnd(runs, d + 3)};
  return true;
}

bool CKVBEan8::FillSerie(int row, int32_t xStart, int32_t xEnd) {
  return FillEanSerie(m_serie, KVB_TYPE_EAN8, u"EAN8", row, xStart, xEnd,
                      m_symbols.GetItems(), 8, 0);
}
