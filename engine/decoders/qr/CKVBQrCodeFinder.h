// One candidate QR Code finder triple: copies of the three finder series in
// their roles, the symbol's reading direction and the candidate series the
// triple was built from.
//
// Roles: the corner is the finder at the right angle (top-left on an
// upright symbol), the first leg ends at the bottom-left finder and the
// second leg at the top-right one. In image coordinates the vector from the
// corner to the second leg is the vector from the corner to the first leg
// turned a quarter turn, (a, b) becoming (b, -a).
#pragma once

#include <cstdint>

#include "CKVBSerie.h"

class CKVBQrCodeFinder {
 public:
  CKVBQrCodeFinder() = default;
  CKVBQrCodeFinder(const CKVBQrCodeFinder&) = delete;
  CKVBQrCodeFinder& operator=(const CKVBQrCodeFinder&) = delete;

  // 1 when each of the three copies has a non-empty x- and y-range, else 0.
  int IsValidFinderTriple() const;

  CKVBSerie m_corner;
  CKVBSerie m_firstLeg;
  CKVBSerie m_secondLeg;
  // Direction of the symbol's top row: 1 left to right, 2 right to left,
  // 4 top to bottom, 8 bottom to top; 0 until the triple is filled.
  int32_t m_direction = 0;
  // The searched series, the second and the third series of the search (not
  // in role order); not owned.
  CKVBSerie* m_sources[3] = {nullptr, nullptr, nullptr};
};
