#pragma once
// Symbolic links for the tests of code that must not be led out of a folder by one (a skin's pictures, log
// collection, folder deletion). Windows makes them with CreateSymbolicLinkW; Wine's returns success and
// makes nothing, yet Wine follows the host's own links, so under Wine the host's ln makes the link, started
// through Wine, which runs a host program by its path.

#include <windows.h>

#include <string>
#include <vector>

#include "framework/Strings.h"

#ifndef SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE
#define SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE 0x2
#endif

namespace hostlinks {

inline bool UnderWine()
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

// The host's path of a Windows path under Wine (its last part need not exist); empty elsewhere.
inline std::string UnixPath(const String& Path)
{
    using TConvert = char*(CDECL*)(LPCWSTR);
    const auto convert = reinterpret_cast<TConvert>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    char* unix = convert ? convert(Path.c_str()) : nullptr;
    if (!unix)
        return std::string();
    std::string result = unix;
    HeapFree(GetProcessHeap(), 0, unix);
    return result;
}

// A Windows path of the host's path Unix under Wine; empty elsewhere.
inline String DosPath(const std::string& Unix)
{
    using TConvert = WCHAR*(CDECL*)(LPCSTR);
    const auto convert = reinterpret_cast<TConvert>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
    WCHAR* dos = convert ? convert(Unix.c_str()) : nullptr;
    if (!dos)
        return String();
    String result = dos;
    HeapFree(GetProcessHeap(), 0, dos);
    return result;
}

// Starts a host program under Wine with the given arguments; true when it started. Wine neither waits for a
// host program nor gives its exit status: callers wait for what it makes.
inline bool RunHost(const std::string& Program, const std::vector<std::string>& Args)
{
    const String exe = DosPath(Program);
    if (exe.empty())
        return false;
    String command = L"\"" + exe + L"\"";
    for (const std::string& a : Args)
        command += L" \"" + Utf8ToWide(a) + L"\"";
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    WaitForSingleObject(pi.hProcess, 30000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

// Whether the folder lists Name (a link is listed whether or not what it points to is there).
inline bool Listed(const String& Path)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW(Path.c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    FindClose(h);
    return true;
}

// Waits, within ten seconds, until the link at Path is listed (There) or gone.
inline bool WaitListed(const String& Path, bool There)
{
    for (int i = 0; i < 1000; ++i) {
        if (Listed(Path) == There)
            return true;
        Sleep(10);
    }
    return false;
}

// Symbolic links made for one test and removed when it ends, the links themselves and never what they
// point to: a folder walk that followed a link back up its own tree would never end.
class TLinks {
public:
    TLinks() = default;
    TLinks(const TLinks&) = delete;
    TLinks& operator=(const TLinks&) = delete;
    ~TLinks()
    {
        for (auto it = FMade.rbegin(); it != FMade.rend(); ++it) {
            if (!it->Unix.empty()) {
                // Gone before the folder is removed: a walk of it would follow a folder link.
                if (RunHost("/bin/rm", {"-f", it->Unix}))
                    WaitListed(it->Link, false);
            } else if (it->Folder)
                RemoveDirectoryW(it->Link.c_str());
            else
                DeleteFileW(it->Link.c_str());
        }
    }

    // Makes Link a symbolic link to Target: a path relative to Link's folder (with backslashes) or a full
    // path. False when this system makes none for this process (Windows without the privilege for it).
    bool Make(const String& Link, const String& Target, bool Folder)
    {
        CreateSymbolicLinkW(Link.c_str(), Target.c_str(),
                            (Folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) |
                                SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE);
        if (GetFileAttributesW(Link.c_str()) != INVALID_FILE_ATTRIBUTES) {
            FMade.push_back({Link, std::string(), Folder});
            return true;
        }
        if (!UnderWine())
            return false;
        const bool relative = Target.size() < 2 || Target[1] != L':';
        std::string target = relative ? WideToUtf8(Target) : UnixPath(Target);
        if (relative)
            for (char& c : target)
                if (c == '\\')
                    c = '/';
        const std::string link = UnixPath(Link);
        if (target.empty() || link.empty() || !RunHost("/bin/ln", {"-s", target, link}))
            return false;
        FMade.push_back({Link, link, Folder});
        return WaitListed(Link, true) && GetFileAttributesW(Link.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

private:
    struct TMade {
        String Link;
        std::string Unix; // the host's path of a link the host made
        bool Folder;
    };
    std::vector<TMade> FMade;
};

} // namespace hostlinks
