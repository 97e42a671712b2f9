// The update end to end against the loopback server: check, offer, download, installation and service
// replacement, and every way a check or download can fail.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <vector>

#include "framework/Controls.h"
#include "framework/Files.h"
#include "framework/Thread.h"
#include "service_link/FirewallUnit.h"
#include "service_link/uCommon.h"
#include "service_link/uLang.h"
#include "service_link/uThreadUpdate.h"

// The update end to end against tools/testserver.py (started by tools/loopback_test.py, which also puts the
// test installer and a marked copy of the test service into the server's "update" folder). Without the
// server these skip.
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

// Pumps the work the worker threads hand to the main thread until Done holds; false when it never did.
bool PumpUntil(const std::function<bool()>& Done, DWORD TimeoutMs = 120000)
{
    const DWORD start = GetTickCount();
    while (!Done()) {
        if (GetTickCount() - start > TimeoutMs)
            return false;
        CheckSynchronize(50);
    }
    return true;
}

// The dialog host as the update sees it. A page answers through Answer: a modal result at once, or 0 to wait
// (pumping synchronised work) until the update ends the page with SetModalResult.
class TFakeUpdateDialogs : public TUpdateDialogsLink {
public:
    TDlgType ActiveDlg() const override { return FActive; }
    bool SetActiveDlg(TDlgType ADlg) override
    {
        if (FActive != dlgNone)
            return false;
        FActive = ADlg;
        // As the host does: the result page takes the message set before it opens, once.
        if (ADlg == dlgUpdateNo) {
            ResultMessages.push_back(FResultText.empty() ? LangStr(LangUpdateTexts, 9) : FResultText);
            FResultText.clear();
        }
        return true;
    }
    int ShowModal() override
    {
        Shown.push_back(FActive);
        FInModal = true;
        FPending = 0;
        int result = Answer ? Answer(FActive) : mrOk;
        // A page left open waits as the host's modal loop would, noting the longest time the main thread
        // was kept from it.
        DWORD last = GetTickCount();
        if (result == 0 && !PumpUntil([this, &last] {
                const DWORD now = GetTickCount();
                MaxPumpGapMs = std::max(MaxPumpGapMs, now - last);
                last = now;
                return FPending != 0;
            }))
            result = -1; // the update never ended the page
        else if (result == 0)
            result = FPending;
        FInModal = false;
        FActive = dlgNone;
        Results.push_back(result);
        return result;
    }
    void SetModalResult(int Value) override
    {
        // Only the progress page is ended by the update; anything else is a late worker closing a page that
        // isn't its own.
        if (FInModal && FActive == dlgUpdateProgress)
            FPending = Value;
        else
            ++StrayModalResults;
    }
    void SetUpdateText(const String& Text) override { UpdateText = Text; }
    void SetProgressText(const String&) override {}
    void SetProgressPos(int) override { ++ProgressCalls; }
    void SetResultText(const String& Text) override { FResultText = Text; }

    std::function<int(TDlgType)> Answer;
    std::vector<TDlgType> Shown;
    std::vector<int> Results;
    String UpdateText;
    int ProgressCalls = 0;
    int StrayModalResults = 0;
    // What each opened result page said.
    std::vector<String> ResultMessages;
    DWORD MaxPumpGapMs = 0;

private:
    String FResultText;
    TDlgType FActive = dlgNone;
    bool FInModal = false;
    int FPending = 0;
};

bool DeleteTestService()
{
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager)
        return false;
    bool ok = true;
    if (SC_HANDLE service = OpenServiceW(manager, FirewallServiceName, DELETE)) {
        ok = DeleteService(service) != 0;
        CloseServiceHandle(service);
    }
    CloseServiceHandle(manager);
    return ok;
}

