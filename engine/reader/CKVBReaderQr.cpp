// The QR Code pass: finder hits on the rows of the work mask, their checks
// across and along sloped lines, and their merging.
#include <algorithm>

#include "CKVBReader.h"
#include "KVBRuns.h"

namespace {

bool IsQrSerie(const CKVBSerie* s) { return s != nullptr && s->m_type == KVB_QR_TYPE; }

// The direction of the finder series found along rows.
constexpr uint32_t kRowHitDirection = 4;

// a lies in [lo, hi).
bool InHalfOpen(int a, int lo, int hi) { return a >= lo && a < hi; }
// a lies in [lo, hi].
bool InClosed(int a, int lo, int hi) { return a >= lo && a <= hi; }

// The two ranges overlap around their centres: b's start lies in a's first
// half or a's start in b's, and b's end in a's second half or a's end in b's.
bool RangesOverlapAroundCentres(int aMin, int aMax, int bMin, int bMax) {
  const int ac = (aMin + aMax) / 2;
  const int bc = (bMin + bMax) / 2;
  return (InHalfOpen(bMin, aMin, ac) || InHalfOpen(aMin, bMin, bc)) &&
         (InClosed(bMax, ac, aMax) || InClosed(aMax, bc, bMax));
}

}  // namespace

const CW3CRGrayMask* CKVBReader::QrWorkMask(const CW3CRGrayMask* mask) {
  if (mask == nullptr || m_options.m_qrHalfSizeFirst == 0) {
    return mask;
  }
  const int w = mask->GetWidth();
  const int h = mask->GetHeight();
  // A mask too small to halve leaves an empty work mask, never an earlier
  // read's pixels.
  if (w / 2 < 1 || h / 2 < 1 || m_qrHalfMask.Resample(mask, w / 2, h / 2) != 0) {
    m_qrHalfMask.Create(0, 0);
    return &m_qrHalfMask;
  }
  if (m_options.m_qrHalfSizeOnly != 0) {
    return &m_qrHalfMask;
  }
  if (m_qrHalfMask2.Resample(&m_qrHalfMask, w, h) != 0) {
    m_qrHalfMask2.Create(0, 0);
  }
  return &m_qrHalfMask2;
}

void CKVBReader::FindQrFinders(const CW3CRGrayMask* work) {
  if (work == nullptr) {
    return;
  }
  ScanQrFinderRows(work);
  CheckQrFinders(work);
  MergeQrFinders();
}

