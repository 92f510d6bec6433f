// Connecting, the event worker, observer calls and disconnecting.

#include "TelvanicTestSupport.h"

#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace telvanic_test {
namespace {

using Telvanic::KRT9Control;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

// The worker's lines are kept apart from the connecting thread's because the two threads
// interleave their output in no fixed order, and tests cut the worker's lines out before
// comparing.
const std::string kConnecting = "DEBUG - Connecting to scanner\nDEBUG - Creating Sti\n";
const std::string kWorkerStarted = "DEBUG - Varnisk Event thread Started\n\n";
const std::string kWorkerRunning = "DEBUG - IsVarniskEventThreadHalt false\n";
const std::string kWorkerExiting = "DEBUG - Varnisk event thread exiting cleanly\n";
const std::string kReleasing = "DEBUG - Releasing Varnisk pStiDevice\n\n";
const std::string kReleasedDevice = "DEBUG - Released Varnisk StiDevice\n\n";
const std::string kReleasedInstance = "DEBUG - Released Still Image\n\n";

// What Connect prints while it finds and starts opening the one attached
// "KRT9PlusG" scanner "dev-1".
std::string FoundScanner()
{
    // The entry is dumped twice, and "scannerFound = true" runs straight into the next "DEBUG"
    // with no line break; the expected text copies both.
    const StiDeviceEntry scanner = Device(u"dev-1", u"KRT9PlusG");
    return "number devices 1\n" + Dump(scanner) + Dump(scanner) + "DEBUG - Scanner is KRT9PlusG\r\n" +
           "DEBUG - Looking for old name of KRT9 Plus and new name of KRT9PlusG\r\n" +
           "DEBUG - scannerFound = trueDEBUG - Found it\nDEBUG - Make Varnisk\n";
}

class Connection : public TelvanicTest {
protected:
    void SetUp() override
    {
        TelvanicTest::SetUp();
        // Each test starts with one attached "KRT9PlusG" device named "dev-1", the name Connect
        // looks for.
        Service().AttachDevice(Device(u"dev-1", u"KRT9PlusG"));
    }

    // Fires one event and waits until its round of calls is over.
    void FireRound(const GUID& code, size_t callsAfter)
    {
        // callsAfter is the running total of observer calls, not this round's count. An ASSERT
        // failure here returns only from FireRound, so the calling test goes on. Waiting for the
        // idle worker keeps its output out of the next capture.
        ASSERT_EQ(Service().FireEvent(u"dev-1", code), 1);
        ASSERT_TRUE(m_log.WaitForCalls(callsAfter));
        ASSERT_TRUE(WaitUntilWorkerIdle());
    }

