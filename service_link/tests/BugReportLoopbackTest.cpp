// The bug report end to end against the loopback server: what is sent, what is kept after a failure.
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <sstream>
#include <vector>

#include "framework/Files.h"
#include "framework/Http.h"
#include "framework/Thread.h"
#include "framework/tests/LoopbackReceived.h"
#include "service_link/FirewallUnit.h"
#include "service_link/uCommon.h"
#include "service_link/uLogThread.h"
#include "service_link/uThreadUpdate.h"

// The bug report against tools/testserver.py, with the real archiver; the driver (tools/loopback_test.py)
// reads the archive the server received with Python's zipfile. Without the server these skip.
namespace {

String Env(const wchar_t* Name)
{
    wchar_t buffer[2048];
    DWORD n = GetEnvironmentVariableW(Name, buffer, 2048);
    return n > 0 && n < 2048 ? String(buffer, n) : String();
}

std::string ReadFile(const String& Path)
{
    std::ifstream in(Path.c_str(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const String& Path, const std::string& Data)
{
    std::ofstream out(Path.c_str(), std::ios::binary | std::ios::trunc);
    out << Data;
}

int64_t SizeOf(const String& Path)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExW(Path.c_str(), GetFileExInfoStandard, &data))
        return -1;
    return (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

class BugReportLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Env(L"ZV_HTTP_PORT").empty())
            GTEST_SKIP() << "needs the loopback server (tools/loopback_test.py)";
        Root = Env(L"ZV_HTTP_ROOT");
        const String pid = std::to_wstring(GetCurrentProcessId());
        Key = L"SOFTWARE\\ZorvaneBugLoop_" + pid;
        SetProductKeyPath(Key);
        SetSetingsRegistry(UpdateServerSetting, L"http://127.0.0.1:" + Env(L"ZV_HTTP_PORT"), L"");
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        Docs = IncludeTrailingPathDelimiter(temp) + L"zv_bugloop_" + pid + L"\\";
        DeleteFolderTree(Docs, true);
        ASSERT_TRUE(ForceDirectories(Docs));
        SetCommonDocumentsFolder(Docs);
        Data = GetDataFolder(true);
        ASSERT_TRUE(ForceDirectories(Data + L"sub"));
        WriteLogMode(L"0");
    }

    void TearDown() override
    {
        if (Root.empty())
            return;
        WriteLogMode(L"0");
        DeleteFileW((Root + L"\\bugreport_status").c_str());
        SetCommonDocumentsFolder(L"");
        SetProductKeyPath(L"");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, Key.c_str());
        DeleteFolderTree(Docs, true);
    }

    // Runs one report to its end; true when the server accepted it. TimeLimitMs, when given, bounds the
    // upload as a whole in place of the report's own bound.
    bool RunReport(uint32_t TimeLimitMs = 0)
    {
        bool done = false, sent = false;
        auto* thread = new TLogThread();
        thread->FZipFile = Docs + L"firewallzip.zip";
        if (TimeLimitMs)
            thread->IdHTTP1->TotalTimeout = TimeLimitMs;
        thread->OnDone = [thread, &done, &sent] {
            sent = thread->Sent;
            done = true;
        };
        thread->Start();
        const DWORD start = GetTickCount();
        while (!done && GetTickCount() - start < 120000)
            CheckSynchronize(50);
        EXPECT_TRUE(done) << "the report never ended";
        EXPECT_FALSE(FileExists(Docs + L"firewallzip.zip")); // the archive never stays behind
        return sent;
    }

    int ReportsReceived() const { return ::ReportsReceived(Root); }

    String Root, Key, Docs, Data;
};

