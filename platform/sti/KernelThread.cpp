/*
 * Runs a start routine on a std::thread and signals its end through a State block that the thread
 * lambda shares by shared pointer, so the flag and condition variable stay valid if the object is
 * destroyed first. Wait blocks on that condition variable, and the destructor joins only a thread
 * that has ended.
 */
#include "KernelThread.h"

#include <chrono>

namespace sti {

KernelThread::KernelThread(LPTHREAD_START_ROUTINE start, void* parameter,
                           std::function<void()> onEnd)
    : m_state(std::make_shared<State>())
{
    m_thread = std::thread([state = m_state, start, parameter, onEnd = std::move(onEnd)] {
        start(parameter);
        // onEnd runs before ended is set, so a waiter that sees the thread signalled also sees the
        // running-thread count already lowered.
        onEnd();
        {
            std::lock_guard lock(state->mutex);
            state->ended = true;
        }
        state->endedChanged.notify_all();
    });
}

KernelThread::~KernelThread()
{
    // Closing the last handle of a running thread leaves it running; an
    // ended one is only unwinding and is joined.
    if (m_thread.get_id() == std::this_thread::get_id() || !HasEnded())
        m_thread.detach();
    else
        m_thread.join();
}

bool KernelThread::HasEnded() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->ended;
}

DWORD KernelThread::Wait(DWORD milliseconds)
{
    std::unique_lock lock(m_state->mutex);
    auto ended = [this] { return m_state->ended; };
    if (milliseconds == INFINITE)
        m_state->endedChanged.wait(lock, ended);
    else if (!m_state->endedChanged.wait_for(lock, std::chrono::milliseconds(milliseconds), ended))
        return WAIT_TIMEOUT;
    return WAIT_OBJECT_0;
}

} // namespace sti
