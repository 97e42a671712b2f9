// Adding, moving and refreshing entries from files on disk: masks, recursion, exclusions and the
// archive itself among its sources.

#include <gtest/gtest.h>

#include <windows.h>

#include <set>
#include <string>

#include "framework/Files.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFExcept.h"
#include "zip/tests/TestUtil.h"

namespace {

void WriteText(const String& Name, const std::string& Data)
{
    TFileStream F(Name, fmCreate);
    if (!Data.empty())
        F.WriteBuffer(Data.data(), int32_t(Data.size()));
}

std::string ReadText(const String& Name)
{
    TMemoryStream M;
    M.LoadFromFile(Name);
    return std::string(reinterpret_cast<const char*>(M.Memory()), size_t(M.GetSize()));
}

// A base folder with logs at the top, in a subfolder and in a folder that tests exclude, and the archive
// itself lying among them.
class DiskSearch : public ::testing::Test {
protected:
    void SetUp() override
    {
        Base = SystemTempFolder() + L"zfdisk" + std::to_wstring(GetCurrentProcessId()) + L"\\";
        RemoveTree(Base);
        ForceDirectories(Base + L"sub");
        ForceDirectories(Base + L"skip");
        WriteText(Base + L"a.log", "top log");
        WriteText(Base + L"b.txt", std::string(2000, 'b'));
        WriteText(Base + L"data.bin", std::string(2000, 'd'));
        WriteText(Base + L"sub\\c.log", "sub log");
        WriteText(Base + L"skip\\d.log", "skipped log");
        Zip.FileName = Base + L"arch.zip";
        Zip.BaseDir = Base;
        Zip.SetCompressionMode(6);
        Zip.OnProcessFileFailure = [this](TObject*, const String& Name, TZFProcessOperation, int32_t, int32_t,
                                          const String&, TZFAction& Action) {
            Failed.insert(Name);
            Action = fxaIgnore;
        };
        Zip.OpenArchive();
    }
    void TearDown() override
    {
        Zip.CloseArchive();
        RemoveTree(Base);
    }

    // Every entry, folders with a trailing '\'.
    std::set<String> Names()
    {
        bool Saved = Zip.Options().Recurse;
        Zip.Options().Recurse = true;
        std::set<String> Out;
        TZFArchiveItem F;
        for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F))
            Out.insert(F.StoredPath + F.FileName + ((F.ExternalFileAttributes & 0x10) ? L"\\" : L""));
        Zip.Options().Recurse = Saved;
        return Out;
    }
    std::string Entry(const String& Name)
    {
        String Text;
        Zip.ExtractToString(Name, Text);
        return WideToAnsi(Text);
    }

    String Base;
    TZipArchiver Zip{nullptr};
    std::set<String> Failed;
};

} // namespace

