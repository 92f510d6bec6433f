// Reading damaged and oversized files as a new reader's first read does:
// every file of the folder KELVRO_HOSTILE_FILES through the file entry, on
// page 0 and page 1, with the reader's default types and with every type,
// a fresh reader per read. Each read should end within 2 s. Without the
// folder no benchmark is registered.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "CKVBReader.h"
#include "KVBSymbology.h"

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

// Registers one benchmark per file, page and type set at start-up.
const bool kRegistered = [] {
  const char* root = std::getenv("KELVRO_HOSTILE_FILES");
  if (root == nullptr || !std::filesystem::is_directory(root)) return false;
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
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
  return true;
}();

}  // namespace
