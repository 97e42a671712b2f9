// The update check and installation: the version document, the offer, the download with its ownership,
// the installer run and the service replacement, and the timer that starts silent checks.
#include "service_link/uThreadUpdate.h"

#include <windows.h>

#include <mutex>

#include "framework/Controls.h"
#include "framework/ExtCtrls.h"
#include "framework/Files.h"
#include "framework/Http.h"
#include "framework/Registry.h"
#include "framework/Streams.h"
#include "service_link/DecimalText.h"
#include "service_link/FirewallUnit.h"
#include "service_link/uCommon.h"
#include "service_link/uLang.h"

TUpdateDialogsLink* UpdateDialogs = nullptr;
std::function<void()> UpdateLabelsText;
TMyUpdater* MyUpdater = nullptr;
TUpdateThread* UpdateThread = nullptr;

const wchar_t* const FirewallServiceName = L"ZorvaneFirewallSvc";
const wchar_t* const DefaultUpdateServer = L"http://update.zorvane.com";
const wchar_t* const UpdateServerSetting = L"updateserver";
const wchar_t* const ReportServerSetting = L"reportserver";

namespace {

const wchar_t* const VersionDocumentPath = L"/update/version_fw.xml";
const wchar_t* const InstallerName = L"updater.exe";
const wchar_t* const ServiceExeName = L"ZorvaneFirewallSvc.exe";
constexpr unsigned FirstCheckInterval = 1800000; // every round after the first
constexpr int64_t SecondsPerDay = 86400;
constexpr double BytesForFullProgress = 6000000.0;
constexpr int UpdateTextOffer = 1;
constexpr int UpdateTextProgress = 11;
// The version document is a few lines; a reply far larger is not one.
constexpr int64_t MaxVersionDocumentSize = 1 << 20;

std::mutex LogModeLock;

String ServerSetting(const wchar_t* Name)
{
    String value;
    GetSetingsRegistry(Name, String(), value);
    value = Trim(value);
    while (!value.empty() && value.back() == L'/')
        value.pop_back();
    return value;
}

// Owns a service control manager handle.
class TScHandle {
public:
    explicit TScHandle(SC_HANDLE AHandle) : FHandle(AHandle) {}
    ~TScHandle()
    {
        if (FHandle)
            CloseServiceHandle(FHandle);
    }
    TScHandle(const TScHandle&) = delete;
    TScHandle& operator=(const TScHandle&) = delete;
    SC_HANDLE Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }

private:
    SC_HANDLE FHandle;
};

// Waits while the service reports progress towards State, as the service's wait hints ask; bounded so a
// service that hangs in a pending state cannot freeze the interface for good.
bool WaitForServiceState(SC_HANDLE Service, DWORD State)
{
    constexpr DWORD MaxWaitMs = 60000;
    const DWORD start = GetTickCount();
    SERVICE_STATUS status{};
    if (!QueryServiceStatus(Service, &status))
        return false;
    while (status.dwCurrentState != State) {
        if (GetTickCount() - start > MaxWaitMs)
            return false;
        const DWORD checkPoint = status.dwCheckPoint;
        const DWORD pending = status.dwCurrentState;
        Sleep(std::clamp<DWORD>(status.dwWaitHint / 10, 50, 1000));
        if (!QueryServiceStatus(Service, &status))
            return false;
        // A service that stopped while it should start (or the reverse) will not get there by waiting.
        if (status.dwCurrentState == pending && status.dwCheckPoint < checkPoint)
            return false;
        if (State == SERVICE_RUNNING && status.dwCurrentState == SERVICE_STOPPED)
            return false;
    }
    return true;
}

} // namespace

String UpdateServerAddress()
{
    String value = ServerSetting(UpdateServerSetting);
    return value.empty() ? String(DefaultUpdateServer) : value;
}

String ReportServerAddress()
{
    String value = ServerSetting(ReportServerSetting);
    return value.empty() ? UpdateServerAddress() : value;
}

String ReadLogMode()
{
    std::lock_guard<std::mutex> guard(LogModeLock);
    return LogMode;
}

