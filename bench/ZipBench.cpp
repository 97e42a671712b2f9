// The archiver's throughput in process: adding a mix of text, logs and incompressible bytes at each
// compression mode, extracting it again, and opening and listing a directory of 100,000 entries.
// Whole-process comparisons with other tools are made by bench/zip_compare.py.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "zip/ZFArchiver.h"

namespace {

constexpr int64_t MixSize = 24 << 20;

// A third each of prose-like text, log lines and random bytes, in files of 1 MiB.
const std::vector<std::string>& Mix()
{
    static std::vector<std::string> Files = [] {
        std::vector<std::string> Out;
        std::mt19937 Random(7);
        const char* Words[] = {"firewall", "rule", "allowed", "blocked", "connection", "the", "of", "packet"};
        for (int64_t Made = 0; Made < MixSize; Made += 1 << 20) {
            std::string F;
            int Kind = int(Out.size() % 3);
            while (F.size() < (1u << 20)) {
                if (Kind == 0)
                    F += std::string(Words[Random() % 8]) + ' ';
                else if (Kind == 1)
                    F += "2026-01-02 10:11:" + std::to_string(Random() % 60) + " INFO port " +
                         std::to_string(Random() % 65536) + " accepted\n";
                else
                    F.push_back(char(Random()));
            }
            F.resize(1 << 20);
            Out.push_back(std::move(F));
        }
        return Out;
    }();
    return Files;
}

void FillArchive(TZipArchiver& Zip, TMemoryStream& Stream, int Mode)
{
    Zip.SetCompressionMode(uint8_t(Mode));
    Zip.OpenArchive(Stream, true);
    Zip.BeginUpdate();
    int N = 0;
    for (const std::string& F : Mix())
        Zip.AddFromBuffer(L"data\\file" + std::to_wstring(N++) + L".bin", F.data(), int32_t(F.size()));
    Zip.EndUpdate();
}

void BM_AddMix(benchmark::State& State)
{
    for (auto _ : State) {
        TMemoryStream Stream;
        TZipArchiver Zip(nullptr);
        FillArchive(Zip, Stream, int(State.range(0)));
        Zip.CloseArchive();
    }
    State.SetBytesProcessed(State.iterations() * MixSize);
}
BENCHMARK(BM_AddMix)->Arg(0)->Arg(1)->Arg(6)->Arg(9)->Unit(benchmark::kMillisecond);

void BM_ExtractMix(benchmark::State& State)
{
    TMemoryStream Stream;
    TZipArchiver Zip(nullptr);
    FillArchive(Zip, Stream, int(State.range(0)));
    for (auto _ : State)
        for (int I = 0; I < int(Mix().size()); ++I) {
            TNullStream Out;
            Zip.ExtractToStream(L"data\\file" + std::to_wstring(I) + L".bin", Out);
        }
    State.SetBytesProcessed(State.iterations() * MixSize);
}
BENCHMARK(BM_ExtractMix)->Arg(0)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_OpenAndList100k(benchmark::State& State)
{
    TMemoryStream Stream;
    {
        TZipArchiver Zip(nullptr);
        Zip.SetZip64Mode(zmAuto);
        Zip.OpenArchive(Stream, true);
        Zip.BeginUpdate();
        for (int I = 0; I < 100000; ++I) {
            std::string Text = "entry " + std::to_string(I);
            Zip.AddFromBuffer(L"d" + std::to_wstring(I / 1000) + L"\\f" + std::to_wstring(I) + L".txt",
                              Text.data(), int32_t(Text.size()));
        }
        Zip.EndUpdate();
        Zip.CloseArchive();
    }
    for (auto _ : State) {
        TZipArchiver Zip(nullptr);
        Zip.OpenArchive(Stream, false);
        TZFArchiveItem F;
        int64_t Count = 0;
        for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F))
            ++Count;
        benchmark::DoNotOptimize(Count);
    }
}
BENCHMARK(BM_OpenAndList100k)->Unit(benchmark::kMillisecond);

} // namespace