class UpdateLoopback : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (Env(L"ZV_HTTP_PORT").empty())
            GTEST_SKIP() << "needs the loopback server (tools/loopback_test.py)";
        Base = L"http://127.0.0.1:" + Env(L"ZV_HTTP_PORT");
        Root = Env(L"ZV_HTTP_ROOT");
        const String pid = std::to_wstring(GetCurrentProcessId());
        Key = L"SOFTWARE\\ZorvaneUpdLoop_" + pid;
        SetProductKeyPath(Key);
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        Folder = IncludeTrailingPathDelimiter(temp) + L"zv_updloop_" + pid + L"\\";
        DeleteFolderTree(Folder, true);
        ASSERT_TRUE(ForceDirectories(Folder));
        SetSetingsRegistry(UpdateServerSetting, Base, L"");
        SetEnvironmentVariableW(L"ZV_INSTALLER_LOG", (Folder + L"installer.log").c_str());
        SetEnvironmentVariableW(L"ZV_INSTALLER_SERVICE_URL",
                                (Base + L"/update/ZorvaneFirewallSvc.exe").c_str());
        SetEnvironmentVariableW(L"ZV_INSTALLER_EXIT", L"0");
        Updater = std::make_unique<TMyUpdater>(Folder);
        Updater->DownloadDelayMs = 0;
        Updater->InstallerTimeoutMs = 120000;
        MyUpdater = Updater.get();
        UpdateDialogs = &Dialogs;
    }

    void TearDown() override
    {
        if (ServiceRegistered) {
            StopFirewallService();
            EXPECT_TRUE(DeleteTestService());
        }
        // Every worker has to be gone before the updater it uses.
        if (Updater)
            PumpUntil([this] { return !Updater->Busy(); });
        UpdateDialogs = nullptr;
        MyUpdater = nullptr;
        for (const wchar_t* name : {L"ZV_INSTALLER_LOG", L"ZV_INSTALLER_SERVICE_URL", L"ZV_INSTALLER_EXIT",
                                    L"ZV_INSTALLER_DELAY_MS"})
            SetEnvironmentVariableW(name, nullptr);
        if (!Key.empty()) {
            SetProductKeyPath(L"");
            RegDeleteTreeW(HKEY_LOCAL_MACHINE, Key.c_str());
        }
        if (!Folder.empty()) {
            // The stopped service's process may let go of its executable a moment later.
            for (int i = 0; i < 50 && !DeleteFolderTree(Folder, true); ++i)
                Sleep(100);
        }
        if (!Root.empty()) {
            DeleteFileW((Root + L"\\update\\version_fw.xml").c_str());
            DeleteFileW((Root + L"\\update\\portal.html").c_str());
        }
    }

    void PublishVersion(const String& Version, const String& Url)
    {
        WriteFile(Root + L"\\update\\version_fw.xml", "<?xml version=\"1.0\"?>\r\n<update>\r\n<version>" +
                                                          WideToUtf8(Version) + "</version>\r\n<url>" +
                                                          WideToUtf8(Url) +
                                                          "</url>\r\n<logmode>0</logmode>\r\n</update>\r\n");
    }

    // Registers the test service (the one without the server's marker) from the program folder.
    void RegisterService()
    {
        const String exe = Env(L"ZV_TESTSERVICE_EXE");
        ASSERT_FALSE(exe.empty()) << "the driver names the test service in ZV_TESTSERVICE_EXE";
        ASSERT_TRUE(CopyFileW(exe.c_str(), (Folder + L"ZorvaneFirewallSvc.exe").c_str(), FALSE));
        WriteFile(Folder + L"testservice.key", WideToUtf8(Key));
        SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        ASSERT_NE(manager, nullptr);
        // A run that died earlier may have left its registration behind.
        StopFirewallService();
        DeleteTestService();
        const String path = L"\"" + Folder + L"ZorvaneFirewallSvc.exe\"";
        SC_HANDLE service =
            CreateServiceW(manager, FirewallServiceName, FirewallServiceName, SERVICE_ALL_ACCESS,
                           SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_NORMAL,
                           path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
        const DWORD error = GetLastError();
        CloseServiceHandle(manager);
        ASSERT_NE(service, nullptr) << "CreateServiceW failed: " << error;
        CloseServiceHandle(service);
        ServiceRegistered = true;
        ASSERT_TRUE(StartFirewallService(0));
    }

    std::vector<std::string> ServiceLog() const
    {
        std::vector<std::string> lines;
        std::istringstream in(ReadFile(Folder + L"testservice.log"));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
        return lines;
    }

    String Base, Root, Key, Folder;
    bool ServiceRegistered = false;
    std::unique_ptr<TMyUpdater> Updater;
    TFakeUpdateDialogs Dialogs;
};

