/*
 * Exercises the framework's threads, the hand-over of work to the main thread, and its locks and
 * events. Most tests give a TLambdaThread a body that captures the test's locals, start it and
 * join it with WaitFor, which also serves synchronized calls, so plain locals can be read once it
 * returns. Where WaitFor is not what serves the worker, ServeUntil or a message loop does so under
 * a ten second limit. Queued work may outlast the join, so the tests that queue also call
 * CheckSynchronize.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <functional>

#include "framework/tests/HandleCount.h"
#include "framework/Exceptions.h"
#include "framework/Thread.h"

namespace {

// A thread whose Execute is given by the test.
class TLambdaThread : public TThread {
public:
    // The base is built first and suspended, so Execute cannot run before FBody has been moved
    // into place.
    explicit TLambdaThread(std::function<void(TLambdaThread&)> ABody) : TThread(true), FBody(std::move(ABody))
    {
    }
    ~TLambdaThread() override
    {
        // Execute uses FBody, which dies before the base destructor runs.
        if (FreeOnTerminate())
            return;
        // The order counts: the flag comes first so that a body polling Terminated ends once it
        // runs, then the resumes, because WaitFor throws for a started thread that is suspended,
        // then the wait.
        Terminate();
        // Started() keeps a thread that was never started from being set running by its own
        // destructor.
        while (Started() && Suspended())
            Resume();
        try {
            WaitFor();
        } catch (const EThread&) {
            // never started: nothing runs that could use FBody
        }
    }
    using TThread::SetReturnValue;
    using TThread::Synchronize;

protected:
    void Execute() override { FBody(*this); }

private:
    std::function<void(TLambdaThread&)> FBody;
};

// Runs the main thread's side until Done or the guard ends; only a broken hand-over makes the loop reach it.
void ServeUntil(const std::atomic<bool>& Done)
{
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 0x20, 32 ms.
    DWORD start = GetTickCount();
    while (!Done.load() && GetTickCount() - start < 10000)
        CheckSynchronize(10);
}

} // namespace

TEST(Thread, StartsSuspendedAndReturnsItsValueThroughWaitFor)
{
    // Atomic because the main thread reads it while the worker could be writing it.
    std::atomic<bool> ran{false};
    TLambdaThread thread([&](TLambdaThread& t) {
        ran = true;
        t.SetReturnValue(42);
    });
    EXPECT_TRUE(thread.Suspended());
    EXPECT_NE(thread.Handle(), nullptr);
    EXPECT_NE(thread.ThreadID(), 0u);
    // Gives a thread that wrongly runs at once the time to show itself; without the pause the next
    // check could pass too early.
    Sleep(20);
    EXPECT_FALSE(ran.load());
    thread.Start();
    EXPECT_EQ(thread.WaitFor(), 42);
    EXPECT_TRUE(ran.load());
    EXPECT_TRUE(thread.Finished());
    // A thread runs once: a second Start throws, even after it has finished.
    EXPECT_THROW(thread.Start(), EThread);
}

TEST(Thread, TerminateIsSeenByExecute)
{
    // Waiting for this event means Execute is already running when Terminate sets the flag.
    TSimpleEvent started;
    TLambdaThread thread([&](TLambdaThread& t) {
        started.SetEvent();
        while (!t.Terminated())
            Sleep(1);
        // Reached only after the loop has seen the flag, so a result of 1 from WaitFor shows how
        // the body ended.
        t.SetReturnValue(1);
    });
    thread.Start();
    ASSERT_EQ(started.WaitFor(5000), wrSignaled);
    thread.Terminate();
    EXPECT_TRUE(thread.Terminated());
    EXPECT_EQ(thread.WaitFor(), 1);
}

TEST(Thread, SynchronizeRunsOnTheMainThreadAndWaitsForIt)
{
    DWORD ranOn = 0;
    int value = 0;
    TLambdaThread thread([&](TLambdaThread& t) {
        t.Synchronize([&] {
            ranOn = GetCurrentThreadId();
            value = 7;
        });
        // The worker continues only after the main thread ran the method.
        t.SetReturnValue(value);
    });
    thread.Start();
    EXPECT_EQ(thread.WaitFor(), 7); // the wait itself serves the hand-over: no deadlock
    EXPECT_EQ(ranOn, GetCurrentThreadId());
    EXPECT_EQ(ranOn, MainThreadID);
}

TEST(Thread, SynchronizeIsServedByTheMessageLoopAndByCheckSynchronize)
{
    std::atomic<int> served{0};
    // The main thread adds 1 and any other thread 100, so the total tells both how often and where
    // the method ran: 2 at the end means twice on the main thread, 101 would mean once on each.
    auto body = [&](TLambdaThread& t) {
        t.Synchronize([&] { served += GetCurrentThreadId() == MainThreadID ? 1 : 100; });
    };

    // Through an ordinary message loop, as a GUI program serves it.
    TLambdaThread first(body);
    first.Start();
    DWORD start = GetTickCount();
    while (!first.Finished() && GetTickCount() - start < 10000) {
        // Returns after 10 ms even without a message, so Finished and the time limit are looked at
        // again. Nothing in this loop calls CheckSynchronize; dispatching messages has to be
        // enough.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    }
    EXPECT_EQ(served.load(), 1);

    // Through CheckSynchronize alone, as an idle handler serves it.
    std::atomic<bool> done{false};
    // done is set after Synchronize has returned, so served already holds the second call when
    // ServeUntil stops.
    TLambdaThread second([&](TLambdaThread& t) {
        body(t);
        done = true;
    });
    second.Start();
    ServeUntil(done);
    EXPECT_EQ(served.load(), 2);
}

TEST(Thread, SynchronizeOnTheMainThreadRunsAtOnce)
{
    bool ran = false;
    TThread::Synchronize(nullptr, [&] { ran = true; });
    EXPECT_TRUE(ran);
    // False means nothing was left in the queue: the method ran inside the call and was not also
    // queued.
    EXPECT_FALSE(CheckSynchronize());
}

TEST(Thread, ExceptionOfSynchronizedMethodReachesTheWorker)
{
    String caught;
    TLambdaThread thread([&](TLambdaThread& t) {
        try {
            t.Synchronize([] { throw EConvertError(L"bad"); });
        } catch (const EConvertError& e) {
            caught = e.Message;
        }
    });
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(caught, L"bad");
    // The body caught the exception itself, so none is left to be kept as fatal.
    EXPECT_FALSE(thread.FatalException());
}

TEST(Thread, QueueDoesNotWaitAndRunsInOrderOnTheMainThread)
{
    std::vector<int> order;
    std::atomic<bool> queued{false};
    TLambdaThread thread([&](TLambdaThread& t) {
        // i is captured by value because the call may run after the loop has moved on. A call on
        // the wrong thread would push the negative number.
        for (int i = 1; i <= 3; ++i)
            TThread::Queue(&t,
                           [&order, i] { order.push_back(GetCurrentThreadId() == MainThreadID ? i : -i); });
        queued = true;
    });
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(queued.load());
    // Runs whatever the worker queued that WaitFor has not already served.
    CheckSynchronize();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(Thread, QueuedWorkOfADestroyedThreadIsDropped)
{
    bool ran = false;
    {
        TLambdaThread thread([&](TLambdaThread& t) { TThread::Queue(&t, [&] { ran = true; }); });
        thread.Start();
        HANDLE h = thread.Handle();
        WaitForSingleObject(h, 10000); // plain wait: the queued work stays pending
    }
    // Would run the lambda if its entry had outlived the thread object; ran is declared outside
    // the block so that it can still be read.
    CheckSynchronize();
    EXPECT_FALSE(ran);
}

TEST(Thread, ExceptionInExecuteIsKeptAsFatalException)
{
    TLambdaThread thread([](TLambdaThread&) { throw EConvertError(L"broken"); });
    thread.Start();
    thread.WaitFor();
    ASSERT_TRUE(thread.FatalException());
    try {
        // An exception_ptr cannot be inspected directly, so it is thrown again; a type other than
        // EConvertError would pass the handler and fail the test.
        std::rethrow_exception(thread.FatalException());
    } catch (const EConvertError& e) {
        EXPECT_EQ(e.Message, L"broken");
    }
}

TEST(Thread, OnTerminateRunsOnTheMainThreadAfterExecute)
{
    DWORD ranOn = 0;
    TObject* sender = nullptr;
    bool finishedSeen = false;
    TLambdaThread thread([](TLambdaThread&) {});
    // Sets plain locals, which works because the handler runs on the main thread during WaitFor.
    // Finished must already be true by then.
    thread.OnTerminate = [&](TObject* Sender) {
        ranOn = GetCurrentThreadId();
        sender = Sender;
        finishedSeen = thread.Finished();
    };
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(ranOn, MainThreadID);
    EXPECT_EQ(sender, &thread);
    EXPECT_TRUE(finishedSeen);
}

namespace {
std::atomic<int> LiveCounted{0};

// Counts its live objects, so a test can see the deletion without touching a pointer that may be
// dead.
class TCountedThread : public TThread {
public:
    TCountedThread() : TThread(true) { ++LiveCounted; }
    ~TCountedThread() override { --LiveCounted; }

protected:
    void Execute() override {}
};
} // namespace

TEST(Thread, FreeOnTerminateDeletesTheObjectAfterOnTerminate)
{
    std::atomic<bool> terminated{false};
    auto* thread = new TCountedThread;
    EXPECT_EQ(LiveCounted.load(), 1);
    thread->SetFreeOnTerminate(true);
    thread->OnTerminate = [&](TObject*) { terminated = true; };
    // Checked before Start, while the pointer is certain to be valid.
    EXPECT_THROW(thread->WaitFor(), EThread);
    // From here on the object may be deleted at any moment, so only terminated and LiveCounted are
    // read.
    thread->Start();
    ServeUntil(terminated);
    EXPECT_TRUE(terminated.load());
    DWORD start = GetTickCount();
    // OnTerminate runs before the destructor, so the count can still be 1 when terminated is seen;
    // hence the polling.
    while (LiveCounted.load() != 0 && GetTickCount() - start < 10000)
        Sleep(1);
    EXPECT_EQ(LiveCounted.load(), 0);
}

TEST(Thread, DestroyingAThreadThatNeverRanDoesNotRunIt)
{
    bool ran = false, terminated = false;
    {
        TLambdaThread thread([&](TLambdaThread&) { ran = true; });
        thread.OnTerminate = [&](TObject*) { terminated = true; };
        // Waiting for a thread that was never started throws instead of blocking for ever; the
        // destructor of TLambdaThread relies on this too.
        EXPECT_THROW(thread.WaitFor(), EThread);
    }
    EXPECT_FALSE(ran);
    EXPECT_FALSE(terminated);
}

TEST(Thread, CreateAndDestroyCyclesLeakNoHandles)
{
    auto cycle = [] {
        TLambdaThread started([&](TLambdaThread& t) { t.Synchronize([] {}); });
        started.OnTerminate = [](TObject*) {};
        started.Start();
        started.WaitFor();
        // Destroyed without a start, so the handles of that path are counted as well.
        TLambdaThread never([](TLambdaThread&) {});
        TEvent event;
        TCriticalSection section;
    };
    cycle(); // first use creates the unit's lasting objects
    CheckSynchronize();
    int before = ProcessHandleCount();
    for (int i = 0; i < 50; ++i)
        cycle();
    CheckSynchronize();
    // One handle lost per cycle would add 50, far beyond the slack of 5.
    EXPECT_LE(ProcessHandleCount(), before + 5);
}

TEST(Thread, SuspendPausesAndResumeContinues)
{
    std::atomic<long> counter{0};
    TLambdaThread thread([&](TLambdaThread& t) {
        while (!t.Terminated())
            ++counter;
    });
    thread.SetPriority(tpLower);
    EXPECT_EQ(thread.Priority(), tpLower);
    thread.Start();
    DWORD start = GetTickCount();
    // Waits for the first count, so that Suspend hits a loop that is running.
    while (counter.load() == 0 && GetTickCount() - start < 10000)
        Sleep(1);
    thread.Suspend();
    EXPECT_TRUE(thread.Suspended());
    // The worker may still run for a moment after Suspend returns, so the count is read after a
    // short pause and must then hold still for 20 ms.
    Sleep(5);
    long paused = counter.load();
    Sleep(20);
    EXPECT_EQ(counter.load(), paused);
    thread.Resume();
    EXPECT_FALSE(thread.Suspended());
    start = GetTickCount();
    while (counter.load() == paused && GetTickCount() - start < 10000)
        Sleep(1);
    EXPECT_NE(counter.load(), paused);
    thread.Suspend();
    EXPECT_THROW(thread.WaitFor(), EThread); // it would never end
    // Must come before Terminate and WaitFor: a suspended loop cannot see the flag, and WaitFor
    // would throw.
    thread.Resume();
    thread.Terminate();
    thread.WaitFor();
}

namespace {
// Answers WM_USER + 7 with the id of the thread it runs on, so the sender learns who served the
// message.
LRESULT CALLBACK CountingWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_USER + 7)
        return LRESULT(GetCurrentThreadId());
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}
} // namespace

TEST(Thread, WaitForOnTheMainThreadAnswersMessagesSentByTheWorker)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = CountingWindowProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ZvThreadTestWindow";
    RegisterClassW(&wc);
    // Created on the main thread, which therefore has to answer every message sent to this window.
    HWND window = CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  wc.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    DWORD answeredOn = 0;
    TLambdaThread thread(
        [&](TLambdaThread&) { answeredOn = DWORD(SendMessageW(window, WM_USER + 7, 0, 0)); });
    thread.Start();
    thread.WaitFor(); // a plain wait would never return: the worker blocks until the main thread answers
    EXPECT_EQ(answeredOn, MainThreadID);
    DestroyWindow(window);
}

TEST(Thread, CheckSynchronizeRefusesOtherThreads)
{
    bool refused = false;
    TLambdaThread thread([&](TLambdaThread&) {
        try {
            CheckSynchronize();
        } catch (const EThread&) {
            refused = true;
        }
    });
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(refused);
}

TEST(Thread, WakeMainThreadIsCalledOnHandOver)
{
    std::atomic<int> wakes{0};
    WakeMainThread = [&] { ++wakes; };
    TLambdaThread thread([](TLambdaThread& t) { TThread::Queue(&t, [] {}); });
    thread.Start();
    thread.WaitFor();
    // Cleared only after the worker has ended, and before wakes goes out of scope, since the
    // handler refers to it.
    WakeMainThread = nullptr;
    CheckSynchronize();
    EXPECT_EQ(wakes.load(), 1);
}

// --- locks and events -------------------------------------------------------------------------------------

TEST(CriticalSection, ExcludesOtherThreadsAndIsReentrant)
{
    TCriticalSection section;
    {
        TCriticalSectionGuard outer(section);
        EXPECT_TRUE(section.TryEnter()); // the owner may enter again
        // Matches the inner TryEnter. Without it the section would stay owned after the guard
        // ends, and the second thread below would be refused.
        section.Leave();
        // Starts as true, so a worker that never ran would fail the check; the later one starts as
        // false for the same reason.
        bool otherGot = true;
        TLambdaThread thread([&](TLambdaThread&) {
            otherGot = section.TryEnter();
            if (otherGot)
                section.Leave();
        });
        thread.Start();
        thread.WaitFor();
        EXPECT_FALSE(otherGot);
    }
    bool otherGot = false;
    TLambdaThread thread([&](TLambdaThread&) {
        otherGot = section.TryEnter();
        if (otherGot)
            section.Leave();
    });
    thread.Start();
    thread.WaitFor();
    EXPECT_TRUE(otherGot);
}

TEST(Event, ManualAndAutoResetWaits)
{
    TSimpleEvent manual;
    EXPECT_EQ(manual.WaitFor(0), wrTimeout);
    manual.SetEvent();
    EXPECT_EQ(manual.WaitFor(0), wrSignaled);
    EXPECT_EQ(manual.WaitFor(0), wrSignaled); // stays set
    manual.ResetEvent();
    EXPECT_EQ(manual.WaitFor(0), wrTimeout);

    // The first argument turns manual reset off and the second starts the event signaled, so the
    // first wait succeeds without a SetEvent.
    TEvent automatic(false, true);
    EXPECT_EQ(automatic.WaitFor(0), wrSignaled);
    EXPECT_EQ(automatic.WaitFor(0), wrTimeout); // consumed by the first wait

    TSimpleEvent fromWorker;
    TLambdaThread thread([&](TLambdaThread&) { fromWorker.SetEvent(); });
    thread.Start();
    EXPECT_EQ(fromWorker.WaitFor(10000), wrSignaled);
    thread.WaitFor();
}
