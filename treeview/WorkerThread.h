#pragma once
// The one background thread of the process that builds the trees' position caches. Trees queue themselves
// (first in, first out); the window thread takes a tree back out, and waits until the worker has left it,
// before it changes that tree's node lists.

#include <atomic>
#include <deque>
#include <thread>

#include "framework/Thread.h"

class TBaseDataTree;

class TWorkerThread {
public:
    TWorkerThread();
    ~TWorkerThread(); // tells the thread to end and waits for it
    TWorkerThread(const TWorkerThread&) = delete;
    TWorkerThread& operator=(const TWorkerThread&) = delete;

    void AddTree(TBaseDataTree* Tree);
    // Takes the tree out of the queue and returns once the worker has left it.
    void RemoveTree(TBaseDataTree* Tree);
    bool IsQueuedOrBusy(TBaseDataTree* Tree);
    // Blocks until the worker has left the tree (and, with Queued, until the tree is no longer queued),
    // answering the worker's state messages meanwhile. The wait sleeps in the kernel: spinning here starved
    // the worker, and every other process on the same display server, for minutes on a loaded machine.
    void WaitForTree(TBaseDataTree* Tree, bool Queued);

private:
    void Execute();
    void SendStates(TBaseDataTree* Tree, unsigned Enter, unsigned Leave);

    std::atomic<TBaseDataTree*> FCurrentTree{nullptr};
    TCriticalSection FLock;
    std::deque<TBaseDataTree*> FWaiterList;
    // Lets the window thread skip the lock when nothing is queued, which is the case for every change
    // made inside an update bracket.
    std::atomic<size_t> FWaiterCount{0};
    std::atomic<bool> FTerminated{false};
    // Auto-reset event the worker signals each time it leaves a tree; declared before the thread, which
    // uses it from its first pass.
    void* FLeftEvent;
    std::thread FThread;
};

// Each tree acquires the worker in its constructor and releases it in its destructor; the wake-up event
// lives from the first acquisition to the last release, the thread from the first build of a cache to the
// last release.
void AcquireWorkerThread();
void ReleaseWorkerThread(TBaseDataTree* Tree);
// The running worker, or nil when no cache has been built since the first tree came.
TWorkerThread* GetWorkerThread();
// The worker, started when it is not running yet while a tree lives.
TWorkerThread* WorkerThreadForWork();
// Wakes the worker for one pass.
void SignalWorkEvent();
