#include "KVBRuns.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "KVBEdgeStep.h"
#include "KVBPrefixExtreme.h"
#include "KVBRowStretches.h"

namespace {

constexpr uint64_t kMaxRuns = UINT32_MAX / sizeof(SKVBSegm);

// Sizes the list to one record per sample; null (list emptied) when the line
// has no sample or the storage cannot be had. The records are written before
// they are read, so the old ones are not cleared.
SKVBSegm* PrepareRuns(CWDynArray<SKVBSegm>& runs, int64_t samples) {
  if (samples < 1 || uint64_t(samples) > kMaxRuns ||
      runs.SetSizeForOverwrite(static_cast<unsigned>(samples * sizeof(SKVBSegm))) == 0) {
    runs.SetSize(0);
    return nullptr;
  }
  return runs.GetItems();
}

void CutRuns(CWDynArray<SKVBSegm>& runs, int count) {
  runs.SetSize(static_cast<unsigned>(count * sizeof(SKVBSegm)));
}

// The open run and the runs closed before it.
class RunWriter {
 public:
  explicit RunWriter(SKVBSegm* out) : m_out(out) {}

  void Open(int position, int dark) {
    m_start = position;
    m_length = 1;
    m_dark = dark;
  }
  void Lengthen(int n = 1) { m_length += n; }
  // Closes the open run and opens one of the other colour at position.
  void Switch(int position) {
    m_out[m_count++] = SKVBSegm{m_start, m_length, m_dark};
    Open(position, m_dark ^ 1);
  }
  int IsDark() const { return m_dark; }
  // Appends the open run when the line changed colour at least once; the
  // number of runs.
  int Finish() {
    if (m_count > 0) {
      m_out[m_count++] = SKVBSegm{m_start, m_length, m_dark};
    }
    return m_count;
  }

 private:
  SKVBSegm* m_out;
  int m_count = 0;
  int m_start = 0;
  int m_length = 0;
  int m_dark = 0;
};

// Colour by edges: a jump of more than the edge step against the reference
// level changes colour; within a run the reference follows the darkest point
// of a bar and the brightest point of a space.
class EdgeTracker {
 public:
  explicit EdgeTracker(SKVBSegm* out) : m_runs(out) {}

  void Start(int position, int value, int dark) {
    m_level = value;
    m_runs.Open(position, dark);
  }
  void Step(int position, int value) {
    if (m_level > value + KVB_EDGE_STEP) {
      if (m_runs.IsDark()) {
        m_runs.Lengthen();
      } else {
        m_runs.Switch(position);
      }
      m_level = value;
    } else if (value > m_level + KVB_EDGE_STEP) {
      if (m_runs.IsDark()) {
        m_runs.Switch(position);
      } else {
        m_runs.Lengthen();
      }
      m_level = value;
    } else {
      m_runs.Lengthen();
      m_level = m_runs.IsDark() ? std::min(m_level, value) : std::max(m_level, value);
    }
  }
  int Finish() { return m_runs.Finish(); }

 private:
  RunWriter m_runs;
  int m_level = 0;
};

// Number of bytes p[from], p[from + 1], ... before p[end] equal to value,
// compared eight at a time.
int EqualBytes(const BYTE* p, int from, int end, BYTE value) {
  static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
  const uint64_t pattern = 0x0101010101010101ull * value;
  int k = from;
  for (; end - k >= 8; k += 8) {
    uint64_t word;
    std::memcpy(&word, p + k, sizeof word);
    if (const uint64_t differ = word ^ pattern; differ != 0) {
      return k + std::countr_zero(differ) / 8 - from;
    }
  }
  while (k < end && p[k] == value) {
    ++k;
  }
  return k - from;
}

// Colour by a fixed threshold: light above it.
class ThresholdTracker {
 public:
  ThresholdTracker(SKVBSegm* out, int threshold) : m_runs(out), m_threshold(threshold) {}