    // One log is shared by a test's observers, and the id each observer is given tells its entries
    // apart.
    CallLog m_log;
};

TEST_F(Connection, DebugTranscriptOfAConnectionWithOneEvent)
{
    LoggingObserver observer(m_log, 1);
    KRT9Control control;
    control.SetDebug(true);
    control.AddObserver(&observer);

    CaptureStdout();
    ASSERT_TRUE(control.Connect());
    ASSERT_EQ(Service().FireEvent(u"dev-1", GUID_ScanImage), 1);
    ASSERT_TRUE(m_log.WaitForCalls(1));
    // Capture ends once the observer has been called, without waiting for the idle worker, so
    // where the worker's lines fall varies from run to run.
    std::string out = GetCapturedStdout();
    // The worker's lines interleave with those of Connect.
    std::string hostLines = WithoutChunks(
        out, {kWorkerStarted, kWorkerRunning, "DEBUG - Event\n", "DEBUG - GUID_ScanImage\n\n"});
    EXPECT_EQ(hostLines, kConnecting + FoundScanner() +
                             "DEBUG - Made Varnisk\nDEBUG - Created STI Instance\n"
                             "DEBUG - Subscribed\nDEBUG - Created Varnisk Device\n");
    EXPECT_TRUE(control.IsConnected());

    CaptureStdout();
    EXPECT_TRUE(control.Disconnect());
    // The worker has exited before "Stopped" is printed, so from there on one thread prints and
    // the release lines come in a fixed order: device first, then instance.
    EXPECT_EQ(GetCapturedStdout(), kReleasing + kWorkerExiting +
                                       "DEBUG - VarniskEventThread Stopped\n" + kReleasedDevice +
                                       kReleasedInstance);
    EXPECT_FALSE(control.IsConnected());
    EXPECT_FALSE(Service().IsSubscribed(u"dev-1"));

    CaptureStdout();
    // A second Disconnect on an idle object succeeds and prints nothing.
    EXPECT_TRUE(control.Disconnect());
    EXPECT_EQ(GetCapturedStdout(), "");
}

TEST_F(Connection, EveryEventKindIsLoggedByName)
{
    struct Kind {
        GUID code;
        std::string name;
    };
    const Kind kinds[] = {
        {GUID_DeviceArrivedLaunch, "GUID_DeviceArrivedLaunch"},
        {GUID_ScanImage, "GUID_ScanImage"},
        {GUID_ScanFaxImage, "GUID_ScanFaxImage"},
        {GUID_ScanPrintImage, "GUID_ScanPrintImage"},
        {GUID_STIUserDefined1, "GUID_STIUserDefined1"},
        {GUID_STIUserDefined2, "GUID_STIUserDefined2"},
        {GUID_STIUserDefined3, "GUID_STIUserDefined3"},
    };
    LoggingObserver observer(m_log, 1);
    KRT9Control control;
    control.AddObserver(&observer);
    ASSERT_TRUE(ConnectSettled(control));
    // Debug is turned on only after connecting, so each capture holds just the event lines.
    control.SetDebug(true);

    size_t calls = 0;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        CaptureStdout();
        // With one observer, the n-th event is complete at n calls in total.
        FireRound(kind.code, ++calls);
        EXPECT_EQ(GetCapturedStdout(), "DEBUG - Event\nDEBUG - " + kind.name + "\n\n");
    }
    control.SetDebug(false);
    EXPECT_TRUE(control.Disconnect());
}

TEST_F(Connection, UnknownOrUnreadableEventsStillNotify)
{
    LoggingObserver observer(m_log, 1);
    KRT9Control control;
    control.AddObserver(&observer);
    ASSERT_TRUE(ConnectSettled(control));
    control.SetDebug(true);

    // The GUID matches none of the named kinds. Its fields print in upper-case hex, and the "Data
    // 3" label runs into its value.
    const GUID unknown = {0x12345678, 0x9ABC, 0xDEF0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}};
    CaptureStdout();
    FireRound(unknown, 1);
    EXPECT_EQ(GetCapturedStdout(), "DEBUG - Event\nDEBUG - Unknown event Data1 12345678 Data2 9ABC "
                                   "Data 3DEF0 Data 4 1122334455667788\n\n");

    // A notification that cannot be read leaves the zeroed code.
    Service().SetResult(sti::StiCall::GetLastNotificationData, STIERR_GENERIC);
    CaptureStdout();
    FireRound(GUID_ScanImage, 2);
    EXPECT_EQ(GetCapturedStdout(),
              "DEBUG - Event\nDEBUG - Unknown event Data1 0 Data2 0 Data 30 Data 4 0\n\n");

    control.SetDebug(false);
    EXPECT_TRUE(control.Disconnect());
}

TEST_F(Connection, ObserversAreCalledInAddressOrderWithTheDeviceLocked)
{
    LoggingObserver observers[3];
    for (int i = 0; i < 3; ++i)
        observers[i].Attach(m_log, i);
    KRT9Control control;
    // Added in the order 2, 0, 1, yet called 0, 1, 2, because array elements sit at rising
    // addresses.
    control.AddObserver(&observers[2]);
    control.AddObserver(&observers[0]);
    control.AddObserver(&observers[1]);
    ASSERT_TRUE(ConnectSettled(control));

    FireRound(GUID_ScanImage, 3);
    FireRound(GUID_STIUserDefined1, 6);
    EXPECT_EQ(m_log.Observers(), (std::vector<int>{0, 1, 2, 0, 1, 2}));
    for (const CallLog::Call& call : m_log.Calls()) {
        // Every call runs on the worker thread while "dev-1" is locked, and the lock is released
        // once the rounds are over.
        EXPECT_TRUE(call.deviceLocked);
        EXPECT_NE(call.thread, std::this_thread::get_id());
    }
    EXPECT_FALSE(Service().IsLocked(u"dev-1"));
    EXPECT_TRUE(control.Disconnect());
}

