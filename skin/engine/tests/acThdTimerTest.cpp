// Tests of the threaded timer: ticks on the main thread, the run rule, and shutdown while a tick waits.

#include <gtest/gtest.h>

#include <thread>

#include <windows.h>

#include "skin/engine/acThdTimer.h"

namespace {

// Serves tick hand-overs on this (the main) thread for up to Ms, or until Done says so.
template <class F> void Pump(DWORD Ms, F Done)
{
    ULONGLONG end = GetTickCount64() + Ms;
    while (GetTickCount64() < end && !Done())
        CheckSynchronize(5);
}

void Pump(DWORD Ms)
{
    Pump(Ms, [] { return false; });
}

class THandlerTimer : public TacThreadedTimer {
public:
    using TacThreadedTimer::TacThreadedTimer;
    int Handled = 0;
    void TimeHandler() override { ++Handled; }
};

} // namespace

TEST(acThdTimer, TicksOnTheMainThread)
{
    TacThreadedTimer t(nullptr);
    int ticks = 0;
    bool onMain = true;
    t.SetInterval(5);
    t.SetOnTimer([&](TObject* Sender) {
        ++ticks;
        onMain = onMain && GetCurrentThreadId() == MainThreadID && Sender == &t;
    });
    Pump(3000, [&] { return ticks >= 3; });
    EXPECT_GE(ticks, 3);
    EXPECT_TRUE(onMain);
}

TEST(acThdTimer, IntervalZeroOrNoHandlerKeepsItQuiet)
{
    TacThreadedTimer t(nullptr);
    int ticks = 0;
    t.SetInterval(0);
    t.SetOnTimer([&](TObject*) { ++ticks; });
    Pump(100);
    EXPECT_EQ(ticks, 0);
    t.SetOnTimer(nullptr);
    t.SetInterval(5);
    Pump(100);
    EXPECT_EQ(ticks, 0);
}

TEST(acThdTimer, OwnedTimerWaitsForEnabledAndCallsTimeHandler)
{
    TComponent owner(nullptr);
    THandlerTimer t(&owner, true);
    t.SetInterval(5);
    Pump(80);
    EXPECT_EQ(t.Handled, 0);
    t.SetEnabled(true);
    Pump(3000, [&] { return t.Handled >= 2; });
    EXPECT_GE(t.Handled, 2);
}

TEST(acThdTimer, DisabledFromAnotherThreadStopsTicking)
{
    TacThreadedTimer t(nullptr);
    int ticks = 0;
    t.SetInterval(5);
    t.SetOnTimer([&](TObject*) { ++ticks; });
    Pump(3000, [&] { return ticks >= 1; });
    std::thread([&] { t.SetEnabled(false); }).join();
    Pump(30); // a tick already handed over may still arrive
    int after = ticks;
    Pump(100);
    EXPECT_EQ(ticks, after);
    std::thread([&] { t.SetEnabled(true); }).join();
    Pump(3000, [&] { return ticks > after; });
    EXPECT_GT(ticks, after);
}

TEST(acThdTimer, DestroyedWhileATickWaitsForTheMainThread)
{
    int ticks = 0;
    {
        TacThreadedTimer t(nullptr);
        t.SetInterval(1);
        t.SetOnTimer([&](TObject*) { ++ticks; });
        Sleep(50); // the worker now waits in its hand-over, nobody serves it
    }
    SUCCEED();
}

TEST(acThdTimer, ResetKeepsTheSettings)
{
    TacThreadedTimer t(nullptr);
    int ticks = 0;
    t.SetInterval(5);
    t.SetOnTimer([&](TObject*) { ++ticks; });
    t.Reset();
    Pump(3000, [&] { return ticks >= 2; });
    EXPECT_GE(ticks, 2);
}
