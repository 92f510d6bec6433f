#pragma once

#include "KernelObject.h"

#include <condition_variable>
#include <mutex>

namespace sti {

// An event object: manual-reset events stay signalled until reset;
// auto-reset events let one wait through and become unsignalled again.
class KernelEvent final : public KernelObject {
public:
    KernelEvent(bool manualReset, bool signalled);

    void Set();
    void Reset();
    bool IsSignalled() const;

    DWORD Wait(DWORD milliseconds) override;

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    const bool m_manualReset;
    bool m_signalled;
};

} // namespace sti
