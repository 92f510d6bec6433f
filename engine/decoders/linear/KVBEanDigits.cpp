/*
 * Matches EAN/UPC digits and tests guards, quiet zones and check digits for the family's decoders.
 * ReadEanDigit samples a digit's four runs over seven modules, prepares those values once, and
 * offers each row's words of the chosen sets to Offer. Offer keeps the best and runner-up rows and
 * their distances under the tie rule. The end-guard fit, trailing-zone and modulo-10 tests stand
 * alone, called once a symbol's parts are found.
 */
#include "KVBEanDigits.h"

#include "KVBEanTables.h"
#include "KVBModuleReadings.h"

namespace {

constexpr int kDigitRuns = 4;
constexpr int kDigitModules = 7;

// Offers one table word to the match under the given tie rule.
void Offer(SKVBEanDigitMatch& m, int& bestDistance, int& secondDistance,
           const SKVBModuleMatch& values, int row, uint8_t word, int setA, KVBEanTies ties) {
  const int distance = MatchPreparedBits(values, word);
  // A negative distance counts as no match, so the word changes neither the best nor the
  // runner-up.
  if (distance < 0) {
    return;
  }
  if (ties == KVBEanTies::LaterWins) {
    if (m.best < 0 || distance <= bestDistance) {
      if (m.best >= 0) {
        m.second = m.best;
        secondDistance = bestDistance;
        m.secondSetA = m.bestSetA;
      }
      m.best = row;
      bestDistance = distance;
      m.bestSetA = setA;
    } else if (m.second < 0 || distance <= secondDistance) {
      m.second = row;
      secondDistance = distance;
      m.secondSetA = setA;
    }
    return;
  }
  // Rows are offered set A then set B, so an equally near set B word of the same row replaces the
  // set A one.
  const bool wins =
      m.best < 0 || distance < bestDistance || (setA == 0 && distance == bestDistance);
  if (wins) {
    m.best = row;
    bestDistance = distance;
    m.bestSetA = setA;
    // A new best drops the runner-up, so under SetBWins the runner-up is only ever a set A word
    // exactly as near as the current best.
    m.second = -1;
    m.secondSetA = 1;
    m.tie = -1;
  } else if (setA != 0 && distance == bestDistance) {
    m.second = row;
    secondDistance = distance;
    m.secondSetA = 1;
    m.tie = 1;
  }
}

}  // namespace

bool ReadEanDigit(const SKVBSegm* runs, int count, int d, int bias, KVBEanSets sets,
                  KVBEanTies ties, SKVBEanDigitMatch* match) {
  if (match == nullptr) {
    return false;
  }
  *match = SKVBEanDigitMatch{};
  const bool left = sets == KVBEanSets::Left;
  int values[kDigitModules];
  if (SampleModules(runs, count, d, kDigitRuns, kDigitModules, left ? 0 : 1, values, bias) != 0) {
    return false;
  }
  const SKVBModuleMatch prepared = PrepareModuleMatch(values, kDigitModules);
  // Read only after best or second is set, since an empty match accepts any first word.
  int bestDistance = 0;
  int secondDistance = 0;
  for (int r = 0; r < KVB_EAN_DIGIT_ROWS; ++r) {
    const SKVBEanRow& row = g_kvbEanTable[r];
    if (left) {
      Offer(*match, bestDistance, secondDistance, prepared, r, row.setA, 1, ties);
      Offer(*match, bestDistance, secondDistance, prepared, r, row.setB, 0, ties);
    } else {
      Offer(*match, bestDistance, secondDistance, prepared, r, row.setC, 0, ties);
    }
  }
  return match->best >= 0;
}

bool EanEndGuardFits(const SKVBSegm* runs, int e, int32_t width, bool barsMayDouble) {
  const int32_t endWidth = EanRunEnd(runs, e + 2) - runs[e].start;
  const int first = EanRunLength(runs, e);
  const int last = EanRunLength(runs, e + 2);
  const int bar = (first + last) / 2;
  const int space = EanRunLength(runs, e + 1);
  const bool barsMatch =
      barsMayDouble ? first <= 2 * last && last <= 2 * first : first < 2 * last && last < 2 * first;
  return width < 2 * endWidth && endWidth < 2 * width && bar <= 5 * space && space <= 5 * bar &&
         barsMatch;
}

bool EanTrailingZoneHolds(const SKVBSegm* runs, int count, int guard) {
  const int behind = guard + 3;
  if (behind >= count) {
    // When no run follows the guard, the line's end serves as the zone.
    return true;
  }
  const int quiet = EanRunLength(runs, behind);
  return runs[behind].dark == 0 && quiet > 2 * EanRunLength(runs, guard) &&
         quiet > 2 * EanRunLength(runs, guard + 1);
}

int EanCheckDigit(const int* digits, int n) {
  int sum = 0;
  for (int k = 0; k < n; ++k) {
    // The last digit gets weight 3: with n = 11, k = 10 gives (11 - 10) % 2 = 1.
    sum += digits[k] * ((n - k) % 2 == 1 ? 3 : 1);
  }
  // A sum of 57 gives (10 - 7) % 10 = 3; a sum of 60 gives 0, not 10.
  return (10 - sum % 10) % 10;
}