TEST_F(Connection, SignalsWhileObserversRunMakeOneRound)
{
    Signal entered;
    Signal proceed;
    LoggingObserver observer(m_log, 1);
    // The action reports entry, then holds the worker inside the observer until proceed is set.
    observer.SetAction([&] {
        entered.Set();
        EXPECT_TRUE(proceed.Wait());
    });
    KRT9Control control;
    control.AddObserver(&observer);
    ASSERT_TRUE(ConnectSettled(control));

    ASSERT_EQ(Service().FireEvent(u"dev-1", GUID_ScanImage), 1);
    ASSERT_TRUE(entered.Wait());
    // Both events arrive while the first round is running. The total of 1 after that round shows
    // they start no round of their own.
    EXPECT_EQ(Service().FireEvent(u"dev-1", GUID_ScanImage), 1);
    EXPECT_EQ(Service().FireEvent(u"dev-1", GUID_ScanFaxImage), 1);
    proceed.Set();
    ASSERT_TRUE(m_log.WaitForCalls(1));
    ASSERT_TRUE(WaitUntilWorkerIdle());
    EXPECT_EQ(m_log.Calls().size(), 1u);

    // A later event gets its own round as usual, raising the total to 2.
    FireRound(GUID_ScanImage, 2);
    EXPECT_EQ(m_log.Calls().size(), 2u);
    EXPECT_TRUE(control.Disconnect());
}

TEST_F(Connection, SecondConnectStartsNoSecondWorker)
{
    KRT9Control control;
    ASSERT_TRUE(ConnectSettled(control));
    // The one running thread is the event worker.
    EXPECT_EQ(Kernel().RunningThreads(), 1);

    control.SetDebug(true);
    CaptureStdout();
    // Connecting again returns true and creates nothing: one instance, one device, one worker.
    EXPECT_TRUE(control.Connect());
    EXPECT_EQ(GetCapturedStdout(), "DEBUG - Already connected\n");
    EXPECT_EQ(Kernel().RunningThreads(), 1);
    EXPECT_EQ(Service().LiveInstances(), 1);
    EXPECT_EQ(Service().LiveDevices(), 1);
    EXPECT_EQ(Kernel().OpenHandles(), 2u);
    control.SetDebug(false);
    EXPECT_TRUE(control.Disconnect());
}

// One way for Connect to fail. arrange injects the fault, and expected is the debug output.
// startsWorker says whether the attempt got far enough to start the worker, whose lines must then
// be removed.
struct ConnectFailure {
    std::string name;
    std::function<void()> arrange;
    std::string expected;  // The debug output of the attempt, worker lines aside.
    bool startsWorker;
};

// gtest prints a parameter through this overload, so failure messages show the case name.
void PrintTo(const ConnectFailure& failure, std::ostream* os)
{
    *os << failure.name;
}

class ConnectFailures : public Connection, public testing::WithParamInterface<ConnectFailure> {};

TEST_P(ConnectFailures, FailedAttemptsKeepNothing)
{
    // This runs after SetUp has attached "dev-1", so the NoScanner case's Reset takes the device
    // away again.
    GetParam().arrange();
    KRT9Control control;
    control.SetDebug(true);
    // A host that polls: no attempt leaves anything behind.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        CaptureStdout();
        EXPECT_FALSE(control.Connect());
        std::string out = GetCapturedStdout();
        if (GetParam().startsWorker) {
            out = WithoutChunks(out, {kWorkerStarted});
            // The worker may see the halt request before or after its first check, so whichever of
            // the two halt lines it printed is removed.
            bool halted = out.find("DEBUG - IsVarniskEventThreadHalt true\n") != std::string::npos;
            out = WithoutChunks(out, {halted ? "DEBUG - IsVarniskEventThreadHalt true\n" : kWorkerRunning,
                                      kWorkerExiting});
        }
        EXPECT_EQ(out, GetParam().expected);
        EXPECT_FALSE(control.IsConnected());
        EXPECT_EQ(Service().LiveInstances(), 0);
        EXPECT_EQ(Service().LiveDevices(), 0);
        EXPECT_EQ(Kernel().OpenHandles(), 0u);
        EXPECT_EQ(Kernel().RunningThreads(), 0);
        EXPECT_EQ(Kernel().LocalBlocks(), 0u);
        EXPECT_FALSE(Kernel().NamedEventExists(u"MorvexRA"));
        EXPECT_FALSE(Service().IsSubscribed(u"dev-1"));
        // Without a connection, SetHardwareAppLaunch fails.
        EXPECT_FALSE(control.SetHardwareAppLaunch(true));
    }

    // Once the cause is gone the same object connects.
    Service().Reset();
    Kernel().ResetFaults();
    Service().AttachDevice(Device(u"dev-1", u"KRT9PlusG"));
    control.SetDebug(false);
    EXPECT_TRUE(control.Connect());
    EXPECT_TRUE(control.Disconnect());
}