TEST_F(UpdateLoopback, AcceptedUpdateInstallsAndReplacesTheServiceThroughTheServiceManager)
{
    RegisterService();
    if (HasFatalFailure())
        return;
    const std::vector<std::string> before = ServiceLog();
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(before[0].find("ZVNEWSVC"), std::string::npos) << before[0];
    ASSERT_EQ(before[0].substr(before[0].size() - 2), " -") << before[0];
    PublishVersion(L"9.0.0.0", Base + L"/redirect?to=/update/updater_setup.exe");
    Dialogs.Answer = [](TDlgType Dlg) { return Dlg == dlgUpdateProgress ? 0 : int(mrOk); };
    SetRegistryRoot(L"updateerror", L"5", UpdateKeyName); // an earlier failure, cleared by this success

    ASSERT_TRUE(StartUpdateCheck(false));
    EXPECT_FALSE(StartUpdateCheck(false)); // one check at a time
    ASSERT_TRUE(PumpUntil([this] { return !Updater->Busy(); }));

    EXPECT_EQ(Dialogs.Shown, std::vector<TDlgType>({dlgUpdate, dlgUpdateProgress, dlgUpdateOk}));
    EXPECT_EQ(Dialogs.Results, std::vector<int>({mrOk, mrOk, mrOk}));
    EXPECT_NE(Dialogs.UpdateText.find(L"9.0.0.0"), String::npos) << Dialogs.UpdateText;
    EXPECT_EQ(Dialogs.StrayModalResults, 0);

    // The installer ran once, silently, pointed at the update folder.
    const std::string installerLog = ReadFile(Folder + L"installer.log");
    EXPECT_NE(installerLog.find("/VERYSILENT /NORESTART /SUPPRESSMSGBOXES /update /updatepath=\"" +
                                WideToUtf8(Folder) + "Update\""),
              std::string::npos)
        << installerLog;
    EXPECT_EQ(installerLog.find("\r\n"), installerLog.size() - 2) << installerLog;

    // The service was stopped, its executable replaced by the new one, and started again while
    // "updatestage" was 1; afterwards it is 2.
    EXPECT_EQ(ServiceLog(), std::vector<std::string>({before[0], "start ZVNEWSVC 1"}));
    const std::string installed = ReadFile(Folder + L"ZorvaneFirewallSvc.exe");
    EXPECT_EQ(installed.substr(installed.size() - 8), "ZVNEWSVC");
    String stage;
    GetRegistryRoot(L"updatestage", UpdateKeyName, stage);
    EXPECT_EQ(stage, L"2");
    String error = L"kept";
    GetRegistryRoot(L"updateerror", UpdateKeyName, error);
    EXPECT_EQ(error, L"");
    EXPECT_FALSE(FileExists(Folder + L"Update\\ZorvaneFirewallSvc.exe"));
    EXPECT_FALSE(FileExists(Folder + L"Update\\updater.exe"));
    EXPECT_TRUE(Updater->UpdatesOnDisk);
    EXPECT_EQ(Updater->VerOnDisk, L"9.0.0.0");

    // A silent check does not offer the version it has just installed again.
    Dialogs.Shown.clear();
    ASSERT_TRUE(StartUpdateCheck(true));
    ASSERT_TRUE(PumpUntil([this] { return !Updater->Busy(); }));
    EXPECT_TRUE(Dialogs.Shown.empty());
}

TEST_F(UpdateLoopback, FailedInstallerIsReportedAsFailedWhileTheMainThreadKeepsRunning)
{
    SetEnvironmentVariableW(L"ZV_INSTALLER_EXIT", L"5");
    // The installer takes its time: meanwhile the main thread must go on serving the progress page.
    SetEnvironmentVariableW(L"ZV_INSTALLER_DELAY_MS", L"2000");
    PublishVersion(L"9.0.0.0", Base + L"/update/updater_setup.exe");
    Dialogs.Answer = [](TDlgType Dlg) { return Dlg == dlgUpdateProgress ? 0 : int(mrOk); };
    // What the other side of the registry left about the failure.
    SetRegistryRoot(L"updateerror", L"5", UpdateKeyName);

    ASSERT_TRUE(StartUpdateCheck(false));
    ASSERT_TRUE(PumpUntil([this] { return !Updater->Busy(); }));

    // The progress page ends as a failure (2), and the result page says so instead of "No updates".
    EXPECT_EQ(Dialogs.Shown, std::vector<TDlgType>({dlgUpdate, dlgUpdateProgress, dlgUpdateNo}));
    EXPECT_EQ(Dialogs.Results[1], mrCancel);
    EXPECT_EQ(Dialogs.ResultMessages, std::vector<String>({String(LangUpdateFailedText[0])}));
    EXPECT_LT(Dialogs.MaxPumpGapMs, 1000u);
    EXPECT_NE(ReadFile(Folder + L"installer.log").find("/updatepath="), std::string::npos);
    String error;
    GetRegistryRoot(L"updateerror", UpdateKeyName, error);
    EXPECT_EQ(error, L"5"); // the interface only deletes it, after a successful update
    EXPECT_FALSE(Updater->UpdatesOnDisk);
    EXPECT_FALSE(Updater->CancelFlag); // a failure is no cancel: the check counts as done
}

