#pragma once
// acThdTimer: the timer of the skin engine's animations. A worker thread times the ticks by waiting on an
// event, so they do not depend on the message queue; each tick handler runs on the main thread.

#include <atomic>
#include <cstdint>
#include <memory>

#include "framework/Component.h"
#include "framework/Thread.h"

class TacThreadedTimer;

class TacTimerThread : public TThread {
public:
    explicit TacTimerThread(TacThreadedTimer* AOwnerTimer);
    ~TacTimerThread() override;
    TacThreadedTimer* OwnerTimer;
    std::atomic<uint32_t> Interval{1000};
    // Signalled once, when the timer stops the worker for good.
    TEvent TimeEvent{true, false};
    // Wakes the worker when the run state changes, so a paused worker neither waits nor ticks.
    TEvent RunEvent{false, false};
    std::atomic<bool> Running{false};

protected:
    void Execute() override;
    void DoTimer();
};

class TacThreadedTimer : public TComponent {
public:
    explicit TacThreadedTimer(TComponent* AOwner);
    // An animation timer working for AOwner: disabled until told otherwise; with ChangeEvent every tick
    // calls TimeHandler.
    TacThreadedTimer(TComponent* AOwner, bool ChangeEvent);
    ~TacThreadedTimer() override;

    // Stops and replaces the worker.
    void Reset();

    // Safe to set from any thread; a new interval takes effect with the next wait.
    bool Enabled() const { return FEnabled.load(); }
    void SetEnabled(bool Value);
    uint32_t Interval() const { return FInterval.load(); }
    void SetInterval(uint32_t Value);
    TThreadPriority ThreadPriority() const { return FThreadPriority; }
    void SetThreadPriority(TThreadPriority Value);
    const TNotifyEvent& OnTimer() const { return FOnTimer; }
    void SetOnTimer(TNotifyEvent Value);

    virtual void TimeHandler() {}
    // Calls OnTimer with the timer as sender; runs on the main thread.
    virtual void Tick();

protected:
    TComponent* FOwner = nullptr;
    bool InHandler = false;

private:
    friend class TacTimerThread;
    void StartWorker();
    void StopWorker();
    void ApplyRunRule();
    std::atomic<bool> FEnabled{false};
    std::atomic<uint32_t> FInterval{0};
    std::atomic<bool> FHasHandler{false};
    TNotifyEvent FOnTimer;
    TThreadPriority FThreadPriority = tpNormal;
    std::unique_ptr<TacTimerThread> FTimerThread;
};
