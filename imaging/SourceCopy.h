// Pixel sources that lie inside the storage an image or mask is about to
// resize or overwrite are copied aside first, so that loading a picture from
// its own pixels reads what was there instead of freed or half-written bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "WinTypes.h"

// src when [src, src + bytes) does not meet [storage, storage + storageBytes);
// otherwise a copy of those bytes held in `copy`, or null when the copy
// cannot be had.
inline const BYTE* DetachFromStorage(const BYTE* src, size_t bytes, const BYTE* storage,
                                     size_t storageBytes, std::unique_ptr<BYTE[]>& copy) {
  const uintptr_t s = reinterpret_cast<uintptr_t>(src);
  const uintptr_t o = reinterpret_cast<uintptr_t>(storage);
  if (!src || !storage || bytes == 0 || s >= o + storageBytes || o >= s + bytes) return src;
  copy.reset(new (std::nothrow) BYTE[bytes]);
  if (!copy) return nullptr;
  std::memcpy(copy.get(), src, bytes);
  return copy.get();
}
