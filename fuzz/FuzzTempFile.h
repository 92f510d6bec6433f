// The fuzz input as a file for the routes that read files: written under
// the temporary folder with the given name ending, removed again when the
// object goes.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

class FuzzTempFile {
 public:
  FuzzTempFile(const uint8_t* data, size_t size, const std::string& ending) {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir && *dir ? dir : "/tmp") + "/kelvro-fuzz-XXXXXX" + ending;
    const int fd = mkstemps(name.data(), int(ending.size()));
    if (fd < 0) std::abort();
    for (size_t done = 0; done < size;) {
      const ssize_t n = write(fd, data + done, size - done);
      if (n <= 0) std::abort();
      done += size_t(n);
    }
    close(fd);
    m_name = name;
    m_path.assign(name.begin(), name.end());  // the name is ASCII
  }
  ~FuzzTempFile() { std::remove(m_name.c_str()); }
  FuzzTempFile(const FuzzTempFile&) = delete;
  FuzzTempFile& operator=(const FuzzTempFile&) = delete;

  const char16_t* Path() const { return m_path.c_str(); }

 private:
  std::string m_name;
  std::u16string m_path;
};