  // The first run is light whatever the sample when the threshold is 0.
  void Start(int position, int value) {
    m_runs.Open(position, m_threshold != 0 && value <= m_threshold ? 1 : 0);
  }
  void Step(int position, int value) {
    const int dark = value <= m_threshold ? 1 : 0;
    if (dark == m_runs.IsDark()) {
      m_runs.Lengthen();
    } else {
      m_runs.Switch(position);
    }
  }
  int Finish() { return m_runs.Finish(); }

 private:
  RunWriter m_runs;
  int m_threshold;
};

// Edge tracking over `count` samples p[0], p[stride], ... at positions
// first, first + 1, ..., each sample first mapped to 255 (above the
// threshold) or 0. Returns the number of runs.
int TrackThresholdedLine(SKVBSegm* out, const BYTE* p, ptrdiff_t stride, int count, int first,
                         int threshold) {
  const auto value = [=](BYTE v) -> int { return v > threshold ? 255 : 0; };
  EdgeTracker tracker(out);
  const int v0 = value(*p);
  tracker.Start(first, v0, v0 < threshold ? 1 : 0);
  for (int k = 1; k < count; ++k) {
    p += stride;
    tracker.Step(first + k, value(*p));
  }
  return tracker.Finish();
}

// Bit j (j < n <= 64) set when p[j] lies above the threshold: sixteen
// samples at a time, a sample being above when its saturated excess over
// the threshold is not zero.
uint64_t LightBits(const BYTE* p, int n, int threshold) {
  if (threshold < 0 || threshold >= 255) {
    return threshold < 0 ? (n == 64 ? ~0ull : (1ull << n) - 1) : 0;
  }
  const __m128i zero = _mm_setzero_si128();
  const __m128i thresholds = _mm_set1_epi8(char(threshold));
  uint64_t bits = 0;
  int j = 0;
  for (; n - j >= 16; j += 16) {
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + j));
    const __m128i excess = _mm_subs_epu8(samples, thresholds);
    const unsigned light = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(excess, zero))) & 0xFFFFu;
    bits |= uint64_t(light) << j;
  }
  for (; j < n; ++j) {
    bits |= uint64_t(p[j] > threshold ? 1 : 0) << j;
  }
  return bits;
}

// The runs of TrackThresholdedLine along a row (stride 1, first 0), found
// from the colour changes of 64 samples at a time. Every change of side of
// the threshold switches colour, except that with threshold 0 a row that
// opens on 0 opens light, and its first change (a rise) only lengthens it.
int ThresholdRowRuns(SKVBSegm* out, const BYTE* p, int count, int threshold) {
  const bool light0 = p[0] > threshold;
  int dark = !light0 && threshold > 0 ? 1 : 0;
  bool skipFirstChange = !light0 && threshold <= 0;
  int runs = 0;
  int start = 0;
  uint64_t previous = light0 ? 1 : 0;  // the colour bit of the sample before the block
  for (int k = 0; k < count; k += 64) {
    const int n = std::min(count - k, 64);
    const uint64_t bits = LightBits(p + k, n, threshold);
    uint64_t changes = bits ^ ((bits << 1) | previous);
    if (n < 64) {
      changes &= (1ull << n) - 1;
    }
    previous = bits >> (n - 1);
    for (; changes != 0; changes &= changes - 1) {
      if (skipFirstChange) {
        skipFirstChange = false;
        continue;
      }
      const int position = k + std::countr_zero(changes);
      out[runs++] = SKVBSegm{start, position - start, dark};
      start = position;
      dark ^= 1;
    }
  }
  if (runs > 0) {
    out[runs++] = SKVBSegm{start, count - start, dark};
  }
  return runs;
}

