// EAN-5 add-on decoder: the five-digit supplement of an EAN-13 or UPC-A
// symbol, read as a series of its own (type 0x2000, "+5").
#pragma once

#include "CKVBEanAddOn.h"

using SKVBEan5Symbol = SKVBEanAddOnSymbol;

class CKVBEan5 : public CKVBEanAddOn {
 protected:
  // The first start pattern from `start` on decides; it needs a gap of at
  // least seven bars before it (the standard's narrowest, seven modules) and
  // at most eight of its second bar behind it. The
  // weighted check value of the five digits must be the one their code sets
  // encode.
  int ReadSupplement(const SKVBSegm* runs, int count, int start, int* next, int row) override;
};
