// The archiver's throughput in process: adding a mix of text, logs and incompressible bytes at each
// compression mode, extracting it again, opening and listing a directory of 100,000 entries, the name
// index of 20,000 entries, AES entries and their pieces, the signature search, and many small files on disk
// next to the plain file work.
// Whole-process comparisons with other tools are made by bench/zip_compare.sh.

#include <windows.h>

#include <benchmark/benchmark.h>

#include <gcrypt.h>
#include <zlib.h>

#include <random>
#include <string>

#include "zip/ZFArchiver.h"
#include "zip/ZFCipher.h"
#include "zip/ZFCrc32.h"
#include "zip/ZFDirArray.h"
#include "zip/ZFHashLib.h"
#include "zip/ZFHwCrypto.h"
#include "zip/ZFItemPipeline.h"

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

// The directory's name index as adding a tree of numbered files uses it: each new name is looked up, then
// listed under its entry.
void BM_NameIndex20k(benchmark::State& State)
{
    std::vector<String> Names;
    for (int I = 0; I < 20000; ++I)
        Names.push_back(L"d" + std::to_wstring(I / 1000) + L"/f" + std::to_wstring(100000 + I) + L".txt");
    for (auto _ : State) {
        TZFDirArray Dir;
        int32_t Found = 0;
        for (int32_t I = 0; I < int32_t(Names.size()); ++I) {
            int32_t No;
            Found += Dir.FileExists(Names[size_t(I)], No);
            Dir.SetCount(I + 1);
            Dir.SetItemName(I, Names[size_t(I)]);
        }
        benchmark::DoNotOptimize(Found);
    }
    State.SetItemsProcessed(State.iterations() * int64_t(Names.size()));
}
BENCHMARK(BM_NameIndex20k)->Unit(benchmark::kMillisecond);

// --- AES ---------------------------------------------------------------------------------------------------

constexpr int64_t AesSize = 32 << 20;

const std::string& RandomBytes()
{
    static std::string Bytes = [] {
        std::string B(size_t(AesSize), '\0');
        std::mt19937 Random(3);
        for (char& C : B)
            C = char(Random());
        return B;
    }();
    return Bytes;
}

// The pieces of an AES entry's data path: the counter mode, the authentication code and the CRC (the
// library's and the archiver's), each over the same bytes, and the library's bulk ECB as the floor of the
// counter mode.
void BM_AesPiece(benchmark::State& State)
{
    std::string Data = RandomBytes();
    std::vector<uint8_t> Key(32, 7);
    TCipher_Rijndael Cipher(Key, 32);
    Cipher.SetMode(cmCTR);
    THMAC_SHA1 Mac("0123456789abcdefghij", 20);
    gcry_cipher_hd_t Ecb = nullptr;
    gcry_cipher_open(&Ecb, GCRY_CIPHER_AES256, GCRY_CIPHER_MODE_ECB, 0);
    gcry_cipher_setkey(Ecb, Key.data(), 32);
    if (State.range(0) == 4 && !ZFProcessorAes())
        State.SkipWithError("no AES instructions");
    TZFAesSchedule Schedule;
    if (ZFProcessorAes())
        ZFAesExpandKey(Key.data(), 32, Schedule);
    for (auto _ : State) {
        switch (State.range(0)) {
        case 0:
            Cipher.EncodeBuffer(Data.data(), Data.data(), int32_t(Data.size()));
            break;
        case 1:
            Mac.Update(Data.data(), Data.size());
            break;
        case 2:
            benchmark::DoNotOptimize(
                crc32(0, reinterpret_cast<const Bytef*>(Data.data()), uInt(Data.size())));
            break;
        case 3:
            gcry_cipher_encrypt(Ecb, Data.data(), Data.size(), nullptr, 0);
            break;
        case 4:
            ZFAesEncryptBlocks(Schedule, reinterpret_cast<uint8_t*>(Data.data()), Data.size() / 16);
            break;
        case 5:
            benchmark::DoNotOptimize(ZFCrc32(0, Data.data(), Data.size()));
            break;
        }
    }
    gcry_cipher_close(Ecb);
    static const char* const Names[] = {"counter mode", "HMAC-SHA1",     "CRC-32 library",
                                        "library ECB",  "processor ECB", "CRC-32 archiver"};
    State.SetLabel(Names[State.range(0)]);
    State.SetBytesProcessed(State.iterations() * AesSize);
}
BENCHMARK(BM_AesPiece)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);

