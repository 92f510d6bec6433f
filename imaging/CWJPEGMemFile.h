// JPEG byte stream over a caller-owned CWBlock: the caller keeps the block
// alive for the stream's lifetime and frees it.
#pragma once

#include "IWJPEGFile.h"

class CWBlock;

class CWJPEGMemFile : public IWJPEGFile {
public:
  explicit CWJPEGMemFile(CWBlock* block);

  bool Open(const void* argument) override;
  bool Close() override;
  uint32_t Read(void* buffer, int32_t size, uint32_t count) override;
  int32_t Write(const void* buffer, int32_t size, int32_t count) override;
  bool Seek(int32_t offset, int32_t origin) override;
  int32_t Tell() override;
  int32_t Size() override;
  bool Flush() override;
  int32_t Error() override;
  int32_t IsOpen() override;

  // Sizes the block to n bytes; 1 on success, 0 when it cannot grow.
  int Reserve(uint32_t n);

private:
  bool HasStorage() const;
  // The block size as far as an int32 position can address it.
  int64_t Length() const;

  CWBlock* m_block;
  int32_t m_position = 0;
};