// Visits the samples of a sloped line that lie in rows of the mask: column
// x0 + k in row y + d(k), d(k) = k * slope / 2^shift rounded toward zero.
// Columns outside the mask read 0. visit(column, value, isFirst). The line
// is taken a row stretch at a time, each from its row's bytes.
template <typename Visit>
void WalkSlopedLine(const CW3CRGrayMask& mask, int y, int64_t x0, int64_t samples, int slope,
                    int shift, Visit visit) {
  const int width = mask.GetWidth();
  bool first = true;
  // The samples fit an int: the run list holds one record per sample.
  WalkRowStretches(int(samples), mask.GetHeight(), y, slope, shift,
                   [&](int row, int from, int end) {
                     const BYTE* p = mask.GetRow(row);
                     for (int k = from; k < end; ++k) {
                       const int64_t column = x0 + k;
                       const int value = column >= 0 && column < width ? p[column] : 0;
                       visit(int(column), value, first);
                       first = false;
                     }
                     return true;
                   });
}

// Runs along a sloped line: the tracker is built over the prepared list with
// its extra arguments, started on the first sample and stepped over the rest.
template <typename Tracker, typename StartFn, typename... TrackerArgs>
void ExtractSlopedRuns(const CW3CRGrayMask* mask, int y, CWDynArray<SKVBSegm>& runs, int x0,
                       int x1, int slope, int shift, StartFn start, TrackerArgs... trackerArgs) {
  if (mask == nullptr) {
    return;
  }
  const int64_t samples = int64_t{x1} - x0;
  if (samples < 2) {
    runs.SetSize(0);
    return;
  }
  SKVBSegm* out = PrepareRuns(runs, samples);
  if (out == nullptr) {
    return;
  }
  Tracker tracker(out, trackerArgs...);
  WalkSlopedLine(*mask, y, x0, samples, slope, shift,
                 [&tracker, &start](int column, int value, bool first) {
                   if (first) {
                     start(tracker, column, value);
                   } else {
                     tracker.Step(column, value);
                   }
                 });
  CutRuns(runs, tracker.Finish());
}

// The runs the edge tracker gives along a row of only 0 and 255 bytes, or
// -1 when a byte is neither. On such a row the tracker opens dark on 0, and
// every change of value is a jump beyond the edge step that changes colour
// (its level always the last sample): the runs are the stretches of equal
// bytes, dark on 0, and a row without a change has none. Sixteen bytes at a
// time are compared with the bytes before them, each change ending a run,
// and checked to be 0 or 255: a byte is either when it equals its own sign
// spread over the byte. The checks of 64 bytes are gathered and tested
// together (the runs written meanwhile are dropped with the row); the first
// sixteen are tested alone, as a grey row usually shows itself there.
int BinaryRowRuns(SKVBSegm* out, const BYTE* p, int count) {
  if (p[0] != 0 && p[0] != 255) {
    return -1;
  }
  int runs = 0;
  int start = 0;
  int dark = p[0] == 0 ? 1 : 0;
  const auto change = [&](int position) {
    out[runs++] = SKVBSegm{start, position - start, dark};
    start = position;
    dark ^= 1;
  };
  const __m128i zero = _mm_setzero_si128();
  // Compares the sixteen bytes from k with those before them; returns the
  // bytes that are neither 0 nor 255 as non-zero bytes.
  const auto chunk = [&](int k) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k - 1));
    for (unsigned changes = ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, before))) & 0xFFFFu;
         changes != 0; changes &= changes - 1) {
      change(k + std::countr_zero(changes));
    }
    return _mm_xor_si128(bytes, _mm_cmpgt_epi8(zero, bytes));
  };
  const auto binary = [&](__m128i stray) {
    return _mm_movemask_epi8(_mm_cmpeq_epi8(stray, zero)) == 0xFFFF;
  };
  int k = 1;
  if (count - k >= 16) {
    if (!binary(chunk(k))) {
      return -1;
    }
    k += 16;
  }
  for (; count - k >= 64; k += 64) {
    // One chunk after the other: each writes the runs it ends.
    __m128i stray = chunk(k);
    stray = _mm_or_si128(stray, chunk(k + 16));
    stray = _mm_or_si128(stray, chunk(k + 32));
    stray = _mm_or_si128(stray, chunk(k + 48));
    if (!binary(stray)) {
      return -1;
    }
  }
  for (; count - k >= 16; k += 16) {
    if (!binary(chunk(k))) {
      return -1;
    }
  }
  for (; k < count; ++k) {
    if (p[k] != 0 && p[k] != 255) {
      return -1;
    }
    if (p[k] != p[k - 1]) {
      change(k);
    }
  }
  if (runs > 0) {
    out[runs++] = SKVBSegm{start, count - start, dark};
  }
  return runs;
}

