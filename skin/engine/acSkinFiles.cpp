// acSkinFiles: opening a skin's files with device names refused, and where an open file really lies; see
// acSkinFiles.h.

#include "skin/engine/acSkinFiles.h"

#include <windows.h>

#include <winternl.h>

#include <algorithm>
#include <array>
#include <cwctype>
#include <vector>

#include "framework/Files.h"

namespace {

bool SameLetters(std::wstring_view A, std::wstring_view B)
{
    return A.size() == B.size() && std::equal(A.begin(), A.end(), B.begin(),
                                              [](wchar_t X, wchar_t Y) { return std::towupper(X) == Y; });
}

// One part of a path: the system looks at the name before its first dot (or a stream's colon), blanks at
// its end dropped, so "com1", "COM1.BMP", "Com1 .x.y" and "COM1:s" all name the first serial port.
bool IsDeviceName(std::wstring_view Part)
{
    std::wstring_view base = Part.substr(0, std::min(Part.find_first_of(L".:"), Part.size()));
    while (!base.empty() && base.back() == L' ')
        base.remove_suffix(1);
    static constexpr std::array<std::wstring_view, 6> Plain = {L"CON", L"PRN",    L"AUX",
                                                               L"NUL", L"CONIN$", L"CONOUT$"};
    for (std::wstring_view name : Plain)
        if (SameLetters(base, name))
            return true;
    if (base.size() != 4 ||
        !(SameLetters(base.substr(0, 3), L"COM") || SameLetters(base.substr(0, 3), L"LPT")))
        return false;
    const wchar_t n = base[3];
    return (n >= L'0' && n <= L'9') || n == L'\u00B9' || n == L'\u00B2' || n == L'\u00B3';
}

} // namespace

bool NamesDevice(std::wstring_view Path)
{
    size_t start = 0;
    for (size_t i = 0; i <= Path.size(); ++i)
        if (i == Path.size() || Path[i] == L'\\' || Path[i] == L'/') {
            if (IsDeviceName(Path.substr(start, i - start)))
                return true;
            start = i + 1;
        }
    return false;
}

bool SkinFileExists(const String& Path)
{
    return !NamesDevice(Path) && FileExists(Path);
}

std::unique_ptr<TFileStream> OpenSkinFile(const String& Path)
{
    if (!SkinFileExists(Path))
        return nullptr;
    return std::make_unique<TFileStream>(Path, fmOpenRead | fmShareDenyWrite);
}

namespace {

// The object name of an open file or folder in the system's device namespace ("\Device\...\name"),
// links followed: first as the system's final path, else as the name the object manager gives the handle
// (systems whose final path fails for a volume). Both answer in the same namespace, so a file's answer
// compares with its folder's whichever way each came.
String FinalPathOf(HANDLE Handle)
{
    std::vector<wchar_t> buf(MAX_PATH);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = GetFinalPathNameByHandleW(Handle, buf.data(), DWORD(buf.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
        if (n == 0)
            break;
        if (n < buf.size())
            return String(buf.data(), n);
        buf.resize(size_t(n) + 1);
    }
    using TNtQueryObject = LONG(NTAPI*)(HANDLE, int, void*, ULONG, ULONG*);
    static const auto query = reinterpret_cast<TNtQueryObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtQueryObject")));
    if (!query)
        return String();
    constexpr int ObjectNameInformationClass = 1;
    std::vector<uint8_t> info(sizeof(UNICODE_STRING) + 1024 * sizeof(wchar_t));
    for (int attempt = 0; attempt < 2; ++attempt) {
        ULONG needed = 0;
        const LONG status =
            query(Handle, ObjectNameInformationClass, info.data(), ULONG(info.size()), &needed);
        if (status >= 0) {
            const auto* name = reinterpret_cast<const UNICODE_STRING*>(info.data());
            return name->Buffer ? String(name->Buffer, name->Length / sizeof(wchar_t)) : String();
        }
        // Names are bounded by the system's path limit: one larger buffer is all a name can need.
        if (needed <= info.size() || needed > 0x10000 * sizeof(wchar_t) + sizeof(UNICODE_STRING))
            break;
        info.resize(needed);
    }
    return String();
}

} // namespace

String FolderFinalPath(const String& Dir)
{
    if (Dir.empty() || NamesDevice(Dir))
        return String();
    // A folder is opened for its name only; backup semantics let a folder be opened at all.
    HANDLE h =
        CreateFileW(Dir.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return String();
    String path = FinalPathOf(h);
    CloseHandle(h);
    while (!path.empty() && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

bool FileLiesInside(const TFileStream& File, const String& FolderFinal)
{
    if (FolderFinal.empty())
        return false;
    const String path = FinalPathOf(File.Handle());
    const size_t n = FolderFinal.size();
    // Names are compared as the file system does, without regard to case.
    return path.size() > n + 1 && path[n] == L'\\' &&
           CompareStringOrdinal(path.data(), int(n), FolderFinal.data(), int(n), TRUE) == CSTR_EQUAL;
}