TEST_F(BugReportLoopback, SendsTheLogsInOrderedFieldsAndDeletesThemOnlyAfterSuccess)
{
    WriteFile(Data + L"ErrorZir.log", "Zir err - [Probe] first failure\r\nsecond line\r\n");
    WriteFile(Data + L"sub\\traffic.log", std::string(100, 'a'));
    WriteFile(Data + L"big.log", std::string(40000, 'b'));
    WriteFile(Data + L"notes.txt", "not a log");
    const int before = ReportsReceived();

    ASSERT_TRUE(RunReport());
    ASSERT_EQ(ReportsReceived(), before + 1);
    const String folder = Root + L"\\received\\" + std::to_wstring(before + 1) + L"\\";
    std::istringstream parts(ReadFile(folder + L"parts.txt"));
    std::vector<std::string> names;
    for (std::string line; std::getline(parts, line);)
        names.push_back(line.substr(0, line.find('|')));
    EXPECT_EQ(names, std::vector<std::string>({"product", "version", "system", "datetime", "error",
                                               "description", "password", "zipfile"}));
    EXPECT_NE(ReadFile(folder + L"parts.txt").find("zipfile|firewallzip.zip|application/zip|"),
              std::string::npos);
    EXPECT_EQ(ReadFile(folder + L"part0.bin"), "Zorvane Firewall");
    EXPECT_EQ(ReadFile(folder + L"part1.bin"), WideToUtf8(GlobalParams.CurrentVersion));
    EXPECT_EQ(ReadFile(folder + L"part4.bin"), "error=Zir err - [Probe] first failure");
    const std::string description = ReadFile(folder + L"part5.bin");
    EXPECT_EQ(description.substr(0, 4), "uid=");
    EXPECT_GT(description.size(), 4u + 30u) << description; // a generated id, kept for later reports
    String uid;
    GetRegistryRoot(L"uid", L"", uid);
    EXPECT_EQ(description, "uid=" + WideToUtf8(uid));
    EXPECT_FALSE(ReadFile(folder + L"part6.bin").empty());
    // The driver compares the archive's entries with these.
    WriteFile(Root + L"\\expect_archive", "ErrorZir.log\nbig.log\nsub/traffic.log\n");

    // The sent error log and the large other log go; the small log and what is no log stay.
    EXPECT_FALSE(FileExists(Data + L"ErrorZir.log"));
    EXPECT_FALSE(FileExists(Data + L"big.log"));
    EXPECT_TRUE(FileExists(Data + L"sub\\traffic.log"));
    EXPECT_TRUE(FileExists(Data + L"notes.txt"));
}

TEST_F(BugReportLoopback, FailedUploadKeepsTheLogsCutToTheLimit)
{
    WriteFile(Root + L"\\bugreport_status", "500");
    std::string huge = "Zir err - [Probe] huge\r\n" + std::string(size_t(KeptLogLimit), 'e') + "newest";
    WriteFile(Data + L"ErrorZir.log", huge);
    WriteFile(Data + L"big.log", std::string(40000, 'b'));
    const int before = ReportsReceived();

    EXPECT_FALSE(RunReport());
    EXPECT_EQ(ReportsReceived(), before + 1);
    // The server turned it down: nothing is lost, but the error log stops growing past the limit and keeps
    // its newest part.
    EXPECT_EQ(SizeOf(Data + L"ErrorZir.log"), KeptLogLimit);
    const std::string kept = ReadFile(Data + L"ErrorZir.log");
    EXPECT_NE(kept.find("newest"), std::string::npos);
    EXPECT_EQ(kept.find("[Probe] huge"), std::string::npos);
    EXPECT_EQ(SizeOf(Data + L"big.log"), 40000);
}

TEST_F(BugReportLoopback, ServerThatNeverAnswersKeepsTheLogs)
{
    // It takes the report, then closes or resets the connection without a reply: nothing was accepted.
    for (const wchar_t* how : {L"/close", L"/reset"}) {
        SCOPED_TRACE(WideToUtf8(how));
        SetSetingsRegistry(ReportServerSetting, L"http://127.0.0.1:" + Env(L"ZV_HTTP_PORT") + how, L"");
        WriteFile(Data + L"ErrorZir.log", "Zir err - [Probe] unanswered\r\n");
        WriteFile(Data + L"big.log", std::string(40000, 'b'));
        EXPECT_FALSE(RunReport());
        EXPECT_TRUE(FileExists(Data + L"ErrorZir.log"));
        EXPECT_EQ(SizeOf(Data + L"big.log"), 40000);
    }
}

