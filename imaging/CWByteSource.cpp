/*
 * Serves bytes in order from either a memory block or a file, never reading past the given size.
 * For a file, Read copies from a buffer of kBufferSize bytes while the position lies inside it,
 * reads large requests directly, and otherwise refills the buffer at the position.
 */
#include "CWByteSource.h"

#include <algorithm>
#include <cstring>

#include "KernelFile.h"

CWByteSource::CWByteSource(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

CWByteSource::CWByteSource(KernelFile& file, uint64_t size)
    : m_file(&file), m_buffer(new uint8_t[kBufferSize]), m_size(size) {}

CWByteSource::~CWByteSource() = default;

size_t CWByteSource::Read(void* out, size_t n) {
  if (m_position >= m_size) return 0;
  // Clamp to what is left, so a request of 100 with 30 remaining copies 30.
  n = size_t(std::min<uint64_t>(n, m_size - m_position));
  auto* to = static_cast<uint8_t*>(out);
  if (m_data) {
    std::memcpy(to, m_data + m_position, n);
    m_position += n;
    return n;
  }
  size_t copied = 0;
  while (copied < n) {
    const uint64_t at = m_position;
    if (at >= m_bufferStart && at < m_bufferStart + m_bufferLength) {
      const size_t offset = size_t(at - m_bufferStart);
      const size_t part = std::min(n - copied, m_bufferLength - offset);
      std::memcpy(to + copied, m_buffer.get() + offset, part);
      copied += part;
      m_position += part;
      continue;
    }
    size_t got = 0;
    if (n - copied >= kBufferSize) {
      // A large request goes straight to its destination.
      if (m_file->ReadAt(at, to + copied, n - copied, got) != 0 || got == 0) break;
      copied += got;
      m_position += got;
      continue;
    }
    m_bufferStart = at;
    // Emptied first, so a failed read leaves no stale bytes counted as buffered.
    m_bufferLength = 0;
    // A failure or zero-byte read ends the loop, and the caller gets a short count.
    if (m_file->ReadAt(at, m_buffer.get(), kBufferSize, got) != 0 || got == 0) break;
    m_bufferLength = got;
  }
  return copied;
}