// The output up to an opened device, shared as a prefix by the faults that come later.
const std::string kOpened = kConnecting + FoundScanner() + "DEBUG - Made Varnisk\n";

// Only the subscription failure comes after the worker has started. A missing scanner or device
// list prints the same instance failure as a failed CreateInstance. A failed device open still
// prints "Created STI Instance" afterwards. The last argument names each instantiation after its
// case.
INSTANTIATE_TEST_SUITE_P(
    Causes, ConnectFailures,
    testing::Values(
        ConnectFailure{"NoInstance",
                       [] { Service().SetResult(sti::StiCall::CreateInstance, STIERR_GENERIC); },
                       kConnecting + "DEBUG - Failed to create STI Instance\n", false},
        ConnectFailure{"NoScanner", [] { Service().Reset(); },
                       kConnecting + "number devices 0\nDEBUG - Failed to create STI Instance\n",
                       false},
        ConnectFailure{"NoDeviceList",
                       [] { Service().SetResult(sti::StiCall::GetDeviceList, STIERR_GENERIC); },
                       kConnecting + "number devices 0\nDEBUG - Failed to create STI Instance\n",
                       false},
        ConnectFailure{"DeviceNotOpened",
                       [] { Service().SetResult(sti::StiCall::CreateDevice, STIERR_SHARING_VIOLATION); },
                       kConnecting + FoundScanner() +
                           "DEBUG - Failed to make Varnisk, error isSTIERR_SHARING_VIOLATION\n"
                           "DEBUG - Created STI Instance\nDEBUG - pStiDevice not set\n"
                           "DEBUG - Failed to create Varnisk Device\n",
                       false},
        ConnectFailure{"NoEvent", [] { Kernel().SetFailing(sti::KernelCall::CreateEvent, true); },
                       kOpened +
                           "DEBUG - Created STI Instance\nDEBUG - Create Event Failed\n"
                           "DEBUG - Failed to create Varnisk Device\n",
                       false},
        ConnectFailure{"NoThread", [] { Kernel().SetFailing(sti::KernelCall::CreateThread, true); },
                       kOpened +
                           "DEBUG - Created STI Instance\nDEBUG - Failed to create Varnisk Device\n",
                       false},
        ConnectFailure{"NoSubscription",
                       [] { Service().SetResult(sti::StiCall::Subscribe, STIERR_GENERIC); },
                       kOpened +
                           "DEBUG - Created STI Instance\nDEBUG - Failed to subscribe\n"
                           "DEBUG - Failed to create Varnisk Device\n",
                       true}),
    [](const testing::TestParamInfo<ConnectFailure>& info) { return info.param.name; });

TEST_F(Connection, IdleDisconnectStopsTheWorkerAndReconnectingWorks)
{
    LoggingObserver observer(m_log, 1);
    KRT9Control control;
    control.AddObserver(&observer);
    ASSERT_TRUE(ConnectSettled(control));

    // Debug is turned on after connecting, so only the disconnect is captured.
    control.SetDebug(true);
    CaptureStdout();
    EXPECT_TRUE(control.Disconnect());
    // Stopped within the first wait, not after a time-out.
    EXPECT_EQ(GetCapturedStdout(), kReleasing + kWorkerExiting + "DEBUG - VarniskEventThread Stopped\n" +
                                       kReleasedDevice + kReleasedInstance);
    control.SetDebug(false);

    // The same object reconnects with exactly one new worker, which delivers events.
    ASSERT_TRUE(control.Connect());
    EXPECT_EQ(Kernel().RunningThreads(), 1);
    FireRound(GUID_ScanImage, 1);
    EXPECT_TRUE(control.Disconnect());
}

