/*
 * Rejects a finder triple when any role copy is flat or reversed, where max does not exceed min.
 */
#include "CKVBQrCodeFinder.h"

#include <initializer_list>

int CKVBQrCodeFinder::IsValidFinderTriple() const {
  for (const CKVBSerie* s : {&m_corner, &m_firstLeg, &m_secondLeg}) {
    if (s->m_xMax - s->m_xMin < 1 || s->m_yMax - s->m_yMin < 1) {
      return 0;
    }
  }
  return 1;
}
