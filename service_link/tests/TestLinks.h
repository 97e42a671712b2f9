#pragma once
// Symbolic links for the tests of code that must never follow one. Made by the system where it makes them
// (Windows); under Wine, whose link call answers with success and makes nothing, made on the host side with
// the host's ln, since Wine follows the host's links and shows a link to a folder as a reparse point.

#include <windows.h>

#include <string>

#include "framework/Strings.h"

class TTestLink {
public:
    // Makes Link point to Target, a folder when Folder is set.
    TTestLink(const String& Link, const String& Target, bool Folder) : FLink(Link), FFolder(Folder)
    {
        const DWORD flags =
            SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE | (Folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0);
        if (CreateSymbolicLinkW(Link.c_str(), Target.c_str(), flags) && IsLink()) {
            FMade = true;
            return;
        }
        const std::string link = UnixName(Link), target = UnixName(Target);
        if (link.empty() || target.empty())
            return; // not under Wine: a system that refuses links to this user
        FOnHost = true;
        FMade = RunOnHost(L"/bin/ln", {"-s", "--", target, link}, [this] { return IsLink(); });
    }
    ~TTestLink()
    {
        // The link itself goes, never what it points to: Wine's calls would act on a host link's target.
        if (FOnHost)
            RunOnHost(L"/bin/rm", {"-f", "--", UnixName(FLink)}, [this] { return !Present(); });
        else if (FMade)
            FFolder ? RemoveDirectoryW(FLink.c_str()) : DeleteFileW(FLink.c_str());
    }
    TTestLink(const TTestLink&) = delete;
    TTestLink& operator=(const TTestLink&) = delete;

    bool Made() const { return FMade; }
    // Made on the host side: the system beneath sees the link only as far as Wine shows it.
    bool OnHost() const { return FOnHost; }
    // Whether anything, link or whatever replaced it, is still at the link's place.
    bool Present() const { return GetFileAttributesW(FLink.c_str()) != INVALID_FILE_ATTRIBUTES; }

    // The host's name of a Windows path under Wine, empty elsewhere.
    static std::string UnixName(const String& Path)
    {
        using TUnixName = char*(CDECL*)(LPCWSTR);
        auto unixName = reinterpret_cast<TUnixName>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
        if (!unixName)
            return std::string();
        char* name = unixName(Path.c_str());
        if (!name)
            return std::string();
        std::string s = name;
        HeapFree(GetProcessHeap(), 0, name);
        return s;
    }

private:
    bool IsLink() const
    {
        // A folder link shows as a reparse point; Wine shows a host's file link as the file itself.
        const DWORD a = GetFileAttributesW(FLink.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (!FFolder || (a & FILE_ATTRIBUTE_REPARSE_POINT));
    }

    // Starts a program of the host (Wine runs one that is no Windows program as it is, and gives no handle
    // to wait on), then waits a bounded time for what it was to do.
    template <class TDone>
    static bool RunOnHost(const wchar_t* Program, std::initializer_list<std::string> Args, TDone Done)
    {
        using TDosName = WCHAR*(CDECL*)(LPCSTR);
        auto dosName = reinterpret_cast<TDosName>(reinterpret_cast<void*>(
            GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
        if (!dosName)
            return false;
        WCHAR* program = dosName(WideToUtf8(Program).c_str());
        if (!program)
            return false;
        String line = L"\"" + String(program) + L"\"";
        HeapFree(GetProcessHeap(), 0, program);
        for (const std::string& a : Args)
            line += L" \"" + Utf8ToWide(a) + L"\"";
        STARTUPINFOW si = {};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi = {};
        if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
            return false;
        for (HANDLE h : {pi.hThread, pi.hProcess})
            if (h)
                CloseHandle(h);
        for (int i = 0; i < 500 && !Done(); ++i)
            Sleep(20);
        return Done();
    }

    String FLink;
    bool FFolder;
    bool FMade = false;
    bool FOnHost = false;
};
