/*
 * Holds the steps that the EAN-2 and EAN-5 readers share. Process screens the call, then runs the
 * subclass's ReadSupplement. That reader calls FindStart, ReadDigits, TrailingZoneHolds and Accept
 * in this order, passing one SRead through them. Accept copies the digits gathered in m_symbols
 * into the series.
 */
#include "CKVBEanAddOn.h"

#include "KVBEanDigits.h"
#include "KVBEanTables.h"

namespace {

constexpr uint32_t kStartWord = 0xB;  // 1011 over four modules
// A digit's four runs and the separator's two.
constexpr int kDigitStride = 6;
constexpr int kMaxDigits = 5;

}  // namespace

CKVBEanAddOn::CKVBEanAddOn() {
  // Room for a long line's digits without growing during a scan.
  m_symbols.SetSize(256 * sizeof(SKVBEanAddOnSymbol));
  m_symbols.SetSize(0);
}

int CKVBEanAddOn::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return Process(line.runs, line.count, start, next, line.row);
}

int CKVBEanAddOn::Process(const SKVBSegm* runs, int count, int start, int* next, int row) {
  int spare = 0;
  if (!StartLineCall(runs, next, spare, m_symbols)) {
    return 0;
  }
  if (start < 1) {
    *next = start;
    return 0;
  }
  if (ReadSupplement(runs, count, start, next, row) == 0) {
    // Digits appended by a failed read are dropped here.
    m_symbols.SetSize(0);
    return 0;
  }
  return 1;
}

int CKVBEanAddOn::FindStart(const SKVBSegm* runs, int count, int start, SRead& read) const {
  for (int i = start; i < count; ++i) {
    if (ReadModuleBits(runs, count, i, 3, 4, 1, 2, 0) == kStartWord &&
        EanRunLength(runs, i - 1) > 4 * EanRunLength(runs, i)) {
      read.xStart = runs[i].start;
      read.firstBar = EanRunLength(runs, i);
      return i;
    }
  }
  return -1;
}

bool CKVBEanAddOn::ReadDigits(const SKVBSegm* runs, int count, int d, int n, SRead& read) {
  // Every set A word must be strictly nearer than the set B words to win.
  SKVBEanDigitMatch match;
  // Each digit's four runs plus the two-run separator: digits at 10, 16, 22 and so on.
  for (int k = 0; k < n; ++k, d += kDigitStride) {
    if (d >= count ||
        !ReadEanDigit(runs, count, d, 0, KVBEanSets::Left, KVBEanTies::SetBWins, &match)) {
      return false;
    }
    SKVBEanAddOnSymbol* digit = m_symbols.AddItems(1);
    if (digit == nullptr) {
      return false;
    }
    *digit = {match.best, match.second,  match.second >= 0 ? 1 : 0,
              match.tie,  runs[d].start, EanRunEnd(runs, d + 3)};
    // The first digit ends up in the highest bit: for EAN-2, sets A then B give 0b10 = 2.
    read.pattern = (read.pattern << 1) | match.bestSetA;
    read.xEnd = EanRunEnd(runs, d + 3);
    // The run after the digit's fourth run: the separator's space, or the trailing zone after the
    // last digit.
    read.behind = d + 4;
  }
  return true;
}

bool CKVBEanAddOn::TrailingZoneHolds(const SKVBSegm* runs, int count, const SRead& read) {
  // Holds when behind is the last run or past it, since there is no later run to measure.
  return read.behind >= count - 1 || EanRunLength(runs, read.behind) >= 7 * read.firstBar;
}

bool CKVBEanAddOn::Accept(int row, uint32_t type, const char16_t* name, const SRead& read) {
  const int n = m_symbols.GetCount();
  // Keeps the digit count within the text buffer, which has room for five digits and the
  // terminator.
  if (n > kMaxDigits) {
    return false;
  }
  SKVBSerieChar* records = m_serie.ResetToLine(type, name, row, read.xStart, read.xEnd, n);
  if (records == nullptr) {
    return false;
  }
  const SKVBEanAddOnSymbol* digits = m_symbols.GetItems();
  char16_t text[kMaxDigits + 1];
  for (int k = 0; k < n; ++k) {
    text[k] = g_kvbEanTable[digits[k].value].character;
    records[k] = {text[k], digits[k].start, digits[k].end, digits[k].value};
  }
  text[n] = 0;
  m_serie.SetText(text);
  m_found = 1;
  return true;
}
