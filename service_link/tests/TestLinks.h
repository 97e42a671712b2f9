#pragma once
// One symbolic link for the tests of code that must never follow one, made as framework/testing/HostLinks.h
// makes them, and told apart by how the system beneath shows it: Wine shows a host's link to a folder as a
// reparse point, and a host's link to a file as the file itself.

#include <windows.h>

#include <string>
#include <vector>

#include "framework/Strings.h"
#include "framework/testing/HostLinks.h"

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
        const std::string link = hostlinks::UnixPath(Link), target = hostlinks::UnixPath(Target);
        if (link.empty() || target.empty())
            return; // not under Wine: a system that refuses links to this user
        FOnHost = true;
        FMade = RunOnHost("/bin/ln", {"-s", "--", target, link}, [this] { return IsLink(); });
    }
    ~TTestLink()
    {
        // The link itself goes, never what it points to: Wine's calls would act on a host link's target.
        if (FOnHost)
            RunOnHost("/bin/rm", {"-f", "--", hostlinks::UnixPath(FLink)}, [this] { return !Present(); });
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

private:
    bool IsLink() const
    {
        // A folder link shows as a reparse point; Wine shows a host's file link as the file itself.
        const DWORD a = GetFileAttributesW(FLink.c_str());
        return a != INVALID_FILE_ATTRIBUTES && (!FFolder || (a & FILE_ATTRIBUTE_REPARSE_POINT));
    }

    // Runs a program of the host, then waits a bounded time for what it was to do.
    template <class TDone>
    static bool RunOnHost(const char* Program, const std::vector<std::string>& Args, TDone Done)
    {
        if (!hostlinks::RunHost(Program, Args))
            return false;
        for (int i = 0; i < 500 && !Done(); ++i)
            Sleep(20);
        return Done();
    }

    String FLink;
    bool FFolder;
    bool FMade = false;
    bool FOnHost = false;
};
