#pragma once

// The Windows kernel calls that the scanner-control library makes: named
// events, threads, waits, the module handle and local memory blocks. They run
// in-process on POSIX threads; KernelTable holds their objects.

#include "StiExport.h"
#include "platform/kernel/WinTypes.h"

#include <cstddef>

constexpr DWORD INFINITE = 0xFFFFFFFF;
constexpr DWORD WAIT_OBJECT_0 = 0;
constexpr DWORD WAIT_TIMEOUT = 0x102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFF;

constexpr UINT LMEM_FIXED = 0x0000;
constexpr UINT LMEM_ZEROINIT = 0x0040;

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

// Objects here always get the default security; the record is never read.
struct SECURITY_ATTRIBUTES;

// An event object; a name already in use opens the existing event (its reset
// kind and state stay as they are). Null when the event cannot be made.
STI_API HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState,
                            const WCHAR* name);
STI_API BOOL SetEvent(HANDLE event);
STI_API BOOL ResetEvent(HANDLE event);

// Starts start(parameter) on a new thread at once (flags must be 0; the
// stack size is the system's). The handle is signalled when the thread has
// ended; null when the thread cannot be started.
STI_API HANDLE CreateThread(SECURITY_ATTRIBUTES* attributes, size_t stackSize,
                            LPTHREAD_START_ROUTINE start, void* parameter, DWORD flags,
                            DWORD* threadId);

// WAIT_OBJECT_0 when the object is (or becomes) signalled within the time,
// WAIT_TIMEOUT when not, WAIT_FAILED for a handle that is not open.
STI_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);

// Closes one handle; the object goes when its last handle and its last
// internal user are gone. A running thread keeps running.
STI_API BOOL CloseHandle(HANDLE handle);

// The handle of the program's own module when moduleName is null, else null.
STI_API HINSTANCE GetModuleHandleW(const WCHAR* moduleName);

// A block of memory (zeroed with LMEM_ZEROINIT); null when none is to be had.
STI_API HLOCAL LocalAlloc(UINT flags, size_t bytes);
// Null when the block was freed; the block itself when it is not a live block.
STI_API HLOCAL LocalFree(HLOCAL block);
