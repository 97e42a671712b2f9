#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "framework/Files.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFDirManager.h"
#include "zip/ZFExcept.h"
#include "zip/ZFPrompts.h"
#include "zip/ZFZipFormat.h"
#include "zip/tests/ArchiveFiles.h"

namespace {

// Data that deflate cannot shrink, so that volume ends fall inside entries.
std::string Noise(size_t Size, uint32_t Seed)
{
    std::string Out(Size, '\0');
    for (char& C : Out) {
        Seed = Seed * 1103515245u + 12345u;
        C = char(Seed >> 16);
    }
    return Out;
}

// Entries of several kinds: larger than a volume, tiny, empty, compressible, a folder.
const std::map<String, std::string>& Contents()
{
    static const std::map<String, std::string> Files = {
        {L"big.bin", Noise(150000, 1)},
        {L"small.txt", "a few bytes"},
        {L"empty.txt", ""},
        {L"sub/text.txt", std::string(90000, 'x') + Noise(40000, 2)},
        {L"sub/last.bin", Noise(70000, 3)},
    };
    return Files;
}

int64_t SizeOf(const String& Name)
{
    WIN32_FILE_ATTRIBUTE_DATA D;
    if (!GetFileAttributesExW(Name.c_str(), GetFileExInfoStandard, &D))
        return -1;
    return (int64_t(D.nFileSizeHigh) << 32) | D.nFileSizeLow;
}

// A folder of the test's own; Tag keeps the cases of one test apart.
class Folder : public TScratchFolder {
public:
    explicit Folder(const String& Tag) : TScratchFolder(L"zfvol" + Tag) {}
};

// An archiver set to write Name as a split set of 64 KB volumes.
void SplitInto(TZipArchiver& Zip, const String& Name)
{
    Zip.FileName = Name;
    Zip.SetSpanningMode(smSplitting);
    Zip.SpanningOptions().VolumeSize = vsCustom;
    Zip.SpanningOptions().SetCustomVolumeSize(65536);
}

void AddContents(TZipArchiver& Zip)
{
    Zip.WithinUpdate([&] {
        TMemoryStream None;
        Zip.AddFromStream(L"sub/", None, true, 0, 0, FILE_ATTRIBUTE_DIRECTORY);
        for (const auto& [Name, Data] : Contents())
            Zip.AddFromBuffer(Name, Data.data(), int32_t(Data.size()));
    });
}

void ExpectContents(TZipArchiver& Zip)
{
    // The folder entry "sub/" is no file.
    ASSERT_EQ(Zip.FileCount(), int32_t(Contents().size()));
    for (const auto& [Name, Data] : Contents()) {
        TMemoryStream Out;
        Zip.ExtractToStream(Name, Out);
        ASSERT_EQ(std::string(reinterpret_cast<const char*>(Out.Memory()), size_t(Out.GetSize())), Data)
            << Name;
    }
    Zip.TestFiles(L"*.*");
}

TZFZipCentralDirEnd EndRecordOf(const String& Name)
{
    TFileStream S(Name, fmOpenRead | fmShareDenyNone);
    TZFDirManager DM(&S, false, nullptr);
    TZFZipCentralDirEnd End;
    int64_t Position = -1;
    EXPECT_TRUE(DM.FindCentralDirEnd(End, Position, ZipCentralDirEndSignature));
    return End;
}

struct SplitCase {
    bool AdvancedNaming;
    std::vector<std::wstring> Volumes; // every file of the set, sorted
};

class SplitArchive : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitArchive, RoundTripsThroughNumberedVolumesAndIsRecognisedOnOpening)
{
    const SplitCase& Case = GetParam();
    Folder Dir(Case.AdvancedNaming ? L"adv" : L"plain");
    String Name = Dir.Path + L"data.zip";
    {
        TZipArchiver Zip(nullptr);
        SplitInto(Zip, Name);
        Zip.SetCompressionMode(6);
        Zip.SpanningOptions().AdvancedNaming = Case.AdvancedNaming;
        Zip.OpenArchive(fmCreate);
        AddContents(Zip);
        // The archive reads back in the same session, across the volumes it has just written.
        ExpectContents(Zip);
        Zip.CloseArchive();
    }
    std::vector<String> Expected(Case.Volumes.begin(), Case.Volumes.end());
    ASSERT_EQ(Dir.Files(), Expected);
    for (const String& Volume : Expected)
        EXPECT_LE(SizeOf(Dir.Path + Volume), 65536) << Volume;
    TZFZipCentralDirEnd End = EndRecordOf(Name);
    EXPECT_EQ(End.diskNumber, Expected.size() - 1);

