/*
 * Tests the file, memory, string and handle streams, on real files in the temp folder and on
 * buffers in memory. Tests that use the disk make their own TempFolder before they open a stream,
 * because locals are destroyed in reverse order and the files must be closed before the folder can
 * be removed. Expected failures are told apart by exception class, and some also by the file name
 * and system reason in the message. Share modes are checked from a table of mode pairs, and the
 * last test counts process handles around repeated opens.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "framework/Exceptions.h"
#include "framework/Streams.h"
#include "framework/tests/HandleCount.h"

namespace {

// Declare it ahead of the streams that use its files. Windows does not delete a file that is still
// open without delete sharing, so a stream that outlived the folder object would leave both
// behind.
class TempFolder {
public:
    TempFolder()
    {
        wchar_t base[MAX_PATH];
        GetTempPathW(MAX_PATH, base);
        // The process id keeps apart test programs that run at the same time, and the tick count
        // keeps apart runs that get the same id later.
        FPath = String(base) + L"zv_streams_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                std::to_wstring(GetTickCount64());
        CreateDirectoryW(FPath.c_str(), nullptr);
    }
    ~TempFolder()
    {
        // With an error_code, remove_all reports a file it cannot delete instead of throwing; an
        // exception that left this destructor would end the program.
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    String File(const String& Name) const { return FPath + L"\\" + Name; }

private:
    String FPath;
};

// Replaces any earlier content. The stream closes on return, so the caller may reopen the file in
// whatever share mode it wants to test.
void WriteFileBytes(const String& Name, const std::string& Bytes)
{
    TFileStream f(Name, fmCreate);
    f.WriteBuffer(Bytes.data(), int32_t(Bytes.size()));
}

// First and Second are open modes with access and share bits in one value. Label goes into failure
// messages and also becomes the test's name.
struct ShareCase {
    const char* Label;
    uint16_t First;
    uint16_t Second;
    bool SecondOpens;
};

class FileStreamShareModes : public ::testing::TestWithParam<ShareCase> {};

} // namespace

TEST_P(FileStreamShareModes, SecondOpenSucceedsOnlyWhenModesAreCompatible)
{
    const ShareCase& c = GetParam();
    TempFolder temp;
    String name = temp.File(L"shared.bin");
    WriteFileBytes(name, "content");
    // Stays open to the end of the test, so the second open has its share mode to contend with.
    TFileStream first(name, c.First);
    if (c.SecondOpens) {
        EXPECT_NO_THROW(TFileStream(name, c.Second)) << c.Label;
        return;
    }
    try {
        TFileStream second(name, c.Second);
        ADD_FAILURE() << c.Label << ": second open succeeded";
    } catch (const EStreamError& e) {
        // All bits of fmCreate must be set; a plain nonzero test would also accept a mode that has
        // just some of them.
        bool create = (c.Second & fmCreate) == fmCreate;
        // The two checks together also require that neither error class derives from the other,
        // since exactly one cast may succeed.
        EXPECT_EQ(create, dynamic_cast<const EFCreateError*>(&e) != nullptr) << c.Label;
        EXPECT_EQ(!create, dynamic_cast<const EFOpenError*>(&e) != nullptr) << c.Label;
        EXPECT_NE(e.Message.find(name), String::npos) << c.Label;
        // The expected reason comes from the system itself, so the check holds whatever language
        // Windows speaks.
        EXPECT_NE(e.Message.find(SysErrorMessage(ERROR_SHARING_VIOLATION)), String::npos) << c.Label;
    }
}

// A pair is compatible when each side's sharing admits the other's access. In "reader refuses
// later create" the reader allows everything, but a plain fmCreate allows no one beside it, so the
// open still fails.
INSTANTIATE_TEST_SUITE_P(
    Streams, FileStreamShareModes,
    ::testing::Values(ShareCase{"deny none twice", fmOpenRead | fmShareDenyNone, fmOpenRead | fmShareDenyNone,
                                true},
                      ShareCase{"$22 then $40 reader", 0x22, 0x40, true},
                      ShareCase{"$22 twice", 0x22, 0x22, false},
                      ShareCase{"$22 then writer allowing all", 0x22, fmOpenWrite | fmShareDenyNone, false},
                      ShareCase{"plain read is exclusive", fmOpenRead, fmOpenRead | fmShareDenyNone, false},
                      ShareCase{"exclusive refuses readers", fmOpenRead | fmShareExclusive,
                                fmOpenRead | fmShareDenyNone, false},
                      ShareCase{"deny write readers share", fmOpenRead | fmShareDenyWrite,
                                fmOpenRead | fmShareDenyWrite, true},
                      ShareCase{"deny read refuses readers", fmOpenWrite | fmShareDenyRead,
                                fmOpenRead | fmShareDenyNone, false},
                      ShareCase{"deny read admits writers", fmOpenWrite | fmShareDenyRead,
                                fmOpenWrite | fmShareDenyNone, true},
                      ShareCase{"reader refuses later create", fmOpenRead | fmShareDenyNone, fmCreate, false},
                      ShareCase{"create alone is exclusive", fmCreate, fmOpenRead | fmShareDenyNone, false},
                      ShareCase{"create with deny none admits readers", fmCreate | fmShareDenyNone,
                                fmOpenRead | fmShareDenyNone, true},
                      ShareCase{"create with deny write admits readers", fmCreate | fmShareDenyWrite,
                                fmOpenRead | fmShareDenyNone, true},
                      ShareCase{"create with deny write refuses writers", fmCreate | fmShareDenyWrite,
                                fmOpenReadWrite | fmShareDenyNone, false}),
    [](const auto& Info) {
        // Test names may hold only letters, digits and underscores, so "$22 twice" becomes
        // "_22_twice". Labels must stay distinct after this, or two tests would get the same name.
        std::string name = Info.param.Label;
        for (char& ch : name)
            if (!isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

TEST(Streams, OpeningMissingFileNamesFileAndReason)
{
    TempFolder temp;
    String name = temp.File(L"missing.bin");
    try {
        TFileStream f(name, fmOpenRead);
        FAIL();
    } catch (const EFOpenError& e) {
        EXPECT_NE(e.Message.find(L"\"" + name + L"\""), String::npos);
        EXPECT_NE(e.Message.find(SysErrorMessage(ERROR_FILE_NOT_FOUND)), String::npos);
    }
    // Creating a file does not create the folders above it, and the failure is reported as a
    // create error, not an open error.
    EXPECT_THROW(TFileStream(temp.File(L"no\\such\\dir.bin"), fmCreate), EFCreateError);
    EXPECT_THROW(TFileStream(name, 0x0003), EFOpenError); // no such access mode
}

TEST(Streams, CreateTruncatesAndFileStreamReadsBackWhatWasWritten)
{
    TempFolder temp;
    String name = temp.File(L"data.bin");
    // Longer than the new content, so bytes that survived the truncation would show in the size.
    WriteFileBytes(name, "a much longer old content");
    {
        // The inner block closes this stream before the file is opened again; fmCreate alone lets
        // no one else in.
        TFileStream f(name, fmCreate);
        EXPECT_EQ(f.GetSize(), 0);
        f.WriteBuffer("hello", 5);
        // Five bytes are written, so two back from 5 is 3. Writing "p!" there replaces "lo" and
        // turns "hello" into "help!".
        EXPECT_EQ(f.Seek(-2, soCurrent), 3);
        f.WriteBuffer("p!", 2);
    }
    TFileStream f(name, fmOpenRead | fmShareDenyWrite);
    EXPECT_EQ(f.GetSize(), 5);
    char buffer[8] = {};
    // Read returns the count it got, 5 of the 8 asked for. The zeroed rest of the buffer ends the
    // string for the comparison.
    EXPECT_EQ(f.Read(buffer, 8), 5);
    EXPECT_STREQ(buffer, "help!");
    EXPECT_EQ(f.Read(buffer, 8), 0);
    f.SetPosition(1);
    // From position 1 four bytes are left. ReadBuffer delivers all that was asked or throws, where
    // Read would return 4.
    EXPECT_THROW(f.ReadBuffer(buffer, 5), EReadError);
}

TEST(Streams, FileStreamPositionsAndSizesBeyondFourGigabytes)
{
    TempFolder temp;
    TFileStream f(temp.File(L"big.bin"), fmCreate);
    // 4 GiB plus 16 bytes: a size cut to 32 bits would come back as 16.
    const int64_t big = 0x100000010LL;
    f.SetSize(big); // sparse on the file systems we run on
    EXPECT_EQ(f.GetSize(), big);
    EXPECT_EQ(f.Seek(-1, soEnd), big - 1);
    f.WriteBuffer("x", 1);
    EXPECT_EQ(f.GetPosition(), big);
    // The position stands at the old end, far beyond 3, so shrinking must pull it back to the new
    // end.
    f.SetSize(3);
    EXPECT_EQ(f.GetSize(), 3);
    EXPECT_EQ(f.GetPosition(), 3);
}

TEST(Streams, MemoryStreamGrowsFillsGapsAndRejectsNegativePositions)
{
    TMemoryStream m;
    // Moving past the end is allowed. The next write fills the gap with zeros: four of them plus
    // "ab" make a size of 6.
    m.SetPosition(4);
    m.WriteBuffer("ab", 2);
    ASSERT_EQ(m.GetSize(), 6);
    EXPECT_EQ(std::memcmp(m.Memory(), "\0\0\0\0ab", 6), 0);
    char buffer[4];
    EXPECT_EQ(m.Read(buffer, 4), 0);
    m.SetPosition(100);
    EXPECT_EQ(m.Read(buffer, 4), 0);
    // A refused seek must leave the position where it was, at 100.
    EXPECT_THROW(m.Seek(-1, soBeginning), EStreamError);
    EXPECT_EQ(m.GetPosition(), 100);
    m.SetSize(2);
    EXPECT_EQ(m.GetPosition(), 2);
    m.SetPosition(0);
    EXPECT_THROW(m.ReadBuffer(buffer, 3), EReadError);
}

TEST(Streams, MemoryStreamSavesAndLoadsWholeContentRegardlessOfPosition)
{
    TempFolder temp;
    String name = temp.File(L"mem.bin");
    TMemoryStream out;
    out.WriteBuffer("0123456789", 10);
    // Saving must write all ten bytes even though the position is in the middle.
    out.SetPosition(5);
    out.SaveToFile(name);
    TMemoryStream in;
    // Old content that the load must replace rather than extend.
    in.WriteBuffer("zzz", 3);
    in.LoadFromFile(name);
    EXPECT_EQ(in.GetPosition(), 0);
    EXPECT_EQ(std::string(in.Bytes().begin(), in.Bytes().end()), "0123456789");
    EXPECT_THROW(in.LoadFromFile(temp.File(L"none.bin")), EFOpenError);
}

TEST(Streams, CopyFromWithZeroCopiesWholeSourceElseFromItsPosition)
{
    TMemoryStream source;
    source.WriteBuffer("abcdef", 6);
    // A count of 0 ignores this position and copies all six bytes from the start.
    source.SetPosition(4);
    TMemoryStream whole;
    EXPECT_EQ(whole.CopyFrom(source, 0), 6);
    EXPECT_EQ(std::string(whole.Bytes().begin(), whole.Bytes().end()), "abcdef");

    source.SetPosition(2);
    TMemoryStream part;
    EXPECT_EQ(part.CopyFrom(source, 3), 3);
    EXPECT_EQ(std::string(part.Bytes().begin(), part.Bytes().end()), "cde");
    // The copy before took bytes 2 to 4 and left the source at 5 of 6.
    EXPECT_THROW(part.CopyFrom(source, 5), EReadError); // only one byte left
}

TEST(Streams, StringStreamEncodesInItsCodePage)
{
    const String text = L"Gr\u00fc\u00dfe \u0416";
    TStringStream utf8(text);
    // The literal is split because a hex escape takes as many hex digits as follow, and the "e"
    // would be read as part of \x9f.
    EXPECT_EQ(std::string(utf8.Bytes().begin(), utf8.Bytes().end()), "Gr\xc3\xbc\xc3\x9f"
                                                                     "e \xd0\x96");
    EXPECT_EQ(utf8.DataString(), text);
    EXPECT_EQ(utf8.GetPosition(), 0);
    EXPECT_EQ(utf8.ReadString(2), L"Gr");

    TStringStream utf16(L"A\u0416", 1200);
    // Code page 1200 is UTF-16 with the low byte first. The explicit length of 4 is needed because
    // the second byte is zero.
    EXPECT_EQ(std::string(utf16.Bytes().begin(), utf16.Bytes().end()), std::string("A\0\x16\x04", 4));
    // A new string stream stands at position 0, so without this move the "z" would overwrite the
    // first letter.
    utf16.Seek(0, soEnd);
    utf16.WriteString(L"z");
    EXPECT_EQ(utf16.DataString(), L"A\u0416z");
}

TEST(Streams, HandleStreamLeavesItsHandleOpen)
{
    TempFolder temp;
    String name = temp.File(L"handle.bin");
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Closes the handle even when a check ends the test early, and before temp removes the folder.
    std::unique_ptr<void, decltype(&CloseHandle)> owner(h, &CloseHandle);
    {
        THandleStream s(h);
        s.WriteBuffer("abc", 3);
        EXPECT_EQ(s.GetSize(), 3);
    }
    // Works only if the stream's destructor left the handle open.
    EXPECT_EQ(GetFileSize(h, nullptr), 3u);
}

TEST(Streams, OpeningAndFailingToOpenLeakNoHandles)
{
    TempFolder temp;
    String name = temp.File(L"leak.bin");
    WriteFileBytes(name, "x");
    // One open that succeeds and three that fail. The plain read mode of held is exclusive, so
    // opening or loading the same file meanwhile must fail.
    auto round = [&] {
        TFileStream held(name, fmOpenRead);
        EXPECT_THROW(TFileStream(name, fmOpenRead), EFOpenError);
        EXPECT_THROW(TFileStream(temp.File(L"none.bin"), fmOpenRead), EFOpenError);
        TMemoryStream m;
        EXPECT_THROW(m.LoadFromFile(name), EFOpenError);
    };
    round(); // the first error message loads the system's message tables for good
    int before = ProcessHandleCount();
    ASSERT_GE(before, 0);
    {
        TFileStream probe(name, fmOpenRead);
        ASSERT_GT(ProcessHandleCount(), before); // the count does see file handles
    }
    // One handle lost per round would raise the count by 20.
    for (int i = 0; i < 20; ++i)
        round();
    EXPECT_EQ(ProcessHandleCount(), before);
}
