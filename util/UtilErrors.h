#pragma once
// The common error classes of the utility library.

#include <initializer_list>

#include "framework/Exceptions.h"

ZV_DECLARE_EXCEPTION(EJclError, Exception)
ZV_DECLARE_EXCEPTION(EJclInternalError, EJclError)

// A string resource of a module: the caller's text of an error loaded from resources.
struct TResStringRec {
    void* Module = nullptr; // nullptr: the program's own module
    unsigned Identifier = 0;
};

// A failed system call. The thread's last error is taken when the exception is made, before anything
// else can overwrite it; the message is "Win32 error: <system text> (<code>)", a line break, and the
// caller's text.
class EJclWin32Error : public EJclError {
public:
    explicit EJclWin32Error(const String& Msg);
    EJclWin32Error(const String& Fmt, std::initializer_list<TVarRec> Args);
    explicit EJclWin32Error(unsigned ResIdent);
    explicit EJclWin32Error(const TResStringRec& ResString);

    unsigned long LastError() const { return FLastError; }
    const String& LastErrorMsg() const { return FLastErrorMsg; }

private:
    struct TCaptured {
        unsigned long Code;
        String Text;
    };
    static TCaptured Capture(unsigned long Code);
    EJclWin32Error(TCaptured Captured, const String& CallerText);
    EJclWin32Error(TCaptured Captured, const String& Fmt, std::initializer_list<TVarRec> Args);
    EJclWin32Error(TCaptured Captured, const TResStringRec& ResString);

    unsigned long FLastError = 0;
    String FLastErrorMsg;
};

// The text of a string resource; empty when the module has no such string.
String LoadResString(const TResStringRec& ResString);