void WriteLogMode(const String& Value)
{
    std::lock_guard<std::mutex> guard(LogModeLock);
    LogMode = Value;
}

void SetupHttpClient(TIdHTTP& Http)
{
    Http.AllowCookies = false;
    Http.HandleRedirects = true;
    Http.UserAgent = L"Zorvane";
    Http.Accept = L"text/html, */*";
    Http.AcceptLanguage = L"ru";
    Http.ConnectTimeout = 10000;
    Http.ReadTimeout = 600000;
}

// --- TMyUpdater -------------------------------------------------------------------------------------

TMyUpdater::TMyUpdater(const String& ProgramFolder)
{
    String folder = ProgramFolder;
    if (folder.empty()) {
        wchar_t path[MAX_PATH];
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        folder = ExtractFilePath(path);
    }
    FProgramFolder = IncludeTrailingPathDelimiter(folder);
    UpdaterExePath = FProgramFolder + L"Update\\";
    XMLUrl = UpdateServerAddress() + VersionDocumentPath;
}

String TMyUpdater::XMLText() const
{
    TCriticalSectionGuard guard(FLock);
    return FXMLText;
}

void TMyUpdater::SetXMLText(const String& Value)
{
    TCriticalSectionGuard guard(FLock);
    FXMLText = Value;
}

void TMyUpdater::PrepareUpdate()
{
    UpdateFlag = true;
    CancelFlag = false;
    LastUpdateErrorFlag = false;
}

namespace {

// The position just past Tag in Lower (the document in lower case) from From on, or npos.
size_t After(const String& Lower, const wchar_t* Tag, size_t From)
{
    const size_t at = Lower.find(Tag, From);
    return at == String::npos ? at : at + wcslen(Tag);
}

// The trimmed text between the end of an opening tag at From and the closing Tag; false without one.
bool TextUpTo(const String& Text, const String& Lower, size_t From, const wchar_t* Tag, String& Value)
{
    const size_t end = Lower.find(Tag, From);
    if (end == String::npos)
        return false;
    Value = Trim(Text.substr(From, end - From));
    return true;
}

} // namespace

void TMyUpdater::ParseVersionXML()
{
    const String s = XMLText();
    const String lower = LowerCase(s);
    VerStr.clear();
    Url.clear();
    DateStr.clear();
    SizeStr.clear();
    DT = Now();

    // Each tag is looked for past the one before it: "<url>" ahead of "<version>" is not the installer's.
    size_t from = After(lower, L"<version>", 0);
    if (from == String::npos || !TextUpTo(s, lower, from, L"</version>", VerStr))
        return;
    if (const size_t url = After(lower, L"<url>", from); url != String::npos) {
        from = url;
        TextUpTo(s, lower, from, L"</url>", Url);
    }
    String logMode = L"0";
    if (const size_t mode = After(lower, L"<logmode>", from); mode != String::npos)
        TextUpTo(s, lower, mode, L"</logmode>", logMode);
    WriteLogMode(logMode);
}

namespace {

// A version part is a plain decimal number: "$10" or " 10" would otherwise read as a version.
bool VersionPart(const String& Text, int64_t& Value)
{
    return TryDecimalToInt64(Text, INT32_MIN, INT32_MAX, Value);
}

} // namespace

bool TMyUpdater::CompareVerStr(String As1, String As2)
{
    for (int part = 1; part <= 4; ++part) {
        int64_t n1 = 0, n2 = 0;
        if (part < 4) {
            const size_t dot1 = As1.find(L'.');
            const size_t dot2 = As2.find(L'.');
            if (dot1 == String::npos || dot2 == String::npos)
                return false;
            if (!VersionPart(As1.substr(0, dot1), n1) || !VersionPart(As2.substr(0, dot2), n2))
                return false;
            As1.erase(0, dot1 + 1);
            As2.erase(0, dot2 + 1);
        } else if (!VersionPart(As1, n1) || !VersionPart(As2, n2)) {
            return false;
        }
        if (n1 != n2)
            return n1 > n2;
    }
    return false;
}

