#include "CKVBIntelliMail.h"

#include <algorithm>
#include <cstdint>

#include "KVBEvenPairs.h"
#include "KVBSymbology.h"

namespace {

constexpr int kDigitCapacity = 128;

// value / 2^shift rounded toward zero (the magnitude shifted, the sign
// restored).
int ScaleDown(int64_t value, int shift) {
  const int s = shift & 31;
  return int(value >= 0 ? value >> s : -((-value) >> s));
}

// Smallest and largest width among the runs of one colour in a window of a
// run list that only moves forward: two monotonic queues of run indices,
// so that every run enters and leaves each queue once.
class WidthWindow {
 public:
  void Push(const SKVBSegm* runs, int index) {
    const int width = runs[index].length;
    while (m_minTail != m_minHead && runs[m_min[(m_minTail - 1) & kMask]].length >= width) {
      --m_minTail;
    }
    m_min[m_minTail++ & kMask] = index;
    while (m_maxTail != m_maxHead && runs[m_max[(m_maxTail - 1) & kMask]].length <= width) {
      --m_maxTail;
    }
    m_max[m_maxTail++ & kMask] = index;
  }
  // Forgets the runs before index.
  void DropBefore(int index) {
    while (m_minHead != m_minTail && m_min[m_minHead & kMask] < index) ++m_minHead;
    while (m_maxHead != m_maxTail && m_max[m_maxHead & kMask] < index) ++m_maxHead;
  }
  // The widest run is at most three times the narrowest (an empty window too).
  bool Fits(const SKVBSegm* runs) const {
    return m_minHead == m_minTail || 3 * Narrowest(runs) >= Widest(runs);
  }
  // Fits with one more run of the same colour.
  bool FitsWith(const SKVBSegm* runs, const SKVBSegm& more) const {
    if (m_minHead == m_minTail) return true;
    const int64_t narrowest = std::min<int64_t>(Narrowest(runs), more.length);
    const int64_t widest = std::max<int64_t>(Widest(runs), more.length);
    return 3 * narrowest >= widest;
  }
  // The earlier of the narrowest and the widest run of a window that fails:
  // every window holding both fails too.
  int FirstOfFailingPair() const { return std::min(m_min[m_minHead & kMask], m_max[m_maxHead & kMask]); }
  // Of a window that holds a run.
  int64_t Narrowest(const SKVBSegm* runs) const { return runs[m_min[m_minHead & kMask]].length; }
  int64_t Widest(const SKVBSegm* runs) const { return runs[m_max[m_maxHead & kMask]].length; }
  void Clear() { m_minHead = m_minTail = m_maxHead = m_maxTail = 0; }

 private:
  // A window holds at most 65 runs of one colour, and one more while a run
  // is pushed.
  static constexpr unsigned kMask = 127;
  int m_min[kMask + 1];
  int m_max[kMask + 1];
  unsigned m_minHead = 0, m_minTail = 0, m_maxHead = 0, m_maxTail = 0;
};

// Smallest and largest width of one colour over a stretch that only grows.
struct WidthRange {
  int64_t narrowest;
  int64_t widest;
  // Takes in one more run; false when the stretch no longer passes the
  // width test.
  bool Take(int64_t width) {
    narrowest = std::min(narrowest, width);
    widest = std::max(widest, width);
    return 3 * narrowest >= widest;
  }
};

// The pairs of runs (a space and a bar) beside a window that passes the
// width test, from run `from` on in steps of `step` (1: behind the window,
// from the space behind its last bar; -1: in front of it, from the space in
// front of its first bar), that the window takes in while it still passes:
// at most `limit`. The window's bars and spaces span the ranges given.
int EvenPairsBeside(const SKVBSegm* runs, int count, int from, int step, WidthRange bars,
                    WidthRange spaces, int limit) {
  int pairs = 0;
  for (int space = from; pairs < limit; space += 2 * step, ++pairs) {
    const int bar = space + step;
    if (bar < 0 || bar >= count || !spaces.Take(runs[space].length) ||
        !bars.Take(runs[bar].length)) {
      break;
    }
  }
  return pairs;
}

// Whether runs[from ..] hold `pairs` neighbouring pairs of one colour (runs
// i and i + 2) in a row whose widths lie within a factor of three of each
// other. A window of runs that passes the width test holds such pairs from
// its first run to its last, so a line without them holds no candidate; this
// costs one comparison per run, far less than the window search.
bool HasEvenPairs(const SKVBSegm* runs, int count, int from, int pairs) {
  int inRow = 0;
  for (int i = from; i + 2 < count; ++i) {
    const int64_t a = runs[i].length;
    const int64_t b = runs[i + 2].length;
    inRow = 3 * std::min(a, b) >= std::max(a, b) ? inRow + 1 : 0;
    if (inRow >= pairs) {
      return true;
    }
  }
  return false;
}

// The letter of a bar read from the other end of the symbol: what rose
// above the line now hangs below it.
char16_t Turned(char16_t letter) {
  return letter == u'A' ? u'D' : letter == u'D' ? u'A' : letter;
}

}  // namespace

