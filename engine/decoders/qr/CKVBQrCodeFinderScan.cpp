// QR Code decoder: the finder test on run lists and the finder hits.
#include <algorithm>
#include <new>

#include "CKVBQrCode.h"
#include "KVBModuleReadings.h"

namespace {

// The finder pattern: modules 1011101, one row.
constexpr SKVBModulePattern kFinderPattern[] = {{0, 0x5D}};

// a lies in [lo, hi).
bool InHalfOpen(int a, int lo, int hi) { return a >= lo && a < hi; }
// a lies in [lo, hi].
bool InClosed(int a, int lo, int hi) { return a >= lo && a <= hi; }

// The finder hit on `row` from x0 to x1 in a series without symbols.
void FillFinderHit(CKVBSerie& hit, int row, int x0, int x1) {
  hit.m_type = KVB_QR_TYPE;
  hit.m_name = u"QRCODE";
  hit.m_yMin = row;
  hit.m_yMax = row;
  hit.m_xMin = x0;
  hit.m_xMax = x1;
  SKVBSerieChar* symbol = hit.m_symbols.AddItems(1);
  if (symbol != nullptr) {
    *symbol = SKVBSerieChar{'F', x0, x1, 0};
  }
  hit.SetText(u"F");
}

}  // namespace

int CKVBQrCode::FindFinderInRuns(const SKVBSegm* runs, int count, int start, int* next, int row) {
  return TakeFinderGroup(runs, count, start, FirstFinderGroup<false>(runs, count, start), next, row);
}

int CKVBQrCode::FindFinderInLinkedRuns(const SKVBSegm* runs, int count, int start, int* next,
                                       int row) {
  return TakeFinderGroup(runs, count, start, FirstFinderGroup<true>(runs, count, start), next, row);
}

int CKVBQrCode::TakeFinderGroup(const SKVBSegm* runs, int count, int start, int group, int* next,
                                int row) {
  m_found = 0;
  if (runs == nullptr) {
    return 0;
  }
  if (group < 0) {
    if (next != nullptr) {
      *next = std::max(count - 4, start);
    }
    return 0;
  }
  m_found = 1;
  SetFinderHit(row, runs[group].start, runs[group + 4].start + runs[group + 4].length);
  if (next != nullptr) {
    *next = group + 5;
  }
  return 1;
}

template <bool Linked>
int CKVBQrCode::FirstFinderGroup(const SKVBSegm* runs, int count, int start) {
  if (runs == nullptr) {
    return -1;
  }
  // Most groups are far from the pattern: their run edges tell it at once,
  // else ModulesMatchBits gives them up after a window or two (on linked
  // runs the edges tell it all); it passes exactly the groups whose modules
  // the one-row pattern table accepts (SampleModules and BestModulePattern).
  const uint32_t bits = kFinderPattern[0].bits;
  int i = std::max(start, 0);
  if constexpr (Linked) {
    // Dark and light in turn: from the first dark run after a light one (or
    // at the line's start), every second run starts a group.
    if (i < count - 4 && (i > 0 ? runs[i - 1].dark != 0 : runs[0].dark == 0)) {
      ++i;
    }
    // Run lengths are the edges' distances here. The edge test wants the
    // middle run longer than the first and the last: when it is longer than
    // the last, the next group's middle (this one's last) is shorter than
    // its first (this one's middle), and that group is refused too.
    for (; i < count - 4; i += 2) {
      const int middle = runs[i + 2].length;
      if (middle <= runs[i + 4].length) {
        continue;
      }
      if (middle > runs[i].length && InnerEdgesMayHoldFinder(runs + i) &&
          LightWindowsHoldFinder(runs + i)) {
        return i;
      }
      i += 2;
    }
    return -1;
  }
  // runs[i .. linked] follow each other as RunsLink tells: a group refused
  // by its inner edges is refused (MayHoldFinder) once its five runs are
  // known to link, and each link is looked at once.
  int linked = i;
  for (; i < count - 4; ++i) {
    if (i > 0 && runs[i - 1].dark != 0) {
      continue;
    }
    if (!InnerEdgesMayHoldFinder(runs + i)) {
      linked = std::max(linked, i);
      while (linked < i + 4 && RunsLink(runs[linked], runs[linked + 1])) {
        ++linked;
      }
      if (linked >= i + 4 && runs[i + 4].length >= 0 && runs[i].dark != 0) {
        continue;
      }
    }
    if (ModulesMatchBits(runs, count, i, 5, 7, 1, bits)) {
      return i;
    }
  }
  return -1;
}

