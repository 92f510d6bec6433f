// JPEG byte stream read from a file as the decoder asks for its bytes, so
// that a file costs the memory of the decoder's buffer, not of the file:
// a JPEG followed by gigabytes of other data is decoded like the JPEG
// alone. Read only; positions are those of an int32, like every stream's.
#pragma once

#include <string>

#include "IWJPEGFile.h"
#include "KernelFile.h"

class CWJPEGDiskFile : public IWJPEGFile {
public:
  CWJPEGDiskFile() = default;

  // Open the file at the UTF-8 path; an errno value, 0 on success. A
  // stream that is not open reads as empty.
  int OpenPath(const std::string& utf8Path);

  bool Open(const void* argument) override;
  bool Close() override;
  uint32_t Read(void* buffer, int32_t size, uint32_t count) override;
  // The stream is read only: nothing is written.
  int32_t Write(const void* buffer, int32_t size, int32_t count) override;
  bool Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override;
  int32_t Size() override;
  bool Flush() override;
  int32_t Error() override;
  int32_t IsOpen() override;

private:
  KernelFile m_file;
  bool m_open = false;
  bool m_failed = false;
  int64_t m_size = 0;
  int64_t m_position = 0;
};
