// Candidate series after a scan: unconfirmed ones dropped, the rest brought
// into image orientation and merged when they describe the same symbol, and
// their extents grown along the bars of the grey image.
#include <algorithm>
#include <string_view>

#include "CKVBReader.h"
#include "KVBSymbology.h"

namespace {

bool RangesMeet(int min1, int max1, int min2, int max2) { return max1 >= min2 && max2 >= min1; }

bool OneTextContainsTheOther(const CKVBSerie& a, const CKVBSerie& b) {
  const std::u16string_view ta = a.GetText();
  const std::u16string_view tb = b.GetText();
  return ta.find(tb) != std::u16string_view::npos || tb.find(ta) != std::u16string_view::npos;
}

// Whether b describes the same symbol as a.
bool SameSymbol(const CKVBSerie& a, const CKVBSerie& b, int strict) {
  // PDF417 start and stop series merge with their own kind only, in their
  // own (widened) geometry.
  const bool aPdf = a.m_type == KVB_TYPE_PDF417;
  if (aPdf != (b.m_type == KVB_TYPE_PDF417)) {
    return false;
  }
  if (aPdf && a.GetText()[0] != b.GetText()[0]) {
    return false;
  }
  if (a.m_slope != b.m_slope) {
    return false;
  }
  if (strict != 0 && !a.HasSameCodes(&b)) {
    return false;
  }
  if (!RangesMeet(a.m_xMin, a.m_xMax, b.m_xMin, b.m_xMax)) {
    return false;
  }
  if (RangesMeet(a.m_yMin, a.m_yMax, b.m_yMin, b.m_yMax)) {
    return true;
  }
  // Close above or below, reading a part of the same text.
  const int limit = std::min(a.SymbolWidth(), b.m_yMax - b.m_yMin) / 8;
  const int below = b.m_yMin - a.m_yMax;
  const int above = a.m_yMin - b.m_yMax;
  const bool close = (below >= 1 && below < limit) || (above >= 1 && above < limit);
  return close && OneTextContainsTheOther(a, b);
}

// Whether a, rather than b, survives their merge: the clearly wider one,
// else the one with more hits, b on equal hits.
bool FirstSurvives(const CKVBSerie& a, const CKVBSerie& b) {
  const int wa = a.m_xMax - a.m_xMin;
  const int wb = b.m_xMax - b.m_xMin;
  if (wb < wa - wa / 4) {
    return true;
  }
  if (wa < wb - wb / 4) {
    return false;
  }
  return a.m_hits > b.m_hits;
}

// Follows the bars of a symbol from row `from` one row at a time in
// direction `dy`, narrowing the followed column range to the outermost dark
// pixels; returns the first row whose dark pixels no longer reach the outer
// quarters of the range, or `from` when the bars run off the image.
int FollowBars(const CW3CRGrayMask& image, int from, int dy, int left, int right,
               int threshold) {
  for (int y = from; y >= 0 && y < image.GetHeight(); y += dy) {
    const int centre = (left + right) / 2;
    const int leftQuarter = (centre + left) / 2;
    const int rightQuarter = (centre + right) / 2;
    int first = left;
    while (first <= right && image.GetPixel(first, y) >= threshold) {
      ++first;
    }
    int last = right;
    while (last >= left && image.GetPixel(last, y) >= threshold) {
      --last;
    }
    if (first > leftQuarter || last < rightQuarter) {
      return y;
    }
    left = first;
    right = last;
  }
  return from;
}

}  // namespace

int CKVBReader::SeriesFrameWidth(const CKVBSerie& serie, const CW3CRGrayMask& mask) const {
  if (serie.m_type == KVB_TYPE_PDF417 || m_options.m_doubleWidth == 0) {
    return mask.GetWidth();
  }
  return mask.GetWidth() / 2;
}

void CKVBReader::KeepConfirmedSeries(const CW3CRGrayMask* mask) {
  int i = 0;
  while (i < m_series.GetCount()) {
    CKVBSerie* serie = m_series.GetAt(i);
    if (serie == nullptr) {
      ++i;
    } else if (serie->IsConfirmed()) {
      if (mask != nullptr) {
        serie->Mirror(SeriesFrameWidth(*serie, *mask));
      }
      serie->CorrectSlope();
      ++i;
    } else {
      m_series.RemoveAt(i);
      delete serie;
    }
  }
}

int CKVBReader::MergeSeries(const CW3CRGrayMask* mask, int strict) {
  KeepConfirmedSeries(mask);
  // The merges only remove series, so the list keeps its order: series are
  // taken by their position in the list as it stands now, and the index
  // finds those whose boxes may meet a series' box.
  const int count = IndexSeriesForMerge(true);
  for (int i = 0; i < count; ++i) {
    CKVBSerie* a = m_mergeSeries[size_t(i)];
    // Each later series that describes a's symbol, in list order, merges
    // with it; when the later one survives, a is gone.
    for (int j = NextSameSymbol(i, i, strict); a != nullptr && j >= 0;
         j = NextSameSymbol(i, j, strict)) {
      CKVBSerie* b = m_mergeSeries[size_t(j)];
      const bool aSurvives = FirstSurvives(*a, *b);
      CKVBSerie* keep = aSurvives ? a : b;
      const int removed = aSurvives ? j : i;
      keep->Absorb(m_mergeSeries[size_t(removed)]);
      delete m_mergeSeries[size_t(removed)];
      m_mergeSeries[size_t(removed)] = nullptr;
      m_mergeRemoved[size_t(removed)] = 1;
      IndexMergeSerie(aSurvives ? i : j);
      if (!aSurvives) {
        a = nullptr;
      }
    }
  }
  KeepUnremovedSeries();
  return m_series.GetCount();
}

