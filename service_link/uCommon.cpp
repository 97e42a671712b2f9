/*
 * Helpers for a Windows service and its interface: they run programs, delete folder trees, name
 * the shared data folder, append log lines and open web addresses. To open an address, the user
 * token and SID of the console session are looked up first, then that user's browser is read from
 * the registry, and last the browser is started under the token or, failing that, through the
 * shell. The data folder and error log names are worked out once and kept in caches that share one
 * lock, and setting another documents folder empties both. Small owner classes release handles,
 * searches and libraries on every way out, exceptions included.
 */
#include "service_link/uCommon.h"

#include <windows.h>

#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <mutex>
#include <vector>

#include "framework/DateTime.h"
#include "framework/Files.h"
#include "framework/Registry.h"

const TGlobalparams GlobalParams = {L"1.12.5.0"};

String OSDescription;
String LogMode = L"0";

namespace {

const wchar_t* const MakerSite = L"http://www.zorvane.example/";

} // namespace

// Rows go with those of AdvertTexts by index, so a change of order must be made in both tables. A
// row left out here would compile and be filled with empty values.
std::array<TAdvertType, AdvertCount> AdvertTypes = {{
    {L"nizadvert1", 0, L"firewall", MakerSite, 0, 0},
    {L"nizadvert3", 4, L"cleaner", String(MakerSite) + L"cleaner/", 0, 0},
    {L"nizadvert4", 8, L"backup", String(MakerSite) + L"backup/", 0, 0},
    {L"nizadvert2", 4, L"", L"", 1, 30},
    {L"nizadvert2", 4, L"", L"", 1, 30},
}};

// The columns hold English, Russian and German, in that order.
std::array<std::array<String, 3>, AdvertCount> AdvertTexts = {{
    {L"Get rid of spy software", L"Избавьтесь от шпионских\r\nпрограмм", L"Spionageprogramme\r\nbeseitigen"},
    {L"Clean your PC of junk files", L"Очистите компьютер\r\nот ненужных файлов",
     L"Befreien Sie Ihren PC\r\nvon Datenmüll"},
    {L"Keep copies of your important files", L"Храните копии\r\nважных файлов",
     L"Sichern Sie Ihre\r\nwichtigen Dateien"},
    {L"", L"", L""},
    {L"", L"", L""},
}};

namespace {

class THandle {
public:
    // CreateFileW reports failure as INVALID_HANDLE_VALUE and CreateProcessW leaves null; folding
    // the first into the second lets one bool test cover both and keeps the destructor from
    // closing a handle that was never opened.
    explicit THandle(HANDLE H = nullptr) : FHandle(H == INVALID_HANDLE_VALUE ? nullptr : H) {}
    ~THandle()
    {
        if (FHandle)
            CloseHandle(FHandle);
    }
    THandle(const THandle&) = delete;
    THandle& operator=(const THandle&) = delete;
    HANDLE Get() const { return FHandle; }
    explicit operator bool() const { return FHandle != nullptr; }

private:
    HANDLE FHandle;
};

// Separate from THandle because a search handle must be closed with FindClose, not CloseHandle.
class TFindHandle {
public:
    explicit TFindHandle(HANDLE H) : FHandle(H) {}
    ~TFindHandle()
    {
        if (FHandle != INVALID_HANDLE_VALUE)
            FindClose(FHandle);
    }
    TFindHandle(const TFindHandle&) = delete;
    TFindHandle& operator=(const TFindHandle&) = delete;
    HANDLE Get() const { return FHandle; }
    bool Valid() const { return FHandle != INVALID_HANDLE_VALUE; }

private:
    HANDLE FHandle;
};

class TLibrary {
public:
    explicit TLibrary(const wchar_t* Name) : FModule(LoadLibraryW(Name)) {}
    ~TLibrary()
    {
        if (FModule)
            FreeLibrary(FModule);
    }
    TLibrary(const TLibrary&) = delete;
    TLibrary& operator=(const TLibrary&) = delete;
    explicit operator bool() const { return FModule != nullptr; }
    // Gives null both when the library did not load and when it lacks the export, so callers need
    // one check. The pointer may be called only while this object lives, since the destructor
    // unloads the library.
    template <typename Fn> Fn Find(const char* Name) const
    {
        return FModule ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(FModule, Name)))
                       : nullptr;
    }

private:
    HMODULE FModule;
};

// The bug report's worker thread asks for the data folder while the main thread writes the log, so the
// cached names are shared between threads.
std::mutex CacheLock;
String DataFolderCache;
String ErrorLogCache;
String CommonDocumentsOverride;

