#pragma once
// The update check and installation: the shared updater state (MyUpdater), the worker thread that fetches
// the version document and the installer, the installation with the service's stop, replace and start, and
// the update timer's rule. Everything the user sees goes through TUpdateDialogsLink on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "framework/DateTime.h"
#include "framework/Thread.h"
#include "service_link/FirewallWindows.h"

class TIdHTTP;
class TTimer;

// Modal results of the progress page: mrOk installed, mrCancel cancelled or failed (LastUpdateErrorFlag
// tells the two apart).

// What the update uses of the dialog host (the pages dlgUpdate, dlgUpdateProgress, dlgUpdateOk and
// dlgUpdateNo). Main thread only.
class TUpdateDialogsLink {
public:
    virtual ~TUpdateDialogsLink() = default;
    virtual TDlgType ActiveDlg() const = 0;
    // False without a change while a page is showing; otherwise shows the page of ADlg.
    virtual bool SetActiveDlg(TDlgType ADlg) = 0;
    // Shows the host modally and returns its modal result; hiding it sets ActiveDlg back to dlgNone.
    virtual int ShowModal() = 0;
    // Ends a running modal show with Value.
    virtual void SetModalResult(int Value) = 0;
    virtual void SetUpdateText(const String& Text) = 0;   // lbUpdate10, the offer page
    virtual void SetProgressText(const String& Text) = 0; // lbMsg17, the progress page
    virtual void SetProgressPos(int Pos) = 0;             // FwProgress17
    // The message of the result page (dlgUpdateNo) for its next opening only, in place of its usual text
    // (empty: the usual text); the update says with it that a check, download or installation failed. It
    // is taken when SetActiveDlg opens the page, so it is set before.
    virtual void SetResultText(const String& Text) = 0;
};

// The dialog host and the settings page's refresh of its "Last check performed" text; set by the main window.
extern TUpdateDialogsLink* UpdateDialogs;
extern std::function<void()> UpdateLabelsText;

extern const wchar_t* const FirewallServiceName; // "ZorvaneFirewallSvc"
extern const wchar_t* const DefaultUpdateServer; // used when the setting "updateserver" is empty
extern const wchar_t* const UpdateServerSetting; // "updateserver" under Settings
extern const wchar_t* const ReportServerSetting; // "reportserver" under Settings; empty: the update server
// The base addresses (scheme and host, no trailing slash) from the settings.
String UpdateServerAddress();
String ReportServerAddress();

// LogMode is replaced by the update check on the main thread while the bug report reads it.
String ReadLogMode();
void WriteLogMode(const String& Value);

// The HTTP settings both background tasks use.
void SetupHttpClient(TIdHTTP& Http);

class TMyUpdater {
public:
    // ProgramFolder: the folder of the program and the service executable (with or without a trailing
    // separator); empty means the folder of this executable.
    explicit TMyUpdater(const String& ProgramFolder = String());

    TDateTime LastUpdateTime = 0;
    String XMLUrl;
    String VerStr;
    String Url;
    String DateStr;
    TDateTime DT = 0;
    String SizeStr;
    String UpdaterExePath;
    std::atomic<bool> UpdateFlag{false};
    String VerOnDisk;
    bool UpdatesOnDisk = false;
    std::atomic<bool> CancelFlag{false};
    std::atomic<bool> LastUpdateErrorFlag{false};

    // Written by the check thread, read on the main thread.
    String XMLText() const;
    void SetXMLText(const String& Value);

    const String& ProgramFolder() const { return FProgramFolder; }
    // A check runs, or a download that was cancelled has not ended yet: no new check may start.
    bool Busy() const { return UpdateFlag || FDownloadsRunning > 0; }
    int DownloadsRunning() const { return FDownloadsRunning; }

