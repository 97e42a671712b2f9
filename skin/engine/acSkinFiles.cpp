// acSkinFiles: opening a skin's files with device names refused; see acSkinFiles.h.

#include "skin/engine/acSkinFiles.h"

#include <algorithm>
#include <array>
#include <cwctype>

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
