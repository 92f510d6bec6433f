/*
 * Keeps every kernel object in a map keyed by integer handles and guarded by one mutex, so the
 * WinKernel calls can create, find, wait on and close events and threads. Local memory blocks are
 * tracked in a set. Named events are held through weak pointers, so a name refers to an object
 * only while something still owns it. Waits run outside the lock on a shared pointer taken by
 * Find, so a Close during a wait cannot destroy the object under the waiter. Fault switches and a
 * timed-out-wait counter let tests make creation fail and watch waits end.
 */
#include "KernelTable.h"

#include "KernelThread.h"

#include <cstdlib>
#include <cstring>
#include <system_error>

namespace sti {

KernelTable& KernelTable::Instance()
{
    static KernelTable table;
    return table;
}

void KernelTable::SetFailing(KernelCall call, bool failing)
{
    // The conditional picks which flag to write; any KernelCall other than CreateEvent switches
    // the thread flag.
    std::lock_guard lock(m_mutex);
    (call == KernelCall::CreateEvent ? m_failCreateEvent : m_failCreateThread) = failing;
}

void KernelTable::ResetFaults()
{
    std::lock_guard lock(m_mutex);
    m_failCreateEvent = false;
    m_failCreateThread = false;
}

size_t KernelTable::OpenHandles() const
{
    std::lock_guard lock(m_mutex);
    return m_handles.size();
}

int KernelTable::RunningThreads() const
{
    return m_runningThreads.load();
}

bool KernelTable::NamedEventExists(std::u16string_view name) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_namedEvents.find(name);
    // A name whose event has gone leaves an expired weak pointer in the map, and that counts as
    // not existing.
    return found != m_namedEvents.end() && !found->second.expired();
}

size_t KernelTable::LocalBlocks() const
{
    std::lock_guard lock(m_mutex);
    return m_blocks.size();
}

uint64_t KernelTable::TimedOutWaits() const
{
    std::lock_guard lock(m_mutex);
    return m_timedOutWaits;
}

bool KernelTable::WaitForTimedOutWaits(uint64_t count, std::chrono::milliseconds limit) const
{
    std::unique_lock lock(m_mutex);
    // The predicate is checked before blocking and again on each notify from Wait, so a count
    // already reached returns true at once.
    return m_waitTimedOut.wait_for(lock, limit, [&] { return m_timedOutWaits >= count; });
}

HANDLE KernelTable::CreateEvent(bool manualReset, bool signalled, const WCHAR* name)
{
    std::lock_guard lock(m_mutex);
    if (m_failCreateEvent)
        return nullptr;
    if (name == nullptr)
        return InsertLocked(std::make_shared<KernelEvent>(manualReset, signalled));

    // One name, one object: while the named event lives, every creation
    // under that name opens it.
    std::weak_ptr<KernelEvent>& slot = m_namedEvents[std::u16string(name)];
    // lock() gives null when the name is new or its last owner has gone, so a dead name gets a
    // fresh event; a live one keeps its own reset kind and state, and manualReset and signalled
    // are ignored.
    std::shared_ptr<KernelEvent> event = slot.lock();
    if (!event) {
        event = std::make_shared<KernelEvent>(manualReset, signalled);
        slot = event;
    }
    return InsertLocked(event);
}

HANDLE KernelTable::CreateThread(LPTHREAD_START_ROUTINE start, void* parameter, DWORD* threadId)
{
    std::lock_guard lock(m_mutex);
    if (m_failCreateThread || start == nullptr)
        return nullptr;
    std::shared_ptr<KernelThread> thread;
    // Counted up before the thread starts, because onEnd may run on the new thread at once and
    // must not take the count below the real number; a failed start undoes it.
    ++m_runningThreads;
    try {
        thread = std::make_shared<KernelThread>(start, parameter, [this] { --m_runningThreads; });
    } catch (const std::system_error&) {
        --m_runningThreads;
        return nullptr;
    }
    // Ids start at 1 and advance on each successful start, even when threadId is null.
    if (threadId)
        *threadId = m_nextThreadId;
    ++m_nextThreadId;
    return InsertLocked(thread);
}

bool KernelTable::Close(HANDLE handle)
{
    std::shared_ptr<KernelObject> closed;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_handles.find(reinterpret_cast<uintptr_t>(handle));
        if (found == m_handles.end())
            return false;
        // Moved out so the object's destructor runs when closed leaves scope, after the mutex is
        // released.
        closed = std::move(found->second);
        m_handles.erase(found);
    }
    // The object may go here, outside the lock: a thread object that goes
    // joins its ended thread first.
    return true;
}

DWORD KernelTable::Wait(HANDLE handle, DWORD milliseconds)
{
    std::shared_ptr<KernelObject> object = Find(handle);
    if (!object)
        return WAIT_FAILED;
    DWORD result = object->Wait(milliseconds);
    if (result == WAIT_TIMEOUT) {
        {
            std::lock_guard lock(m_mutex);
            // The counter changes under the mutex and the notify comes after unlocking, so
            // WaitForTimedOutWaits sees the new count when it wakes.
            ++m_timedOutWaits;
        }
        m_waitTimedOut.notify_all();
    }
    return result;
}

std::shared_ptr<KernelEvent> KernelTable::FindEvent(HANDLE handle) const
{
    return std::dynamic_pointer_cast<KernelEvent>(Find(handle));
}

void* KernelTable::Allocate(UINT flags, size_t bytes)
{
    // malloc(0) may return null or a pointer that cannot be used; asking for at least 1 byte keeps
    // a zero-size request from looking like a failure and gives a distinct key in m_blocks.
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr)
        return nullptr;
    if (flags & LMEM_ZEROINIT)
        std::memset(block, 0, bytes);
    std::lock_guard lock(m_mutex);
    m_blocks.insert(block);
    return block;
}

bool KernelTable::Free(void* block)
{
    {
        std::lock_guard lock(m_mutex);
        // Erasing first rejects a pointer this table never handed out or has already freed, so
        // std::free only sees live blocks.
        if (m_blocks.erase(block) == 0)
            return false;
    }
    std::free(block);
    return true;
}

std::shared_ptr<KernelObject> KernelTable::Find(HANDLE handle) const
{
    std::lock_guard lock(m_mutex);
    auto found = m_handles.find(reinterpret_cast<uintptr_t>(handle));
    return found == m_handles.end() ? nullptr : found->second;
}

HANDLE KernelTable::InsertLocked(std::shared_ptr<KernelObject> object)
{
    uintptr_t value = m_nextHandle;
    // Handles run 4, 8, 12 and so on, so a handle is never null and is never handed out twice.
    m_nextHandle += 4;
    m_handles.emplace(value, std::move(object));
    return reinterpret_cast<HANDLE>(value);
}

} // namespace sti