bool TMyUpdater::IsVersionDocument(const String& Text)
{
    const String lower = LowerCase(Text);
    String version, url;
    const size_t from = After(lower, L"<version>", 0);
    if (from == String::npos || !TextUpTo(Text, lower, from, L"</version>", version))
        return false;
    const size_t urlFrom = After(lower, L"<url>", from);
    if (urlFrom == String::npos || !TextUpTo(Text, lower, urlFrom, L"</url>", url) || url.empty())
        return false;
    // Four decimal numbers separated by dots, and nothing else.
    int64_t part = 0;
    size_t start = 0;
    for (int i = 1; i <= 4; ++i) {
        const size_t dot = i < 4 ? version.find(L'.', start) : version.size();
        if (dot == String::npos || !VersionPart(version.substr(start, dot - start), part))
            return false;
        start = dot + 1;
    }
    return true;
}

bool TMyUpdater::CheckNewVer(bool ASilent)
{
    if (ASilent && UpdatesOnDisk && !VerStr.empty() && !VerOnDisk.empty() &&
        !CompareVerStr(VerStr, VerOnDisk))
        return false;
    return !VerStr.empty() && CompareVerStr(VerStr, GlobalParams.CurrentVersion);
}

String TMyUpdater::GetUpdateMessage() const
{
    return StringReplace(LangStr(LangUpdateTexts, UpdateTextOffer), L"%1", VerStr, {rfReplaceAll});
}

void TMyUpdater::DeleteOldFiles()
{
    UpdatesOnDisk = false;
    VerOnDisk.clear();
    DeleteFolderTree(UpdaterExePath, true);
}

bool TMyUpdater::FinalUpdates()
{
    const String installer = UpdaterExePath + InstallerName;
    bool ok = false;
    try {
        ok = RunAndWait(installer,
                        L"/VERYSILENT /NORESTART /SUPPRESSMSGBOXES /update /updatepath=\"" +
                            ExcludeTrailingPathDelimiter(UpdaterExePath) + L"\"",
                        InstallerTimeoutMs);
    } catch (...) {
        ok = false;
    }
    DeleteFile(installer);
    if (!ok) {
        WriteLog(L"Zir err - [FinalUpdates] the installer failed or did not finish", GetErrorLogFile(), false,
                 false);
        return false;
    }

    SetRegistryRoot(L"updatestage", L"1", UpdateKeyName);
    const String newService = UpdaterExePath + ServiceExeName;
    if (FileExists(newService)) {
        try {
            StopFirewallService();
            // The stopped service's process may hold its executable a little longer; retry the copy
            // instead of guessing a delay.
            const String target = FProgramFolder + ServiceExeName;
            const DWORD start = GetTickCount();
            bool copied = CopyFile(newService, target, false);
            while (!copied && GetTickCount() - start < ServiceReplaceTimeoutMs) {
                Sleep(100);
                copied = CopyFile(newService, target, false);
            }
            // The new executable stays in "Update" until it is in place, so a failed copy loses nothing.
            if (copied)
                DeleteFile(newService);
            else {
                ok = false;
                WriteLog(L"Zir err - [FinalUpdates] the service executable could not be replaced",
                         GetErrorLogFile(), false, false);
            }
            StartFirewallService(0);
        } catch (...) {
            ok = false;
        }
    }
    SetRegistryRoot(L"updatestage", L"2", UpdateKeyName);
    return ok;
}

void TMyUpdater::DeleteLastError()
{
    TRegistry reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (reg.OpenKey(ProductKeyPath() + L"\\" + UpdateKeyName, false))
        reg.DeleteValue(L"updateerror");
}

// --- TUpdateThread ----------------------------------------------------------------------------------

TUpdateThread::TUpdateThread() : TThread(true), IdHTTP1(std::make_unique<TIdHTTP>())
{
    SetupHttpClient(*IdHTTP1);
    IdHTTP1->OnWork = [this](int64_t Count) { IdHTTP1Work(Count); };
    SetFreeOnTerminate(true);
    OnTerminate = [this](TObject* Sender) { ThreadTerminate(Sender); };
}

