/*
 * Runs the common helpers against the real system: child processes, folder trees, the data folder
 * and log, the default browser and the advert table. Process tests start a helper program that has
 * to lie beside the test executable. File tests use a fixture that gives each one a fresh folder
 * under the temp path and removes it afterwards. The fixture also takes back the common documents
 * folder override, which is shared by the whole process and would otherwise reach later tests.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "service_link/uCommon.h"
#include "TestLinks.h"

namespace {

// The result keeps its trailing separator, so callers append a file name directly.
String ExeFolder()
{
    wchar_t path[MAX_PATH];
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    String s = path;
    return s.substr(0, s.find_last_of(L"\\/") + 1);
}

String ChildExe()
{
    return ExeFolder() + L"service_link_child.exe";
}

// The tag, process id and tick count keep runs apart. GetTempPathW already ends in a backslash,
// but the folder returned does not, so callers add their own.
String NewTempFolder(const wchar_t* Tag)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    String folder = String(temp) + L"zv_sl_" + Tag + L"_" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                    std::to_wstring(GetTickCount());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

// True for files and folders alike, whatever their attributes.
bool Exists(const String& Path)
{
    return GetFileAttributesW(Path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Replaces an existing file and writes the text without its terminating zero. A failed assertion
// here leaves only this helper; the calling test goes on.
void WriteFileText(const String& Path, const char* Text)
{
    HANDLE h =
        CreateFileW(Path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written;
    WriteFile(h, Text, DWORD(strlen(Text)), &written, nullptr);
    CloseHandle(h);
}

// Binary mode keeps "\r\n" as two bytes, which the log test checks. A file that cannot be opened
// reads as an empty string.
std::string ReadBytes(const String& Path)
{
    std::ifstream in(Path.c_str(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class TempFolder : public ::testing::Test {
protected:
    void SetUp() override { Root = NewTempFolder(L"common"); }
    // Runs even when a fatal assertion ended the test early, so neither the override nor the
    // folder is left behind.
    void TearDown() override
    {
        SetCommonDocumentsFolder(L"");
        DeleteFolderTree(Root, true);
    }
    String Root;
};

} // namespace

TEST(RunAndWait, TrueOnlyForAProgramThatEndsWithExitCodeZero)
{
    EXPECT_TRUE(RunAndWait(ChildExe(), L"exit 0"));
    EXPECT_FALSE(RunAndWait(ChildExe(), L"exit 1"));
    // A program that cannot be started gives false as well, not an exception.
    EXPECT_FALSE(RunAndWait(ExeFolder() + L"no_such_program.exe", L""));
}

TEST(RunAndWait, ProgramOutlivingTheWaitGivesFalseAndKeepsRunning)
{
    String name = L"zv_sl_child_" + std::to_wstring(GetCurrentProcessId());
    // Created before the child starts, so it is there whenever the child looks for it. It is a
    // manual-reset event and stays signalled once set; the process id in the name keeps parallel
    // runs apart.
    HANDLE quit = CreateEventW(nullptr, TRUE, FALSE, (name + L"_quit").c_str());
    ASSERT_NE(quit, nullptr);
    EXPECT_FALSE(RunAndWait(ChildExe(), L"wait " + name, 300));
    HANDLE alive = nullptr;
    // Waits up to 200 * 50 ms = 10 s, as the child may be slow to start. A named event exists only
    // while some process holds it, so opening it after RunAndWait has returned shows that the
    // child is still running.
    for (int i = 0; i < 200 && !alive; ++i) {
        alive = OpenEventW(SYNCHRONIZE, FALSE, (name + L"_alive").c_str());
        if (!alive)
            Sleep(50);
    }
    EXPECT_NE(alive, nullptr) << "the program did not keep running";
    // Set even if the child was not seen, so that one starting late still finds the signal while
    // this handle is open.
    SetEvent(quit);
    if (alive)
        CloseHandle(alive);
    CloseHandle(quit);
}

TEST_F(TempFolder, DeleteFolderTreeRemovesNestedFoldersWhateverTheirAttributes)
{
    // The same tree is built twice: with true the top folder goes too, with false it stays but is
    // emptied.
    for (bool removeFolder : {true, false}) {
        String top = Root + (removeFolder ? L"\\with" : L"\\without");
        CreateDirectoryW(top.c_str(), nullptr);
        String nested = top + L"\\hidden";
        CreateDirectoryW(nested.c_str(), nullptr);
        CreateDirectoryW((nested + L"\\deeper").c_str(), nullptr);
        WriteFileText(nested + L"\\deeper\\f.txt", "x");
        WriteFileText(top + L"\\readonly.txt", "x");
        // Windows refuses to delete a read-only file, so the attribute has to be dealt with first.
        SetFileAttributesW((top + L"\\readonly.txt").c_str(), FILE_ATTRIBUTE_READONLY);
        SetFileAttributesW(nested.c_str(),
                           FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE);
        CreateDirectoryW((top + L"\\empty").c_str(), nullptr);

        EXPECT_TRUE(DeleteFolderTree(top, removeFolder)) << removeFolder;
        EXPECT_EQ(Exists(top), !removeFolder);
        EXPECT_FALSE(Exists(nested));
        EXPECT_FALSE(Exists(top + L"\\readonly.txt"));
    }
    // A folder that does not exist counts as removed.
    EXPECT_TRUE(DeleteFolderTree(Root + L"\\never_was", true));
}

TEST_F(TempFolder, DeleteFolderTreeReportsAnEntryItCouldNotRemove)
{
    String top = Root + L"\\tree";
    CreateDirectoryW(top.c_str(), nullptr);
    WriteFileText(top + L"\\a_locked.txt", "x");
    WriteFileText(top + L"\\b.txt", "x");
    CreateDirectoryW((top + L"\\c").c_str(), nullptr);
    // Share mode 0 keeps others from opening the file, so it cannot be deleted while this handle
    // is open.
    HANDLE locked = CreateFileW((top + L"\\a_locked.txt").c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(DeleteFolderTree(top, true));
    EXPECT_FALSE(DeleteFolderTree(top, false));
    EXPECT_TRUE(Exists(top + L"\\a_locked.txt"));
    // One failure must not stop the rest: b.txt goes although a_locked.txt stays.
    EXPECT_FALSE(Exists(top + L"\\b.txt"));
    CloseHandle(locked);
    EXPECT_TRUE(DeleteFolderTree(top, true));
    EXPECT_FALSE(Exists(top));
}

TEST_F(TempFolder, DeleteFolderTreeRemovesLinksWithoutEnteringThem)
{
    String outside = Root + L"\\outside";
    CreateDirectoryW(outside.c_str(), nullptr);
    WriteFileText(outside + L"\\keep.txt", "keep");
    String top = Root + L"\\tree";
    CreateDirectoryW(top.c_str(), nullptr);
    // The link inside the tree points to a folder beside it, so anything lost from "outside" was
    // deleted through the link.
    TTestLink link(top + L"\\link", outside, true);
    if (!link.Made() && !link.OnHost())
        GTEST_SKIP() << "this system makes no links for this user";
    ASSERT_TRUE(link.Made());
    // Kept for later, because the right answer depends on whether the link itself is still there.
    const bool removed = DeleteFolderTree(top, true);
    EXPECT_TRUE(Exists(outside + L"\\keep.txt")) << "the tree was followed into the link's target";
    if (link.Present()) {
        // Wine removes no host link, only (when empty) its target: a link left behind is reported.
        EXPECT_TRUE(link.OnHost());
        EXPECT_FALSE(removed);
    } else {
        EXPECT_TRUE(removed);
        EXPECT_FALSE(Exists(top));
    }
}

TEST_F(TempFolder, DataFolderAndErrorLogLiveUnderTheCommonDocumentsFolder)
{
    SetCommonDocumentsFolder(Root);
    // Without the create flag only the path is worked out, with its trailing backslash;
    // GetErrorLogFile below creates the folder itself.
    String data = GetDataFolder(false);
    EXPECT_EQ(data, Root + L"\\ZorvaneFirewall\\");
    EXPECT_FALSE(Exists(data)) << "created without the create flag";
    EXPECT_EQ(GetErrorLogFile(), Root + L"\\ZorvaneFirewall\\ErrorZir.log");
    EXPECT_TRUE(Exists(data));
    // A folder deleted meanwhile is created again.
    ASSERT_TRUE(DeleteFolderTree(data, true));
    EXPECT_EQ(GetErrorLogFile(), Root + L"\\ZorvaneFirewall\\ErrorZir.log");
    EXPECT_TRUE(Exists(data));
}

TEST(DataFolder, DefaultsToTheSystemCommonDocumentsFolder)
{
    String docs = GetSpecialFolder(46);
    ASSERT_FALSE(docs.empty());
    // A backslash is added only where the system's path lacks one, so that neither a missing nor a
    // doubled separator passes.
    EXPECT_EQ(GetDataFolder(false), (docs.back() == L'\\' ? docs : docs + L"\\") + L"ZorvaneFirewall\\");
}

TEST_F(TempFolder, WriteLogAppendsTimeStampedAnsiLines)
{
    String log = Root + L"\\sub\\dir\\test.log";
    // The third argument suppresses the line altogether: not even the missing folders are created.
    // The next call makes both "sub" and "dir".
    WriteLog(L"skipped", log, true, false);
    EXPECT_FALSE(Exists(log));
    WriteLog(L"Zir err (en:3) - [x] [Message=caf\u00e9]", log, false, false);
    WriteLog(L"second", log, false, false);
    std::string text = ReadBytes(log);
    // The accented letter must be the single byte E9, so the match needs an ANSI code page that
    // has it there, such as 1252.
    std::regex twoLines(
        R"(\[[0-9]{1,2}:[0-9]{2}:[0-9]{2}[^\]]*\] Zir err \(en:3\) - \[x\] \[Message=caf\xE9\]\r\n)"
        R"(\[[^\]]+\] second\r\n)");
    EXPECT_TRUE(std::regex_match(text, twoLines)) << text;
    // The fourth argument starts the file afresh, so the two earlier lines are gone.
    WriteLog(L"only", log, false, true);
    EXPECT_TRUE(std::regex_match(ReadBytes(log), std::regex(R"(\[[^\]]+\] only\r\n)")));
    // Suppressing wins over starting afresh: the file keeps its line.
    WriteLog(L"skipped", log, true, true);
    EXPECT_TRUE(std::regex_match(ReadBytes(log), std::regex(R"(\[[^\]]+\] only\r\n)")));
    WriteLog(L"nowhere", L"", false, false);
}

// A quoted path ends at its closing quote, an unquoted one at its extension, which comes back in
// lower case: "VIEW.EXE %1" gives "VIEW.exe". A command without ".exe", or an empty one, gives the
// fallback.
TEST(DefaultBrowser, IsTakenFromTheOpenCommandUpToItsProgram)
{
    struct {
        const wchar_t* Command;
        const wchar_t* Browser;
    } cases[] = {
        {L"\"C:\\Program Files\\Web\\browser.exe\" -osint -url \"%1\"",
         L"C:\\Program Files\\Web\\browser.exe"},
        {L"C:\\APPS\\VIEW.EXE %1", L"C:\\APPS\\VIEW.exe"},
        {L"rundll32 url.dll,FileProtocolHandler %1", L"iexplore.exe"},
        {L"", L"iexplore.exe"},
    };
    for (auto& c : cases)
        EXPECT_EQ(BrowserFromOpenCommand(c.Command, L"iexplore.exe"), c.Browser);
}

// Both conditions are needed, and the name is compared without regard to case.
TEST(DefaultBrowser, OnlyAnotherBrowserOfAKnownUserIsStartedAsThatUser)
{
    EXPECT_FALSE(OpenURLAsConsoleUser(false, L"C:\\Web\\browser.exe"));
    EXPECT_FALSE(OpenURLAsConsoleUser(true, L"IEXPLORE.EXE"));
    EXPECT_TRUE(OpenURLAsConsoleUser(true, L"C:\\Web\\browser.exe"));
}

TEST(DefaultBrowser, SystemAnswersWithAProgram)
{
    TUserToken token;
    String sid;
    GetConsoleUserSid(token, sid);
    // Whether a console user is found depends on the machine, so the token is checked only when
    // there is a SID.
    if (!sid.empty()) {
        EXPECT_EQ(sid.rfind(L"S-1-", 0), 0u);
        EXPECT_TRUE(bool(token));
    }
    String browser;
    GetDefaultBrowser(token, browser);
    // Fatal, because size() - 4 would wrap around for a shorter name and make substr throw.
    ASSERT_GE(browser.size(), 4u);
    EXPECT_EQ(_wcsicmp(browser.substr(browser.size() - 4).c_str(), L".exe"), 0);
}

TEST(AdvertTable, TilesWithADescriptionHaveItInEveryLanguage)
{
    EXPECT_EQ(AdvertTypes[0].resname, L"nizadvert1");
    EXPECT_EQ(AdvertTexts[0][0], L"Get rid of spy software");
    EXPECT_EQ(AdvertTexts[0][1], L"Избавьтесь от шпионских\r\nпрограмм");
    EXPECT_EQ(AdvertTexts[0][2], L"Spionageprogramme\r\nbeseitigen");
    // Language 0 is the yardstick: where its text is empty the other two must be empty, and where
    // it is filled they must be filled.
    for (int row = 0; row < AdvertCount; ++row)
        for (int lang = 1; lang < 3; ++lang)
            EXPECT_EQ(AdvertTexts[row][0].empty(), AdvertTexts[row][lang].empty()) << row << " " << lang;
    for (int row : {3, 4}) {
        EXPECT_EQ(AdvertTypes[row].resname, L"nizadvert2");
        EXPECT_EQ(AdvertTypes[row].state, 4);
        EXPECT_EQ(AdvertTypes[row].ProgressPos, 30);
    }
}
