// Page regions allocated, written and freed on several threads at once, with
// no synchronisation between the threads but the page functions themselves.
// A region that one thread frees may be kept and handed to another thread's
// next allocation of the same page count, or go back to the system and its
// addresses come back in a later mapping. Every allocation must read zero and
// stay its owner's alone until it is freed, and the ThreadSanitizer build must
// see each hand-over ordered: nothing an earlier owner did, up to the last
// byte of its last page, may appear as an unordered access to the next.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "KernelPages.h"

namespace {

constexpr size_t kPage = 4096;

struct Region {
  unsigned char* data;
  size_t bytes;
};

// Allocates and fills a region with the thread's tag; "" or what went wrong.
std::string Take(size_t bytes, unsigned char tag, std::vector<Region>& held) {
  auto* p = static_cast<unsigned char*>(PageAlloc(bytes));
  if (p == nullptr) return "no region of " + std::to_string(bytes) + " bytes";
  for (size_t i = 0; i < bytes; ++i)
    if (p[i] != 0) return "byte " + std::to_string(i) + " of a new region is not zero";
  std::memset(p, tag, bytes);
  held.push_back({p, bytes});
  return "";
}

// Checks that the thread's regions still hold only its tag, then frees them.
std::string GiveBack(unsigned char tag, std::vector<Region>& held) {
  std::string fault;
  for (const Region& r : held) {
    for (size_t i = 0; i < r.bytes && fault.empty(); ++i)
      if (r.data[i] != tag) fault = "a held region was written by another thread";
    PageFree(r.data, r.bytes);
  }
  held.clear();
  return fault;
}

// Rounds of regions of the given sizes, in an order turned by one each round:
// take them all, then check and free them.
void Churn(int thread, const std::vector<size_t>& sizes, int rounds, std::string& fault) {
  const auto tag = static_cast<unsigned char>(0x10 + thread);
  std::vector<Region> held;
  for (int round = 0; round < rounds && fault.empty(); ++round) {
    for (size_t k = 0; k < sizes.size() && fault.empty(); ++k)
      fault = Take(sizes[(k + size_t(round)) % sizes.size()], tag, held);
    if (fault.empty()) fault = GiveBack(tag, held);
  }
  GiveBack(tag, held);
}

}  // namespace

TEST(PagesOnThreads, RegionsFreedOnOneThreadAreTakenWholeAndZeroedOnAnother) {
  // Half the threads map and unmap regions too large to be kept, ending in
  // either half of their last page; the others take and free regions of one
  // to sixteen pages, which the system may place where a large one lay, and
  // which are kept and taken again for other sizes of the same page count.
  const std::vector<size_t> large = {17 * kPage + 3000, 20 * kPage + 100, 24 * kPage + 2100};
  const std::vector<size_t> small = {40, 3000, kPage, kPage + 2500, 3 * kPage + 600, 2 * kPage,
                                     16 * kPage - 8};
  constexpr int kThreads = 6;
  std::vector<std::string> faults(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { Churn(t, t % 2 != 0 ? large : small, 300, faults[size_t(t)]); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(faults[size_t(t)], "") << "thread " << t;
}
