/*
 * Runs the wrappers for waitable system objects against real events, mutexes and threads. A wait
 * goes out through a wrapper, and its raw answer comes back as a TJclWaitResult, which the first
 * test checks value by value. The mutex tests move between threads because Windows ties ownership
 * to a thread, so contention and abandonment cannot be shown on one thread alone. The last test
 * uses a section object whose COM reference is also its lock.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <thread>

#include "util/SharedMemory.h"
#include "util/SyncObjects.h"

namespace {

// Process id and tick count keep the names of separate runs apart. Two calls with the same Base in
// one tick would give the same name, so each test passes a Base of its own.
String UniqueName(const wchar_t* Base)
{
    return String(Base) + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
           std::to_wstring(GetTickCount64());
}

// Runs Work on a thread of its own and waits for it to end.
template <class F> void OnOtherThread(F Work)
{
    // Joining before the return keeps the caller's by-reference captures valid, and it means a
    // mutex the thread still owns is already abandoned when the caller goes on.
    std::thread thread(Work);
    thread.join();
}

// Flag carries the address of a bool, which must outlive the queued call.
void CALLBACK MarkCalled(ULONG_PTR Flag)
{
    *reinterpret_cast<bool*>(Flag) = true;
}

} // namespace

TEST(JclWaitResult, MapsEveryAnswerOfTheWaitFunctions)
{
    // WAIT_OBJECT_0 + 1 would mean the second object of a multiple wait. A wait on one object has
    // no such answer, so it must count as an error.
    const struct {
        DWORD Answer;
        TJclWaitResult Expected;
    } cases[] = {
        {WAIT_OBJECT_0, TJclWaitResult::wrSignaled},
        {WAIT_ABANDONED, TJclWaitResult::wrAbandoned},
        {WAIT_IO_COMPLETION, TJclWaitResult::wrIoCompletion},
        {WAIT_TIMEOUT, TJclWaitResult::wrTimeout},
        {WAIT_FAILED, TJclWaitResult::wrError},
        {WAIT_OBJECT_0 + 1, TJclWaitResult::wrError},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MapWaitResult(c.Answer), c.Expected) << c.Answer;
}

TEST(JclDispatcherObject, WaitsOnAnAttachedHandle)
{
    // A manual-reset event stays signaled after a successful wait. With an auto-reset event the
    // first wait would consume the signal and WaitForever would hang.
    auto event = TJclDispatcherObject::Attach(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    EXPECT_TRUE(event->Existed());
    EXPECT_EQ(event->Name(), L"");
    EXPECT_EQ(event->WaitFor(0), TJclWaitResult::wrTimeout);
    SetEvent(event->Handle());
    EXPECT_EQ(event->WaitFor(0), TJclWaitResult::wrSignaled);
    EXPECT_EQ(event->WaitForever(), TJclWaitResult::wrSignaled);

    auto broken = TJclDispatcherObject::Attach(nullptr);
    EXPECT_EQ(broken->WaitFor(0), TJclWaitResult::wrError);
}

TEST(JclDispatcherObject, AlertableWaitReportsAQueuedCall)
{
    auto event = TJclDispatcherObject::Attach(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    bool called = false;
    // A call queued to the own thread runs only once that thread waits alertably. The event is
    // never set, so the queued call alone can end the infinite wait.
    QueueUserAPC(&MarkCalled, GetCurrentThread(), ULONG_PTR(&called));
    EXPECT_EQ(event->WaitAlertable(INFINITE), TJclWaitResult::wrIoCompletion);
    EXPECT_TRUE(called);
}

TEST(JclDispatcherObject, SignalAndWaitSignalsTheOtherObject)
{
    auto other = TJclDispatcherObject::Attach(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    // Created signaled, so the wait ends even with a timeout of 0, while the other event can only
    // have been set by SignalAndWait.
    auto self = TJclDispatcherObject::Attach(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    EXPECT_EQ(self->SignalAndWait(*other, 0, false), TJclWaitResult::wrSignaled);
    EXPECT_EQ(other->WaitFor(0), TJclWaitResult::wrSignaled);
}

TEST(JclMutex, SecondHandleByNameSeesTheSameMutex)
{
    String name = UniqueName(L"ZvUtilMutex");
    TJclMutex first(nullptr, false, name);
    EXPECT_FALSE(first.Existed());
    EXPECT_EQ(first.Name(), name);
    TJclMutex second(nullptr, false, name);
    EXPECT_TRUE(second.Existed());
    auto opened = TJclMutex::Open(SYNCHRONIZE | MUTEX_MODIFY_STATE, false, name);
    EXPECT_TRUE(opened->Existed());

    ASSERT_TRUE(first.Acquire(0));
    bool acquiredElsewhere = true;
    // Another thread has to try, because a mutex lets its owner acquire it again.
    OnOtherThread([&] { acquiredElsewhere = opened->Acquire(0); });
    EXPECT_FALSE(acquiredElsewhere);
    EXPECT_TRUE(first.Release());
    OnOtherThread([&] {
        acquiredElsewhere = opened->Acquire(0);
        if (acquiredElsewhere)
            opened->Release();
    });
    EXPECT_TRUE(acquiredElsewhere);
    // Releasing a mutex this thread does not own is refused.
    EXPECT_FALSE(second.Release());
}

TEST(JclMutex, MutexLeftByAnEndedThreadIsAcquiredAndMustBeReleased)
{
    TJclMutex mutex(nullptr, false, UniqueName(L"ZvUtilAbandoned"));
    OnOtherThread([&] { ASSERT_TRUE(mutex.Acquire(0)); }); // the thread ends still owning it
    // An abandoned wait still hands over ownership, hence the Release that follows. Acquire
    // reports the same case as plain success.
    EXPECT_EQ(mutex.WaitFor(0), TJclWaitResult::wrAbandoned);
    EXPECT_TRUE(mutex.Release());
    OnOtherThread([&] { ASSERT_TRUE(mutex.Acquire(0)); });
    EXPECT_TRUE(mutex.Acquire(0));
    EXPECT_TRUE(mutex.Release());
}

TEST(JclMutex, FailuresRaiseWithTheSystemError)
{
    try {
        TJclMutex::Open(SYNCHRONIZE, false, UniqueName(L"ZvUtilNoSuchMutex"));
        FAIL() << "opened a mutex that does not exist";
    } catch (const EJclMutexError& e) {
        EXPECT_EQ(e.LastError(), DWORD(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(e.Message.rfind(L"Win32 error: ", 0), 0u);
        // The 22 characters are the line break (2) and "Failed to open mutex" (20).
        EXPECT_EQ(e.Message.substr(e.Message.size() - 22), L"\r\nFailed to open mutex");
    }
    // A mutex cannot take the name of an existing object of another kind.
    String name = UniqueName(L"ZvUtilEventName");
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, name.c_str());
    ASSERT_NE(event, nullptr);
    try {
        TJclMutex mutex(nullptr, false, name);
        // FAIL would return at once and leave the event handle open; ADD_FAILURE lets the test
        // reach CloseHandle.
        ADD_FAILURE() << "created a mutex over an event's name";
    } catch (const EJclMutexError& e) {
        EXPECT_EQ(e.LastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_NE(e.Message.find(L"Failed to create mutex"), String::npos);
    }
    CloseHandle(event);
}

TEST(JclIntfCriticalSection, HoldingAReferenceHoldsTheLock)
{
    TJclIntfCriticalSection section;
    void* intf = nullptr;
    EXPECT_EQ(section.QueryInterface(IID_IUnknown, &intf), S_OK);
    EXPECT_EQ(intf, static_cast<IUnknown*>(&section));
    section.Release(); // the reference QueryInterface took
    EXPECT_EQ(section.QueryInterface(IID_IDispatch, &intf), E_NOINTERFACE);
    EXPECT_EQ(intf, nullptr);

    TInterfaceRef held(&section);
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread other([&] {
        TInterfaceRef mine(&section);
        SetEvent(done);
    });
    // While this thread holds the reference the other cannot get its own.
    EXPECT_EQ(WaitForSingleObject(done, 200), DWORD(WAIT_TIMEOUT));
    // Must come before the join: the other thread is blocked in its TInterfaceRef constructor
    // until this reference is gone.
    held.Clear();
    EXPECT_EQ(WaitForSingleObject(done, 10000), DWORD(WAIT_OBJECT_0));
    other.join();
    CloseHandle(done);
}
