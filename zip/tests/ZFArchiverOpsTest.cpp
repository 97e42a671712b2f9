// The archiver's operations as callers use them: entries read back after reopening, finding, deleting,
// renaming, adding from streams, and updates cancelled or failing at the end.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <map>

#include "framework/Files.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFDirManager.h"
#include "zip/ZFExcept.h"
#include "zip/ZFPrompts.h"
#include "zip/tests/TestUtil.h"

namespace {

// Copies from the start of the buffer over its full size instead of reading, so the result does
// not depend on the stream's current position. Tests use it to take snapshots of an archive.
std::string Bytes(TMemoryStream& S)
{
    return std::string(reinterpret_cast<const char*>(S.Memory()), size_t(S.GetSize()));
}

// An archive in memory with a few entries of each kind.
struct MemoryArchive {
    // Declared before Zip and therefore destroyed after it: the archiver still has a live stream
    // while it is torn down.
    TMemoryStream Stream;
    TZipArchiver Zip{nullptr};

    MemoryArchive()
    {
        // Takes the place of the default mode 1. The mode applies to entries added from here on,
        // so a test may change it between two adds.
        Zip.SetCompressionMode(6);
        // The true asks for a new archive in the empty stream, while Reopen passes false to read
        // what is already there. After this call the stream holds an end record even without
        // entries.
        Zip.OpenArchive(Stream, true);
    }
    void Reopen()
    {
        // Closing first drops what the archiver holds in memory, so the checks after a Reopen see
        // what was written to Stream and not a remembered state.
        Zip.CloseArchive();
        Zip.OpenArchive(Stream, false);
    }
    String Read(const String& Name)
    {
        String Text;
        // A name that is not in the archive raises EZFException here, so a missing entry can't
        // pass for an empty text.
        Zip.ExtractToString(Name, Text);
        return Text;
    }
    std::vector<String> Names()
    {
        std::vector<String> Out;
        TZFArchiveItem F;
        // FindFirst starts the search and FindNext goes on with the same F, so nothing else may
        // use F in between. Folder and name come apart, as in "logs\" and "error.log", and are
        // joined again for comparing.
        for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F))
            Out.push_back(F.StoredPath + F.FileName);
        return Out;
    }
};

// A stream whose writes can be made to fail, as on a full or vanished disk.
class FailingStream : public TMemoryStream {
public:
    // Turned on by the test after opening, because opening a new archive must itself write an end
    // record.
    bool Fail = false;
    int32_t Write(const void* Buffer, int32_t Count) override
    {
        // Reports zero bytes written without throwing, so the writing code has to notice the short
        // count itself.
        return Fail ? 0 : TMemoryStream::Write(Buffer, Count);
    }
    void SetSize(int64_t NewSize) override
    {
        // Code that enlarges the stream before it writes meets the failure here, as an exception,
        // and not through a short write.
        if (Fail)
            throw EWriteError(L"disk gone");
        TMemoryStream::SetSize(NewSize);
    }
};

class TempFolder {
public:
    TempFolder()
    {
        // The process id keeps two runs of the test program apart. Tests within one run share the
        // same path, which is why the destructor has to empty it. Path ends in a backslash, so
        // names are simply appended.
        Path = SystemTempFolder() + L"zfops" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        ForceDirectories(Path + L"inner");
    }
    ~TempFolder()
    {
        WIN32_FIND_DATAW D;
        // The inner folder goes first, because RemoveDirectoryW removes only empty folders.
        for (const String& Dir : {Path + L"inner\\", Path}) {
            HANDLE H = FindFirstFileW((Dir + L"*").c_str(), &D);
            if (H != INVALID_HANDLE_VALUE) {
                do {
                    // DeleteFileW refuses read-only files, and one test leaves such a mark behind
                    // if it stops early. The search also yields "." and "..", for which the delete
                    // simply fails. Subfolders are not removed either, so a test that creates one
                    // must remove it itself.
                    SetFileAttributesW((Dir + D.cFileName).c_str(), FILE_ATTRIBUTE_NORMAL);
                    DeleteFileW((Dir + D.cFileName).c_str());
                } while (FindNextFileW(H, &D));
                FindClose(H);
            }
            RemoveDirectoryW(Dir.c_str());
        }
    }
    String Path;
};

void WriteFile(const String& Name, const std::string& Data)
{
    TFileStream F(Name, fmCreate);
    // fmCreate alone already leaves a file of length zero, so empty data needs no write.
    if (!Data.empty())
        F.WriteBuffer(Data.data(), int32_t(Data.size()));
}

std::string ReadFile(const String& Name)
{
    TMemoryStream M;
    M.LoadFromFile(Name);
    return Bytes(M);
}

} // namespace

