// An open file descriptor with the few operations the library needs.
// Paths are UTF-8; failures are reported as errno values (0 = success).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// The status of OpenRead for a path that names neither a regular file nor a
// directory (a FIFO, a socket, a device).
constexpr int kNotRegularFile = EINVAL;

class KernelFile {
 public:
  KernelFile() = default;
  KernelFile(const KernelFile&) = delete;
  KernelFile& operator=(const KernelFile&) = delete;
  ~KernelFile() { Close(); }

  // Open an existing regular file for reading: EISDIR for a directory,
  // kNotRegularFile for any other kind of file. The open never waits (a FIFO
  // without a writer is refused at once), and the kind is that of the file
  // opened, not of a name that may name another file a moment later.
  int OpenRead(const std::string& path);
  // Open for appending, creating the file when it does not exist.
  int OpenAppend(const std::string& path);
  void Close();
  // The open descriptor (-1 when none), still owned by this object.
  int Descriptor() const { return m_fd; }
  // Gives up the descriptor without closing it: its new owner closes it.
  void Release() { m_fd = -1; }

  int Size(uint64_t& size) const;
  // Read exactly n bytes (short reads are continued); EIO at a premature end.
  int ReadExact(void* dst, size_t n);
  // Read up to n bytes from offset bytes into the file (the read position
  // stays), fewer only at the end of the file; got says how many.
  int ReadAt(uint64_t offset, void* dst, size_t n, size_t& got);
  // A stdio stream of its own over the open file, for libraries that read
  // streams; null when it cannot be made. The caller closes it.
  std::FILE* OpenStream() const;
  // Write all n bytes.
  int WriteAll(const void* src, size_t n);

 private:
  int m_fd = -1;
};

// Attributes of a path without opening it.
struct PathInfo {
  uint64_t size = 0;
  bool isDirectory = false;
  bool isRegular = false;
};
int StatPath(const std::string& path, PathInfo& info);
