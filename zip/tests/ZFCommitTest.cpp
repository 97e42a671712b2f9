// The commit of an update as a user's file sees it: the new archive replaces the old one whole or not at
// all (a full disk, no room for the new copy, a failed swap), keeps what callers see of the file (a file of
// two names is refused), clears what interrupted updates left and nothing else, is not disturbed by other
// updaters in the folder, and says what failed; a caller's stream is put back, or said to be left damaged;
// a handler that raises or cancels midway leaves the old archive and the object usable.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "framework/Files.h"
#include "zip/ZFArchiveStream.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFExcept.h"
#include "zip/ZFFileSys.h"
#include "zip/tests/ArchiveFiles.h"

namespace {

std::string Noise(size_t Size, uint32_t Seed)
{
    std::string Out(Size, '\0');
    for (char& C : Out) {
        Seed = Seed * 1103515245 + 12345;
        C = char(Seed >> 16);
    }
    return Out;
}

// Five stored entries of 64 KiB: a commit that copies them moves a few hundred KiB.
std::map<std::string, std::string> FiveEntries()
{
    std::map<std::string, std::string> Out;
    for (int I = 0; I < 5; ++I)
        Out["e" + std::to_string(I) + ".bin"] = Noise(65536, uint32_t(I + 1));
    return Out;
}

void Create(const String& File, const std::map<std::string, std::string>& Entries)
{
    TZipArchiver Zip(nullptr);
    Zip.FileName = File;
    Zip.SetCompressionMode(0);
    Zip.OpenArchive(fmCreate);
    Zip.BeginUpdate();
    for (const auto& [Name, Data] : Entries)
        Zip.AddFromBuffer(AnsiToWide(Name), Data.data(), int32_t(Data.size()));
    Zip.EndUpdate();
    Zip.CloseArchive();
}

// A disk that fills up: once Budget bytes are written, every write fails as a full disk does.
class TFullDiskStream : public TZFArchiveStream {
public:
    TFullDiskStream(void* Handle, int64_t Budget) : TZFArchiveStream(Handle), FLeft(Budget)
    {
        SetWriteBehind(true);
    }
    int32_t Write(const void* Buffer, int32_t Count) override
    {
        if (FLeft >= 0 && Count > FLeft) {
            FWriteError = ERROR_DISK_FULL;
            return 0;
        }
        if (FLeft >= 0)
            FLeft -= Count;
        return TZFArchiveStream::Write(Buffer, Count);
    }

private:
    int64_t FLeft;
};

class TFullDiskArchiver : public TZipArchiver {
public:
    TFullDiskArchiver() : TZipArchiver(nullptr) {}
    int64_t Budget = -1;
    int32_t Made = 0;

protected:
    TStream* CreateReplacementFile(void* Handle) override
    {
        ++Made;
        return new TFullDiskStream(Handle, Budget);
    }
};

struct Change {
    const char* Name;
    std::function<void(TZipArchiver&)> Run;
    std::function<void(std::map<std::string, std::string>&)> Expect;
};

const std::vector<Change>& Changes()
{
    static const std::vector<Change> List = {
        {"delete the first entry", [](TZipArchiver& Z) { Z.DeleteFiles(L"e0.bin"); },
         [](auto& M) { M.erase("e0.bin"); }},
        {"rename a middle entry", [](TZipArchiver& Z) { Z.RenameFile(L"e2.bin", L"renamed.bin"); },
         [](auto& M) {
             M["renamed.bin"] = M["e2.bin"];
             M.erase("e2.bin");
         }},
        {"replace a middle entry",
         [](TZipArchiver& Z) {
             const std::string Data = Noise(30000, 99);
             Z.AddFromBuffer(L"e2.bin", Data.data(), int32_t(Data.size()));
         },
         [](auto& M) { M["e2.bin"] = Noise(30000, 99); }},
        {"add an entry",
         [](TZipArchiver& Z) {
             const std::string Data = Noise(100000, 77);
             Z.AddFromBuffer(L"new.bin", Data.data(), int32_t(Data.size()));
         },
         [](auto& M) { M["new.bin"] = Noise(100000, 77); }},
        {"change the comment", [](TZipArchiver& Z) { Z.SetComment("a note"); }, [](auto&) {}},
    };
    return List;
}

} // namespace

