#pragma once

#include "platform/kernel/WinTypes.h"

namespace sti {

// An object that a kernel handle refers to and that a wait can wait for.
class KernelObject {
public:
    virtual ~KernelObject() = default;

    // WAIT_OBJECT_0 once the object is signalled, WAIT_TIMEOUT when it was
    // not within the time (INFINITE waits without limit).
    virtual DWORD Wait(DWORD milliseconds) = 0;
};

} // namespace sti