TEST_F(DiskSearch, MasksSelectFilesWithAndWithoutRecursionAndExclusions)
{
    struct Case {
        const wchar_t* Mask;
        bool Recurse;
        const wchar_t* Exclusion;
        int32_t Attr;
        std::set<String> Expected;
    };
    const int32_t All = ZFDefaultSearchAttr, FilesOnly = ZFDefaultSearchAttr & ~0x10;
    const Case Cases[] = {
        {L"*.log", false, L"", All, {L"a.log"}},
        {L"*.log", true, L"", All, {L"a.log", L"sub\\c.log", L"skip\\d.log"}},
        {L"*.log", true, L"skip", All, {L"a.log", L"sub\\c.log"}},
        {L"*.log", true, L"c.log", All, {L"a.log", L"skip\\d.log"}},
        // A leading separator is the base folder, not the drive's root.
        {L"\\sub\\*.log", false, L"", All, {L"sub\\c.log"}},
        {L"sub\\c.log", false, L"", All, {L"sub\\c.log"}},
        {L"*.*", false, L"*.bin", FilesOnly, {L"a.log", L"b.txt"}},
        // The default attributes ask for folders too: a matching folder becomes an entry and is searched.
        {L"*.*", false, L"skip", All, {L"a.log", L"b.txt", L"data.bin", L"sub\\", L"sub\\c.log"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(WideToAnsi(String(C.Mask) + L" " + C.Exclusion));
        Zip.Options().Recurse = true;
        Zip.DeleteFiles(L"*.*");
        ASSERT_EQ(Zip.FileCount(), 0);
        Zip.Options().Recurse = C.Recurse;
        Zip.AddFiles(C.Mask, C.Attr, C.Exclusion);
        EXPECT_EQ(Names(), C.Expected);
    }
    EXPECT_EQ(Entry(L"a.log"), "top log");
}

TEST_F(DiskSearch, AFullPathExclusionSkipsThatFileInAnyLetterCaseAndNoOther)
{
    struct Case {
        String Exclusion;
        std::set<String> Expected;
    };
    const Case Cases[] = {
        {Base + L"SUB\\C.LOG", {L"a.log", L"skip\\d.log"}},
        {Base + L"sub/c.log", {L"a.log", L"skip\\d.log"}},
        // The same length as a file's path, one letter off.
        {Base + L"sub\\c.lox", {L"a.log", L"sub\\c.log", L"skip\\d.log"}},
        {Base + L"sub\\c.log\\", {L"a.log", L"sub\\c.log", L"skip\\d.log"}},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(WideToAnsi(C.Exclusion));
        Zip.Options().Recurse = true;
        Zip.DeleteFiles(L"*.*");
        Zip.AddFiles(L"*.log", ZFDefaultSearchAttr & ~0x10, C.Exclusion);
        EXPECT_EQ(Names(), C.Expected);
    }
}

TEST_F(DiskSearch, FolderAttributeAddsFoldersAsEntries)
{
    Zip.Options().Recurse = true;
    Zip.SetExclusionMasks({L"skip"});
    Zip.SetFileMasks({L"*"});
    Zip.Options().SearchAttr = ZFDefaultSearchAttr | 0x10;
    Zip.AddFiles();
    std::set<String> Expected = {L"a.log", L"b.txt", L"data.bin", L"sub\\", L"sub\\c.log"};
    EXPECT_EQ(Names(), Expected);
}

TEST_F(DiskSearch, NoCompressionMaskStoresMatchingFiles)
{
    Zip.Options().Recurse = false;
    Zip.SetNoCompressionMasks({L"*.bin"});
    Zip.AddFiles(L"*.*");
    TZFArchiveItem F;
    ASSERT_TRUE(Zip.FindFirst(L"data.bin", F));
    EXPECT_EQ(F.CompressedSize, F.UncompressedSize);
    ASSERT_TRUE(Zip.FindFirst(L"b.txt", F));
    EXPECT_LT(F.CompressedSize, F.UncompressedSize);
    Zip.CloseArchive();
    Zip.OpenArchive();
    EXPECT_EQ(Entry(L"data.bin"), std::string(2000, 'd'));
}

TEST_F(DiskSearch, MovingDeletesSourcesButNeverTheArchiveItself)
{
    Zip.AddFromString(L"earlier.txt", L"earlier");
    Zip.Options().Recurse = true;
    // Whatever the masks say, the archive is not a source: moving it would delete it.
    Zip.MoveFiles(L"*.*", ZFDefaultSearchAttr, L"skip");
    EXPECT_EQ(Names().count(L"arch.zip"), 0u);
    EXPECT_TRUE(FileExists(Base + L"arch.zip"));
    EXPECT_FALSE(FileExists(Base + L"a.log"));
    EXPECT_FALSE(FileExists(Base + L"sub\\c.log"));
    EXPECT_TRUE(FileExists(Base + L"skip\\d.log"));
    Zip.CloseArchive();
    Zip.OpenArchive();
    EXPECT_EQ(Entry(L"sub\\c.log"), "sub log");
    EXPECT_EQ(Entry(L"earlier.txt"), "earlier");
    Zip.TestFiles(L"*.*");
    EXPECT_TRUE(Failed.empty());
}

TEST_F(DiskSearch, AddingWithTheArchiveInTheMaskSkipsIt)
{
    Zip.Options().Recurse = false;
    Zip.AddFiles(L"arch.zip");
    Zip.AddFiles(L"*.zip");
    EXPECT_EQ(Zip.FileCount(), 0);
}

TEST_F(DiskSearch, FailedMoveKeepsBothTheSourceAndTheOldEntry)
{
    Zip.AddFromString(L"a.log", L"old entry");
    Zip.Options().Recurse = false;
    {
        // Nobody else may read the source while this handle is open.
        TFileStream Lock(Base + L"a.log", fmOpenRead | fmShareExclusive);
        Zip.MoveFiles(L"*.log");
    }
    EXPECT_FALSE(Failed.empty());
    EXPECT_TRUE(FileExists(Base + L"a.log"));
    EXPECT_EQ(ReadText(Base + L"a.log"), "top log");
    EXPECT_EQ(Entry(L"a.log"), "old entry");
    Zip.CloseArchive();
    Zip.OpenArchive();
    EXPECT_EQ(Entry(L"a.log"), "old entry");
}

TEST_F(DiskSearch, UpdateRefreshesEntriesFromTheirFiles)
{
    Zip.Options().Recurse = true;
    Zip.AddFiles(L"*.log", ZFDefaultSearchAttr, L"skip");
    WriteText(Base + L"sub\\c.log", "changed sub log");
    WriteText(Base + L"a.log", "changed top log");
    Zip.UpdateFiles(L"sub\\*");
    EXPECT_EQ(Entry(L"sub\\c.log"), "changed sub log");
    EXPECT_EQ(Entry(L"a.log"), "top log");
    // An entry whose file is gone stays as it is.
    DeleteFileW((Base + L"sub\\c.log").c_str());
    Zip.Options().OverwriteMode = omAlways;
    Zip.UpdateFiles(L"*.*");
    EXPECT_EQ(Entry(L"sub\\c.log"), "changed sub log");
    EXPECT_EQ(Entry(L"a.log"), "changed top log");
}

namespace {

// What lies under Dir, relative to Root: files by name, folders with a trailing '\'.
void ListTree(const String& Root, const String& Dir, std::set<String>& Out)
{
    WIN32_FIND_DATAW D;
    HANDLE H = FindFirstFileW((Root + Dir + L"*").c_str(), &D);
    if (H == INVALID_HANDLE_VALUE)
        return;
    do {
        String Name = D.cFileName;
        if (Name == L"." || Name == L"..")
            continue;
        if (D.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            Out.insert(Dir + Name + L"\\");
            ListTree(Root, Dir + Name + L"\\", Out);
        } else
            Out.insert(Dir + Name);
    } while (FindNextFileW(H, &D));
    FindClose(H);
}

} // namespace

TEST_F(DiskSearch, MovingATreeRemovesOnlyFoldersItEmptiedAndKeepsExcludedFilesInPlace)
{
    for (const wchar_t* Dir :
         {L"tree\\deeper", L"sub\\inner", L"keep\\aaa", L"keep\\mid", L"keep\\zzz", L"empty"})
        ForceDirectories(Base + Dir);
    WriteText(Base + L"tree\\x.txt", "x");
    WriteText(Base + L"tree\\deeper\\y.txt", "y");
    WriteText(Base + L"sub\\inner\\z.txt", "z");
    WriteText(Base + L"keep\\aaa\\kept.log", "kept");
    WriteText(Base + L"keep\\zzz\\w.txt", "w");

    Zip.Options().Recurse = true;
    Zip.MoveFiles(L"*.*", ZFDefaultSearchAttr, L"*.log");

    // A folder that still holds a file left out of the move is no failure; it stays with that file.
    EXPECT_TRUE(Failed.empty());
    std::set<String> Left;
    ListTree(Base, L"", Left);
    const std::set<String> WantLeft = {L"arch.zip",   L"a.log",       L"sub\\",
                                       L"sub\\c.log", L"skip\\",      L"skip\\d.log",
                                       L"keep\\",     L"keep\\aaa\\", L"keep\\aaa\\kept.log"};
    EXPECT_EQ(Left, WantLeft);
    EXPECT_EQ(ReadText(Base + L"keep\\aaa\\kept.log"), "kept");
    EXPECT_EQ(ReadText(Base + L"sub\\c.log"), "sub log");

    const std::set<String> WantEntries = {
        L"b.txt",        L"data.bin",          L"empty\\",          L"keep\\",         L"keep\\aaa\\",
        L"keep\\mid\\",  L"keep\\zzz\\",       L"keep\\zzz\\w.txt", L"skip\\",         L"sub\\",
        L"sub\\inner\\", L"sub\\inner\\z.txt", L"tree\\",           L"tree\\deeper\\", L"tree\\deeper\\y.txt",
        L"tree\\x.txt"};
    EXPECT_EQ(Names(), WantEntries);
    Zip.CloseArchive();
    Zip.OpenArchive();
    EXPECT_EQ(Entry(L"tree\\deeper\\y.txt"), "y");
    EXPECT_EQ(Entry(L"keep\\zzz\\w.txt"), "w");
    EXPECT_EQ(Entry(L"b.txt"), std::string(2000, 'b'));
}

TEST_F(DiskSearch, FilesOfMixedSizesReadBackExactlyWhateverCameBefore)
{
    // Small files are read and assembled in buffers kept from entry to entry: a large file before small
    // ones, an empty one and a stored one must leave nothing of theirs in the entries that follow.
    ForceDirectories(Base + L"mixed");
    std::string Big;
    for (uint32_t I = 0, X = 1; I < 150000; ++I, X = X * 1103515245u + 12345u)
        Big += char('a' + (X >> 16) % 26);
    const std::pair<const wchar_t*, std::string> Files[] = {{L"1big.txt", Big},
                                                            {L"2small.txt", "small"},
                                                            {L"3empty.txt", ""},
                                                            {L"4stored.bin", std::string(3000, 's')},
                                                            {L"5tiny.txt", "t"}};
    for (const auto& [Name, Data] : Files)
        WriteText(Base + L"mixed\\" + Name, Data);
    Zip.SetNoCompressionMasks({L"*.bin"});
    Zip.AddFiles(L"mixed\\*.*");
    Zip.CloseArchive();
    // A reader that walks the local headers in turn, as a streaming one does, meets each entry right
    // behind the one before and then the central directory: no stray bytes in between.
    const std::string Archive = ReadText(Zip.FileName);
    auto U16 = [&](size_t P) { return size_t(uint8_t(Archive[P]) | uint8_t(Archive[P + 1]) << 8); };
    size_t P = 0, Walked = 0;
    while (Archive.compare(P, 4, "PK\x03\x04") == 0) {
        const size_t Comp = U16(P + 18) | U16(P + 20) << 16;
        P += 30 + U16(P + 26) + U16(P + 28) + Comp;
        ++Walked;
    }
    EXPECT_EQ(Archive.compare(P, 4, "PK\x01\x02"), 0);
    EXPECT_EQ(Walked, std::size(Files));
    Zip.OpenArchive();
    for (const auto& [Name, Data] : Files)
        EXPECT_EQ(Entry(String(L"mixed\\") + Name), Data) << Name;
}
