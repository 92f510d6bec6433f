// The Still Image stand-in: the device list block, device creation,
// reference counts, subscriptions, notifications and the device lock.

#include "TelvanicTestSupport.h"

#include "Sti.h"

#include <string_view>

namespace telvanic_test {
namespace {

using StiStandIn = TelvanicTest;

// An instance that releases itself at the end of the test.
class Instance {
public:
    // Expects the entry point to return 0; on failure m_sti stays null, so the destructor skips
    // Release.
    Instance()
    {
        EXPECT_EQ(StiCreateInstanceW(GetModuleHandleW(nullptr), 0x01000002, &m_sti, nullptr), 0);
    }
    ~Instance()
    {
        if (m_sti)
            m_sti->Release();
    }
    // Lets the wrapper be used like the interface pointer.
    IStillImageW* operator->() const { return m_sti; }

private:
    IStillImageW* m_sti = nullptr;
};

// StiDeviceTypeDefault lists every entry in attach order as one local block, counted by
// LocalBlocks until LocalFree; a type filter lists only entries of that type.
TEST_F(StiStandIn, DeviceListIsOneBlockInAttachOrder)
{
    StiDeviceEntry camera = Device(u"cam-1", u"Camera");
    camera.type = StiDeviceTypeDigitalCamera;
    Service().AttachDevice(Device(u"dev-1", u"KRT9 Plus"));
    Service().AttachDevice(camera);

    Instance sti;
    DWORD count = 0;
    void* list = nullptr;
    ASSERT_EQ(sti->GetDeviceList(StiDeviceTypeDefault, 0, &count, &list), STI_OK);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(Kernel().LocalBlocks(), 1u);
    const auto* entries = static_cast<const STI_DEVICE_INFORMATIONW*>(list);
    // The texts below are the fixed ones set by the Device helper, and an entry whose type was not
    // changed reads back as a scanner.
    EXPECT_EQ(entries[0].dwSize, sizeof(STI_DEVICE_INFORMATIONW));
    EXPECT_EQ(entries[0].DeviceType, StiDeviceTypeScanner);
    EXPECT_EQ(std::u16string_view(entries[0].szDeviceInternalName), u"dev-1");
    EXPECT_EQ(std::u16string_view(entries[0].pszDeviceDescription), u"KRT9 Plus");
    EXPECT_EQ(std::u16string_view(entries[0].pszVendorDescription), u"Sorvanta");
    EXPECT_EQ(std::u16string_view(entries[0].pszPortName), u"USB001");
    EXPECT_EQ(std::u16string_view(entries[0].pszPropProvider), u"sti.dll");
    EXPECT_EQ(std::u16string_view(entries[0].pszLocalName), u"Scanner");
    EXPECT_EQ(std::u16string_view(entries[1].szDeviceInternalName), u"cam-1");
    EXPECT_EQ(LocalFree(list), nullptr);

    ASSERT_EQ(sti->GetDeviceList(StiDeviceTypeDigitalCamera, 0, &count, &list), STI_OK);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(std::u16string_view(static_cast<STI_DEVICE_INFORMATIONW*>(list)->pszDeviceDescription),
              u"Camera");
    EXPECT_EQ(LocalFree(list), nullptr);
}

// An unknown internal name gives STIERR_INVALID_DEVICE_NAME, and a result set on the service
// overrides creation; in both cases the out pointer is left null.
TEST_F(StiStandIn, CreationResults)
{
    Service().AttachDevice(Device(u"dev-1", u"KRT9 Plus"));
    Instance sti;
    IStiDevice* device = nullptr;
    EXPECT_EQ(sti->CreateDevice(u"nothing", STI_DEVICE_CREATE_BOTH, &device, nullptr),
              STIERR_INVALID_DEVICE_NAME);
    EXPECT_EQ(device, nullptr);

    Service().SetResult(sti::StiCall::CreateDevice, STIERR_DEVICE_LOCKED);
    EXPECT_EQ(sti->CreateDevice(u"dev-1", STI_DEVICE_CREATE_BOTH, &device, nullptr),
              STIERR_DEVICE_LOCKED);
    EXPECT_EQ(device, nullptr);

    // Failed instance creation sets the out pointer to null even though it held a live instance,
    // and leaves that instance alive until the Instance destructor releases it.
    Service().SetResult(sti::StiCall::CreateInstance, STIERR_OLD_VERSION);
    IStillImageW* other = Service().NewestInstance();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(StiCreateInstanceW(GetModuleHandleW(nullptr), 0x01000002, &other, nullptr),
              STIERR_OLD_VERSION);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(Service().LiveInstances(), 1);
}

// AddRef and Release return the new count; the device leaves the live set, and NewestDevice, only
// when the count reaches zero.
TEST_F(StiStandIn, ReleaseReturnsTheReferencesLeft)
{
    Service().AttachDevice(Device(u"dev-1", u"KRT9 Plus"));
    Instance sti;
    IStiDevice* device = nullptr;
    ASSERT_EQ(sti->CreateDevice(u"dev-1", STI_DEVICE_CREATE_BOTH, &device, nullptr), STI_OK);
    EXPECT_EQ(Service().NewestDevice(u"dev-1"), device);
    EXPECT_EQ(device->AddRef(), 2u);
    EXPECT_EQ(device->Release(), 1u);
    EXPECT_EQ(Service().LiveDevices(), 1);
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(Service().LiveDevices(), 0);
    EXPECT_EQ(Service().NewestDevice(u"dev-1"), nullptr);
}

TEST_F(StiStandIn, SubscribedEventIsSignalledAndTheNotificationRead)
{
    Service().AttachDevice(Device(u"dev-1", u"KRT9 Plus"));
    Instance sti;
    IStiDevice* device = nullptr;
    ASSERT_EQ(sti->CreateDevice(u"dev-1", STI_DEVICE_CREATE_BOTH, &device, nullptr), STI_OK);
    STINOTIFY notify{};
    // Before any event, reading the notification reports STIERR_NOEVENTS.
    EXPECT_EQ(device->GetLastNotificationData(&notify), STIERR_NOEVENTS);

    HANDLE event = CreateEventW(nullptr, true, false, u"MorvexRA");
    STISUBSCRIBE subscription;
    subscription.dwSize = sizeof(STISUBSCRIBE);
    subscription.dwFlags = STI_SUBSCRIBE_FLAG_EVENT;
    subscription.hEvent = event;
    ASSERT_EQ(device->Subscribe(&subscription), STI_OK);
    EXPECT_TRUE(Service().IsSubscribed(u"dev-1"));

    // FireEvent returns how many subscriptions it signalled: one here, zero after UnSubscribe.
    EXPECT_EQ(Service().FireEvent(u"dev-1", GUID_ScanFaxImage), 1);
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
    ASSERT_EQ(device->GetLastNotificationData(&notify), STI_OK);
    EXPECT_EQ(notify.guidNotificationCode, GUID_ScanFaxImage);

    // The subscription holds the event object, not the client's handle.
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_TRUE(Kernel().NamedEventExists(u"MorvexRA"));
    // UnSubscribe drops the subscription's hold on the event, its last one, so the name
    // disappears.
    EXPECT_EQ(device->UnSubscribe(), STI_OK);
    EXPECT_FALSE(Kernel().NamedEventExists(u"MorvexRA"));
    EXPECT_EQ(Service().FireEvent(u"dev-1", GUID_ScanImage), 0);
    EXPECT_EQ(device->Release(), 0u);
}

// Two device objects on one name share one lock: only the holder may unlock, a non-holder's unlock
// gives STIERR_NEEDS_LOCK, and releasing the holder frees the lock.
TEST_F(StiStandIn, DeviceLockIsExclusiveAndGoesWithItsHolder)
{
    Service().AttachDevice(Device(u"dev-1", u"KRT9 Plus"));
    Instance sti;
    IStiDevice* first = nullptr;
    IStiDevice* second = nullptr;
    ASSERT_EQ(sti->CreateDevice(u"dev-1", STI_DEVICE_CREATE_BOTH, &first, nullptr), STI_OK);
    ASSERT_EQ(sti->CreateDevice(u"dev-1", STI_DEVICE_CREATE_BOTH, &second, nullptr), STI_OK);

    EXPECT_EQ(first->LockDevice(0), STI_OK);
    EXPECT_TRUE(Service().IsLocked(u"dev-1"));
    EXPECT_EQ(second->LockDevice(0), STIERR_DEVICE_LOCKED);
    EXPECT_EQ(second->UnLockDevice(), STIERR_NEEDS_LOCK);
    EXPECT_EQ(first->Release(), 0u);
    EXPECT_FALSE(Service().IsLocked(u"dev-1"));
    EXPECT_EQ(second->LockDevice(0), STI_OK);
    EXPECT_EQ(second->UnLockDevice(), STI_OK);
    EXPECT_EQ(second->Release(), 0u);
}

// Hardware notifications start enabled for each attached device; switching them for an unknown
// name fails with STIERR_INVALID_DEVICE_NAME.
TEST_F(StiStandIn, HardwareNotificationSwitch)
{
    Service().AttachDevice(Device(u"dev-1", u"KRT9 Plus"));
    Instance sti;
    EXPECT_TRUE(Service().HwNotificationsEnabled(u"dev-1"));
    EXPECT_EQ(sti->EnableHwNotifications(u"dev-1", false), STI_OK);
    EXPECT_FALSE(Service().HwNotificationsEnabled(u"dev-1"));
    EXPECT_EQ(sti->EnableHwNotifications(u"other", true), STIERR_INVALID_DEVICE_NAME);
}

} // namespace
} // namespace telvanic_test
