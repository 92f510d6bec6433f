// Abstract byte stream that the JPEG decoder reads its compressed data from
// (and that an encoder could write to), so that JPEG data held in memory is
// decoded without touching the disk.
#pragma once

#include <cstdint>

class IWJPEGFile {
public:
  virtual ~IWJPEGFile() = default;

  virtual bool Open(const void* argument) = 0;
  virtual bool Close() = 0;
  // Copies up to size * count bytes; returns the number of whole items read.
  virtual uint32_t Read(void* buffer, int32_t size, uint32_t count) = 0;
  // Returns the number of items written.
  virtual int32_t Write(const void* buffer, int32_t size, int32_t count) = 0;
  // origin 0: from the start, 1: from the position, 2: from the end.
  virtual bool Seek(int32_t offset, int32_t origin) = 0;
  virtual int32_t Tell() = 0;
  virtual int32_t Size() = 0;
  virtual bool Flush() = 0;
  // Non-zero when the stream is in error.
  virtual int32_t Error() = 0;
  virtual int32_t IsOpen() = 0;
};
