// Worker threads and the hand-over of their work to the main thread (Synchronize, Queue, CheckSynchronize).
#include "framework/Thread.h"

#include <windows.h>

#include <process.h>

#include <deque>
#include <mutex>

#include "framework/Exceptions.h"

const unsigned long MainThreadID = GetCurrentThreadId();

std::function<void()> WakeMainThread;
std::function<void(std::exception_ptr)> SyncExceptionHandler;

namespace {

// Owns a kernel handle.
class THandleOwner {
public:
    explicit THandleOwner(HANDLE AHandle = nullptr) : FHandle(AHandle) {}
    ~THandleOwner()
    {
        if (FHandle)
            CloseHandle(FHandle);
    }
    THandleOwner(const THandleOwner&) = delete;
    THandleOwner& operator=(const THandleOwner&) = delete;
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

// One piece of work for the main thread. Done is set for Synchronize, whose caller waits on it; queued work
// has none.
struct TSyncEntry {
    std::function<void()> Method;
    TThread* Thread = nullptr;
    HANDLE Done = nullptr;
    std::exception_ptr Error;
};

constexpr UINT WM_SYNC_PENDING = WM_USER + 1;
constexpr wchar_t SyncWindowClass[] = L"ZorvaneThreadSyncWindow";

class TSyncState {
public:
    std::mutex Lock;
    std::deque<std::shared_ptr<TSyncEntry>> Pending;
    // Signalled while Pending is not empty; the main thread's waits include it.
    THandleOwner PendingEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    HWND Window = nullptr;

    ~TSyncState()
    {
        if (Window && GetCurrentThreadId() == MainThreadID)
            DestroyWindow(Window);
    }
};

TSyncState& Sync()
{
    static TSyncState state;
    return state;
}

void ReportSyncException(std::exception_ptr Error)
{
    if (SyncExceptionHandler) {
        SyncExceptionHandler(Error);
        return;
    }
    // Nobody can catch an exception that leaves a window procedure; the debugger output is the one place
    // where it still becomes visible.
    try {
        std::rethrow_exception(Error);
    } catch (const Exception& e) {
        OutputDebugStringW((L"Unhandled exception in synchronized work: " + e.Message).c_str());
    } catch (const std::exception& e) {
        OutputDebugStringA((std::string("Unhandled exception in synchronized work: ") + e.what()).c_str());
    } catch (...) {
        OutputDebugStringW(L"Unhandled exception in synchronized work");
    }
}

LRESULT CALLBACK SyncWindowProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == WM_SYNC_PENDING) {
        try {
            CheckSynchronize();
        } catch (...) {
            ReportSyncException(std::current_exception());
        }
        return 0;
    }
    return DefWindowProcW(Wnd, Msg, WParam, LParam);
}

// The window must belong to the main thread so that the main thread's message loop serves it. It is made
// when the main thread first starts a thread or serves hand-overs (a message loop does so when idle), never
// at start-up: the first window of a process loads the display driver, which console programs do not need.
void EnsureSyncWindow()
{
    TSyncState& sync = Sync();
    if (sync.Window || GetCurrentThreadId() != MainThreadID)
        return;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = SyncWindowProc;
    wc.hInstance = instance;
    wc.lpszClassName = SyncWindowClass;
    RegisterClassW(&wc);
    sync.Window =
        CreateWindowExW(0, SyncWindowClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, instance, nullptr);
}

void AddPending(const std::shared_ptr<TSyncEntry>& Entry)
{
    TSyncState& sync = Sync();
    {
        std::lock_guard<std::mutex> guard(sync.Lock);
        sync.Pending.push_back(Entry);
        SetEvent(sync.PendingEvent.Get());
    }
    if (sync.Window)
        PostMessageW(sync.Window, WM_SYNC_PENDING, 0, 0);
    if (WakeMainThread)
        WakeMainThread();
}

std::shared_ptr<TSyncEntry> TakePending()
{
    TSyncState& sync = Sync();
    std::lock_guard<std::mutex> guard(sync.Lock);
    if (sync.Pending.empty()) {
        ResetEvent(sync.PendingEvent.Get());
        return nullptr;
    }
    std::shared_ptr<TSyncEntry> entry = sync.Pending.front();
    sync.Pending.pop_front();
    return entry;
}

int ToSystemPriority(TThreadPriority Value)
{
    switch (Value) {
    case tpIdle:
        return THREAD_PRIORITY_IDLE;
    case tpLowest:
        return THREAD_PRIORITY_LOWEST;
    case tpLower:
        return THREAD_PRIORITY_BELOW_NORMAL;
    case tpHigher:
        return THREAD_PRIORITY_ABOVE_NORMAL;
    case tpHighest:
        return THREAD_PRIORITY_HIGHEST;
    case tpTimeCritical:
        return THREAD_PRIORITY_TIME_CRITICAL;
    default:
        return THREAD_PRIORITY_NORMAL;
    }
}