void CKVBReader::ScanQrFinderRows(const CW3CRGrayMask* work) {
  const int width = work->GetWidth();
  const int height = work->GetHeight();
  const int rowStep = std::max(m_options.m_rowStep, 1);
  const int passes = m_options.m_qrTwoThresholdPasses != 0 ? 2 : 1;
  int threshold = 128;
  int step = rowStep;
  m_qrRowReads.clear();
  m_qrRowReadHits.clear();
  for (int pass = 0; pass < passes; ++pass) {
    for (int row = 0; row < height;) {
      // Pass 0 follows edges, pass 1 a threshold per row; rows read one by
      // one after a hit use the threshold of the area round the hit.
      const bool byThreshold = m_options.m_qrEdgeRows == 0 && (step == 1 || pass == 1);
      if (byThreshold && step != 1) {
        const RECT line{0, row, width, row + 1};
        threshold = work->IterativeThreshold(&line);
      }
      const int oldStep = step;
      step = rowStep;
      RECT hitBox{};
      const auto take = [&](const SKVBQrFinderHit& hit) {
        AddQrFinderHit(hit);
        hitBox = RECT{hit.start, hit.line, hit.end, hit.line};
        step = 1;
      };
      // A row that an earlier pass read at the same threshold holds the
      // same finders: its hits are taken again without reading it.
      const SQrRowRead* earlier = byThreshold && pass > 0 ? FindQrRowRead(row, threshold) : nullptr;
      if (earlier != nullptr) {
        for (int h = earlier->firstHit; h < earlier->endHit; ++h) {
          take(m_qrRowReadHits[size_t(h)]);
        }
      } else {
        if (byThreshold) {
          ExtractRowThresholdRuns(work, row, m_runs, threshold);
        } else {
          ExtractRowRuns(work, row, m_runs);
        }
        // Kept for a later pass in row order (the rows read at a threshold
        // come in rising order within a pass).
        const bool keep = byThreshold && pass + 1 < passes &&
                          (m_qrRowReads.empty() || m_qrRowReads.back().row < row);
        const int firstHit = int(m_qrRowReadHits.size());
        const int count = m_runs.GetCount();
        for (int i = 0; i < count; ++i) {
          if (m_qrCode.FindFinderInLinkedRuns(m_runs.GetItems(), count, i, &i, row) == 0) {
            continue;
          }
          const SKVBQrFinderHit hit = m_qrCode.GetFinderHit();
          if (keep) {
            m_qrRowReadHits.push_back(hit);
          }
          take(hit);
          // Go on at the finder's last run.
          i -= 2;
        }
        if (keep) {
          m_qrRowReads.push_back(SQrRowRead{row, threshold, firstHit, int(m_qrRowReadHits.size())});
        }
      }
      if (step == 1 && oldStep != 1) {
        // A new finder: back up to read the rows above it one by one.
        const RECT around{hitBox.left - 10, hitBox.top - 10, hitBox.right + 10,
                          hitBox.bottom + 10};
        threshold = work->IterativeThreshold(&around);
        if (row > rowStep) {
          row = row + 1 - rowStep;
        }
      }
      row += step;
    }
  }
}

const CKVBReader::SQrRowRead* CKVBReader::FindQrRowRead(int row, int threshold) const {
  const auto at = std::lower_bound(m_qrRowReads.begin(), m_qrRowReads.end(), row,
                                   [](const SQrRowRead& read, int r) { return read.row < r; });
  return at != m_qrRowReads.end() && at->row == row && at->threshold == threshold ? &*at : nullptr;
}

void CKVBReader::AddQrFinderHit(const SKVBQrFinderHit& hit) {
  const int hitWidth = hit.end - hit.start;
  const int tolHit = hitWidth / 7;
  const int rowStep = m_options.m_rowStep;
  // A hit continues a candidate whose first or last row lies within a few
  // rows of its own and whose columns meet its own (their starts lie each
  // in the other's first half, so one of them lies in both): each candidate
  // is entered in the index for those rows and its columns only, so that a
  // hit is compared with the candidates near it rather than with every
  // candidate of the picture.
  if (m_qrRowIndex.GetCount() > int(m_qrRowCandidates.size())) {
    m_qrRowIndex.Clear();
  }
  const auto enter = [&](int position) {
    const SKVBQrFinderCandidate& c = m_qrRowCandidates[size_t(position)];
    const int64_t reach = int64_t{std::max(rowStep, 0)} + 3;
    m_qrRowIndex.Enter(position, int64_t{std::min(c.yMin, c.yMax)} - reach,
                       int64_t{std::max(c.yMin, c.yMax)} + reach, c.xMin, c.xMax);
  };
  while (m_qrRowIndex.GetCount() < int(m_qrRowCandidates.size())) {
    enter(m_qrRowIndex.GetCount());
  }
  // The first candidate of the list that agrees takes the hit.
  int first = int(m_qrRowCandidates.size());
  const auto consider = [&](int position) {
    if (position >= first) {
      return;
    }
    const SKVBQrFinderCandidate& c = m_qrRowCandidates[size_t(position)];
    const bool adjacent = InHalfOpen(hit.line - c.yMax, -3, rowStep + 3) ||
                          InHalfOpen(c.yMin - hit.line, -3, rowStep + 3);
    if (!adjacent) {
      return;
    }
    const int width = c.xMax - c.xMin;
    const int difference = std::abs(hitWidth - width);
    if (RangesOverlapAroundCentres(c.xMin, c.xMax, hit.start, hit.end) &&
        difference < tolHit && difference < width / 7) {
      first = position;
    }
  };
  m_qrRowIndex.ForEachAt(hit.line, consider, hit.start, hit.end);
  if (first < int(m_qrRowCandidates.size())) {
    m_qrRowCandidates[size_t(first)].AddHit(hit.start, hit.line, hit.end, hit.line);
    enter(first);
    return;
  }
  m_qrRowCandidates.push_back(SKVBQrFinderCandidate::Of(hit, kRowHitDirection));
}