// The first k of [k, count) at which the edge tracker changes colour along
// a row: in a bar (Dark) a sample more than the edge step above the
// running minimum of level and the samples since, in a space one more than
// the step below the running maximum; level becomes that extreme. Sixteen
// samples at a time: the running extremes are prefix minima (maxima) of the
// bytes, and a bound saturated at 0 (255) changes nothing, as no level
// lies beyond it.
template <bool Dark>
int EdgeRunEnd(const BYTE* p, int k, int count, int& level) {
  const __m128i zero = _mm_setzero_si128();
  const __m128i step = _mm_set1_epi8(char(KVB_EDGE_STEP));
  for (; count - k >= 16; k += 16) {
    const __m128i samples = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k));
    const __m128i running = KVBPrefixExtremes<Dark>(samples);
    // The extreme each sample meets: level's and the samples' before it.
    const __m128i met = KVBExtremesBefore<Dark>(running, level);
    const __m128i beyond = Dark ? _mm_subs_epu8(_mm_subs_epu8(samples, step), met)
                                : _mm_subs_epu8(met, _mm_adds_epu8(samples, step));
    const unsigned changes =
        ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(beyond, zero))) & 0xFFFFu;
    if (changes != 0) {
      return k + std::countr_zero(changes);
    }
    const int last = _mm_extract_epi16(running, 7) >> 8;
    level = Dark ? std::min(level, last) : std::max(level, last);
  }
  for (; k < count; ++k) {
    const int v = p[k];
    if (Dark ? v - KVB_EDGE_STEP > level : v + KVB_EDGE_STEP < level) {
      break;
    }
    level = Dark ? std::min(level, v) : std::max(level, v);
  }
  return k;
}

// The runs of the edge tracker along a grey row, opening dark on 0 (as
// EdgeTracker stepped sample by sample): each change of colour is found by
// EdgeRunEnd, and the level restarts from the sample that made it.
int GreyRowRuns(SKVBSegm* out, const BYTE* p, int count) {
  int level = p[0];
  int dark = level == 0 ? 1 : 0;
  int runs = 0;
  int start = 0;
  for (int k = 1;; ++k) {
    k = dark != 0 ? EdgeRunEnd<true>(p, k, count, level) : EdgeRunEnd<false>(p, k, count, level);
    if (k == count) {
      break;
    }
    out[runs++] = SKVBSegm{start, k - start, dark};
    start = k;
    dark ^= 1;
    level = p[k];
  }
  if (runs > 0) {
    out[runs++] = SKVBSegm{start, count - start, dark};
  }
  return runs;
}

// Runs along one whole row, by threshold or by edge tracking.
template <bool ByThreshold>
void ExtractStoredRowRuns(const CW3CRGrayMask* mask, int y, CWDynArray<SKVBSegm>& runs,
                          int threshold) {
  if (mask == nullptr) {
    return;
  }
  const BYTE* row = mask->GetRow(y);
  if (row == nullptr) {
    return;
  }
  const int width = mask->GetWidth();
  SKVBSegm* out = PrepareRuns(runs, width);
  if (out == nullptr) {
    return;
  }
  if constexpr (ByThreshold) {
    CutRuns(runs, ThresholdRowRuns(out, row, width, threshold));
  } else if (const int count = BinaryRowRuns(out, row, width); count >= 0) {
    CutRuns(runs, count);
  } else {
    CutRuns(runs, GreyRowRuns(out, row, width));
  }
}

}  // namespace

void ExtractRuns(const CW3CRGrayMask* mask, int y, CWDynArray<SKVBSegm>& runs, int x0, int x1,
                 int slope, int shift) {
  ExtractSlopedRuns<EdgeTracker>(mask, y, runs, x0, x1, slope, shift,
                                 [](EdgeTracker& tracker, int column, int value) {
                                   tracker.Start(column, value, 0);
                                 });
}