TUpdateThread::~TUpdateThread() = default;

void TUpdateThread::Execute()
{
    try {
        if (mode == L"checkversion")
            DoCheckVersion();
        else if (mode == L"download")
            DoDownload();
    } catch (...) {
        // A failed check or download shows as an empty document or a missing installer.
    }
}

void TUpdateThread::DoCheckVersion()
{
    MyUpdater->SetXMLText(String());
    IdHTTP1->MaxContentLength = MaxVersionDocumentSize;
    IdHTTP1->ReadTimeout = MyUpdater->ReadTimeoutMs;
    IdHTTP1->TotalTimeout = MyUpdater->CheckTimeLimitMs;
    try {
        const String text = IdHTTP1->Get(MyUpdater->XMLUrl);
        // Only a whole version document is an answer: an empty reply, another page (a proxy's, a portal's)
        // or a document cut short offers nothing and must not pass for "no updates".
        if (TMyUpdater::IsVersionDocument(text))
            MyUpdater->SetXMLText(text);
        else
            FCheckFailure = TCheckFailure::NoDocument;
    } catch (const EIdHTTPProtocolException& E) {
        FCheckFailure = TCheckFailure::ErrorStatus;
        FCheckStatus = E.ErrorCode;
    } catch (const EIdReplyTooLarge&) {
        // Far larger than any version document: the server answered with something else.
        FCheckFailure = TCheckFailure::NoDocument;
    } catch (const EIdTooManyRedirects&) {
        FCheckFailure = TCheckFailure::Redirects;
    } catch (const EIdTimeLimit&) {
        FCheckFailure = TCheckFailure::TooSlow;
    } catch (...) {
        // An unreachable server or a connection that ended without a reply is no answer.
        FCheckFailure = TCheckFailure::NoAnswer;
    }
}

String TUpdateThread::CheckFailureText(TCheckFailure Failure, int Status)
{
    switch (Failure) {
    case TCheckFailure::ErrorStatus:
        return StringReplace(LangStr(LangUpdateCheckErrorText), L"%1", IntToStr(Status), {rfReplaceAll});
    case TCheckFailure::NoDocument:
        return LangStr(LangUpdateCheckNoDocumentText);
    case TCheckFailure::Redirects:
        return LangStr(LangUpdateCheckRedirectsText);
    case TCheckFailure::TooSlow:
        return LangStr(LangUpdateCheckTooSlowText);
    default:
        return LangStr(LangUpdateCheckFailedText);
    }
}

void TUpdateThread::DoDownload()
{
    if (MyUpdater->DownloadDelayMs)
        Sleep(MyUpdater->DownloadDelayMs);
    FCount = 0;
    IdHTTP1->MaxContentLength = MyUpdater->MaxInstallerSize;
    IdHTTP1->ReadTimeout = MyUpdater->ReadTimeoutMs;
    TMemoryStream data;
    // A short or failed transfer raises, so no partial file is written. The download has no bound as a
    // whole: its progress shows, and the user may cancel it.
    try {
        IdHTTP1->Get(MyUpdater->Url, data);
    } catch (const EIdTooManyRedirects&) {
        FDownloadFailure = TDownloadFailure::Redirects;
        throw;
    } catch (const EIdReadTimeout&) {
        FDownloadFailure = TDownloadFailure::Stalled;
        throw;
    }
    if (data.GetSize() > 0 && !MyUpdater->CancelFlag && MyUpdater->FOwnedDownload == FDownloadId) {
        data.SaveToFile(MyUpdater->UpdaterExePath + InstallerName);
        FPos = 100;
        Synchronize([this] { SyncProgress(); });
        // The installer and the service's stop and start take many seconds: they run here, so the main
        // thread keeps painting and answering while the progress page waits.
        if (!MyUpdater->CancelFlag && MyUpdater->FOwnedDownload == FDownloadId) {
            FInstallOk = MyUpdater->FinalUpdates();
            FInstallRan = true;
        }
    }
}