int CKVBReader::IndexSeriesForMerge(bool leaveOutQrCodes) {
  const int count = m_series.GetCount();
  m_mergeList.assign(size_t(count), nullptr);
  m_mergeSeries.assign(size_t(count), nullptr);
  m_mergeRemoved.assign(size_t(count), 0);
  m_mergeIndex.Clear();
  for (int p = 0; p < count; ++p) {
    CKVBSerie* serie = m_series.GetAt(p);
    m_mergeList[size_t(p)] = serie;
    if (serie != nullptr && !(leaveOutQrCodes && serie->m_type == KVB_TYPE_QRCODE)) {
      m_mergeSeries[size_t(p)] = serie;
    }
    IndexMergeSerie(p);
  }
  return count;
}

void CKVBReader::KeepUnremovedSeries() {
  m_series.RemoveAll();
  for (size_t p = 0; p < m_mergeList.size(); ++p) {
    if (m_mergeRemoved[p] == 0) {
      m_series.Add(m_mergeList[p]);
    }
  }
}

void CKVBReader::IndexMergeSerie(int position) {
  const CKVBSerie* s = m_mergeSeries[size_t(position)];
  if (s == nullptr) {
    m_mergeIndex.Enter(position, 0, 0, 0, 0);
    return;
  }
  m_mergeIndex.Enter(position, s->m_yMin, s->m_yMax, s->m_xMin, s->m_xMax);
}

int CKVBReader::NextSameSymbol(int position, int after, int strict) {
  const CKVBSerie* a = m_mergeSeries[size_t(position)];
  if (a == nullptr) {
    return -1;
  }
  // A series of the same symbol meets a's columns, and its rows meet a's
  // or lie within an eighth of a's symbol width of them.
  const int64_t reach = std::max(a->SymbolWidth() / 8, 0);
  m_mergeCandidates.clear();
  const bool indexed = m_mergeIndex.ForEachIn(
      int64_t{std::min(a->m_yMin, a->m_yMax)} - reach,
      int64_t{std::max(a->m_yMin, a->m_yMax)} + reach, a->m_xMin, a->m_xMax,
      [&](int p) {
        if (p > after && m_mergeSeries[size_t(p)] != nullptr) {
          m_mergeCandidates.push_back(p);
        }
      });
  if (!indexed) {
    for (int p = after + 1; p < int(m_mergeSeries.size()); ++p) {
      if (m_mergeSeries[size_t(p)] != nullptr) {
        m_mergeCandidates.push_back(p);
      }
    }
  }
  std::sort(m_mergeCandidates.begin(), m_mergeCandidates.end());
  m_mergeCandidates.erase(std::unique(m_mergeCandidates.begin(), m_mergeCandidates.end()),
                          m_mergeCandidates.end());
  for (int p : m_mergeCandidates) {
    if (SameSymbol(*a, *m_mergeSeries[size_t(p)], strict)) {
      return p;
    }
  }
  return -1;
}

int CKVBReader::RefineSeries(const CW3CRGrayMask* grey, const CW3CRGrayMask* widened) {
  for (int i = 0; i < m_series.GetCount(); ++i) {
    CKVBSerie* serie = m_series.GetAt(i);
    if (serie == nullptr || serie->m_type == KVB_TYPE_QRCODE) {
      continue;
    }
    const CW3CRGrayMask* image = serie->m_type == KVB_TYPE_PDF417 ? widened : grey;
    if (image != nullptr) {
      GrowAlongBars(*serie, *image);
    }
  }
  return m_series.GetCount();
}

void CKVBReader::GrowAlongBars(CKVBSerie& serie, const CW3CRGrayMask& image) {
  // Threshold halfway between the darkest and brightest pixel across the
  // symbol's middle row.
  const int middle = (serie.m_yMin + serie.m_yMax) / 2;
  int darkest = 255;
  int brightest = 0;
  for (int x = serie.m_xMin; x <= serie.m_xMax; ++x) {
    const int p = image.GetPixel(x, middle);
    darkest = std::min(darkest, p);
    brightest = std::max(brightest, p);
  }
  const int threshold = brightest > darkest ? (brightest + darkest) / 2 : 128;
  serie.m_yMin = FollowBars(image, serie.m_yMin, -1, serie.m_xMin, serie.m_xMax, threshold);
  serie.m_yMax = FollowBars(image, serie.m_yMax, 1, serie.m_xMin, serie.m_xMax, threshold);
}
