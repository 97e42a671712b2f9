#pragma once
// The bug report: every ten minutes the logs of the data folder are packed into "firewallzip.zip" and, when
// an error log was among them, posted to the bug-report server. Logs leave the disk only after the server
// accepted them.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "framework/Thread.h"

class TIdHTTP;
class TIdMultiPartFormDataStream;
class TStream;
class TTimer;

// The archive the logs go into: the calls the report makes of the zip archiver, kept in one place.
class TLogArchive {
public:
    virtual ~TLogArchive() = default;
    // Creates the archive (or opens an existing one for writing).
    virtual void Open(const String& FileName) = 0;
    virtual void AddFromStream(const String& Name, TStream& Data) = 0;
    // Writes and closes the archive.
    virtual void Close() = 0;
};
// The archive the report uses (the zip archiver unless a test replaced it).
std::unique_ptr<TLogArchive> CreateLogArchive();
// The archive over the zip archiver.
std::unique_ptr<TLogArchive> CreateZipLogArchive();
// Replaces CreateLogArchive for tests; nullptr restores it.
void SetLogArchiveFactory(std::function<std::unique_ptr<TLogArchive>()> Factory);

// The first line of the first error log of the current run (at most 200 characters); a run starts by
// clearing it.
String GetReportErrorText();
void ClearReportErrorText();

// A log taken into the archive, and what the run does with it once the server accepted the report.
struct TCollectedLog {
    String FileName;
    int64_t Size = 0;
    bool ErrorLog = false;
};

constexpr int64_t MaxLogEntrySize = 1048576;    // bytes of one log that go into the archive
constexpr int64_t DeleteOtherLogsAbove = 30000; // other logs are deleted after the upload above this size
constexpr int64_t KeptLogLimit = 1048576;       // logs kept because they were not sent are cut to this

// Adds the ".log" files of Folder's tree of one pass (error logs or the others) under Prefix; true when any
// was added. Collected receives every added file. Links (to folders or files) are never followed.
bool AddLogFilesToZip(TLogArchive& Archive, const String& Folder, const String& Prefix, bool ErrorPass,
                      std::vector<TCollectedLog>& Collected);

class TLogThread : public TThread {
public:
    TLogThread();
    ~TLogThread() override;

    String FZipFile;
    std::unique_ptr<TIdHTTP> IdHTTP1;
    std::unique_ptr<TIdMultiPartFormDataStream> IdMultiPart1;
    std::unique_ptr<TLogArchive> ZipArchiver1;
    // Runs on the main thread once the thread has ended (the main window re-enables TimerLogs here).
    std::function<void()> OnDone;

    static bool CanSendReport();
    // Posts the report; true when the server answered with a success status.
    bool SendReport();
    static String GetUid();

    // What the last run did, for the log line and for tests.
    bool Sent = false;

protected:
    void Execute() override;

private:
    void ThreadTerminate(TObject* Sender);
};

// The bug-report timer: off until the run has ended, then on again.
void TimerLogsTimer(TTimer& TimerLogs);

// The bug-report timer's interval, read once at start: ten minutes, unless the Settings value
// "reportinterval" gives a number of seconds from 1 to 600 (a test sees an upload without a ten-minute wait).
extern const wchar_t* const ReportIntervalSetting;
constexpr unsigned DefaultReportIntervalMs = 600000;
unsigned ReportIntervalMs();
