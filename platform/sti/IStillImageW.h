#pragma once

#include "IStiDevice.h"
#include "StiTypes.h"

// A Still Image service instance. Reference counted like IStiDevice.
class IStillImageW {
public:
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

    // Sets count and a block of count consecutive STI_DEVICE_INFORMATIONW
    // entries, which the caller frees with LocalFree.
    virtual HRESULT GetDeviceList(DWORD type, DWORD flags, DWORD* count, void** list) = 0;
    virtual HRESULT CreateDevice(const WCHAR* internalName, DWORD mode, IStiDevice** device,
                                 void* outer) = 0;
    virtual HRESULT EnableHwNotifications(const WCHAR* internalName, BOOL enable) = 0;

protected:
    ~IStillImageW() = default;
};