constexpr int CsidlCommonDocuments = 46;
const wchar_t* const DataFolderName = L"ZorvaneFirewall\\";
const wchar_t* const ErrorLogName = L"ErrorZir.log";
const wchar_t* const DefaultBrowser = L"iexplore.exe";
constexpr DWORD BrowserCreationFlags = CREATE_UNICODE_ENVIRONMENT | NORMAL_PRIORITY_CLASS; // 0x420

// Ignores case by ordinal rules, so the result does not depend on the user's locale.
bool SameTextW(const String& A, const String& B)
{
    return CompareStringOrdinal(A.c_str(), int(A.size()), B.c_str(), int(B.size()), TRUE) == CSTR_EQUAL;
}

bool IsDotEntry(const wchar_t* Name)
{
    return wcscmp(Name, L".") == 0 || wcscmp(Name, L"..") == 0;
}

// A read-only entry cannot be deleted until the attribute is gone.
void DropReadOnly(const String& Path, DWORD Attributes)
{
    if (Attributes & FILE_ATTRIBUTE_READONLY)
        SetFileAttributesW(Path.c_str(), Attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
}

} // namespace

// True only when the program ended with exit code 0 within the time. After a timeout the exit code
// reads STILL_ACTIVE (259), so the answer is false, but the program is not stopped: only our
// handles to it are closed.
bool RunAndWait(const String& ProgramPath, const String& Params, unsigned long TimeoutMs)
{
    try {
        // The quotes keep a path with spaces as one argument: C:\My App\a.exe with /q becomes
        // "C:\My App\a.exe" /q. Params is added as it is, so the caller quotes what needs it.
        String commandLine = L"\"" + ProgramPath + L"\" " + Params;
        // CreateProcessW may write into its command line, hence a writable, null-terminated copy.
        std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
        buffer.push_back(L'\0');
        STARTUPINFOW si{};
        si.cb = sizeof(si);
        PROCESS_INFORMATION pi{};
        if (!CreateProcessW(ProgramPath.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &si, &pi))
            return false;
        THandle process(pi.hProcess);
        THandle thread(pi.hThread);
        WaitForSingleObject(process.Get(), TimeoutMs);
        DWORD exitCode = STILL_ACTIVE;
        if (!GetExitCodeProcess(process.Get(), &exitCode))
            return false;
        return exitCode == 0;
    } catch (...) {
        return false;
    }
}

// Removes what is inside Folder and, with RemoveFolder, the folder itself. A folder that does not
// exist counts as success. One entry that cannot be deleted makes the result false, but the rest
// is still tried.
bool DeleteFolderTree(const String& Folder, bool RemoveFolder)
{
    const String dir = ExcludeTrailingPathDelimiter(Folder);
    // The search pattern built from an empty name would be \*, the root of the current drive.
    if (dir.empty())
        return false;
    DWORD attributes = GetFileAttributesW(dir.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        // A link to a folder: emptying it would empty someone else's folder.
        return RemoveFolder && RemoveDirectoryW(dir.c_str());
    }

    bool allRemoved = true;
    {
        WIN32_FIND_DATAW fd;
        // The search lives in its own block so that it is closed before the folder is removed
        // below; an open search handle would keep the folder in use.
        TFindHandle find(FindFirstFileW((dir + L"\\*").c_str(), &fd));
        if (!find.Valid())
            return false;
        do {
            // In a do-while, continue still runs FindNextFileW. Without this skip the recursion
            // would enter the folder itself and its parent.
            if (IsDotEntry(fd.cFileName))
                continue;
            const String entry = dir + L"\\" + fd.cFileName;
            bool removed;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                if (fd.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                    DropReadOnly(entry, fd.dwFileAttributes);
                    removed = RemoveDirectoryW(entry.c_str()); // removes the link, not its target
                } else {
                    removed = DeleteFolderTree(entry, true);
                }
            } else {
                DropReadOnly(entry, fd.dwFileAttributes);
                removed = DeleteFileW(entry.c_str());
            }
            allRemoved = allRemoved && removed;
        } while (FindNextFileW(find.Get(), &fd));
    }
    if (RemoveFolder) {
        DropReadOnly(dir, attributes);
        // RemoveDirectoryW stands first so that it is called even after an earlier failure; with
        // the operands swapped, && would skip it.
        allRemoved = RemoveDirectoryW(dir.c_str()) && allRemoved;
    }
    return allRemoved;
}

// Returns an empty string for any result but S_OK, including S_FALSE, which means that the folder
// is valid but does not exist.
String GetSpecialFolder(int Csidl)
{
    wchar_t path[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, Csidl, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK)
        return {};
    return path;
}

