// The settings page's rule list filled from the registry and the network page's refresh from the connection
// table, at growing sizes: both run on the main thread and must stay far below the five-second refresh.

#include <benchmark/benchmark.h>

#include <windows.h>

#include <iterator>
#include <vector>

#include "firewall_ui/uFrmNetwork.h"
#include "firewall_ui/uFrmSettings.h"
#include "framework/DateTime.h"
#include "framework/Registry.h"
#include "service_link/FirewallUnit.h"

namespace {

// A private product key holding Count trusted application rules (written once per size).
class TRuleKey {
public:
    explicit TRuleKey(int64_t Count)
        : FKey(L"SOFTWARE\\ZorvaneBench_" + std::to_wstring(GetCurrentProcessId()) + L"_" + std::to_wstring(Count))
    {
        SetProductKeyPath(FKey);
        const int64_t now = DateTimeToUnixLocal(Now());
        for (int64_t i = 0; i < Count; ++i) {
            const String path = L"C:\\Program Files\\App" + std::to_wstring(i) + L"\\app.exe";
            SetRegistryRules(path, true, 0, L"", 0, path, L"", now - i, true);
        }
    }
    ~TRuleKey()
    {
        SetProductKeyPath(L"");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, FKey.c_str());
    }

private:
    String FKey;
};

void BM_FillRuleGrid(benchmark::State& State)
{
    TRuleKey rules(State.range(0));
    auto* page = new TfrmSettings(nullptr);
    page->AfterConstruction();
    for (auto _ : State)
        page->FillRuleGrid(page->VST2, 1, L"");
    if (page->VST2->RootNodeCount() != uint32_t(State.range(0)))
        State.SkipWithError("the list does not hold every rule");
    delete page;
    State.SetComplexityN(State.range(0));
}

// The floor under BM_FillRuleGrid: the registry calls it makes, in a bare loop without the list (the Rules
// key opened once, each rule by its name, each of its seven values read in one call into one buffer, the
// rule's key closed). Under Wine every one of them is a round trip to the registry server.
void BM_RuleKeysBareRead(benchmark::State& State)
{
    TRuleKey rules(State.range(0));
    HKEY raw = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, (ProductKeyPath() + L"\\" + RulesKeyName).c_str(), 0, KEY_READ,
                      &raw) != ERROR_SUCCESS) {
        State.SkipWithError("no Rules key");
        return;
    }
    const TRegKeyHandle parent(raw);
    const wchar_t* const values[] = {L"enable", L"ptype", L"path", L"ip", L"port", L"text", L"datetime"};
    std::vector<BYTE> data(512);
    wchar_t name[256];
    int64_t read = 0;
    for (auto _ : State) {
        read = 0;
        for (DWORD i = 0;; ++i) {
            DWORD len = DWORD(std::size(name));
            if (RegEnumKeyExW(parent.Get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            if (RegOpenKeyExW(parent.Get(), name, 0, KEY_READ, &raw) != ERROR_SUCCESS)
                continue;
            const TRegKeyHandle rule(raw);
            for (const wchar_t* v : values) {
                DWORD type = 0, size = DWORD(data.size());
                read += RegQueryValueExW(rule.Get(), v, nullptr, &type, data.data(), &size) == ERROR_SUCCESS;
            }
        }
    }
    if (read != 7 * State.range(0))
        State.SkipWithError("not every value was read");
    State.SetComplexityN(State.range(0));
}

// Count connections spread over applications of PerApp connections each.
void MakeTable(int64_t Count, int64_t PerApp)
{
    NetTable.clear();
    for (int64_t i = 0; i < Count; ++i) {
        if (i % PerApp == 0)
            NetTable.push_back({L"app" + std::to_wstring(i / PerApp) + L".exe", L"C:\\Apps", {}});
        TMyConInfo c;
        c.socket = uint32_t(1000 + i);
        c.ip = L"10." + std::to_wstring(i / 65536 % 256) + L"." + std::to_wstring(i / 256 % 256) + L"." +
               std::to_wstring(i % 256);
        c.port = int32_t(1024 + i % 60000);
        c.sokProtocol = 6;
        c.dtunix = 1300000000 + i;
        NetTable.back().cons.push_back(c);
    }
}

// One refresh of a page that already shows the table (the five-second timer's usual work), sorted by
// address.
void NetworkRefresh(benchmark::State& State, int64_t PerApp)
{
    MakeTable(State.range(0), PerApp);
    auto* page = new TfrmNetwork(nullptr);
    page->AfterConstruction();
    page->TimerCon->SetEnabled(false);
    page->FillNetworkGrid();
    page->VST3HeaderClick(3, mbLeft);
    for (auto _ : State)
        page->FillNetworkGrid();
    delete page;
    NetTable.clear();
    State.SetComplexityN(State.range(0));
}

void BM_NetworkRefresh(benchmark::State& State)
{
    NetworkRefresh(State, 100);
}

// Every connection under one application: the case a search among one application's rows would make
// quadratic.
void BM_NetworkRefreshOneApplication(benchmark::State& State)
{
    NetworkRefresh(State, State.range(0));
}

} // namespace

BENCHMARK(BM_FillRuleGrid)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_RuleKeysBareRead)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_NetworkRefresh)->Arg(1000)->Arg(3000)->Arg(10000)->Unit(benchmark::kMillisecond)->Complexity();
BENCHMARK(BM_NetworkRefreshOneApplication)
    ->Arg(1000)
    ->Arg(3000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
