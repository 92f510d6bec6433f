/*
 * Implements the shared test helpers. The fixture resets both singletons before and after each
 * test and fails a test that leaves instances, devices, handles, threads or list blocks alive.
 * ConnectSettled and WaitUntilWorkerIdle detect that the worker has blocked by watching the
 * kernel's count of timed-out waits. Device and Dump build list entries and the debug text
 * expected for them. Signal and CallLog are mutex-guarded records that other threads write and
 * tests wait on with a time limit.
 */
#include "TelvanicTestSupport.h"

namespace telvanic_test {

namespace {

// Converts UTF-16 to UTF-8; a high surrogate followed by another unit is combined into one code
// point, e.g. D800 DC00 gives 0x10000 and four bytes, while a high surrogate in last position is
// written as a three-byte sequence.
std::string Utf8(const std::u16string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

} // namespace

void TelvanicTest::SetUp()
{
    // Resetting first keeps results, devices and faults set by an earlier test from leaking in.
    Service().Reset();
    Kernel().ResetFaults();
}

void TelvanicTest::TearDown()
{
    // Checks run before the reset, so leaks are reported against the test that made them.
    EXPECT_EQ(Service().LiveInstances(), 0);
    EXPECT_EQ(Service().LiveDevices(), 0);
    EXPECT_EQ(Kernel().OpenHandles(), 0u);
    EXPECT_EQ(Kernel().RunningThreads(), 0);
    EXPECT_EQ(Kernel().LocalBlocks(), 0u);
    Service().Reset();
    Kernel().ResetFaults();
}

bool ConnectSettled(Telvanic::KRT9Control& control)
{
    uint64_t before = Kernel().TimedOutWaits();
    // Connect must succeed first; the wait then needs one timed-out wait more than before, that
    // is, the worker has entered its loop and blocked once.
    return control.Connect() && Kernel().WaitForTimedOutWaits(before + 1, kPatience);
}

bool WaitUntilWorkerIdle()
{
    // The baseline is taken now, so a worker in the middle of a round must finish it and time out
    // once more.
    return Kernel().WaitForTimedOutWaits(Kernel().TimedOutWaits() + 1, kPatience);
}

StiDeviceEntry Device(std::u16string internalName, std::u16string description)
{
    StiDeviceEntry entry;
    entry.internalName = std::move(internalName);
    entry.vendor = u"Sorvanta";
    entry.description = std::move(description);
    entry.portName = u"USB001";
    entry.propProvider = u"sti.dll";
    entry.localName = u"Scanner";
    return entry;
}

std::string Dump(const StiDeviceEntry& entry)
{
    // The rule is 51 dashes, and the type is printed as its number.
    const std::string rule(51, '-');
    return rule + "\n" + "type : " + std::to_string(entry.type) + "\n" +
           "vendor : " + Utf8(entry.vendor) + "\n" + "device : " + Utf8(entry.description) + "\n" +
           "portname : " + Utf8(entry.portName) + "\n" + "PropProvider : " + Utf8(entry.propProvider) +
           "\n" + "LocalName : " + Utf8(entry.localName) + "\n" +
           "InternalName : " + Utf8(entry.internalName) + "\n" + rule + "\n";
}

// Each search starts where the previous chunk was removed, so chunks must appear in order; a
// missing chunk is reported and skipped, leaving the search position unchanged.
std::string WithoutChunks(std::string text, const std::vector<std::string>& chunks)
{
    size_t from = 0;
    for (const std::string& chunk : chunks) {
        size_t at = text.find(chunk, from);
        if (at == std::string::npos) {
            ADD_FAILURE() << "missing in order: \"" << chunk << "\" in\n" << text;
            continue;
        }
        text.erase(at, chunk.size());
        from = at;
    }
    return text;
}

void Signal::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_set = true;
    }
    // Notifying after the lock is released is enough because waiters recheck the flag, so a Set
    // before Wait is not lost.
    m_changed.notify_all();
}

bool Signal::Wait(std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    // Returns false if the limit passes while the flag is still unset.
    return m_changed.wait_for(lock, limit, [this] { return m_set; });
}

bool Signal::IsSet()
{
    std::lock_guard lock(m_mutex);
    return m_set;
}

void CallLog::Record(int observer, bool deviceLocked)
{
    {
        std::lock_guard lock(m_mutex);
        // The calling thread is kept with each call so tests can tell which thread ran the
        // observer.
        m_calls.push_back({observer, deviceLocked, std::this_thread::get_id()});
    }
    m_changed.notify_all();
}

bool CallLog::WaitForCalls(size_t count, std::chrono::milliseconds limit)
{
    std::unique_lock lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_calls.size() >= count; });
}

std::vector<CallLog::Call> CallLog::Calls()
{
    std::lock_guard lock(m_mutex);
    return m_calls;
}

std::vector<int> CallLog::Observers()
{
    std::vector<int> ids;
    // Calls copies the list under the lock, so ids are taken from a snapshot.
    for (const Call& call : Calls())
        ids.push_back(call.observer);
    return ids;
}

LoggingObserver::LoggingObserver(CallLog& log, int id, std::u16string watchedDevice)
{
    Attach(log, id, std::move(watchedDevice));
}

void LoggingObserver::Attach(CallLog& log, int id, std::u16string watchedDevice)
{
    m_log = &log;
    m_id = id;
    m_watchedDevice = std::move(watchedDevice);
}

void LoggingObserver::OnScannerEvent()
{
    // The action runs before recording, so the lock state is read after it; m_log must have been
    // set by the constructor or Attach.
    if (m_action)
        m_action();
    m_log->Record(m_id, Service().IsLocked(m_watchedDevice));
}

} // namespace telvanic_test
