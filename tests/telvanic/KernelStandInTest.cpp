// The kernel stand-in: named events, reset kinds, waits, threads, handles
// and local blocks behave as the scanner control relies on.

#include "TelvanicTestSupport.h"

#include "WinKernel.h"

namespace telvanic_test {
namespace {

using KernelStandIn = TelvanicTest;

// Two creations under one name give distinct handles to one shared event: setting it through one
// is seen through the other, and the name lives until both handles are closed.
TEST_F(KernelStandIn, OneNameMapsToOneEventUntilItsLastHandleCloses)
{
    HANDLE first = CreateEventW(nullptr, true, false, u"Shared");
    HANDLE second = CreateEventW(nullptr, true, false, u"Shared");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_TRUE(Kernel().NamedEventExists(u"Shared"));

    ASSERT_TRUE(SetEvent(first));
    // The event is manual-reset, so this zero-timeout wait leaves it signalled; only the reset
    // through the second handle makes the first read unsignalled.
    EXPECT_EQ(WaitForSingleObject(second, 0), WAIT_OBJECT_0);
    ASSERT_TRUE(ResetEvent(second));
    EXPECT_EQ(WaitForSingleObject(first, 0), WAIT_TIMEOUT);

    // Closed while signalled: a later creation under the name is a fresh,
    // unsignalled event.
    ASSERT_TRUE(SetEvent(first));
    EXPECT_TRUE(CloseHandle(first));
    EXPECT_TRUE(Kernel().NamedEventExists(u"Shared"));
    EXPECT_TRUE(CloseHandle(second));
    // The name disappears only when its last handle closes.
    EXPECT_FALSE(Kernel().NamedEventExists(u"Shared"));

    HANDLE fresh = CreateEventW(nullptr, true, false, u"Shared");
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(fresh));
}

// Events created without a name never share state.
TEST_F(KernelStandIn, UnnamedEventsAreDistinct)
{
    HANDLE a = CreateEventW(nullptr, true, false, nullptr);
    HANDLE b = CreateEventW(nullptr, true, false, nullptr);
    ASSERT_TRUE(SetEvent(a));
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(a));
    EXPECT_TRUE(CloseHandle(b));
}

// With zero-timeout waits, the manual-reset event stays signalled across waits, while the
// auto-reset one is cleared by its first successful wait.
TEST_F(KernelStandIn, ResetKinds)
{
    HANDLE manual = CreateEventW(nullptr, true, true, nullptr);
    HANDLE automatic = CreateEventW(nullptr, false, true, nullptr);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(automatic, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(manual));
    EXPECT_TRUE(CloseHandle(automatic));
}

// A wait that ends in WAIT_TIMEOUT raises the counter by one; ConnectSettled and
// WaitUntilWorkerIdle rely on this to see the worker block.
TEST_F(KernelStandIn, TimedOutWaitsAreCounted)
{
    HANDLE event = CreateEventW(nullptr, true, false, nullptr);
    uint64_t before = Kernel().TimedOutWaits();
    EXPECT_EQ(WaitForSingleObject(event, 1), WAIT_TIMEOUT);
    EXPECT_EQ(Kernel().TimedOutWaits(), before + 1);
    EXPECT_TRUE(Kernel().WaitForTimedOutWaits(before + 1, kPatience));
    EXPECT_TRUE(CloseHandle(event));
}

// After closing, every call on the handle fails: a second close and SetEvent/ResetEvent return
// false and waits return WAIT_FAILED; a null handle fails the same way.
TEST_F(KernelStandIn, ClosedHandlesFail)
{
    HANDLE event = CreateEventW(nullptr, true, true, nullptr);
    EXPECT_TRUE(CloseHandle(event));
    EXPECT_FALSE(CloseHandle(event));
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_FAILED);
    EXPECT_FALSE(SetEvent(event));
    EXPECT_FALSE(ResetEvent(event));
    EXPECT_EQ(WaitForSingleObject(nullptr, 0), WAIT_FAILED);
}

struct ThreadContext {
    HANDLE go;
    Signal started;
};

// Thread body: reports that it is running, then blocks until the go event is set; its exit code 7
// is not checked.
DWORD WaitForGo(void* parameter)
{
    auto* context = static_cast<ThreadContext*>(parameter);
    context->started.Set();
    WaitForSingleObject(context->go, INFINITE);
    return 7;
}

// The thread handle stays unsignalled while the thread runs and becomes signalled when it returns,
// after which RunningThreads drops to zero.
TEST_F(KernelStandIn, ThreadHandleIsSignalledWhenTheThreadHasEnded)
{
    ThreadContext context{CreateEventW(nullptr, true, false, nullptr), {}};
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, WaitForGo, &context, 0, &id);
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(id, 0u);
    // Waiting for started first ensures the thread has really begun before RunningThreads is read.
    ASSERT_TRUE(context.started.Wait());
    EXPECT_EQ(Kernel().RunningThreads(), 1);
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);

    ASSERT_TRUE(SetEvent(context.go));
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(Kernel().RunningThreads(), 0);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_TRUE(CloseHandle(context.go));
}

// A failing creation returns null and leaves nothing behind: no named event is registered and the
// thread routine never runs; ResetFaults restores normal creation.
TEST_F(KernelStandIn, FailingCallsReturnNull)
{
    Kernel().SetFailing(sti::KernelCall::CreateEvent, true);
    EXPECT_EQ(CreateEventW(nullptr, true, false, u"MorvexRA"), nullptr);
    EXPECT_FALSE(Kernel().NamedEventExists(u"MorvexRA"));

    ThreadContext context{nullptr, {}};
    Kernel().SetFailing(sti::KernelCall::CreateThread, true);
    EXPECT_EQ(CreateThread(nullptr, 0, WaitForGo, &context, 0, nullptr), nullptr);
    EXPECT_EQ(Kernel().RunningThreads(), 0);
    EXPECT_FALSE(context.started.IsSet());

    Kernel().ResetFaults();
    HANDLE event = CreateEventW(nullptr, true, false, u"MorvexRA");
    EXPECT_NE(event, nullptr);
    EXPECT_TRUE(CloseHandle(event));
}

TEST_F(KernelStandIn, LocalBlocks)
{
    // LMEM_ZEROINIT zeroes the block, checked at its last byte; LocalFree returns null on success
    // and for null, but returns its argument for a pointer that LocalAlloc did not give.
    HLOCAL block = LocalAlloc(LMEM_ZEROINIT, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[15], 0);
    EXPECT_EQ(Kernel().LocalBlocks(), 1u);
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(Kernel().LocalBlocks(), 0u);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
    int notABlock = 0;
    EXPECT_EQ(LocalFree(&notABlock), &notABlock);
}

} // namespace
} // namespace telvanic_test
