// A FIFO that no process writes to, in a temporary folder of its own, named
// like a picture file. Opening it for reading the ordinary way waits for a
// writer for ever. ReturnsWithin runs a call that must refuse it at once;
// when the call has not returned in time, the FIFO is opened for writing
// (and closed) until it does, so that a fault fails the test instead of
// hanging it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>

#include "ImageFileFixtures.h"

class FifoFixture {
 public:
  explicit FifoFixture(const std::string& name) : m_path(m_folder.File(name)) {
    m_made = mkfifo(m_path.c_str(), 0600) == 0;
  }

  bool Made() const { return m_made; }
  const std::string& Path() const { return m_path; }

  // Runs call and keeps its result in *result; true when it returned within
  // the given time.
  template <typename Call, typename Result>
  bool ReturnsWithin(std::chrono::milliseconds limit, Call call, Result* result) const {
    auto done = std::async(std::launch::async, call);
    const bool inTime = done.wait_for(limit) == std::future_status::ready;
    while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
      // O_RDWR never waits on a FIFO; the waiting reader's open completes,
      // and its reads then find the end of the file.
      const int fd = open(m_path.c_str(), O_RDWR | O_CLOEXEC);
      if (fd >= 0) close(fd);
    }
    *result = done.get();
    return inTime;
  }

 private:
  TempFolder m_folder;
  std::string m_path;
  bool m_made = false;
};