void CKVBReader::CheckQrFinders(const CW3CRGrayMask* mask) {
  if (mask == nullptr) {
    m_qrRowCandidates.clear();
    return;
  }
  for (SKVBQrFinderCandidate& s : m_qrRowCandidates) {
    bool keep = false;
    const int w = s.xMax - s.xMin;
    const int h = s.yMax - s.yMin;
    if (w > h) {
      const int cx = (s.xMin + s.xMax) / 2;
      const int top = s.yMin - w / 2;
      const int bottom = s.yMax + w / 2;
      const int x0 = cx - w / 4;
      const int x1 = cx + w / 4;
      int needed = h - h / 4;
      // A candidate of too few rows is dropped before its area's threshold
      // is measured.
      if (needed > 2) {
        const RECT area{x0, top, x1, bottom};
        const int threshold = mask->IterativeThreshold(&area);
        if (needed > x1 - x0) {
          needed = std::max((x1 - x0) / 4, 2);
        }
        // Across: the finder on the columns through its middle half.
        // Its columns lie inside the mask (those of the rows' hits), taken
        // sixteen at a time.
        m_qrColumnHits.clear();
        for (int block = x0; block < x1; block += kQrColumnBlock) {
          const int n = std::min(kQrColumnBlock, x1 - block);
          ExtractColumnBlockRuns(mask, block, n, m_qrColumnRuns, top, bottom, threshold);
          for (int j = 0; j < n; ++j) {
            const SKVBSegm* runs = m_qrColumnRuns[j].GetItems();
            const int count = m_qrColumnRuns[j].GetCount();
            for (int k = 0; k < count; ++k) {
              if (m_qrCode.FindFinderInLinkedRuns(runs, count, k, &k, block + j) == 0) {
                continue;
              }
              const SKVBQrFinderHit& hit = m_qrCode.GetFinderHit();
              if (hit.start > top && hit.end < bottom) {
                CKVBQrCode::AddColumnHit(hit, m_qrColumnHits);
              }
            }
          }
        }
        const SKVBQrFinderCandidate* best = nullptr;
        int bestSpan = 0;
        for (const SKVBQrFinderCandidate& c : m_qrColumnHits) {
          if (best == nullptr || c.yMax - c.yMin > bestSpan) {
            best = &c;
            bestSpan = std::max(c.yMax - c.yMin, 0);
          }
        }
        if (best != nullptr && bestSpan >= needed) {
          s.yMin = best->xMin;
          s.yMax = best->xMax;
          keep = CountSlopedFinderMisses(mask, s, threshold) <= 1;
        }
      }
    }
    if (keep) {
      CKVBQrCodeSerie* serie = CKVBQrCode::NewFinderSerie(s);
      if (serie != nullptr && m_series.Add(serie) == 0) {
        delete serie;
      }
    }
  }
  m_qrRowCandidates.clear();
}

int CKVBReader::CountSlopedFinderMisses(const CW3CRGrayMask* mask, const SKVBQrFinderCandidate& s,
                                         int threshold) {
  const int cx = (s.xMin + s.xMax) / 2;
  const int cy = (s.yMin + s.yMax) / 2;
  int misses = 0;
  for (const int slope : {1024, 512, -512, -1024}) {
    const int y0 = cy - int(int64_t(cx - s.xMin) * slope / 1024);
    ExtractThresholdRuns(mask, y0, m_runs, s.xMin - 2, s.xMax + 2, slope, 10, threshold);
    int next = 0;
    if (m_qrCode.FindFinderInRuns(m_runs.GetItems(), m_runs.GetCount(), 0, &next, y0) == 0) {
      ++misses;
    }
  }
  return misses;
}