TEST(ZFArchiverOps, StoredDeflatedAndEmptyEntriesReadBackAfterReopening)
{
    MemoryArchive A;
    String Log;
    // 2000 lines of 15 characters make 30000 bytes, so the check on CompressedSize below demands
    // fewer than 3000.
    for (int I = 0; I < 2000; ++I)
        Log += L"line of a log\r\n";
    A.Zip.AddFromString(L"logs\\error.log", Log);
    A.Zip.AddFromString(L"empty.txt", L"");
    // Changing the mode between adds puts deflated and stored entries into one archive. The two
    // earlier entries keep what they were written with.
    A.Zip.SetCompressionMode(0);
    A.Zip.AddFromString(L"stored.txt", L"kept as it is");
    A.Reopen();
    EXPECT_EQ(A.Read(L"logs\\error.log"), Log);
    EXPECT_EQ(A.Read(L"empty.txt"), L"");
    EXPECT_EQ(A.Read(L"stored.txt"), L"kept as it is");

    TZFArchiveItem F;
    ASSERT_TRUE(A.Zip.FindFirst(L"logs\\error.log", F));
    EXPECT_LT(F.CompressedSize, F.UncompressedSize / 10);
    EXPECT_EQ(F.StoredPath, L"logs\\");
    ASSERT_TRUE(A.Zip.FindFirst(L"empty.txt", F));
    // Even an empty deflate stream takes two bytes, so a size of zero shows that the entry carries
    // no compressed data at all. The rate of 100 is a fixed answer, as 0 divided by 0 has none.
    EXPECT_EQ(F.CompressedSize, 0);
    EXPECT_EQ(F.CompressionRate, 100);

    char Part[5];
    // Start and count are both 5: leaving out "kept " and taking five characters gives "as it".
    A.Zip.ExtractToBuffer(L"stored.txt", Part, 5, 5);
    EXPECT_EQ(std::string(Part, 5), "as it");
    EXPECT_THROW(A.Zip.ExtractToString(L"missing.txt", Log), EZFException);
}

TEST(ZFArchiverOps, FindFirstWithoutRecurseStaysInTheMasksFolder)
{
    MemoryArchive A;
    for (const wchar_t* N : {L"a.txt", L"b.log", L"dir\\c.txt"})
        A.Zip.AddFromString(N, L"x");
    // The mask names no folder, so without recursion only the root is searched. b.log fails the
    // mask, and dir\c.txt matches it but lies in a folder.
    A.Zip.Options().Recurse = false;
    TZFArchiveItem F;
    std::vector<String> Found;
    for (bool Ok = A.Zip.FindFirst(L"*.txt", F); Ok; Ok = A.Zip.FindNext(F))
        Found.push_back(F.StoredPath + F.FileName);
    EXPECT_EQ(Found, std::vector<String>{L"a.txt"});
    // The new value takes effect with the next FindFirst, without reopening the archive.
    A.Zip.Options().Recurse = true;
    Found.clear();
    for (bool Ok = A.Zip.FindFirst(L"*.txt", F); Ok; Ok = A.Zip.FindNext(F))
        Found.push_back(F.StoredPath + F.FileName);
    EXPECT_EQ(Found, (std::vector<String>{L"a.txt", L"dir\\c.txt"}));
}

TEST(ZFArchiverOps, DeletingTaggedNeighboursRemovesBoth)
{
    MemoryArchive A;
    // The two .dat entries lie next to each other on purpose. A loop that removed 2.dat and then
    // stepped on would pass over 3.dat, which had moved into its place.
    for (const wchar_t* N : {L"1.txt", L"2.dat", L"3.dat", L"4.txt", L"5.txt"})
        A.Zip.AddFromString(N, String(N) + L" data");
    A.Zip.DeleteFiles(L"*.dat");
    A.Reopen();
    EXPECT_EQ(A.Names(), (std::vector<String>{L"1.txt", L"4.txt", L"5.txt"}));
    // The last entry lies behind the gap, so reading it shows that its recorded offset still leads
    // to its data after the deletion.
    EXPECT_EQ(A.Read(L"5.txt"), L"5.txt data");
    A.Zip.TestFiles(L"*.*");
}

