#include "CKVBEan2.h"

#include "KVBEanDigits.h"
#include "KVBSymbology.h"

int CKVBEan2::ReadSupplement(const SKVBSegm* runs, int count, int start, int* next, int row) {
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
  // The separator behind the first digit: a space and a bar of similar width.
  if (d + 5 < count) {
    const int space = EanRunLength(runs, d + 4);
    const int bar = EanRunLength(runs, d + 5);
    if (!(3 * space > bar && space < 3 * bar)) {
      return 0;
    }
  }
  if (!ReadDigits(runs, count, d, 2, read) || !TrailingZoneHolds(runs, count, read)) {
    return 0;
  }
  // Code sets A A stand for 0, A B for 1, B A for 2, B B for 3 (set A as 1).
  if ((10 * Digit(0) + Digit(1)) % 4 != 3 - read.pattern) {
    return 0;
  }
  if (!Accept(row, KVB_TYPE_EAN2, u"+2", read)) {
    return 0;
  }
  *next = read.behind;
  return 1;
}