void ExtractBinaryRuns(const CW3CRGrayMask* mask, int y, CWDynArray<SKVBSegm>& runs, int slope,
                       int shift) {
  if (mask == nullptr) {
    return;
  }
  const int width = mask->GetWidth();
  if (width < 2) {
    runs.SetSize(0);
    return;
  }
  SKVBSegm* out = PrepareRuns(runs, width);
  if (out == nullptr) {
    return;
  }
  // On 0 and 255 the edge tracker opens a light run, changes colour with
  // every change of value from the first fall on, and its reference level
  // is always the previous sample.
  RunWriter writer(out);
  bool started = false;
  BYTE previous = 0;
  WalkRowStretches(width, mask->GetHeight(), y, slope, shift, [&](int row, int from, int end) {
    const BYTE* p = mask->GetRow(row);
    int position = from;
    if (!started) {
      writer.Open(from, 0);
      previous = p[from];
      started = true;
      ++position;
    }
    while (position < end) {
      if (p[position] == previous) {
        const int n = EqualBytes(p, position, end, previous);
        writer.Lengthen(n);
        position += n;
        continue;
      }
      // A fall opens a bar, a rise a space; the other way round (the
      // first rise in the opening light run) the run goes on.
      if ((p[position] < previous) != (writer.IsDark() != 0)) {
        writer.Switch(position);
      } else {
        writer.Lengthen();
      }
      previous = p[position];
      ++position;
    }
    return true;
  });
  CutRuns(runs, started ? writer.Finish() : 0);
}

void ExtractThresholdRuns(const CW3CRGrayMask* mask, int y, CWDynArray<SKVBSegm>& runs, int x0,
                          int x1, int slope, int shift, int threshold) {
  ExtractSlopedRuns<ThresholdTracker>(
      mask, y, runs, x0, x1, slope, shift,
      [](ThresholdTracker& tracker, int column, int value) { tracker.Start(column, value); },
      threshold);
}

void ExtractColumnRuns(const CW3CRGrayMask* mask, int x, CWDynArray<SKVBSegm>& runs, int y0, int y1,
                       int threshold) {
  if (mask == nullptr) {
    return;
  }
  const int width = mask->GetWidth();
  const int height = mask->GetHeight();
  if (x < 0 || x >= width) {
    return;
  }
  y0 = std::max(y0, 0);
  if (y1 >= height) {
    y1 = height - 1;
  }
  if (y1 - y0 < 1) {
    runs.SetSize(0);
    return;
  }
  SKVBSegm* out = PrepareRuns(runs, height);
  if (out == nullptr) {
    return;
  }
  // Stored rows run bottom-up, width bytes apart: one picture row down is
  // one stored row back.
  const BYTE* p = mask->GetRow(y0) + x;
  CutRuns(runs, TrackThresholdedLine(out, p, -ptrdiff_t{width}, y1 - y0, y0, threshold));
}

