/*
 * Implements an event as a flag guarded by a mutex: Set raises it and wakes all waiters, and Wait
 * blocks until it is raised.
 */
#include "KernelEvent.h"

#include "WinKernel.h"

#include <chrono>

namespace sti {

KernelEvent::KernelEvent(bool manualReset, bool signalled)
    : m_manualReset(manualReset), m_signalled(signalled)
{
}

void KernelEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    m_changed.notify_all();
}

void KernelEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool KernelEvent::IsSignalled() const
{
    std::lock_guard lock(m_mutex);
    return m_signalled;
}

DWORD KernelEvent::Wait(DWORD milliseconds)
{
    std::unique_lock lock(m_mutex);
    auto signalled = [this] { return m_signalled; };
    if (milliseconds == INFINITE)
        m_changed.wait(lock, signalled);
    else if (!m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), signalled))
        return WAIT_TIMEOUT;
    // An auto-reset event clears the flag while still holding the mutex, so of several woken
    // waiters only the first passes; the rest keep waiting.
    if (!m_manualReset)
        m_signalled = false;
    return WAIT_OBJECT_0;
}

} // namespace sti