// Stored entries of random bytes without a password, with the traditional cipher and with AES-256.
void BM_AddStoredEncrypted(benchmark::State& State)
{
    static const char* const Names[] = {"no password", "traditional", "AES-256"};
    State.SetLabel(Names[State.range(0)]);
    for (auto _ : State) {
        TMemoryStream Stream;
        TZipArchiver Zip(nullptr);
        Zip.SetCompressionMode(0);
        if (State.range(0) > 0)
            Zip.SetPassword("secret");
        Zip.SetEncryptionMethod(State.range(0) == 2 ? caAES_256 : caPkzipClassic);
        Zip.OpenArchive(Stream, true);
        Zip.AddFromBuffer(L"data.bin", RandomBytes().data(), int32_t(AesSize));
        Zip.CloseArchive();
    }
    State.SetBytesProcessed(State.iterations() * AesSize);
}
BENCHMARK(BM_AddStoredEncrypted)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// One stored entry's data path alone: the pipeline from a source already in memory into a stream that
// keeps nothing, so the figure is the checksum, the cipher and the code with no allocation or file work.
// Wall time: a large AES entry may be worked on by a thread besides the caller's.
void BM_CompressStoredEntry(benchmark::State& State)
{
    static const char* const Names[] = {"no password", "AES-256"};
    State.SetLabel(Names[State.range(0)]);
    TMemoryStream Source;
    Source.WriteBuffer(RandomBytes().data(), int32_t(AesSize));
    TZipArchiver Zip(nullptr);
    TZFPipelineState Counters;
    for (auto _ : State) {
        TDirItem Item;
        Item.Name = L"data.bin";
        Item.CompressionMode = 0;
        Item.CompressionMethod = Item.CentralDir.compMethod = 0;
        if (State.range(0) == 1)
            Item.Password = "secret";
        TZFItemPipeline Pipeline(Zip, Counters);
        Pipeline.EncryptionMethod = caAES_256;
        TNullStream Out;
        Pipeline.CompressItem(Source, Out, Item);
        benchmark::DoNotOptimize(Item.CentralDir.crc32);
    }
    State.SetBytesProcessed(State.iterations() * AesSize);
}
BENCHMARK(BM_CompressStoredEntry)->DenseRange(0, 1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_ExtractStoredEncrypted(benchmark::State& State)
{
    static const char* const Names[] = {"no password", "traditional", "AES-256"};
    State.SetLabel(Names[State.range(0)]);
    TMemoryStream Stream;
    TZipArchiver Zip(nullptr);
    Zip.SetCompressionMode(0);
    if (State.range(0) > 0)
        Zip.SetPassword("secret");
    Zip.SetEncryptionMethod(State.range(0) == 2 ? caAES_256 : caPkzipClassic);
    Zip.OpenArchive(Stream, true);
    Zip.AddFromBuffer(L"data.bin", RandomBytes().data(), int32_t(AesSize));
    for (auto _ : State) {
        TNullStream Out;
        Zip.ExtractToStream(L"data.bin", Out);
    }
    State.SetBytesProcessed(State.iterations() * AesSize);
}
// Wall time: a large AES entry is worked on by threads besides the caller's.
BENCHMARK(BM_ExtractStoredEncrypted)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

// An AES-256 entry of 32 MB extracted from an archive file into a file, as a user's extraction runs: stored
// (Arg 0) and deflated (Arg 1), next to the same entry without a password (Arg 2), which takes the
// unencrypted path. The deflated data is half random, half text.
void BM_ExtractAesFile(benchmark::State& State)
{
    static const char* const Names[] = {"AES-256 stored", "AES-256 deflated", "no password stored"};
    State.SetLabel(Names[State.range(0)]);
    wchar_t Temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, Temp);
    const String Archive = String(Temp) + L"zipbench-aes.zip", Target = String(Temp) + L"zipbench-aes\\";
    std::string Data = RandomBytes();
    if (State.range(0) == 1)
        for (size_t I = 0; I < Data.size(); ++I)
            if ((I / 4096) % 2)
                Data[I] = char('a' + uint8_t(Data[I]) % 16);
    DeleteFileW(Archive.c_str());
    {
        TZipArchiver Zip(nullptr);
        Zip.FileName = Archive;
        Zip.SetCompressionMode(State.range(0) == 1 ? 6 : 0);
        if (State.range(0) < 2) {
            Zip.SetPassword("secret");
            Zip.SetEncryptionMethod(caAES_256);
        }
        Zip.OpenArchive();
        Zip.AddFromBuffer(L"data.bin", Data.data(), int32_t(Data.size()));
        Zip.CloseArchive();
    }
    for (auto _ : State) {
        State.PauseTiming();
        DeleteFileW((Target + L"data.bin").c_str());
        State.ResumeTiming();
        TZipArchiver Zip(nullptr);
        Zip.FileName = Archive;
        Zip.SetPassword("secret");
        Zip.Options().OverwriteMode = omAlways;
        Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
        Zip.BaseDir = Target;
        Zip.ExtractFiles(L"*.*");
    }
    DeleteFileW((Target + L"data.bin").c_str());
    RemoveDirectoryW(Target.c_str());
    DeleteFileW(Archive.c_str());
    State.SetBytesProcessed(State.iterations() * AesSize);
}
BENCHMARK(BM_ExtractAesFile)->DenseRange(0, 2)->UseRealTime()->Unit(benchmark::kMillisecond);

