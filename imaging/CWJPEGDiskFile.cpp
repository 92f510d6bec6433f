/*
 * Serves a disk file as a read-only JPEG input. OpenPath opens it and records its size, capped so
 * that Tell and Size fit their 32-bit results. Read, Seek and Tell then keep a position measured
 * against that size. A failed read sets a flag that Error reports until Close or the next OpenPath
 * clears it.
 */
#include "CWJPEGDiskFile.h"

#include <algorithm>
#include <limits>

namespace {
constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
}

int CWJPEGDiskFile::OpenPath(const std::string& utf8Path) {
  Close();
  uint64_t size = 0;
  int error = m_file.OpenRead(utf8Path);
  if (error == 0) error = m_file.Size(size);
  if (error != 0) {
    m_file.Close();
    return error;
  }
  m_open = true;
  // A larger file reads as its first kMaxPosition bytes: a 3 GiB file gives m_size 2147483647.
  m_size = int64_t(std::min<uint64_t>(size, uint64_t(kMaxPosition)));
  return 0;
}

bool CWJPEGDiskFile::Open(const void*) { return m_open; }

bool CWJPEGDiskFile::Close() {
  m_file.Close();
  m_open = m_failed = false;
  m_size = m_position = 0;
  return true;
}

uint32_t CWJPEGDiskFile::Read(void* buffer, int32_t size, uint32_t count) {
  if (buffer == nullptr || !m_open || size <= 0 || count == 0) return 0;
  const int64_t available = m_size - m_position;
  if (available <= 0) return 0;
  // Whole bytes are read, but only whole elements are counted: size 4, count 10 and 6 bytes left
  // read 6, return 1, and advance the position by 6.
  const int64_t wanted = std::min(int64_t(size) * count, available);
  size_t got = 0;
  if (m_file.ReadAt(uint64_t(m_position), buffer, size_t(wanted), got) != 0) {
    m_failed = true;
    return 0;
  }
  m_position += int64_t(got);
  return uint32_t(got / size_t(size));
}

int32_t CWJPEGDiskFile::Write(const void*, int32_t, int32_t) { return 0; }

bool CWJPEGDiskFile::Seek(int32_t offset, int32_t origin) {
  if (!m_open) return false;
  int64_t base = 0;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_position; break;
    case 2: base = m_size; break;
    default: return false;
  }
  // A target before the start becomes 0 rather than failing. A target past the end is allowed, and
  // Error then reports 1.
  const int64_t target = std::max<int64_t>(base + offset, 0);
  if (target > kMaxPosition) return false;
  m_position = target;
  return true;
}

int32_t CWJPEGDiskFile::Tell() { return m_open ? int32_t(m_position) : -1; }

int32_t CWJPEGDiskFile::Size() { return int32_t(m_size); }

bool CWJPEGDiskFile::Flush() { return m_open; }

int32_t CWJPEGDiskFile::Error() {
  if (!m_open) return -1;
  return m_failed || m_position > m_size ? 1 : 0;
}

int32_t CWJPEGDiskFile::IsOpen() { return m_open ? 1 : 0; }