TEST_F(UpdateLoopback, FailedDownloadIsReportedAsFailedAndTheNextCheckWithNothingNewSaysNoUpdates)
{
    // A missing installer, one larger than the updater takes (a server that never stops sending), and a
    // server that takes the request and closes or resets the connection without answering.
    for (const wchar_t* installer :
         {L"/update/no_such_installer.exe", L"/update/updater_setup.exe", L"/close/update/updater_setup.exe",
          L"/reset/update/updater_setup.exe"}) {
        SCOPED_TRACE(WideToUtf8(installer));
        Dialogs = TFakeUpdateDialogs();
        Updater->MaxInstallerSize = 1000;
        PublishVersion(L"9.0.0.0", Base + installer);
        Dialogs.Answer = [](TDlgType Dlg) { return Dlg == dlgUpdateProgress ? 0 : int(mrOk); };

        ASSERT_TRUE(StartUpdateCheck(false));
        ASSERT_TRUE(PumpUntil([this] { return !Updater->Busy(); }));

        EXPECT_EQ(Dialogs.Shown, std::vector<TDlgType>({dlgUpdate, dlgUpdateProgress, dlgUpdateNo}));
        ASSERT_EQ(Dialogs.Results.size(), 3u);
        EXPECT_EQ(Dialogs.Results[1], mrCancel);
        EXPECT_EQ(Dialogs.ResultMessages, std::vector<String>({String(LangUpdateFailedText[0])}));
        EXPECT_FALSE(FileExists(Folder + L"installer.log"));
        EXPECT_FALSE(FileExists(Updater->UpdaterExePath + L"updater.exe"));

        // The failure's message went with its own page: the next check, with nothing newer on offer, says
        // "No updates".
        PublishVersion(GlobalParams.CurrentVersion, Base + installer);
        ASSERT_TRUE(StartUpdateCheck(false));
        ASSERT_TRUE(PumpUntil([this] { return !Updater->Busy(); }));
        EXPECT_EQ(Dialogs.ResultMessages,
                  std::vector<String>({String(LangUpdateFailedText[0]), String(LangUpdateTexts[9 * 3])}));
    }
}

TEST_F(UpdateLoopback, FailedCheckSaysWhatTheServerDidAndIsNotRecordedAsACheck)
{
    const TDateTime before = EncodeDate(2026, 3, 14) + EncodeTime(9, 5, 0, 0);
    PublishVersion(GlobalParams.CurrentVersion, Base + L"/update/updater_setup.exe");
    // A portal's page where the document should be, served with status 200.
    WriteFile(Root + L"\\update\\portal.html",
              "<!DOCTYPE html>\r\n<html><head><title>Sign in</title></head><body>Sign in</body></html>\r\n");
    const String noAnswer = LangUpdateCheckFailedText[0], noDocument = LangUpdateCheckNoDocumentText[0];
    auto error = [](const wchar_t* Status) {
        return StringReplace(String(LangUpdateCheckErrorText[0]), L"%1", Status, {rfReplaceAll});
    };
    // Nothing listens on port 1, and a server that takes the request and closes or resets the connection
    // without a word: no answer. Statuses 404 and 500: an error. A page, a document cut short without an
    // announced length, an empty reply: no version document.
    const struct {
        String Url, Message;
    } cases[] = {
        {L"http://127.0.0.1:1/update/version_fw.xml", noAnswer},
        {Base + L"/close/update/version_fw.xml", noAnswer},
        {Base + L"/reset/update/version_fw.xml", noAnswer},
        {Base + L"/update/missing.xml", error(L"404")},
        {Base + L"/status?code=500", error(L"500")},
        {Base + L"/update/portal.html", noDocument},
        {Base + L"/echo", noDocument},
        {Base + L"/cut/update/version_fw.xml", noDocument},
        {Base + L"/status?code=204", noDocument},
    };
    for (const auto& c : cases) {
        const String& url = c.Url;
        SCOPED_TRACE(WideToUtf8(url));
        Dialogs = TFakeUpdateDialogs();
        Updater->XMLUrl = url;
        Updater->LastUpdateTime = before;
        int labelRefreshes = 0;
        UpdateLabelsText = [&labelRefreshes] { ++labelRefreshes; };

        for (bool silent : {false, true}) {
            ASSERT_TRUE(StartUpdateCheck(silent));
            ASSERT_TRUE(PumpUntil([this] { return !Updater->Busy(); }));
        }
        UpdateLabelsText = nullptr;

        // The visible check says it failed; the silent one shows nothing.
        EXPECT_EQ(Dialogs.Shown, std::vector<TDlgType>({dlgUpdateNo}));
        EXPECT_EQ(Dialogs.ResultMessages, std::vector<String>({c.Message}));
        // Neither counts as a check: the time shown and the time stored stay as they were.
        EXPECT_EQ(Updater->LastUpdateTime, before);
        EXPECT_EQ(labelRefreshes, 0);
        String stamp;
        GetRegistryRoot(L"timeupdate", UpdateKeyName, stamp);
        EXPECT_EQ(stamp, L"");
    }

    // A check that is answered is recorded.
    Updater->XMLUrl = Base + L"/update/version_fw.xml";
    ASSERT_TRUE(StartUpdateCheck(true));
    ASSERT_TRUE(PumpUntil([this] { return !Updater->Busy(); }));
    EXPECT_GT(Updater->LastUpdateTime, before);
    String stamp;
    GetRegistryRoot(L"timeupdate", UpdateKeyName, stamp);
    EXPECT_NE(stamp, L"");
}

