// File, path and module helpers. Paths are UTF-16 text; they are turned
// into UTF-8 only where the file system is called. Path buffers hold
// MAX_PATH characters including the terminator.
#pragma once

#include "CWBlock.h"
#include "WinTypes.h"

// Read a whole file into `out`, sized to the file. 0 on success (an empty
// file leaves the block untouched); -1 for a null path or block; else an
// errno value: the open or read failure, ENOMEM when the block cannot
// take the file, EFBIG for a file of 4 GiB or more.
int ReadFileToBlock(const char16_t* path, CWBlock* out);

// Size in bytes (low 32 bits) from the file's attributes; 0 for a null
// path, a directory or any failure.
DWORD FileSizeOf(const char16_t* path);

// 1 when a file or directory exists at path, else 0.
int FileExists(const char16_t* path);

// The module's file name with its extension, without its directory, into
// dst (MAX_PATH characters). 0 with dst empty for a null dst, an unknown
// module, or a module path of MAX_PATH characters or more.
int GetModuleFileNameOnly(HMODULE module, char16_t* dst);

// The module's directory ending in "/", into dst (MAX_PATH characters);
// 0 with dst empty as above.
int GetModuleDirectory(HMODULE module, char16_t* dst);

// dst = dir + "/" + name (no second "/" when dir ends in one; name alone
// without a dir), then "." + ext when ext is not empty. 0 with dst empty
// for a null dst, cch < 1, a null or empty name, or a result that does not
// fit in cch characters with its terminator.
int BuildPath(char16_t* dst, int cch, const char16_t* dir, const char16_t* name,
              const char16_t* ext);

// Set n bytes to 0 when p is not null and n > 0.
void ZeroFill(void* p, int n);
