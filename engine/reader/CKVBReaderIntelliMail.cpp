// Intelligent Mail pass: sloped scan lines over one binary mask of a
// direction pass; candidates of neighbouring lines gather in one series,
// and every confirmed series is measured and decoded on the mask.
#include <algorithm>
#include <cstdlib>

#include "CKVBReader.h"
#include "KVBRuns.h"
#include "KVBSymbology.h"

namespace {

// Scan-line slopes in 1/1024 of a pixel per pixel of the image: 0, then
// trunc(1024 tan(2k degrees)) for k = 1 .. 12, rising and falling.
constexpr int kSlopes[25] = {0,    35,   71,   107,  143,  180,  217,  255,  293,
                             332,  372,  413,  455,  -35,  -71,  -107, -143, -180,
                             -217, -255, -293, -332, -372, -413, -455};
constexpr int kSlopeShift = 10;

// Rows and columns within which two lines' candidates are one symbol.
constexpr int kNear = 32;

// The fewest rows of a mask whose line changes are counted in advance.
constexpr int kLeastCountedRows = 32;

// The index keeps the Intelligent Mail series of each slope in a lane of
// columns of their own, and every other series in lane 0, so that a hit
// meets only the series of its type and slope, which alone it may continue.
// The columns of a mask lie below 2^27 (the pixel limit), a lane above
// them; lanes that met would only share cells, which costs comparisons and
// changes no result.
constexpr int kLaneShift = 27;
constexpr int kLaneSlopes = 1024;  // slopes -511 .. 512

int64_t IndexLane(uint32_t type, int slope) {
  const bool own = type == KVB_TYPE_INTELLIMAIL && slope > -kLaneSlopes / 2 &&
                   slope <= kLaneSlopes / 2;
  return own ? int64_t{slope + kLaneSlopes / 2} << kLaneShift : 0;
}

// Whether bar k of two candidates lies on common columns (or touches: a bar
// halved from a widened mask may be no wider than a pixel).
bool BarsMeet(const CKVBSerie& a, const CKVBSerie& b, int k) {
  if (k < 0 || k >= a.m_symbols.GetCount() || k >= b.m_symbols.GetCount()) {
    return false;
  }
  const SKVBSerieChar& p = a.m_symbols.GetItems()[k];
  const SKVBSerieChar& q = b.m_symbols.GetItems()[k];
  return p.start <= q.end && q.start <= p.end;
}

}  // namespace