// A server that redirects the check to itself or in a ring, or sends its answer a byte at a time, ends the
// check within its bound with a message that says so, as a visible check; a chain of two redirects to the
// document is an answer. After each, the next check is answered.
TEST_F(UpdateLoopback, RedirectedOrTrickledCheckEndsWithinItsBoundAndSaysWhy)
{
    PublishVersion(GlobalParams.CurrentVersion, Base + L"/update/updater_setup.exe");
    const String redirects = LangUpdateCheckRedirectsText[0], tooSlow = LangUpdateCheckTooSlowText[0];
    const String noUpdates = LangUpdateTexts[9 * 3];
    Updater->CheckTimeLimitMs = 3000;
    const struct {
        String Url, Message;
    } cases[] = {
        {Base + L"/loop/update/version_fw.xml", redirects},
        {Base + L"/ring/a/update/version_fw.xml", redirects},
        {Base + L"/trickle/update/version_fw.xml", tooSlow},
        {Base + L"/chain/2/update/version_fw.xml", noUpdates},
    };
    const TDateTime before = EncodeDate(2026, 3, 14) + EncodeTime(9, 5, 0, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Url));
        Dialogs = TFakeUpdateDialogs();
        Updater->XMLUrl = c.Url;
        Updater->LastUpdateTime = before;
        const DWORD start = GetTickCount();
        ASSERT_TRUE(StartUpdateCheck(false));
        // While it runs, a second check is refused; once it ended, one may start.
        EXPECT_FALSE(StartUpdateCheck(false));
        ASSERT_TRUE(PumpUntil([this] { return !Updater->Busy(); }, 30000));
        EXPECT_LT(GetTickCount() - start, Updater->CheckTimeLimitMs + 10000);
        EXPECT_EQ(Dialogs.Shown, std::vector<TDlgType>({dlgUpdateNo}));
        EXPECT_EQ(Dialogs.ResultMessages, std::vector<String>({c.Message}));
        // Only an answered check is recorded.
        EXPECT_EQ(Updater->LastUpdateTime > before, c.Message == noUpdates);

        Dialogs = TFakeUpdateDialogs();
        Updater->XMLUrl = Base + L"/update/version_fw.xml";
        ASSERT_TRUE(StartUpdateCheck(false));
        ASSERT_TRUE(PumpUntil([this] { return !Updater->Busy(); }, 30000));
        EXPECT_EQ(Dialogs.ResultMessages, std::vector<String>({noUpdates}));
    }
}