// A report server that redirects the upload to itself or in a ring, or answers a byte at a time, ends the
// upload within its bound: the logs stay for the next report, and the error log says what happened. One
// that moves the receiver twice (307, which keeps the form) gets the report, and the logs go.
TEST_F(BugReportLoopback, RedirectedOrTrickledUploadEndsWithinItsBoundAndSaysWhy)
{
    const String base = L"http://127.0.0.1:" + Env(L"ZV_HTTP_PORT");
    const struct {
        const wchar_t* Prefix;
        const char* Said; // in the error log; empty: accepted
    } cases[] = {
        {L"/loop", "redirected the request"},
        {L"/ring/a", "redirected the request"},
        {L"/trickle", "did not end within 3000 ms"},
        {L"/chain/2", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Prefix));
        SetSetingsRegistry(ReportServerSetting, base + c.Prefix, L"");
        WriteFile(Data + L"ErrorZir.log", "Zir err - [Probe] detoured\r\n");
        WriteFile(Data + L"big.log", std::string(40000, 'b'));
        const int before = ReportsReceived();
        const DWORD start = GetTickCount();
        const bool sent = RunReport(3000);
        EXPECT_LT(GetTickCount() - start, 3000u + 15000u);
        if (*c.Said) {
            EXPECT_FALSE(sent);
            EXPECT_EQ(ReportsReceived(), before);
            const std::string log = ReadFile(Data + L"ErrorZir.log");
            EXPECT_NE(log.find("Zir err - [SendReport]"), std::string::npos) << log;
            EXPECT_NE(log.find(c.Said), std::string::npos) << log;
            EXPECT_EQ(SizeOf(Data + L"big.log"), 40000);
        } else {
            EXPECT_TRUE(sent);
            EXPECT_EQ(ReportsReceived(), before + 1);
            EXPECT_FALSE(FileExists(Data + L"ErrorZir.log"));
            EXPECT_FALSE(FileExists(Data + L"big.log"));
        }
    }
}

TEST_F(BugReportLoopback, ADamagedArchiveLeftBehindIsMadeAnewAndNoLogIsLost)
{
    // An archive cut short by a crash: a local header and part of its data, no central directory.
    const std::string cut = std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00", 10) + std::string(40, '\x5A');
    const String zip = Docs + L"firewallzip.zip";
    WriteFile(zip, cut);
    WriteFile(Data + L"ErrorZir.log", "Zir err - [Probe] after a crash\r\n");
    const int before = ReportsReceived();

    // While something holds the damaged archive, the run leaves everything as it is.
    HANDLE held = CreateFileW(zip.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    bool done = false;
    auto* thread = new TLogThread();
    thread->FZipFile = zip;
    thread->OnDone = [&done] { done = true; };
    thread->Start();
    const DWORD start = GetTickCount();
    while (!done && GetTickCount() - start < 120000)
        CheckSynchronize(50);
    CloseHandle(held);
    ASSERT_TRUE(done);
    EXPECT_EQ(ReportsReceived(), before);
    EXPECT_TRUE(FileExists(Data + L"ErrorZir.log"));
    EXPECT_EQ(ReadFile(zip), cut);

    // The next run makes the archive anew and sends the log.
    ASSERT_TRUE(RunReport());
    ASSERT_EQ(ReportsReceived(), before + 1);
    const String folder = Root + L"\\received\\" + std::to_wstring(before + 1) + L"\\";
    EXPECT_EQ(ReadFile(folder + L"part4.bin"), "error=Zir err - [Probe] after a crash");
    EXPECT_FALSE(FileExists(Data + L"ErrorZir.log"));
}

TEST_F(BugReportLoopback, NothingIsSentWhenForbiddenOrWithoutAnErrorLog)
{
    WriteFile(Data + L"big.log", std::string(40000, 'b'));
    const int before = ReportsReceived();
    EXPECT_FALSE(RunReport()); // no error log: nothing to report
    EXPECT_EQ(ReportsReceived(), before);
    EXPECT_EQ(SizeOf(Data + L"big.log"), 40000);

    WriteFile(Data + L"ErrorZir.log", "Zir err - [Probe] forbidden\r\n");
    WriteLogMode(L"1"); // the version document forbids reports
    EXPECT_FALSE(RunReport());
    EXPECT_EQ(ReportsReceived(), before);
    EXPECT_TRUE(FileExists(Data + L"ErrorZir.log"));
    EXPECT_EQ(SizeOf(Data + L"big.log"), 40000);
}

} // namespace
