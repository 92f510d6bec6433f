// EAN-2 add-on decoder: the two-digit supplement of an EAN-13 or UPC-A
// symbol, read as a series of its own (type 0x1000, "+2").
#pragma once

#include "CKVBEanAddOn.h"

using SKVBEan2Symbol = SKVBEanAddOnSymbol;

class CKVBEan2 : public CKVBEanAddOn {
 protected:
  // The first start pattern from `start` on decides; its two digits' value
  // modulo 4 must be the one their code sets encode.
  int ReadSupplement(const SKVBSegm* runs, int count, int start, int* next, int row) override;
};
