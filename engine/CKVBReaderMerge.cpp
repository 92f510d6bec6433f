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
  int i = 0;
  while (i < m_series.GetCount()) {
    CKVBSerie* a = m_series.GetAt(i);
    bool aRemoved = false;
    if (a != nullptr && a->m_type != KVB_TYPE_QRCODE) {
      int j = i + 1;
      while (j < m_series.GetCount()) {
        CKVBSerie* b = m_series.GetAt(j);
        if (b == nullptr || b->m_type == KVB_TYPE_QRCODE || !SameSymbol(*a, *b, strict)) {
          ++j;
        } else if (FirstSurvives(*a, *b)) {
          RemoveSerieAt(a, b, j);  // the next candidate moves into j
        } else {
          // The series that moves into i is compared with those behind it.
          RemoveSerieAt(b, a, i);
          aRemoved = true;
          break;
        }
      }
    }
    if (!aRemoved) {
      ++i;
    }
  }
  return m_series.GetCount();
}

void CKVBReader::RemoveSerieAt(CKVBSerie* keep, CKVBSerie*& remove, int index) {
  keep->Absorb(remove);
  m_series.RemoveAt(index);
  delete remove;
  remove = nullptr;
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