CKVBIntelliMail::CKVBIntelliMail() {
  // Room for one candidate's bars, so that the scan does not allocate.
  m_bars.SetSize(kBars * sizeof(SKVBIntelliMailSymbol));
  m_bars.SetSize(0);
}

int CKVBIntelliMail::FindCandidate(const SKVBSegm* runs, int count, int start, int* next,
                                   int row) {
  m_found = 0;
  if (runs == nullptr || start < 0 || count - start < kRuns + 1) {
    if (next != nullptr) *next = count - 1;
    return 0;
  }
  m_bars.SetSize(0);
  int first = start;
  while (first < count && runs[first].dark == 0) ++first;
  if (!HasEvenPairs(runs, count, first, kRuns - 2)) {
    if (next != nullptr) *next = count;
    return 0;
  }
  // A window of kRuns runs slides over the line two runs at a time, a bar in
  // front: the bars at even and the spaces at odd offsets from it. A window
  // that passes the width test is a candidate when it lies at an end of the
  // even stretch around it (IsStretchEnd).
  WidthWindow bars;
  WidthWindow spaces;
  // Fills the window with runs from .. to - 1, `from` a bar.
  const auto load = [&](int from, int to) {
    bars.Clear();
    spaces.Clear();
    for (int j = from; j < to; ++j) (((j - from) & 1) == 0 ? bars : spaces).Push(runs, j);
  };
  // The last window measured that was no candidate, and the pairs behind it:
  // every window from it up to that many pairs further lies in its stretch.
  int base = -1;
  int baseBehind = 0;
  int candidate = -1;
  load(first, std::min(count, first + kRuns - 2));
  for (int f = first; f + kRuns <= count; f += 2) {
    // The window in front of this one left its last two runs out.
    spaces.Push(runs, f + kRuns - 2);
    bars.Push(runs, f + kRuns - 1);
    bars.DropBefore(f);
    spaces.DropBefore(f);
    const bool barsFit = bars.Fits(runs);
    const bool spacesFit = spaces.Fits(runs);
    if (!barsFit || !spacesFit) {
      // The next window that may pass starts behind the earlier run of each
      // failing pair; the window in front of it holds that pair.
      int skipTo = f + 2;
      if (!barsFit) skipTo = std::max(skipTo, bars.FirstOfFailingPair() + 1);
      if (!spacesFit) skipTo = std::max(skipTo, spaces.FirstOfFailingPair() + 1);
      skipTo += (skipTo - first) & 1;
      if (skipTo + kRuns > count) break;
      bars.DropBefore(skipTo);
      spaces.DropBefore(skipTo);
      for (int j = f + kRuns; j < skipTo + kRuns - 2; ++j) {
        (((j - first) & 1) == 0 ? bars : spaces).Push(runs, j);
      }
      base = -1;
      f = skipTo - 2;
      continue;
    }
    // A window m pairs behind the base has at least m pairs in front of it
    // and at least baseBehind - m behind it: it lies at no end of its
    // stretch while both exceed kEndPairs.
    const int m = base >= 0 ? (f - base) / 2 : 0;
    if (m > kEndPairs && m < baseBehind - kEndPairs) {
      const int to = base + 2 * (baseBehind - kEndPairs);
      load(to, to + kRuns - 2);
      f = to - 2;
      continue;
    }
    const WidthRange barRange{bars.Narrowest(runs), bars.Widest(runs)};
    const WidthRange spaceRange{spaces.Narrowest(runs), spaces.Widest(runs)};
    const int behind =
        EvenPairsBeside(runs, count, f + kRuns, 1, barRange, spaceRange, INT32_MAX);
    if (behind > kLongestSurroundings) {
      // Every window up to the run that breaks the stretch has, in front of
      // it and behind it together, at least as many pairs as this one
      // behind it: the stretch is a pattern, no symbol. Go on from the
      // first window that holds the breaking run.
      const int to = f + 2 * (behind + 1);
      if (to + kRuns > count) break;
      load(to, to + kRuns - 2);
      base = -1;
      f = to - 2;
      continue;
    }
    const int front = EvenPairsBeside(runs, count, f - 1, -1, barRange, spaceRange,
                                      kLongestSurroundings - behind + 1);
    // The runs that end the stretch on either side: a quiet zone is a space
    // at least kQuietSpaces times the window's widest.
    const auto quiet = [&](int space) {
      return space >= 0 && space < count &&
             runs[space].length >= kQuietSpaces * spaceRange.widest;
    };
    if (IsStretchEnd(front, behind, quiet(f - 1 - 2 * front), quiet(f + kRuns + 2 * behind))) {
      candidate = f;
      break;
    }
    if (base < 0 || m > baseBehind) {
      base = f;
      baseBehind = behind;
    }
  }
  if (candidate < 0) {
    if (next != nullptr) *next = count;
    return 0;
  }
  SKVBIntelliMailSymbol* out = m_bars.AddItems(kBars);
  if (out == nullptr) {
    if (next != nullptr) *next = count;
    return 0;
  }
  for (int k = 0; k < kBars; ++k) {
    const SKVBSegm& run = runs[candidate + 2 * k];
    out[k] = SKVBIntelliMailSymbol{0, run.start, run.start + run.length};
  }
  const SKVBSegm& last = runs[candidate + kRuns - 1];
  StartSerie(row, runs[candidate].start, last.start + last.length);
  // The windows that overlap this one may be candidates too.
  if (next != nullptr) *next = candidate + 1;
  return 1;
}

