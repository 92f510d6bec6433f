// A reader whose QR finder steps a test can call, and the triples it finds.
#pragma once

#include "CKVBQrCode.h"
#include "TestReader.h"

class QrTestReader : public TestReader {
 public:
  using CKVBReader::AddQrFinderHit;
  using CKVBReader::CheckQrFinders;
  using CKVBReader::FindQrFinders;
  using CKVBReader::MergeQrFinders;
  using CKVBReader::QrWorkMask;
  using CKVBReader::ScanQrFinderRows;
  CWObjArray<CKVBSerie>& Candidates() { return m_series; }
  const CWPageVector<SKVBQrFinderCandidate>& RowCandidates() const { return m_qrRowCandidates; }
  SKVBReaderOptions& Options() { return m_options; }

  // A QR candidate with the given box.
  CKVBSerie* AddCandidate(int xMin, int yMin, int xMax, int yMax) {
    auto* s = new CKVBQrCodeSerie;
    s->m_type = KVB_QR_TYPE;
    s->m_name = u"QRCODE";
    s->m_xMin = xMin;
    s->m_xMax = xMax;
    s->m_yMin = yMin;
    s->m_yMax = yMax;
    *s->m_symbols.AddItems(1) = SKVBSerieChar{'F', xMin, xMax, 0};
    s->SetText(u"F");
    s->m_direction = 4;
    m_series.Add(s);
    return s;
  }

  // A row candidate with the given box, as finder hits along rows leave it.
  void AddRowCandidate(int xMin, int yMin, int xMax, int yMax) {
    m_qrRowCandidates.push_back(SKVBQrFinderCandidate{xMin, yMin, xMax, yMax, 0, 4, xMin, xMax});
  }

  // Every triple the pass would try when nothing decodes: the triples of
  // each candidate in list order. Returns the work of the search (pairs
  // whose line was cut and third candidates compared).
  int CollectTriples(const CW3CRGrayMask* mask, CWObjArray<CKVBQrCodeFinder>& triples) {
    CKVBQrFinderIndex finders;
    finders.Build(m_series);
    int work = 0;
    for (int k = 0; k < m_series.GetCount(); ++k) {
      work += CKVBQrCode::FindFinderTriples(mask, m_series, finders, k, triples);
    }
    return work;
  }
};
