/*
 * Resolves the file behind a module address, or the running program when none is given, to an
 * absolute path.
 */
#include "ModulePath.h"

#include <climits>
#include <cstdlib>
#include <dlfcn.h>

bool GetModulePath(HMODULE module, std::string& path) {
  path.clear();
  // /proc/self/exe is a link to the running executable, which realpath follows.
  const char* name = "/proc/self/exe";
  Dl_info info{};
  if (module != nullptr) {
    if (dladdr(module, &info) == 0 || info.dli_fname == nullptr || info.dli_fname[0] == 0)
      return false;
    name = info.dli_fname;
  }
  char resolved[PATH_MAX];
  if (realpath(name, resolved) == nullptr) return false;
  path = resolved;
  return true;
}