    // Opened by its name, with the naming option the other way round: the set is found either way.
    TZipArchiver Reader(nullptr);
    Reader.FileName = Name;
    Reader.SpanningOptions().AdvancedNaming = !Case.AdvancedNaming;
    Reader.OpenArchive(fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(Reader.SpanningMode(), smSplitting);
    EXPECT_EQ(Reader.SpanningOptions().AdvancedNaming, Case.AdvancedNaming);
    ExpectContents(Reader);
}

INSTANTIATE_TEST_SUITE_P(
    Naming, SplitArchive,
    ::testing::Values(SplitCase{false, {L"data.Z01", L"data.Z02", L"data.Z03", L"data.zip"}},
                      SplitCase{true, {L"data.zip", L"data_001.zip", L"data_002.zip", L"data_003.zip"}}));

TEST(Volumes, NamesFollowTheModeTheNamingAndTheStub)
{
    struct Case {
        TZFSpanningMode Mode;
        bool Advanced;
        const wchar_t* Archive;
        int32_t Index;
        const wchar_t* Expected;
    } Cases[] = {
        {smSplitting, false, L"C:\\b\\backup.zip", 0, L"C:\\b\\backup.Z01"},
        {smSplitting, false, L"C:\\b\\backup.zip", 11, L"C:\\b\\backup.Z12"},
        {smSplitting, false, L"C:\\b\\backup.zip", -1, L"C:\\b\\backup.zip"},
        {smSplitting, true, L"C:\\b\\backup.zip", 1, L"C:\\b\\backup_002.zip"},
        {smSplitting, false, L"C:\\b\\setup.exe", 0, L"C:\\b\\setup.exe"},
        {smSplitting, false, L"C:\\b\\setup.exe", 1, L"C:\\b\\setup.Z02"},
        {smSplitting, false, L"C:\\b\\setup.exe", -1, L"C:\\b\\setup.ZIP"},
        {smSpanning, false, L"A:\\backup.zip", 3, L"A:\\backup.zip"},
        {smSpanning, true, L"A:\\backup.zip", 0, L"A:\\backup_001.zip"},
        {smSpanning, false, L"A:\\setup.exe", 2, L"A:\\setup.exe"},
    };
    for (const Case& C : Cases) {
        TZipArchiver Zip(nullptr);
        Zip.SetSpanningMode(C.Mode);
        Zip.SpanningOptions().AdvancedNaming = C.Advanced;
        String Name = C.Archive;
        Zip.BuildVolumeFileName(Name, C.Index, false);
        EXPECT_EQ(Name, String(C.Expected)) << C.Archive << L" " << C.Index;
    }
}

TEST(Volumes, SizesComeFromTheOptionsWithAFloorOnCustomSizes)
{
    TZipArchiver Zip(nullptr);
    Zip.SpanningOptions().VolumeSize = vsCustom;
    Zip.SpanningOptions().SetCustomVolumeSize(1000);
    EXPECT_EQ(Zip.GetVolumeSize(3), 65536);
    Zip.SpanningOptions().VolumeSize = vs1_44MB;
    Zip.SpanningOptions().FirstVolumeSize = 500000;
    EXPECT_EQ(Zip.GetVolumeSize(0), 500000);
    EXPECT_EQ(Zip.GetVolumeSize(1), 1457664);
    Zip.SpanningOptions().VolumeSize = vsAutoDetect;
    EXPECT_EQ(Zip.GetVolumeSize(1), -1);
}

// Removable disks acted out in folders: each "disk" is a folder that holds at most Capacity bytes, the
// drive queries answer for the disk now in the drive.
struct FakeDrive {
    String Root;
    int64_t Capacity = 100000;
    int32_t InDrive = -1;
    std::vector<String> Labels;
    int32_t DiskFullCount = 0;
    // The next disk offered is full until the disk-full event has been seen once.
    bool FirstOfferIsFull = false;

