// A command-line driver of the archiver for the interoperability tests on the Linux side.
//   zipdrv create <zip> [-m mode] [-z64] [-u] [-nodirs] [-split bytes [-first bytes] [-sfx stub.exe]]
//                 <folder>                archive a folder (names relative to it), optionally split into
//                                         volumes of at most bytes (the first one of its own size; a
//                                         self-extracting set with -sfx)
//   zipdrv add <zip> <name> <file>        add or replace one entry from a file
//   zipdrv many <zip> <count> [per]       an archive of count small entries, per to a folder (1000)
//   zipdrv list <zip>                     name|size|compressed|crc|attributes per line
//   zipdrv test <zip>                     check every entry's data
//   zipdrv extract <zip> <folder>         extract everything below folder
//   zipdrv delete <zip> <mask>            delete the entries matching mask
//   zipdrv rename <zip> <old> <new>       rename an entry or a folder
//   zipdrv addfiles <zip> <base> <mask> [-r] [-x <mask>]   add the files below base that mask finds
//   zipdrv move <zip> <base> <mask> [-r] [-x <mask>]       the same, deleting the sources afterwards
//   zipdrv cat <zip> <name>               write one entry's data to standard output
//   zipdrv comment <zip> <text>           give the archive a new comment
//   zipdrv sfx <zip> <stub.exe> <out.exe> write the stub followed by the archive
//   zipdrv repair <zip>                   rebuild a damaged archive in place (1: not everything recovered)
//   zipdrv mkfiles <folder> <count> [per] what extracting "many" writes, made without the archiver: the
//                                         time Windows needs just to create those files
//   zipdrv readtree <folder>              read every file below folder: the time a plain read takes
// ZIPDRV_TEMP names the folder for the archiver's scratch files. ZIPDRV_PASSWORD sets the password
// (ZIPDRV_AES=128, 192 or 256 chooses AES over the traditional cipher). For the tests that end the process in
// the middle of an update: ZIPDRV_DIE_AFTER_MS=n ends it (as the task manager would) n milliseconds after it
// starts; ZIPDRV_DIE_AT=overall-start, file-start, file-end or overall-end ends it at that progress event of
// the commit. For the tests that change what lies around an operation while it runs: ZIPDRV_WAIT_AT=<one of
// those events> with ZIPDRV_SIGNAL=<file> makes that file at the event's first occurrence and goes on once
// the test has removed it. Exit code 0 on success, 1 when an entry failed or a mask matched nothing, 2 on bad
// arguments, 3 on an error.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <string>
#include <vector>

#include "framework/Exceptions.h"
#include "framework/Files.h"
#include "framework/Streams.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFPrompts.h"

namespace {

struct TFindHandle {
    HANDLE H = INVALID_HANDLE_VALUE;
    ~TFindHandle()
    {
        if (H != INVALID_HANDLE_VALUE)
            FindClose(H);
    }
};

void Collect(const String& Root, const String& Rel, std::vector<std::pair<String, bool>>& Out)
{
    WIN32_FIND_DATAW D;
    TFindHandle F;
    F.H = FindFirstFileW((Root + Rel + L"*").c_str(), &D);
    if (F.H == INVALID_HANDLE_VALUE)
        return;
    do {
        String Name = D.cFileName;
        if (Name == L"." || Name == L"..")
            continue;
        if (D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            Out.push_back({Rel + Name + L"\\", true});
            Collect(Root, Rel + Name + L"\\", Out);
        } else
            Out.push_back({Rel + Name, false});
    } while (FindNextFileW(F.H, &D));
}

void Print(const String& Line)
{
    std::string Bytes = WideToCodePage(Line, CP_UTF8_PAGE);
    Bytes += '\n';
    std::fwrite(Bytes.data(), 1, Bytes.size(), stdout);
}

[[noreturn]] void Die()
{
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 9);
    ExitProcess(9);
}

// Opens an archive that a command changes but never makes: one that is not there is reported missing (the
// read-only open says so) instead of being made empty for a rename, a comment or a delete.
void OpenExisting(TZipArchiver& Zip)
{
    if (!FileExists(Zip.FileName))
        Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
    Zip.OpenArchive();
}