void CKVBReader::MergeQrFinders() {
  // The QR candidates in list order, entered in an index by box: a
  // candidate can only take another whose box meets its own (each of the
  // other's ranges begins or ends inside its own), so that each walk looks
  // at the candidates round its box instead of at the whole list. A box
  // empty in either direction is no such guide: its candidate walks over
  // every other and every walk looks at it.
  std::vector<CKVBSerie*> finders;
  for (int k = 0; k < m_series.GetCount(); ++k) {
    if (IsQrSerie(m_series.GetAt(k))) {
      finders.push_back(m_series.GetAt(k));
    }
  }
  const int count = int(finders.size());
  const auto isEmpty = [](const CKVBSerie* s) { return s->m_xMin > s->m_xMax || s->m_yMin > s->m_yMax; };
  CKVBSerieIndex boxes(5, 5);
  std::vector<int> empty;
  for (int f = 0; f < count; ++f) {
    const CKVBSerie* s = finders[size_t(f)];
    boxes.Enter(f, s->m_yMin, s->m_yMax, s->m_xMin, s->m_xMax);
    if (isEmpty(s)) {
      empty.push_back(f);
    }
  }
  std::vector<char> taken(size_t(count), 0);
  std::vector<int> ahead;
  for (int f = 0; f < count; ++f) {
    if (taken[size_t(f)] != 0) {
      continue;
    }
    CKVBSerie* a = finders[size_t(f)];
    const int ax = (a->m_xMin + a->m_xMax) / 2;
    const int ay = (a->m_yMin + a->m_yMax) / 2;
    // The walk over the others in list order; after a take it goes on at
    // the candidate after the one taken, with the grown box.
    int from = 0;
    for (bool took = true; took;) {
      took = false;
      ahead.clear();
      const auto look = [&](int other) {
        if (other >= from) {
          ahead.push_back(other);
        }
      };
      if (isEmpty(a) || !boxes.ForEachIn(a->m_yMin, a->m_yMax, a->m_xMin, a->m_xMax, look)) {
        for (int other = from; other < count; ++other) {
          ahead.push_back(other);
        }
      }
      std::for_each(empty.begin(), empty.end(), look);
      std::sort(ahead.begin(), ahead.end());
      ahead.erase(std::unique(ahead.begin(), ahead.end()), ahead.end());
      for (const int other : ahead) {
        CKVBSerie* b = finders[size_t(other)];
        if (other == f || taken[size_t(other)] != 0) {
          continue;
        }
        const int bx = (b->m_xMin + b->m_xMax) / 2;
        const int by = (b->m_yMin + b->m_yMax) / 2;
        const bool overlap =
            (InHalfOpen(b->m_xMin, a->m_xMin, ax) || InHalfOpen(a->m_xMin, b->m_xMin, bx)) &&
            (InClosed(b->m_xMax, ax, a->m_xMax) || InClosed(a->m_xMax, bx, b->m_xMax)) &&
            (InHalfOpen(b->m_yMin, a->m_yMin, ay) || InHalfOpen(a->m_yMin, b->m_yMin, by)) &&
            (InClosed(b->m_yMax, ay, a->m_yMax) || InClosed(a->m_yMax, by, b->m_yMax));
        if (overlap) {
          a->AddHit(b);
          taken[size_t(other)] = 1;
          boxes.Enter(f, a->m_yMin, a->m_yMax, a->m_xMin, a->m_xMax);
          from = other + 1;
          took = true;
          break;
        }
      }
    }
  }
  // The candidates taken leave the list, which keeps its order.
  int f = 0;
  DeleteSeriesIf([&](const CKVBSerie* s) { return IsQrSerie(s) && taken[size_t(f++)] != 0; });
}