// Waits for Handle; on the main thread it keeps serving hand-overs and messages sent from other threads,
// either of which the thread being waited for may be blocked on.
void WaitServingMainThread(HANDLE Handle)
{
    if (GetCurrentThreadId() != MainThreadID) {
        WaitForSingleObject(Handle, INFINITE);
        return;
    }
    HANDLE handles[2] = {Handle, Sync().PendingEvent.Get()};
    for (;;) {
        DWORD rc = MsgWaitForMultipleObjects(2, handles, FALSE, INFINITE, QS_SENDMESSAGE);
        if (rc == WAIT_OBJECT_0)
            return;
        if (rc == WAIT_OBJECT_0 + 1) {
            try {
                CheckSynchronize();
            } catch (...) {
                ReportSyncException(std::current_exception());
            }
        } else if (rc == WAIT_OBJECT_0 + 2) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE); // delivers the sent messages
        } else {
            RaiseLastOSError();
        }
    }
}

// Undoes every suspension, so that a thread being destroyed can run to its end.
void ResumeFully(HANDLE Thread)
{
    DWORD previous;
    do
        previous = ResumeThread(Thread);
    while (previous > 1 && previous != DWORD(-1));
}

} // namespace

bool CheckSynchronize(int Timeout)
{
    if (GetCurrentThreadId() != MainThreadID)
        throw EThread(L"CheckSynchronize called from a thread that is not the main thread");
    EnsureSyncWindow();
    if (Timeout > 0)
        WaitForSingleObject(Sync().PendingEvent.Get(), DWORD(Timeout));
    bool ran = false;
    std::exception_ptr firstQueuedError;
    // One entry at a time: work that opens a nested message loop (a modal dialog) lets that loop run the
    // entries behind it.
    while (std::shared_ptr<TSyncEntry> entry = TakePending()) {
        ran = true;
        try {
            entry->Method();
        } catch (...) {
            if (entry->Done)
                entry->Error = std::current_exception();
            else if (!firstQueuedError)
                firstQueuedError = std::current_exception();
        }
        if (entry->Done)
            SetEvent(entry->Done);
    }
    if (firstQueuedError)
        std::rethrow_exception(firstQueuedError);
    return ran;
}

// --- TThread ----------------------------------------------------------------------------------------------

TThread::TThread(bool CreateSuspended)
{
    EnsureSyncWindow();
    unsigned id = 0;
    FHandle = reinterpret_cast<void*>(_beginthreadex(nullptr, 0, ThreadProc, this, CREATE_SUSPENDED, &id));
    if (!FHandle)
        throw EThread(L"Thread creation error: " + SysErrorMessage(GetLastError()));
    FThreadID = id;
}

TThread::~TThread()
{
    if (FHandle && GetCurrentThreadId() != FThreadID) {
        if (!FStarted.load()) {
            // Never ran: let the system thread end without calling Execute or OnTerminate on an object that
            // is half destroyed.
            FDismissed = true;
            ResumeFully(FHandle);
            WaitForSingleObject(FHandle, INFINITE);
        } else {
            Terminate();
            if (FSuspended)
                ResumeFully(FHandle);
            FSuspended = false;
            WaitServingMainThread(FHandle);
        }
    }
    RemoveQueuedEvents(this);
    if (FHandle)
        CloseHandle(FHandle);
}

unsigned __stdcall TThread::ThreadProc(void* Param)
{
    TThread* thread = static_cast<TThread*>(Param);
    if (thread->FDismissed.load())
        return 0;
    if (!thread->Terminated()) {
        try {
            thread->Execute();
        } catch (...) {
            thread->FFatalException = std::current_exception();
        }
    }
    bool freeThread = thread->FFreeOnTerminate;
    unsigned result = unsigned(thread->FReturnValue);
    thread->FFinished = true;
    try {
        thread->DoTerminate();
    } catch (...) {
        // DoTerminate reports OnTerminate's own errors on the main thread; what is left here is a failed
        // hand-over, and the thread ends either way.
    }
    if (freeThread)
        delete thread;
    return result;
}

void TThread::Start()
{
    if (FStarted.load())
        throw EThread(L"Cannot call Start on a running or finished thread");
    FStarted = true;
    FSuspended = false;
    ResumeThread(FHandle);
}

void TThread::Resume()
{
    if (!FStarted.load()) {
        Start();
        return;
    }
    if (!FSuspended)
        return;
    DWORD previous = ResumeThread(FHandle);
    if (previous <= 1 || previous == DWORD(-1))
        FSuspended = false;
}

void TThread::Suspend()
{
    if (!FStarted.load() || FFinished.load())
        return;
    if (SuspendThread(FHandle) != DWORD(-1))
        FSuspended = true;
}