// Makes the signal file and waits (two minutes at most) until the test that watches for it removes it.
void WaitForTest(const String& Signal)
{
    HANDLE H =
        CreateFileW(Signal.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (H == INVALID_HANDLE_VALUE)
        return;
    CloseHandle(H);
    for (int Waited = 0; Waited < 120000 && GetFileAttributesW(Signal.c_str()) != INVALID_FILE_ATTRIBUTES;
         Waited += 10)
        Sleep(10);
}

DWORD WINAPI DieLater(void* Milliseconds)
{
    Sleep(DWORD(reinterpret_cast<uintptr_t>(Milliseconds)));
    Die();
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    SetZFMessagePrompt([](const String&, TZFMsgDlgButtons) { return zrNo; });
    // Listings are long: without a buffer every line is a separate write.
    std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
    String Command = argv[1];
    // The baselines of the speed comparisons: the same file system work with no archive involved.
    if (Command == L"mkfiles" && argc >= 4) {
        String Folder = argv[2];
        if (Folder.back() != L'\\' && Folder.back() != L'/')
            Folder += L'\\';
        CreateDirectoryW(Folder.c_str(), nullptr);
        int N = _wtoi(argv[3]);
        int Per = argc >= 5 ? std::max(_wtoi(argv[4]), 1) : 1000;
        for (int I = 0; I < N; ++I) {
            wchar_t Name[64];
            swprintf(Name, 64, L"d%03d", I / Per);
            if (I % Per == 0)
                CreateDirectoryW((Folder + Name).c_str(), nullptr);
            swprintf(Name, 64, L"d%03d\\f%06d.txt", I / Per, I);
            std::string Text = "entry " + std::to_string(I) + "\n";
            HANDLE H = CreateFileW((Folder + Name).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
            if (H == INVALID_HANDLE_VALUE)
                return 3;
            DWORD Written = 0;
            WriteFile(H, Text.data(), DWORD(Text.size()), &Written, nullptr);
            CloseHandle(H);
        }
        return 0;
    }
    if (Command == L"readtree") {
        String Folder = argv[2];
        if (Folder.back() != L'\\' && Folder.back() != L'/')
            Folder += L'\\';
        std::vector<std::pair<String, bool>> Items;
        Collect(Folder, String(), Items);
        std::vector<char> Buffer(1 << 20);
        long long Total = 0;
        for (auto& [Name, IsDir] : Items) {
            if (IsDir)
                continue;
            HANDLE H = CreateFileW((Folder + Name).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, 0, nullptr);
            if (H == INVALID_HANDLE_VALUE)
                return 3;
            DWORD Got = 0;
            while (ReadFile(H, Buffer.data(), DWORD(Buffer.size()), &Got, nullptr) && Got > 0)
                Total += Got;
            CloseHandle(H);
        }
        std::printf("%lld bytes\n", Total);
        return 0;
    }
    TZipArchiver Zip(nullptr);
    Zip.FileName = argv[2];
    Zip.Options().OverwriteMode = omAlways;
    // A password and the AES strength come from the environment so every command takes them alike.
    if (const char* Temp = std::getenv("ZIPDRV_TEMP"))
        Zip.TempDir = CodePageToWide(Temp, CP_UTF8_PAGE);
    if (const char* Password = std::getenv("ZIPDRV_PASSWORD"))
        Zip.SetPassword(Password);
    if (const char* Aes = std::getenv("ZIPDRV_AES"))
        Zip.SetEncryptionMethod(std::string(Aes) == "128"   ? caAES_128
                                : std::string(Aes) == "192" ? caAES_192
                                                            : caAES_256);
    const char* DieAt = std::getenv("ZIPDRV_DIE_AT");
    const char* WaitAt = std::getenv("ZIPDRV_WAIT_AT");
    const char* SignalFile = std::getenv("ZIPDRV_SIGNAL");
    if (DieAt || (WaitAt && SignalFile)) {
        const std::string Phase = DieAt ? DieAt : WaitAt;
        const bool Dies = DieAt != nullptr;
        const String Signal = SignalFile ? CodePageToWide(SignalFile, CP_UTF8_PAGE) : String();
        auto Reached = [Phase, Dies, Signal, Waited = false](const char* Event) mutable {
            if (Phase != Event)
                return;
            if (Dies)
                Die();
            if (!Waited) {
                Waited = true;
                WaitForTest(Signal);
            }
        };
        Zip.OnOverallProgress = [Reached](TObject*, double, TZFProcessOperation, TZFProgressPhase P,
                                          bool&) mutable {
            if (P == ppStart || P == ppEnd)
                Reached(P == ppStart ? "overall-start" : "overall-end");
        };
        Zip.OnFileProgress = [Reached](TObject*, const String&, double, TZFProcessOperation,
                                       TZFProgressPhase P, bool&) mutable {
            if (P == ppStart || P == ppEnd)
                Reached(P == ppStart ? "file-start" : "file-end");
        };
    }
    if (const char* After = std::getenv("ZIPDRV_DIE_AFTER_MS"))
        CloseHandle(CreateThread(nullptr, 0, DieLater, reinterpret_cast<void*>(uintptr_t(std::atoi(After))),
                                 0, nullptr));
    int Failures = 0;
    Zip.OnPassword = [&](TObject*, const String& Name, RawByteString&, bool& Skip) {
        std::fwprintf(stderr, L"wrong password: %ls\n", Name.c_str());
        ++Failures;
        Skip = true;
    };
    Zip.OnProcessFileFailure = [&](TObject*, const String& Name, TZFProcessOperation, int32_t Native, int32_t,
                                   const String& Message, TZFAction& Action) {
        std::fwprintf(stderr, L"failed: %ls: %ls (%d)\n", Name.c_str(), Message.c_str(), Native);
        ++Failures;
        Action = fxaIgnore;
    };
    try {
        if (Command == L"create") {
            String Folder;
            bool Dirs = true;
            for (int I = 3; I < argc; ++I) {
                String A = argv[I];
                if (A == L"-m" && I + 1 < argc)
                    Zip.SetCompressionMode(uint8_t(_wtoi(argv[++I])));
                else if (A == L"-z64")
                    Zip.SetZip64Mode(zmAlways);
                else if (A == L"-u")
                    Zip.SetUnicodeFilenames(true);
                else if (A == L"-nodirs")
                    Dirs = false;
                else if (A == L"-split" && I + 1 < argc) {
                    Zip.SetSpanningMode(smSplitting);
                    Zip.SpanningOptions().VolumeSize = vsCustom;
                    Zip.SpanningOptions().SetCustomVolumeSize(_wtoi64(argv[++I]));
                } else if (A == L"-first" && I + 1 < argc)
                    Zip.SpanningOptions().FirstVolumeSize = _wtoi64(argv[++I]);
                else if (A == L"-sfx" && I + 1 < argc)
                    Zip.SFXStub = argv[++I];
                else
                    Folder = A;
            }
            if (Folder.empty())
                return 2;
            if (Folder.back() != L'\\' && Folder.back() != L'/')
                Folder += L'\\';
            if (Zip.Zip64Mode() == zmDisabled)
                Zip.SetZip64Mode(zmAuto);
            DeleteFileW(Zip.FileName.c_str());
            Zip.OpenArchive(fmCreate);
            std::vector<std::pair<String, bool>> Items;
            Collect(Folder, String(), Items);
            // Sources stay open until the commit reads them, so they are committed in batches.
            std::vector<std::unique_ptr<TFileStream>> Open;
            Zip.BeginUpdate();
            for (auto& [Name, IsDir] : Items) {
                if (IsDir) {
                    if (Dirs) {
                        TMemoryStream Empty;
                        Zip.AddFromStream(Name, Empty, true, 0, 0, FILE_ATTRIBUTE_DIRECTORY, 0);
                    }
                    continue;
                }
                Open.push_back(std::make_unique<TFileStream>(Folder + Name, fmOpenRead | fmShareDenyNone));
                Zip.AddFromStream(Name, *Open.back(), false, 0, 0, FILE_ATTRIBUTE_ARCHIVE, 0);
                // Volumes are written in one transaction.
                if (Open.size() >= 500 && Zip.SpanningMode() == smNone) {
                    Zip.EndUpdate();
                    Open.clear();
                    Zip.BeginUpdate();
                }
            }
            Zip.EndUpdate();
            Zip.CloseArchive();
        } else if (Command == L"add" && argc >= 5) {
            Zip.SetZip64Mode(zmAuto);
            Zip.OpenArchive();
            TFileStream Source(argv[4], fmOpenRead | fmShareDenyNone);
            Zip.AddFromStream(argv[3], Source, false, 0, 0, FILE_ATTRIBUTE_ARCHIVE, 0);
            Zip.CloseArchive();
        } else if (Command == L"many" && argc >= 4) {
            Zip.SetZip64Mode(zmAuto);
            DeleteFileW(Zip.FileName.c_str());
            Zip.OpenArchive(fmCreate);
            int N = _wtoi(argv[3]);
            int Per = argc >= 5 ? std::max(_wtoi(argv[4]), 1) : 1000;
            Zip.BeginUpdate();
            for (int I = 0; I < N; ++I) {
                std::string Text = "entry " + std::to_string(I) + "\n";
                wchar_t Name[64];
                swprintf(Name, 64, L"d%03d/f%06d.txt", I / Per, I);
                Zip.AddFromBuffer(Name, Text.data(), int32_t(Text.size()), FILE_ATTRIBUTE_ARCHIVE, 0);
            }
            Zip.EndUpdate();
            Zip.CloseArchive();
        } else if (Command == L"list") {
            Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
            TZFArchiveItem F;
            for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F)) {
                wchar_t Tail[128];
                swprintf(Tail, 128, L"|%lld|%lld|%08x|%x", (long long)F.UncompressedSize,
                         (long long)F.CompressedSize, unsigned(F.CRC), F.ExternalFileAttributes);
                String Name = F.StoredPath + F.FileName + ((F.ExternalFileAttributes & 0x10) ? L"/" : L"");
                for (wchar_t& C : Name)
                    if (C == L'\\')
                        C = L'/';
                Print(Name + Tail);
            }
        } else if (Command == L"test") {
            Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
            Zip.TestFiles(L"*.*");
        } else if (Command == L"extract" && argc >= 4) {
            Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
            Zip.BaseDir = argv[3];
            Zip.ExtractFiles(L"*.*");
        } else if (Command == L"delete" && argc >= 4) {
            OpenExisting(Zip);
            // A mask that matches nothing deletes nothing, which is no success to report.
            TZFArchiveItem F;
            if (!Zip.FindFirst(argv[3], F)) {
                std::fwprintf(stderr, L"nothing matches: %ls\n", argv[3]);
                Zip.CloseArchive();
                return 1;
            }
            Zip.DeleteFiles(argv[3]);
            Zip.CloseArchive();
        } else if ((Command == L"addfiles" || Command == L"move") && argc >= 5) {
            // Files found below a base folder by one mask; -r searches subfolders, -x excludes a mask, -m
            // sets the compression level. The options are read first: a command line that is refused makes no
            // archive.
            Zip.BaseDir = argv[3];
            Zip.Options().Recurse = false;
            String Exclusion;
            for (int I = 5; I < argc; ++I) {
                String A = argv[I];
                if (A == L"-r")
                    Zip.Options().Recurse = true;
                else if (A == L"-x" && I + 1 < argc)
                    Exclusion = argv[++I];
                else if (A == L"-m" && I + 1 < argc)
                    Zip.SetCompressionMode(uint8_t(_wtoi(argv[++I])));
                else
                    return 2;
            }
            Zip.OpenArchive();
            if (Command == L"move")
                Zip.MoveFiles(argv[4], ZFDefaultSearchAttr, Exclusion);
            else
                Zip.AddFiles(argv[4], ZFDefaultSearchAttr, Exclusion);
            Zip.CloseArchive();
        } else if (Command == L"rename" && argc >= 5) {
            OpenExisting(Zip);
            Zip.RenameFile(argv[3], argv[4]);
            Zip.CloseArchive();
        } else if (Command == L"comment" && argc >= 4) {
            OpenExisting(Zip);
            Zip.SetComment(WideToUtf8(argv[3]));
            Zip.CloseArchive();
        } else if (Command == L"cat" && argc >= 4) {
            Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
            TMemoryStream Out;
            Zip.ExtractToStream(argv[3], Out);
            _setmode(_fileno(stdout), _O_BINARY);
            std::fwrite(Out.Memory(), 1, size_t(Out.GetSize()), stdout);
        } else if (Command == L"repair") {
            if (!Zip.RepairArchive()) {
                std::fwprintf(stderr, L"not repaired: %d entries could not be recovered\n",
                              int(Zip.RepairSkipped().size()));
                return 1;
            }
        } else if (Command == L"sfx" && argc >= 5) {
            // The archive stays closed: the self-extracting copy is made from the file on disk.
            Zip.SFXStub = argv[3];
            Zip.MakeSFX(argv[4]);
        } else
            return 2;
    } catch (const Exception& E) {
        std::fwprintf(stderr, L"error: %ls\n", E.Message.c_str());
        return 3;
    }
    return Failures ? 1 : 0;
}
