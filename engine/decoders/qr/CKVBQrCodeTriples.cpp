// QR Code decoder: finder triples from the confirmed finder candidates.
#include <algorithm>
#include <cstdlib>
#include <new>

#include "CKVBQrCode.h"

namespace {

POINT Centre(const CKVBSerie& s) {
  POINT c;
  c.x = (s.m_xMin + s.m_xMax) / 2;
  c.y = (s.m_yMin + s.m_yMax) / 2;
  return c;
}

bool IsQrCandidate(const CKVBSerie* s) { return s != nullptr && s->m_type == KVB_QR_TYPE; }

// p lies in the series' box widened by half its width and height.
bool NearSerie(const CKVBSerie& s, POINT p) {
  const int hw = (s.m_xMax - s.m_xMin) / 2;
  const int hh = (s.m_yMax - s.m_yMin) / 2;
  return p.x >= s.m_xMin - hw && p.x <= s.m_xMax + hw && p.y >= s.m_yMin - hh &&
         p.y <= s.m_yMax + hh;
}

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

void CKVBQrCode::FindFinderTriples(const CW3CRGrayMask* mask, CWObjArray<CKVBSerie>& candidates,
                                   CKVBSerie* s1, int k, CWObjArray<CKVBQrCodeFinder>& triples,
                                   const CWPtArray& used) {
  if (mask == nullptr || !IsQrCandidate(s1) || used.Find(s1) >= 0) {
    return;
  }
  const POINT c1 = Centre(*s1);
  // The lines are cut at the threshold of the searched finder's box.
  CKVB2dBarcode line;
  const RECT box{s1->m_xMin, s1->m_yMin, s1->m_xMax, s1->m_yMax};
  line.m_threshold = uint8_t(std::clamp(mask->IterativeThreshold(&box), 0, 255));
  for (int j = k + 1; j < candidates.GetCount(); ++j) {
    CKVBSerie* s2 = candidates.GetAt(j);
    if (!IsQrCandidate(s2) || used.Find(s2) >= 0 || s2 == s1) {
      continue;
    }
    const POINT c2 = Centre(*s2);
    const int dx = c2.x - c1.x;
    const int dy = c2.y - c1.y;
    // Two finders of one symbol see between them the separator, timing and
    // data modules: from 8 to 176 runs.
    line.ExtractLineRuns(mask, c1.x, c1.y, c2.x, c2.y, line.m_runs, nullptr);
    const int runCount = line.m_runs.GetCount();
    if (runCount < 8 || runCount > 176) {
      continue;
    }
    // Where the third finder lies when s1 (P0, P1) or s2 (P2, P3) is the corner.
    const POINT places[4] = {{c1.x + dy, c1.y - dx},
                             {c1.x - dy, c1.y + dx},
                             {c2.x + dy, c2.y - dx},
                             {c2.x - dy, c2.y + dx}};
    for (int t = 0; t < candidates.GetCount(); ++t) {
      CKVBSerie* s3 = candidates.GetAt(t);
      if (!IsQrCandidate(s3) || s3 == s1 || s3 == s2) {
        continue;
      }
      int place = 0;
      while (place < 4 && !NearSerie(*s3, places[place])) {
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
}