void CKVBReader::ScanIntelliMail(const CW3CRGrayMask* mask, uint32_t directions, int doubled) {
  if (mask == nullptr) {
    return;
  }
  const int height = mask->GetHeight();
  const int rowStep = m_options.m_rowStep;
  // On a widened mask the same image angle rises half as fast per column:
  // one more bit of shift keeps the slope exact.
  const int scanShift = doubled != 0 ? kSlopeShift + 1 : kSlopeShift;
  // The candidate search needs kRuns + 1 runs or more, and a line has at
  // most one run more than colour changes: a line with fewer than kRuns
  // changes is passed over without extracting its runs. On a mask that is
  // not binary no line counts as one with few changes. The counts take up
  // to four hundred bytes a column beyond the mask's own rows: a mask of
  // fewer rows than kLeastCountedRows, whose lines are few, is read line by
  // line instead (a one-row picture of 134 million columns took 13 GB).
  const bool counted = height >= kLeastCountedRows && m_intelliMailBits.Load(*mask, rowStep);
  // The series left by earlier passes are entered anew: they may have moved.
  m_intelliMailIndex.Clear();
  for (int k = 0; directions != 0 && k < 25; ++k) {
    const int slope = kSlopes[k];
    if (counted) {
      m_intelliMailBits.SelectLines(slope, scanShift, CKVBIntelliMail::kRuns);
    }
    int step = rowStep;
    for (int y = 0; y < height;) {
      const int prior = step;
      step = rowStep;
      // The lines with few changes up to the next line with more find
      // nothing: the scan goes on from there.
      const int many = counted ? m_intelliMailBits.SkipFewChanges(y, rowStep) : y;
      if (many != y) {
        if (m_maxResults > 0 && CountConfirmedSeries() >= m_maxResults) {
          break;
        }
        y = many;
        continue;
      }
      // On the packed mask the runs are built only for a line whose run
      // edges may hold a candidate.
      const int32_t* edges = nullptr;
      const int edgeRuns = counted ? m_intelliMailBits.ExtractEdges(y, slope, scanShift, &edges) : -1;
      const bool mayHold = edgeRuns < 0 || CKVBIntelliMail::MayHoldCandidate(edges, edgeRuns);
      if (mayHold && !(counted && m_intelliMailBits.ExtractRuns(y, slope, scanShift, m_runs))) {
        ExtractBinaryRuns(mask, y, m_runs, slope, scanShift);
      }
      const SKVBSegm* runs = m_runs.GetItems();
      const int n = mayHold ? m_runs.GetCount() : 0;
      for (int i = 0; i < n;) {
        int next = i;
        if (m_intelliMail.FindCandidate(runs, n, i, &next, y) != 0) {
          if (CKVBSerie* hit = m_intelliMail.GetSerie()) {
            hit->m_direction = directions;
            hit->m_slope = slope;
            hit->m_shift = kSlopeShift;
            AddIntelliMailHit(hit, slope, kSlopeShift, doubled);
          }
          step = 1;
        }
        i = next + 1;
      }
      if (m_maxResults > 0 && CountConfirmedSeries() >= m_maxResults) {
        break;
      }
      // The first find after rows without one: go back over the rows
      // skipped just before it.
      if (step == 1 && prior != 1 && y > rowStep) {
        y += 1 - rowStep;
      }
      y += step;
    }
  }
  ConfirmIntelliMail(mask, directions, doubled);
}

void CKVBReader::AddIntelliMailHit(CKVBSerie* hit, int slope, int shift, int doubled) {
  if (hit == nullptr) {
    return;
  }
  // Box and bars alike go into the frame of the image before widening.
  if (doubled != 0) {
    hit->m_xMin /= 2;
    hit->m_xMax /= 2;
    SKVBSerieChar* records = hit->m_symbols.GetItems();
    for (int k = 0; k < hit->m_symbols.GetCount(); ++k) {
      records[k].start /= 2;
      records[k].end /= 2;
    }
  }
  // The index follows the list as it grows; a list that shrank since is
  // entered anew.
  if (m_intelliMailIndex.GetCount() > m_series.GetCount()) {
    m_intelliMailIndex.Clear();
  }
  while (m_intelliMailIndex.GetCount() < m_series.GetCount()) {
    IndexIntelliMailSerie(m_intelliMailIndex.GetCount());
  }
  // The hit continues the first series of the list that it agrees with; only
  // series whose rows and left ends lie near the hit's can.
  int first = m_series.GetCount();
  const auto consider = [&](int position) {
    const CKVBSerie* serie = position < first ? m_series.GetAt(position) : nullptr;
    if (serie != nullptr && IntelliMailHitContinues(*serie, *hit, slope)) {
      first = position;
    }
  };
  const int64_t column = hit->m_xMin + IndexLane(hit->m_type, slope);
  m_intelliMailIndex.ForEachAtEndRows(hit->m_yMin, hit->m_yMax, consider, column, column);
  if (first < m_series.GetCount()) {
    CKVBSerie* serie = m_series.GetAt(first);
    serie->AddHitWithSymbols(hit);
    serie->m_slope = slope;
    serie->m_shift = shift;
    IndexIntelliMailSerie(first);
    return;
  }
  if (!AppendHitCopy(hit, slope, shift)) {
    return;
  }
  // Entered at once: a list that shrinks before the next hit is then seen
  // to be shorter than the index.
  IndexIntelliMailSerie(m_series.GetCount() - 1);
}

