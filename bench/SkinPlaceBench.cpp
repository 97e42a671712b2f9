// What telling where a skin's files lie costs a load: a packed skin alone and in a skins folder of 1,000
// other folders, a folder skin alone and with 2,000 subfolders of its own (the time must not follow the
// folders beside the file), and a folder skin of 2,000 pictures against its packed copy (within twice).

#include <benchmark/benchmark.h>

#include <windows.h>

#include <string>
#include <vector>

#include "skin/engine/sSkinManager.h"
#include "skin/engine/tests/SkinTestKit.h"

namespace {

// A skins folder for one benchmark, removed afterwards.
struct TBenchSkins {
    TTempSkinDir Skins;
    // Count empty folders in Folder, named as real skins' folders are.
    void Folders(const String& Folder, int Count)
    {
        for (int i = 0; i < Count; ++i)
            CreateDirectoryW((Folder + L"\\Folder" + std::to_wstring(i)).c_str(), nullptr);
    }
};

// Loads Name from Dir once per iteration; the pictures the load made are counted.
void LoadEachIteration(benchmark::State& State, const String& Dir, const String& Name)
{
    SkinMessageBox = [&](const String& Text) { State.SkipWithError(WideToAnsi(Text).c_str()); };
    TsSkinManager m(nullptr);
    m.SetActive(false);
    m.AnimEffects()->SkinChanging.Active = false;
    m.SetSkinDirectory(Dir);
    m.SetSkinName(Name);
    for (auto _ : State) {
        m.SetActive(false);
        m.SetActive(true);
    }
    State.counters["images"] = double(m.ma.size());
    SkinMessageBox = nullptr;
}

const std::vector<uint8_t>& Master()
{
    static const std::vector<uint8_t> m = MasterBmpBytes(64, 32, 0x336699);
    return m;
}

// A 3 KB packed skin, alone in its skins folder or beside Arg(0) folders.
void BM_PackedSkinBesideFolders(benchmark::State& State)
{
    TBenchSkins b;
    b.Skins.Packed(L"Small", SkinOptions("", "[X]\r\nCOLOR=1\r\n"), Master());
    b.Folders(b.Skins.Dir, int(State.range(0)));
    LoadEachIteration(State, b.Skins.Dir, L"Small");
}

// A folder skin with Arg(0) subfolders of its own, its pictures in one of them.
void BM_FolderSkinWithSubfolders(benchmark::State& State)
{
    TBenchSkins b;
    b.Skins.Folder(L"Deep", SkinOptions("", "[X]\r\nA=!Folder0\\PIC.BMP!1!0!0\r\nB=!PIC.BMP!1!0!0\r\n"),
                   Master());
    b.Folders(b.Skins.Dir + L"\\Deep", std::max<int>(1, int(State.range(0))));
    b.Skins.WriteFile(b.Skins.Dir + L"\\Deep\\Folder0\\PIC.BMP", MasterBmpBytes(8, 8, 0x112233));
    b.Skins.WriteFile(b.Skins.Dir + L"\\Deep\\PIC.BMP", MasterBmpBytes(8, 8, 0x112233));
    LoadEachIteration(State, b.Skins.Dir, L"Deep");
}

// A skin of 2,000 small pictures, each named by a key of its own: as a folder (Arg(0) = 0) and as its packed
// copy (Arg(0) = 1).
void BM_ManyPictures(benchmark::State& State)
{
    constexpr int Count = 2000;
    TBenchSkins b;
    std::string keys = "[X]\r\n";
    for (int i = 0; i < Count; ++i) {
        const std::string n = std::to_string(i);
        keys.append("K").append(n).append("=!P").append(n).append(".BMP!1!0!0\r\n");
    }
    const std::string options = SkinOptions("", keys);
    const std::vector<uint8_t> pic = MasterBmpBytes(6, 6, 0x224466);
    if (State.range(0) == 0) {
        b.Skins.Folder(L"Many", options, Master());
        for (int i = 0; i < Count; ++i)
            b.Skins.WriteFile(b.Skins.Dir + L"\\Many\\P" + std::to_wstring(i) + L".BMP", pic);
    } else {
        std::vector<TacPackEntry> entries = {{L"MASTER.BMP", Master()}, {L"Options.dat", Bytes(options)}};
        for (int i = 0; i < Count; ++i)
            entries.push_back({L"P" + std::to_wstring(i) + L".BMP", pic});
        TMemoryStream s;
        WritePackedSkin(s, entries);
        b.Skins.WriteFile(b.Skins.Dir + L"\\Many.asz", s.Bytes());
    }
    LoadEachIteration(State, b.Skins.Dir, L"Many");
}

} // namespace

BENCHMARK(BM_PackedSkinBesideFolders)->Arg(0)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FolderSkinWithSubfolders)->Arg(0)->Arg(2000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyPictures)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
