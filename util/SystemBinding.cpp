/*
 * Finds system functions by name on demand: a wrapper in bound passes its static cell to
 * BindSystemFunction, which fills it once through the replaceable loader, and then calls through
 * the cell.
 */
#include "util/SystemBinding.h"

TSystemLoader& SystemLoader()
{
    static TSystemLoader loader;
    return loader;
}

void BindSystemFunction(void*& Cell, const char* ModuleName, const char* FunctionName)
{
    if (Cell)
        return;
    TSystemLoader& loader = SystemLoader();
    // A module that is already loaded is used as it is, without adding to its load count.
    HMODULE module = loader.GetModuleHandle(ModuleName);
    if (!module)
        module = loader.LoadLibrary(ModuleName);
    if (!module)
        throw EJwaLoadLibraryError(Format(L"Library not found: %0:s", {AnsiToWide(ModuleName)}));
    // On failure the cell stays null, so the next call tries the lookup again.
    Cell = reinterpret_cast<void*>(loader.GetProcAddress(module, FunctionName));
    if (!Cell)
        throw EJwaGetProcAddressError(
            Format(L"Function not found: %0:s.%1:s", {AnsiToWide(ModuleName), AnsiToWide(FunctionName)}));
}

namespace bound {

void*& CreateMutexWCell()
{
    static void* cell = nullptr;
    return cell;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES MutexAttributes, bool InitialOwner, LPCWSTR Name)
{
    void*& cell = CreateMutexWCell();
    BindSystemFunction(cell, "kernel32.dll", "CreateMutexW");
    using Fn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, BOOL, LPCWSTR);
    return reinterpret_cast<Fn>(cell)(MutexAttributes, InitialOwner ? TRUE : FALSE, Name);
}

}  // namespace bound
