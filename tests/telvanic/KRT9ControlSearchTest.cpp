// Device search, the plug-in test, the hardware-event switch, the observer
// set and the Still Image error names of KRT9Control.

#include "TelvanicTestSupport.h"

#include <string>

namespace telvanic_test {
namespace {

using Telvanic::KRT9Control;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// Expected debug line printed once for every entry that the plug-in test compares against the two
// accepted model names.
const std::string kLooking =
    "DEBUG - Looking for old name of KRT9 Plus and new name of KRT9PlusG\r\n";

// One device description, and whether the control should treat a device with it as its scanner.
struct NameCase {
    std::u16string description;
    bool wanted;
};

// Lets gtest print the parameter as readable text; the copy narrows each UTF-16 code unit to a
// char, which holds for the ASCII descriptions used here.
void PrintTo(const NameCase& name, std::ostream* os)
{
    *os << '"' << std::string(name.description.begin(), name.description.end()) << '"';
}

class ScannerNames : public TelvanicTest, public testing::WithParamInterface<NameCase> {};

// With a single device attached, the plug-in test, Connect and IsConnected all follow the match
// result; Disconnect returns true even when nothing was connected.
TEST_P(ScannerNames, OnlyTheExactModelNamesMatch)
{
    Service().AttachDevice(Device(u"dev-1", GetParam().description));
    KRT9Control control;
    EXPECT_EQ(control.IsSorvantaPluggedIn(), GetParam().wanted);
    EXPECT_EQ(control.Connect(), GetParam().wanted);
    EXPECT_EQ(control.IsConnected(), GetParam().wanted);
    EXPECT_TRUE(control.Disconnect());
}

// The rejected cases show the match is exact and case-sensitive: a changed case, an extra inner,
// leading or trailing space, a bare prefix and the empty description all fail.
INSTANTIATE_TEST_SUITE_P(Descriptions, ScannerNames,
                         testing::Values(NameCase{u"KRT9 Plus", true}, NameCase{u"KRT9PlusG", true},
                                         NameCase{u"krt9plusg", false},
                                         NameCase{u"KRT9 Plus G", false},
                                         NameCase{u"KRT9PlusG ", false},
                                         NameCase{u" KRT9 Plus", false}, NameCase{u"KRT9", false},
                                         NameCase{u"", false}));

using ScannerSearch = TelvanicTest;

// The non-matching fax entry comes first and is skipped; dev-a, the first match in attach order,
// is opened and subscribed, and dev-b is never opened although it matches too.
TEST_F(ScannerSearch, FirstMatchingEntryIsOpenedAndSwitched)
{
    Service().AttachDevice(Device(u"fax", u"Fax 9"));
    Service().AttachDevice(Device(u"dev-a", u"KRT9 Plus"));
    Service().AttachDevice(Device(u"dev-b", u"KRT9PlusG"));
    KRT9Control control;
    ASSERT_TRUE(control.Connect());
    EXPECT_NE(Service().NewestDevice(u"dev-a"), nullptr);
    EXPECT_EQ(Service().NewestDevice(u"dev-b"), nullptr);
    EXPECT_EQ(Service().NewestDevice(u"fax"), nullptr);
    EXPECT_TRUE(Service().IsSubscribed(u"dev-a"));

    // The switch names the opened device from the entry kept at connection,
    // after the device list itself was freed.
    EXPECT_TRUE(control.SetHardwareAppLaunch(false));
    // Only dev-a changes and dev-b keeps its default enabled state, so the switch uses the opened
    // entry's name, not the last matching entry in the list.
    EXPECT_FALSE(Service().HwNotificationsEnabled(u"dev-a"));
    EXPECT_TRUE(Service().HwNotificationsEnabled(u"dev-b"));
    EXPECT_TRUE(control.Disconnect());
}

// The debug dump prints the count, then for each entry its dump, its description, the name line
// and the match result, and stops at the first match, so dev-2 is never dumped.
TEST_F(ScannerSearch, PlugInTestDumpsEachEntryUntilTheFirstMatch)
{
    StiDeviceEntry camera = Device(u"cam", u"Fax 9");
    camera.type = StiDeviceTypeDigitalCamera;
    camera.vendor = u"S\u00f6rvanta \u6771\u4eac \U0001F4F7";
    StiDeviceEntry scanner = Device(u"dev-1", u"KRT9PlusG");
    Service().AttachDevice(camera);
    Service().AttachDevice(scanner);
    Service().AttachDevice(Device(u"dev-2", u"KRT9 Plus"));

    KRT9Control control;
    control.SetDebug(true);
    CaptureStdout();
    EXPECT_TRUE(control.IsSorvantaPluggedIn());
    std::string out = GetCapturedStdout();

    // The "scannerFound" lines end without a newline, so the next entry's dump rule follows on the
    // same line.
    EXPECT_EQ(out, "DEBUG - number devices 3\n" + Dump(camera) + "DEBUG - Scanner is Fax 9\r\n" +
                       kLooking + "DEBUG - scannerFound = false" + Dump(scanner) +
                       "DEBUG - Scanner is KRT9PlusG\r\n" + kLooking + "DEBUG - scannerFound = true");
    // Checks the vendor line against hand-written UTF-8 bytes, independent of the Dump helper, so
    // a character written as a surrogate pair must come out as one four-byte sequence.
    EXPECT_NE(out.find("vendor : S\xC3\xB6rvanta \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x93\xB7\n"),
              std::string::npos);
}

// Before Connect no instance outlives the plug-in test; after Connect the count stays at one, so
// the plug-in test creates and releases its own instance and leaves the connected one in place.
TEST_F(ScannerSearch, PlugInTestUsesAnInstanceOfItsOwn)
{
    Service().AttachDevice(Device(u"dev-1", u"KRT9 Plus"));
    KRT9Control control;
    EXPECT_TRUE(control.IsSorvantaPluggedIn());
    EXPECT_EQ(Service().LiveInstances(), 0);

    ASSERT_TRUE(control.Connect());
    EXPECT_TRUE(control.IsSorvantaPluggedIn());
    EXPECT_EQ(Service().LiveInstances(), 1);
    EXPECT_TRUE(control.IsConnected());
    EXPECT_TRUE(control.Disconnect());
}

// Each failure makes the plug-in test return false with a single debug line: a failed list prints
// a device count of zero, and a failed instance creation stops before any listing.
TEST_F(ScannerSearch, PlugInTestFailures)
{
    Service().AttachDevice(Device(u"dev-1", u"KRT9 Plus"));
    KRT9Control control;
    control.SetDebug(true);

    Service().SetResult(sti::StiCall::GetDeviceList, STIERR_GENERIC);
    CaptureStdout();
    EXPECT_FALSE(control.IsSorvantaPluggedIn());
    EXPECT_EQ(GetCapturedStdout(), "DEBUG - number devices 0\n");

    Service().SetResult(sti::StiCall::CreateInstance, STIERR_OUTOFMEMORY);
    CaptureStdout();
    EXPECT_FALSE(control.IsSorvantaPluggedIn());
    EXPECT_EQ(GetCapturedStdout(), "DEBUG - On IsSorvantaPluggedIn could not create sti\n");
}

TEST_F(ScannerSearch, HardwareAppLaunchSwitch)
{
    Service().AttachDevice(Device(u"dev-1", u"KRT9 Plus"));
    KRT9Control control;
    control.SetDebug(true);
    CaptureStdout();
    // Before Connect the switch fails and prints nothing, even with debug on.
    EXPECT_FALSE(control.SetHardwareAppLaunch(true));
    EXPECT_EQ(GetCapturedStdout(), "");

    control.SetDebug(false);
    // Debug is off while connecting and settling, so the worker's start-up output is not mixed
    // into the captured lines.
    ASSERT_TRUE(ConnectSettled(control));
    control.SetDebug(true);

    struct Case {
        bool enable;
        HRESULT result;
        bool succeeds;
        std::string line;
        bool enabledAfter;
    };
    // Cases run in order on one connection and each starts from the state the previous one left;
    // the enabled state changes only when the call succeeds, so after the last two cases it is
    // still enabled.
    const Case cases[] = {
        {false, STI_OK, true, "DEBUG - Disabled hardware events\n\n", false},
        {true, STI_OK, true, "DEBUG - Enabled hardware events\n\n", true},
        {false, STIERR_GENERIC, false, "DEBUG - Could not disable hardware events\n\n", true},
        {true, STIERR_GENERIC, false, "DEBUG - Could not disable hardware events\n\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Service().SetResult(sti::StiCall::EnableHwNotifications, c.result);
        CaptureStdout();
        EXPECT_EQ(control.SetHardwareAppLaunch(c.enable), c.succeeds);
        EXPECT_EQ(GetCapturedStdout(), c.line);
        EXPECT_EQ(Service().HwNotificationsEnabled(u"dev-1"), c.enabledAfter);
    }
    control.SetDebug(false);
    EXPECT_TRUE(control.Disconnect());
}

// Adding an observer twice keeps one entry, removing an unknown observer has no effect, and a
// removed observer is not called: one event yields exactly one call, from observer 1.
TEST_F(ScannerSearch, ObserverSetKeepsEachObserverOnce)
{
    Service().AttachDevice(Device(u"dev-1", u"KRT9 Plus"));
    CallLog log;
    LoggingObserver kept(log, 1);
    LoggingObserver removed(log, 2);
    LoggingObserver stranger(log, 3);
    KRT9Control control;
    control.AddObserver(&kept);
    control.AddObserver(&kept);
    control.AddObserver(&removed);
    control.RemoveObserver(&stranger);
    control.RemoveObserver(&removed);

    ASSERT_TRUE(ConnectSettled(control));
    ASSERT_EQ(Service().FireEvent(u"dev-1", GUID_ScanImage), 1);
    ASSERT_TRUE(log.WaitForCalls(1));
    // Waiting for the worker to go idle after the first call gives any further call time to be
    // logged before the list is compared.
    ASSERT_TRUE(WaitUntilWorkerIdle());
    EXPECT_EQ(log.Observers(), std::vector<int>{1});
    EXPECT_TRUE(control.Disconnect());
}

struct ErrorCase {
    HRESULT code;
    const char* name;
};

// When device creation fails during Connect, the debug output names the returned code; a failure
// code outside the known set and a positive value both print "Error not known".
TEST_F(ScannerSearch, DeviceOpenFailureNamesTheStillImageError)
{
    const ErrorCase cases[] = {
        {STI_NOTCONNECTED, "STI_NOTCONNECTED"},
        {STIERR_UNSUPPORTED, "STIERR_UNSUPPORTED"},
        {STIERR_NOINTERFACE, "STIERR_NOINTERFACE"},
        {STIERR_GENERIC, "STIERR_GENERIC"},
        {STIERR_DEVICENOTREG, "STIERR_DEVICENOTREG"},
        {STIERR_OBJECTNOTFOUND, "STIERR_OBJECTNOTFOUND"},
        {STIERR_READONLY, "STIERR_READONLY"},
        {STIERR_INVALID_HW_TYPE, "STIERR_INVALID_HW_TYPE"},
        {STIERR_OUTOFMEMORY, "STIERR_OUTOFMEMORY"},
        {STIERR_NOT_INITIALIZED, "STIERR_NOT_INITIALIZED"},
        {STIERR_SHARING_VIOLATION, "STIERR_SHARING_VIOLATION"},
        {STIERR_DEVICE_LOCKED, "STIERR_DEVICE_LOCKED"},
        {STIERR_INVALID_PARAM, "STIERR_INVALID_PARAM"},
        {STIERR_BADDRIVER, "STIERR_BADDRIVER"},
        {STIERR_INVALID_DEVICE_NAME, "STIERR_INVALID_DEVICE_NAME"},
        {STIERR_NEEDS_LOCK, "STIERR_NEEDS_LOCK"},
        {STIERR_HANDLEEXISTS, "STIERR_HANDLEEXISTS"},
        {STIERR_NOEVENTS, "STIERR_NOEVENTS"},
        {STIERR_OLD_VERSION, "STIERR_OLD_VERSION"},
        {STIERR_BETA_VERSION, "STIERR_BETA_VERSION"},
        {STIERR_ALREADY_INITIALIZED, "STIERR_ALREADY_INITIALIZED"},
        {static_cast<HRESULT>(0x80070006), "Error not known"},
        {2, "Error not known"},
    };
    Service().AttachDevice(Device(u"dev-1", u"KRT9 Plus"));
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.name);
        Service().SetResult(sti::StiCall::CreateDevice, c.code);
        // A fresh control for each case, so every Connect starts from a disconnected state.
        KRT9Control control;
        control.SetDebug(true);
        CaptureStdout();
        EXPECT_FALSE(control.Connect());
        std::string out = GetCapturedStdout();
        EXPECT_NE(out.find(std::string("DEBUG - Make Varnisk\nDEBUG - Failed to make Varnisk, error is") +
                           c.name + "\n"),
                  std::string::npos)
            << out;
    }
}

} // namespace
} // namespace telvanic_test
