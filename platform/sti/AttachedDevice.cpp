/*
 * Keeps the state shared by every interface opened on one attached device, all of it guarded by
 * one mutex. Opened records an interface, and Closed drops it together with its subscription and
 * its lock. Lock waits on a condition variable that Closed and Unlock notify. Fire copies the
 * subscribed events under the mutex and signals them only after releasing it.
 */
#include "AttachedDevice.h"

#include <chrono>

namespace sti {

AttachedDevice::AttachedDevice(StiDeviceEntry entry) : m_entry(std::move(entry))
{
}

void AttachedDevice::Opened(StiDevice* device)
{
    std::lock_guard lock(m_mutex);
    m_open.push_back(device);
}

void AttachedDevice::Closed(const StiDevice* device)
{
    {
        std::lock_guard lock(m_mutex);
        // std::erase removes every entry equal to the interface, so one opened twice is dropped
        // entirely.
        std::erase(m_open, device);
        m_subscriptions.erase(device);
        if (m_lockOwner == device)
            m_lockOwner = nullptr;
    }
    // Notified after the mutex is released, so that a waiter woken in Lock can take it at once; a
    // lock freed by closing lets waiters in as well.
    m_unlocked.notify_all();
}

StiDevice* AttachedDevice::NewestOpen() const
{
    std::lock_guard lock(m_mutex);
    return m_open.empty() ? nullptr : m_open.back();
}

HRESULT AttachedDevice::Subscribe(const StiDevice* device, std::shared_ptr<KernelEvent> event)
{
    std::lock_guard lock(m_mutex);
    if (m_subscriptions.contains(device))
        return STIERR_HANDLEEXISTS;
    m_subscriptions.emplace(device, std::move(event));
    return STI_OK;
}

HRESULT AttachedDevice::Unsubscribe(const StiDevice* device)
{
    std::lock_guard lock(m_mutex);
    return m_subscriptions.erase(device) == 1 ? STI_OK : STIERR_GENERIC;
}

bool AttachedDevice::IsSubscribed() const
{
    std::lock_guard lock(m_mutex);
    return !m_subscriptions.empty();
}

HRESULT AttachedDevice::Lock(const StiDevice* device, DWORD timeoutMs)
{
    std::unique_lock lock(m_mutex);
    // The interface that already holds the lock passes again, so a repeated Lock by the owner
    // succeeds at once.
    auto free = [&] { return m_lockOwner == nullptr || m_lockOwner == device; };
    // wait_for checks the predicate on every wake; with timeoutMs 0 it checks once and fails at
    // once while another interface holds the lock.
    if (!m_unlocked.wait_for(lock, std::chrono::milliseconds(timeoutMs), free))
        return STIERR_DEVICE_LOCKED;
    m_lockOwner = device;
    return STI_OK;
}

HRESULT AttachedDevice::Unlock(const StiDevice* device)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_lockOwner != device)
            return STIERR_NEEDS_LOCK;
        m_lockOwner = nullptr;
    }
    m_unlocked.notify_all();
    return STI_OK;
}

bool AttachedDevice::IsLocked() const
{
    std::lock_guard lock(m_mutex);
    return m_lockOwner != nullptr;
}

int AttachedDevice::Fire(const GUID& code)
{
    std::vector<std::shared_ptr<KernelEvent>> events;
    {
        std::lock_guard lock(m_mutex);
        m_lastNotification = code;
        m_hasNotification = true;
        for (const auto& [device, event] : m_subscriptions)
            events.push_back(event);
    }
    for (const auto& event : events)
        event->Set();
    return static_cast<int>(events.size());
}

bool AttachedDevice::LastNotification(GUID& code) const
{
    std::lock_guard lock(m_mutex);
    if (m_hasNotification)
        code = m_lastNotification;
    return m_hasNotification;
}

void AttachedDevice::SetHwNotifications(bool enabled)
{
    std::lock_guard lock(m_mutex);
    m_hwNotifications = enabled;
}

bool AttachedDevice::HwNotifications() const
{
    std::lock_guard lock(m_mutex);
    return m_hwNotifications;
}

} // namespace sti
