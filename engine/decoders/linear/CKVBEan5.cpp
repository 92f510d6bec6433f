/*
 * Reads an EAN-5 supplement: after the base class finds the start pattern, it checks the light
 * runs around it, reads five digits and the trailing zone. The digits' code-set pattern must sit
 * in g_kvbEanCheckSets at the index equal to their weighted sum modulo 10.
 */
#include "CKVBEan5.h"

#include <algorithm>

#include "KVBEanDigits.h"
#include "KVBEanTables.h"
#include "KVBSymbology.h"

int CKVBEan5::ReadSupplement(const SKVBSegm* runs, int count, int start, int* next, int row) {
  SRead read;
  const int i = FindStart(runs, count, start, read);
  if (i < 0) {
    *next = start > count ? start : count;
    return 0;
  }
  const int d = i + 3;
  *next = d;
  if (d >= count) {
    return 0;
  }
  if (EanRunLength(runs, d) > 8 * EanRunLength(runs, i + 2) ||
      EanRunLength(runs, i - 1) < 7 * read.firstBar) {
    *next = i;
    return 0;
  }
  if (!ReadDigits(runs, count, d, 5, read) || !TrailingZoneHolds(runs, count, read)) {
    return 0;
  }
  const uint8_t* sets = std::find(g_kvbEanCheckSets, g_kvbEanCheckSets + 10, read.pattern);
  if (sets == g_kvbEanCheckSets + 10) {
    return 0;
  }
  // Digits 5,2,4,9,5 give 3*14 + 9*11 = 141, so the pattern must be entry 1.
  const int sum = 3 * (Digit(0) + Digit(2) + Digit(4)) + 9 * (Digit(1) + Digit(3));
  if (sum % 10 != sets - g_kvbEanCheckSets) {
    return 0;
  }
  if (!Accept(row, KVB_TYPE_EAN5, u"+5", read)) {
    return 0;
  }
  *next = read.behind;
  return 1;
}
