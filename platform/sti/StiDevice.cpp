/*
 * Implements the device interface as a reference-counted wrapper over a shared AttachedDevice. The
 * wrapper registers with that device when created and deregisters when destroyed, and it keeps
 * StiService's live-device count. Subscribe and GetLastNotificationData check their arguments
 * first, then any injected failure, and only then reach the device; lock and unlock calls pass
 * straight through.
 */
#include "StiDevice.h"

#include "KernelTable.h"
#include "StiService.h"

namespace sti {

StiDevice::StiDevice(std::shared_ptr<AttachedDevice> attached) : m_attached(std::move(attached))
{
    StiService::Instance().DeviceCreated();
    m_attached->Opened(this);
}

StiDevice::~StiDevice()
{
    m_attached->Closed(this);
    StiService::Instance().DeviceDestroyed();
}

ULONG StiDevice::AddRef()
{
    return ++m_references;
}

ULONG StiDevice::Release()
{
    ULONG left = --m_references;
    // Returns the local left and not the member, because this object is gone after the delete.
    if (left == 0)
        delete this;
    return left;
}

HRESULT StiDevice::Subscribe(STISUBSCRIBE* subscription)
{
    // dwSize must match exactly, so a record with any other stated size is refused.
    if (subscription == nullptr || subscription->dwSize != sizeof(STISUBSCRIBE))
        return STIERR_INVALID_PARAM;
    HRESULT injected = StiService::Instance().Result(StiCall::Subscribe);
    if (injected != STI_OK)
        return injected;
    // Window messages are not delivered here, only event objects.
    if ((subscription->dwFlags & STI_SUBSCRIBE_FLAG_EVENT) == 0)
        return STIERR_UNSUPPORTED;
    // The subscription keeps the event object itself, as a duplicated handle
    // would: the client may close its handle while subscribed.
    std::shared_ptr<KernelEvent> event = KernelTable::Instance().FindEvent(subscription->hEvent);
    if (!event)
        return STIERR_INVALID_PARAM;
    return m_attached->Subscribe(this, std::move(event));
}

HRESULT StiDevice::UnSubscribe()
{
    StiService::Instance().RunUnsubscribeAction();
    return m_attached->Unsubscribe(this);
}

HRESULT StiDevice::LockDevice(DWORD timeoutMs)
{
    return m_attached->Lock(this, timeoutMs);
}

HRESULT StiDevice::UnLockDevice()
{
    return m_attached->Unlock(this);
}

HRESULT StiDevice::GetLastNotificationData(STINOTIFY* notify)
{
    if (notify == nullptr)
        return STIERR_INVALID_PARAM;
    HRESULT injected = StiService::Instance().Result(StiCall::GetLastNotificationData);
    if (injected != STI_OK)
        return injected;
    GUID code;
    if (!m_attached->LastNotification(code))
        return STIERR_NOEVENTS;
    *notify = STINOTIFY{};
    notify->dwSize = sizeof(STINOTIFY);
    notify->guidNotificationCode = code;
    return STI_OK;
}

} // namespace sti
