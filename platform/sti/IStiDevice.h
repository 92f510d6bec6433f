#pragma once

#include "StiTypes.h"

// An opened Still Image device. Reference counted: Release returns the
// references left and the object goes at 0.
class IStiDevice {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    virtual HRESULT Subscribe(STISUBSCRIBE* subscription) = 0;
    virtual HRESULT UnSubscribe() = 0;
    virtual HRESULT LockDevice(DWORD timeoutMs) = 0;
    virtual HRESULT UnLockDevice() = 0;
    virtual HRESULT GetLastNotificationData(STINOTIFY* notify) = 0;

protected:
    ~IStiDevice() = default;
};
