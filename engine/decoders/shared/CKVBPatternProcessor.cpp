/*
 * The base line operation reads nothing. GetSerie hands out the series only while the found flag
 * is 1.
 */
#include "CKVBPatternProcessor.h"

int CKVBPatternProcessor::Process(const SKVBSegm* /*runs*/, int /*count*/, int /*start*/,
                                  int* /*next*/) {
  m_found = 0;
  return 0;
}

CKVBSerie* CKVBPatternProcessor::GetSerie() {
  return m_found == 1 ? &m_serie : nullptr;
}

int CKVBPatternProcessor::ProcessLine(const SKVBScanLine& line, int start, int* next) {
  return Process(line.runs, line.count, start, next);
}
