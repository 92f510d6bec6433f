#pragma once

#include "KernelObject.h"
#include "WinKernel.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace sti {

// A thread object: runs its start routine on a thread of its own and is
// signalled once the routine has returned and onEnd has run.
class KernelThread final : public KernelObject {
public:
    // Throws std::system_error when no thread can be started.
    KernelThread(LPTHREAD_START_ROUTINE start, void* parameter, std::function<void()> onEnd);
    ~KernelThread() override;

    KernelThread(const KernelThread&) = delete;
    KernelThread& operator=(const KernelThread&) = delete;

    DWORD Wait(DWORD milliseconds) override;

private:
    // Shared with the running thread, which may outlive this object.
    struct State {
        std::mutex mutex;
        std::condition_variable endedChanged;
        bool ended = false;
    };

    bool HasEnded() const;

    std::shared_ptr<State> m_state;
    std::thread m_thread;
};

} // namespace sti
