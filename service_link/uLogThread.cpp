// The bug report's run on its own thread: the logs packed, posted and removed only once the server took
// them; the timer that starts it and its interval.
#include "service_link/uLogThread.h"

#include <objbase.h>
#include <windows.h>

#include <mutex>

#include "framework/DateTime.h"
#include "framework/ExtCtrls.h"
#include "framework/Files.h"
#include "framework/Http.h"
#include "framework/Registry.h"
#include "framework/Streams.h"
#include "framework/StringList.h"
#include "service_link/FirewallUnit.h"
#include "service_link/uCommon.h"
#include "service_link/uThreadUpdate.h"

namespace {

const wchar_t* const ZipFileName = L"firewallzip.zip";
const wchar_t* const ReportPath = L"/bugreport.php";
const wchar_t* const ReportPassword = L"Tb7%Nq2)Xe5^Gu8=";
const wchar_t* const FallbackUid = L"001A745B-8049-70AA-5205-DC0627B857FE";
constexpr size_t MaxErrorTextLength = 200;
constexpr int64_t MaxReplySize = 1 << 20; // the server's answer is read and ignored
// The longest an upload may take as a whole: a server that answers a byte at a time would otherwise hold
// the report (and every later one, which waits for it) for good. One report interval leaves the largest
// archive time enough on a slow line.
constexpr uint32_t ReportTimeLimitMs = DefaultReportIntervalMs;

std::mutex ReportLock;
String ReportErrorText;
std::function<std::unique_ptr<TLogArchive>()> ArchiveFactory;

void SetReportErrorText(const String& Value)
{
    std::lock_guard<std::mutex> guard(ReportLock);
    ReportErrorText = Value;
}

String ExeFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return ExtractFilePath(path);
}

// The first line of a log read as text: a byte-order mark says UTF-8 or UTF-16, anything else is the ANSI
// code page. Only the start is decoded: 4 KB hold the report's 200 characters in any of these encodings.
String FirstLine(const std::vector<uint8_t>& Bytes)
{
    constexpr size_t TextBytes = 4096;
    try {
        TMemoryStream head;
        head.WriteBuffer(Bytes.data(), int32_t(std::min(Bytes.size(), TextBytes)));
        head.SetPosition(0);
        TStringList lines;
        lines.LoadFromStream(head);
        if (lines.Count() == 0)
            return String();
        const String line = lines[0];
        return line.size() > MaxErrorTextLength ? line.substr(0, MaxErrorTextLength) : line;
    } catch (const std::exception&) {
        return String(); // a log that reads as no text still goes out, without a first line
    }
}

// Keeps a log that could not be sent from growing without bound: only its newest bytes stay.
void LimitKeptLog(const String& FileName)
{
    try {
        if (FileSize(FileName) <= KeptLogLimit)
            return;
        std::vector<uint8_t> tail(size_t(KeptLogLimit), 0);
        {
            TFileStream in(FileName, fmOpenRead | fmShareDenyNone);
            in.Seek(-KeptLogLimit, soEnd);
            in.ReadBuffer(tail.data(), int32_t(tail.size()));
        }
        TFileStream out(FileName, fmCreate);
        out.WriteBuffer(tail.data(), int32_t(tail.size()));
    } catch (...) {
        // A log in use stays as it is until the next run.
    }
}

} // namespace

std::unique_ptr<TLogArchive> CreateLogArchive()
{
    if (ArchiveFactory)
        return ArchiveFactory();
    return CreateZipLogArchive();
}

void SetLogArchiveFactory(std::function<std::unique_ptr<TLogArchive>()> Factory)
{
    ArchiveFactory = std::move(Factory);
}

void ClearReportErrorText()
{
    SetReportErrorText(String());
}

String GetReportErrorText()
{
    std::lock_guard<std::mutex> guard(ReportLock);
    return ReportErrorText;
}

