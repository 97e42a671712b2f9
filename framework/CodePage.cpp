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

// The UTF pages refuse a default character; every other page takes its own.
bool TakesDefaultChar(UINT page) { return page != CP_UTF8 && page != CP_UTF7; }

}  // namespace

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

bool CodePageCanHold(const String& S, unsigned CodePage)
{
    UINT page = SystemPage(CodePage);
    if (S.empty() || !TakesDefaultChar(page))
        return true;
    BOOL used = FALSE;
    WideCharToMultiByte(page, WC_NO_BEST_FIT_CHARS, S.data(), int(S.size()), nullptr, 0, nullptr, &used);
    return !used;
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

std::string WideToUtf8(const String& S) { return WideToCodePage(S, CP_UTF8_PAGE); }

String Utf8ToWide(const std::string& S) { return CodePageToWide(S, CP_UTF8_PAGE); }
