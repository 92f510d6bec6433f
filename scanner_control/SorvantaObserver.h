#pragma once

#include "TelvanicExport.h"

namespace Telvanic {

// What a host implements to hear of scanner events. The host owns its
// observers and removes them from the KRT9Control before destroying them;
// the destructor is not virtual, so an observer is never deleted through
// this interface.
class TELVANIC_API SorvantaObserver {
public:
    SorvantaObserver();
    ~SorvantaObserver();

    // Called once per scanner event, on the control's worker thread while
    // the device is locked. Must not disconnect or destroy the control.
    virtual void OnScannerEvent() = 0;
};

} // namespace Telvanic
