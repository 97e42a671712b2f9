/*
 * Checks functions that are bound to a system library on first use, with the address kept in a
 * cell. The fixture swaps the loader's function table for versions that count calls and mostly
 * pass them on, so the tests can tell a lookup from a reuse of the cell. Table and cell are
 * global, so both are put back after each test.
 */
#include <gtest/gtest.h>

#include "util/SystemBinding.h"

namespace {

int moduleLookups, libraryLoads, procLookups;
BOOL lastInitialOwner;
LPCWSTR lastName;

HMODULE WINAPI CountingGetModuleHandle(LPCSTR Name)
{
    ++moduleLookups;
    return ::GetModuleHandleA(Name);
}

HMODULE WINAPI CountingLoadLibrary(LPCSTR Name)
{
    ++libraryLoads;
    return ::LoadLibraryA(Name);
}

// Creates nothing. The handle it returns is a made-up value, to be compared but never closed.
HANDLE WINAPI RecordingCreateMutex(LPSECURITY_ATTRIBUTES, BOOL InitialOwner, LPCWSTR Name)
{
    lastInitialOwner = InitialOwner;
    lastName = Name;
    return reinterpret_cast<HANDLE>(0x1234);
}

FARPROC WINAPI CountingGetProcAddress(HMODULE Module, LPCSTR Name)
{
    ++procLookups;
    return ::GetProcAddress(Module, Name);
}

// Hands out the recorder whatever function is asked for.
FARPROC WINAPI FakeCreateMutexAddress(HMODULE, LPCSTR)
{
    ++procLookups;
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&RecordingCreateMutex));
}

class SystemBinding : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = SystemLoader();
        SystemLoader().GetModuleHandle = CountingGetModuleHandle;
        SystemLoader().LoadLibrary = CountingLoadLibrary;
        SystemLoader().GetProcAddress = CountingGetProcAddress;
        moduleLookups = libraryLoads = procLookups = 0;
        // A filled cell would skip the lookup, and the counters would stay at 0.
        bound::CreateMutexWCell() = nullptr;
    }
    void TearDown() override
    {
        SystemLoader() = saved;
        // The cell may still hold the address of RecordingCreateMutex; left there, later calls
        // would get its made-up handle.
        bound::CreateMutexWCell() = nullptr;
    }
    TSystemLoader saved;
};

}  // namespace

TEST_F(SystemBinding, CreateMutexLooksUpOnceAndNeverLoadsKernel32)
{
    const wchar_t* name = L"ZorvaneBindingTestMutex";
    HANDLE first = bound::CreateMutexW(nullptr, false, name);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(GetLastError(), 0u);
    HANDLE second = bound::CreateMutexW(nullptr, false, name);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // Two calls but one lookup: the second goes straight through the cell. No load is needed
    // because kernel32 is already in every Win32 process.
    EXPECT_EQ(moduleLookups, 1);
    EXPECT_EQ(procLookups, 1);
    EXPECT_EQ(libraryLoads, 0);
    CloseHandle(second);
    CloseHandle(first);
}

TEST_F(SystemBinding, InitialOwnerAndNameReachTheSystemUnchanged)
{
    SystemLoader().GetProcAddress = FakeCreateMutexAddress;
    const wchar_t* name = L"X";
    EXPECT_EQ(bound::CreateMutexW(nullptr, true, name), reinterpret_cast<HANDLE>(0x1234));
    EXPECT_EQ(lastInitialOwner, 1);
    // Compares addresses, not text: the pointer itself must arrive.
    EXPECT_EQ(lastName, name);
    EXPECT_EQ(bound::CreateMutexW(nullptr, false, nullptr), reinterpret_cast<HANDLE>(0x1234));
    EXPECT_EQ(lastInitialOwner, 0);
    EXPECT_EQ(lastName, nullptr);
}

TEST_F(SystemBinding, MissingLibraryAndFunctionAreNamedAndLeaveTheCellEmpty)
{
    // A cell of its own keeps the failed bindings away from the one CreateMutexW uses.
    void* cell = nullptr;
    try {
        BindSystemFunction(cell, "nosuchlibrary_zv.dll", "Anything");
        FAIL();
    } catch (const EJwaLoadLibraryError& e) {
        EXPECT_EQ(e.Message, L"Library not found: nosuchlibrary_zv.dll");
    }
    EXPECT_EQ(libraryLoads, 1);
    EXPECT_EQ(cell, nullptr);
    try {
        BindSystemFunction(cell, "kernel32.dll", "NoSuchFunctionZv");
        FAIL();
    } catch (const EJwaGetProcAddressError& e) {
        EXPECT_EQ(e.Message, L"Function not found: kernel32.dll.NoSuchFunctionZv");
    }
    EXPECT_EQ(cell, nullptr);
    // A failed binding is retried in full on the next call.
    BindSystemFunction(cell, "kernel32.dll", "CreateMutexW");
    EXPECT_NE(cell, nullptr);
}
