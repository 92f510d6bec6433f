#pragma once

#include "IStillImageW.h"

#include <atomic>

namespace sti {

// One instance of the Still Image service, created by StiCreateInstanceW with
// one reference.
class StiInstance final : public IStillImageW {
public:
    StiInstance();

    StiInstance(const StiInstance&) = delete;
    StiInstance& operator=(const StiInstance&) = delete;

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT GetDeviceList(DWORD type, DWORD flags, DWORD* count, void** list) override;
    HRESULT CreateDevice(const WCHAR* internalName, DWORD mode, IStiDevice** device,
                         void* outer) override;
    HRESULT EnableHwNotifications(const WCHAR* internalName, BOOL enable) override;

private:
    ~StiInstance();

    std::atomic<ULONG> m_references{1};
};

} // namespace sti
