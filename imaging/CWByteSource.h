// The bytes of an image file as its decoder asks for them: read from the
// open file through a buffer, so that only what the decoder reads costs
// memory (a picture's header first, the rest as far as the decoder goes),
// or taken from bytes already in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

class KernelFile;

class CWByteSource {
 public:
  // Bytes in memory; they must outlive the source.
  CWByteSource(const uint8_t* data, size_t size);
  // The open file, of size bytes; it must outlive the source.
  CWByteSource(KernelFile& file, uint64_t size);
  CWByteSource(const CWByteSource&) = delete;
  CWByteSource& operator=(const CWByteSource&) = delete;
  ~CWByteSource();

  uint64_t Size() const { return m_size; }
  uint64_t Tell() const { return m_position; }
  // Move to position; past the end, reads give nothing.
  void Seek(uint64_t position) { m_position = position; }
  // Copy up to n bytes from the position on and move past them. Returns
  // the count copied: fewer than n only at the end, or when the file
  // cannot be read.
  size_t Read(void* out, size_t n);
  // The bytes in memory; null for a file.
  const uint8_t* Data() const { return m_data; }

 private:
  static constexpr size_t kBufferSize = 64 * 1024;

  const uint8_t* m_data = nullptr;
  KernelFile* m_file = nullptr;
  std::unique_ptr<uint8_t[]> m_buffer;
  uint64_t m_bufferStart = 0;
  size_t m_bufferLength = 0;
  uint64_t m_size = 0;
  uint64_t m_position = 0;
};
