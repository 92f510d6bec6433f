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
  m_found = 0;
  if (runs == nullptr) {
    return 0;
  }
  int i = std::max(start, 0);
  for (; i < count - 4; ++i) {
    if (i > 0 && runs[i - 1].dark != 0) {
      continue;
    }
    // Most groups are far from the pattern: their run edges tell it at
    // once, else ModulesMatchBits gives them up after a window or two; it
    // passes exactly the groups whose modules the pattern table accepts.
    int modules[7];
    if (!MayHoldFinder(runs + i) ||
        !ModulesMatchBits(runs, count, i, 5, 7, 1, kFinderPattern[0].bits) ||
        SampleModules(runs, count, i, 5, 7, 1, modules, 0) != 0 ||
        BestModulePattern(modules, 7, kFinderPattern, 0, 0, nullptr, nullptr) != 0) {
      continue;
    }
    m_found = 1;
    SetFinderHit(row, runs[i].start, runs[i + 4].start + runs[i + 4].length);
    if (next != nullptr) {
      *next = i + 5;
    }
    return 1;
  }
  if (next != nullptr) {
    *next = std::max(count - 4, start);
  }
  return 0;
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
  m_finderSerie.Reset();
  FillFinderHit(m_finderSerie, row, x0, x1);
}

SKVBQrFinderCandidate CKVBQrCode::FinderCandidate(const CKVBSerie& hit) {
  return SKVBQrFinderCandidate{hit.m_xMin, hit.m_yMin, hit.m_xMax,     hit.m_yMax,
                               0,          hit.m_direction, hit.m_xMin, hit.m_xMax};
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

void CKVBQrCode::AddColumnHit(const CKVBSerie* hit, std::vector<SKVBQrFinderCandidate>& list) {
  if (hit == nullptr) {
    return;
  }
  const int hc = (hit->m_xMin + hit->m_xMax) / 2;
  for (SKVBQrFinderCandidate& c : list) {
    const int cc = (c.xMin + c.xMax) / 2;
    const bool adjacent =
        InClosed(hit->m_yMin - c.yMax, -3, 3) || InClosed(c.yMin - hit->m_yMax, -3, 3);
    const bool startsMeet =
        InHalfOpen(hit->m_xMin, c.xMin, cc) || InHalfOpen(c.xMin, hit->m_xMin, hc);
    const bool endsMeet = InClosed(hit->m_xMax, cc, c.xMax) || InClosed(c.xMax, hc, hit->m_xMax);
    if (adjacent && c.direction == hit->m_direction && startsMeet && endsMeet) {
      c.AddHit(hit->m_xMin, hit->m_yMin, hit->m_xMax, hit->m_yMax);
      return;
    }
  }
  list.push_back(FinderCandidate(*hit));
}
