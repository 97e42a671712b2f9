// The bug report's collection of logs from the data folder, against an archive that only records what it
// was given (the upload itself is tested against the loopback server).
#include <gtest/gtest.h>

#include <windows.h>

#include <map>
#include <optional>
#include <string>

#include "framework/Files.h"
#include "framework/Streams.h"
#include "service_link/uCommon.h"
#include "service_link/uLogThread.h"
#include "TestLinks.h"

namespace {

// Entries are keyed by the name each stream is added under, so a repeated name replaces the
// earlier bytes, and comparing whole maps does not depend on the order in which a folder is
// listed.
class TRecordingArchive : public TLogArchive {
public:
    void Open(const String&) override {}
    void AddFromStream(const String& Name, TStream& Data) override
    {
        // The size counts from the stream's current position to its end, so a stream handed over
        // partly read would be recorded without its beginning.
        std::string bytes(size_t(Data.GetSize() - Data.GetPosition()), '\0');
        if (!bytes.empty())
            Data.ReadBuffer(bytes.data(), int32_t(bytes.size()));
        Entries[Name] = bytes;
    }
    void Close() override {}
    std::map<String, std::string> Entries;
};

void WriteText(const String& Path, const std::string& Text)
{
    // CREATE_ALWAYS empties an existing file, so a test can write the same log again without a
    // tail left from longer contents.
    HANDLE h =
        CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A fatal assertion leaves only this helper: the calling test is marked as failed but runs on.
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, Text.data(), DWORD(Text.size()), &written, nullptr);
    CloseHandle(h);
}

class LogCollect : public ::testing::Test {
protected:
    void SetUp() override
    {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id keeps test runs going on at the same time out of each other's folder; a
        // leftover under a reused id is deleted before the test starts.
        Root =
            IncludeTrailingPathDelimiter(temp) + L"zv_logcollect_" + std::to_wstring(GetCurrentProcessId());
        DeleteFolderTree(Root, true);
        Data = Root + L"\\data";
        ASSERT_TRUE(ForceDirectories(Data + L"\\old"));
    }
    void TearDown() override { DeleteFolderTree(Root, true); }

    String Root, Data;
};

} // namespace

TEST_F(LogCollect, PassesTakeTheirOwnLogsUnderTheirRelativeNames)
{
    WriteText(Data + L"\\ErrorZir.log", "first line\r\nsecond\r\n");
    WriteText(Data + L"\\Error.LOG", "upper");
    WriteText(Data + L"\\error.txt", "not a log");
    WriteText(Data + L"\\trace.log", "trace");
    WriteText(Data + L"\\old\\error.log", "old error");

    TRecordingArchive errors, others;
    std::vector<TCollectedLog> collected;
    // The flag selects the pass: true takes the error logs, whatever the case of their names, and
    // false takes the other logs.
    EXPECT_TRUE(AddLogFilesToZip(errors, Data, String(), true, collected));
    EXPECT_TRUE(AddLogFilesToZip(others, Data, String(), false, collected));

    std::map<String, std::string> wantErrors{{L"ErrorZir.log", "first line\r\nsecond\r\n"},
                                             {L"Error.LOG", "upper"},
                                             {L"old\\error.log", "old error"}};
    EXPECT_EQ(errors.Entries, wantErrors);
    EXPECT_EQ(others.Entries, (std::map<String, std::string>{{L"trace.log", "trace"}}));
    // Both passes append to the same list: three error logs and one other make 4, and error.txt is
    // in neither.
    EXPECT_EQ(collected.size(), 4u);
}

TEST_F(LogCollect, LinksAreNotFollowed)
{
    // A folder outside the data folder, reachable through a folder link and a file link placed inside it.
    String outside = Root + L"\\outside";
    ASSERT_TRUE(ForceDirectories(outside));
    WriteText(outside + L"\\error.log", "someone else's");
    WriteText(Data + L"\\error.log", "ours");
    // Being local to the test, the link is removed by its destructor before TearDown deletes the
    // folder tree around it.
    TTestLink folder(Data + L"\\elsewhere", outside, true);
    if (!folder.Made() && !folder.OnHost())
        GTEST_SKIP() << "this system makes no links for this user";
    ASSERT_TRUE(folder.Made());
    // A host's link to a file is the file itself to the system above it: only the system's own counts.
    std::optional<TTestLink> file;
    // This link may fail to be made without ending the test, which then covers the folder link
    // alone.
    if (!folder.OnHost())
        file.emplace(Data + L"\\error2.log", outside + L"\\error.log", false);

    TRecordingArchive archive;
    std::vector<TCollectedLog> collected;
    EXPECT_TRUE(AddLogFilesToZip(archive, Data, String(), true, collected));
    EXPECT_EQ(archive.Entries, (std::map<String, std::string>{{L"error.log", "ours"}}))
        << (file && file->Made() ? "with a file link" : "without a file link");
    ASSERT_EQ(collected.size(), 1u);
    // The collected list holds the full path, while the archive entry has the name relative to the
    // data folder.
    EXPECT_EQ(collected[0].FileName, Data + L"\\error.log");
    EXPECT_TRUE(FileExists(outside + L"\\error.log")) << "an error log behind the link was deleted";
}

TEST_F(LogCollect, ReportTextIsTheFirstLineReadAsTextWhateverTheEncoding)
{
    const String expected = L"Zir err - [Probe] \x00C4rger"; // one non-ASCII letter: its encoding shows
    auto utf16 = [](const String& Text, bool BigEndian) {
        std::string bytes = BigEndian ? "\xFE\xFF" : "\xFF\xFE";
        for (wchar_t c : Text) {
            // For the letter 0x00C4, lo is C4 and hi is 00, giving C4 00 or, big-endian, 00 C4.
            // Building the string from a list of chars keeps the zero byte.
            const char lo = char(c & 0xFF), hi = char(c >> 8);
            bytes += BigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
        return bytes;
    };
    // The cases also vary the line end: CR LF, LF alone and CR alone. The last one has a line of
    // 3000 characters, of which the report text keeps the first 200.
    const struct {
        const char* Name;
        std::string Bytes;
        String Text;
    } cases[] = {
        {"ansi", WideToAnsi(expected + L"\r\nsecond\r\n"), expected},
        {"utf-8 with mark", "\xEF\xBB\xBF" + WideToUtf8(expected + L"\nsecond\n"), expected},
        {"utf-16 with mark", utf16(expected + L"\r\nsecond\r\n", false), expected},
        {"utf-16 big-endian with mark", utf16(expected + L"\rsecond", true), expected},
        {"long utf-16 line", utf16(String(3000, L'x') + L"\r\n", false), String(200, L'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        WriteText(Data + L"\\ErrorZir.log", c.Bytes);
        // The first four cases expect the same text, so without clearing it a case could pass on
        // what the previous one left.
        ClearReportErrorText();
        TRecordingArchive archive;
        std::vector<TCollectedLog> collected;
        ASSERT_TRUE(AddLogFilesToZip(archive, Data, String(), true, collected));
        // If the entry were missing, the index would create an empty one, which still fails
        // because every case has bytes.
        EXPECT_EQ(archive.Entries[L"ErrorZir.log"], c.Bytes); // the archive keeps the bytes as they are
        EXPECT_EQ(GetReportErrorText(), c.Text);
    }
}