// The download of a new version redirected without end, or one whose server stops sending, ends with a
// message that says which; one redirected twice to the installer installs it.
TEST_F(UpdateLoopback, RedirectedOrStalledDownloadSaysWhyAndAChainOfTwoInstalls)
{
    Updater->ReadTimeoutMs = 1500;
    const struct {
        const wchar_t* Installer;
        String Message; // empty: installed
    } cases[] = {
        {L"/loop/update/updater_setup.exe", LangUpdateDownloadRedirectsText[0]},
        {L"/ring/a/update/updater_setup.exe", LangUpdateDownloadRedirectsText[0]},
        // Half of it, then nothing for six seconds.
        {L"/drip?bytes=20000&chunks=2&delay=6", LangUpdateDownloadStalledText[0]},
        {L"/chain/2/update/updater_setup.exe", String()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(WideToUtf8(c.Installer));
        Dialogs = TFakeUpdateDialogs();
        DeleteFile(Folder + L"installer.log");
        PublishVersion(L"9.0.0.0", Base + c.Installer);
        Dialogs.Answer = [](TDlgType Dlg) { return Dlg == dlgUpdateProgress ? 0 : int(mrOk); };
        Updater->UpdatesOnDisk = false;
        Updater->VerOnDisk.clear();

        ASSERT_TRUE(StartUpdateCheck(false));
        ASSERT_TRUE(PumpUntil([this] { return !Updater->Busy(); }, 60000));

        if (c.Message.empty()) {
            EXPECT_EQ(Dialogs.Shown, std::vector<TDlgType>({dlgUpdate, dlgUpdateProgress, dlgUpdateOk}));
            EXPECT_TRUE(FileExists(Folder + L"installer.log"));
            EXPECT_TRUE(Updater->UpdatesOnDisk);
        } else {
            EXPECT_EQ(Dialogs.Shown, std::vector<TDlgType>({dlgUpdate, dlgUpdateProgress, dlgUpdateNo}));
            EXPECT_EQ(Dialogs.ResultMessages, std::vector<String>({c.Message}));
            EXPECT_FALSE(FileExists(Folder + L"installer.log"));
            EXPECT_FALSE(FileExists(Updater->UpdaterExePath + L"updater.exe"));
        }
    }
}

TEST_F(UpdateLoopback, CancelledDownloadNeverInstallsNorClosesAPageAndBlocksNewChecks)
{
    // 600 kB in 30 pieces a fifth of a second apart: still running when the user cancels.
    PublishVersion(L"9.0.0.0", Base + L"/drip?bytes=600000&chunks=30&delay=0.2");
    Dialogs.Answer = [this](TDlgType Dlg) {
        if (Dlg != dlgUpdateProgress)
            return int(mrOk);
        // Cancel once the download has reported progress of its own (the first call is the page's reset).
        return PumpUntil([this] { return Dialogs.ProgressCalls >= 2; }) ? int(mrCancel) : -1;
    };

    ASSERT_TRUE(StartUpdateCheck(false));
    ASSERT_TRUE(PumpUntil([this] { return !Updater->UpdateFlag; }));
    EXPECT_EQ(Dialogs.Shown, std::vector<TDlgType>({dlgUpdate, dlgUpdateProgress}));
    EXPECT_EQ(Dialogs.Results, std::vector<int>({mrOk, mrCancel}));

    // The cancelled download cannot have ended yet: its end runs on this thread, which has not pumped since.
    EXPECT_EQ(Updater->DownloadsRunning(), 1);
    EXPECT_FALSE(StartUpdateCheck(true));

    // Meanwhile another page shows; the late download must leave it alone.
    ASSERT_TRUE(Dialogs.SetActiveDlg(dlgUpdateNo));
    Dialogs.Answer = [this](TDlgType) {
        return PumpUntil([this] { return Updater->DownloadsRunning() == 0; }) ? int(mrOk) : -1;
    };
    EXPECT_EQ(Dialogs.ShowModal(), mrOk);
    EXPECT_EQ(Dialogs.StrayModalResults, 0);

    EXPECT_FALSE(FileExists(Folder + L"Update\\updater.exe"));
    EXPECT_FALSE(FileExists(Folder + L"installer.log"));
    String stage;
    GetRegistryRoot(L"updatestage", UpdateKeyName, stage);
    EXPECT_EQ(stage, L"");
    EXPECT_FALSE(Updater->UpdatesOnDisk);
    // The cancelled download stopped early instead of fetching the rest.
    EXPECT_LT(Dialogs.ProgressCalls, 30);

    // Once it has ended, checks may run again.
    Dialogs.Answer = [](TDlgType) { return int(mrCancel); };
    EXPECT_TRUE(StartUpdateCheck(true));
    ASSERT_TRUE(PumpUntil([this] { return !Updater->Busy(); }));
}

} // namespace