TEST_F(Connection, DisconnectOutwaitsASlowObserverBeforeReleasing)
{
    Signal entered;
    Signal proceed;
    std::atomic<bool> heldAtReturn{false};
    LoggingObserver observer(m_log, 1);
    observer.SetAction([&] {
        entered.Set();
        EXPECT_TRUE(proceed.Wait());
        // Records, at the moment the observer returns, whether the device is still open and
        // subscribed, that is, whether Disconnect held back its releases until then.
        heldAtReturn = Service().LiveDevices() == 1 && Service().IsSubscribed(u"dev-1");
    });
    KRT9Control control;
    control.AddObserver(&observer);
    ASSERT_TRUE(ConnectSettled(control));
    control.SetDebug(true);

    ASSERT_EQ(Service().FireEvent(u"dev-1", GUID_ScanImage), 1);
    ASSERT_TRUE(entered.Wait());
    CaptureStdout();
    // The count before Disconnect, so the wait below detects the one time-out Disconnect adds.
    uint64_t timedOutBefore = Kernel().TimedOutWaits();
    Signal disconnected;
    bool result = false;
    // Disconnect runs on a thread of its own because it does not return while the observer blocks
    // the worker.
    std::thread host([&] {
        result = control.Disconnect();
        disconnected.Set();
    });
    // Disconnect's one-second wait for the worker runs out while the
    // observer still blocks; the device is neither released nor unsubscribed.
    EXPECT_TRUE(Kernel().WaitForTimedOutWaits(timedOutBefore + 1, kPatience));
    EXPECT_FALSE(disconnected.IsSet());
    EXPECT_EQ(Service().LiveDevices(), 1);
    EXPECT_TRUE(Service().IsSubscribed(u"dev-1"));
    proceed.Set();
    host.join();
    std::string out = GetCapturedStdout();

    // Disconnect still reports success after its wait timed out, and the observer ran only once.
    EXPECT_TRUE(result);
    EXPECT_TRUE(heldAtReturn);
    EXPECT_EQ(m_log.Calls().size(), 1u);
    EXPECT_EQ(WithoutChunks(out, {kWorkerExiting}),
              kReleasing + "DEBUG - VarniskEventThread Stop request timed out\n" + kReleasedDevice +
                  kReleasedInstance);
    // Even after the time-out, the worker exits before the device is released. Its line is not
    // fixed against "Releasing", so it is cut from the comparison and its place checked here.
    EXPECT_LT(out.find(kWorkerExiting), out.find(kReleasedDevice));
}

TEST_F(Connection, ReferencesHeldElsewhereMakeDisconnectReportFailure)
{
    for (bool holdDevice : {true, false}) {
        SCOPED_TRACE(holdDevice ? "device" : "instance");
        KRT9Control control;
        ASSERT_TRUE(ConnectSettled(control));
        IStiDevice* device = Service().NewestDevice(u"dev-1");
        IStillImageW* instance = Service().NewestInstance();
        ASSERT_NE(device, nullptr);
        ASSERT_NE(instance, nullptr);
        // The count of 2 is the test's reference on top of the single one held before.
        EXPECT_EQ(holdDevice ? device->AddRef() : instance->AddRef(), 2u);

        control.SetDebug(true);
        CaptureStdout();
        // While a reference is held elsewhere, Disconnect returns false and leaves out that
        // object's "Released" line. It still stops the worker, closes every handle and ends the
        // subscription.
        EXPECT_FALSE(control.Disconnect());
        EXPECT_EQ(GetCapturedStdout(), kReleasing + kWorkerExiting +
                                           "DEBUG - VarniskEventThread Stopped\n" +
                                           (holdDevice ? kReleasedInstance : kReleasedDevice));
        EXPECT_FALSE(control.IsConnected());
        EXPECT_EQ(Kernel().RunningThreads(), 0);
        EXPECT_EQ(Kernel().OpenHandles(), 0u);
        EXPECT_FALSE(Service().IsSubscribed(u"dev-1"));

        // Our reference went with the first release: a second Disconnect
        // releases nothing, and the holder's release is the last one.
        CaptureStdout();
        EXPECT_TRUE(control.Disconnect());
        EXPECT_EQ(GetCapturedStdout(), "");
        EXPECT_EQ(Service().LiveDevices(), holdDevice ? 1 : 0);
        EXPECT_EQ(Service().LiveInstances(), holdDevice ? 0 : 1);
        // The held object stays alive until the holder's Release brings its count to 0.
        EXPECT_EQ(holdDevice ? device->Release() : instance->Release(), 0u);

        control.SetDebug(false);
        // The same object connects again afterwards.
        EXPECT_TRUE(control.Connect());
        EXPECT_TRUE(control.Disconnect());
    }
}

