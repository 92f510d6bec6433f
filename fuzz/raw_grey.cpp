// The raw grey format (any path holding ".ocr") through the reader's file
// entry, every symbology enabled.
#include <cstddef>
#include <cstdint>

#include "CKVBReader.h"
#include "FuzzTempFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const FuzzTempFile file(data, size, ".ocr");
  CKVBReader reader;
  reader.SetInputTypes(0xFFFFFFFF);
  reader.ReadFile(file.Path(), 0);
  return 0;
}