bool CKVBIntelliMail::IsStretchEnd(int front, int behind, bool quietInFront, bool quietBehind) {
  if (front == 0 && behind == 0) {
    return true;
  }
  return front + behind <= kLongestSurroundings &&
         ((front <= kEndPairs && quietInFront) || (behind <= kEndPairs && quietBehind));
}

bool CKVBIntelliMail::MayHoldCandidate(const int32_t* edges, int count) {
  // The search starts at run 1, the first bar, and needs the pairs of
  // HasEvenPairs.
  return edges != nullptr && count >= kRuns + 1 && HasEvenEdgePairs(edges, count, 1, kRuns - 2);
}

void CKVBIntelliMail::StartSerie(int row, int xMin, int xMax) {
  const int n = m_bars.GetCount();
  SKVBSerieChar* records = m_serie.ResetToLine(
      KVB_TYPE_INTELLIMAIL, KVBSymbologyName(KVB_TYPE_INTELLIMAIL), row, xMin, xMax, n);
  if (records == nullptr) return;
  const SKVBIntelliMailSymbol* bars = m_bars.GetItems();
  char16_t text[kBars + 1] = {};
  for (int k = 0; k < n && k < kBars; ++k) {
    records[k] = SKVBSerieChar{u'?', bars[k].start, bars[k].end, 0};
    text[k] = u'?';
  }
  m_serie.SetText(text);
  m_found = 1;
}

bool CKVBIntelliMail::IsDecoded(const CKVBSerie& serie) {
  const char16_t first = serie.GetText()[0];
  return first >= u'0' && first <= u'9';
}

int CKVBIntelliMail::MeasureBars(const CW3CRGrayMask* mask, uint32_t directions,
                                 CKVBSerie* serie, int scale) {
  if (mask == nullptr || serie == nullptr || serie->m_symbols.GetCount() != kBars || scale < 1) {
    return 0;
  }
  const int height = mask->GetHeight();
  const int64_t width = mask->GetWidth();
  const int ym = (serie->m_yMin + serie->m_yMax) / 2;
  const int slope = serie->m_slope;
  const int shift = serie->m_shift;
  // Dark, or outside the mask: the walk along a bar goes on.
  const auto dark = [&](int x, int y) {
    const int64_t column = int64_t{x} * scale;
    return column < 0 || column >= width || y < 0 || y >= height ||
           mask->GetPixel(int(column), y) <= 128;
  };
  SKVBIntelliMailBar bars[kBars];
  const SKVBSerieChar* records = serie->m_symbols.GetItems();
  for (int k = 0; k < kBars; ++k) {
    const int xc = (records[k].start + records[k].end) / 2;
    const int yc = ym + ScaleDown(int64_t{slope} * xc, shift);
    SKVBIntelliMailBar& bar = bars[k];
    bar = SKVBIntelliMailBar{records[k].start, yc, records[k].end, yc, xc, yc};
    // Across the scan line, up and then down, to the first light pixel.
    if (yc >= 0) {
      for (int t = 0; yc - t >= 0; ++t) {
        const int y = yc - t;
        const int x = xc + ScaleDown(int64_t{slope} * t, shift);
        if (!dark(x, y)) break;
        bar.top = std::min(bar.top, y);
        bar.left = std::min(bar.left, x);
        bar.right = std::max(bar.right, x);
      }
    }
    if (yc < height) {
      for (int t = 0; yc + t < height; ++t) {
        const int y = yc + t;
        const int x = xc - ScaleDown(int64_t{slope} * t, shift);
        if (!dark(x, y)) break;
        bar.bottom = std::max(bar.bottom, y);
        bar.left = std::min(bar.left, x);
        bar.right = std::max(bar.right, x);
      }
    }
  }
  return ReadBars(mask, directions, bars, kBars, serie);
}

