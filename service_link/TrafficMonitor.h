#pragma once
// The once-a-second monitor: consumes the traffic counters the service leaves under TraffData, shows the
// incoming and outgoing rate, rebuilds the connection table from Connections, deletes connections closed
// for 30 seconds, and feeds one chart each with a point and the per-application breakdown.

#include <cstdint>
#include <vector>

#include "framework/Strings.h"
#include "service_link/FirewallUnit.h"
#include "service_link/FirewallWindows.h"

// The millisecond tick counter the monitor compares with the service's; tests put their own clock here
// (nullptr restores GetTickCount).
using TTickCountFunc = uint32_t (*)();
void SetTickCountFunc(TTickCountFunc Func);
uint32_t CurrentTickCount();

// One traffic sample of a tick: the bytes of every application together, which pass 32 bits once one
// application's counter is 2 GB or more.
struct TLastTraffVal {
    int64_t recv = 0;
    int64_t send = 0;
    uint32_t Ticks = 0;
};
constexpr size_t MaxTraffSamples = 20;
// A closed connection stays in the table this long, in milliseconds.
constexpr uint32_t ClosedConnectionKeepMs = 30000;

// A byte rate as kilobytes per second: "0" below 10, two decimals below 1000, one below 10000, then whole.
String FormatRate(int64_t Value);
// Ticks since Start, or Fallback when the counter is below Start (it has wrapped since).
uint32_t TicksSince(uint32_t Start, uint32_t Fallback);
// Index of the entry whose FullPath equals Path exactly, or -1.
int FindProcValue(const std::vector<TProcValue>& List, const String& Path);
// Decodes one value of a Connections key: the name gives the socket ("<socket>_..."), the data the nine
// underscore-separated fields. False when the value is malformed.
bool ParseConnectionValue(const String& Name, const String& Data, TMyConInfo& Con);

class TTrafficMonitor {
public:
    explicit TTrafficMonitor(TMainFrmLink& Main) : FMain(Main) {}

    // The timer's handler: traffic, then connections.
    void Timer1Timer(TObject* Sender);
    void TrafficUpdate();
    void ConnectionsUpdate();

    const std::vector<TLastTraffVal>& LastTraffVals() const { return FLastTraffVals; }

private:
    void TrafficPass();
    void ConnectionsPass();
    void ShowRate();
    void FeedChart(TTrafficChartFrameLink& Chart, int64_t First, int64_t Second,
                   const std::vector<TProcValue>& FirstList, const std::vector<TProcValue>& SecondList,
                   bool ByteValues);

    TMainFrmLink& FMain;
    std::vector<TLastTraffVal> FLastTraffVals;
    uint32_t FLastRateTicks = 0;
};
