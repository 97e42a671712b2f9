#include <windows.h>

#include "framework/Exceptions.h"
#include "framework/Strings.h"

namespace {

UINT SystemPage(unsigned CodePage)
{
    if (CodePage == CP_SYSTEM_ANSI)
        return CP_ACP;
    if (CodePage == CP_SYSTEM_OEM)
        return CP_OEMCP;
    return CodePage;
}

} // namespace

// The system's usual conversion, best-fit mappings included, as other programs of the system read and write
// such text. (Rule keys do not use it: the filter service hashes without best-fit mappings.)
AnsiString WideToCodePage(const String& S, unsigned CodePage)
{
    if (S.empty())
        return {};
    UINT page = SystemPage(CodePage);
    int len = WideCharToMultiByte(page, 0, S.data(), int(S.size()), nullptr, 0, nullptr, nullptr);
    if (len <= 0)
        RaiseLastOSError();
    AnsiString out(size_t(len), '\0');
    WideCharToMultiByte(page, 0, S.data(), int(S.size()), out.data(), len, nullptr, nullptr);
    return out;
}

// A text survives the page when it comes back unchanged. Asking the conversion whether it used the
// default character is not enough: best-fit mappings (a with macron to a plain a) lose the character without
// using it, and the UTF pages refuse the question altogether.
bool CodePageCanHold(const String& S, unsigned CodePage)
{
    return CodePageToWide(WideToCodePage(S, CodePage), CodePage) == S;
}

String CodePageToWide(const AnsiString& S, unsigned CodePage)
{
    if (S.empty())
        return {};
    UINT page = SystemPage(CodePage);
    int len = MultiByteToWideChar(page, 0, S.data(), int(S.size()), nullptr, 0);
    if (len <= 0)
        RaiseLastOSError();
    String out(size_t(len), L'\0');
    MultiByteToWideChar(page, 0, S.data(), int(S.size()), out.data(), len);
    return out;
}

std::string WideToUtf8(const String& S)
{
    return WideToCodePage(S, CP_UTF8_PAGE);
}

String Utf8ToWide(const std::string& S)
{
    return CodePageToWide(S, CP_UTF8_PAGE);
}
