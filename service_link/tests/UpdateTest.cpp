// The update and bug-report rules that need no server: the version document, the version comparison and
// the settings and registry values both read.
#include <gtest/gtest.h>

#include <windows.h>

#include "framework/DateTime.h"
#include "service_link/FirewallUnit.h"
#include "service_link/uCommon.h"
#include "service_link/uLogThread.h"
#include "service_link/uThreadUpdate.h"

namespace {

// Newer is the expected answer to whether A is newer than B, so equal versions expect false.
struct TVersionCase {
    const wchar_t* A;
    const wchar_t* B;
    bool Newer;
};

TEST(UpdateVersions, CompareVerStrComparesFourNumbers)
{
    const TVersionCase cases[] = {
        {L"1.12.10.0", L"1.12.9.9", true}, // numbers, not text
        {L"1.12.9.9", L"1.12.10.0", false},
        {L"2.0", L"1.12.5.0", true},     // the first part decides before the missing parts matter
        {L"2.0.0.0", L"1.12.5.0", true}, // the first part decides
        {L"1.12", L"1.12.5.0", false},
        {L"1.12.5.0", L"1.12.5.0", false},
        {L"1.12.5.1", L"1.12.5.0", true},
        {L"1.12.5.0.1", L"1.12.5.0", false}, // more than four parts
        {L"1.x.5.0", L"1.1.5.0", false},
        {L"1.$10.0.0", L"1.12.5.0", false}, // plain decimal only: no hexadecimal, no blanks
        {L"1. 13.0.0", L"1.12.5.0", false},
        {L"1.13.0.$1", L"1.13.0.0", false},
        {L"1.12.5.0x1", L"1.12.5.0", false},
        {L"1.13.0.0", L"1.12.5.0", true},
    };
    for (const TVersionCase& c : cases)
        EXPECT_EQ(TMyUpdater::CompareVerStr(c.A, c.B), c.Newer) << String(c.A) << L" vs " << String(c.B);
}

struct TParseCase {
    const wchar_t* Xml;
    const wchar_t* Ver;
    const wchar_t* Url;
    const wchar_t* LogMode; // after parsing, starting from "keep"
};

TEST(UpdateVersions, ParseVersionXMLReadsTagsInAnyCase)
{
    // The url is looked for behind the version: in the third case, with the tags swapped, the
    // version is read but Url stays empty. A document with a version but no logmode sets the mode
    // to 0, while one without a version leaves the stored mode alone.
    const TParseCase cases[] = {
        {L"<version> 1.13.0.0 </version><url>http://h/Setup.exe</url><logmode>1</logmode>", L"1.13.0.0",
         L"http://h/Setup.exe", L"1"},
        {L"<VERSION>1.13.0.0</VERSION>\r\n<URL>http://h/A.exe</URL><LOGMODE> 0 </LOGMODE>", L"1.13.0.0",
         L"http://h/A.exe", L"0"},
        {L"<url>http://h/a.exe</url><version>1.13.0.0</version>", L"1.13.0.0", L"", L"0"},
        {L"<version>1.13.0.0</version><url>http://h/a.exe</url>", L"1.13.0.0", L"http://h/a.exe", L"0"},
        {L"<html>no document</html>", L"", L"", L"keep"},
        {L"", L"", L"", L"keep"},
    };
    for (const TParseCase& c : cases) {
        TMyUpdater u(L"C:\\unused");
        u.SetXMLText(c.Xml);
        // A marker no document contains, so that a mode left untouched can be told from one set to
        // 0.
        WriteLogMode(L"keep");
        u.ParseVersionXML();
        EXPECT_EQ(u.VerStr, c.Ver) << c.Xml;
        EXPECT_EQ(u.Url, c.Url) << c.Xml;
        EXPECT_EQ(ReadLogMode(), c.LogMode) << c.Xml;
    }
    // The log mode is kept outside the updater object and would otherwise stay "keep" or the last
    // case's value for whatever runs next.
    WriteLogMode(L"0");
}

// Only a whole document counts as the server's answer; anything else is a check that failed.
TEST(UpdateVersions, OnlyAWholeVersionDocumentIsAnAnswer)
{
    // This check is stricter than ParseVersionXML: it wants a closed version tag with exactly four
    // decimal parts, followed by a closed url tag that is not blank. The swapped document, from
    // which the parser still takes a version, is refused here.
    const std::pair<const wchar_t*, bool> cases[] = {
        {L"<update>\r\n<version>1.12.5.0</version>\r\n<url>http://h/a.exe</url>\r\n</update>", true},
        {L"<VERSION> 1.13.0.0 </VERSION><URL>http://h/A.exe</URL><logmode>1</logmode>", true},
        {L"", false},
        {L"<html>a proxy's page</html>", false},
        {L"<update>\r\n<version>1.12.5.0</version>\r\n<url>http://h/a.e", false}, // cut short
        {L"<version>1.12.5.0</version>", false},                                  // no installer
        {L"<url>http://h/a.exe</url><version>1.13.0.0</version>", false},         // out of order
        {L"<version>1.13.0.0</version><url> </url>", false},
        {L"<version>1.13</version><url>http://h/a.exe</url>", false},
        {L"<version>1.13.0.0.1</version><url>http://h/a.exe</url>", false},
        {L"<version>1.13.x.0</version><url>http://h/a.exe</url>", false},
        {L"<version>1.13.0.</version><url>http://h/a.exe</url>", false},
    };
    for (const auto& [xml, whole] : cases)
        EXPECT_EQ(TMyUpdater::IsVersionDocument(xml), whole) << xml;
}

TEST(UpdateVersions, SilentCheckDoesNotReofferWhatThisProcessInstalled)
{
    TMyUpdater u(L"C:\\unused");
    u.VerStr = L"1.13.0.0";
    EXPECT_TRUE(u.CheckNewVer(true));
    // Both fields describe an update already put on disk by this process. With VerOnDisk equal to
    // VerStr the silent check stays quiet, while a check the user asks for still offers it; a
    // higher VerStr is offered silently again.
    u.UpdatesOnDisk = true;
    u.VerOnDisk = L"1.13.0.0";
    EXPECT_FALSE(u.CheckNewVer(true));
    EXPECT_TRUE(u.CheckNewVer(false));
    u.VerStr = L"1.14.0.0";
    EXPECT_TRUE(u.CheckNewVer(true));
    // The running version is never newer than itself. The numbers above must therefore stay above
    // CurrentVersion, or the first expectation fails.
    u.VerStr = GlobalParams.CurrentVersion;
    EXPECT_FALSE(u.CheckNewVer(false));
}

// Points the product's registry settings at a scratch key under HKEY_LOCAL_MACHINE for each test.
// Writing there normally needs administrator rights.
class UpdateRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test runs going on at the same time out of each other's keys.
        Key = L"SOFTWARE\\ZorvaneUpdTest_" + std::to_wstring(GetCurrentProcessId());
        SetProductKeyPath(Key);
    }
    void TearDown() override
    {
        // The clock and the key path are process-wide, so they are put back here, which also
        // happens when a test has failed.
        SetNowFunc(nullptr);
        SetProductKeyPath(L"");
        // Removes the subkeys too; the tests begin by checking what happens with no setting
        // present.
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, Key.c_str());
    }
    String Key;
};

