/*
 * Builds the exceptions of the run-time layer and turns failed system and COM calls into them.
 * Both kinds of failure take their wording from SysErrorMessage, and the code travels along in the
 * exception for callers that must tell errors apart.
 */
#include "framework/Exceptions.h"

#include <windows.h>

#include <cwchar>

Exception::Exception(const String& AMessage, int AHelpContext) : Message(AMessage), HelpContext(AHelpContext)
{
}

const char* Exception::what() const noexcept
{
    // The conversion may itself throw, which must not leave a noexcept function. The pointer
    // returned lasts until the next call of what() or the end of the exception.
    try {
        FNarrow = WideToUtf8(Message);
    } catch (...) {
        return "Exception";
    }
    return FNarrow.c_str();
}

EOSError::EOSError(const String& AMessage, unsigned long AErrorCode) : Exception(AMessage), ErrorCode(AErrorCode)
{
}

EOleSysError::EOleSysError(const String& AMessage, long AErrorCode) : Exception(AMessage), ErrorCode(AErrorCode) {}

void OleCheck(long Result)
{
    if (FAILED(Result)) {
        String text = SysErrorMessage(static_cast<unsigned long>(Result));
        // Codes the system has no text for are shown in hexadecimal.
        if (text.empty())
        {
            wchar_t code[16];
            swprintf(code, 16, L"%08lX", static_cast<unsigned long>(Result));
            text = L"OLE error " + String(code);
        }
        throw EOleSysError(text, Result);
    }
}

String SysErrorMessage(unsigned long ErrorCode)
{
    wchar_t* buffer = nullptr;
    // The system allocates the text, so LocalFree releases it; on failure buffer stays null and
    // the result is empty.
    DWORD len = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                   FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                               nullptr, ErrorCode, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    String text;
    if (buffer) {
        text.assign(buffer, len);
        LocalFree(buffer);
    }
    // "Access is denied.\r\n" becomes "Access is denied".
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ' ||
                             text.back() == L'.'))
        text.pop_back();
    return text;
}

void RaiseLastOSError()
{
    RaiseLastOSError(GetLastError());
}

void RaiseLastOSError(unsigned long ErrorCode)
{
    if (ErrorCode == 0)
        throw EOSError(L"A call to an OS function failed", 0);
    throw EOSError(L"System Error.  Code: " + std::to_wstring(ErrorCode) + L".\r\n" + SysErrorMessage(ErrorCode),
                   ErrorCode);
}

void Abort()
{
    throw EAbort(L"Operation aborted");
}