// An empty Folder brings back the system's own. Both caches must go under the same lock, or the
// old names would be served for as long as their folder exists.
void SetCommonDocumentsFolder(const String& Folder)
{
    std::lock_guard lock(CacheLock);
    CommonDocumentsOverride = Folder;
    DataFolderCache.clear();
    ErrorLogCache.clear();
}

// The name ends with a backslash: D:\Docs gives D:\Docs\ZorvaneFirewall\. It is returned even if
// the folder does not exist, so a caller that wants to write passes Create. Empty means that no
// documents folder was found or something threw.
String GetDataFolder(bool Create)
{
    try {
        std::lock_guard lock(CacheLock);
        if (!DataFolderCache.empty() && DirectoryExists(DataFolderCache))
            return DataFolderCache;
        String documents = CommonDocumentsOverride.empty() ? GetSpecialFolder(CsidlCommonDocuments)
                                                           : CommonDocumentsOverride;
        if (documents.empty())
            return {};
        String folder = IncludeTrailingPathDelimiter(documents) + DataFolderName;
        if (Create && !DirectoryExists(folder))
            ForceDirectories(folder);
        DataFolderCache = folder;
        return folder;
    } catch (...) {
        // Without a data folder the callers simply have nowhere to write; that is no reason to stop.
        return {};
    }
}

String GetErrorLogFile()
{
    {
        std::lock_guard lock(CacheLock);
        // The cached name holds only while its folder exists; once that is deleted, the call below
        // makes it again.
        if (!ErrorLogCache.empty() && DirectoryExists(ExtractFilePath(ErrorLogCache)))
            return ErrorLogCache;
    }
    // Called with the lock released: GetDataFolder takes the same mutex, which is not recursive.
    String folder = GetDataFolder(true);
    if (folder.empty())
        return {};
    std::lock_guard lock(CacheLock);
    ErrorLogCache = folder + ErrorLogName;
    return ErrorLogCache;
}