int CKVBQrCode::BestModulePattern(const int* modules, int n, const SKVBModulePattern* table,
                                  int first, int last, int* bestScore, int* tied) {
  int best = -1;
  int score = -1;
  int tie = -1;
  if (modules != nullptr && table != nullptr && n >= 1 && n <= 32) {
    uint32_t darkBits = 0;
    for (int k = 0; k < n; ++k) {
      if (modules[k] > 16) {
        darkBits |= 1u << (n - 1 - k);
      }
    }
    for (int r = first; r <= last; ++r) {
      const uint32_t bits = table[r].bits;
      if (bits == 0 || (bits & darkBits) != darkBits) {
        continue;
      }
      int sum = 0;
      bool fits = true;
      for (int k = 0; k < n && fits; ++k) {
        if (((bits >> (n - 1 - k)) & 1) != 0) {
          fits = modules[k] >= -8;
          sum -= modules[k];
        } else {
          fits = modules[k] <= 8;
          sum += modules[k];
        }
      }
      if (!fits) {
        continue;
      }
      const int rowScore = 32 * n + sum;
      if (best < 0 || rowScore < score) {
        best = r;
        score = rowScore;
      } else if (rowScore == score) {
        tie = r;
      }
    }
  }
  if (bestScore != nullptr) {
    *bestScore = score;
  }
  if (tied != nullptr) {
    *tied = tie;
  }
  return best;
}

void CKVBQrCode::SetFinderHit(int row, int x0, int x1) {
  m_finderHit = SKVBQrFinderHit{row, x0, x1};
  m_finderSerieFilled = false;
}

CKVBSerie* CKVBQrCode::GetSerie() {
  if (!m_finderSerieFilled) {
    m_finderSerie.Reset();
    FillFinderHit(m_finderSerie, m_finderHit.line, m_finderHit.start, m_finderHit.end);
    m_finderSerieFilled = true;
  }
  return &m_finderSerie;
}

CKVBQrCodeSerie* CKVBQrCode::NewFinderSerie(const SKVBQrFinderCandidate& candidate) {
  auto* serie = new (std::nothrow) CKVBQrCodeSerie;
  if (serie == nullptr) {
    return nullptr;
  }
  FillFinderHit(*serie, candidate.yMin, candidate.firstStart, candidate.firstEnd);
  serie->m_xMin = candidate.xMin;
  serie->m_yMin = candidate.yMin;
  serie->m_xMax = candidate.xMax;
  serie->m_yMax = candidate.yMax;
  serie->m_hits = candidate.hits;
  serie->m_direction = candidate.direction;
  return serie;
}

void CKVBQrCode::AddColumnHit(const SKVBQrFinderHit& hit,
                              std::vector<SKVBQrFinderCandidate>& list) {
  const int hc = (hit.start + hit.end) / 2;
  for (SKVBQrFinderCandidate& c : list) {
    const int cc = (c.xMin + c.xMax) / 2;
    const bool adjacent = InClosed(hit.line - c.yMax, -3, 3) || InClosed(c.yMin - hit.line, -3, 3);
    const bool startsMeet = InHalfOpen(hit.start, c.xMin, cc) || InHalfOpen(c.xMin, hit.start, hc);
    const bool endsMeet = InClosed(hit.end, cc, c.xMax) || InClosed(c.xMax, hc, hit.end);
    if (adjacent && startsMeet && endsMeet) {
      c.AddHit(hit.start, hit.line, hit.end, hit.line);
      return;
    }
  }
  // The direction of the row hits that the column hits check.
  list.push_back(SKVBQrFinderCandidate::Of(hit, 4));
}