TEST(ZFArchiverOps, CancelledUpdatesLeaveNoEntryWithoutData)
{
    MemoryArchive A;
    A.Zip.AddFromString(L"kept.txt", L"kept");

    // Between BeginUpdate and the end of the update an added entry is only pending. CancelUpdate
    // must drop it from the list as well, or FileCount would say 2.
    A.Zip.BeginUpdate();
    A.Zip.AddFromString(L"never.txt", L"never written");
    A.Zip.CancelUpdate();
    EXPECT_EQ(A.Zip.FileCount(), 1);

    // A commit cancelled at its start writes nothing and forgets the pending entry too.
    A.Zip.OnOverallProgress = [](TObject*, double, TZFProcessOperation, TZFProgressPhase Phase,
                                 bool& Cancel) { Cancel = Phase == ppStart; };
    // Outside BeginUpdate an add commits by itself, so the handler is asked during this call. The
    // cancelled add returns without an exception, and only the count shows that nothing was added.
    A.Zip.AddFromString(L"cancelled.txt", L"cancelled");
    EXPECT_EQ(A.Zip.FileCount(), 1);
    // Left in place, the handler would cancel the next add as well.
    A.Zip.OnOverallProgress = nullptr;

    // A successful commit after two cancelled ones: an entry left over from either would be
    // written along with this one and show up in Names.
    A.Zip.AddFromString(L"later.txt", L"later");
    A.Reopen();
    EXPECT_EQ(A.Names(), (std::vector<String>{L"kept.txt", L"later.txt"}));
    EXPECT_EQ(A.Read(L"kept.txt"), L"kept");
    EXPECT_EQ(A.Read(L"later.txt"), L"later");
}

TEST(ZFArchiverOps, CancellingAtTheEndRollsTheArchiveBackByteForByte)
{
    MemoryArchive A;
    A.Zip.AddFromString(L"a.txt", L"first");
    A.Zip.AddFromString(L"b.txt", L"second");
    // The whole stream is compared, not just the entries, so leftover bytes at the end or a moved
    // offset would count as a difference too.
    std::string Before = Bytes(A.Stream);
    // Cancel is set to false in the phases before ppEnd, so the deletion runs its course and is
    // refused only at its last step.
    A.Zip.OnOverallProgress = [](TObject*, double, TZFProcessOperation, TZFProgressPhase Phase,
                                 bool& Cancel) { Cancel = Phase == ppEnd; };
    // a.txt comes first, so deleting it concerns the place of b.txt behind it and not only the end
    // of the archive.
    A.Zip.DeleteFiles(L"a.txt");
    EXPECT_EQ(Bytes(A.Stream), Before);
    A.Zip.OnOverallProgress = nullptr;
    // Reading from the stream again shows that the restored bytes also open as an archive.
    A.Reopen();
    EXPECT_EQ(A.Read(L"a.txt"), L"first");
}

TEST(ZFArchiverOps, AddFromStreamWithoutCopyingTakesPositionAndCount)
{
    MemoryArchive A;
    TMemoryStream Source;
    Source.WriteBuffer("0123456789", 10);
    // The last two arguments are position and count: from 2, three bytes, "234". The false means
    // that the source is read directly and not copied first.
    A.Zip.AddFromStream(L"part.txt", Source, false, 2, 3);
    // A count of 0 means up to the end of the source: from 7 of 10 bytes that is "789".
    A.Zip.AddFromStream(L"tail.txt", Source, false, 7, 0);
    A.Zip.AddFromStream(L"copy.txt", Source, true, 4, 2);
    // The position stood at 10 after the write above. Each add read from elsewhere in the stream
    // and had to put it back.
    EXPECT_EQ(Source.GetPosition(), 10);
    EXPECT_EQ(A.Read(L"part.txt"), L"234");
    EXPECT_EQ(A.Read(L"tail.txt"), L"789");
    EXPECT_EQ(A.Read(L"copy.txt"), L"45");
}

TEST(ZFArchiverOps, CloseArchiveReportsAFailedFinalCommit)
{
    FailingStream Stream;
    TZipArchiver Zip(nullptr);
    Zip.OpenArchive(Stream, true);
    // Keeps the entry pending, so that CloseArchive is the call that has to write it.
    Zip.BeginUpdate();
    Zip.AddFromString(L"lost.txt", L"would be lost");
    // Only now, since OpenArchive had to write to the stream successfully first.
    Stream.Fail = true;
    EXPECT_ANY_THROW(Zip.CloseArchive());
    // The failure is reported, yet the archive still counts as closed. A caller that catches the
    // exception must not find it half open.
    EXPECT_FALSE(Zip.Active());
}

