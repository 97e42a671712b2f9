// The skin manager's load against the size of a skin's options file and the pictures it names. Skins of
// 1 MB to the 16 MiB limit, doubling: plain sections, the same sections each the parent of the next, and
// small sections packed densely; the time per byte staying flat shows the load linear in the skin's size,
// and "peak x file" is the most heap the load held at once over the file's size ("held x file": what the
// loaded skin keeps). Then one picture named
// once to a thousand times, by one key repeated or by as many keys: the load's time stays that of reading
// the picture once plus its lines. Then the sections the program paints hung under a chain of 1,000 to
// 400,000 sections that keep nothing of their own: the load time per section and a section's paint. Last,
// long names: a 60,000-character parent name taken by 1,250 to 40,000 repeats of a section, and a
// 300,000-character section name holding 1,250 to 40,000 images, loaded and reloaded by a change of hue,
// against the same skins under names of 1 and 1,000 characters: a long name costs its length once, so
// each count loads in the time the short names take.

#include <benchmark/benchmark.h>

#include <windows.h>

#include <malloc.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <string>

#include "framework/Imaging.h"
#include "framework/Streams.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"

// Every allocation of this program is counted, so a benchmark can read the most heap a load held at once.
namespace {
std::atomic<int64_t> HeapLive{0}, HeapPeak{0};

void CountHeap(int64_t Bytes)
{
    const int64_t now = HeapLive.fetch_add(Bytes, std::memory_order_relaxed) + Bytes;
    int64_t peak = HeapPeak.load(std::memory_order_relaxed);
    while (now > peak && !HeapPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
}
} // namespace

void* operator new(size_t Size)
{
    void* p = std::malloc(Size ? Size : 1);
    if (!p)
        throw std::bad_alloc();
    CountHeap(int64_t(_msize(p)));
    return p;
}
void* operator new[](size_t Size)
{
    return operator new(Size);
}
void operator delete(void* P) noexcept
{
    if (P) {
        CountHeap(-int64_t(_msize(P)));
        std::free(P);
    }
}
void operator delete[](void* P) noexcept
{
    operator delete(P);
}
void operator delete(void* P, size_t) noexcept
{
    operator delete(P);
}
void operator delete[](void* P, size_t) noexcept
{
    operator delete(P);
}

namespace {

// A folder skin written to a temporary directory for one benchmark, removed afterwards.
struct TBenchSkinFolder {
    String Dir;
    std::vector<String> Files;
    explicit TBenchSkinFolder(const std::string& Options)
    {
        wchar_t tmp[MAX_PATH];
        GetTempPathW(MAX_PATH, tmp);
        Dir = String(tmp) + L"skinloadbench" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(Dir.c_str(), nullptr);
        CreateDirectoryW((Dir + L"\\Bench").c_str(), nullptr);
        Write(L"Options.dat", Options.data(), Options.size());
    }
    void Write(const String& Name, const void* Data, size_t Size)
    {
        TFileStream f(Dir + L"\\Bench\\" + Name, fmCreate);
        f.WriteBuffer(Data, int32_t(Size));
        Files.push_back(Name);
    }
    ~TBenchSkinFolder()
    {
        for (const String& f : Files)
            DeleteFileW((Dir + L"\\Bench\\" + f).c_str());
        RemoveDirectoryW((Dir + L"\\Bench").c_str());
        RemoveDirectoryW(Dir.c_str());
    }
};

// Loads the skin of Folder once per iteration; counters: the sections, and the most heap one load held at
// once over Bytes.
void LoadEachIteration(benchmark::State& State, const TBenchSkinFolder& Folder, int64_t Bytes)
{
    SkinMessageBox = [&](const String& Text) { State.SkipWithError(WideToAnsi(Text).c_str()); };
    TsSkinManager m(nullptr);
    m.SetActive(false);
    m.AnimEffects()->SkinChanging.Active = false;
    m.SetSkinDirectory(Folder.Dir);
    m.SetSkinName(L"Bench");
    int64_t peak = 0, held = 0;
    for (auto _ : State) {
        m.SetActive(false);
        HeapPeak = HeapLive.load();
        const int64_t before = HeapLive;
        m.SetActive(true);
        peak = std::max(peak, HeapPeak - before);
        held = std::max(held, HeapLive - before);
    }
    State.SetBytesProcessed(int64_t(State.iterations()) * Bytes);
    State.counters["sections"] = double(m.gd.size());
    State.counters["images"] = double(m.ma.size());
    State.counters["peak x file"] = double(peak) / double(Bytes);
    State.counters["held x file"] = double(held) / double(Bytes);
    SkinMessageBox = nullptr;
}

enum TShape { shPlain, shChain, shDense };

// About Bytes of options text. Plain and chained sections are the same lines but for the parent they name:
// the section before (a chain) or one that does not exist. Dense sections hold one colour each.
std::string Options(int64_t Bytes, TShape Shape)
{
    std::string t = "[GLOBALINFO]\r\nVERSION=7.50\r\n[S0000000]\r\nGRADIENTDATA=255;65280;100;0;0\r\n";
    char line[160];
    for (int i = 1; int64_t(t.size()) < Bytes; ++i) {
        if (Shape == shDense)
            std::snprintf(line, sizeof line, "[S%07d]\r\nCOLOR=%07d\r\n", i, i & 0xFFFFFF);
        else
            std::snprintf(line, sizeof line,
                          "[S%07d]\r\nPARENTCLASS=%c%07d\r\nCOLOR=%07d\r\nFONTCOLOR=%d\r\nSTATES=2\r\n", i,
                          Shape == shChain ? 'S' : 'N', i - 1, i & 0xFFFFFF, i % 7);
        t += line;
    }
    return t;
}

void BM_SkinLoad(benchmark::State& State)
{
    const std::string text = Options(State.range(0), TShape(State.range(1)));
    TBenchSkinFolder folder(text);
    LoadEachIteration(State, folder, int64_t(text.size()));
}

// A picture like a skin's texture: a gradient with noise, as JPEG (about 90 KB) or PNG.
std::vector<uint8_t> Picture(bool Jpeg)
{
    TBitmap b(400, 300, pf32bit);
    std::mt19937 rng(3);
    for (int y = 0; y < b.Height(); ++y) {
        auto* row = static_cast<uint32_t*>(b.ScanLine(y));
        for (int x = 0; x < b.Width(); ++x)
            row[x] = 0xFF000000u | uint32_t((x + y) & 0xFF) << 16 | uint32_t(y & 0xFF) << 8 | (rng() & 0x3F);
    }
    TMemoryStream s;
    if (Jpeg) {
        TJPEGImage j;
        j.Assign(&b);
        j.SaveToStream(s);
    } else {
        TPngImage p;
        p.Assign(&b);
        p.SaveToStream(s);
    }
    return s.Bytes();
}

// One picture named Count times: by one key repeated in one section, or by Count keys (range 1 set), as a
// JPEG texture or as a PNG image (range 2 set).
void BM_SkinPictureNames(benchmark::State& State)
{
    const int count = int(State.range(0));
    const bool repeated = State.range(1) == 0, png = State.range(2) != 0;
    std::string t = "[GLOBALINFO]\r\nVERSION=7.50\r\n[PANEL]\r\nIMAGEPERCENT=100\r\n";
    for (int i = 0; i < count; ++i)
        t += (repeated ? std::string("PATTERN") : "PATTERN" + std::to_string(i)) +
             (png ? "=!PIC.PNG!1!0!1\r\n" : "=PIC.JPG\r\n");
    TBenchSkinFolder folder(t);
    const std::vector<uint8_t> picture = Picture(!png);
    folder.Write(png ? L"PIC.PNG" : L"PIC.JPG", picture.data(), picture.size());
    LoadEachIteration(State, folder, int64_t(t.size()));
    State.counters["picture KB"] = double(picture.size()) / 1024;
}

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
    const std::string text = ChainOptions(int(State.range(0)));
    TBenchSkinFolder folder(text);
    LoadEachIteration(State, folder, int64_t(text.size()));
    State.counters["per section"] =
        benchmark::Counter(State.counters["sections"] * double(State.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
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

// Long names: one section repeated Count times under a parent name written once (shape 0), or one section
// holding Count images (shape 1), the name Length characters long; the parent is there and holds an image.
std::string LongNameOptions(int Count, int Shape, size_t Length)
{
    const std::string name(Length, 'N');
    std::string t = "[GLOBALINFO]\r\nVERSION=7.50\r\n";
    if (Shape == 0) {
        t += "[P]\r\nPARENTCLASS=" + name + "\r\n";
        for (int i = 0; i < Count; ++i)
            t += "[P]\r\nA=1\r\n";
        t += "[" + name + "]\r\nCOLOR=255\r\nBORDERSMASK=@0000@0000@0004@0004@1@0\r\n";
    } else {
        t += "[" + name + "]\r\nIMAGEPERCENT=100\r\n";
        for (int i = 0; i < Count; ++i)
            t += "K" + std::to_string(i) + "=@0000@0000@0004@0004@1@0\r\n";
        t += "[EDIT]\r\nPARENTCLASS=" + name + "\r\n";
    }
    return t;
}

// A load (range 3 = 0) or a reload by a change of hue (1) of a long-name skin against the same skin under
// short names, with the time per KB of the file as the count doubles.
void BM_SkinLongNames(benchmark::State& State)
{
    const std::string text =
        LongNameOptions(int(State.range(0)), int(State.range(1)), size_t(State.range(2)));
    TBenchSkinFolder folder(text);
    if (State.range(3) == 0) {
        LoadEachIteration(State, folder, int64_t(text.size()));
    } else {
        SkinMessageBox = [&](const String& Text) { State.SkipWithError(WideToAnsi(Text).c_str()); };
        TsSkinManager m(nullptr);
        m.SetActive(false);
        m.AnimEffects()->SkinChanging.Active = false;
        m.SetSkinDirectory(folder.Dir);
        m.SetSkinName(L"Bench");
        m.SetActive(true);
        int hue = 0;
        for (auto _ : State)
            m.SetHueOffset(hue = 120 - hue);
        State.counters["sections"] = double(m.gd.size());
        State.counters["images"] = double(m.ma.size());
        SkinMessageBox = nullptr;
    }
    State.counters["KB"] = double(text.size()) / 1024;
    State.counters["per KB"] = benchmark::Counter(double(text.size()) / 1024 * double(State.iterations()),
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_SkinLoad)
    ->ArgsProduct({{1 << 20, 2 << 20, 4 << 20, 8 << 20, 16000000}, {shPlain, shChain, shDense}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinPictureNames)
    ->ArgsProduct({{1, 10, 100, 1000}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinChainLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SkinChainPaint)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SkinLongNames)
    ->ArgsProduct({{1250, 2500, 5000, 10000, 20000, 40000}, {0}, {1, 1000, 60000}, {0, 1}})
    ->ArgsProduct({{1250, 2500, 5000, 10000, 20000, 40000}, {1}, {1, 1000, 300000}, {0, 1}})
    ->Unit(benchmark::kMillisecond);
