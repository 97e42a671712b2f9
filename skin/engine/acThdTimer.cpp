// acThdTimer: the threaded timer and its worker; ticks are handed to the main thread with Synchronize.

#include "skin/engine/acThdTimer.h"

#include <windows.h>

#include "framework/Forms.h"

namespace {
bool AppTerminating()
{
    return Application && Application->Terminated();
}
} // namespace

TacTimerThread::TacTimerThread(TacThreadedTimer* AOwnerTimer) : TThread(true), OwnerTimer(AOwnerTimer) {}

TacTimerThread::~TacTimerThread()
{
    Terminate();
    TimeEvent.SetEvent();
    if (Started() && !Finished())
        WaitFor();
}

void TacTimerThread::Execute()
{
    HANDLE handles[2] = {TimeEvent.Handle(), RunEvent.Handle()};
    while (!Terminated() && !AppTerminating()) {
        if (!Running.load()) {
            // Paused: wait for the run state to change or the end, without ticking.
            DWORD r = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
            if (r != WAIT_OBJECT_0 + 1)
                break;
            continue;
        }
        DWORD r = WaitForMultipleObjects(2, handles, FALSE, Interval.load());
        if (r == WAIT_OBJECT_0 + 1)
            continue; // paused or resumed meanwhile: look at the state again
        if (r != WAIT_TIMEOUT)
            break; // signalled to end, or a failed wait
        if (Running.load() && !Terminated())
            Synchronize([this] { DoTimer(); });
    }
}

void TacTimerThread::DoTimer()
{
    if (AppTerminating() || Terminated())
        return;
    OwnerTimer->Tick();
}

TacThreadedTimer::TacThreadedTimer(TComponent* AOwner) : TComponent(AOwner)
{
    if (AppTerminating())
        return; // no worker: a timer made during shutdown never ticks
    FEnabled = true;
    FInterval = 1000;
    StartWorker();
}

TacThreadedTimer::TacThreadedTimer(TComponent* AOwner, bool ChangeEvent) : TacThreadedTimer(AOwner)
{
    SetEnabled(false);
    FOwner = AOwner;
    if (ChangeEvent)
        SetOnTimer([this](TObject*) { TimeHandler(); });
}

TacThreadedTimer::~TacThreadedTimer()
{
    StopWorker();
}

void TacThreadedTimer::StartWorker()
{
    FTimerThread = std::make_unique<TacTimerThread>(this);
    FTimerThread->Interval = FInterval.load();
    FTimerThread->SetPriority(FThreadPriority);
    FTimerThread->TimeEvent.ResetEvent();
    FTimerThread->Start();
    ApplyRunRule();
}

void TacThreadedTimer::StopWorker()
{
    if (!FTimerThread)
        return;
    FTimerThread->Terminate();
    FTimerThread->TimeEvent.SetEvent();
    // WaitFor keeps serving tick hand-overs on the main thread, so a tick waiting there cannot block us.
    if (FTimerThread->Started() && !FTimerThread->Finished())
        FTimerThread->WaitFor();
    FTimerThread.reset();
}

void TacThreadedTimer::Reset()
{
    StopWorker();
    StartWorker();
}

void TacThreadedTimer::ApplyRunRule()
{
    if (!FTimerThread)
        return;
    bool run = FInterval.load() > 0 && FEnabled.load() && FHasHandler.load();
    if (FTimerThread->Running.exchange(run) != run)
        FTimerThread->RunEvent.SetEvent();
}

void TacThreadedTimer::SetEnabled(bool Value)
{
    if (FEnabled.exchange(Value) != Value)
        ApplyRunRule();
}

void TacThreadedTimer::SetInterval(uint32_t Value)
{
    if (FInterval.exchange(Value) == Value)
        return;
    if (FTimerThread)
        FTimerThread->Interval = Value;
    ApplyRunRule();
}

void TacThreadedTimer::SetThreadPriority(TThreadPriority Value)
{
    if (FThreadPriority == Value)
        return;
    FThreadPriority = Value;
    if (FTimerThread)
        FTimerThread->SetPriority(Value);
    ApplyRunRule();
}

void TacThreadedTimer::SetOnTimer(TNotifyEvent Value)
{
    FOnTimer = std::move(Value);
    FHasHandler = bool(FOnTimer);
    ApplyRunRule();
}

void TacThreadedTimer::Tick()
{
    // A tick comes from the message loop: the entry names the timer should its handler raise.
    THandlerEntry::Fire({this}, FOnTimer, this);
}