// --- the signature search --------------------------------------------------------------------------------

// A one-entry archive behind Arg MiB of local header signatures (its first byte none, so that every one of
// them could start the archive), as a stub or damaged data might be: opening it should cost about what
// opening the archive alone (Arg 0) costs, whatever the size of what lies in front.
void BM_OpenBehindSignatures(benchmark::State& State)
{
    TMemoryStream Stream;
    {
        TMemoryStream Inner;
        TZipArchiver Zip(nullptr);
        Zip.SetCompressionMode(0);
        Zip.OpenArchive(Inner, true);
        Zip.AddFromBuffer(L"data.bin", RandomBytes().data(), 1000);
        Zip.CloseArchive();
        if (State.range(0)) {
            Stream.WriteBuffer("M", 1);
            for (int64_t I = 0; I < State.range(0) << 18; ++I)
                Stream.WriteBuffer("PK\x03\x04", 4);
        }
        Stream.WriteBuffer(Inner.Memory(), int32_t(Inner.GetSize()));
    }
    State.SetLabel(std::to_string(State.range(0)) + " MiB of signatures in front");
    for (auto _ : State) {
        TZipArchiver Zip(nullptr);
        Zip.OpenArchive(Stream, false);
        if (Zip.FileCount() != 1)
            State.SkipWithError("the entry was not found");
    }
}
BENCHMARK(BM_OpenBehindSignatures)->Arg(0)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMicrosecond);

// --- many small files on disk ------------------------------------------------------------------------------

constexpr int SmallFiles = 5000;

String ScratchFolder(const wchar_t* Name)
{
    wchar_t Temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH, Temp);
    return String(Temp) + L"zipbench-" + Name + L"\\";
}

