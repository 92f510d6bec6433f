#pragma once

// Shared pieces of the Telvanic tests: a fixture that resets the Still Image
// and kernel stand-ins and checks that each test leaves nothing behind,
// observers that log their calls, and helpers for the expected debug output.

#include "KRT9Control.h"
#include "KernelTable.h"
#include "StiService.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace telvanic_test {

// Generous bound for waits on conditions that a working system meets at once.
constexpr std::chrono::seconds kPatience{30};

inline sti::StiService& Service()
{
    return sti::StiService::Instance();
}

inline sti::KernelTable& Kernel()
{
    return sti::KernelTable::Instance();
}

class TelvanicTest : public ::testing::Test {
protected:
    void SetUp() override;
    // Every instance, device, handle, thread and list block is gone.
    void TearDown() override;
};

// Connects, then waits until the worker has started and waited once for an
// event, so that it prints nothing more until an event comes.
bool ConnectSettled(Telvanic::KRT9Control& control);

// Waits until the worker has finished the round it is in (if any) and has
// waited once without an event.
bool WaitUntilWorkerIdle();

// A scanner-kind device with every text of its list entry set.
StiDeviceEntry Device(std::u16string internalName, std::u16string description);

// The debug dump of a device-list entry for entry.
std::string Dump(const StiDeviceEntry& entry);

// Removes each chunk, in the given order, from text: the lines that another
// thread printed. Fails the test when a chunk is missing.
std::string WithoutChunks(std::string text, const std::vector<std::string>& chunks);

// A flag that one thread sets and another waits for.
class Signal {
public:
    void Set();
    bool Wait(std::chrono::milliseconds limit = kPatience);
    bool IsSet();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_set = false;
};

// Calls of observers in the order in which they happened.
class CallLog {
public:
    struct Call {
        int observer;
        bool deviceLocked;
        std::thread::id thread;
    };

    void Record(int observer, bool deviceLocked);
    bool WaitForCalls(size_t count, std::chrono::milliseconds limit = kPatience);
    std::vector<Call> Calls();
    std::vector<int> Observers();

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<Call> m_calls;
};

// Logs its calls with whether the watched device was locked; runs the
// optional action first.
class LoggingObserver : public Telvanic::SorvantaObserver {
public:
    LoggingObserver() = default;
    LoggingObserver(CallLog& log, int id, std::u16string watchedDevice = u"dev-1");

    void Attach(CallLog& log, int id, std::u16string watchedDevice = u"dev-1");
    void SetAction(std::function<void()> action) { m_action = std::move(action); }

    void OnScannerEvent() override;

private:
    CallLog* m_log = nullptr;
    int m_id = 0;
    std::u16string m_watchedDevice;
    std::function<void()> m_action;
};

} // namespace telvanic_test
