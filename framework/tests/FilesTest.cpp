/*
 * Runs the file and directory functions against the real file system. For each test the fixture
 * creates a folder of its own below the temporary directory and removes it afterwards; MakeFile
 * and List fill and search it with paths built by Path. A search starts with FindFirst and goes on
 * with FindNext, both returning 0 for a found entry and an error code otherwise, while the
 * TSearchRec keeps the open search between calls.
 */
#include <gtest/gtest.h>

#include "framework/Files.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "framework/Streams.h"
#include "framework/tests/HandleCount.h"

namespace {

class FilesFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        // Process id and tick count together keep parallel and repeated runs out of each other's
        // folders.
        Root = String(base) + L"zv_files_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
               std::to_wstring(GetTickCount64());
        ASSERT_TRUE(CreateDir(Root));
    }
    void TearDown() override
    {
        std::error_code ec;
        // Read-only files refuse deletion, so attributes are reset first. The error code overloads
        // keep cleanup from throwing.
        for (auto& entry : std::filesystem::recursive_directory_iterator(Root, ec))
            SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::filesystem::remove_all(Root, ec);
    }
    String Path(const String& Name) const { return Root + L"\\" + Name; }
    void MakeFile(const String& Name, const std::string& Bytes = "data", int Attr = 0)
    {
        {
            // The inner scope closes the stream, so that the file is no longer open when its
            // attributes are set or the test renames or deletes it.
            TFileStream f(Path(Name), fmCreate);
            if (!Bytes.empty())
                f.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
        }
        if (Attr) {
            ASSERT_EQ(FileSetAttr(Path(Name), Attr), 0);
        }
    }
    std::set<String> List(const String& Mask, int Attr)
    {
        // A set, because the order in which the file system returns names must not matter.
        std::set<String> names;
        TSearchRec F;
        for (int r = FindFirst(Path(Mask), Attr, F); r == 0; r = FindNext(F))
            names.insert(F.Name);
        FindClose(F);
        return names;
    }
    String Root;
};

} // namespace

TEST_F(FilesFixture, ForceDirectoriesCreatesEveryMissingLevel)
{
    // The trailing backslash must not be taken for one more, nameless level.
    String deep = Path(L"a\\b\\c\\");
    EXPECT_TRUE(ForceDirectories(deep));
    EXPECT_TRUE(DirectoryExists(Path(L"a\\b\\c")));
    EXPECT_TRUE(ForceDirectories(deep)); // already there
    EXPECT_FALSE(ForceDirectories(L""));
    MakeFile(L"a\\file");
    EXPECT_FALSE(ForceDirectories(Path(L"a\\file\\sub"))); // a file is in the way
    // FileExists is false for a folder, just as DirectoryExists is false for a file below.
    EXPECT_FALSE(FileExists(Path(L"a")));
    EXPECT_TRUE(FileExists(Path(L"a\\file")));
    EXPECT_FALSE(DirectoryExists(Path(L"a\\file")));
    EXPECT_FALSE(RemoveDir(Path(L"a\\b"))); // not empty
    EXPECT_TRUE(RemoveDir(Path(L"a\\b\\c")));
    EXPECT_FALSE(DirectoryExists(Path(L"a\\b\\c")));
}

TEST_F(FilesFixture, RenameCopyAndDeleteReportTheirOutcome)
{
    MakeFile(L"one.txt", "12345");
    EXPECT_TRUE(CopyFile(Path(L"one.txt"), Path(L"two.txt"), true));
    // With true as the last argument an existing target makes the copy fail; with false it is
    // overwritten.
    EXPECT_FALSE(CopyFile(Path(L"one.txt"), Path(L"two.txt"), true));
    EXPECT_TRUE(CopyFile(Path(L"one.txt"), Path(L"two.txt"), false));
    EXPECT_FALSE(RenameFile(Path(L"one.txt"), Path(L"two.txt"))); // target exists
    EXPECT_TRUE(RenameFile(Path(L"one.txt"), Path(L"three.txt")));
    EXPECT_FALSE(FileExists(Path(L"one.txt")));
    EXPECT_EQ(FileSize(Path(L"three.txt")), 5);
    EXPECT_TRUE(DeleteFile(Path(L"three.txt")));
    EXPECT_FALSE(DeleteFile(Path(L"three.txt")));
    // For a missing file size, age and attributes all give -1 instead of raising an error.
    EXPECT_EQ(FileSize(Path(L"three.txt")), -1);
    EXPECT_EQ(FileAge(Path(L"three.txt")), -1);
    EXPECT_EQ(FileGetAttr(Path(L"three.txt")), -1);
}

TEST_F(FilesFixture, FileDateAndAttributesRoundTrip)
{
    MakeFile(L"dated.txt");
    // 2011-06-15 13:45:58 as MS-DOS date and time.
    const int age = int((unsigned((2011 - 1980) << 9 | 6 << 5 | 15) << 16) | (13 << 11 | 45 << 5 | 58 / 2));
    EXPECT_EQ(FileSetDate(Path(L"dated.txt"), age), 0);
    // The round trip is exact because 58 is even; this format stores seconds in steps of two.
    EXPECT_EQ(FileAge(Path(L"dated.txt")), age);
    EXPECT_NE(FileSetDate(Path(L"none.txt"), age), 0);

    EXPECT_EQ(FileSetAttr(Path(L"dated.txt"), faReadOnly | faHidden), 0);
    const int shown = faReadOnly | faHidden | faSysFile | faDirectory; // the archive bit is the system's
    EXPECT_EQ(FileGetAttr(Path(L"dated.txt")) & shown, faReadOnly | faHidden);
    EXPECT_FALSE(DeleteFile(Path(L"dated.txt"))); // read-only

    TSearchRec F;
    // The file is hidden by now, so a search that does not ask for hidden files would miss it.
    ASSERT_EQ(FindFirst(Path(L"dated.txt"), faAnyFile, F), 0);
    EXPECT_EQ(F.Time, age);
    EXPECT_EQ(F.Name, L"dated.txt");
    EXPECT_EQ(F.Attr & shown, faReadOnly | faHidden);
    EXPECT_EQ(F.Size, 4);
}

