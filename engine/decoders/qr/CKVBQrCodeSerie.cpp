/*
 * Clone allocates without throwing and copies this series in; null on failure.
 */
#include "CKVBQrCodeSerie.h"

#include <new>

CKVBQrCodeSerie* CKVBQrCodeSerie::Clone() const {
  auto* copy = new (std::nothrow) CKVBQrCodeSerie;
  if (copy != nullptr) {
    copy->CopyFrom(this);
  }
  return copy;
}
