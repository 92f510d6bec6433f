// Reading damaged and oversized files as a new reader's first read does:
// every file of the folder KELVRO_HOSTILE_FILES, and the small files of
// KELVRO_HOSTILE_GROWTH whose pictures once cost far more than their size
// (those named in kGrowthPrefixes) with a PDF page of 2 million rectangles
// made beside them, through the file entry, on page 0 and page 1, with the reader's default types and with every type, a fresh
// reader per read. Each read should end within 2 s. Without a folder its
// benchmarks are not registered.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "KVBSymbology.h"
#include "tests/kelvro/imaging/PdfTestFiles.h"

namespace {

void ReadOnce(benchmark::State& state, const std::u16string& path, int page, uint32_t types) {
  int32_t status = 0;
  int32_t results = 0;
  for (auto _ : state) {
    CKVBReader reader;
    reader.SetInputTypes(types);
    status = reader.ReadFile(path.c_str(), page);
    results = reader.GetResultCount();
  }
  state.counters["status"] = status;
  state.counters["results"] = results;
}

// Files of the growth folder that are read: the others cost what their
// pictures cost.
constexpr const char* kGrowthPrefixes[] = {"png-2147483647x1", "jpeg-prog-", "wmf-", "pdf-"};

bool IsGrowthFile(const std::filesystem::path& file) {
  const std::string name = file.filename().string();
  return std::any_of(std::begin(kGrowthPrefixes), std::end(kGrowthPrefixes),
                     [&](const char* prefix) { return name.rfind(prefix, 0) == 0; });
}

// The files of the folder the variable names that pass the filter, sorted.
std::vector<std::filesystem::path> FilesOf(const char* variable,
                                           bool (*wanted)(const std::filesystem::path&)) {
  std::vector<std::filesystem::path> files;
  const char* root = std::getenv(variable);
  if (root == nullptr || !std::filesystem::is_directory(root)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() != ".md" && wanted(entry.path()))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Files made for the run, removed at its end.
const pdftest::TempDir kMadeFiles;

// Registers one benchmark per file, page and type set at start-up.
const bool kRegistered = [] {
  std::vector<std::filesystem::path> files =
      FilesOf("KELVRO_HOSTILE_FILES", [](const std::filesystem::path&) { return true; });
  const std::vector<std::filesystem::path> growth = FilesOf("KELVRO_HOSTILE_GROWTH", IsGrowthFile);
  files.insert(files.end(), growth.begin(), growth.end());
  // One path of 2 million one-point rectangles, 29 MB: too large to keep.
  if (!growth.empty())
    files.emplace_back(kMadeFiles.Write("pdf-2million-rectangles.pdf", pdftest::RectanglesPage(2'000'000)));
  for (const std::filesystem::path& file : files) {
    for (const int page : {0, 1}) {
      for (const auto& [name, types] : {std::pair{"default", KVB_DEFAULT_TYPES},
                                        std::pair{"all", uint32_t{0xFFFFFF}}}) {
        const std::string title = "BM_HostileFile/" + file.filename().string() + "/page:" +
                                  std::to_string(page) + "/types:" + name;
        benchmark::RegisterBenchmark(title.c_str(), ReadOnce, file.u16string(), page, types)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return !files.empty();
}();

}  // namespace
