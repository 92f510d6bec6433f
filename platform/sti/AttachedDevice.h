#pragma once

#include "KernelEvent.h"
#include "StiDeviceEntry.h"

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace sti {

class StiDevice;

// The service's side of one attached device: its opened interfaces, their
// event subscriptions, the device lock, the last notification and the
// hardware-notification switch.
class AttachedDevice {
public:
    explicit AttachedDevice(StiDeviceEntry entry);

    const StiDeviceEntry& Entry() const { return m_entry; }

    void Opened(StiDevice* device);
    // Drops the subscription and the lock that the interface held.
    void Closed(const StiDevice* device);
    // The interface opened last and still alive, or null.
    StiDevice* NewestOpen() const;

    HRESULT Subscribe(const StiDevice* device, std::shared_ptr<KernelEvent> event);
    HRESULT Unsubscribe(const StiDevice* device);
    bool IsSubscribed() const;

    // Waits up to timeoutMs while another interface holds the lock.
    HRESULT Lock(const StiDevice* device, DWORD timeoutMs);
    HRESULT Unlock(const StiDevice* device);
    bool IsLocked() const;

    // Keeps code as the last notification and signals every subscribed
    // event; returns how many were signalled.
    int Fire(const GUID& code);
    bool LastNotification(GUID& code) const;

    void SetHwNotifications(bool enabled);
    bool HwNotifications() const;

private:
    const StiDeviceEntry m_entry;
    mutable std::mutex m_mutex;
    std::condition_variable m_unlocked;
    std::vector<StiDevice*> m_open;
    std::map<const StiDevice*, std::shared_ptr<KernelEvent>> m_subscriptions;
    const StiDevice* m_lockOwner = nullptr;
    GUID m_lastNotification;
    bool m_hasNotification = false;
    bool m_hwNotifications = true;
};

} // namespace sti
