// The first read of a fresh process, as a program that starts, reads one
// picture and ends sees it: a blank (white) 8-bit buffer of 11585 x 11585
// pixels, the largest square within the pixel limit, and an A4 page (2480 x
// 3508) of binary noise, each read through the buffer entry with every
// symbology and all four directions. Each read runs in a child process of
// its own (forked after the picture is made, before anything was read), so
// that every page of storage the read takes is new to the process, as in a
// program's first read; the child then reads the picture once more with the
// same reader, as a reader reading page after page. Prints per picture the
// median over the runs of wall, user and system seconds and minor page
// faults of both reads, and the resident memory the reads added at their
// peak.
//   FirstReadBench [RUNS]   (default 5)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CKVBReader.h"

namespace {

struct SPicture {
  const char* name;
  int width;
  int height;
  std::vector<uint8_t> bits;
};

SPicture BlankAtTheLimit() {
  constexpr int kSide = 11585;
  return {"blank 11585 x 11585", kSide, kSide, std::vector<uint8_t>(size_t(kSide) * kSide, 255)};
}

SPicture A4Noise() {
  constexpr int kWidth = 2480;
  constexpr int kHeight = 3508;
  std::mt19937 random(41);
  std::vector<uint8_t> bits(size_t(kWidth) * kHeight);
  for (uint8_t& pixel : bits) pixel = random() % 2 == 0 ? 0 : 255;
  return {"A4 noise 2480 x 3508", kWidth, kHeight, std::move(bits)};
}

// What one read cost the child.
struct SCost {
  double wall = 0;
  double user = 0;
  double system = 0;
  double faults = 0;
};

struct SChildReport {
  SCost first;
  SCost next;
  double peakAddedMb = 0;
  int32_t status = 0;
  int32_t results = 0;
};

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// The resident size now, in kB.
long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

SCost TimedRead(CKVBReader& reader, const SPicture& picture, int32_t& status) {
  rusage before{};
  rusage after{};
  getrusage(RUSAGE_SELF, &before);
  const auto start = std::chrono::steady_clock::now();
  status = reader.ReadBuffer(picture.bits.data(), picture.width, picture.height, 8, -1);
  const auto end = std::chrono::steady_clock::now();
  getrusage(RUSAGE_SELF, &after);
  return {std::chrono::duration<double>(end - start).count(), Seconds(after.ru_utime) - Seconds(before.ru_utime),
          Seconds(after.ru_stime) - Seconds(before.ru_stime), double(after.ru_minflt - before.ru_minflt)};
}

// Reads the picture twice with one fresh reader in a child process; false
// when the child failed.
bool RunChild(const SPicture& picture, SChildReport& report) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    close(pipeEnds[0]);
    const long residentAtStart = ResidentKb();
    SChildReport out;
    {
      CKVBReader reader;
      reader.SetInputTypes(0xFFFFFF);
      reader.SetInputDirections(15);
      out.first = TimedRead(reader, picture, out.status);
      out.next = TimedRead(reader, picture, out.status);
      out.results = reader.GetResultCount();
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    out.peakAddedMb = double(usage.ru_maxrss - residentAtStart) / 1024.0;
    const bool written = write(pipeEnds[1], &out, sizeof out) == ssize_t(sizeof out);
    _exit(written ? 0 : 1);
  }
  close(pipeEnds[1]);
  const bool read = ::read(pipeEnds[0], &report, sizeof report) == ssize_t(sizeof report);
  close(pipeEnds[0]);
  int childStatus = 0;
  waitpid(child, &childStatus, 0);
  return read && WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void PrintCosts(const char* label, const std::vector<SCost>& costs) {
  std::vector<double> wall, user, system, faults;
  for (const SCost& cost : costs) {
    wall.push_back(cost.wall);
    user.push_back(cost.user);
    system.push_back(cost.system);
    faults.push_back(cost.faults);
  }
  std::printf("  %-11s wall %7.3f s  user %7.3f s  system %7.3f s  minor faults %9.0f\n", label, Median(wall),
              Median(user), Median(system), Median(faults));
}

bool Measure(const SPicture& picture, int runs) {
  std::vector<SCost> first, next;
  std::vector<double> peaks;
  SChildReport report;
  for (int run = 0; run < runs; ++run) {
    if (!RunChild(picture, report)) {
      std::printf("%s: the child read failed\n", picture.name);
      return false;
    }
    first.push_back(report.first);
    next.push_back(report.next);
    peaks.push_back(report.peakAddedMb);
  }
  std::printf("%s (status %d, results %d), median of %d runs:\n", picture.name, report.status, report.results,
              runs);
  PrintCosts("first read", first);
  PrintCosts("next read", next);
  std::printf("  peak resident memory added by the reads %.0f MB\n", Median(peaks));
  std::fflush(stdout);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 5;
  if (argc > 2 || runs < 1) {
    std::fprintf(stderr, "usage: FirstReadBench [RUNS]\n");
    return 2;
  }
  bool ok = Measure(A4Noise(), runs);
  ok = Measure(BlankAtTheLimit(), runs) && ok;
  return ok ? 0 : 1;
}