TEST_F(FilesFixture, SearchReturnsSpecialEntriesOnlyWhenAskedFor)
{
    MakeFile(L"plain.txt");
    MakeFile(L"ro.txt", "x", faReadOnly);
    MakeFile(L"arch.txt", "x", faArchive);
    MakeFile(L"hidden.txt", "x", faHidden);
    MakeFile(L"system.txt", "x", faSysFile);
    MakeFile(L"both.txt", "x", faHidden | faSysFile);
    ASSERT_TRUE(CreateDir(Path(L"sub")));

    const std::set<String> normal = {L"plain.txt", L"ro.txt", L"arch.txt"};
    auto with = [&](std::initializer_list<String> more) {
        std::set<String> s = normal;
        s.insert(more);
        return s;
    };
    // An entry is left out if it has a special attribute that Attr does not name, so both.txt
    // needs hidden and system together. Read-only and archive are not special, and plain files
    // come back whatever Attr is.
    struct Case {
        int Attr;
        std::set<String> Expected;
    } cases[] = {
        {0, normal},
        {faReadOnly, normal},
        {faHidden, with({L"hidden.txt"})},
        {faSysFile, with({L"system.txt"})},
        {faHidden | faSysFile, with({L"hidden.txt", L"system.txt", L"both.txt"})},
        {faDirectory, with({L".", L"..", L"sub"})},
        {faAnyFile, with({L"hidden.txt", L"system.txt", L"both.txt", L".", L"..", L"sub"})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(List(L"*", c.Attr), c.Expected) << "Attr " << c.Attr;
    EXPECT_EQ(List(L"p*.txt", faAnyFile), std::set<String>{L"plain.txt"});
}

TEST_F(FilesFixture, SearchReportsSizesBeyondFourGigabytes)
{
    {
        TFileStream f(Path(L"big.bin"), fmCreate);
        // 4 GiB plus 5 bytes: a size that lost its upper 32 bits would read as 5.
        f.SetSize(0x100000005LL);
    }
    TSearchRec F;
    ASSERT_EQ(FindFirst(Path(L"big.bin"), 0, F), 0);
    EXPECT_EQ(F.Size, 0x100000005LL);
    EXPECT_EQ(FileSize(Path(L"big.bin")), 0x100000005LL);
}

TEST_F(FilesFixture, SearchFailuresAndAbandonedSearchesLeakNoHandles)
{
    MakeFile(L"a.txt");
    MakeFile(L"b.txt");
    // One pass through the ways a search can end: missing folder, no match, match filtered out by
    // attribute, abandoned halfway, record reused, and read to the end.
    auto round = [&] {
        TSearchRec missing;
        EXPECT_NE(FindFirst(Path(L"nowhere\\*"), faAnyFile, missing), 0);
        TSearchRec nothing;
        EXPECT_EQ(FindFirst(Path(L"*.none"), faAnyFile, nothing), ERROR_FILE_NOT_FOUND);
        TSearchRec onlyHidden;
        EXPECT_NE(FindFirst(Path(L"."), 0, onlyHidden), 0); // the folder itself needs faDirectory
        TSearchRec abandoned;                               // never closed by hand: the record does it
        EXPECT_EQ(FindFirst(Path(L"*.txt"), 0, abandoned), 0);
        TSearchRec reused;
        EXPECT_EQ(FindFirst(Path(L"a.txt"), 0, reused), 0);
        // Starting a new search in a used record must first release the handle of the old one.
        EXPECT_EQ(FindFirst(Path(L"b.txt"), 0, reused), 0);
        EXPECT_EQ(FindNext(reused), ERROR_NO_MORE_FILES);
    };
    round(); // lets the system set up what it keeps for good
    int before = ProcessHandleCount();
    ASSERT_GE(before, 0);
    {
        // Scoped so that this handle is closed again before the rounds are counted.
        TSearchRec open;
        ASSERT_EQ(FindFirst(Path(L"*.txt"), 0, open), 0);
        ASSERT_GT(ProcessHandleCount(), before); // the count does see search handles
    }
    // Repeated so that even one handle lost per round would show as a difference of 20.
    for (int i = 0; i < 20; ++i)
        round();
    EXPECT_EQ(ProcessHandleCount(), before);
}

TEST_F(FilesFixture, CurrentDirectoryCanBeChangedAndRead)
{
    String saved = GetCurrentDir();
    ASSERT_TRUE(SetCurrentDir(Root));
    String now = GetCurrentDir();
    // Restored at once, since Windows does not remove a folder that is a process's current
    // directory and TearDown would leave Root behind.
    SetCurrentDir(saved);
    // Compared without regard to case, as Windows paths may differ in case and still name the same
    // folder.
    EXPECT_EQ(_wcsicmp(now.c_str(), Root.c_str()), 0);
    EXPECT_EQ(GetCurrentDir(), saved);
}