void ExtractColumnBlockRuns(const CW3CRGrayMask* mask, int x, int n, CWDynArray<SKVBSegm>* runs,
                            int y0, int y1, int threshold) {
  if (mask == nullptr || runs == nullptr || n < 1) {
    return;
  }
  n = std::min(n, 16);
  const int width = mask->GetWidth();
  const int height = mask->GetHeight();
  y0 = std::max(y0, 0);
  if (y1 >= height) {
    y1 = height - 1;
  }
  // Per column: its list, the open run's start and colour, the runs closed.
  SKVBSegm* out[16] = {};
  int start[16] = {};
  int dark[16] = {};
  int count[16] = {};
  uint32_t active = 0;
  for (int j = 0; j < n; ++j) {
    if (int64_t{x} + j < 0 || int64_t{x} + j >= width || y1 - y0 < 1) {
      runs[j].SetSize(0);
      continue;
    }
    out[j] = PrepareRuns(runs[j], height);
    if (out[j] != nullptr) {
      active |= 1u << j;
    }
  }
  if (active == 0) {
    return;
  }
  // Bit j of a row's word: the sample of column x + j lies above the
  // threshold. Sixteen columns inside the row are compared at once.
  const bool wholeBlock = x >= 0 && int64_t{x} + 16 <= width;
  const __m128i flip = _mm_set1_epi8(char(0x80));
  const __m128i level = _mm_set1_epi8(char(std::clamp(threshold, 0, 255) ^ 0x80));
  const auto lightBits = [&](const BYTE* row) -> uint32_t {
    if (threshold < 0 || threshold > 255) {
      return threshold < 0 ? active : 0;
    }
    if (wholeBlock) {
      const __m128i v = _mm_xor_si128(
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x)), flip);
      return uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(v, level))) & active;
    }
    uint32_t bits = 0;
    for (uint32_t left = active; left != 0; left &= left - 1) {
      const int j = std::countr_zero(left);
      bits |= uint32_t(row[x + j] > threshold ? 1 : 0) << j;
    }
    return bits;
  };
  // As the edge tracker on the samples turned into 0 (at or below the
  // threshold) and 255: a column opens dark when its first turned sample
  // lies below the threshold; a change of side switches colour unless the
  // open run already has the new side's colour (a column that opened
  // against its side: threshold at most 0, or above 255).
  const BYTE* first = mask->GetRow(y0);
  uint32_t previous = lightBits(first);
  for (uint32_t left = active; left != 0; left &= left - 1) {
    const int j = std::countr_zero(left);
    start[j] = y0;
    dark[j] = (first[x + j] > threshold ? 255 : 0) < threshold ? 1 : 0;
  }
  for (int y = y0 + 1; y < y1; ++y) {
    const uint32_t bits = lightBits(mask->GetRow(y));
    for (uint32_t changes = bits ^ previous; changes != 0; changes &= changes - 1) {
      const int j = std::countr_zero(changes);
      if (dark[j] == int((bits >> j) & 1)) {
        out[j][count[j]++] = SKVBSegm{start[j], y - start[j], dark[j]};
        start[j] = y;
        dark[j] ^= 1;
      }
    }
    previous = bits;
  }
  for (uint32_t left = active; left != 0; left &= left - 1) {
    const int j = std::countr_zero(left);
    if (count[j] > 0) {
      out[j][count[j]++] = SKVBSegm{start[j], y1 - start[j], dark[j]};
    }
    CutRuns(runs[j], count[j]);
  }
}

void ExtractRowThresholdRuns(const CW3CRGrayMask* mask, int y, CWDynArray<SKVBSegm>& runs,
                             int threshold) {
  ExtractStoredRowRuns<true>(mask, y, runs, threshold);
}

void ExtractRowRuns(const CW3CRGrayMask* mask, int y, CWDynArray<SKVBSegm>& runs) {
  ExtractStoredRowRuns<false>(mask, y, runs, 0);
}

void MirrorRuns(const CWDynArray<SKVBSegm>& src, CWDynArray<SKVBSegm>& dst, int width) {
  const int n = src.GetCount();
  if (n == 0 || (&dst != &src && dst.SetSizeForOverwrite(unsigned(n) * sizeof(SKVBSegm)) == 0)) {
    // An empty source, or no room for it: no runs rather than another line's.
    dst.SetSize(0);
    return;
  }
  const SKVBSegm* in = src.GetItems();
  SKVBSegm* out = dst.GetItems();
  const auto mirrored = [width](const SKVBSegm& run) {
    return SKVBSegm{width - run.start - run.length + 1, run.length, run.dark};
  };
  // Pairs from both ends, each read before either is written, so that src
  // and dst may be one list.
  for (int k = 0, j = n - 1; k <= j; ++k, --j) {
    const SKVBSegm front = in[k];
    const SKVBSegm back = in[j];
    out[j] = mirrored(front);
    out[k] = mirrored(back);
  }
}