TEST(ZFArchiverOps, RenameReplacesOnlyTheLeadingFolderAndRefusesTakenNames)
{
    MemoryArchive A;
    TMemoryStream Empty;
    // 0x10 is the Windows directory attribute, so this is an entry for the folder itself, without
    // data. RenameFile has to rename it along with the entries below it.
    A.Zip.AddFromStream(L"logs\\", Empty, true, 0, 0, 0x10);
    A.Zip.AddFromString(L"logs\\a.txt", L"a");
    // Holds "logs" twice. Replacing each occurrence would give archive\sub\archive\b.txt, but only
    // the leading folder may change.
    A.Zip.AddFromString(L"logs\\sub\\logs\\b.txt", L"b");
    A.Zip.AddFromString(L"other.txt", L"o");
    A.Zip.RenameFile(L"logs", L"archive");
    A.Reopen();
    // The folder entry is listed without its trailing backslash.
    EXPECT_EQ(A.Names(), (std::vector<String>{L"archive", L"archive\\a.txt", L"archive\\sub\\logs\\b.txt",
                                              L"other.txt"}));
    EXPECT_EQ(A.Read(L"archive\\sub\\logs\\b.txt"), L"b");

    // The new name already belongs to another entry. The refusal must come before anything is
    // changed, so after reopening both entries still have their own names and texts.
    EXPECT_THROW(A.Zip.RenameFile(L"other.txt", L"archive\\a.txt"), EZFException);
    A.Reopen();
    EXPECT_EQ(A.Read(L"other.txt"), L"o");
    EXPECT_EQ(A.Read(L"archive\\a.txt"), L"a");
}

TEST(ZFArchiverOps, ArchiveBehindAStubOpensAndEmptyArchiveHasOnlyItsEndRecord)
{
    MemoryArchive A;
    // 22 bytes is the length of a zip end record without a comment. It is there as soon as the
    // archive is opened for creation.
    EXPECT_EQ(A.Stream.GetSize(), 22);
    A.Zip.AddFromString(L"inside.txt", L"behind a stub");
    std::string Plain = Bytes(A.Stream);
    A.Zip.CloseArchive();

    // Offsets that count from the start of the archive data, as a stub prepended later leaves them.
    TMemoryStream Stubbed;
    // With 1000 bytes in front, each stored offset falls short by that much: the local header
    // recorded at 0 now lies at 1000. The archiver has to work out the shift when it opens the
    // stream.
    std::string Stub(1000, 'S');
    Stubbed.WriteBuffer(Stub.data(), int32_t(Stub.size()));
    Stubbed.WriteBuffer(Plain.data(), int32_t(Plain.size()));
    TZipArchiver Zip(nullptr);
    Zip.OpenArchive(Stubbed, false);
    String Text;
    Zip.ExtractToString(L"inside.txt", Text);
    EXPECT_EQ(Text, L"behind a stub");
}

TEST(ZFArchiverOps, FalseEndRecordInTheCommentIsSkipped)
{
    MemoryArchive A;
    A.Zip.AddFromString(L"x.txt", L"x");
    // A comment that holds an end-record signature followed by fields that cannot be right.
    RawByteString Comment("PK\x05\x06", 4);
    // Signature and filler make 4 + 18 = 22 bytes, as long as a real end record, and they close
    // the file. A search from the end meets them first and must reject them: their comment length
    // would be 0x7F7F, or 32639, with no bytes left behind them.
    Comment += std::string(18, '\x7F');
    A.Zip.SetComment(Comment);
    // The second commit rewrites the end of the archive, so the archive's comment has to survive a
    // change that concerns only an entry's comment.
    A.Zip.BeginUpdate();
    A.Zip.ChangeFilesComment(L"x.txt", "entry comment");
    A.Zip.EndUpdate();
    A.Reopen();
    EXPECT_EQ(A.Zip.Comment(), Comment);
    EXPECT_EQ(A.Read(L"x.txt"), L"x");
    TZFArchiveItem F;
    ASSERT_TRUE(A.Zip.FindFirst(L"x.txt", F));
    EXPECT_EQ(F.Comment, "entry comment");
}

TEST(ZFArchiverOps, RecoveringFromLocalHeadersKeepsEmptyFilesAsFiles)
{
    MemoryArchive A;
    TMemoryStream Empty;
    A.Zip.AddFromString(L"empty.txt", L"");
    // Like empty.txt it has no data, and a local header has no field for external attributes. Once
    // the directory is gone, the trailing slash of the stored name is what tells the two apart.
    A.Zip.AddFromStream(L"folder\\", Empty, true, 0, 0, 0x10);
    A.Zip.AddFromString(L"data.txt", L"data");
    A.Zip.CloseArchive();
    // Cut the central directory away: only local headers remain.
    TMemoryStream Damaged;
    TZipArchiver Probe(nullptr);
    Probe.OpenArchive(A.Stream, false);
    TZFArchiveItem F;
    Probe.FindFirst(L"data.txt", F);
    std::string All = Bytes(A.Stream);
    // The first central header marks the end of the entries. Cutting there takes the end record
    // away too, since it follows the directory.
    size_t DirStart = All.find("PK\x01\x02");
    Damaged.WriteBuffer(All.data(), int32_t(DirStart));
    Probe.CloseArchive();

    TZipArchiver Zip(nullptr);
    // Works without a directory because OpenCorruptedArchives is on by default; the list of
    // entries is rebuilt from the local headers.
    Zip.OpenArchive(Damaged, false);
    ASSERT_TRUE(Zip.FindFirst(L"empty.txt", F));
    // 0x10 is the directory bit: it must be clear for the empty file and set for the folder.
    EXPECT_EQ(F.ExternalFileAttributes & 0x10, 0u);
    ASSERT_TRUE(Zip.FindFirst(L"folder", F));
    EXPECT_EQ(F.ExternalFileAttributes & 0x10, 0x10u);
    String Text;
    Zip.ExtractToString(L"data.txt", Text);
    EXPECT_EQ(Text, L"data");
}