TEST(ZFCommit, FullDiskDuringAnUpdateNamesArchiveAndCauseAndLeavesTheOldArchiveAlone)
{
    TScratchFolder Dir(L"zfcommit");
    const String File = Dir.Path + L"a.zip";
    const auto Entries = FiveEntries();
    Create(File, Entries);
    std::string Old = ReadBytes(File);
    // The disk fills at once, in the middle of the copy, and only at the very end (the directory).
    for (const Change& C : Changes())
        for (int64_t Budget : {int64_t(0), int64_t(150000), int64_t(Old.size()) + 60000}) {
            SCOPED_TRACE(std::string(C.Name) + ", room for " + std::to_string(Budget));
            TFullDiskArchiver Zip;
            Zip.FileName = File;
            Zip.SetCompressionMode(0);
            Zip.OpenArchive();
            Zip.Budget = Budget;
            String Message;
            const int32_t Native = NativeOf([&] { C.Run(Zip); }, &Message);
            auto Expected = Entries;
            if (Native == 0) {
                // Only changes that write less than the budget get through; they must be whole.
                C.Expect(Expected);
                EXPECT_EQ(Contents(Zip), Expected);
                Zip.CloseArchive();
                Create(File, Entries);
                Old = ReadBytes(File);
                continue;
            }
            EXPECT_EQ(Native, 73) << Message;
            EXPECT_NE(Message.find(File), String::npos) << Message;
            EXPECT_NE(Message.find(L"disk full"), String::npos) << Message;
            EXPECT_EQ(Message.find(L"cannot be read"), String::npos) << Message;
            EXPECT_TRUE(ReadBytes(File) == Old);
            EXPECT_EQ(Dir.Files(), std::vector<String>{L"a.zip"});
            // The archive stays open and usable: it reads as before, and the change goes through once there
            // is room.
            EXPECT_EQ(Contents(Zip), Entries);
            Zip.Budget = -1;
            C.Run(Zip);
            C.Expect(Expected);
            EXPECT_EQ(Contents(Zip), Expected);
            Zip.CloseArchive();
            EXPECT_EQ(Contents(File), Expected);
            Create(File, Entries);
            Old = ReadBytes(File);
        }
}

TEST(ZFCommit, NoRoomForTheNewArchiveIsRefusedBeforeAnythingIsWritten)
{
    TScratchFolder Dir(L"zfcommit");
    const String File = Dir.Path + L"a.zip";
    const auto Entries = FiveEntries();
    Create(File, Entries);
    const std::string Old = ReadBytes(File);
    for (int64_t Free : {int64_t(100000), int64_t(Old.size()) + 200000}) {
        TFullDiskArchiver Zip;
        Zip.FileName = File;
        Zip.DriveQueries.FreeSpace = [&](const String&) { return Free; };
        Zip.OpenArchive();
        String Message;
        const int32_t Native = NativeOf([&] { Zip.DeleteFiles(L"e0.bin"); }, &Message);
        auto Expected = Entries;
        if (Free < int64_t(Old.size())) {
            EXPECT_EQ(Native, 73) << Message;
            EXPECT_NE(Message.find(File), String::npos) << Message;
            EXPECT_NE(Message.find(L"disk full"), String::npos) << Message;
            EXPECT_EQ(Zip.Made, 0);
        } else {
            // Room for what stays: the update is done.
            EXPECT_EQ(Native, 0) << Message;
            Expected.erase("e0.bin");
        }
        Zip.CloseArchive();
        EXPECT_EQ(Contents(File), Expected);
        EXPECT_EQ(Dir.Files(), std::vector<String>{L"a.zip"});
        Create(File, Entries);
    }
}

