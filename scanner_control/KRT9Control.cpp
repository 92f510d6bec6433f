/*
 * Connects to one scanner through the Still Image interface and relays its hardware events to
 * registered observers. Connect creates the interface, picks the first listed device whose
 * description equals one of two names, creates that device and keeps a copy of its information. It
 * then creates a named manual-reset event, starts a worker thread and subscribes the event to the
 * device. The worker polls the event, reads each notification under the device lock, logs its kind
 * and calls the observers. Disconnect raises haltThread, waits for the worker, unsubscribes,
 * closes the event and releases both interfaces; haltThread, device, eventHandle and the observers
 * are shared with the worker.
 */
#include "KRT9Control.h"

#include "ConsoleText.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <vector>

namespace Telvanic {

namespace {

// Still Image interface version 2 with wide-character text.
constexpr DWORD kStiVersion = STI_VERSION_REAL | STI_VERSION_FLAG_UNICODE;
constexpr WCHAR kEventName[] = u"MorvexRA";
// The worker wakes at least this often to check haltThread, so a stop is noticed within about one
// period once no round is running.
constexpr DWORD kEventPollMs = 100;
// Timeout passed to LockDevice before each notification is read.
constexpr DWORD kDeviceLockMs = 1000;
// Disconnect waits this long for the worker, then logs the timeout and keeps waiting without
// limit.
constexpr DWORD kStopWaitMs = 1000;

// Pairs a notification code with the debug text logged for it; each text already ends in a
// newline.
struct EventKind {
    GUID code;
    const char* text;
};

// In the order in which a notification is compared with them.
constexpr EventKind kEventKinds[] = {
    {GUID_DeviceArrivedLaunch, "GUID_DeviceArrivedLaunch\n"},
    {GUID_ScanImage, "GUID_ScanImage\n"},
    {GUID_ScanFaxImage, "GUID_ScanFaxImage\n"},
    {GUID_ScanPrintImage, "GUID_ScanPrintImage\n"},
    {GUID_STIUserDefined1, "GUID_STIUserDefined1\n"},
    {GUID_STIUserDefined2, "GUID_STIUserDefined2\n"},
    {GUID_STIUserDefined3, "GUID_STIUserDefined3\n"},
};

struct ErrorName {
    HRESULT code;
    const char* name;
};

// Searched in order by StiErrorName; a code not listed is named "Error not known".
constexpr ErrorName kErrorNames[] = {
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
};

// The internal name up to its terminator, never past the end of its field.
std::u16string InternalName(const STI_DEVICE_INFORMATIONW& entry)
{
    const WCHAR* name = entry.szDeviceInternalName;
    // Without a terminator in the field, all STI_MAX_INTERNAL_NAME_LENGTH units are taken.
    return std::u16string(name, std::find(name, name + STI_MAX_INTERNAL_NAME_LENGTH, u'\0'));
}

// Keeps a copy of the text that field points to and points field at it.
void KeepText(WCHAR*& field, std::u16string& copy)
{
    // A null field stays null and the copy is emptied. Otherwise field ends up pointing into copy,
    // so copy must outlive it and stay unchanged.
    if (field == nullptr) {
        copy.clear();
        return;
    }
    copy = field;
    field = copy.data();
}

} // namespace

// The two names are compared with the device description. No interface, event or thread exists
// until Connect.
KRT9Control::KRT9Control()
    : oldScannerName(u"KRT9 Plus"),
      newScannerName(u"KRT9PlusG"),
      debug(false),
      connected(false),
      stillImage(nullptr),
      device(nullptr),
      eventHandle(nullptr),
      threadHandle(nullptr),
      haltThread(false)
{
}

KRT9Control::~KRT9Control()
{
    // When connected, Disconnect waits for the worker to end before the observers are cleared.
    Disconnect();
    observers.clear();
}

bool KRT9Control::IsConnected()
{
    return connected;
}

bool KRT9Control::IsDebug()
{
    return debug;
}

void KRT9Control::SetDebug(bool on)
{
    debug = on;
}

void KRT9Control::AddObserver(SorvantaObserver* observer)
{
    // Only the pointer is stored and nothing here deletes it. The worker thread calls it.
    observers.insert(observer);
}

void KRT9Control::RemoveObserver(SorvantaObserver* observer)
{
    observers.erase(observer);
}

void KRT9Control::DebugLog(const char* message) const
{
    if (debug)
        std::printf("DEBUG - %s\n", message);
}

bool KRT9Control::IsWantedScanner(const STI_DEVICE_INFORMATIONW& entry) const
{
    if (debug) {
        PrintDeviceInfo(entry);
        ConsoleText::PrintWide(L"DEBUG - Scanner is %ls\r\n",
                               ConsoleText::Wide(entry.pszDeviceDescription).c_str());
        ConsoleText::PrintWide(L"DEBUG - Looking for old name of %ls and new name of %ls\r\n",
                               ConsoleText::Wide(oldScannerName).c_str(),
                               ConsoleText::Wide(newScannerName).c_str());
    }
    bool found = false;
    // The comparison with both names is exact and case-sensitive; a null description never
    // matches.
    if (entry.pszDeviceDescription != nullptr) {
        std::u16string_view description(entry.pszDeviceDescription);
        found = description == newScannerName || description == oldScannerName;
    }
    if (debug)
        ConsoleText::PrintWide(L"DEBUG - scannerFound = %ls", found ? L"true" : L"false");
    return found;
}

void KRT9Control::PrintDeviceInfo(const STI_DEVICE_INFORMATIONW& entry) const
{
    static const wchar_t kRule[] = L"---------------------------------------------------\n";
    ConsoleText::PrintWide(kRule);
    ConsoleText::PrintWide(L"type : %d\n", static_cast<int>(entry.DeviceType));
    ConsoleText::PrintWide(L"vendor : %ls\n", ConsoleText::Wide(entry.pszVendorDescription).c_str());
    ConsoleText::PrintWide(L"device : %ls\n", ConsoleText::Wide(entry.pszDeviceDescription).c_str());
    ConsoleText::PrintWide(L"portname : %ls\n", ConsoleText::Wide(entry.pszPortName).c_str());
    ConsoleText::PrintWide(L"PropProvider : %ls\n", ConsoleText::Wide(entry.pszPropProvider).c_str());
    ConsoleText::PrintWide(L"LocalName : %ls\n", ConsoleText::Wide(entry.pszLocalName).c_str());
    ConsoleText::PrintWide(L"InternalName : %ls\n", ConsoleText::Wide(InternalName(entry)).c_str());
    ConsoleText::PrintWide(kRule);
}

const STI_DEVICE_INFORMATIONW* KRT9Control::FindWanted(void* list, DWORD count, bool dump) const
{
    if (list == nullptr)
        return nullptr;
    // The block from GetDeviceList is read as count consecutive entries. The match is returned as
    // a pointer into the block, valid only until the block is freed.
    const auto* entries = static_cast<const STI_DEVICE_INFORMATIONW*>(list);
    for (DWORD i = 0; i < count; ++i) {
        if (dump && debug)
            PrintDeviceInfo(entries[i]);
        if (IsWantedScanner(entries[i]))
            return &entries[i];
    }
    return nullptr;
}

bool KRT9Control::FindScanner()
{
    DWORD count = 0;
    void* list = nullptr;
    // count and list start at 0 and null, so a call that fills nothing in finds no scanner.
    stillImage->GetDeviceList(StiDeviceTypeDefault, 0, &count, &list);
    if (debug)
        ConsoleText::PrintWide(L"number devices %d\n", static_cast<int>(count));

    const STI_DEVICE_INFORMATIONW* scanner = FindWanted(list, count, true);
    if (scanner == nullptr) {
        LocalFree(list);
        return false;
    }
    DebugLog("Found it");
    // MakeDevice copies the entry before the list is freed below, because scanner points into it.
    // Its result is not checked here; StartEventThread refuses a null device.
    MakeDevice(*scanner);
    LocalFree(list);
    return true;
}

bool KRT9Control::MakeDevice(const STI_DEVICE_INFORMATIONW& entry)
{
    DebugLog("Make Varnisk");
    // Copied into a terminated string because the field need not hold a terminator.
    std::u16string name = InternalName(entry);
    HRESULT result = stillImage->CreateDevice(name.c_str(), STI_DEVICE_CREATE_BOTH, &device, nullptr);
    if (result != STI_OK) {
        DebugLog((std::string("Failed to make Varnisk, error is") + StiErrorName(result)).c_str());
        return false;
    }
    DebugLog("Made Varnisk");
    KeepDeviceInfo(entry);
    return true;
}

void KRT9Control::KeepDeviceInfo(const STI_DEVICE_INFORMATIONW& entry)
{
    // This is a plain copy: the internal name array travels with the struct, but the text pointers
    // still point into the device list until KeepText moves them to deviceTexts.
    deviceInfo = entry;
    KeepText(deviceInfo.pszVendorDescription, deviceTexts.vendor);
    KeepText(deviceInfo.pszDeviceDescription, deviceTexts.description);
    KeepText(deviceInfo.pszPortName, deviceTexts.portName);
    KeepText(deviceInfo.pszPropProvider, deviceTexts.propProvider);
    KeepText(deviceInfo.pszLocalName, deviceTexts.localName);
}

const char* KRT9Control::StiErrorName(HRESULT code)
{
    for (const ErrorName& error : kErrorNames) {
        if (error.code == code)
            return error.name;
    }
    return "Error not known";
}

bool KRT9Control::IsSorvantaPluggedIn()
{
    // A separate, short-lived instance; connected, stillImage and device are neither read nor
    // changed.
    IStillImageW* instance = nullptr;
    if (StiCreateInstanceW(GetModuleHandleW(nullptr), kStiVersion, &instance, nullptr) != STI_OK) {
        DebugLog("On IsSorvantaPluggedIn could not create sti");
        return false;
    }
    DWORD count = 0;
    void* list = nullptr;
    instance->GetDeviceList(StiDeviceTypeDefault, 0, &count, &list);
    if (debug)
        ConsoleText::PrintWide(L"DEBUG - number devices %d\n", static_cast<int>(count));

    // Entries are not dumped here, though IsWantedScanner still prints each one in debug mode.
    bool found = FindWanted(list, count, false) != nullptr;
    LocalFree(list);
    instance->Release();
    return found;
}

bool KRT9Control::SetHardwareAppLaunch(bool enable)
{
    // deviceInfo is filled in only on the way to a connection, so nothing is attempted before one.
    if (!connected)
        return false;
    std::u16string name = InternalName(deviceInfo);
    if (stillImage->EnableHwNotifications(name.c_str(), enable) != STI_OK) {
        DebugLog("Could not disable hardware events\n");
        return false;
    }
    DebugLog(enable ? "Enabled hardware events\n" : "Disabled hardware events\n");
    return true;
}

bool KRT9Control::Connect()
{
    if (connected) {
        DebugLog("Already connected");
        return true;
    }
    DebugLog("Connecting to scanner");
    DebugLog("Creating Sti");
    // Steps run in order: instance, scanner, then worker with subscription. Each failure releases
    // what was made, and connected turns true only at the end, so Disconnect never meets half a
    // connection.
    if (StiCreateInstanceW(GetModuleHandleW(nullptr), kStiVersion, &stillImage, nullptr) != STI_OK) {
        DebugLog("Failed to create STI Instance");
        // Cleared so that no value from the failed call is kept or released later.
        stillImage = nullptr;
        return false;
    }
    if (!FindScanner()) {
        DebugLog("Failed to create STI Instance");
        DropInterfaces();
        return false;
    }
    DebugLog("Created STI Instance");
    if (!StartEventThread()) {
        DebugLog("Failed to create Varnisk Device");
        DropInterfaces();
        return false;
    }
    DebugLog("Created Varnisk Device");
    connected = true;
    return true;
}

bool KRT9Control::StartEventThread()
{
    if (device == nullptr) {
        DebugLog("pStiDevice not set");
        return false;
    }
    // Manual reset and not signalled at first. Once set, it stays signalled until the worker
    // resets it after a round.
    eventHandle = CreateEventW(nullptr, true, false, kEventName);
    if (eventHandle == nullptr) {
        DebugLog("Create Event Failed");
        return false;
    }
    DWORD threadId = 0;
    threadHandle = CreateThread(nullptr, 0, EventThreadEntry, this, 0, &threadId);
    if (threadHandle == nullptr) {
        // Without a worker nobody would wait for the event: do not subscribe.
        CloseEvent();
        return false;
    }

    STISUBSCRIBE subscription;
    subscription.dwSize = sizeof(STISUBSCRIBE);
    // The device signals eventHandle; no window or message is used.
    subscription.dwFlags = STI_SUBSCRIBE_FLAG_EVENT;
    subscription.dwFilter = 0;
    subscription.hWndNotify = nullptr;
    subscription.hEvent = eventHandle;
    subscription.uiNotificationMessage = 0;
    if (device->Subscribe(&subscription) == STI_OK) {
        DebugLog("Subscribed");
        return true;
    }
    DebugLog("Failed to subscribe");
    // The worker waits on eventHandle, so it is stopped before the event is closed.
    StopWorker();
    CloseEvent();
    return false;
}

DWORD KRT9Control::EventThreadEntry(void* parameter)
{
    static_cast<KRT9Control*>(parameter)->EventThreadLoop();
    return 1;
}

void KRT9Control::EventThreadLoop()
{
    DebugLog("Varnisk Event thread Started\n");
    DebugLog(haltThread ? "IsVarniskEventThreadHalt true" : "IsVarniskEventThreadHalt false");
    while (!haltThread) {
        // A timeout goes round again only to re-check haltThread.
        if (WaitForSingleObject(eventHandle, kEventPollMs) != WAIT_OBJECT_0)
            continue;
        STINOTIFY notify{};
        DebugLog("Event");
        device->LockDevice(kDeviceLockMs);
        // A failed read leaves the zeroed code, logged as an unknown event.
        device->GetLastNotificationData(&notify);
        LogEventKind(notify.guidNotificationCode);
        NotifyObservers();
        // Reset only now: signals that came while the observers ran are
        // covered by this round.
        ResetEvent(eventHandle);
        device->UnLockDevice();
    }
    DebugLog("Varnisk event thread exiting cleanly");
    // Cleared on the way out. Disconnect and StopWorker wait for this exit, so a later worker
    // starts with the flag false.
    haltThread = false;
}

void KRT9Control::LogEventKind(const GUID& code) const
{
    if (!debug)
        return;
    for (const EventKind& kind : kEventKinds) {
        if (kind.code == code) {
            DebugLog(kind.text);
            return;
        }
    }
    // The last eight bytes as one number, in the order the GUID text shows them.
    unsigned long long data4 = 0;
    // Data4 bytes 01 02 ... 08 give 0x0102030405060708.
    for (BYTE byte : code.Data4)
        data4 = (data4 << 8) | byte;
    DebugLog(FormatString("Unknown event Data1 %X Data2 %X Data 3%X Data 4 %llX\n", code.Data1,
                          static_cast<unsigned>(code.Data2), static_cast<unsigned>(code.Data3), data4)
                 .c_str());
}

// Runs on the worker thread with the device locked. An observer that called Disconnect from here
// would wait without end for its own thread.
void KRT9Control::NotifyObservers()
{
    for (SorvantaObserver* observer : observers)
        observer->OnScannerEvent();
}

bool KRT9Control::Disconnect()
{
    // Nothing to release when not connected, so true is returned.
    if (!connected)
        return true;
    DebugLog("Releasing Varnisk pStiDevice\n");

    // The worker sees the flag at its next poll, after any round in progress.
    haltThread = true;
    if (WaitForSingleObject(threadHandle, kStopWaitMs) == WAIT_OBJECT_0) {
        DebugLog("VarniskEventThread Stopped");
    } else {
        DebugLog("VarniskEventThread Stop request timed out");
        WaitForSingleObject(threadHandle, INFINITE);
    }
    CloseHandle(threadHandle);
    threadHandle = nullptr;

    // The worker has ended: nothing uses the device or the event any more.
    device->UnSubscribe();
    CloseEvent();

    // Each interface is released exactly once; references left mean that
    // someone else still holds it, which is reported, but ours is gone.
    ULONG deviceLeft = device->Release();
    device = nullptr;
    if (deviceLeft == 0)
        DebugLog("Released Varnisk StiDevice\n");
    ULONG instanceLeft = stillImage->Release();
    stillImage = nullptr;
    if (instanceLeft == 0)
        DebugLog("Released Still Image\n");
    connected = false;
    // True only when both interfaces reached a count of zero.
    return deviceLeft == 0 && instanceLeft == 0;
}

// Waits without limit; used when a subscription fails right after the worker started.
void KRT9Control::StopWorker()
{
    haltThread = true;
    WaitForSingleObject(threadHandle, INFINITE);
    CloseHandle(threadHandle);
    threadHandle = nullptr;
}

void KRT9Control::CloseEvent()
{
    // There is no null check; each call here follows a successful CreateEventW.
    CloseHandle(eventHandle);
    eventHandle = nullptr;
}

// Releases whichever interfaces exist and nulls them. Used on Connect's failure paths, where no
// worker or event remains.
void KRT9Control::DropInterfaces()
{
    if (device != nullptr) {
        device->Release();
        device = nullptr;
    }
    if (stillImage != nullptr) {
        stillImage->Release();
        stillImage = nullptr;
    }
}

std::string KRT9Control::FormatString(const char* format, ...)
{
    std::vector<char> buffer(100);
    for (;;) {
        va_list args;
        va_start(args, format);
        int needed = std::vsnprintf(buffer.data(), buffer.size(), format, args);
        va_end(args);
        // vsnprintf returns the length needed without the terminator. For 150 characters, the
        // first 100-byte try returns 150, the buffer grows to 151 and the second try fits.
        if (needed >= 0 && static_cast<size_t>(needed) < buffer.size())
            return std::string(buffer.data(), static_cast<size_t>(needed));
        if (needed < 0) {
            // The formatter only says that the text did not fit.
            if (buffer.size() >= (size_t{1} << 20))
                return std::string();
            // Doubling stops at 1 << 20 bytes, past which an empty string is returned.
            buffer.resize(buffer.size() * 2);
        } else {
            buffer.resize(static_cast<size_t>(needed) + 1);
        }
    }
}

} // namespace Telvanic