// A clock that stands still, so that the one-second difference at the end of the day is exact.
TDateTime FixedNow()
{
    return EncodeDate(2024, 3, 1) + EncodeTime(12, 0, 0, 0);
}

TEST_F(UpdateRegistry, CancelDtSkipsTheSilentCheckForOneDay)
{
    SetNowFunc(FixedNow);
    const int64_t now = DateTimeToUnixLocal(FixedNow());
    EXPECT_FALSE(CancelDtSkipsCheck()); // no Update key
    // A day is 86400 seconds: a cancel 86399 seconds ago still skips the check, one 86400 seconds
    // ago does not, and a time in the future skips. The lowest 64-bit number guards the
    // subtraction, since now minus that value does not fit in 64 bits and could wrap round to look
    // like the future.
    struct {
        String Value;
        bool Skips;
    } cases[] = {{IntToStr(now - 86399), true},
                 {IntToStr(now - 86400), false},
                 {IntToStr(now + 500), true},
                 {L"-9223372036854775808", false}, // the earliest time there is: long ago
                 {L"9223372036854775807", true},
                 {L"not a number", false},
                 {L" " + IntToStr(now), false}, // no plain decimal number: no cancel time
                 {L"$" + IntToHex(now, 8), false},
                 {L"", false}};
    for (const auto& c : cases) {
        SetRegistryRoot(L"canceldt", c.Value, UpdateKeyName);
        EXPECT_EQ(CancelDtSkipsCheck(), c.Skips) << c.Value;
    }
}

TEST_F(UpdateRegistry, UpdateServerIsASettingWithAPublicDefault)
{
    EXPECT_EQ(UpdateServerAddress(), DefaultUpdateServer);
    EXPECT_EQ(ReportServerAddress(), DefaultUpdateServer);
    // The trailing slash is dropped from the address, so the path appended for XMLUrl does not
    // start with two slashes.
    SetSetingsRegistry(UpdateServerSetting, L"http://127.0.0.1:8080/", L"");
    EXPECT_EQ(UpdateServerAddress(), L"http://127.0.0.1:8080");
    EXPECT_EQ(TMyUpdater(L"C:\\x").XMLUrl, L"http://127.0.0.1:8080/update/version_fw.xml");
    SetSetingsRegistry(ReportServerSetting, L"http://reports.example", L"");
    EXPECT_EQ(ReportServerAddress(), L"http://reports.example");
}

TEST_F(UpdateRegistry, ReportIntervalIsTenMinutesUnlessASettingGivesSecondsInRange)
{
    EXPECT_EQ(ReportIntervalMs(), DefaultReportIntervalMs); // no setting
    // Accepted seconds become milliseconds, so " 30 " gives 30000; blanks are tolerated here,
    // unlike in canceldt. Zero, negative, non-numeric and too large values fall back to the
    // default, including 99999999999, which exceeds 32 bits and must not wrap into a short
    // interval.
    struct {
        String Value;
        unsigned Ms;
    } cases[] = {{L"2", 2000},
                 {L" 30 ", 30000},
                 {L"600", 600000},
                 {L"601", DefaultReportIntervalMs},
                 {L"0", DefaultReportIntervalMs},
                 {L"-5", DefaultReportIntervalMs},
                 {L"abc", DefaultReportIntervalMs},
                 {L"", DefaultReportIntervalMs},
                 {L"99999999999", DefaultReportIntervalMs}};
    for (const auto& c : cases) {
        SetSetingsRegistry(ReportIntervalSetting, c.Value, L"");
        EXPECT_EQ(ReportIntervalMs(), c.Ms) << c.Value;
    }
}

} // namespace
