#pragma once
// Worker threads and the few synchronisation objects the program uses.
//
// TThread wraps one system thread that runs Execute. Threads always begin suspended: a C++ object is only
// complete when the most derived constructor has finished, so the creator starts the thread with Start()
// (or Resume()) once the object is built. Passing CreateSuspended = false is accepted for readability of
// call sites but means the same: the thread runs after the first Start()/Resume().
//
// Work that must run on the main thread (anything touching windows) is handed over with Synchronize (the
// worker waits until it has run) or Queue (the worker goes on). The main thread runs that work
//   - whenever its message loop dispatches messages: a hidden message-only window of this unit receives a
//     private message for every hand-over;
//   - whenever it calls CheckSynchronize(), which a message loop should also call when idle;
//   - while it waits for a thread in TThread::WaitFor, so a worker that synchronizes while the main thread
//     waits for it cannot deadlock.
// WakeMainThread, when set, is called (on the worker) after every hand-over, so a loop that sleeps in its
// own wait can wake up and call CheckSynchronize.
//
// Sleep, GetTickCount and GetTickCount64 are the system's own functions (windows.h).

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "framework/Component.h"
#include "framework/Strings.h"

struct _RTL_CRITICAL_SECTION;

enum TThreadPriority { tpIdle, tpLowest, tpLower, tpNormal, tpHigher, tpHighest, tpTimeCritical };
enum TWaitResult { wrSignaled, wrTimeout, wrAbandoned, wrError };

constexpr uint32_t INFINITE_WAIT = 0xFFFFFFFFu;

// The id of the thread that initialized the program's static data: the main thread.
extern const unsigned long MainThreadID;

// Runs the work handed over by other threads; call only on the main thread (raises EThread elsewhere).
// Waits up to Timeout ms for work to arrive when none is pending. Returns whether anything ran. An exception
// of queued work propagates after the rest of the pending work has run.
bool CheckSynchronize(int Timeout = 0);

// Called on the handing-over thread after work was added for the main thread. Set it once at start-up,
// before threads run: workers read it without a lock.
extern std::function<void()> WakeMainThread;

// Receives exceptions that work run from the hidden window's message raised, where no caller could catch
// them; the GUI layer points this at its own exception display. Unset, the message goes to the debugger
// output. Set once at start-up, like WakeMainThread.
extern std::function<void(std::exception_ptr)> SyncExceptionHandler;

class TThread : public TObject {
public:
    explicit TThread(bool CreateSuspended = true);
    // Destroying a thread that still runs asks it to terminate and waits for it. The derived part of the
    // object is already gone by then, so a derived class whose Execute uses its own members terminates and
    // waits in its own destructor.
    ~TThread() override;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts a thread that has never run; raises EThread when it runs or ran already.
    void Start();
    // Undoes one Suspend (or starts a thread that never ran).
    void Resume();
    // Pauses the thread wherever it is. Only safe for threads that hold no locks at that moment.
    void Suspend();
    bool Suspended() const { return FSuspended; }
    // Start (or the first Resume) was called.
    bool Started() const { return FStarted.load(); }

    // Asks Execute to end: it sees Terminated() and returns.
    void Terminate();
    bool Terminated() const { return FTerminated.load(); }
    bool Finished() const { return FFinished.load(); }

    // Waits until the thread has ended and returns its ReturnValue. On the main thread it keeps running work
    // handed over by threads meanwhile. Raises EThread for a thread that frees itself (it may be gone during
    // the wait) and for a thread that was never started or is suspended (the wait would never end).
    int WaitFor();

    // The object deletes itself after Execute and OnTerminate; nobody may touch it after Start then.
    bool FreeOnTerminate() const { return FFreeOnTerminate; }
    void SetFreeOnTerminate(bool Value) { FFreeOnTerminate = Value; }
    // Runs on the main thread after Execute, with the thread as Sender.
    TNotifyEvent OnTerminate;

    // What escaped from Execute, or null.
    std::exception_ptr FatalException() const { return FFatalException; }
    void* Handle() const { return FHandle; }
    unsigned long ThreadID() const { return FThreadID; }
    TThreadPriority Priority() const;
    void SetPriority(TThreadPriority Value);
    int ReturnValue() const { return FReturnValue; }

    // Runs Method on the main thread and waits for it; an exception it raises is raised again here. On the
    // main thread the method runs at once. The static forms serve code that has no TThread object.
    void Synchronize(std::function<void()> Method);
    static void Synchronize(TThread* AThread, std::function<void()> Method);
    // Hands Method to the main thread without waiting.
    void Queue(std::function<void()> Method);
    static void Queue(TThread* AThread, std::function<void()> Method);
    // Drops work queued for AThread that has not run yet.
    static void RemoveQueuedEvents(TThread* AThread);

protected:
    virtual void Execute() = 0;
    // Runs OnTerminate on the main thread; called on the worker after Execute.
    virtual void DoTerminate();
    // Called by Terminate, on the terminating thread; lets a thread wake itself from a wait.
    virtual void TerminatedSet() {}
    void SetReturnValue(int Value) { FReturnValue = Value; }

private:
    static unsigned __stdcall ThreadProc(void* Param);

    void* FHandle = nullptr;
    unsigned long FThreadID = 0;
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FDismissed{false};
    bool FSuspended = true;
    bool FFreeOnTerminate = false;
    int FReturnValue = 0;
    std::exception_ptr FFatalException;
};

// A recursive lock for use within the process.
class TCriticalSection {
public:
    TCriticalSection();
    ~TCriticalSection();
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;

    void Enter();
    void Leave();
    bool TryEnter();
    void Acquire() { Enter(); }
    void Release() { Leave(); }

private:
    struct TDeleter {
        void operator()(_RTL_CRITICAL_SECTION* P) const;
    };
    std::unique_ptr<_RTL_CRITICAL_SECTION, TDeleter> FSection;
};

// Holds a critical section for the lifetime of the guard.
class TCriticalSectionGuard {
public:
    explicit TCriticalSectionGuard(TCriticalSection& ASection) : FSection(ASection) { FSection.Enter(); }
    ~TCriticalSectionGuard() { FSection.Leave(); }
    TCriticalSectionGuard(const TCriticalSectionGuard&) = delete;
    TCriticalSectionGuard& operator=(const TCriticalSectionGuard&) = delete;

private:
    TCriticalSection& FSection;
};

// A system event object; with a name it is shared with other processes.
class TEvent {
public:
    TEvent(bool ManualReset = true, bool InitialState = false, const String& Name = String());
    ~TEvent();
    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    void SetEvent();
    void ResetEvent();
    TWaitResult WaitFor(uint32_t Timeout = INFINITE_WAIT);
    void* Handle() const { return FHandle; }
    // The system error code of the last failed wait.
    unsigned long LastError() const { return FLastError; }

private:
    void* FHandle = nullptr;
    unsigned long FLastError = 0;
};

// A manual-reset event that starts non-signalled.
class TSimpleEvent : public TEvent {
public:
    TSimpleEvent() : TEvent(true, false) {}
};
