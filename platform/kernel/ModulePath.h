// The file a loaded module came from.
#pragma once

#include <string>

#include "WinTypes.h"

// Full, resolved (UTF-8) path of the module that contains `module` (any
// address inside it); null names the main program. False when it cannot be
// found.
bool GetModulePath(HMODULE module, std::string& path);
