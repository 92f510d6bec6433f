// QR Code decoder: finder triples from the confirmed finder candidates.
#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "CKVBQrCode.h"

namespace {

bool IsQrCandidate(const CKVBSerie* s) { return s != nullptr && s->m_type == KVB_QR_TYPE; }

// Copies source into a role and labels the source with the role.
void FillRole(CKVBSerie& role, CKVBSerie* source, const char16_t* label) {
  role.CopyFrom(source);
  source->SetText(label);
}

// Direction of the symbol's top row, from the corner to the second leg; a
// diagonal of equal components takes the vertical bit.
int32_t TopRowDirection(const CKVBQrCodeFinder& t) {
  const int ex = t.m_secondLeg.m_xMin - t.m_corner.m_xMin;
  const int ey = t.m_secondLeg.m_yMin - t.m_corner.m_yMin;
  const int ax = std::abs(ex);
  const int ay = std::abs(ey);
  int32_t direction = 0;
  if (ax >= ay) direction = ex >= 0 ? 1 : 2;
  if (ay >= ax) direction = ey <= 0 ? 8 : 4;
  return direction;
}

}  // namespace

int CKVBQrCode::FindFinderTriples(const CW3CRGrayMask* mask, CWObjArray<CKVBSerie>& candidates,
                                   const CKVBQrFinderIndex& index, int k,
                                   CWObjArray<CKVBQrCodeFinder>& triples) {
  CKVBSerie* s1 = candidates.GetAt(k);
  if (mask == nullptr || !IsQrCandidate(s1) || index.IsUsed(s1)) {
    return 0;
  }
  const POINT c1 = CKVBQrFinderIndex::Centre(*s1);
  // The lines are cut at the threshold of the searched finder's box.
  CKVB2dBarcode line;
  const RECT box{s1->m_xMin, s1->m_yMin, s1->m_xMax, s1->m_yMax};
  line.m_threshold = uint8_t(std::clamp(mask->IterativeThreshold(&box), 0, 255));
  std::vector<int> partners;
  std::vector<int> thirds;
  int work = 0;
  index.Partners(k, partners);
  for (const int j : partners) {
    CKVBSerie* s2 = candidates.GetAt(j);
    if (index.HasFinderBetween(k, j)) {
      continue;
    }
    const POINT c2 = CKVBQrFinderIndex::Centre(*s2);
    const int dx = c2.x - c1.x;
    const int dy = c2.y - c1.y;
    // Two finders of one symbol see between them the separator, timing and
    // data modules: from 7 runs (half of each centre, each finder's light
    // and dark ring, and the light between them) to 176.
    line.ExtractLineRuns(mask, c1.x, c1.y, c2.x, c2.y, line.m_runs, nullptr);
    ++work;
    const int runCount = line.m_runs.GetCount();
    if (runCount < 7 || runCount > 176) {
      continue;
    }
    // Where the third finder lies when s1 (P0, P1) or s2 (P2, P3) is the corner.
    const POINT places[4] = {{c1.x + dy, c1.y - dx},
                             {c1.x - dy, c1.y + dx},
                             {c2.x + dy, c2.y - dx},
                             {c2.x - dy, c2.y + dx}};
    work += index.ThirdsAt(places, 4, k, j, thirds);
    for (const int t : thirds) {
      CKVBSerie* s3 = candidates.GetAt(t);
      int place = 0;
      while (place < 4 && !CKVBQrFinderIndex::HoldsInWidenedBox(*s3, places[place])) {
        ++place;
      }
      if (place == 4) {
        continue;
      }
      auto* triple = new (std::nothrow) CKVBQrCodeFinder;
      if (triple == nullptr) {
        continue;
      }
      if (triples.Add(triple) == 0) {
        delete triple;
        continue;
      }
      triple->m_sources[0] = s1;
      triple->m_sources[1] = s2;
      triple->m_sources[2] = s3;
      // Corner, first leg, second leg for each place.
      CKVBSerie* const roles[4][3] = {{s1, s2, s3}, {s1, s3, s2}, {s2, s3, s1}, {s2, s1, s3}};
      FillRole(triple->m_corner, roles[place][0], u"2");
      FillRole(triple->m_firstLeg, roles[place][1], u"1");
      FillRole(triple->m_secondLeg, roles[place][2], u"3");
      triple->m_direction = TopRowDirection(*triple);
    }
  }
  return work;
}