void CKVBReader::IndexIntelliMailSerie(int position) {
  const CKVBSerie* serie = m_series.GetAt(position);
  if (serie == nullptr) {
    m_intelliMailIndex.Enter(position, 0, 0);
    return;
  }
  // A hit continues the series when its first row lies less than kNear rows
  // below the series' last or its last row less than kNear above the first,
  // and its left end less than kNear columns from the series', in the lane
  // of the series' type and slope. A series whose left end moved keeps its
  // earlier cells as well.
  const int64_t top = std::min(serie->m_yMin, serie->m_yMax);
  const int64_t bottom = std::max(serie->m_yMin, serie->m_yMax);
  const int64_t column = serie->m_xMin + IndexLane(serie->m_type, serie->m_slope);
  m_intelliMailIndex.Enter(position, top - kNear + 1, bottom + kNear - 1, column - kNear + 1,
                           column + kNear - 1);
}

bool CKVBReader::IntelliMailHitContinues(const CKVBSerie& serie, const CKVBSerie& hit,
                                         int slope) {
  const int below = hit.m_yMin - serie.m_yMax;
  const int above = serie.m_yMin - hit.m_yMax;
  const bool near = (below >= 0 && below < kNear) || (above >= 0 && above < kNear);
  if (!near || serie.m_direction != hit.m_direction || serie.m_type != hit.m_type ||
      serie.m_slope != slope || hit.m_xMax < serie.m_xMin || hit.m_xMin > serie.m_xMax ||
      std::abs(hit.m_xMin - serie.m_xMin) >= kNear || std::abs(hit.m_xMax - serie.m_xMax) >= kNear) {
    return false;
  }
  // The same bars: the next line crosses each bar where the last one did. A
  // window one bar further along (a mark beside the symbol opens both) is
  // another candidate; taken in, it would widen every bar over the space
  // beside it. Tested first: two bars cost less than every code and the text.
  if (!BarsMeet(serie, hit, 0) || !BarsMeet(serie, hit, hit.m_symbols.GetCount() - 1)) {
    return false;
  }
  // A decoded series holds the box of its bars, no longer the rows of its
  // scan lines: only candidates (same placeholder text) take more lines.
  return serie.HasSameCodes(&hit) && serie.HasSameText(&hit);
}

void CKVBReader::ConfirmIntelliMail(const CW3CRGrayMask* mask, uint32_t directions, int doubled) {
  // The series that go are marked first and taken out together, so that
  // the list closes up once rather than once per series.
  const int count = m_series.GetCount();
  m_intelliMailDropped.assign(size_t(count), 0);
  bool dropping = false;
  for (int i = 0; i < count; ++i) {
    CKVBSerie* serie = m_series.GetAt(i);
    if (serie == nullptr || serie->m_type != KVB_TYPE_INTELLIMAIL) {
      continue;
    }
    // A series decoded on an earlier mask passed the re-encoding check and
    // holds the box of its bars, which no longer gives the row of its scan
    // line: it stays as it is.
    if (CKVBIntelliMail::IsDecoded(*serie)) {
      continue;
    }
    serie->m_yMin = serie->m_yMax = (serie->m_yMin + serie->m_yMax) / 2;
    if (!serie->IsConfirmed() ||
        m_intelliMail.MeasureBars(mask, directions, serie, doubled != 0 ? 2 : 1) == 0) {
      m_intelliMailDropped[size_t(i)] = 1;
      dropping = true;
    }
  }
  if (!dropping) {
    return;
  }
  // The kept series fit in the slots the list has: nothing below can fail.
  m_intelliMailKept.clear();
  m_intelliMailKept.reserve(size_t(count));
  for (int i = 0; i < count; ++i) {
    CKVBSerie* serie = m_series.GetAt(i);
    if (m_intelliMailDropped[size_t(i)] != 0) {
      delete serie;
    } else {
      m_intelliMailKept.push_back(serie);
    }
  }
  m_series.RemoveAll();
  for (CKVBSerie* serie : m_intelliMailKept) {
    m_series.Add(serie);
  }
}
