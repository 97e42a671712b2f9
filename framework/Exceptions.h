#pragma once
// The exception classes of the run-time layer. Every error the layer raises derives from Exception and
// carries a readable Message; what() gives the same text in UTF-8 for tools that print std::exception.

#include <exception>
#include <string>

#include "framework/Strings.h"

class Exception : public std::exception {
public:
    explicit Exception(const String& AMessage, int AHelpContext = 0);
    String Message;
    int HelpContext = 0;
    const char* what() const noexcept override;

private:
    mutable std::string FNarrow;
};

#define ZV_DECLARE_EXCEPTION(Name, Base)                                                              \
    class Name : public Base {                                                                        \
    public:                                                                                           \
        using Base::Base;                                                                             \
    };

ZV_DECLARE_EXCEPTION(EConvertError, Exception)
ZV_DECLARE_EXCEPTION(EAbort, Exception)
ZV_DECLARE_EXCEPTION(EListError, Exception)
ZV_DECLARE_EXCEPTION(EStreamError, Exception)
ZV_DECLARE_EXCEPTION(EReadError, EStreamError)
ZV_DECLARE_EXCEPTION(EWriteError, EStreamError)
ZV_DECLARE_EXCEPTION(EFOpenError, EStreamError)
ZV_DECLARE_EXCEPTION(EFCreateError, EStreamError)
ZV_DECLARE_EXCEPTION(ERegistryException, Exception)
ZV_DECLARE_EXCEPTION(EInvalidOperation, Exception)
ZV_DECLARE_EXCEPTION(EArgumentOutOfRange, Exception)
ZV_DECLARE_EXCEPTION(EThread, Exception)

// A failed system call: the code from GetLastError and the system's own text for it.
class EOSError : public Exception {
public:
    EOSError(const String& AMessage, unsigned long AErrorCode);
    unsigned long ErrorCode = 0;
};

// A failed COM or OLE call: the HRESULT it returned and the system's text for it.
class EOleSysError : public Exception {
public:
    EOleSysError(const String& AMessage, long AErrorCode);
    long ErrorCode = 0;
};

// Raises EOleSysError when Result is a failure code; success codes pass.
void OleCheck(long Result);

// The system's message text for an error code, without the trailing line break.
String SysErrorMessage(unsigned long ErrorCode);

// Raises EOSError for GetLastError(), e.g. after a failed system call.
[[noreturn]] void RaiseLastOSError();
[[noreturn]] void RaiseLastOSError(unsigned long ErrorCode);

// Raises EAbort: the silent exception that unwinds without an error message.
[[noreturn]] void Abort();
