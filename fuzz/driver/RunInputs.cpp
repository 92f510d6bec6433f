// main of the fuzz targets in builds without libFuzzer (the sanitizer build
// of scripts/test), which links every target into this one program: the
// first argument names the target, which runs once on each file named
// after it. A fault ends the process through the sanitizer's report.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

// Each target's entry, renamed from LLVMFuzzerTestOneInput by the build.
#define KELVRO_FUZZ_TARGET(stem) extern "C" int KelvroFuzz_##stem(const uint8_t* data, size_t size);
#include "FuzzTargets.inc"
#undef KELVRO_FUZZ_TARGET

namespace {

struct Target {
  const char* name;
  int (*run)(const uint8_t* data, size_t size);
};

constexpr Target kTargets[] = {
#define KELVRO_FUZZ_TARGET(stem) {#stem, KelvroFuzz_##stem},
#include "FuzzTargets.inc"
#undef KELVRO_FUZZ_TARGET
};

int Usage() {
  std::fprintf(stderr, "usage: fuzz_targets TARGET FILE...\ntargets:");
  for (const Target& target : kTargets) std::fprintf(stderr, " %s", target.name);
  std::fprintf(stderr, "\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const Target* target = nullptr;
  for (const Target& t : kTargets)
    if (std::strcmp(t.name, argv[1]) == 0) target = &t;
  if (target == nullptr) return Usage();
  for (int i = 2; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    target->run(bytes.data(), bytes.size());
  }
  return 0;
}