void TUpdateThread::IdHTTP1Work(int64_t Count)
{
    if (mode != L"download")
        return;
    // A cancelled download stops at the next piece instead of fetching the rest for nothing.
    if (MyUpdater->CancelFlag || MyUpdater->FOwnedDownload != FDownloadId) {
        IdHTTP1->Abort();
        return;
    }
    FCount += Count;
    FPos = int(Round(double(FCount) / BytesForFullProgress * 100.0));
    Synchronize([this] { SyncProgress(); });
}

void TUpdateThread::SyncProgress()
{
    if (UpdateDialogs && MyUpdater->FOwnedDownload == FDownloadId && FDownloadId != 0)
        UpdateDialogs->SetProgressPos(FPos);
}

void TUpdateThread::ThreadTerminate(TObject*)
{
    IdHTTP1.reset();
    if (mode == L"checkversion")
        CheckVersionDone();
    else if (mode == L"download") {
        DownloadDone();
        --MyUpdater->FDownloadsRunning;
    }
}

void TUpdateThread::CheckVersionDone()
{
    TMyUpdater& u = *MyUpdater;
    u.ParseVersionXML();
    if (u.CheckNewVer(FSilent)) {
        if (!UpdateDialogs || !UpdateDialogs->SetActiveDlg(dlgUpdate)) {
            u.UpdateFlag = false;
        } else {
            UpdateDialogs->SetUpdateText(u.GetUpdateMessage());
            if (UpdateDialogs->ShowModal() == mrOk && UpdateDialogs->SetActiveDlg(dlgUpdateProgress)) {
                UpdateDialogs->SetProgressPos(0);
                UpdateDialogs->SetProgressText(StringReplace(LangStr(LangUpdateTexts, UpdateTextProgress),
                                                             L"%1", u.VerStr, {rfReplaceAll}));
                u.DeleteOldFiles();
                u.FDownloadFailureText.clear();
                auto* download = new TUpdateThread();
                download->mode = L"download";
                download->FDownloadId = ++u.FLastDownload;
                u.FOwnedDownload = download->FDownloadId;
                ++u.FDownloadsRunning;
                ForceDirectories(u.UpdaterExePath);
                download->Start();
                const int result = UpdateDialogs->ShowModal();
                // From here on the download (if it still runs) owns nothing: it may not install or close a
                // page that someone else may be showing by then.
                u.FOwnedDownload = 0;
                if (result == mrOk) {
                    if (UpdateDialogs->SetActiveDlg(dlgUpdateOk)) {
                        u.DeleteLastError();
                        UpdateDialogs->ShowModal();
                    }
                } else if (result == mrCancel && !u.LastUpdateErrorFlag) {
                    u.CancelFlag = true;
                } else {
                    // A failed download or installation is said as such: "No updates" would tell the user
                    // there was nothing to install. "updateerror" stays the installer's to write: ours
                    // would hide the code it left there.
                    ShowResult(u.FDownloadFailureText.empty() ? LangStr(LangUpdateFailedText)
                                                              : u.FDownloadFailureText);
                }
            }
        }
    } else if (FCheckFailure != TCheckFailure::None) {
        if (!FSilent)
            ShowResult(CheckFailureText(FCheckFailure, FCheckStatus));
    } else if (!FSilent) {
        ShowResult(String());
    }

    u.UpdateFlag = false;
    // A check that got no answer is no check: "Last check performed on" keeps the last one that did.
    if (!u.CancelFlag && FCheckFailure == TCheckFailure::None) {
        try {
            u.LastUpdateTime = Now();
            SetRegistryRoot(L"timeupdate", LocalSecondCount(u.LastUpdateTime), UpdateKeyName);
            if (UpdateLabelsText)
                UpdateLabelsText();
        } catch (...) {
            // The next check renews the time anyway.
        }
    }
}

