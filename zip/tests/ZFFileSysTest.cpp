// The archiver's file-system helpers: stored, relative and resolved names, case mapping, the removal
// of folder trees and the encoding of names.

#include <gtest/gtest.h>

#include <windows.h>

#include "framework/Files.h"
#include "framework/Streams.h"
#include "zip/ZFFileSys.h"
#include "zip/tests/TestUtil.h"

// Pins down the string rules that turn disk paths into entry names and resolve names back to
// paths, then the helpers that touch the disk. BuildStoredName and ResolvePath take the current
// folder as an argument, so their results do not depend on where the tests run. Only the
// folder-tree test creates anything, in a temporary folder of its own.
TEST(ZFFileSys, StoredNamesFollowTheStorePathRule)
{
    struct Case {
        const wchar_t* File;
        const wchar_t* Base;
        TZFStorePathMode Mode;
        const wchar_t* Stored;
    };
    // A file outside the base loses just its drive and gets no "..": C:\other\b.txt becomes
    // other/b.txt. A network path loses the server but keeps the share. The base matches in any
    // letter case, while the stored name keeps the file's own.
    const Case Cases[] = {
        {L"C:\\data\\logs\\a.txt", L"C:\\data", spRelativePath, L"logs/a.txt"},
        {L"C:\\other\\b.txt", L"C:\\data", spRelativePath, L"other/b.txt"},
        {L"C:\\data\\logs\\a.txt", L"C:\\data", spNoPath, L"a.txt"},
        {L"C:\\data\\a.txt", L"C:\\data", spFullPathWithDrive, L"C:/data/a.txt"},
        {L"C:\\data\\a.txt", L"C:\\data", spFullPath, L"data/a.txt"},
        {L"\\\\srv\\share\\dir\\f.txt", L"C:\\data", spFullPath, L"share/dir/f.txt"},
        {L"C:\\data\\logs\\", L"C:\\data", spRelativePath, L"logs"},
        {L"C:\\data\\logs\\x.", L"C:\\data", spRelativePath, L"logs/x"},
        {L"D:\\data\\a.txt", L"C:\\data", spRelativePath, L"data/a.txt"},
        {L"C:\\DATA\\Sub\\a.txt", L"c:\\data\\", spRelativePath, L"Sub/a.txt"},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(BuildStoredName(C.File, C.Base, C.Mode, L"C:\\work"), C.Stored)
            << testing::PrintToString(String(C.File));
}

TEST(ZFFileSys, RelativeNamesResolveAgainstBaseOrCurrentFolder)
{
    EXPECT_EQ(ResolvePath(L"C:\\data", L"logs\\a.txt", L"C:\\work"), L"C:\\data\\logs\\a.txt");
    EXPECT_EQ(ResolvePath(L"", L"a.txt", L"C:\\work"), L"C:\\work\\a.txt");
    EXPECT_EQ(ResolvePath(L"C:\\data", L"\\\\srv\\s\\a", L"C:\\work"), L"\\\\srv\\s\\a");
    // A name with a drive letter comes back untouched, even without a separator after the colon;
    // only names without a drive or server are joined to the base.
    EXPECT_EQ(ResolvePath(L"C:\\data", L"D:x", L"C:\\work"), L"D:x");
    EXPECT_EQ(ResolvePath(L"C:\\data", L"", L"C:\\work"), L"C:\\data");
    EXPECT_EQ(ResolvePath(L"C:\\data", L"..\\b.txt", L"C:\\work"), L"C:\\b.txt");
    EXPECT_EQ(DirOrDefault(L"", L"C:\\work"), L"C:\\work\\");
    EXPECT_EQ(DirOrDefault(L"C:\\a\\", L"C:\\work"), L"C:\\a\\");
    // Blank gains a separator too and so becomes a root, unlike in DirOrDefault, which puts the
    // current folder in its place.
    EXPECT_EQ(ZFAddTrailingBackslash(L""), L"\\");
}

TEST(ZFFileSys, RelativePathsWalkTheCommonFoldersIgnoringCaseAndDoubledSeparators)
{
    struct Case {
        const wchar_t* Base;
        const wchar_t* File;
        const wchar_t* Relative;
    };
    const Case Cases[] = {
        {L"C:\\data\\", L"C:\\data\\logs\\a.txt", L"logs\\a.txt"},
        {L"C:\\data\\", L"C:\\data\\a.txt", L"a.txt"},
        {L"C:\\data", L"C:\\data\\a.txt", L"data\\a.txt"},
        {L"C:\\data\\sub\\", L"C:\\data\\x\\a.txt", L"..\\x\\a.txt"},
        {L"C:\\a\\b\\", L"C:\\a.txt", L"..\\..\\a.txt"},
        {L"C:\\DATA\\", L"c:\\data\\Logs\\a.txt", L"Logs\\a.txt"},
        {L"C:\\\u00c4rger\\", L"C:\\\u00e4rger\\a.txt", L"a.txt"},
        {L"C:\\data\\\\logs\\", L"C:\\data/logs//x/a.txt", L"x\\a.txt"},
        {L"C:\\data\\", L"D:\\data\\a.txt", L"D:\\data\\a.txt"},
        {L"C:\\data\\", L"C:\\data\\", L""},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(ZFExtractRelativePath(C.Base, C.File), C.Relative) << WideToAnsi(String(C.File));
}

TEST(ZFFileSys, CaseMappingChangesOnlyLettersAlsoBeyondAscii)
{
    // The characters around each run of ASCII letters stay as they are.
    EXPECT_EQ(ZFLowerCase(L"@AZ[`az{ 09.TXT"), L"@az[`az{ 09.txt");
    EXPECT_EQ(ZFUpperCase(L"@AZ[`az{ 09.txt"), L"@AZ[`AZ{ 09.TXT");
    EXPECT_EQ(ZFLowerCase(L"\u00c4RGER.TXT"), L"\u00e4rger.txt");
    EXPECT_EQ(ZFUpperCase(L"\u00e4rger\u0444.txt"), L"\u00c4RGER\u0424.TXT");
    EXPECT_EQ(ZFLowerCase(L""), L"");
}

TEST(ZFFileSys, RemoveDirTreeKeepsFoldersThatHoldFiles)
{
    // The process id keeps runs at the same time out of each other's folders.
    String Root = SystemTempFolder() + L"zf_rdt_" + IntToStr(GetCurrentProcessId()) + L"\\";
    ASSERT_TRUE(ZFForceDirectories(Root + L"a\\b"));
    ASSERT_TRUE(ZFForceDirectories(Root + L"c"));
    {
        // The inner block closes the file at once; a handle left open could make the deletion
        // below fail.
        TFileStream F(Root + L"c\\keep.txt", fmCreate);
    }
    // False says that something had to stay. Once the file is gone the same call succeeds and
    // removes Root itself as well.
    EXPECT_FALSE(RemoveDirTree(Root));
    EXPECT_TRUE(ZFFileExists(Root + L"c\\keep.txt"));
    ASSERT_TRUE(ZFDeleteFile(Root + L"c\\keep.txt"));
    EXPECT_TRUE(RemoveDirTree(Root));
    EXPECT_FALSE(ZFDirectoryExists(Root));
}

TEST(ZFFileSys, AttributesOfMissingFilesAndNameEncoding)
{
    EXPECT_EQ(ZFFileGetAttr(L"C:\\no\\such\\file.zf"), -1);
    // Starts as true to show that encoding a plain ASCII name clears the flag; the Japanese name
    // below must then set it again.
    bool Utf8 = true;
    EXPECT_EQ(ZFEncodeName(L"a.txt", Utf8), "a.txt");
    EXPECT_FALSE(Utf8);
    EXPECT_EQ(ZFDecodeName(ZFEncodeName(L"\u65e5.txt", Utf8)), L"\u65e5.txt");
    EXPECT_TRUE(Utf8);
    EXPECT_EQ(ZFLastPathComponent(L"C:\\a\\b\\"), L"b");
    // Counts bytes, not characters: three UTF-16 units of two bytes, without a terminator.
    EXPECT_EQ(ZFByteLength(L"abc"), 6);
}