int CKVBIntelliMail::ReadBars(const CW3CRGrayMask* mask, uint32_t directions,
                              const SKVBIntelliMailBar* bars, int count, CKVBSerie* serie) {
  if (mask == nullptr || bars == nullptr || serie == nullptr || count != kBars) {
    return 0;
  }
  int top = bars[0].top;
  int bottom = bars[0].bottom;
  int hmin = mask->GetHeight();
  for (int k = 0; k < kBars; ++k) {
    top = std::min(top, bars[k].top);
    bottom = std::max(bottom, bars[k].bottom);
    hmin = std::min(hmin, bars[k].bottom - bars[k].top);
  }
  // The tallest bar that is no outlier: full bars stand up to about 4.2
  // times as tall as trackers, so a bar counts while its rows number less
  // than five times the shortest bar's.
  int hmax = 0;
  for (int k = 0; k < kBars; ++k) {
    const int h = bars[k].bottom - bars[k].top;
    if (h > hmax && int64_t{h} + 1 < 5 * (int64_t{hmin} + 1)) hmax = h;
  }
  const int mid = (hmin + hmax) / 2;
  const int lowT = (mid + hmin) / 2;
  const int highT = (mid + hmax) / 2;
  // The line through the centres of the first and last bar parts ascenders
  // from descenders.
  const int64_t dy = int64_t{bars[kBars - 1].centreY} - bars[0].centreY;
  const int64_t dx = int64_t{bars[kBars - 1].centreX} - bars[0].centreX;
  const int64_t base = dy != 0 && dx != 0 ? dy * 1024 / dx : 0;

  char16_t forward[kBars + 1] = {};
  char16_t turned[kBars + 1] = {};
  for (int k = 0; k < kBars; ++k) {
    const SKVBIntelliMailBar& bar = bars[k];
    const int h = bar.bottom - bar.top;
    char16_t letter;
    if (h < lowT) {
      letter = u'T';
    } else if (h > highT) {
      letter = u'F';
    } else {
      const int xk = (bar.left + bar.right) / 2;
      const int64_t line = bars[0].centreY + ScaleDown((int64_t{xk} - bars[0].centreX) * base, 10);
      letter = (int64_t{bar.top} + bar.bottom) / 2 > line ? u'D' : u'A';
    }
    forward[k] = letter;
    turned[kBars - 1 - k] = Turned(letter);
  }

  int decoded = 0;
  char16_t digits[kDigitCapacity];
  const struct {
    uint32_t directions;
    const char16_t* letters;
    int32_t mirrored;
  } attempts[2] = {{directions & 5, forward, 0}, {directions & 10, turned, 1}};
  for (const auto& attempt : attempts) {
    if (attempt.directions == 0 || !Decode(attempt.letters, digits, kDigitCapacity)) {
      continue;
    }
    serie->m_type = KVB_TYPE_INTELLIMAIL;
    serie->m_name = KVBSymbologyName(KVB_TYPE_INTELLIMAIL);
    serie->m_yMin = top;
    serie->m_yMax = bottom;
    serie->m_xMin = bars[0].left;
    serie->m_xMax = bars[kBars - 1].right;
    serie->m_direction = attempt.directions;
    // The bars were measured in image orientation whichever end the symbol
    // was read from: the reversed reading needs no mirroring back.
    serie->m_mirrored = attempt.mirrored;
    serie->SetText(digits);
    decoded = 1;
  }
  return decoded;
}

bool CKVBIntelliMail::Decode(const char16_t* letters, char16_t* digits, int capacity) {
  std::fill(digits, digits + capacity, char16_t{0});
  m_codec.Decode(letters, digits, capacity);
  if (digits[0] == 0) {
    return false;
  }
  // Encode edits its digits in place: give it a copy.
  char16_t copy[kDigitCapacity] = {};
  std::copy(digits, digits + std::min(capacity, kDigitCapacity) - 1, copy);
  char16_t again[kDigitCapacity] = {};
  m_codec.Encode(copy, again, kDigitCapacity);
  return std::u16string_view(again) == std::u16string_view(letters);
}
