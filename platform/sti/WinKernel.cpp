/*
 * Maps the Win32-style entry points onto KernelTable, turning BOOL arguments into bool and bool
 * results into 1 or 0.
 */
#include "WinKernel.h"

#include "KernelTable.h"

using sti::KernelTable;

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL manualReset, BOOL initialState, const WCHAR* name)
{
    return KernelTable::Instance().CreateEvent(manualReset != 0, initialState != 0, name);
}

BOOL SetEvent(HANDLE event)
{
    std::shared_ptr<sti::KernelEvent> found = KernelTable::Instance().FindEvent(event);
    // A closed handle, or a handle to a thread, fails here because FindEvent's cast gives null.
    if (!found)
        return 0;
    found->Set();
    return 1;
}

BOOL ResetEvent(HANDLE event)
{
    std::shared_ptr<sti::KernelEvent> found = KernelTable::Instance().FindEvent(event);
    if (!found)
        return 0;
    found->Reset();
    return 1;
}

HANDLE CreateThread(SECURITY_ATTRIBUTES*, size_t, LPTHREAD_START_ROUTINE start, void* parameter,
                    DWORD flags, DWORD* threadId)
{
    // Any nonzero flag is refused with a null handle before a thread is created.
    if (flags != 0)
        return nullptr;
    return KernelTable::Instance().CreateThread(start, parameter, threadId);
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds)
{
    return KernelTable::Instance().Wait(handle, milliseconds);
}

BOOL CloseHandle(HANDLE handle)
{
    return KernelTable::Instance().Close(handle) ? 1 : 0;
}

HINSTANCE GetModuleHandleW(const WCHAR* moduleName)
{
    // The program's module stands for itself by an address inside it.
    static char programModule;
    return moduleName == nullptr ? &programModule : nullptr;
}

HLOCAL LocalAlloc(UINT flags, size_t bytes)
{
    return KernelTable::Instance().Allocate(flags, bytes);
}

HLOCAL LocalFree(HLOCAL block)
{
    // Freeing null succeeds and returns null, as does freeing a live block; any other pointer
    // comes back unchanged.
    if (block == nullptr || KernelTable::Instance().Free(block))
        return nullptr;
    return block;
}