void TUpdateThread::ShowResult(const String& Text)
{
    if (!UpdateDialogs)
        return;
    // The page takes its message when it is opened, so the message goes first; a refused page must not
    // leave it behind for the next result.
    UpdateDialogs->SetResultText(Text);
    if (UpdateDialogs->SetActiveDlg(dlgUpdateNo))
        UpdateDialogs->ShowModal();
    else
        UpdateDialogs->SetResultText(String());
}

void TUpdateThread::DownloadDone()
{
    TMyUpdater& u = *MyUpdater;
    if (FDownloadId == 0 || u.FOwnedDownload != FDownloadId)
        return; // a late download: the page it belonged to is gone
    if (!UpdateDialogs)
        return;
    if (u.CancelFlag) {
        UpdateDialogs->SetModalResult(mrCancel);
    } else if (FInstallRan && FInstallOk) {
        u.VerOnDisk = u.VerStr;
        u.UpdatesOnDisk = true;
        u.CancelFlag = false;
        UpdateDialogs->SetModalResult(mrOk);
    } else {
        // Nothing downloaded, or the installer failed: the page ends as a failure, told apart from a
        // cancel by the error flag.
        u.LastUpdateErrorFlag = true;
        if (FDownloadFailure == TDownloadFailure::Redirects)
            u.FDownloadFailureText = LangStr(LangUpdateDownloadRedirectsText);
        else if (FDownloadFailure == TDownloadFailure::Stalled)
            u.FDownloadFailureText = LangStr(LangUpdateDownloadStalledText);
        UpdateDialogs->SetModalResult(mrCancel);
    }
}

// --- timer and service control ----------------------------------------------------------------------

bool CancelDtSkipsCheck()
{
    TRegistry reg(KEY_READ);
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    if (!reg.OpenKeyReadOnly(ProductKeyPath() + L"\\" + UpdateKeyName))
        return false;
    try {
        int64_t cancelDt = 0;
        if (!TryDecimalToInt64(reg.ReadString(L"canceldt"), INT64_MIN, INT64_MAX, cancelDt))
            return false;
        // now - cancelDt < one day, turned round: the subtraction overflows for a stored value far in the
        // past, and a wrapped difference would skip the check for ever.
        return cancelDt > DateTimeToUnixLocal(Now()) - SecondsPerDay;
    } catch (const Exception&) {
        return false; // a value of another type is no cancel time
    }
}

bool StartUpdateCheck(bool Silent)
{
    if (!MyUpdater || MyUpdater->Busy())
        return false;
    MyUpdater->PrepareUpdate();
    UpdateThread = new TUpdateThread();
    UpdateThread->FSilent = Silent;
    UpdateThread->mode = L"checkversion";
    UpdateThread->Start();
    return true;
}

void TimerUpdateTimer(TTimer& TimerUpdate)
{
    TimerUpdate.SetInterval(FirstCheckInterval);
    if (CancelDtSkipsCheck())
        return;
    StartUpdateCheck(true);
}

bool StartFirewallService(int ArgCount)
{
    TScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return false;
    TScHandle service(OpenServiceW(manager.Get(), FirewallServiceName, SERVICE_START | SERVICE_QUERY_STATUS));
    if (!service)
        return false;
    if (!StartServiceW(service.Get(), DWORD(ArgCount), nullptr) &&
        GetLastError() != ERROR_SERVICE_ALREADY_RUNNING)
        return false;
    return WaitForServiceState(service.Get(), SERVICE_RUNNING);
}

bool StopFirewallService()
{
    TScHandle manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT));
    if (!manager)
        return false;
    TScHandle service(OpenServiceW(manager.Get(), FirewallServiceName, SERVICE_STOP | SERVICE_QUERY_STATUS));
    if (!service)
        return false;
    SERVICE_STATUS status{};
    if (!ControlService(service.Get(), SERVICE_CONTROL_STOP, &status))
        return GetLastError() == ERROR_SERVICE_NOT_ACTIVE;
    return WaitForServiceState(service.Get(), SERVICE_STOPPED);
}
