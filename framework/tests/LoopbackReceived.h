#pragma once
// What the loopback test server (tools/testserver.py) received, read from its folder: the HTTP client's
// tests and the bug report's count the posts that reached it.

#include <windows.h>

#include "framework/Strings.h"

// The posts the server kept, one numbered folder each under <Root>\received.
inline int ReportsReceived(const String& Root)
{
    int n = 0;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((Root + L"\\received\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE)
        return 0;
    do {
        n += (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && data.cFileName[0] != L'.';
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return n;
}