TEST_F(Connection, ReconnectingStartsFromAFreshUnsignalledEvent)
{
    LoggingObserver observer(m_log, 1);
    KRT9Control control;
    control.AddObserver(&observer);
    ASSERT_TRUE(ConnectSettled(control));

    // An event that arrives after the worker has stopped, just before the
    // subscription ends, leaves the connection's event signalled.
    Service().SetUnsubscribeAction([] { Service().FireEvent(u"dev-1", GUID_ScanImage); });
    EXPECT_TRUE(control.Disconnect());
    Service().SetUnsubscribeAction(nullptr);
    // The named event is gone, so the next Connect creates a new one instead of inheriting the
    // signalled one.
    EXPECT_FALSE(Kernel().NamedEventExists(u"MorvexRA"));
    EXPECT_EQ(Kernel().OpenHandles(), 0u);

    // The new worker's first wait runs out: no stale event is reported.
    ASSERT_TRUE(ConnectSettled(control));
    // No observer call: the event fired during unsubscription did not carry over.
    EXPECT_EQ(m_log.Calls().size(), 0u);
    FireRound(GUID_ScanImage, 1);
    EXPECT_TRUE(control.Disconnect());
}

TEST_F(Connection, DestructorDisconnects)
{
    LoggingObserver observer(m_log, 1);
    {
        // The object leaves scope at the closing brace with its connection still open.
        KRT9Control control;
        control.AddObserver(&observer);
        ASSERT_TRUE(ConnectSettled(control));
        FireRound(GUID_ScanImage, 1);
    }
    // The destructor leaves no worker, device or instance behind.
    EXPECT_EQ(Kernel().RunningThreads(), 0);
    EXPECT_EQ(Service().LiveDevices(), 0);
    EXPECT_EQ(Service().LiveInstances(), 0);
}

TEST_F(Connection, NothingIsPrintedWithDebugOff)
{
    LoggingObserver observer(m_log, 1);
    KRT9Control control;
    control.AddObserver(&observer);
    // Debug is off by default.
    EXPECT_FALSE(control.IsDebug());

    CaptureStdout();
    EXPECT_TRUE(control.IsSorvantaPluggedIn());
    ASSERT_TRUE(control.Connect());
    FireRound(GUID_ScanImage, 1);
    // A GUID of none of the named kinds, which would print a debug line if debug were on.
    FireRound({0x1, 0x2, 0x3, {}}, 2);
    EXPECT_TRUE(control.SetHardwareAppLaunch(true));
    // With hardware notifications failing, SetHardwareAppLaunch(false) returns false.
    Service().SetResult(sti::StiCall::EnableHwNotifications, STIERR_GENERIC);
    EXPECT_FALSE(control.SetHardwareAppLaunch(false));
    EXPECT_TRUE(control.Disconnect());
    // A locked device makes Connect fail, and a failing instance creation makes
    // IsSorvantaPluggedIn false. None of these failures prints anything.
    Service().SetResult(sti::StiCall::CreateDevice, STIERR_DEVICE_LOCKED);
    EXPECT_FALSE(control.Connect());
    Service().SetResult(sti::StiCall::CreateInstance, STIERR_GENERIC);
    EXPECT_FALSE(control.IsSorvantaPluggedIn());
    EXPECT_EQ(GetCapturedStdout(), "");
}

} // namespace
} // namespace telvanic_test
