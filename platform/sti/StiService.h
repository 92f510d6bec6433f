#pragma once

#include "AttachedDevice.h"
#include "IStiDevice.h"
#include "IStillImageW.h"
#include "StiDeviceEntry.h"
#include "StiExport.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

namespace sti {

class StiInstance;

// Still Image calls that a test can make fail with a result of its choice.
enum class StiCall {
    CreateInstance,
    GetDeviceList,
    CreateDevice,
    EnableHwNotifications,
    Subscribe,
    GetLastNotificationData,
    Count,  // the number of calls above, not a call
};

// The in-process Still Image service: the attached devices in list order and
// the live interfaces. Tests attach devices, fire their events, make calls
// fail and look at what the clients left locked, subscribed or unreleased.
class StiService {
public:
    STI_API static StiService& Instance();

    StiService(const StiService&) = delete;
    StiService& operator=(const StiService&) = delete;

    // No device attached, every call succeeds, no unsubscribe action.
    STI_API void Reset();
    STI_API void AttachDevice(const StiDeviceEntry& entry);
    // A result other than STI_OK makes every later such call fail with it.
    STI_API void SetResult(StiCall call, HRESULT result);
    // Runs at the start of every UnSubscribe, before the subscription goes.
    STI_API void SetUnsubscribeAction(std::function<void()> action);
    // Makes code the device's last notification and signals its subscribed
    // events; returns how many were signalled.
    STI_API int FireEvent(std::u16string_view internalName, const GUID& code);

    STI_API int LiveInstances() const;
    STI_API int LiveDevices() const;
    // The instance created last and still alive, or null.
    STI_API IStillImageW* NewestInstance() const;
    // The interface of the device opened last and still alive, or null.
    STI_API IStiDevice* NewestDevice(std::u16string_view internalName) const;
    STI_API bool IsSubscribed(std::u16string_view internalName) const;
    STI_API bool IsLocked(std::u16string_view internalName) const;
    STI_API bool HwNotificationsEnabled(std::u16string_view internalName) const;

    // Used by the service's interfaces.
    HRESULT Result(StiCall call) const;
    std::vector<StiDeviceEntry> Devices() const;
    std::shared_ptr<AttachedDevice> Find(std::u16string_view internalName) const;
    void RunUnsubscribeAction() const;
    void InstanceCreated(StiInstance* instance);
    void InstanceDestroyed(StiInstance* instance);
    void DeviceCreated() { ++m_liveDevices; }
    void DeviceDestroyed() { --m_liveDevices; }

private:
    StiService() = default;

    mutable std::mutex m_mutex;
    std::vector<std::shared_ptr<AttachedDevice>> m_devices;
    std::array<HRESULT, static_cast<size_t>(StiCall::Count)> m_results{};
    std::function<void()> m_unsubscribeAction;
    std::vector<StiInstance*> m_instances;
    std::atomic<int> m_liveDevices{0};
};

} // namespace sti
