#include "CKVBCodabar.h"

#include <algorithm>
#include <array>
#include <bit>

#include "KVBRowFinders.h"
#include "KVBSymbology.h"

namespace {

// One table row: the seven elements' modules (narrow 1, wide 2, bar = 1,
// the first module in the highest bit) and the character.
struct SCodabarRow {
  uint32_t bits;
  char character;
  uint8_t spare[3];
};

// The characters of the Codabar standard: digits, minus and dollar take 9
// modules, the other eight characters 10.
constexpr SCodabarRow kTable[] = {
    {0x153, '0', {}}, {0x159, '1', {}}, {0x14B, '2', {}}, {0x195, '3', {}},
    {0x169, '4', {}}, {0x1A9, '5', {}}, {0x12B, '6', {}}, {0x12D, '7', {}},
    {0x135, '8', {}}, {0x1A5, '9', {}}, {0x14D, '-', {}}, {0x165, '$', {}},
    {0x35B, ':', {}}, {0x36B, '/', {}}, {0x36D, '.', {}}, {0x2DB, '+', {}},
    {0x2C9, 'A', {}}, {0x24B, 'B', {}}, {0x293, 'C', {}}, {0x299, 'D', {}},
};
constexpr int kRows = 20;
constexpr int kFirstLetter = 16;  // A; the letters B, C, D follow
static_assert(sizeof(kTable) / sizeof(kTable[0]) == kRows);

// Seven runs per character, then the gap to the next one.
constexpr int kRunsPerChar = 7;
constexpr int kCharStep = 8;

constexpr int kLetterCount = kRows - kFirstLetter;
constexpr uint32_t kLetterBits[kLetterCount] = {kTable[16].bits, kTable[17].bits,
                                                kTable[18].bits, kTable[19].bits};
constexpr SKVBBiasTargets kLetters = MakeBiasTargets(kLetterBits, kLetterCount, kRunsPerChar, 2);
static_assert(kLetters.valid);

// The row of each module word below 2^10 (every row's word is), kRows for
// none: one look-up in place of a walk over the rows.
constexpr int kWordRange = 1024;
constexpr std::array<uint8_t, kWordRange> MakeRowOfWord() {
  std::array<uint8_t, kWordRange> rows{};
  rows.fill(uint8_t(kRows));
  for (int r = kRows - 1; r >= 0; --r) {
    rows[kTable[r].bits] = uint8_t(r);
  }
  return rows;
}
constexpr std::array<uint8_t, kWordRange> kRowOfWord = MakeRowOfWord();
static_assert(kRowOfWord[0x153] == 0 && kRowOfWord[0x299] == kRows - 1 && kRowOfWord[0] == kRows);

int RowOfWord(uint32_t word) { return word < kWordRange ? kRowOfWord[word] : kRows; }

int32_t End(const SKVBSegm* runs, int i) { return runs[i].start + runs[i].length; }

// The module-bit words of the character at run i read over 9 and over 10
// modules, as ReadModuleBits reads them (first run dark, widest element 2
// modules, no bias): each run is taken once for both, and its width w =
// length * 1024 / unit is placed among the limits 0, 48 and 96 by
// comparing length * 1024 with (limit + 1) x unit instead of dividing.
void CharWords(const SKVBSegm* runs, int count, int i, uint32_t* w9, uint32_t* w10) {
  *w9 = KVB_NO_WORD;
  *w10 = KVB_NO_WORD;
  if (!kvb_readings::GroupIsReadable(runs, count, i, kRunsPerChar, 9, 1)) {
    return;
  }
  const int64_t span = kvb_readings::GroupSpan(runs, i, kRunsPerChar) * 32;
  const int64_t units[2] = {kvb_readings::Quotient(span, 9), kvb_readings::Quotient(span, 10)};
  uint32_t words[2] = {0, 0};
  bool ended[2] = {units[0] < 1, units[1] < 1};
  for (int k = i; k < i + kRunsPerChar; ++k) {
    const int64_t scaled = int64_t{runs[k].length} * 1024;
    const bool dark = runs[k].dark != 0;
    for (int c = 0; c < 2; ++c) {
      // A run wider than three modules ends the word.
      if (ended[c] || scaled >= 97 * units[c]) {
        ended[c] = true;
        continue;
      }
      const int modules = (scaled >= units[c] ? 1 : 0) + (scaled >= 49 * units[c] ? 1 : 0);
      words[c] = (words[c] << modules) | (dark ? (1u << modules) - 1 : 0u);
    }
  }
  *w9 = units[0] < 1 ? KVB_NO_WORD : words[0];
  *w10 = units[1] < 1 ? KVB_NO_WORD : words[1];
}

// A quick test that rules out most runs as the start of a letter before any
// reading: false only where no reading, with or without ink spread, can
// give one. A letter's seven runs each count one module (narrow) or two
// (wide): run widths in 1/32 module of at most 56 for narrow and at least 41
// for wide even with the quarter-module bias, and at most 104 for any. Each
// letter has a narrow first bar and a wide middle space; of the other bars
// (runs 2, 4, 6) one is wide and two are narrow, of the other two spaces
// (runs 1, 5) one is wide and one narrow.
bool MayBeLetterAt(const SKVBSegm* runs, int count, int i) {
  if (i + kRunsPerChar > count || runs[i].dark == 0) {
    return false;
  }
  const int64_t span = int64_t{runs[i + 6].start} + runs[i + 6].length - runs[i].start;
  const int64_t unit = span * 32 / 10;
  if (unit < 1) {
    return false;
  }
  // A width w = length * 1024 / unit (rounded down) compared without dividing:
  // w <= 56 when length * 1024 < 57 * unit, w >= 41 when length * 1024 >= 41 * unit.
  const auto scaled = [&](int k) { return int64_t{runs[i + k].length} * 1024; };
  const auto narrow = [&](int k) { return scaled(k) < 57 * unit; };
  const auto wide = [&](int k) { return scaled(k) >= 41 * unit; };
  // The first bar and the middle space first: they rule out most runs.
  if (!narrow(0) || !wide(3)) {
    return false;
  }
  for (int k = 0; k < kRunsPerChar; ++k) {
    if (scaled(k) >= 105 * unit) {
      return false;
    }
  }
  return (wide(2) || wide(4) || wide(6)) &&
         narrow(2) + narrow(4) + narrow(6) >= 2 && (wide(1) || wide(5)) &&
         (narrow(1) || narrow(5));
}

// The row of a start letter at run i, tried without and then with either
// ink spread; -1 when there is none.
int LetterAt(const SKVBSegm* runs, int count, int i) {
  if (!MayBeLetterAt(runs, count, i)) {
    return -1;
  }
  // Bit b x 4 + letter: the lowest is the first bias, then the first letter.
  const uint32_t found = MatchModuleBitsThreeBiases(runs, count, i, 10, kLetters);
  return found != 0 ? kFirstLetter + std::countr_zero(found) % kLetterCount : -1;
}

}  // namespace