void WriteLog(const String& Message, const String& FileName, bool Skip, bool Rewrite)
{
    // GetErrorLogFile gives an empty name when there is no data folder, so its result can be
    // passed here unchecked.
    if (Skip || FileName.empty())
        return;
    try {
        String dir = ExtractFileDir(FileName);
        if (!dir.empty() && !DirectoryExists(dir))
            ForceDirectories(dir);
        // Appending through FILE_APPEND_DATA keeps lines of concurrent writers whole.
        THandle file(CreateFileW(FileName.c_str(), Rewrite ? GENERIC_WRITE : FILE_APPEND_DATA,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 Rewrite ? CREATE_ALWAYS : OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file)
            return;
        // The whole line is built first so that a single write carries it.
        AnsiString line = WideToAnsi(L"[" + FormatDateTime(L"tt", Now()) + L"] " + Message + L"\r\n");
        DWORD written = 0;
        WriteFile(file.Get(), line.data(), DWORD(line.size()), &written, nullptr);
    } catch (...) {
        // The error log is where failures are reported; a failure to write it has nowhere else to go.
    }
}

// Takes over Handle and closes the one held before, so the two must not be the same handle.
void TUserToken::Reset(void* Handle)
{
    if (FHandle)
        CloseHandle(FHandle);
    FHandle = Handle;
}

// Leaves the token and SID of the user at the console. Sid can stay empty while Token is set, when
// only reading the SID fails, so callers must test each separately. WTSQueryUserToken works only
// for a caller running as LocalSystem; elsewhere both stay empty.
void GetConsoleUserSid(TUserToken& Token, String& Sid)
{
    Sid.clear();
    Token.Reset();
    try {
        // Bound at run time: the session functions do not exist on every Windows the program runs on.
        TLibrary wtsapi(L"Wtsapi32.dll");
        TLibrary kernel(L"kernel32.dll");
        if (!wtsapi || !kernel)
            return;
        using QueryUserTokenFn = BOOL(WINAPI*)(ULONG, PHANDLE);
        using ActiveConsoleSessionFn = DWORD(WINAPI*)();
        auto queryUserToken = wtsapi.Find<QueryUserTokenFn>("WTSQueryUserToken");
        auto activeSession = kernel.Find<ActiveConsoleSessionFn>("WTSGetActiveConsoleSessionId");
        if (!queryUserToken || !activeSession)
            return;
        HANDLE token = nullptr;
        if (!queryUserToken(activeSession(), &token) || !token)
            return;
        // Handed over at once, so that every later return leaves the handle with an owner.
        Token.Reset(token);

        DWORD size = 0;
        // The first call is meant to fail with ERROR_INSUFFICIENT_BUFFER and only tells the size
        // needed.
        if ((!GetTokenInformation(token, TokenUser, nullptr, 0, &size) &&
             GetLastError() != ERROR_INSUFFICIENT_BUFFER) ||
            size == 0) {
            Token.Reset();
            return;
        }
        std::vector<BYTE> user(size);
        if (!GetTokenInformation(token, TokenUser, user.data(), size, &size))
            return;
        LPWSTR text = nullptr;
        // The SID pointer leads into the user buffer itself, so that must live until the
        // conversion is done.
        if (ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
            Sid = text;
            LocalFree(text);
        }
    } catch (...) {
        // No console user is a normal answer; the callers then use the shell.
    }
}

// Cuts a registered command down to its program: "C:\Web\Fox.EXE" -url "%1" has .exe at index 11
// of the lowered copy, so the first 11 characters plus .exe, less the opening quote, give
// C:\Web\Fox.exe. Lowering in place keeps the length, so the index fits the original too. Without
// .exe the answer is Default.
String BrowserFromOpenCommand(const String& Command, const String& Default)
{
    String lower = Command;
    if (!lower.empty())
        CharLowerBuffW(lower.data(), DWORD(lower.size()));
    size_t at = lower.find(L".exe");
    if (at == String::npos)
        return Default;
    String browser = Command.substr(0, at) + L".exe";
    if (!browser.empty() && browser.front() == L'"')
        browser.erase(0, 1);
    return browser;
}

// Browser starts as iexplore.exe and keeps that value on each failure. Token is filled as a
// by-product for the caller to start the browser with.
void GetDefaultBrowser(TUserToken& Token, String& Browser)
{
    Browser = DefaultBrowser;
    String sid;
    GetConsoleUserSid(Token, sid);
    try {
        TRegistry reg(KEY_READ);
        String path;
        if (!sid.empty()) {
            reg.SetRootKey(HKEY_USERS);
            // The user's own associations are read by SID, because the current-user keys of a
            // service belong to the service's account.
            path = sid + L"_Classes\\http\\shell\\open\\command";
        } else {
            reg.SetRootKey(HKEY_CLASSES_ROOT);
            path = L"http\\shell\\open\\command";
        }
        if (!reg.OpenKeyReadOnly(path))
            return;
        if (reg.ValueExists(L""))
            Browser = BrowserFromOpenCommand(reg.ReadString(L""), Browser);
    } catch (...) {
        // An unreadable association leaves the default browser.
    }
}

bool OpenURLAsConsoleUser(bool HasUserToken, const String& Browser)
{
    // Only the bare name iexplore.exe goes to the shell; a full path ending in it compares as
    // different and is started under the token.
    return HasUserToken && !SameTextW(Browser, DefaultBrowser);
}

namespace {

// Starts the browser in the console user's session with that user's environment; false when any step fails.
bool StartBrowserAsUser(HANDLE Token, const String& Browser, const String& Address)
{
    TLibrary userenv(L"userenv.dll");
    using CreateEnvironmentBlockFn = BOOL(WINAPI*)(LPVOID*, HANDLE, BOOL);
    using DestroyEnvironmentBlockFn = BOOL(WINAPI*)(LPVOID);
    auto createEnvironment = userenv.Find<CreateEnvironmentBlockFn>("CreateEnvironmentBlock");
    auto destroyEnvironment = userenv.Find<DestroyEnvironmentBlockFn>("DestroyEnvironmentBlock");
    if (!createEnvironment || !destroyEnvironment)
        return false;
    LPVOID environment = nullptr;
    // FALSE keeps this process's own variables out of the block. The block is Unicode, which is
    // why BrowserCreationFlags must contain CREATE_UNICODE_ENVIRONMENT.
    if (!createEnvironment(&environment, Token, FALSE))
        return false;
    String commandLine = L"\"" + Browser + L"\" \"" + Address + L"\"";
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    BOOL started = CreateProcessAsUserW(Token, nullptr, buffer.data(), nullptr, nullptr, FALSE,
                                        BrowserCreationFlags, environment, nullptr, &si, &pi);
    // The new process has its own copy by now, so the block is freed whether or not the start
    // succeeded.
    destroyEnvironment(environment);
    if (!started)
        return false;
    THandle process(pi.hProcess);
    THandle thread(pi.hThread);
    return true;
}

} // namespace

void OpenURL(const String& Address)
{
    try {
        TUserToken token;
        String browser;
        GetDefaultBrowser(token, browser);
        if (OpenURLAsConsoleUser(bool(token), browser) && StartBrowserAsUser(token.Get(), browser, Address))
            return;
        // Reached without a token, with the fallback browser, or when the start as the user
        // failed.
        ShellExecuteW(nullptr, L"open", browser.c_str(), Address.c_str(), L"", SW_SHOWNORMAL);
    } catch (...) {
        // Opening a web page is a courtesy; nothing the caller could do about a failure.
    }
}
