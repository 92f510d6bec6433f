#pragma once

#include "KernelEvent.h"
#include "KernelObject.h"
#include "StiExport.h"
#include "WinKernel.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace sti {

// Kernel calls that a test can make fail.
enum class KernelCall { CreateEvent, CreateThread };

// The process's kernel objects: open handles, event names, local memory
// blocks and running threads, with what a test needs to make calls fail and
// to see what is left open.
class KernelTable {
public:
    STI_API static KernelTable& Instance();

    KernelTable(const KernelTable&) = delete;
    KernelTable& operator=(const KernelTable&) = delete;

    // Test bench: failing calls return null until switched back.
    STI_API void SetFailing(KernelCall call, bool failing);
    STI_API void ResetFaults();

    STI_API size_t OpenHandles() const;
    STI_API int RunningThreads() const;
    STI_API bool NamedEventExists(std::u16string_view name) const;
    STI_API size_t LocalBlocks() const;
    // Waits of WaitForSingleObject that ended with WAIT_TIMEOUT, since the
    // program started.
    STI_API uint64_t TimedOutWaits() const;
    // True once TimedOutWaits() reaches count, false when limit passes first.
    STI_API bool WaitForTimedOutWaits(uint64_t count, std::chrono::milliseconds limit) const;

    // The platform calls of WinKernel.h.
    HANDLE CreateEvent(bool manualReset, bool signalled, const WCHAR* name);
    HANDLE CreateThread(LPTHREAD_START_ROUTINE start, void* parameter, DWORD* threadId);
    bool Close(HANDLE handle);
    DWORD Wait(HANDLE handle, DWORD milliseconds);
    std::shared_ptr<KernelEvent> FindEvent(HANDLE handle) const;
    void* Allocate(UINT flags, size_t bytes);
    bool Free(void* block);

private:
    KernelTable() = default;

    std::shared_ptr<KernelObject> Find(HANDLE handle) const;
    HANDLE InsertLocked(std::shared_ptr<KernelObject> object);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_waitTimedOut;
    std::map<uintptr_t, std::shared_ptr<KernelObject>> m_handles;
    uintptr_t m_nextHandle = 4;
    std::map<std::u16string, std::weak_ptr<KernelEvent>, std::less<>> m_namedEvents;
    std::set<void*> m_blocks;
    DWORD m_nextThreadId = 1;
    bool m_failCreateEvent = false;
    bool m_failCreateThread = false;
    uint64_t m_timedOutWaits = 0;
    std::atomic<int> m_runningThreads{0};
};

} // namespace sti