    String DiskFolder(int32_t Disk) const { return Root + L"disk" + std::to_wstring(Disk) + L"\\"; }
    int64_t Used(int32_t Disk) const
    {
        int64_t Sum = 0;
        WIN32_FIND_DATAW D;
        HANDLE H = FindFirstFileW((DiskFolder(Disk) + L"*").c_str(), &D);
        if (H != INVALID_HANDLE_VALUE) {
            do
                if (!(D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    Sum += (int64_t(D.nFileSizeHigh) << 32) | D.nFileSizeLow;
            while (FindNextFileW(H, &D));
            FindClose(H);
        }
        return Sum;
    }
    void Attach(TZipArchiver& Zip)
    {
        Zip.DriveQueries.IsRemovable = [](const String&) { return true; };
        Zip.DriveQueries.FreeSpace = [this](const String&) {
            if (FirstOfferIsFull && DiskFullCount == 0 && InDrive == 1)
                return int64_t(1000);
            return Capacity - Used(InDrive);
        };
        Zip.DriveQueries.SetLabel = [this](const String&, const String& Label) {
            Labels.push_back(Label);
            return true;
        };
        Zip.OnRequestBlankVolume = [this](TObject*, int32_t Number, String& Name, bool& Cancel) {
            InDrive = Number - 1;
            ForceDirectories(DiskFolder(InDrive));
            Name = DiskFolder(InDrive) + ExtractFileName(Name);
            Cancel = false;
        };
        Zip.OnDiskFull = [this](TObject*, int32_t, const String&, bool& Cancel) {
            ++DiskFullCount;
            Cancel = false;
        };
        auto Insert = [this](int32_t Disk, String& Name) {
            InDrive = Disk;
            Name = DiskFolder(Disk) + ExtractFileName(Name);
        };
        Zip.OnRequestFirstVolume = [Insert](TObject*, String& Name, bool&) { Insert(0, Name); };
        Zip.OnRequestMiddleVolume = [Insert](TObject*, int32_t Number, String& Name, bool&) {
            Insert(Number - 1, Name);
        };
        // The last disk's file keeps the archive's own name.
        Zip.OnRequestLastVolume = [this](TObject*, String&, bool&) { InDrive = LastDisk; };
    }
    int32_t LastDisk = -1;
};

TEST(Volumes, SpannedArchiveFillsDisksLabelsThemAndReadsBackDiskByDisk)
{
    Folder Dir(L"span");
    FakeDrive Drive;
    Drive.Root = Dir.Path;
    Drive.FirstOfferIsFull = true;
    {
        TZipArchiver Zip(nullptr);
        Drive.Attach(Zip);
        Zip.FileName = Dir.Path + L"backup.zip";
        Zip.SetCompressionMode(6);
        Zip.SetSpanningMode(smSpanning);
        Zip.OpenArchive(fmCreate);
        AddContents(Zip);
        Zip.CloseArchive();
    }
    // About 260 KB of data over disks of 100 KB: three disks, none over its capacity; the disk offered
    // full was refused once through the disk-full event.
    EXPECT_EQ(Drive.DiskFullCount, 1);
    ASSERT_EQ(Drive.Labels.size(), 3u);
    EXPECT_EQ(Drive.Labels[0], L"pkback# 001");
    EXPECT_EQ(Drive.Labels[2], L"pkback# 003");
    // On real disks every volume has the archive's path; here the disks are folders, and the last one
    // written takes the archive's own name as a last split volume does.
    String Last = Dir.Path + L"backup.zip";
    for (const String& Volume :
         {Drive.DiskFolder(0) + L"backup.zip", Drive.DiskFolder(1) + L"backup.zip", Last}) {
        int64_t Size = SizeOf(Volume);
        EXPECT_GT(Size, 0) << Volume;
        EXPECT_LE(Size, Drive.Capacity) << Volume;
    }
    EXPECT_EQ(EndRecordOf(Last).diskNumber, 2);

    Drive.LastDisk = 2;
    TZipArchiver Reader(nullptr);
    Drive.Attach(Reader);
    Reader.FileName = Last;
    Reader.OpenArchive(fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(Reader.SpanningMode(), smSpanning);
    ExpectContents(Reader);
}

TEST(Volumes, ACancelledVolumeRequestFailsWithItsOwnErrorAndLeavesNoPartialSet)
{
    Folder Dir(L"cancel");
    TZipArchiver Zip(nullptr);
    SplitInto(Zip, Dir.Path + L"data.zip");
    int32_t Asked = 0;
    Zip.OnRequestBlankVolume = [&](TObject*, int32_t, String&, bool& Cancel) { Cancel = ++Asked > 2; };
    Zip.OpenArchive(fmCreate);
    try {
        AddContents(Zip);
        ADD_FAILURE() << "the cancelled volume went unnoticed";
    } catch (const EZFException& E) {
        EXPECT_EQ(E.NativeError, 45);
    }
    Zip.CloseArchive();
    // What stays is the archive as it was before the commit: empty, in one file.
    EXPECT_EQ(Dir.Files(), std::vector<String>{L"data.zip"});
    TZipArchiver Reader(nullptr);
    Reader.FileName = Dir.Path + L"data.zip";
    Reader.OpenArchive(fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(Reader.FileCount(), 0);
    EXPECT_EQ(Reader.SpanningMode(), smNone);
}

TEST(Volumes, AMultiVolumeArchiveIsWrittenOnceAndNeverRewrittenInPlace)
{
    Folder Dir(L"once");
    String Name = Dir.Path + L"data.zip";
    TZipArchiver Zip(nullptr);
    SplitInto(Zip, Name);
    Zip.OpenArchive(fmCreate);
    AddContents(Zip);
    auto ExpectRefused = [&] {
        try {
            Zip.BeginUpdate();
            ADD_FAILURE() << "a second transaction was allowed";
        } catch (const EZFException& E) {
            EXPECT_EQ(E.NativeError, 62);
        }
    };
    ExpectRefused();
    Zip.CloseArchive();

    // Reopened, its last volume must not be cut at offsets that belong to the others.
    Zip.SetSpanningMode(smNone);
    Zip.OpenArchive(fmOpenReadWrite | fmShareDenyWrite);
    ASSERT_EQ(Zip.SpanningMode(), smSplitting);
    ExpectRefused();
    ExpectContents(Zip);
}

TEST(Volumes, ARecordLargerThanAnyVolumeRunsOverInsteadOfAskingForDisksForever)
{
    Folder Dir(L"huge");
    String Name = Dir.Path + L"data.zip";
    {
        TZipArchiver Zip(nullptr);
        SplitInto(Zip, Name);
        int32_t Asked = 0;
        Zip.OnRequestBlankVolume = [&](TObject*, int32_t, String&, bool& Cancel) { Cancel = ++Asked > 20; };
        // A comment of the largest size makes the entry's directory record longer than a volume.
        Zip.OnStoreFile = [](TObject*, String&, int32_t&, RawByteString& Comment, const String&) {
            Comment.assign(65535, 'c');
        };
        Zip.OpenArchive(fmCreate);
        Zip.WithinUpdate([&] { Zip.AddFromString(L"note.txt", L"hello"); });
        Zip.CloseArchive();
        EXPECT_LE(Asked, 3);
    }
    TZipArchiver Reader(nullptr);
    Reader.FileName = Name;
    Reader.OpenArchive(fmOpenRead | fmShareDenyNone);
    String Text;
    Reader.ExtractToString(L"note.txt", Text);
    EXPECT_EQ(Text, L"hello");
}

TEST(Volumes, ASelfExtractingSplitSetStartsWithTheExecutableAndEndsWithTheZipVolume)
{
    Folder Dir(L"sfx");
    String Stub = Dir.Path + L"stub.bin";
    {
        std::string Bytes = "MZ" + std::string(4094, '\x90');
        TFileStream S(Stub, fmCreate);
        S.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
    }
    String Name = Dir.Path + L"setup.exe";
    {
        TZipArchiver Zip(nullptr);
        SplitInto(Zip, Name);
        Zip.SFXStub = Stub;
        Zip.OpenArchive(fmCreate);
        AddContents(Zip);
        Zip.CloseArchive();
    }
    std::vector<String> Files = Dir.Files();
    ASSERT_GE(Files.size(), 4u);
    // Sorted by code unit: the numbered volumes, the last volume, the executable, the stub.
    EXPECT_EQ(Files[0], L"setup.Z02");
    EXPECT_EQ(Files[Files.size() - 3], L"setup.ZIP");
    EXPECT_EQ(Files[Files.size() - 2], L"setup.exe");
    EXPECT_EQ(Files.back(), L"stub.bin");
    TFileStream Exe(Name, fmOpenRead | fmShareDenyNone);
    char Magic[2] = {};
    Exe.ReadBuffer(Magic, 2);
    EXPECT_EQ(std::string(Magic, 2), "MZ");

    TZipArchiver Reader(nullptr);
    Reader.FileName = Name;
    Reader.OpenArchive(fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(Reader.SpanningMode(), smSplitting);
    ExpectContents(Reader);
}

} // namespace
