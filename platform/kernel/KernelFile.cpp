/*
 * Wraps one POSIX descriptor m_fd, which is -1 when closed. Each method reports failure as an
 * errno code or 0 and never throws. OpenRead accepts only regular files, and OpenAppend creates
 * the file with mode 0644 when it is missing. The read and write loops retry EINTR and continue
 * after partial transfers. OpenStream hands out a stdio stream on a duplicate descriptor, which
 * the caller closes on its own.
 */
#include "KernelFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int KernelFile::OpenRead(const std::string& path) {
  // Each open closes the previous descriptor first, so reopening leaks nothing.
  Close();
  // Without O_NONBLOCK, opening a FIFO waits until a writer opens it.
  m_fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (m_fd < 0) return errno;
  struct stat st {};
  int error = 0;
  int flags = 0;
  // The checks run fstat on the opened descriptor, not on the path, so they apply to the file
  // actually opened.
  if (fstat(m_fd, &st) != 0)
    error = errno;
  else if (S_ISDIR(st.st_mode))
    error = EISDIR;
  else if (!S_ISREG(st.st_mode))
    error = kNotRegularFile;
  else if ((flags = fcntl(m_fd, F_GETFL)) < 0 || fcntl(m_fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
    error = errno;
  // On any error the descriptor is closed and m_fd returns to -1.
  if (error != 0) Close();
  return error;
}

int KernelFile::OpenAppend(const std::string& path) {
  Close();
  // With O_APPEND, each write lands at the current end of the file.
  m_fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  return m_fd < 0 ? errno : 0;
}

void KernelFile::Close() {
  if (m_fd >= 0) close(m_fd);
  m_fd = -1;
}

int KernelFile::Size(uint64_t& size) const {
  struct stat st {};
  if (fstat(m_fd, &st) != 0) return errno;
  size = static_cast<uint64_t>(st.st_size);
  return 0;
}

int KernelFile::ReadExact(void* dst, size_t n) {
  auto* p = static_cast<char*>(dst);
  while (n > 0) {
    const ssize_t got = read(m_fd, p, n);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // End of file before n bytes have been read gives EIO; the bytes already read stay in dst.
    if (got == 0) return EIO;
    p += got;
    n -= static_cast<size_t>(got);
  }
  return 0;
}

int KernelFile::ReadAt(uint64_t offset, void* dst, size_t n, size_t& got) {
  auto* p = static_cast<char*>(dst);
  got = 0;
  while (got < n) {
    // An offset past the off_t range gives EINVAL instead of wrapping to a negative position.
    if (offset + got > uint64_t(INT64_MAX)) return EINVAL;
    const ssize_t part = pread(m_fd, p + got, n - got, off_t(offset + got));
    if (part < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A short count at end of file is still success, and got holds how many bytes were read.
    if (part == 0) break;
    got += static_cast<size_t>(part);
  }
  return 0;
}

std::FILE* KernelFile::OpenStream() const {
  // The duplicate shares the file position with m_fd. Closing the stream closes only the
  // duplicate.
  const int copy = m_fd >= 0 ? fcntl(m_fd, F_DUPFD_CLOEXEC, 0) : -1;
  if (copy < 0) return nullptr;
  std::FILE* stream = fdopen(copy, "rb");
  if (!stream) close(copy);
  return stream;
}

int KernelFile::WriteAll(const void* src, size_t n) {
  auto* p = static_cast<const char*>(src);
  while (n > 0) {
    const ssize_t put = write(m_fd, p, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    p += put;
    n -= static_cast<size_t>(put);
  }
  return 0;
}

int StatPath(const std::string& path, PathInfo& info) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return errno;
  info.size = static_cast<uint64_t>(st.st_size);
  // stat follows symbolic links, and both flags are false for a FIFO or a device.
  info.isDirectory = S_ISDIR(st.st_mode);
  info.isRegular = S_ISREG(st.st_mode);
  return 0;
}
