/*
 * Holds the state that tests control, behind one mutex: the attached devices in attach order, an
 * injected result for each StiCall, the unsubscribe action and the live instances. Lookups return
 * shared pointers, so callers can use a device after the lock is dropped. Device queries such as
 * FireEvent and IsLocked go through Find and then ask the AttachedDevice. Live device interfaces
 * are counted atomically instead of being listed.
 */
#include "StiService.h"

#include "StiDevice.h"
#include "StiInstance.h"

namespace sti {

StiService& StiService::Instance()
{
    static StiService service;
    return service;
}

void StiService::Reset()
{
    std::lock_guard lock(m_mutex);
    m_devices.clear();
    // The zeroed initial results equal STI_OK, so a fresh service, like a reset one, lets every
    // call succeed. Live instances are kept; only the test settings are cleared.
    m_results.fill(STI_OK);
    m_unsubscribeAction = nullptr;
}

void StiService::AttachDevice(const StiDeviceEntry& entry)
{
    std::lock_guard lock(m_mutex);
    m_devices.push_back(std::make_shared<AttachedDevice>(entry));
}

void StiService::SetResult(StiCall call, HRESULT result)
{
    std::lock_guard lock(m_mutex);
    // at() throws std::out_of_range for Count or any value past it.
    m_results.at(static_cast<size_t>(call)) = result;
}

void StiService::SetUnsubscribeAction(std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    m_unsubscribeAction = std::move(action);
}

int StiService::FireEvent(std::u16string_view internalName, const GUID& code)
{
    std::shared_ptr<AttachedDevice> device = Find(internalName);
    // An unknown name fires nothing and reports 0.
    return device ? device->Fire(code) : 0;
}

int StiService::LiveInstances() const
{
    std::lock_guard lock(m_mutex);
    return static_cast<int>(m_instances.size());
}

int StiService::LiveDevices() const
{
    return m_liveDevices.load();
}

IStillImageW* StiService::NewestInstance() const
{
    std::lock_guard lock(m_mutex);
    // InstanceCreated appends, so the back is the newest instance still alive.
    return m_instances.empty() ? nullptr : m_instances.back();
}

IStiDevice* StiService::NewestDevice(std::u16string_view internalName) const
{
    std::shared_ptr<AttachedDevice> device = Find(internalName);
    return device ? device->NewestOpen() : nullptr;
}

bool StiService::IsSubscribed(std::u16string_view internalName) const
{
    std::shared_ptr<AttachedDevice> device = Find(internalName);
    return device && device->IsSubscribed();
}

bool StiService::IsLocked(std::u16string_view internalName) const
{
    std::shared_ptr<AttachedDevice> device = Find(internalName);
    return device && device->IsLocked();
}

bool StiService::HwNotificationsEnabled(std::u16string_view internalName) const
{
    std::shared_ptr<AttachedDevice> device = Find(internalName);
    return device && device->HwNotifications();
}

HRESULT StiService::Result(StiCall call) const
{
    std::lock_guard lock(m_mutex);
    return m_results.at(static_cast<size_t>(call));
}

std::vector<StiDeviceEntry> StiService::Devices() const
{
    std::lock_guard lock(m_mutex);
    std::vector<StiDeviceEntry> entries;
    for (const auto& device : m_devices)
        entries.push_back(device->Entry());
    return entries;
}

std::shared_ptr<AttachedDevice> StiService::Find(std::u16string_view internalName) const
{
    std::lock_guard lock(m_mutex);
    for (const auto& device : m_devices) {
        // When names repeat, the device attached first wins.
        if (device->Entry().internalName == internalName)
            return device;
    }
    return nullptr;
}

void StiService::RunUnsubscribeAction() const
{
    std::function<void()> action;
    {
        std::lock_guard lock(m_mutex);
        // Copied out and run without the lock held, so the action may itself call service methods
        // that take the mutex.
        action = m_unsubscribeAction;
    }
    if (action)
        action();
}

void StiService::InstanceCreated(StiInstance* instance)
{
    std::lock_guard lock(m_mutex);
    m_instances.push_back(instance);
}

void StiService::InstanceDestroyed(StiInstance* instance)
{
    std::lock_guard lock(m_mutex);
    // Removes every occurrence of the pointer.
    std::erase(m_instances, instance);
}

} // namespace sti
