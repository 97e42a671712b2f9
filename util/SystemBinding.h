#pragma once
// System functions looked up by name at their first call instead of through the import table, so that a
// missing library or function shows up as an exception that names it, at the call.

#include <windows.h>

#include "framework/Exceptions.h"

ZV_DECLARE_EXCEPTION(EJwaError, Exception)
ZV_DECLARE_EXCEPTION(EJwaLoadLibraryError, EJwaError)
ZV_DECLARE_EXCEPTION(EJwaGetProcAddressError, EJwaError)

// Fills Cell with the address of ModuleName!FunctionName unless it holds one already. A module that has to
// be loaded stays loaded for the rest of the process.
void BindSystemFunction(void*& Cell, const char* ModuleName, const char* FunctionName);

// The loader calls the binder makes; tests replace them to watch or fail the lookup.
struct TSystemLoader {
    HMODULE(WINAPI* GetModuleHandle)(LPCSTR) = ::GetModuleHandleA;
    HMODULE(WINAPI* LoadLibrary)(LPCSTR) = ::LoadLibraryA;
    FARPROC(WINAPI* GetProcAddress)(HMODULE, LPCSTR) = ::GetProcAddress;
};
TSystemLoader& SystemLoader();

namespace bound {

// kernel32's CreateMutexW, bound at its first call. The result and the thread's last error are kernel32's
// own: ERROR_ALREADY_EXISTS after a successful call means the mutex existed already.
HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES MutexAttributes, bool InitialOwner, LPCWSTR Name);

// The binding cell of CreateMutexW, for tests that need it empty again.
void*& CreateMutexWCell();

}  // namespace bound
