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
    int modules[7];
    if (SampleModules(runs, count, i, 5, 7, 1, modules, 0) != 0 ||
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
  CKVBSerie& hit = m_finderSerie;
  hit.Reset();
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

void CKVBQrCode::AddColumnHit(const CKVBSerie* hit, CWObjArray<CKVBQrCodeSerie>& list) {
  if (hit == nullptr) {
    return;
  }
  const int hc = (hit->m_xMin + hit->m_xMax) / 2;
  for (int i = 0; i < list.GetCount(); ++i) {
    CKVBQrCodeSerie* c = list.GetAt(i);
    const int cc = (c->m_xMin + c->m_xMax) / 2;
    const bool adjacent = InClosed(hit->m_yMin - c->m_yMax, -3, 3) ||
                          InClosed(c->m_yMin - hit->m_yMax, -3, 3);
    const bool startsMeet = InHalfOpen(hit->m_xMin, c->m_xMin, cc) ||
                            InHalfOpen(c->m_xMin, hit->m_xMin, hc);
    const bool endsMeet = InClosed(hit->m_xMax, cc, c->m_xMax) ||
                          InClosed(c->m_xMax, hc, hit->m_xMax);
    if (c->HasSameCodes(hit) && adjacent && c->m_direction == hit->m_direction && startsMeet &&
        endsMeet) {
      c->AddHit(hit);
      return;
    }
  }
  auto* copy = new (std::nothrow) CKVBQrCodeSerie;
  if (copy == nullptr) {
    return;
  }
  copy->CopyFrom(hit);
  if (list.Add(copy) == 0) {
    delete copy;
  }
}
