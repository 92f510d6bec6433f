#include "CKVBInterleaved2of5.h"

#include "KVBRowFinders.h"
#include "KVBSymbology.h"

namespace {

// One digit: its five elements (narrow 1 module, wide 2) written as
// alternating groups of 1 and 0 bits, the first element as 1s.
struct SI2of5Row {
  uint32_t bits;
  char character;
  uint8_t spare[3];
};

// The digits of the Interleaved 2 of 5 standard.
constexpr SI2of5Row kDigits[] = {
    {0x59, '0', {}}, {0x6B, '1', {}}, {0x4B, '2', {}}, {0x65, '3', {}}, {0x5B, '4', {}},
    {0x6D, '5', {}}, {0x4D, '6', {}}, {0x53, '7', {}}, {0x69, '8', {}}, {0x49, '9', {}},
};
constexpr int kDigitRows = 10;
static_assert(sizeof(kDigits) / sizeof(kDigits[0]) == kDigitRows);

// Item values of the start and the stop (wide bar, narrow space, narrow bar).
constexpr int kStartValue = 10;
constexpr int kStopValue = 12;
constexpr uint32_t kStopWord = 0xD;  // 1101

// A pair: five bars interleaved with five spaces.
constexpr int kPairRuns = 10;

int Length(const SKVBSegm* runs, int i) { return runs[i].length; }
int32_t End(const SKVBSegm* runs, int i) { return runs[i].start + runs[i].length; }

// The start pattern at run i: four narrow elements of like widths, a quiet
// zone before it (or the line's start) and a first pair bar not too wide.
bool IsStartAt(const SKVBSegm* runs, int count, int i) {
  // The first bar of a pair must follow; a start that ends the line has none.
  if (i + 4 >= count || runs[i].dark == 0) {
    return false;
  }
  const int b1 = Length(runs, i);
  const int s1 = Length(runs, i + 1);
  const int b2 = Length(runs, i + 2);
  const int s2 = Length(runs, i + 3);
  return 2 * b1 > b2 && 2 * b2 > b1 && 2 * s1 > s2 && 2 * s2 > s1 && 5 * s1 > b1 &&
         5 * b1 > s1 && Length(runs, i + 4) <= 4 * s2 &&
         (i == 0 || Length(runs, i - 1) >= 4 * b1);
}

}  // namespace

CKVBInterleaved2of5::CKVBInterleaved2of5() {
  // Room for a long line's digits without growing during a scan.
  m_symbols.SetSize(256 * sizeof(SKVBInterleaved2of5Symbol));
  m_symbols.SetSize(0);
}

int CKVBInterleaved2of5::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return WithQuietStarts(
      line, [&] { return Read(line.runs, line.count, start, next, line.row, line.count); });
}

int CKVBInterleaved2of5::Process(const SKVBSegm* runs, int count, int start, int* next,
                                 int row) {
  return Read(runs, count, start, next, row, start);
}

int CKVBInterleaved2of5::Read(const SKVBSegm* runs, int count, int start, int* next, int row,
                              int nextWithoutStart) {
  int spare = 0;
  if (!StartLineCall(runs, next, spare, m_symbols)) {
    return 0;
  }
  if (start < 0 || start >= count) {
    *next = start;
    return 0;
  }
  // Only where the run before may be its quiet zone.
  int i = NextQuietStart(start, count);
  while (i < count && !IsStartAt(runs, count, i)) {
    i = NextQuietStart(i + 1, count);
  }
  if (i >= count) {
    *next = nextWithoutStart;
    return 0;
  }
  return ReadSymbol(runs, count, i, row, next);
}

int CKVBInterleaved2of5::ReadSymbol(const SKVBSegm* runs, int count, int i, int row,
                                    int* next) {
  SKVBInterleaved2of5Symbol* startItem = m_symbols.AddItems(1);
  if (startItem == nullptr) {
    *next = i;
    return 0;
  }
  *startItem = {kStartValue, runs[i].start, End(runs, i + 3)};
  const int32_t xMin = runs[i].start;
  int j = i + 4;
  for (;;) {
    if (j >= count) {
      *next = j;
      return 0;
    }
    int bar = -1;
    int space = -1;
    // Both digits of a pair need its ten runs; the spaces are read only
    // behind a digit of the bars.
    if (j + kPairRuns <= count) {
      bar = FindRowByBits(ReadInterleavedBits(runs, count, j, 5, 7, 1, 2), kDigits, 0,
                          kDigitRows - 1);
    }
    if (bar >= 0) {
      space = FindRowByBits(ReadInterleavedBits(runs, count, j + 1, 5, 7, 0, 2), kDigits, 0,
                            kDigitRows - 1);
    }
    if (bar >= 0 && space >= 0) {
      SKVBInterleaved2of5Symbol* pair = m_symbols.AddItems(2);
      if (pair == nullptr) {
        *next = j;
        return 0;
      }
      const int32_t pairStart = runs[j].start;
      const int32_t pairEnd = End(runs, j + kPairRuns - 1);
      pair[0] = {bar, pairStart, pairEnd};
      pair[1] = {space, pairStart, pairEnd};
      // A third space far wider than its bar: the symbol has ended.
      if (Length(runs, j + 5) > 7 * Length(runs, j + 4)) {
        *next = j;
        return 0;
      }
      j += kPairRuns;
      continue;
    }
    // Not a pair: the stop, when a wide light run follows it or the line
    // ends behind it. The line's end counts as its quiet zone.
    const bool lineEnds = j + 3 == count;
    const bool wideAfter =
        j + 3 < count && runs[j + 3].dark == 0 && Length(runs, j + 3) > 2 * Length(runs, j);
    if ((lineEnds || wideAfter) && ReadModuleBits(runs, count, j, 3, 4, 1, 2, 0) == kStopWord &&
        (lineEnds || Length(runs, j + 3) >= 4 * Length(runs, j + 2))) {
      SKVBInterleaved2of5Symbol* stop = m_symbols.AddItems(1);
      if (stop == nullptr) {
        *next = j;
        return 0;
      }
      *stop = {kStopValue, runs[j].start, End(runs, j + 2)};
      break;
    }
    *next = j;
    return 0;
  }
  *next = j + 4;
  // Start, at least two pairs, stop.
  if (m_symbols.GetCount() < 5) {
    return 0;
  }
  const SKVBInterleaved2of5Symbol& stop = m_symbols.GetItems()[m_symbols.GetCount() - 1];
  BuildSerie(row, xMin, stop.end);
  return m_found;
}

void CKVBInterleaved2of5::BuildSerie(int row, int32_t xMin, int32_t xMax) {
  FillSerieFromInnerItems(KVB_TYPE_CODE25, u"CODE25", row, xMin, xMax, m_symbols.GetItems(),
                          m_symbols.GetCount(), [](const auto& item) {
                            return static_cast<char16_t>(kDigits[item.value].character);
                          });
}