TEST(ZFArchiverOps, StreamNameEndingInASlashIsStoredAndExtractedAsAFolder)
{
    // A trailing '/' names a folder whatever the attributes say; a trailing backslash is dropped.
    MemoryArchive A;
    // 0x20 is the archive attribute of an ordinary file, so here the name and the attribute
    // contradict each other and the name wins.
    A.Zip.AddFromString(L"d/", L"", 0x20);
    A.Zip.AddFromString(L"e\\", L"data of e", 0x20);
    std::string All = Bytes(A.Stream);
    TZFZipLocalHeader LH;
    // The first entry's local header lies at offset 0. Its fixed part is 30 bytes long, which is
    // why the name is read from 30 on.
    std::memcpy(&LH, All.data(), sizeof(LH));
    EXPECT_EQ(All.substr(30, LH.nameLength), "d/");
    A.Reopen();
    TempFolder Temp;
    const String Out = Temp.Path + L"inner\\";
    A.Zip.BaseDir = Out;
    A.Zip.ExtractFiles(L"*.*");
    EXPECT_TRUE(DirectoryExists(Out + L"d"));
    EXPECT_EQ(ReadFile(Out + L"e"), "data of e");
    // TempFolder deletes files but no subfolders, so this one would keep inner and the folder
    // above it from being removed.
    RemoveDirectoryW((Out + L"d").c_str());
}

TEST(ZFArchiverOps, AlwaysZip64WritesTheFieldsEvenForSmallEntries)
{
    MemoryArchive A;
    A.Zip.SetZip64Mode(zmAlways);
    A.Zip.AddFromString(L"small.txt", L"small");
    std::string All = Bytes(A.Stream);
    TZFZipLocalHeader LH;
    std::memcpy(&LH, All.data(), sizeof(LH));
    EXPECT_EQ(LH.extractVersion, ZipVersionZip64);
    // The 32-bit field holds only the marker that sends the reader to the extra field, where the
    // real size of 5 is kept.
    EXPECT_EQ(LH.unCompSize, Zip64Marker32);
    // Two bytes of id, two of length and two 8-byte sizes make 20. More is allowed, as other extra
    // fields may follow.
    ASSERT_GE(LH.extraLength, 20);
    // The extra field starts behind the fixed header and the name, here at 30 + 9 = 39. The Zip64
    // id is 1, stored low byte first.
    EXPECT_EQ(All[30 + LH.nameLength], 1); // the Zip64 field comes first
    A.Reopen();
    EXPECT_EQ(A.Read(L"small.txt"), L"small");
    TZFArchiveItem F;
    ASSERT_TRUE(A.Zip.FindFirst(L"small.txt", F));
    EXPECT_EQ(F.UncompressedSize, 5);
}

// An encrypted entry large enough to be flushed to the disk while it is written, in an archive file
// flushed after the update as usual: every byte comes back.
TEST(ZFArchiverOps, LargeEncryptedEntryFlushedWhileWrittenComesBackWhole)
{
    TempFolder Temp;
    const String ArchiveName = Temp.Path + L"large.zip";
    // 20 MB is a multiple of the 16-byte AES block, and the 5 bytes more leave a last block that
    // is not full.
    std::string Data((20 << 20) + 5, '\0');
    uint32_t X = 7;
    // A fixed seed gives the same noise on each run. The top byte is taken because the low bits of
    // such a generator repeat after short periods.
    for (char& C : Data)
        C = char((X = X * 1103515245u + 12345u) >> 24);
    {
        TZipArchiver Zip(nullptr);
        Zip.FileName = ArchiveName;
        // Stored without compression, so the full size passes through encryption and to the disk.
        Zip.SetCompressionMode(0);
        Zip.SetPassword("secret");
        Zip.SetEncryptionMethod(caAES_256);
        Zip.OpenArchive(fmCreate);
        Zip.AddFromBuffer(L"large.bin", Data.data(), int32_t(Data.size()));
        // Closed before the second archiver opens the file, so what it reads comes from the disk
        // and not from shared state.
        Zip.CloseArchive();
    }
    TZipArchiver Zip(nullptr);
    Zip.FileName = ArchiveName;
    Zip.SetPassword("secret");
    Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
    TMemoryStream Out;
    Zip.ExtractToStream(L"large.bin", Out);
    EXPECT_TRUE(Out.Bytes() == std::vector<uint8_t>(Data.begin(), Data.end()));
    Zip.CloseArchive();
}

