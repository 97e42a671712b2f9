// The skin manager's load time against the size of a skin's options file, from 1 KB to the 16 MiB limit:
// a skin of plain sections, and a skin whose sections form one parent chain. The time per byte staying flat
// across the sizes shows the load linear in the skin's size. Then the sections the program paints hung
// under a chain of 1,000 to 400,000 sections that keep nothing of their own, with the images at its top:
// the load time per section and the time of one section paint both stay flat across the depths.

#include <benchmark/benchmark.h>

#include <windows.h>

#include <string>

#include "framework/Streams.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sSectionPaint.h"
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

// A folder skin written to a temporary directory for one benchmark, removed afterwards.
struct TBenchSkinFolder {
    String Dir;
    explicit TBenchSkinFolder(const std::string& Text)
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        Dir = String(tmp) + L"skinchainbench" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(Dir.c_str(), nullptr);
        CreateDirectoryW((Dir + L"\\Bench").c_str(), nullptr);
        TFileStream f(Dir + L"\\Bench\\Options.dat", fmCreate);
        f.WriteBuffer(Text.data(), int32_t(Text.size()));
    }
    ~TBenchSkinFolder()
    {
        DeleteFileW((Dir + L"\\Bench\\Options.dat").c_str());
        RemoveDirectoryW((Dir + L"\\Bench").c_str());
        RemoveDirectoryW(Dir.c_str());
    }
};

// Images at the top of a chain of Depth sections that keep nothing of their own, and under its last section
// the sections the program paints.
std::string ChainOptions(int Depth)
{
    std::string t = "[GLOBALINFO]\r\nVERSION=7.50\r\n[TOP]\r\nCOLOR=4210752\r\nIMAGEPERCENT=50\r\n"
                    "PATTERN=~0000~0000~0008~0008~00\r\nHOTPATTERN=~0000~0000~0008~0008~00\r\n"
                    "BORDERSMASK=^0000^0000^0009^0009^0003^0003^0003^0003^1^0^1^0\r\n"
                    "GLYPHMASK=@0000@0000@0004@0004@1@0\r\n";
    for (int i = 0; i < Depth; ++i)
        t += "[C" + std::to_string(i) + "]\r\nPARENTCLASS=" + (i ? "C" + std::to_string(i - 1) : "TOP") +
             "\r\n";
    const std::string last = "C" + std::to_string(Depth - 1);
    for (const char* s :
         {"FORM", "EDIT", "BUTTON", "PANEL", "COMBOBTN", "COMBOBOX", "TABTOP", "TABBOTTOM", "SCROLLBTNTOP",
          "SCROLLBTNBOTTOM", "SCROLLBTNLEFT", "SCROLLBTNRIGHT", "SCROLLSLIDERV", "SCROLLSLIDERH",
          "SCROLLBAR1H", "SCROLLBAR1V", "SCROLLBAR2H", "SCROLLBAR2V"})
        t += std::string("[") + s + "]\r\nPARENTCLASS=" + last + "\r\n";
    return t;
}

void BM_SkinChainLoad(benchmark::State& State)
{
    TBenchSkinFolder folder(ChainOptions(int(State.range(0))));
    SkinMessageBox = [&](const String& Text) { State.SkipWithError(WideToAnsi(Text).c_str()); };
    TsSkinManager m(nullptr);
    m.SetActive(false);
    m.SetSkinDirectory(folder.Dir);
    m.SetSkinName(L"Bench");
    for (auto _ : State) {
        m.SetActive(false);
        m.SetActive(true);
    }
    State.counters["sections"] = double(m.gd.size());
    State.counters["per section"] =
        benchmark::Counter(double(m.gd.size()) * double(State.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    SkinMessageBox = nullptr;
}

void BM_SkinChainPaint(benchmark::State& State)
{
    TBenchSkinFolder folder(ChainOptions(int(State.range(0))));
    TsSkinManager m(nullptr);
    m.SetActive(false);
    m.SetSkinDirectory(folder.Dir);
    m.SetSkinName(L"Bench");
    m.SetActive(true);
    const int edit = m.GetSkinIndex(L"EDIT");
    TBitmap bmp(48, 24, pf32bit);
    TCacheInfo ci = EmptyCacheInfo;
    for (auto _ : State)
        for (int state = 0; state < 2; ++state)
            PaintSectionItem(edit, L"EDIT", ci, -1, -1, &m, &bmp, TPoint(), TRect(0, 0, 48, 24), state);
    if (m.GetMaskIndex(edit, L"EDIT", L"PATTERN") < 0)
        State.SkipWithError("the chain's texture is not found");
}

} // namespace

BENCHMARK(BM_SkinLoad)
    ->ArgsProduct({{1 << 10, 16 << 10, 256 << 10, 1 << 20, 4 << 20, 16000000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinChainLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinChainPaint)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMicrosecond);
