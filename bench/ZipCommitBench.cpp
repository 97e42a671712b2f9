// What it costs that an update of an archive file never writes the file in place: adding an entry of
// 1 MiB to an archive of 200 MiB, and deleting its first entry, by the archiver on the file (the new archive
// written beside the old one and swapped in) and by the in-place rewrite that a caller's stream still gets
// (the same file handed to the archiver as a stream: cut, rewritten, tail kept in a temporary file). The
// floor is the platform work of the new way alone: a copy of the archive, read and written in pieces of
// 1 MiB, flushed and swapped in for the old file. Each iteration is one round of all four and the floor, so
// a machine whose speed drifts compares like with like; the counters are seconds per round, and for the new
// way the median of its per-round ratios to the floor (the target is 1.3 at most). The archive is built in
// the benchmark's temporary folder and removed afterwards.

#include <windows.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/Streams.h"
#include "zip/ZFArchiveStream.h"
#include "zip/ZFArchiver.h"

namespace {

constexpr int Entries = 20;
constexpr int32_t EntrySize = 10 << 20;

String TempFolder()
{
    wchar_t Base[MAX_PATH];
    GetTempPathW(MAX_PATH, Base);
    String Folder = String(Base) + L"zfcommitbench" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(Folder.c_str(), nullptr);
    return Folder;
}

std::string Noise(size_t Size, uint32_t Seed)
{
    std::string Out(Size, '\0');
    for (size_t I = 0; I + 4 <= Size; I += 4) {
        Seed = Seed * 1664525 + 1013904223;
        std::memcpy(&Out[I], &Seed, 4);
    }
    return Out;
}

double Seconds(const std::function<void()>& Work)
{
    auto Start = std::chrono::steady_clock::now();
    Work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

double Median(std::vector<double> V)
{
    std::sort(V.begin(), V.end());
    return V.empty() ? 0 : V.size() % 2 ? V[V.size() / 2] : (V[V.size() / 2 - 1] + V[V.size() / 2]) / 2;
}

// The floor: the archive copied once, as the new way must, flushed as a commit flushes, and swapped in.
void CopyFlushed(const String& From, const String& To)
{
    TFileStream In(From, fmOpenRead | fmShareDenyNone);
    TFileStream Out(To, fmCreate);
    std::vector<char> Piece(1 << 20);
    for (;;) {
        int32_t N = In.Read(Piece.data(), int32_t(Piece.size()));
        if (N <= 0)
            break;
        Out.WriteBuffer(Piece.data(), N);
    }
    FlushFileBuffers(Out.Handle());
}

void CopyFlushedAndSwapped(const String& From, const String& To)
{
    CopyFlushed(From, To);
    MoveFileExW(To.c_str(), From.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
}

void BM_Commit200MB(benchmark::State& State)
{
    const String Folder = TempFolder();
    const String Base = Folder + L"base.zip", Work = Folder + L"work.zip", Copy = Folder + L"copy.bin";
    {
        TZipArchiver Zip(nullptr);
        Zip.FileName = Base;
        Zip.SetCompressionMode(0);
        Zip.OpenArchive(fmCreate);
        for (int I = 0; I < Entries; ++I) {
            const std::string Data = Noise(EntrySize, uint32_t(I + 1));
            Zip.AddFromBuffer(L"e" + std::to_wstring(I) + L".bin", Data.data(), EntrySize);
        }
        Zip.CloseArchive();
    }
    const std::string Added = Noise(1 << 20, 4242);
    // One change on a fresh copy of the archive, by the new way (the archiver on the file) or the old one
    // (the same file as a caller's stream, rewritten in place).
    auto Timed = [&](bool InPlace, const std::function<void(TZipArchiver&)>& Change) {
        CopyFileW(Base.c_str(), Work.c_str(), FALSE);
        TZipArchiver Zip(nullptr);
        Zip.SetCompressionMode(0);
        if (InPlace) {
            // The stream the archiver opened its files with before: the same reads, collected writes.
            TZFArchiveStream File(Work, fmOpenReadWrite | fmShareDenyWrite);
            File.SetWriteBehind(true);
            Zip.FileName = Work;
            Zip.OpenArchive(File, false);
            const double S = Seconds([&] { Change(Zip); });
            Zip.CloseArchive();
            return S;
        }
        Zip.FileName = Work;
        Zip.OpenArchive();
        const double S = Seconds([&] { Change(Zip); });
        Zip.CloseArchive();
        return S;
    };
    auto Add = [&](TZipArchiver& Zip) {
        Zip.AddFromBuffer(L"added.bin", Added.data(), int32_t(Added.size()));
    };
    auto Delete = [&](TZipArchiver& Zip) { Zip.DeleteFiles(L"e0.bin"); };
    double AddNew = 0, AddOld = 0, DeleteNew = 0, DeleteOld = 0, Floor = 0;
    std::vector<double> AddRatio, DeleteRatio;
    for (auto _ : State) {
        AddOld += Timed(true, Add);
        const double A = Timed(false, Add);
        DeleteOld += Timed(true, Delete);
        const double D = Timed(false, Delete);
        CopyFileW(Base.c_str(), Work.c_str(), FALSE);
        const double F = Seconds([&] { CopyFlushedAndSwapped(Work, Copy); });
        AddNew += A, DeleteNew += D, Floor += F;
        AddRatio.push_back(A / F);
        DeleteRatio.push_back(D / F);
    }
    const double Rounds = double(State.iterations());
    State.counters["add_in_place_s"] = AddOld / Rounds;
    State.counters["add_replace_s"] = AddNew / Rounds;
    State.counters["delete_first_in_place_s"] = DeleteOld / Rounds;
    State.counters["delete_first_replace_s"] = DeleteNew / Rounds;
    State.counters["floor_copy_s"] = Floor / Rounds;
    State.counters["add_replace_x_floor"] = Median(AddRatio);
    State.counters["delete_first_replace_x_floor"] = Median(DeleteRatio);
    DeleteFileW(Base.c_str());
    DeleteFileW(Work.c_str());
    DeleteFileW(Copy.c_str());
    RemoveDirectoryW(Folder.c_str());
}
BENCHMARK(BM_Commit200MB)->Iterations(5)->Unit(benchmark::kSecond);

} // namespace
