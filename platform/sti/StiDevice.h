#pragma once

#include "AttachedDevice.h"
#include "IStiDevice.h"

#include <atomic>
#include <memory>

namespace sti {

// An opened interface of an attached device, created by CreateDevice with
// one reference. Its last release drops its subscription and its lock.
class StiDevice final : public IStiDevice {
public:
    explicit StiDevice(std::shared_ptr<AttachedDevice> attached);

    StiDevice(const StiDevice&) = delete;
    StiDevice& operator=(const StiDevice&) = delete;

    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT Subscribe(STISUBSCRIBE* subscription) override;
    HRESULT UnSubscribe() override;
    HRESULT LockDevice(DWORD timeoutMs) override;
    HRESULT UnLockDevice() override;
    HRESULT GetLastNotificationData(STINOTIFY* notify) override;

private:
    ~StiDevice();

    const std::shared_ptr<AttachedDevice> m_attached;
    std::atomic<ULONG> m_references{1};
};

} // namespace sti
