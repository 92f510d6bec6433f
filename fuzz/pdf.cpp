// PDF documents through the reader's file entry, pages 0 and 1. No
// symbology is enabled: the route (document, embedded images, page
// rendering, duplicates) runs whole while the process step, which the other
// targets reach, ends at once.
#include <cstddef>
#include <cstdint>

#include "CKVBReader.h"
#include "FuzzTempFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzTempFile file(data, size, ".pdf");
  CKVBReader reader;
  reader.SetInputTypes(0);
  reader.ReadFile(file.Path(), 0);
  reader.ReadFile(file.Path(), 1);
  return 0;
}
