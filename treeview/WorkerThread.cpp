#include "treeview/WorkerThread.h"

#include <windows.h>

#include <algorithm>

#include "treeview/BaseDataTree.h"

namespace {

class TLock {
public:
    explicit TLock(TCriticalSection& S) : FSection(S) { FSection.Enter(); }
    ~TLock() { FSection.Leave(); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    TCriticalSection& FSection;
};

// The wake-up event: auto-reset, so one signal wakes one pass of the worker.
class TEventHandle {
public:
    TEventHandle()
    {
        FHandle = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!FHandle)
            RaiseLastOSError();
    }
    ~TEventHandle() { CloseHandle(FHandle); }
    TEventHandle(const TEventHandle&) = delete;
    TEventHandle& operator=(const TEventHandle&) = delete;
    HANDLE Get() const { return FHandle; }

private:
    HANDLE FHandle;
};

TEventHandle* WorkEvent = nullptr;
TWorkerThread* WorkerThread = nullptr;
uint32_t RefCount = 0;

constexpr unsigned WsStop = 1, WsUseCache = 2, WsValidating = 4, WsNeeded = 8;

} // namespace

static HANDLE CreateLeftEvent()
{
    HANDLE h = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!h)
        RaiseLastOSError();
    return h;
}

TWorkerThread::TWorkerThread() : FLeftEvent(CreateLeftEvent())
{
    try {
        FThread = std::thread([this] { Execute(); });
    } catch (...) {
        CloseHandle(FLeftEvent);
        throw;
    }
}

TWorkerThread::~TWorkerThread()
{
    FTerminated = true;
    SetEvent(WorkEvent->Get());
    if (FThread.joinable())
        FThread.join();
    CloseHandle(FLeftEvent);
}

void TWorkerThread::AddTree(TBaseDataTree* Tree)
{
    TreeAssert(Tree != nullptr, L"Tree must not be nil.");
    Tree->DoStateChange(0, TS(tsStopValidation));
    TLock lock(FLock);
    if (std::find(FWaiterList.begin(), FWaiterList.end(), Tree) == FWaiterList.end()) {
        FWaiterList.push_back(Tree);
        ++FWaiterCount;
    }
}

void TWorkerThread::RemoveTree(TBaseDataTree* Tree)
{
    TreeAssert(Tree != nullptr, L"Tree must not be nil.");
    if (FWaiterCount.load() == 0 && FCurrentTree.load() != Tree)
        return;
    {
        TLock lock(FLock);
        auto it = std::find(FWaiterList.begin(), FWaiterList.end(), Tree);
        if (it != FWaiterList.end()) {
            FWaiterList.erase(it);
            --FWaiterCount;
        }
    }
    WaitForTree(Tree, false);
}

void TWorkerThread::WaitForTree(TBaseDataTree* Tree, bool Queued)
{
    HANDLE left = FLeftEvent;
    for (;;) {
        if (Queued ? !IsQueuedOrBusy(Tree) : FCurrentTree.load() != Tree)
            return;
        // The worker may be sending this tree's window a state message and waits for the answer, so sent
        // messages wake us as well as the worker leaving a tree. Posted messages stay queued.
        DWORD r = MsgWaitForMultipleObjectsEx(1, &left, INFINITE, QS_SENDMESSAGE, MWMO_INPUTAVAILABLE);
        if (r == WAIT_OBJECT_0 + 1) {
            MSG msg;
            PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        } else if (r == WAIT_FAILED)
            RaiseLastOSError();
    }
}

bool TWorkerThread::IsQueuedOrBusy(TBaseDataTree* Tree)
{
    if (FWaiterCount.load() == 0)
        return FCurrentTree.load() == Tree;
    TLock lock(FLock);
    return FCurrentTree.load() == Tree ||
           std::find(FWaiterList.begin(), FWaiterList.end(), Tree) != FWaiterList.end();
}

void TWorkerThread::SendStates(TBaseDataTree* Tree, unsigned Enter, unsigned Leave)
{
    if (HWND wnd = Tree->ExistingHandle())
        SendMessageW(wnd, WM_TREESTATES, Enter, Leave);
}

void TWorkerThread::Execute()
{
    for (;;) {
        WaitForSingleObject(WorkEvent->Get(), INFINITE);
        if (FTerminated)
            return;
        TBaseDataTree* tree = nullptr;
        {
            TLock lock(FLock);
            if (!FWaiterList.empty()) {
                tree = FWaiterList.front();
                FWaiterList.pop_front();
                // Claim the tree before the count drops: a window thread that finds the count at zero
                // without the lock must then see that we have it.
                FCurrentTree = tree;
                --FWaiterCount;
                if (!FWaiterList.empty())
                    SetEvent(WorkEvent->Get());
            }
        }
        if (!tree)
            continue;
        SendStates(tree, WsValidating, WsUseCache);
        bool done = false;
        if (!tree->HasState(tsStopValidation))
            done = tree->BuildPositionCache();
        if (done)
            SendStates(tree, WsUseCache, WsStop | WsValidating | WsNeeded);
        else
            SendStates(tree, 0, WsStop | WsValidating);
        FCurrentTree = nullptr;
        SetEvent(FLeftEvent);
    }
}

void AcquireWorkerThread()
{
    if (RefCount == 0)
        WorkEvent = new TEventHandle();
    ++RefCount;
}

TWorkerThread* WorkerThreadForWork()
{
    // Under Wine every thread costs about 1 MiB resident from its start, whatever its stack, and most
    // programs' trees never show enough rows for a cache: the thread starts with the first build.
    if (!WorkerThread && RefCount > 0)
        WorkerThread = new TWorkerThread();
    return WorkerThread;
}

void ReleaseWorkerThread(TBaseDataTree* Tree)
{
    if (RefCount == 0)
        return;
    --RefCount;
    Tree->StopCacheValidation();
    if (RefCount == 0) {
        delete WorkerThread;
        WorkerThread = nullptr;
        delete WorkEvent;
        WorkEvent = nullptr;
    }
}

TWorkerThread* GetWorkerThread()
{
    return WorkerThread;
}

void SignalWorkEvent()
{
    if (WorkEvent)
        SetEvent(WorkEvent->Get());
}
