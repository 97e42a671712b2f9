// The skin manager's load time against the size of a skin's options file, from 1 KB to the 16 MiB limit:
// a skin of plain sections, and a skin whose sections form one parent chain. The time per byte staying flat
// across the sizes shows the load linear in the skin's size.

#include <benchmark/benchmark.h>

#include <windows.h>

#include <string>

#include "framework/Streams.h"
#include "skin/engine/sSkinManager.h"

namespace {

// About Bytes of options text: sections of a few colours and a gradient, each the parent of the next when
// Chain is set.
std::string Options(int64_t Bytes, bool Chain)
{
    std::string t = "[GLOBALINFO]\r\nVERSION=7.50\r\n";
    for (int i = 0; int64_t(t.size()) < Bytes; ++i) {
        t += "[S" + std::to_string(i) + "]\r\n";
        if (Chain && i > 0)
            t += "PARENTCLASS=S" + std::to_string(i - 1) + "\r\n";
        else
            t += "COLOR=" + std::to_string(i & 0xFFFFFF) + "\r\nGRADIENTDATA=255;65280;100;0;0\r\n";
        t += "FONTCOLOR=" + std::to_string(i % 7) + "\r\nSTATES=2\r\n";
    }
    return t;
}

void BM_SkinLoad(benchmark::State& State)
{
    const int64_t bytes = State.range(0);
    const bool chain = State.range(1) != 0;
    wchar_t tmp[MAX_PATH];
    GetTempPathW(MAX_PATH, tmp);
    const String dir = String(tmp) + L"skinloadbench" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(dir.c_str(), nullptr);
    CreateDirectoryW((dir + L"\\Bench").c_str(), nullptr);
    const std::string text = Options(bytes, chain);
    {
        TFileStream f(dir + L"\\Bench\\Options.dat", fmCreate);
        f.WriteBuffer(text.data(), int32_t(text.size()));
    }
    SkinMessageBox = [&](const String& Text) { State.SkipWithError(WideToAnsi(Text).c_str()); };
    TsSkinManager m(nullptr);
    m.SetActive(false);
    m.SetSkinDirectory(dir);
    m.SetSkinName(L"Bench");
    for (auto _ : State) {
        m.SetActive(false);
        m.SetActive(true);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(text.size()));
    State.counters["sections"] = double(m.gd.size());
    SkinMessageBox = nullptr;
    DeleteFileW((dir + L"\\Bench\\Options.dat").c_str());
    RemoveDirectoryW((dir + L"\\Bench").c_str());
    RemoveDirectoryW(dir.c_str());
}

} // namespace

BENCHMARK(BM_SkinLoad)
    ->ArgsProduct({{1 << 10, 16 << 10, 256 << 10, 1 << 20, 4 << 20, 16000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
