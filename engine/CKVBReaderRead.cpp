// Read entries of the reader. Image loading and the process step are not
// part of the library yet, so no read reaches image processing: both
// entries report -1 (no pass ran) and leave the earlier results in place.
#include "CKVBReader.h"

#include "CWTracer.h"

int32_t CKVBReader::ReadFile(const char16_t* /*path*/, int32_t /*page*/) {
  Trace(5, L"711001. %d\r\n", 0);
  const int32_t status = -1;
  Trace(5, L"711012. %d\r\n", status);
  return status;
}

int32_t CKVBReader::ReadBuffer(const void* /*bits*/, int32_t /*width*/, int32_t /*height*/,
                               int32_t /*bitsPerPixel*/, int32_t /*stride*/) {
  Trace(5, L"4811012. %d\r\n", -1);
  return -1;
}