void TThread::Terminate()
{
    FTerminated = true;
    TerminatedSet();
}

int TThread::WaitFor()
{
    if (FFreeOnTerminate)
        throw EThread(L"Cannot call WaitFor on a thread that frees itself");
    if (!FStarted.load())
        throw EThread(L"Cannot wait for a thread that was never started");
    if (GetCurrentThreadId() == FThreadID)
        throw EThread(L"A thread cannot wait for itself");
    if (FSuspended)
        throw EThread(L"Cannot wait for a suspended thread");
    WaitServingMainThread(FHandle);
    return FReturnValue;
}

TThreadPriority TThread::Priority() const
{
    switch (GetThreadPriority(FHandle)) {
    case THREAD_PRIORITY_IDLE:
        return tpIdle;
    case THREAD_PRIORITY_LOWEST:
        return tpLowest;
    case THREAD_PRIORITY_BELOW_NORMAL:
        return tpLower;
    case THREAD_PRIORITY_ABOVE_NORMAL:
        return tpHigher;
    case THREAD_PRIORITY_HIGHEST:
        return tpHighest;
    case THREAD_PRIORITY_TIME_CRITICAL:
        return tpTimeCritical;
    default:
        return tpNormal;
    }
}

void TThread::SetPriority(TThreadPriority Value)
{
    SetThreadPriority(FHandle, ToSystemPriority(Value));
}

void TThread::DoTerminate()
{
    if (!OnTerminate)
        return;
    Synchronize([this] {
        try {
            THandlerEntry::Call(OnTerminate, this);
        } catch (...) {
            ReportSyncException(std::current_exception());
        }
    });
}

void TThread::Synchronize(std::function<void()> Method)
{
    Synchronize(this, std::move(Method));
}

void TThread::Synchronize(TThread* AThread, std::function<void()> Method)
{
    if (GetCurrentThreadId() == MainThreadID) {
        Method();
        return;
    }
    THandleOwner done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!done.Get())
        RaiseLastOSError();
    auto entry = std::make_shared<TSyncEntry>();
    entry->Method = std::move(Method);
    entry->Thread = AThread;
    entry->Done = done.Get();
    AddPending(entry);
    WaitForSingleObject(done.Get(), INFINITE);
    if (entry->Error)
        std::rethrow_exception(entry->Error);
}

void TThread::Queue(std::function<void()> Method)
{
    Queue(this, std::move(Method));
}

void TThread::Queue(TThread* AThread, std::function<void()> Method)
{
    if (GetCurrentThreadId() == MainThreadID) {
        Method();
        return;
    }
    auto entry = std::make_shared<TSyncEntry>();
    entry->Method = std::move(Method);
    entry->Thread = AThread;
    AddPending(entry);
}

void TThread::RemoveQueuedEvents(TThread* AThread)
{
    TSyncState& sync = Sync();
    std::lock_guard<std::mutex> guard(sync.Lock);
    std::erase_if(sync.Pending, [AThread](const std::shared_ptr<TSyncEntry>& E) {
        return E->Thread == AThread && !E->Done;
    });
}

// --- TCriticalSection -------------------------------------------------------------------------------------

void TCriticalSection::TDeleter::operator()(_RTL_CRITICAL_SECTION* P) const
{
    DeleteCriticalSection(P);
    delete P;
}

TCriticalSection::TCriticalSection() : FSection(new CRITICAL_SECTION)
{
    InitializeCriticalSection(FSection.get());
}

TCriticalSection::~TCriticalSection() = default;

void TCriticalSection::Enter()
{
    EnterCriticalSection(FSection.get());
}

void TCriticalSection::Leave()
{
    LeaveCriticalSection(FSection.get());
}

bool TCriticalSection::TryEnter()
{
    return TryEnterCriticalSection(FSection.get()) != FALSE;
}

// --- TEvent -----------------------------------------------------------------------------------------------

TEvent::TEvent(bool ManualReset, bool InitialState, const String& Name)
{
    FHandle = CreateEventW(nullptr, ManualReset, InitialState, Name.empty() ? nullptr : Name.c_str());
    if (!FHandle)
        RaiseLastOSError();
}

TEvent::~TEvent()
{
    CloseHandle(FHandle);
}

void TEvent::SetEvent()
{
    ::SetEvent(FHandle);
}

void TEvent::ResetEvent()
{
    ::ResetEvent(FHandle);
}

TWaitResult TEvent::WaitFor(uint32_t Timeout)
{
    switch (WaitForSingleObject(FHandle, Timeout)) {
    case WAIT_OBJECT_0:
        return wrSignaled;
    case WAIT_TIMEOUT:
        return wrTimeout;
    case WAIT_ABANDONED:
        return wrAbandoned;
    default:
        FLastError = GetLastError();
        return wrError;
    }
}
