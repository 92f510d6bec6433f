// The QR Code pass: finders, their triples, and the symbols they decode.
#include <algorithm>

#include "CKVBReader.h"

namespace {

bool IsQrSerie(const CKVBSerie* s) { return s != nullptr && s->m_type == KVB_QR_TYPE; }

bool HasExtent(const CKVBSerie& s) { return s.m_xMax > s.m_xMin && s.m_yMax > s.m_yMin; }

// Modules across the smallest symbol (version 1).
constexpr int kFewestSymbolModules = 21;

}  // namespace

int CKVBReader::ScanQrCodes(const CW3CRGrayMask* mask) {
  if ((m_inputTypes & KVB_QR_TYPE) == 0) {
    return 0;
  }
  // A module takes a pixel at least: a picture with a side of fewer pixels
  // than the smallest symbol has modules holds none, however long its other
  // side.
  if (mask != nullptr && std::min(mask->GetWidth(), mask->GetHeight()) < kFewestSymbolModules) {
    return 0;
  }
  const CW3CRGrayMask* work = QrWorkMask(mask);
  FindQrFinders(work);
  // Each candidate not yet part of a decoded symbol starts a triple search;
  // the first of its triples that decodes gives the result, and its three
  // finders are used.
  CKVBQrFinderIndex finders;
  finders.Build(m_series);
  int results = 0;
  for (int k = 0; k < m_series.GetCount(); ++k) {
    CKVBSerie* s = m_series.GetAt(k);
    if (!IsQrSerie(s) || finders.IsUsed(s)) {
      continue;
    }
    CWObjArray<CKVBQrCodeFinder> triples;
    CKVBQrCode::FindFinderTriples(work, m_series, finders, k, triples);
    for (int t = 0; t < triples.GetCount(); ++t) {
      const CKVBQrCodeFinder* triple = triples.GetAt(t);
      m_qrCode.Reset();
      if (triple != nullptr && HasExtent(triple->m_corner) && HasExtent(triple->m_firstLeg) &&
          HasExtent(triple->m_secondLeg) && m_qrCode.Decode(work, triple) != 0 &&
          AddQrResult() != 0) {
        for (const CKVBSerie* source : triple->m_sources) {
          finders.MarkUsed(source);
        }
        ++results;
        break;
      }
    }
    if (m_maxResults >= 1 && results >= m_maxResults) {
      break;
    }
  }
  // The finder series belong to this pass only.
  DeleteSeriesIf(IsQrSerie);
  return 0;
}
