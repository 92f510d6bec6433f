// Several readers on several threads, one reader per thread as the API
// allows: every thread must read exactly what one reader alone reads. The
// ThreadSanitizer build runs this program to check the state the readers
// share (library set-up, image-library initialisation, the tracer).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "CKVBReader.h"

namespace {

// A few symbol images of every fixture folder, upright ones first.
std::vector<std::u16string> FixtureImages() {
  std::vector<std::string> paths;
  for (const auto& folder : std::filesystem::recursive_directory_iterator(KELVRO_TEST_DATA)) {
    if (!folder.is_directory() || folder.path().parent_path().filename() != "data") continue;
    std::vector<std::string> images;
    for (const auto& file : std::filesystem::directory_iterator(folder.path())) {
      const std::string path = file.path().string();
      if (file.path().extension() == ".png") images.push_back(path);
    }
    std::sort(images.begin(), images.end());
    images.resize(std::min<size_t>(images.size(), 2));
    paths.insert(paths.end(), images.begin(), images.end());
  }
  std::sort(paths.begin(), paths.end());
  std::vector<std::u16string> wide;
  for (const std::string& path : paths) wide.emplace_back(path.begin(), path.end());
  return wide;
}

// Everything a read gives, one line per result.
std::string ReadAll(CKVBReader& reader, const std::u16string& path) {
  std::string out = std::to_string(reader.ReadFile(path.c_str(), 0)) + "\n";
  for (int i = 0; i < reader.GetResultCount(); ++i) {
    const CQVXBarcodeResultAPI* r = reader.GetResultAt(i);
    const std::u16string text = r->GetValue().Text() != nullptr ? r->GetValue().Text() : u"";
    out += std::to_string(r->m_type) + " " + std::to_string(r->m_direction) + " " +
           std::to_string(r->m_left) + "," + std::to_string(r->m_top) + "," +
           std::to_string(r->m_right) + "," + std::to_string(r->m_bottom) + " " +
           std::string(text.begin(), text.end()) + "\n";
  }
  return out;
}

std::vector<std::string> ReadEach(const std::vector<std::u16string>& images) {
  CKVBReader reader;
  reader.SetInputTypes(0xFFFFFF);
  std::vector<std::string> results;
  for (const std::u16string& path : images) results.push_back(ReadAll(reader, path));
  return results;
}

TEST(ReadersOnThreads, EachThreadReadsWhatOneReaderReads) {
  const std::vector<std::u16string> images = FixtureImages();
  ASSERT_GE(images.size(), 4u);
  const std::vector<std::string> expected = ReadEach(images);
  int symbols = 0;
  for (const std::string& r : expected) symbols += int(std::count(r.begin(), r.end(), '\n')) - 1;
  EXPECT_GT(symbols, 0) << "the fixtures hold symbols";

  constexpr int kThreads = 4;
  std::vector<std::vector<std::string>> got(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] { got[size_t(t)] = ReadEach(images); });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(got[size_t(t)].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      const std::u16string& path = images[i];
      EXPECT_EQ(got[size_t(t)][i], expected[i])
          << "thread " << t << ", " << std::string(path.begin(), path.end());
    }
  }
}

}  // namespace
