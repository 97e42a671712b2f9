#include "util/UtilErrors.h"

#include <windows.h>

namespace {

const wchar_t* const Win32ErrorFormat = L"Win32 error: %s (%u)%s%s";

String Compose(unsigned long Code, const String& SystemText, const String& CallerText)
{
    return Format(Win32ErrorFormat, {SystemText, Code, String(L"\r\n"), CallerText});
}

} // namespace

String LoadResString(const TResStringRec& ResString)
{
    HINSTANCE module =
        ResString.Module ? static_cast<HINSTANCE>(ResString.Module) : GetModuleHandleW(nullptr);
    const wchar_t* text = nullptr;
    // With a zero buffer size the system hands out a pointer into the resource itself.
    int length = LoadStringW(module, ResString.Identifier, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text ? String(text, size_t(length)) : String();
}

EJclWin32Error::TCaptured EJclWin32Error::Capture(unsigned long Code)
{
    return {Code, SysErrorMessage(Code)};
}

// Every public constructor reads GetLastError in its delegation, before the caller's text is formatted or
// loaded, since either can make system calls of its own.
EJclWin32Error::EJclWin32Error(const String& Msg) : EJclWin32Error(Capture(GetLastError()), Msg) {}

EJclWin32Error::EJclWin32Error(const String& Fmt, std::initializer_list<TVarRec> Args)
    : EJclWin32Error(Capture(GetLastError()), Fmt, Args)
{
}

EJclWin32Error::EJclWin32Error(unsigned ResIdent)
    : EJclWin32Error(Capture(GetLastError()), TResStringRec{nullptr, ResIdent})
{
}

EJclWin32Error::EJclWin32Error(const TResStringRec& ResString)
    : EJclWin32Error(Capture(GetLastError()), ResString)
{
}

EJclWin32Error::EJclWin32Error(TCaptured Captured, const String& CallerText)
    : EJclError(Compose(Captured.Code, Captured.Text, CallerText)), FLastError(Captured.Code),
      FLastErrorMsg(std::move(Captured.Text))
{
}

EJclWin32Error::EJclWin32Error(TCaptured Captured, const String& Fmt, std::initializer_list<TVarRec> Args)
    : EJclWin32Error(std::move(Captured), Format(Fmt, Args))
{
}

EJclWin32Error::EJclWin32Error(TCaptured Captured, const TResStringRec& ResString)
    : EJclWin32Error(std::move(Captured), LoadResString(ResString))
{
}
