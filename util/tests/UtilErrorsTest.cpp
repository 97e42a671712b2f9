/*
 * Checks exceptions that take up the calling thread's last error when they are built. Their
 * message joins the system's text for that code with the caller's own text, given plainly, with
 * format arguments or as a string resource. The last error is easily overwritten, so each test
 * sets it, or makes a call fail, shortly before the exception is built.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include "util/UtilErrors.h"

namespace {

// For code 5 and the text "x" this gives "Win32 error: ", the system's text, " (5)", a line break
// and "x".
String ExpectedMessage(unsigned long Code, const String& CallerText)
{
    return L"Win32 error: " + SysErrorMessage(Code) + L" (" + std::to_wstring(Code) + L")\r\n" + CallerText;
}

} // namespace

TEST(JclWin32Error, CarriesTheLastErrorItsSystemTextAndTheCallersText)
{
    SetLastError(ERROR_ACCESS_DENIED);
    EJclWin32Error plain(L"Could not open the store");
    EXPECT_EQ(plain.LastError(), 5u);
    EXPECT_EQ(plain.LastErrorMsg(), SysErrorMessage(5));
    EXPECT_FALSE(plain.LastErrorMsg().empty());
    EXPECT_EQ(plain.Message, ExpectedMessage(5, L"Could not open the store"));

    // Set anew, because the calls since the first exception may have changed it.
    SetLastError(ERROR_ACCESS_DENIED);
    EJclWin32Error formatted(L"Could not open %s (%d)", {String(L"store"), 7});
    EXPECT_EQ(formatted.LastError(), 5u);
    EXPECT_EQ(formatted.Message, ExpectedMessage(5, L"Could not open store (7)"));
}

TEST(JclWin32Error, TakesTheErrorOfARealFailedCall)
{
    HANDLE file =
        CreateFileW(L"C:\\no-such-folder-zv\\none.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_EQ(file, INVALID_HANDLE_VALUE);
    // Kept only for comparison; the exception fetches the code itself.
    DWORD code = GetLastError();
    try {
        throw EJclWin32Error(L"Reading the settings");
    } catch (const EJclError& e) {
        // Caught as the base class, so the cast shows that the full exception was thrown.
        const auto* win32 = dynamic_cast<const EJclWin32Error*>(&e);
        ASSERT_NE(win32, nullptr);
        EXPECT_EQ(win32->LastError(), code);
        EXPECT_EQ(e.Message, ExpectedMessage(code, L"Reading the settings"));
    }
}

TEST(JclWin32Error, LoadsTheCallersTextFromAStringResource)
{
    // Any string the system's user32 carries serves to show that the text comes from the named module.
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    unsigned id = 0;
    String text;
    // Stops at the first id from 1 to 1999 that has text; id then names that string.
    for (unsigned candidate = 1; candidate < 2000 && text.empty(); ++candidate) {
        text = LoadResString({user32, candidate});
        id = candidate;
    }
    if (text.empty())
        GTEST_SKIP() << "user32 carries no string resources here";
    // Comes after the search, whose resource calls can change the last error.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EJclWin32Error fromResource(TResStringRec{user32, id});
    EXPECT_EQ(fromResource.LastError(), 2u);
    EXPECT_EQ(fromResource.Message, ExpectedMessage(2, text));

    // A missing resource leaves the caller's part empty but keeps the system's part.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EJclWin32Error missing(65000u);
    EXPECT_EQ(missing.Message, ExpectedMessage(2, L""));
}

TEST(JclErrors, FormAHierarchyUnderException)
{
    EXPECT_THROW(throw EJclInternalError(L"x"), EJclError);
    // Even code 0, which stands for success, must give a usable exception.
    SetLastError(0);
    EXPECT_THROW(throw EJclWin32Error(L"x"), EJclError);
    EXPECT_THROW(throw EJclError(L"x"), Exception);
}