bool AddLogFilesToZip(TLogArchive& Archive, const String& Folder, const String& Prefix, bool ErrorPass,
                      std::vector<TCollectedLog>& Collected)
{
    const String dir = IncludeTrailingPathDelimiter(Folder);
    bool result = false;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((dir + L"*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    struct TFindCloser {
        HANDLE H;
        ~TFindCloser() { FindClose(H); }
    } closer{find};
    do {
        const String name = data.cFileName;
        if (name.empty() || name == L"." || name == L"..")
            continue;
        // The data folder lies in the common documents, where any user may place a link: following one
        // would upload and delete logs that are not ours, or walk a loop back into the tree.
        if (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            if (AddLogFilesToZip(Archive, dir + name, Prefix + name + L"\\", ErrorPass, Collected))
                result = true;
            continue;
        }
        if (!SameText(ExtractFileExt(name), L".log"))
            continue;
        const bool errorLog = LowerCase(name).find(L"error") != String::npos;
        if (errorLog != ErrorPass)
            continue;
        try {
            TMemoryStream buffer;
            int64_t size = 0;
            {
                TFileStream file(dir + name, fmOpenRead | fmShareDenyNone);
                size = file.GetSize();
                if (size > 0)
                    buffer.CopyFrom(file, std::min(size, MaxLogEntrySize));
            }
            if (ErrorPass && GetReportErrorText().empty() && buffer.GetSize() > 0)
                SetReportErrorText(FirstLine(buffer.Bytes()));
            buffer.SetPosition(0);
            Archive.AddFromStream(Prefix + name, buffer);
            Collected.push_back({dir + name, size, errorLog});
            result = true;
        } catch (const EStreamError&) {
            // A log we cannot read now is taken in a later run.
        }
    } while (FindNextFileW(find, &data));
    return result;
}

TLogThread::TLogThread()
    : TThread(true), FZipFile(ExeFolder() + ZipFileName), IdHTTP1(std::make_unique<TIdHTTP>()),
      IdMultiPart1(std::make_unique<TIdMultiPartFormDataStream>()), ZipArchiver1(CreateLogArchive())
{
    SetupHttpClient(*IdHTTP1);
    IdHTTP1->TotalTimeout = ReportTimeLimitMs;
    SetFreeOnTerminate(true);
    OnTerminate = [this](TObject* Sender) { ThreadTerminate(Sender); };
}

TLogThread::~TLogThread() = default;

bool TLogThread::CanSendReport()
{
    const String mode = ReadLogMode();
    return mode.empty() || mode[0] != L'1';
}

String TLogThread::GetUid()
{
    String uid;
    try {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKey(ProductKeyPath(), true))
            return uid;
        uid = reg.ReadString(L"uid");
        if (Trim(uid).empty()) {
            GUID guid;
            wchar_t text[64] = {};
            if (CoCreateGuid(&guid) == S_OK && StringFromGUID2(guid, text, 64) > 0)
                uid = text;
            else
                uid = FallbackUid;
            uid = StringReplace(StringReplace(uid, L"{", L"", rfReplaceAll), L"}", L"", rfReplaceAll);
            reg.WriteString(L"uid", uid);
        }
    } catch (...) {
        // Without the registry the report goes out with whatever was read.
    }
    return uid;
}

bool TLogThread::SendReport()
{
    try {
        IdMultiPart1->Clear();
        IdMultiPart1->AddFormField(L"product", L"Zorvane Firewall");
        IdMultiPart1->AddFormField(L"version", GlobalParams.CurrentVersion);
        IdMultiPart1->AddFormField(L"system", OSDescription);
        IdMultiPart1->AddFormField(L"datetime", FormatDateTime(L"yyyy.mm.dd hh:nn:ss", Now()));
        IdMultiPart1->AddFormField(L"error", L"error=" + GetReportErrorText());
        IdMultiPart1->AddFormField(L"description", L"uid=" + GetUid());
        IdMultiPart1->AddFormField(L"password", ReportPassword);
        IdMultiPart1->AddFile(L"zipfile", FZipFile, L"application/zip");
        IdHTTP1->MaxContentLength = MaxReplySize;
        IdHTTP1->Post(ReportServerAddress() + ReportPath, *IdMultiPart1);
        return IdHTTP1->ResponseCode() >= 200 && IdHTTP1->ResponseCode() < 300;
    } catch (const std::exception& e) {
        WriteLog(L"Zir err - [SendReport] " + Utf8ToWide(e.what()), GetErrorLogFile(), false, false);
        return false;
    }
}

void TLogThread::Execute()
{
    Sent = false;
    if (FileExists(FZipFile) && !DeleteFile(FZipFile))
        return;
    ClearReportErrorText();
    std::vector<TCollectedLog> collected;
    bool found = false;
    try {
        ZipArchiver1->Open(FZipFile);
        const String folder = GetDataFolder(true);
        found = AddLogFilesToZip(*ZipArchiver1, folder, String(), true, collected);
        if (found)
            AddLogFilesToZip(*ZipArchiver1, folder, String(), false, collected);
        ZipArchiver1->Close();
    } catch (const std::exception& e) {
        // Never a prompt from here: the run ends, the logs stay for the next one.
        WriteLog(L"Zir err - [TLogThread] archive: " + Utf8ToWide(e.what()), GetErrorLogFile(), false, false);
        DeleteFile(FZipFile);
        return;
    }
    if (found) {
        Sent = CanSendReport() && SendReport();
        for (const TCollectedLog& log : collected) {
            if (!Sent)
                LimitKeptLog(log.FileName);
            else if (log.ErrorLog ? FileSize(log.FileName) == log.Size : log.Size > DeleteOtherLogsAbove)
                DeleteFile(log.FileName); // an error log that grew meanwhile goes out with the next run
        }
    }
    if (FileExists(FZipFile))
        DeleteFile(FZipFile);
}

void TLogThread::ThreadTerminate(TObject*)
{
    try {
        ZipArchiver1.reset();
        IdMultiPart1.reset();
        IdHTTP1.reset();
    } catch (...) {
        // The timer must come back on whatever happened.
    }
    if (OnDone)
        OnDone();
}

const wchar_t* const ReportIntervalSetting = L"reportinterval";

unsigned ReportIntervalMs()
{
    constexpr int MaxSeconds = int(DefaultReportIntervalMs / 1000);
    String value;
    GetSetingsRegistry(ReportIntervalSetting, String(), value);
    int seconds = 0;
    // Anything but a whole number in range keeps the usual interval: a typo must not upload every second
    // or never.
    if (!TryStrToInt(Trim(value), seconds) || seconds < 1 || seconds > MaxSeconds)
        return DefaultReportIntervalMs;
    return unsigned(seconds) * 1000;
}

void TimerLogsTimer(TTimer& TimerLogs)
{
    TimerLogs.SetEnabled(false);
    auto* thread = new TLogThread();
    thread->OnDone = [&TimerLogs] { TimerLogs.SetEnabled(true); };
    thread->Start();
}