    void PrepareUpdate();
    void ParseVersionXML();
    // Whether Text is a whole version document: a version of four decimal numbers, then an installer address.
    static bool IsVersionDocument(const String& Text);
    bool CheckNewVer(bool ASilent);
    static bool CompareVerStr(String As1, String As2);
    String GetUpdateMessage() const;
    void DeleteOldFiles();
    // Runs the installer and replaces the service executable (on the download thread); true when the
    // installer ended with exit code 0 and a new service executable (if any) was copied into place.
    bool FinalUpdates();
    void DeleteLastError();

    // How long the installer may run; past it the installation counts as failed.
    uint32_t InstallerTimeoutMs = 15 * 60 * 1000;
    // The longest a version check may take as a whole: a server that sends its answer a byte at a time, or
    // keeps redirecting slowly, must not keep the check (and the button) busy for good.
    uint32_t CheckTimeLimitMs = 60000;
    // How long a check or a download waits for the next byte before it fails.
    uint32_t ReadTimeoutMs = 600000;
    // How long the download waits before it starts, letting the progress page come up.
    uint32_t DownloadDelayMs = 1000;
    // How long the stopped service's executable may stay locked before the replacement gives up.
    uint32_t ServiceReplaceTimeoutMs = 20000;
    // The largest installer taken. It is held in memory until it is complete, so a server that never stops
    // sending must not be able to take all of it.
    int64_t MaxInstallerSize = int64_t(256) << 20;

private:
    friend class TUpdateThread;
    String FProgramFolder;
    mutable TCriticalSection FLock;
    String FXMLText;
    std::atomic<int> FDownloadsRunning{0};
    // The download whose completion may install and close the progress page; 0 when none may.
    std::atomic<uint64_t> FOwnedDownload{0};
    std::atomic<uint64_t> FLastDownload{0};
    // What the result page says of the last failed download (main thread).
    String FDownloadFailureText;
};

extern TMyUpdater* MyUpdater;

class TUpdateThread : public TThread {
public:
    TUpdateThread();
    ~TUpdateThread() override;

    int64_t FCount = 0;
    std::atomic<int> FPos{0};
    std::unique_ptr<TIdHTTP> IdHTTP1;
    String mode; // "checkversion" or "download"
    bool FSilent = false;

protected:
    void Execute() override;

private:
    void DoCheckVersion();
    void DoDownload();
    void IdHTTP1Work(int64_t Count);
    void SyncProgress();
    void ThreadTerminate(TObject* Sender);
    void CheckVersionDone();
    void DownloadDone();
    // The result page (dlgUpdateNo) with Text in place of "No updates..." (empty: its usual text).
    void ShowResult(const String& Text);

    uint64_t FDownloadId = 0;
    // Set by the download thread once it ran the installer, read after it ended.
    bool FInstallRan = false;
    bool FInstallOk = false;
    // Why the download thread got no installer, when the user is told more than that it failed.
    enum class TDownloadFailure { Other, Redirects, Stalled };
    TDownloadFailure FDownloadFailure = TDownloadFailure::Other;
    // Set by the check thread when the version document could not be had, read after it ended: whether the
    // server did not answer, answered with an error status (FCheckStatus), or answered with something that
    // is no version document. The user is told which, as each asks for something else of them.
    enum class TCheckFailure { None, NoAnswer, ErrorStatus, NoDocument, Redirects, TooSlow };
    TCheckFailure FCheckFailure = TCheckFailure::None;
    int FCheckStatus = 0;
    // What the result page says of a failed check, in the current language.
    static String CheckFailureText(TCheckFailure Failure, int Status);
};

extern TUpdateThread* UpdateThread;

// The update timer's handler: the next round in 30 minutes; starts a silent check unless one runs or the
// user cancelled an offer less than a day ago ("canceldt").
void TimerUpdateTimer(TTimer& TimerUpdate);
// Whether "canceldt" (a local-time second count under Update) keeps the silent check from running now.
bool CancelDtSkipsCheck();
// Starts a check unless one runs; false when it could not start.
bool StartUpdateCheck(bool Silent);

// Start and stop the firewall service through the service control manager and wait for it (bounded).
bool StartFirewallService(int ArgCount);
bool StopFirewallService();
