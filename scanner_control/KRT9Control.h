#pragma once

#include "Sti.h"
#include "SorvantaObserver.h"
#include "TelvanicExport.h"

#include <atomic>
#include <set>
#include <string>

namespace Telvanic {

// Finds the "KRT9 Plus" or "KRT9PlusG" scanner among the Still Image devices,
// opens it, subscribes to its events and calls every registered observer,
// from a worker thread, once per event. Diagnostics go to standard output
// while debug is on.
//
// All members are called from the host's thread. Observers are added and
// removed only while disconnected; an observer must not disconnect or
// destroy the control.
class KRT9Control {
public:
    TELVANIC_API KRT9Control();
    // Disconnects, then forgets the observers.
    TELVANIC_API ~KRT9Control();

    KRT9Control(const KRT9Control&) = delete;
    KRT9Control& operator=(const KRT9Control&) = delete;

    // True when connected, also when it already was. A failed attempt keeps
    // nothing: no instance, device, event or worker.
    TELVANIC_API bool Connect();
    // Stops the worker, then unsubscribes and releases the device and the
    // instance. False when a release left references held elsewhere; the
    // control is disconnected all the same.
    TELVANIC_API bool Disconnect();
    TELVANIC_API bool IsConnected();

    TELVANIC_API bool IsDebug();
    TELVANIC_API void SetDebug(bool debug);

    // Whether one of the two scanner models is in the device list, connected
    // or not.
    TELVANIC_API bool IsSorvantaPluggedIn();
    // Switches the platform's hardware-event notifications of the opened
    // scanner; false when not connected or when the switch fails.
    TELVANIC_API bool SetHardwareAppLaunch(bool enable);

    TELVANIC_API void AddObserver(SorvantaObserver* observer);
    TELVANIC_API void RemoveObserver(SorvantaObserver* observer);

private:
    // Own copies of the texts of deviceInfo, whose list block is freed.
    struct DeviceTexts {
        std::u16string vendor;
        std::u16string description;
        std::u16string portName;
        std::u16string propProvider;
        std::u16string localName;
    };

    void DebugLog(const char* message) const;
    bool IsWantedScanner(const STI_DEVICE_INFORMATIONW& entry) const;
    // The first wanted entry of a device list, or null; dumps each entry
    // before testing it when dump is set.
    const STI_DEVICE_INFORMATIONW* FindWanted(void* list, DWORD count, bool dump) const;
    bool FindScanner();
    bool MakeDevice(const STI_DEVICE_INFORMATIONW& entry);
    void KeepDeviceInfo(const STI_DEVICE_INFORMATIONW& entry);
    void PrintDeviceInfo(const STI_DEVICE_INFORMATIONW& entry) const;
    static const char* StiErrorName(HRESULT code);

    bool StartEventThread();
    static DWORD EventThreadEntry(void* parameter);
    void EventThreadLoop();
    void LogEventKind(const GUID& code) const;
    void NotifyObservers();
    // Sets the stop flag and waits, without limit, until the worker has ended.
    void StopWorker();
    void CloseEvent();
    // Releases whatever interfaces a failed connection attempt holds.
    void DropInterfaces();
    static std::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));

    std::u16string oldScannerName;
    std::u16string newScannerName;
    std::atomic<bool> debug;
    bool connected;
    IStillImageW* stillImage;
    IStiDevice* device;
    STI_DEVICE_INFORMATIONW deviceInfo;
    DeviceTexts deviceTexts;
    HANDLE eventHandle;
    HANDLE threadHandle;
    std::atomic<bool> haltThread;
    std::set<SorvantaObserver*> observers;
};

} // namespace Telvanic
