// Image files through the reader's file entry. The first input byte picks
// the file name's ending (which decides the route and, for formats without
// a signature, the format) and the page; the other bytes are the file.
#include <cstddef>
#include <cstdint>
#include <iterator>

#include "CKVBReader.h"
#include "FuzzTempFile.h"

namespace {

// scripts/fuzz-seeds and scripts/test use this order to prefix files.
constexpr const char* kEndings[] = {".png", ".jpg", ".bmp", ".gif", ".tif", ".tga",
                                    ".pcx", ".ico", ".wbmp", ".wmf", ".img"};
constexpr size_t kEndingCount = std::size(kEndings);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const FuzzTempFile file(data + 1, size - 1, kEndings[data[0] % kEndingCount]);
  const int32_t page = int32_t(data[0] / kEndingCount % 3);
  CKVBReader reader;
  reader.SetInputTypes(0xFFFFFFFF);
  if (reader.ReadFile(file.Path(), page) == 0) {
    for (int32_t i = 0; i < reader.GetResultCount(); ++i) reader.GetResultAt(i);
  }
  return 0;
}