CKVBCodabar::CKVBCodabar() {
  // Room for a long line's characters without growing during a scan.
  m_symbols.SetSize(256 * sizeof(SKVBCodabarSymbol));
  m_symbols.SetSize(0);
}

int CKVBCodabar::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return Read(line.runs, line.count, start, next, line.row, line.count);
}

int CKVBCodabar::Process(const SKVBSegm* runs, int count, int start, int* next, int row) {
  return Read(runs, count, start, next, row, start);
}

int CKVBCodabar::Read(const SKVBSegm* runs, int count, int start, int* next, int row,
                      int nextWithoutStart) {
  int spare = 0;
  if (!StartLineCall(runs, next, spare, m_symbols)) {
    return 0;
  }
  if (start < 0 || start >= count) {
    *next = start;
    return 0;
  }
  int i = start;
  int letter = -1;
  while (i < count && (letter = LetterAt(runs, count, i)) < 0) {
    ++i;
  }
  if (letter < 0) {
    *next = nextWithoutStart;
    return 0;
  }
  SKVBCodabarSymbol* first = m_symbols.AddItems(1);
  if (first == nullptr) {
    *next = start;
    return 0;
  }
  *first = {letter, runs[i].start, End(runs, i + kRunsPerChar - 1)};
  const int32_t xMin = runs[i].start;
  int32_t xMax = 0;
  int j = i + kCharStep;
  for (;;) {
    if (j >= count) {
      *next = j;
      return 0;
    }
    uint32_t w9 = 0;
    uint32_t w10 = 0;
    CharWords(runs, count, j, &w9, &w10);
    // The first row whose word either reading gives.
    const int row = std::min(RowOfWord(w9), RowOfWord(w10));
    const int value = row < kRows ? row : -1;
    SKVBCodabarSymbol* symbol = value >= 0 ? m_symbols.AddItems(1) : nullptr;
    if (symbol == nullptr) {
      *next = j;
      return 0;
    }
    *symbol = {value, runs[j].start, End(runs, j + kRunsPerChar - 1)};
    j += kCharStep;
    if (value >= kFirstLetter) {
      xMax = symbol->end;
      break;
    }
  }
  // Start, at least three data characters, stop.
  if (m_symbols.GetCount() > 4) {
    BuildSerie(row, xMin, xMax);
  }
  *next = j;
  return m_found;
}

void CKVBCodabar::BuildSerie(int row, int32_t xMin, int32_t xMax) {
  FillSerieFromInnerItems(KVB_TYPE_CODABAR, u"CODABAR", row, xMin, xMax, m_symbols.GetItems(),
                          m_symbols.GetCount(), [](const auto& item) {
                            return static_cast<char16_t>(kTable[item.value].character);
                          });
}
