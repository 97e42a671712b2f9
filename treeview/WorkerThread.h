#pragma once
// The one background thread of the process that builds the trees' position caches. Trees queue themselves
// (first in, first out); the window thread takes a tree back out, and waits until the worker has left it,
// before it changes that tree's node lists.

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>

class TBaseDataTree;

class TWorkerThread {
public:
    TWorkerThread();
    ~TWorkerThread(); // tells the thread to end and waits for it
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    void AddTree(TBaseDataTree* Tree);
    void RemoveTree(TBaseDataTree* Tree);
    bool IsQueuedOrBusy(TBaseDataTree* Tree);

private:
    void Execute();
    void SendStates(TBaseDataTree* Tree, unsigned Enter, unsigned Leave);

    std::atomic<TBaseDataTree*> FCurrentTree{nullptr};
    std::mutex FLock;
    std::deque<TBaseDataTree*> FWaiterList;
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};

// Each tree acquires the worker in its constructor and releases it in its destructor; the thread and its
// wake-up event live from the first acquisition to the last release.
void AcquireWorkerThread();
void ReleaseWorkerThread(TBaseDataTree* Tree);
TWorkerThread* GetWorkerThread();
// Wakes the worker for one pass.
void SignalWorkEvent();