TEST(ZFCommit, ReplacedArchiveKeepsAttributesAndCreationTimeAndStaysOpenForMore)
{
    TScratchFolder Dir(L"zfcommit");
    const String File = Dir.Path + L"a.zip";
    auto Entries = FiveEntries();
    Create(File, Entries);
    SetFileAttributesW(File.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE);
    FILETIME Made{0x12345600, 0x01D00000};
    {
        HANDLE H = CreateFileW(File.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(H, INVALID_HANDLE_VALUE);
        SetFileTime(H, &Made, nullptr, nullptr);
        CloseHandle(H);
    }
    // Not every file system keeps a creation time that is set (Wine's on Linux does not): it is checked
    // where it was kept.
    WIN32_FILE_ATTRIBUTE_DATA Data{};
    ASSERT_TRUE(GetFileAttributesExW(File.c_str(), GetFileExInfoStandard, &Data));
    const bool KeepsCreation = Data.ftCreationTime.dwLowDateTime == Made.dwLowDateTime &&
                               Data.ftCreationTime.dwHighDateTime == Made.dwHighDateTime;
    TZipArchiver Zip(nullptr);
    Zip.FileName = File;
    Zip.OpenArchive();
    Zip.DeleteFiles(L"e0.bin");
    Zip.AddFromString(L"more.txt", L"more");
    Zip.RenameFile(L"e3.bin", L"third.bin");
    Entries.erase("e0.bin");
    Entries["more.txt"] = "more";
    Entries["third.bin"] = Entries["e3.bin"];
    Entries.erase("e3.bin");
    // The object reads and writes the new file, which it holds as it held the old one.
    EXPECT_EQ(Contents(Zip), Entries);
    HANDLE Writer = CreateFileW(File.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(Writer, INVALID_HANDLE_VALUE) << "the archive is no longer held against writers";
    if (Writer != INVALID_HANDLE_VALUE)
        CloseHandle(Writer);
    Zip.CloseArchive();
    EXPECT_EQ(GetFileAttributesW(File.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY),
              DWORD(FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(GetFileAttributesExW(File.c_str(), GetFileExInfoStandard, &Data));
    if (KeepsCreation) {
        EXPECT_EQ(Data.ftCreationTime.dwLowDateTime, Made.dwLowDateTime);
        EXPECT_EQ(Data.ftCreationTime.dwHighDateTime, Made.dwHighDateTime);
    }
    EXPECT_EQ(Contents(File), Entries);
    EXPECT_EQ(Dir.Files(), std::vector<String>{L"a.zip"});

    // An archive made by the object goes on after its first commit without being made again.
    const String Made2 = Dir.Path + L"b.zip";
    TZipArchiver New(nullptr);
    New.FileName = Made2;
    New.OpenArchive(fmCreate);
    New.AddFromString(L"one.txt", L"1");
    New.AddFromString(L"two.txt", L"2");
    New.DeleteFiles(L"one.txt");
    New.CloseArchive();
    EXPECT_EQ(Contents(Made2), (std::map<std::string, std::string>{{"two.txt", "2"}}));
}

TEST(ZFCommit, ArchiveHeldByAnotherWriterIsRefusedNamingArchiveAndCause)
{
    TScratchFolder Dir(L"zfcommit");
    const String File = Dir.Path + L"a.zip";
    const auto Entries = FiveEntries();
    Create(File, Entries);
    const std::string Old = ReadBytes(File);
    HANDLE Other = CreateFileW(File.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(Other, INVALID_HANDLE_VALUE);
    {
        TZipArchiver Zip(nullptr);
        Zip.FileName = File;
        Zip.OpenArchive();
        EXPECT_EQ(Contents(Zip), Entries);
        for (const Change& C : Changes()) {
            String Message;
            EXPECT_EQ(NativeOf([&] { C.Run(Zip); }, &Message), 72) << C.Name << ": " << Message;
            EXPECT_NE(Message.find(File), String::npos) << Message;
            EXPECT_NE(Message.find(L"in use by another process"), String::npos) << Message;
        }
        Zip.CloseArchive();
    }
    CloseHandle(Other);
    EXPECT_TRUE(ReadBytes(File) == Old);
    // Opened for reading by the caller's choice, the refusal stays the one it always was.
    TZipArchiver Zip(nullptr);
    Zip.FileName = File;
    Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(NativeOf([&] { Zip.DeleteFiles(L"e0.bin"); }), 32);
    Zip.CloseArchive();
    // A reader that lets others write: the archive opens for writing, but the finished new archive cannot
    // take the place of a file that is open; the old one stays, and the update works once the reader is gone.
    HANDLE Reader =
        CreateFileW(File.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(Reader, INVALID_HANDLE_VALUE);
    Zip.OpenArchive();
    String Message;
    EXPECT_EQ(NativeOf([&] { Zip.DeleteFiles(L"e0.bin"); }, &Message), 74) << Message;
    EXPECT_NE(Message.find(File), String::npos) << Message;
    EXPECT_NE(Message.find(L"in use by another process"), String::npos) << Message;
    EXPECT_TRUE(ReadBytes(File) == Old);
    EXPECT_EQ(Dir.Files(), std::vector<String>{L"a.zip"});
    CloseHandle(Reader);
    EXPECT_EQ(NativeOf([&] { Zip.DeleteFiles(L"e0.bin"); }, &Message), 0) << Message;
    Zip.CloseArchive();
    auto Expected = Entries;
    Expected.erase("e0.bin");
    EXPECT_EQ(Contents(File), Expected);
}

// A replacement as an update makes it, with Bytes written (none: emptied, as one whose maker has only just
// made it); Keep holds it open as a running update does, otherwise it is closed as a killed update leaves it.
String Replacement(const String& Folder, const std::string& Bytes, HANDLE* Keep = nullptr)
{
    String Name;
    HANDLE H = ZFCreateReplacement(Folder, Name);
    EXPECT_NE(H, INVALID_HANDLE_VALUE);
    DWORD Written = 0;
    SetFilePointer(H, 0, nullptr, FILE_BEGIN);
    WriteFile(H, Bytes.data(), DWORD(Bytes.size()), &Written, nullptr);
    SetEndOfFile(H);
    if (Keep)
        *Keep = H;
    else
        CloseHandle(H);
    return ZFExtractFileName(Name);
}

TEST(ZFCommit, UpdateRemovesOnlyItsOwnKindOfLeftoverThatNobodyHolds)
{
    TScratchFolder Dir(L"zfcommit");
    const String File = Dir.Path + L"a.zip";
    auto Entries = FiveEntries();
    Create(File, Entries);
    // The user's own files, of every name near ours: they stay, whatever they hold.
    std::vector<String> Users = {L"~zf12.tmp",
                                 L"~ZF1.TMP",
                                 L"~zfbeef.tmp",
                                 L"~zf0.tmp",
                                 L"~zfnotours.tmp",
                                 L"~zf" + String(40, L'a') + L".tmp",
                                 L"~zf" + String(32, L'0') + L".tmp"};
    const String Left = Replacement(Dir.Path, Noise(5000, 1));
    Users.push_back(Left.substr(0, Left.size() - 4) + L".zip");
    for (const String& Name : Users)
        Dir.Write(Name, "PK\3\4 mine");
    // A running update's file, held as its maker holds it, and one so new that its maker may not yet
    // hold it: both stay.
    HANDLE Held = INVALID_HANDLE_VALUE;
    const String Running = Replacement(Dir.Path, Noise(3000, 2), &Held);
    const String Fresh = Replacement(Dir.Path, std::string());
    std::vector<String> Expected = Users;
    Expected.push_back(L"a.zip");
    Expected.push_back(Running);
    Expected.push_back(Fresh);
    std::sort(Expected.begin(), Expected.end());
    TZipArchiver Zip(nullptr);
    Zip.FileName = File;
    Zip.OpenArchive();
    Zip.DeleteFiles(L"e0.bin");
    Entries.erase("e0.bin");
    EXPECT_EQ(Dir.Files(), Expected);
    CloseHandle(Held);
    Zip.SetComment("changed");
    Zip.CloseArchive();
    Expected.erase(std::find(Expected.begin(), Expected.end(), Running));
    EXPECT_EQ(Dir.Files(), Expected);
    EXPECT_EQ(Contents(File), Entries);
    for (const String& Name : Users)
        EXPECT_EQ(ReadBytes(Dir.Path + Name), "PK\3\4 mine") << WideToAnsi(Name);
}

TEST(ZFCommit, ArchiveOfTwoNamesIsRefusedSayingWhyAndStaysOneFile)
{
    TScratchFolder Dir(L"zfcommit");
    const String File = Dir.Path + L"a.zip", Other = Dir.Path + L"b.zip";
    auto Entries = FiveEntries();
    Create(File, Entries);
    if (!CreateHardLinkW(Other.c_str(), File.c_str(), nullptr))
        GTEST_SKIP() << "this file system makes no hard links";
    const std::string Old = ReadBytes(File);
    for (const Change& C : Changes()) {
        TZipArchiver Zip(nullptr);
        Zip.FileName = Other;
        Zip.OpenArchive();
        String Message;
        EXPECT_EQ(NativeOf([&] { C.Run(Zip); }, &Message), 72) << C.Name;
        EXPECT_NE(Message.find(Other), String::npos) << Message;
        EXPECT_NE(Message.find(L"hard links"), String::npos) << Message;
        // The object still reads the archive as it is.
        EXPECT_EQ(Contents(Zip), Entries);
        Zip.CloseArchive();
    }
    EXPECT_TRUE(ReadBytes(File) == Old);
    EXPECT_TRUE(ReadBytes(Other) == Old);
    EXPECT_EQ(Dir.Files(), (std::vector<String>{L"a.zip", L"b.zip"}));
    // Once it has one name again, it is updated as any other.
    ASSERT_TRUE(DeleteFileW(Other.c_str()));
    TZipArchiver Zip(nullptr);
    Zip.FileName = File;
    Zip.OpenArchive();
    EXPECT_EQ(NativeOf([&] { Zip.DeleteFiles(L"e0.bin"); }), 0);
    Zip.CloseArchive();
    Entries.erase("e0.bin");
    EXPECT_EQ(Contents(File), Entries);
}

namespace {

// A caller's stream whose writes fail, once armed: FailOnce makes only the next write fail (the write-back
// then works), otherwise every write fails from then on.
class TBrokenWriteStream : public TMemoryStream {
public:
    bool Armed = false, FailOnce = false;
    int32_t Write(const void* Buffer, int32_t Count) override
    {
        if (Armed && Count > 0) {
            if (FailOnce)
                Armed = false;
            return 0;
        }
        return TMemoryStream::Write(Buffer, Count);
    }
    std::string Bytes() { return std::string(reinterpret_cast<const char*>(Memory()), size_t(GetSize())); }
};

} // namespace

TEST(ZFCommit, CallersStreamIsPutBackAfterAFailedWriteOrSaidToBeLeftDamaged)
{
    TScratchFolder Dir(L"zfcommit");
    const String File = Dir.Path + L"a.zip";
    Create(File, FiveEntries());
    const std::string Old = ReadBytes(File);
    for (bool FailOnce : {true, false}) {
        SCOPED_TRACE(FailOnce ? "the write-back works" : "the write-back fails too");
        TBrokenWriteStream S;
        S.WriteBuffer(Old.data(), int32_t(Old.size()));
        TZipArchiver Zip(nullptr);
        Zip.FileName = L"caller.zip";
        Zip.OpenArchive(S, false);
        Zip.BeginUpdate();
        Zip.DeleteFiles(L"e0.bin");
        S.Armed = true;
        S.FailOnce = FailOnce;
        String Message;
        const int32_t Native = NativeOf([&] { Zip.EndUpdate(); }, &Message);
        EXPECT_NE(Message.find(L"caller.zip"), String::npos) << Message;
        if (FailOnce) {
            EXPECT_EQ(Native, 73) << Message;
            EXPECT_NE(Message.find(L"cannot write"), String::npos) << Message;
            EXPECT_EQ(S.Bytes(), Old);
        } else {
            EXPECT_EQ(Native, 75) << Message;
            // The entry being written when it failed: the first one behind the cut.
            EXPECT_NE(Message.find(L"\"e1.bin\""), String::npos) << Message;
            EXPECT_NE(Message.find(L"left damaged"), String::npos) << Message;
        }
        S.Armed = false;
        Zip.CloseArchive();
    }
}

TEST(ZFCommit, UpdatersInOneFolderNeverFailOrLoseAnythingBecauseOfEachOther)
{
    // Each updater changes its own archive, over and over, while the others make, clean and swap their
    // replacements beside it: no name they pick, no cleaning and no swap may touch another's file.
    // A few hundred rounds in the suite; ZF_UPDATER_ROUNDS sets another count for a long run by hand.
    wchar_t Wanted[16] = {};
    const int Total = GetEnvironmentVariableW(L"ZF_UPDATER_ROUNDS", Wanted, 16) ? _wtoi(Wanted) : 300;
    for (const int Updaters : {2, 4}) {
        TScratchFolder Dir(L"zfupdaters");
        const int Rounds = Total / Updaters;
        std::vector<std::string> Failures(static_cast<size_t>(Updaters), std::string());
        std::vector<std::thread> Threads;
        for (int U = 0; U < Updaters; ++U)
            Create(Dir.Path + L"u" + std::to_wstring(U) + L".zip", {{"kept.txt", Noise(3000, uint32_t(U))}});
        for (int U = 0; U < Updaters; ++U)
            Threads.emplace_back([&, U] {
                const String File = Dir.Path + L"u" + std::to_wstring(U) + L".zip";
                for (int R = 0; R < Rounds && Failures[size_t(U)].empty(); ++R) {
                    try {
                        TZipArchiver Zip(nullptr);
                        Zip.FileName = File;
                        Zip.OpenArchive();
                        if (R % 3 == 0)
                            Zip.AddFromString(L"r.txt", L"round " + std::to_wstring(R));
                        else if (R % 3 == 1)
                            Zip.DeleteFiles(L"r.txt");
                        else
                            Zip.SetComment("round " + std::to_string(R));
                        Zip.CloseArchive();
                    } catch (const Exception& E) {
                        Failures[size_t(U)] = "round " + std::to_string(R) + ": " + WideToAnsi(E.Message);
                    }
                }
            });
        for (std::thread& T : Threads)
            T.join();
        std::vector<String> Expected;
        for (int U = 0; U < Updaters; ++U) {
            EXPECT_EQ(Failures[size_t(U)], "") << Updaters << " updaters, updater " << U;
            const String File = Dir.Path + L"u" + std::to_wstring(U) + L".zip";
            std::map<std::string, std::string> Left{{"kept.txt", Noise(3000, uint32_t(U))}};
            if ((Rounds - 1) % 3 == 0)
                Left["r.txt"] = "round " + std::to_string(Rounds - 1);
            EXPECT_EQ(Contents(File), Left);
            Expected.push_back(L"u" + std::to_wstring(U) + L".zip");
        }
        EXPECT_EQ(Dir.Files(), Expected);
    }
}

TEST(ZFCommit, UpdateStoppedMidwayByItsHandlersLeavesTheOldArchiveAndNoFileBeside)
{
    // Each way a handler ends a commit before the swap: the new file it was writing goes (through the
    // handle that made it, nothing is left held), the archive keeps its bytes and takes the next update.
    struct Stop {
        const char* Name;
        std::function<void(TZipArchiver&)> Arm;
        bool Raises;
    };
    const std::vector<Stop> Stops = {
        {"a file progress handler raises",
         [](TZipArchiver& Z) {
             Z.OnFileProgress = [](TObject*, const String&, double, TZFProcessOperation, TZFProgressPhase P,
                                   bool&) {
                 if (P == ppEnd)
                     throw Exception(L"handler failed");
             };
         },
         true},
        {"the overall progress handler raises at the end",
         [](TZipArchiver& Z) {
             Z.OnOverallProgress = [](TObject*, double, TZFProcessOperation, TZFProgressPhase P, bool&) {
                 if (P == ppEnd)
                     throw Exception(L"handler failed");
             };
         },
         true},
        {"a file progress handler cancels",
         [](TZipArchiver& Z) {
             Z.OnFileProgress = [](TObject*, const String&, double, TZFProcessOperation, TZFProgressPhase P,
                                   bool& Cancel) { Cancel = Cancel || P == ppEnd; };
         },
         false},
        {"the overall progress handler cancels at the end",
         [](TZipArchiver& Z) {
             Z.OnOverallProgress = [](TObject*, double, TZFProcessOperation, TZFProgressPhase P,
                                      bool& Cancel) { Cancel = Cancel || P == ppEnd; };
         },
         false},
    };
    TScratchFolder Dir(L"zfcommit");
    const String File = Dir.Path + L"a.zip";
    const auto Entries = FiveEntries();
    for (const Stop& S : Stops) {
        Create(File, Entries);
        const std::string Old = ReadBytes(File);
        TZipArchiver Zip(nullptr);
        Zip.FileName = File;
        Zip.SetCompressionMode(0);
        Zip.OpenArchive();
        S.Arm(Zip);
        const std::string Data = Noise(200000, 5);
        bool Raised = false;
        try {
            Zip.BeginUpdate();
            Zip.DeleteFiles(L"e1.bin");
            Zip.AddFromBuffer(L"big.bin", Data.data(), int32_t(Data.size()));
            Zip.EndUpdate();
        } catch (const Exception&) {
            Raised = true;
        }
        EXPECT_EQ(Raised, S.Raises) << S.Name;
        EXPECT_TRUE(ReadBytes(File) == Old) << S.Name;
        EXPECT_EQ(Dir.Files(), std::vector<String>{L"a.zip"}) << S.Name;
        // The same object goes on: with its handlers gone, the next update is done.
        Zip.OnFileProgress = nullptr;
        Zip.OnOverallProgress = nullptr;
        EXPECT_EQ(NativeOf([&] { Zip.DeleteFiles(L"e2.bin"); }), 0) << S.Name;
        Zip.CloseArchive();
        auto Expected = Entries;
        Expected.erase("e2.bin");
        EXPECT_TRUE(Contents(File) == Expected) << S.Name;
        EXPECT_EQ(Dir.Files(), std::vector<String>{L"a.zip"}) << S.Name;
    }
}
