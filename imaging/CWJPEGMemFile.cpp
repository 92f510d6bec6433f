/*
 * Serves the stream interface from a caller's CWBlock. Reads copy bytes out of the block from one
 * shared position, and writes grow the block through Reserve and then copy bytes in. Seek, Tell,
 * Size and Error all work from that same position and the block's size. Positions stay within
 * int32 range, so a block larger than INT32_MAX bytes shows only its first INT32_MAX bytes to Read
 * and Size. Open, Close and IsOpen report success without touching the block.
 */
#include "CWJPEGMemFile.h"

#include "CWBlock.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {
constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();
}

CWJPEGMemFile::CWJPEGMemFile(CWBlock* block) : m_block(block) {}

bool CWJPEGMemFile::Open(const void*) { return true; }

bool CWJPEGMemFile::Close() { return true; }

bool CWJPEGMemFile::HasStorage() const {
  return m_block != nullptr && m_block->GetData() != nullptr;
}

int64_t CWJPEGMemFile::Length() const {
  if (m_block == nullptr) return 0;
  return std::min<int64_t>(m_block->GetSize(), kMaxPosition);
}

uint32_t CWJPEGMemFile::Read(void* buffer, int32_t size, uint32_t count) {
  if (buffer == nullptr || !HasStorage() || size <= 0 || count == 0) return 0;
  const int64_t available = Length() - m_position;
  if (available <= 0) return 0;
  // At most 2^31 * 2^32 bytes: the product fits in 64 bits.
  const int64_t wanted = static_cast<int64_t>(size) * count;
  // Bytes are copied up to the end, but only whole items are counted: with size 4, count 3 and 10
  // bytes left, 10 bytes are copied, the position moves by 10 and 2 is returned.
  const int64_t n = std::min(wanted, available);
  std::memcpy(buffer, m_block->GetData() + m_position, static_cast<size_t>(n));
  m_position += static_cast<int32_t>(n);
  return static_cast<uint32_t>(n / size);
}

int32_t CWJPEGMemFile::Write(const void* buffer, int32_t size, int32_t count) {
  if (!HasStorage() || buffer == nullptr || size <= 0 || count <= 0) return 0;
  const int64_t n = static_cast<int64_t>(size) * count;
  const int64_t end = m_position + n;
  if (end > kMaxPosition || !Reserve(static_cast<uint32_t>(end))) return 0;
  std::memcpy(m_block->GetData() + m_position, buffer, static_cast<size_t>(n));
  m_position = static_cast<int32_t>(end);
  return count;
}

bool CWJPEGMemFile::Seek(int32_t offset, int32_t origin) {
  if (!HasStorage()) return false;
  int64_t base = 0;
  switch (origin) {
    case 0: base = 0; break;
    case 1: base = m_position; break;
    case 2: base = m_block->GetSize(); break;
    default: return false;
  }
  // A target before the start lands on 0: at position 10, Seek(-20, 1) gives 0. A target past the
  // end is accepted; reads then return 0 and Error reports 1.
  const int64_t target = std::max<int64_t>(base + offset, 0);
  if (target > kMaxPosition) return false;
  m_position = static_cast<int32_t>(target);
  return true;
}

int32_t CWJPEGMemFile::Tell() { return HasStorage() ? m_position : -1; }

int32_t CWJPEGMemFile::Size() { return static_cast<int32_t>(Length()); }

bool CWJPEGMemFile::Flush() { return m_block != nullptr && m_block->GetSize() != 0; }

int32_t CWJPEGMemFile::Error() {
  if (!HasStorage()) return -1;
  return m_position > Length() ? 1 : 0;
}

int32_t CWJPEGMemFile::IsOpen() { return 1; }

int CWJPEGMemFile::Reserve(uint32_t n) {
  return m_block != nullptr && m_block->SetSize(n) ? 1 : 0;
}
