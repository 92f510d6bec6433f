// An open file descriptor with the few operations the library needs.
// Paths are UTF-8; failures are reported as errno values (0 = success).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class KernelFile {
 public:
  KernelFile() = default;
  KernelFile(const KernelFile&) = delete;
  KernelFile& operator=(const KernelFile&) = delete;
  ~KernelFile() { Close(); }

  // Open an existing file (not a directory) for reading.
  int OpenRead(const std::string& path);
  // Open for appending, creating the file when it does not exist.
  int OpenAppend(const std::string& path);
  void Close();

  int Size(uint64_t& size) const;
  // Read exactly n bytes (short reads are continued); EIO at a premature end.
  int ReadExact(void* dst, size_t n);
  // Read up to n bytes from offset bytes into the file (the read position
  // stays), fewer only at the end of the file; got says how many.
  int ReadAt(uint64_t offset, void* dst, size_t n, size_t& got);
  // Write all n bytes.
  int WriteAll(const void* src, size_t n);

 private:
  int m_fd = -1;
};

// Attributes of a path without opening it.
struct PathInfo {
  uint64_t size = 0;
  bool isDirectory = false;
};
int StatPath(const std::string& path, PathInfo& info);