TEST(ZFArchiverOps, ExtractionNeverLeavesTheTargetNorLosesAnExistingFile)
{
    TempFolder Temp;
    String ArchiveName = Temp.Path + L"test.zip";
    {
        TZipArchiver Zip(nullptr);
        Zip.FileName = ArchiveName;
        Zip.OpenArchive(fmCreate);
        // The first name climbs out at once. The second enters a folder before it climbs, so a
        // check for a leading ".." alone would let it through. Both end one level above the target
        // folder.
        for (const wchar_t* N : {L"..\\up.txt", L"inner\\..\\..\\up2.txt", L"ok.txt"})
            Zip.AddFromString(N, L"payload");
        // Stored as it is, the text can be found in the archive's bytes and spoiled below.
        Zip.SetCompressionMode(0);
        Zip.AddFromString(L"victim.txt", L"archived content");
        Zip.CloseArchive();
    }
    // Spoil the stored data of the last entry so its check fails.
    std::string Data = ReadFile(ArchiveName);
    // One byte changes and no length does, so the archive still opens and the damage shows only
    // when the CRC of victim.txt is checked.
    Data[Data.find("archived content")] ^= 0x55;
    WriteFile(ArchiveName, Data);
    WriteFile(Temp.Path + L"inner\\victim.txt", "precious");

    TZipArchiver Zip(nullptr);
    Zip.FileName = ArchiveName;
    Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
    Zip.BaseDir = Temp.Path + L"inner";
    std::vector<String> Failed;
    Zip.OnProcessFileFailure = [&](TObject*, const String& Name, TZFProcessOperation, int32_t, int32_t,
                                   const String&, TZFAction& Action) {
        Failed.push_back(Name);
        // Ignore lets the extraction go on with the next entry. With Abort, ok.txt and victim.txt
        // behind the refused names would not be reached.
        Action = fxaIgnore;
    };
    Zip.ExtractFiles(L"*.*");
    EXPECT_EQ(Failed, (std::vector<String>{L"..\\up.txt", L"inner\\..\\..\\up2.txt", L"victim.txt"}));
    EXPECT_EQ(ReadFile(Temp.Path + L"inner\\ok.txt"), "payload");
    // The CRC is known only once the data has been unpacked, so the old file must stay in place
    // until the new data has passed its check.
    EXPECT_EQ(ReadFile(Temp.Path + L"inner\\victim.txt"), "precious");
    EXPECT_FALSE(FileExists(Temp.Path + L"up.txt"));
    WIN32_FIND_DATAW D;
    // Looks for temporary files in the target folder by the start of their name. It runs after
    // successful and failed extractions alike, as both must clean up.
    auto NothingBeside = [&] {
        HANDLE H = FindFirstFileW((Temp.Path + L"inner\\FC*").c_str(), &D);
        EXPECT_EQ(H, INVALID_HANDLE_VALUE) << "a temporary file was left behind";
        if (H != INVALID_HANDLE_VALUE)
            FindClose(H);
    };
    NothingBeside();

    // An existing file is replaced by the checked new one; a damaged entry whose file was not there
    // leaves none; a file another program holds open keeps its content and the failure names it.
    WriteFile(Temp.Path + L"inner\\ok.txt", "old");
    // With no earlier file to keep, a failed extraction must leave nothing under this name, not
    // even the damaged data.
    ASSERT_TRUE(DeleteFileW((Temp.Path + L"inner\\victim.txt").c_str()));
    Failed.clear();
    Zip.ExtractFiles(L"*.txt");
    EXPECT_EQ(ReadFile(Temp.Path + L"inner\\ok.txt"), "payload");
    EXPECT_FALSE(FileExists(Temp.Path + L"inner\\victim.txt"));
    NothingBeside();
    WriteFile(Temp.Path + L"inner\\ok.txt", "old");
    // A read-only, hidden file that cannot be replaced keeps its attributes as well as its content.
    const DWORD Kept = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
    ASSERT_TRUE(SetFileAttributesW((Temp.Path + L"inner\\ok.txt").c_str(), Kept));
    // The handle shares reading, writing and even deletion, so ok.txt stays readable for others,
    // yet replacing it is expected to fail while the handle is open.
    HANDLE Reader = CreateFileW((Temp.Path + L"inner\\ok.txt").c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(Reader, INVALID_HANDLE_VALUE);
    Failed.clear();
    Zip.ExtractFiles(L"ok.txt");
    // Closed before the checks, so the later extraction finds the file free.
    CloseHandle(Reader);
    EXPECT_EQ(Failed, std::vector<String>{L"ok.txt"});
    EXPECT_EQ(ReadFile(Temp.Path + L"inner\\ok.txt"), "old");
    // Whatever is done to the attributes in the attempt to replace the file must be undone when
    // the attempt fails.
    EXPECT_EQ(GetFileAttributesW((Temp.Path + L"inner\\ok.txt").c_str()) & Kept, Kept);
    NothingBeside();
    // Free again, it is replaced, its read-only mark notwithstanding.
    Failed.clear();
    // ReplaceReadOnly is on by default, so the read-only mark alone does not stop the replacement.
    Zip.ExtractFiles(L"ok.txt");
    EXPECT_TRUE(Failed.empty());
    EXPECT_EQ(ReadFile(Temp.Path + L"inner\\ok.txt"), "payload");
    NothingBeside();
}

TEST(ZFArchiverOps, AddingToAFileArchiveAppendsAndKeepsEarlierEntries)
{
    TempFolder Temp;
    TZipArchiver Zip(nullptr);
    Zip.FileName = Temp.Path + L"firewallzip.zip";
    // The bug report's road: create, add copied logs one by one, close, and later add more.
    Zip.OpenArchive(fmCreate);
    for (int I = 0; I < 3; ++I) {
        // Lives for one turn of the loop only; the true passed to AddFromStream has the data
        // copied.
        TMemoryStream Log;
        std::string Text = "log number " + std::to_string(I);
        Log.WriteBuffer(Text.data(), int32_t(Text.size()));
        Zip.AddFromStream(L"logs\\log" + std::to_wstring(I) + L".txt", Log, true, 0, 0, 0x20, 0);
    }
    Zip.CloseArchive();
    // Opens the existing file for change, where fmCreate would start an empty one and lose the
    // three logs.
    Zip.OpenArchive(fmOpenReadWrite);
    Zip.AddFromString(L"late.txt", L"late");
    Zip.CloseArchive();
    Zip.OpenArchive();
    String Text;
    Zip.ExtractToString(L"logs\\log1.txt", Text);
    EXPECT_EQ(Text, L"log number 1");
    Zip.ExtractToString(L"late.txt", Text);
    EXPECT_EQ(Text, L"late");
    EXPECT_EQ(Zip.FileCount(), 4);
}

TEST(ZFArchiverOps, OpeningMissingOrWriteLockedArchivesFailsClearly)
{
    TempFolder Temp;
    TZipArchiver Zip(nullptr);
    Zip.FileName = Temp.Path + L"missing.zip";
    try {
        Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
        // FAIL returns from the test and does not throw, so the catch below does not swallow it.
        FAIL() << "a missing archive opened";
    } catch (const EZFException& E) {
        EXPECT_EQ(E.NativeError, 12);
    }
    EXPECT_FALSE(Zip.Active());

    // Without a mode a missing file is created, whereas the explicit read mode above reported it
    // with code 12.
    Zip.OpenArchive(); // a missing file is created
    Zip.AddFromString(L"a.txt", L"a");
    Zip.CloseArchive();
    // Another reader that denies writing: the archive can only be opened for reading.
    HANDLE Reader =
        CreateFileW(Zip.FileName.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(Reader, INVALID_HANDLE_VALUE);
    // The reader shares only reading, so a request for write access is refused. Opening still
    // succeeds, and the refusal shows up only when an update begins.
    Zip.OpenArchive();
    String Text;
    Zip.ExtractToString(L"a.txt", Text);
    EXPECT_EQ(Text, L"a");
    try {
        Zip.BeginUpdate();
        FAIL() << "an update began on a read-only archive";
    } catch (const EZFException& E) {
        // The refusal says which archive and why it could not be written.
        EXPECT_EQ(E.NativeError, 72);
        EXPECT_NE(E.Message.find(Zip.FileName), String::npos) << E.Message;
        EXPECT_NE(E.Message.find(L"sharing violation"), String::npos) << E.Message;
    }
    Zip.CloseArchive();
    // Released before Temp goes out of scope, as the file could not be deleted while this handle
    // is open.
    CloseHandle(Reader);
}

namespace {

// Each local header's CRC and the data behind it, by name: for archives written front to back, sizes in
// the header.
std::map<std::string, std::string> EntryData(const std::string& Zip)
{
    // Reads two bytes, low byte first. The cast to uint8_t keeps bytes from 0x80 on from turning
    // negative and spoiling the sum.
    auto U16 = [&](size_t At) { return size_t(uint8_t(Zip[At])) | size_t(uint8_t(Zip[At + 1])) << 8; };
    std::map<std::string, std::string> Out;
    // Goes from one local header to the next and stops at the first other signature, normally the
    // central directory. The check on 30 bytes keeps the reads of the fixed fields within the
    // string.
    for (size_t P = 0; P + 30 <= Zip.size() && Zip.compare(P, 4, "PK\x03\x04") == 0;) {
        // Name length lies at 26, extra length at 28, and the compressed size at 18 in two halves.
        const size_t Name = U16(P + 26), Extra = U16(P + 28), Size = U16(P + 18) | U16(P + 20) << 16;
        // The four CRC bytes from 14 are put in front of the data, so one comparison covers both.
        // A name that occurs twice would overwrite the first, which the caller notices by the
        // count.
        Out[Zip.substr(P + 30, Name)] = Zip.substr(P + 14, 4) + Zip.substr(P + 30 + Name + Extra, Size);
        P += 30 + Name + Extra + Size;
    }
    return Out;
}

} // namespace

// One batch keeps one compressor, reset for every entry, and its buffers, whatever the entries' sizes:
// every entry must still hold exactly what a compressor of its own makes, and read back.
TEST(ZFArchiverOps, EntriesOfABatchHoldWhatAFreshCompressorMakes)
{
    TempFolder Temp;
    const String Source = Temp.Path + L"inner\\";
    // Around the pieces: none, one byte, the 64 KB output piece, the input piece of level 1, small files
    // read whole up to a megabyte, larger ones read piece by piece, and a small one after them.
    const size_t Sizes[] = {0, 1, 65536, 300000, 524288 + 7, 1048575, 1048576, 1400000, 200000};
    std::vector<std::string> Data;
    uint32_t Seed = 1;
    for (size_t Size : Sizes) {
        std::string D;
        while (D.size() < Size) {
            Seed = Seed * 1103515245 + 12345;
            // Runs of text between runs of noise, so both matches and literals reach the compressor.
            D += (Seed >> 16) % 2 ? std::string("rule ") + std::to_string(Seed % 977) + " allowed\r\n"
                                  : std::string(1, char(Seed >> 24));
        }
        // The last piece may overshoot, and this cuts the data to the exact size. For size 0 the
        // loop does not run at all.
        D.resize(Size);
        WriteFile(Source + L"f" + std::to_wstring(Data.size()) + L".bin", D);
        Data.push_back(std::move(D));
    }
    for (int Level : {1, 6}) {
        // Both archives lie outside the source folder, so the mask *.* does not pick them up as
        // entries.
        const String Batch = Temp.Path + L"batch.zip", Single = Temp.Path + L"single.zip";
        TZipArchiver Zip(nullptr);
        Zip.FileName = Batch;
        Zip.SetCompressionMode(uint8_t(Level));
        Zip.Options().Recurse = false;
        Zip.OpenArchive(fmCreate);
        Zip.BaseDir = Source;
        // A single update around both ways of adding makes all 18 entries one batch; without it
        // each call would commit on its own.
        Zip.BeginUpdate();
        Zip.AddFiles(L"*.*");
        for (size_t I = 0; I < Data.size(); ++I)
            Zip.AddFromBuffer(L"m\\f" + std::to_wstring(I) + L".bin", Data[I].data(),
                              int32_t(Data[I].size()));
        Zip.EndUpdate();
        Zip.CloseArchive();
        const std::map<std::string, std::string> Entries = EntryData(ReadFile(Batch));
        // Nine files from disk and the same nine from memory. Fewer entries would mean a lost or
        // repeated name.
        ASSERT_EQ(Entries.size(), 2 * Data.size()) << Level;
        for (size_t I = 0; I < Data.size(); ++I) {
            const std::string Name = "f" + std::to_string(I) + ".bin";
            // A new archiver for each file, so its compressor has seen no earlier entry.
            TZipArchiver Fresh(nullptr);
            Fresh.FileName = Single;
            Fresh.SetCompressionMode(uint8_t(Level));
            Fresh.OpenArchive(fmCreate);
            Fresh.BaseDir = Source;
            Fresh.AddFiles(Utf8ToWide(Name));
            Fresh.CloseArchive();
            const std::string Own = EntryData(ReadFile(Single)).at(Name);
            EXPECT_EQ(Entries.at(Name), Own) << "level " << Level << ", " << Sizes[I] << " bytes from disk";
            EXPECT_EQ(Entries.at("m/" + Name), Own) << "level " << Level << ", " << Sizes[I] << " bytes";
        }
        Zip.OpenArchive(fmOpenRead);
        // Equal bytes could still be equally wrong, so both forms of each entry are also unpacked
        // and compared with the source data.
        for (size_t I = 0; I < Data.size(); ++I)
            for (const String& Name :
                 {L"f" + std::to_wstring(I) + L".bin", L"m\\f" + std::to_wstring(I) + L".bin"}) {
                TMemoryStream Out;
                Zip.ExtractToStream(Name, Out);
                EXPECT_EQ(Bytes(Out), Data[I]) << "level " << Level << ", " << Sizes[I] << " bytes";
            }
        Zip.CloseArchive();
    }
}