void RemoveTree(const String& Folder)
{
    WIN32_FIND_DATAW D;
    HANDLE H = FindFirstFileW((Folder + L"*").c_str(), &D);
    if (H != INVALID_HANDLE_VALUE) {
        do {
            String Name = D.cFileName;
            if (Name == L"." || Name == L"..")
                continue;
            if (D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(Folder + Name + L"\\");
            else
                DeleteFileW((Folder + Name).c_str());
        } while (FindNextFileW(H, &D));
        FindClose(H);
    }
    RemoveDirectoryW(Folder.c_str());
}

String SmallFileName(int I)
{
    wchar_t Name[64];
    swprintf(Name, 64, L"d%02d\\f%05d.txt", I / 500, I);
    return Name;
}

std::string SmallFileText(int I)
{
    return "entry " + std::to_string(I) + "\n";
}

// The files an extraction of the small-file archive makes, written by plain system calls.
void WriteSmallFiles(const String& Folder)
{
    CreateDirectoryW(Folder.c_str(), nullptr);
    for (int I = 0; I < SmallFiles; ++I) {
        String Name = Folder + SmallFileName(I);
        if (I % 500 == 0)
            CreateDirectoryW(Name.substr(0, Name.rfind(L'\\')).c_str(), nullptr);
        HANDLE H =
            CreateFileW(Name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        std::string Text = SmallFileText(I);
        DWORD Done = 0;
        WriteFile(H, Text.data(), DWORD(Text.size()), &Done, nullptr);
        CloseHandle(H);
    }
}

// Extracting an archive of small files (Arg 0) next to creating the same files without the archiver
// (Arg 1): what the archiver adds to the system's own cost of creating files.
void BM_SmallFilesOut(benchmark::State& State)
{
    TMemoryStream Stream;
    {
        TZipArchiver Zip(nullptr);
        Zip.OpenArchive(Stream, true);
        Zip.BeginUpdate();
        for (int I = 0; I < SmallFiles; ++I) {
            std::string Text = SmallFileText(I);
            Zip.AddFromBuffer(SmallFileName(I), Text.data(), int32_t(Text.size()));
        }
        Zip.EndUpdate();
        Zip.CloseArchive();
    }
    const String Folder = ScratchFolder(L"out");
    State.SetLabel(State.range(0) ? "plain file creation" : "extraction");
    for (auto _ : State) {
        State.PauseTiming();
        RemoveTree(Folder);
        State.ResumeTiming();
        if (State.range(0))
            WriteSmallFiles(Folder);
        else {
            TZipArchiver Zip(nullptr);
            Zip.OpenArchive(Stream, false);
            Zip.BaseDir = Folder;
            Zip.ExtractFiles(L"*.*");
        }
    }
    RemoveTree(Folder);
    State.SetItemsProcessed(State.iterations() * SmallFiles);
}
BENCHMARK(BM_SmallFilesOut)->DenseRange(0, 1)->Iterations(3)->Unit(benchmark::kMillisecond);

// Adding a tree of small files from disk (Arg 0) next to reading every file of it (Arg 1).
void BM_SmallFilesIn(benchmark::State& State)
{
    const String Folder = ScratchFolder(L"in");
    RemoveTree(Folder);
    WriteSmallFiles(Folder);
    State.SetLabel(State.range(0) ? "plain read of the tree" : "adding the tree");
    for (auto _ : State) {
        if (State.range(0)) {
            char Buffer[4096];
            for (int Sub = 0; Sub * 500 < SmallFiles; ++Sub) {
                wchar_t Name[16];
                swprintf(Name, 16, L"d%02d\\", Sub);
                WIN32_FIND_DATAW D;
                HANDLE Find = FindFirstFileW((Folder + Name + L"*").c_str(), &D);
                do {
                    if (D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                        continue;
                    HANDLE H = CreateFileW((Folder + Name + D.cFileName).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
                    DWORD Got = 0;
                    ReadFile(H, Buffer, sizeof(Buffer), &Got, nullptr);
                    CloseHandle(H);
                } while (FindNextFileW(Find, &D));
                FindClose(Find);
            }
        } else {
            TMemoryStream Stream;
            TZipArchiver Zip(nullptr);
            Zip.OpenArchive(Stream, true);
            Zip.BaseDir = Folder;
            Zip.Options().Recurse = true;
            Zip.AddFiles(L"*.*", ZFDefaultSearchAttr, L"");
            Zip.CloseArchive();
        }
    }
    RemoveTree(Folder);
    State.SetItemsProcessed(State.iterations() * SmallFiles);
}
BENCHMARK(BM_SmallFilesIn)->DenseRange(0, 1)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
