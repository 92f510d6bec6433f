// A QR Code finder-pattern candidate: the series that the QR pass keeps in
// the reader's candidate list (type 0x80000, one symbol record 'F') while it
// collects finder hits, checks them and groups them into triples.
#pragma once

#include "CKVBSerie.h"

class CKVBQrCodeSerie : public CKVBSerie {
 public:
  // A new finder series holding a copy; null when it cannot be allocated.
  CKVBQrCodeSerie* Clone() const override;
};
