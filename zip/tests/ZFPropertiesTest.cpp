// The archiver's properties that act on the open archive: storage in memory, Active, Size, FileCount and
// the archive comment.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>

#include "framework/Files.h"
#include "zip/ZFArchiver.h"
#include "zip/ZFExcept.h"
#include "zip/tests/ArchiveFiles.h"

namespace {

std::vector<String> Names(TZipArchiver& Zip)
{
    std::vector<String> Out;
    TZFArchiveItem F;
    for (bool Ok = Zip.FindFirst(L"*.*", F); Ok; Ok = Zip.FindNext(F))
        Out.push_back(F.StoredPath + F.FileName);
    return Out;
}

} // namespace

TEST(ZFProperties, InMemoryMovesTheArchiveBetweenMemoryAndItsFile)
{
    TScratchFolder Dir(L"zfprops");
    TZipArchiver Zip(nullptr);
    Zip.FileName = Dir.Path + L"a.zip";
    Zip.OpenArchive();
    Zip.AddFromString(L"on disk.txt", L"disk");

    // Into memory: a new, empty archive; the file keeps its entry.
    Zip.SetInMemory(true);
    EXPECT_TRUE(Zip.Active());
    EXPECT_TRUE(Names(Zip).empty());
    Zip.AddFromString(L"in memory.txt", L"memory");
    EXPECT_EQ(NativeOf([&] { Zip.OpenArchive(fmOpenRead); }), 28);

    // Out of memory without a file name: refused, nothing changes.
    Zip.OpenArchive(fmCreate);
    Zip.AddFromString(L"in memory.txt", L"memory");
    String Saved = Zip.FileName;
    Zip.FileName.clear();
    EXPECT_EQ(NativeOf([&] { Zip.SetInMemory(false); }), 29);
    EXPECT_TRUE(Zip.InMemory());

    // With a name: the memory archive becomes the file and stays open on it.
    Zip.FileName = Saved;
    Zip.SetInMemory(false);
    EXPECT_FALSE(Zip.InMemory());
    EXPECT_TRUE(Zip.Active());
    EXPECT_EQ(Names(Zip), std::vector<String>{L"in memory.txt"});
    Zip.CloseArchive();
    Zip.OpenArchive();
    String Text;
    Zip.ExtractToString(L"in memory.txt", Text);
    EXPECT_EQ(Text, L"memory");
    EXPECT_EQ(Zip.Size(), FileSize(Zip.FileName));
}

TEST(ZFProperties, ActiveOpensAndClosesAndClosedArchivesRefuseCountsAndSize)
{
    TScratchFolder Dir(L"zfprops");
    TZipArchiver Zip(nullptr);
    Zip.FileName = Dir.Path + L"b.zip";
    EXPECT_EQ(NativeOf([&] { Zip.FileCount(); }), 13);
    EXPECT_EQ(NativeOf([&] { Zip.Size(); }), 13);
    Zip.SetActive(true);
    EXPECT_TRUE(Zip.Active());
    TMemoryStream None;
    Zip.AddFromStream(L"folder/", None, true, 0, 0, FILE_ATTRIBUTE_DIRECTORY);
    Zip.AddFromString(L"folder/one.txt", L"1");
    Zip.AddFromString(L"two.txt", L"2");
    EXPECT_EQ(Zip.FileCount(), 2);
    EXPECT_GT(Zip.Size(), 0);
    Zip.SetActive(true); // the current value changes nothing
    EXPECT_EQ(Zip.FileCount(), 2);
    Zip.SetActive(false);
    EXPECT_FALSE(Zip.Active());
    EXPECT_EQ(NativeOf([&] { Zip.FileCount(); }), 13);
}

TEST(ZFProperties, CommentSetOutsideAnUpdateReachesTheFile)
{
    TScratchFolder Dir(L"zfprops");
    TZipArchiver Zip(nullptr);
    Zip.FileName = Dir.Path + L"c.zip";
    Zip.OpenArchive();
    Zip.AddFromString(L"a.txt", L"alpha");
    Zip.SetComment("first note");
    Zip.CloseArchive();
    Zip.OpenArchive();
    EXPECT_EQ(Zip.Comment(), "first note");
    Zip.SetComment("second");
    Zip.AddFromString(L"b.txt", L"beta");
    Zip.CloseArchive();
    Zip.OpenArchive();
    EXPECT_EQ(Zip.Comment(), "second");
    String Text;
    Zip.ExtractToString(L"a.txt", Text);
    EXPECT_EQ(Text, L"alpha");
    Zip.TestFiles(L"*.*");
    // Read-only: refused rather than kept in memory and lost.
    Zip.OpenArchive(fmOpenRead | fmShareDenyNone);
    EXPECT_EQ(NativeOf([&] { Zip.SetComment("lost"); }), 32);
}
