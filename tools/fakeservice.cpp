// Stands in for the firewall service: writes what the real one writes into the product key — traffic
// counters under TraffData, open and closed connections under Connections, questions under Rules_old —
// so the interface has something to show.
//   fakeservice [--demo]        a round every second until killed
//   fakeservice --once          one round, then exit (tests)
//   fakeservice --key <path>    another product key below HKEY_LOCAL_MACHINE (tests)
//   fakeservice --steady <n>    only traffic, n bytes every second each way: down.exe receives them and
//                               up.exe sends them (scenarios that need to know a second's every byte)

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "framework/DateTime.h"

namespace {

using std::wstring;

struct TKey {
    HKEY Handle = nullptr;
    TKey(const wstring& Path)
    {
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, Path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &Handle,
                        nullptr);
    }
    ~TKey()
    {
        if (Handle)
            RegCloseKey(Handle);
    }
    TKey(const TKey&) = delete;
    TKey& operator=(const TKey&) = delete;
    void Put(const wstring& Name, const wstring& Value) const
    {
        RegSetValueExW(Handle, Name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(Value.c_str()),
                       DWORD((Value.size() + 1) * sizeof(wchar_t)));
    }
    void Put(const wstring& Name, int32_t Value) const
    {
        RegSetValueExW(Handle, Name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value),
                       sizeof(Value));
    }
    int32_t Get(const wstring& Name) const
    {
        DWORD value = 0, size = sizeof(value), type = 0;
        if (RegQueryValueExW(Handle, Name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ||
            type != REG_DWORD)
            return 0;
        return int32_t(value);
    }
    bool Has(const wstring& Name) const
    {
        return RegQueryValueExW(Handle, Name.c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
    }
    bool HasSubKeys() const
    {
        DWORD count = 0;
        RegQueryInfoKeyW(Handle, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr);
        return count > 0;
    }
};

struct TApp {
    const wchar_t* Key;
    const wchar_t* Path;
    int SendPerRound;
    int RecvPerRound;
};

const TApp Apps[] = {
    {L"app1", L"C:\\Program Files\\Browser\\browser.exe", 2400, 52000},
    {L"app2", L"C:\\Program Files\\Mail\\mailer.exe", 800, 3100},
    {L"app3", L"C:\\Windows\\System32\\svchost.exe", 150, 420},
};

uint32_t Random(uint32_t& Seed, uint32_t Range)
{
    Seed = Seed * 1103515245u + 12345u;
    return (Seed >> 16) % Range;
}

// conType_conKind_sokType_sokProtocol_protWithCon_ip_port_tickcount_dtunix; the tick count as the signed
// 32-bit number the service writes.
wstring ConnectionText(int ConType, int Open, const wstring& Ip, int Port)
{
    return std::to_wstring(ConType) + L"_1_1_6_" + std::to_wstring(Open) + L"_" + Ip + L"_" +
           std::to_wstring(Port) + L"_" + std::to_wstring(int32_t(GetTickCount())) + L"_" +
           std::to_wstring(DateTimeToUnixLocal(Now()));
}

void Round(const wstring& Product, int Number, uint32_t& Seed)
{
    for (const TApp& app : Apps) {
        TKey traffic(Product + L"\\TraffData\\" + app.Key);
        traffic.Put(L"path", app.Path);
        traffic.Put(L"sendbytes", traffic.Get(L"sendbytes") + int32_t(Random(Seed, app.SendPerRound * 2)));
        traffic.Put(L"recvbytes", traffic.Get(L"recvbytes") + int32_t(Random(Seed, app.RecvPerRound * 2)));

        TKey cons(Product + L"\\Connections\\" + app.Key);
        cons.Put(L"path", app.Path);
        // Two steady connections per application and one that opens and closes every few rounds.
        int base = int(&app - Apps) * 100 + 1000;
        for (int i = 0; i < 2; ++i) {
            wstring name = std::to_wstring(base + i) + L"_" + std::to_wstring(i);
            if (!cons.Has(name))
                cons.Put(name, ConnectionText(i == 0 ? 0 : 1, 1, L"93.184.216." + std::to_wstring(30 + i),
                                              i == 0 ? 443 : 8080));
        }
        wstring flapping = std::to_wstring(base + 50) + L"_f";
        if (Number % 8 == 0)
            cons.Put(flapping, ConnectionText(0, 1, L"10.0.0.7", 80));
        else if (Number % 8 == 4 && cons.Has(flapping))
            cons.Put(flapping, ConnectionText(0, 0, L"10.0.0.7", 80));
    }
    // A question now and then, when none is waiting.
    TKey questions(Product + L"\\Rules_old");
    if (Number % 15 == 0 && !questions.HasSubKeys()) {
        const TApp& app = Apps[Random(Seed, 3)];
        TKey q(Product + L"\\Rules_old\\req" + std::to_wstring(Number));
        q.Put(L"path", app.Path);
        q.Put(L"accept", Number % 30 == 0 ? L"1" : L"0");
        q.Put(L"ip", Number % 45 == 0 ? L"0.0.0.0" : L"203.0.113." + std::to_wstring(1 + Random(Seed, 200)));
        q.Put(L"port", int32_t(Number % 30 == 0 ? 3389 : 443));
    }
}

// The interface empties the counters once a second; filled again within a tenth of a second, every second
// it reads holds Bytes exactly.
void Steady(const wstring& Product, uint32_t Bytes)
{
    const struct {
        const wchar_t *Key, *Path, *Counter;
    } sides[] = {{L"down", L"C:\\Net\\down.exe", L"recvbytes"}, {L"up", L"C:\\Net\\up.exe", L"sendbytes"}};
    for (;;) {
        for (const auto& side : sides) {
            TKey traffic(Product + L"\\TraffData\\" + side.Key);
            if (!traffic.Has(L"path"))
                traffic.Put(L"path", side.Path);
            if (traffic.Get(side.Counter) == 0)
                traffic.Put(side.Counter, int32_t(Bytes));
        }
        Sleep(100);
    }
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    wstring product = L"SOFTWARE\\ZorvaneFirewall";
    bool once = false;
    long long steady = -1;
    for (int i = 1; i < argc; ++i) {
        wstring a = argv[i];
        if (a == L"--once")
            once = true;
        else if (a == L"--key" && i + 1 < argc)
            product = argv[++i];
        else if (a == L"--steady" && i + 1 < argc) {
            steady = wcstoll(argv[++i], nullptr, 10);
            if (steady <= 0 || steady > 0xFFFFFFFFll)
                return 2;
        } else if (a != L"--demo")
            return 2;
    }
    if (steady > 0)
        Steady(product, uint32_t(steady));
    uint32_t seed = GetTickCount();
    for (int number = 0;; ++number) {
        Round(product, number, seed);
        if (once)
            return 0;
        Sleep(1000);
    }
}
