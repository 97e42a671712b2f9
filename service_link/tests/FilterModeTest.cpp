// The filter mode buttons, the tray items and the question poll against a private product key and stand-in
// windows; and the fake service's registry output read as the real service's.

#include <gtest/gtest.h>

#include "FakeWindows.h"
#include "service_link/FilterMode.h"
#include "service_link/TrafficMonitor.h"
#include "service_link/uLang.h"

namespace {

class FilterMode : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (fake::TButton* b : {&Main.Training, &Main.Allow, &Main.AllBlock})
            b->OnClick = [this](fake::TButton& B) { Modes.ButtonTrainingClick(B); };
        for (fake::TButton* b : {&Main.Panel11, &Main.Panel12})
            b->OnClick = [this](fake::TButton& B) { Modes.PanelButton11Click(B); };
        Main.Items[0].FChecked = true;
        Main.Dialogs = &Dialogs;
    }
    String Stored() const { return Key.GetString(L"Settings", L"TrafBlockMode"); }
    // The resource name of the picture a button shows in one state.
    String Shown(fake::TButton& B, TButtonBitmapKind Kind) { return Names[B.FBitmaps.Pictures.at(Kind)]; }
    String Checks() const
    {
        String s;
        for (auto& i : Main.Items)
            s += i.FChecked ? L'x' : L'.';
        return s;
    }
    void Question(const String& Name, const String& Path, const String& Accept, const String& Ip, int Port)
    {
        const String sub = L"Rules_old\\" + Name;
        Key.PutString(sub, L"path", Path);
        Key.PutString(sub, L"accept", Accept);
        Key.PutString(sub, L"ip", Ip);
        Key.PutDword(sub, L"port", Port);
    }

    fake::TTestProductKey Key;
    fake::TMain Main;
    fake::TDialogs Dialogs;
    std::map<TGraphic*, String> Names;
    TFilterModeControl Modes{Main, [this](const String& Name) {
                                 auto bmp = std::make_unique<TBitmap>();
                                 Names[bmp.get()] = Name;
                                 return bmp;
                             }};
};

TEST_F(FilterMode, BaseButtonsStoreTheirDigitAndSwitchTrustFiltersOff)
{
    Main.Panel11.SetTag(1);
    Main.Items[3].FChecked = true;
    Main.Allow.Click();
    EXPECT_EQ(Stored(), L"2");
    EXPECT_EQ(Main.Allow.Tag(), 1);
    EXPECT_EQ(Main.Training.Tag(), 0);
    EXPECT_EQ(Main.Panel11.Tag(), -1);
    EXPECT_EQ(Checks(), L".x...");
    EXPECT_EQ(Shown(Main.Allow, bbUp), L"r_n_RES");
    EXPECT_EQ(Shown(Main.Allow, bbDown), L"r_n_RES");
    EXPECT_EQ(Shown(Main.Training, bbUp), L"o_RES");
    EXPECT_EQ(Shown(Main.Training, bbHot), L"o_k_RES");
    EXPECT_EQ(Shown(Main.Panel11, bbUp), L"b2_RES");
    EXPECT_FALSE(Main.Pravilo().Enabled());

    Modes.PopupItem1Click(3); // the tray items click their button
    EXPECT_EQ(Stored(), L"0");
    EXPECT_EQ(Modes.GetCurrentBlockMode(), bmBlockAll);
    Modes.PopupItem1Click(1);
    EXPECT_EQ(Stored(), L"1");
    EXPECT_TRUE(Main.Pravilo().Enabled()); // training restarts the question poll
}

TEST_F(FilterMode, TrustFiltersToggleAndReplaceEachOther)
{
    Main.Training.Click();
    Main.Panel11.Click();
    EXPECT_EQ(Stored(), L"11");
    EXPECT_EQ(Main.Panel11.Tag(), 1);
    EXPECT_EQ(Main.Training.Tag(), 1); // the base mode stays active underneath
    EXPECT_EQ(Shown(Main.Training, bbUp), L"o_RES");
    EXPECT_EQ(Shown(Main.Panel11, bbUp), L"b2_n_RES");
    EXPECT_EQ(Checks(), L"...x.");

    Modes.PopupItem1Click(5);
    EXPECT_EQ(Stored(), L"21");
    EXPECT_EQ(Main.Panel11.Tag(), -1);
    EXPECT_EQ(Main.Panel12.Tag(), 1);
    EXPECT_EQ(Checks(), L"....x");

    Main.Panel12.Click();
    EXPECT_EQ(Stored(), L"1");
    EXPECT_EQ(Main.Panel12.Tag(), -1);
    EXPECT_EQ(Shown(Main.Training, bbUp), L"o_n_RES");
    EXPECT_EQ(Checks(), L"....."); // base items stay unchecked until a base button is clicked

    Main.AllBlock.Click();
    Main.Panel11.Click();
    EXPECT_EQ(Stored(), L"10");
    Main.Allow.Click();
    EXPECT_EQ(Stored(), L"2");
    EXPECT_EQ(Main.Panel11.Tag(), -1);
}

TEST_F(FilterMode, StoredModeIsRestored)
{
    struct {
        const wchar_t* Value;
        int Training, Allow, AllBlock, P11, P12;
    } cases[] = {{L"", 1, 0, 0, -1, -1},
                 {L"0", 0, 0, 1, -1, -1},
                 {L"2", 0, 1, 0, -1, -1},
                 {L"12", 0, 1, 0, 2, -1},
                 {L"20", 0, 0, 1, -1, 0}};
    for (auto& c : cases) {
        Main.AllBlock.SetTag(0);
        Main.Allow.SetTag(0);
        Main.Training.Click(); // a known state first
        Main.Training.SetTag(0);
        Modes.RestoreBlockMode(c.Value);
        EXPECT_EQ(Main.Training.Tag(), c.Training) << c.Value;
        EXPECT_EQ(Main.Allow.Tag(), c.Allow) << c.Value;
        EXPECT_EQ(Main.AllBlock.Tag(), c.AllBlock) << c.Value;
        EXPECT_EQ(Main.Panel11.Tag(), c.P11) << c.Value;
        EXPECT_EQ(Main.Panel12.Tag(), c.P12) << c.Value;
    }
    Key.PutString(L"Settings", L"TrafBlockMode", L"keep");
    Modes.RestoreBlockMode(L"3");
    EXPECT_EQ(Stored(), L"keep");
}

// Each show restores the stored mode whatever the buttons showed before: "22" written while the window was
// hidden over training comes back as "22", not "21".
TEST_F(FilterMode, StoredTwoDigitModeIsRestoredOverAnyEarlierMode)
{
    const wchar_t* values[] = {L"22", L"10", L"21", L"12", L"1", L"20"};
    for (const wchar_t* before : values)
        for (const wchar_t* stored : values) {
            Modes.RestoreBlockMode(before);
            Key.PutString(L"Settings", L"TrafBlockMode", stored);
            Modes.RestoreBlockMode(stored);
            EXPECT_EQ(Stored(), stored) << before << L" then " << stored;
        }
    Modes.RestoreBlockMode(L"11");
    Modes.RestoreBlockMode(L"22");
    EXPECT_EQ(Modes.GetCurrentBlockMode(), bmAllowAll);
    EXPECT_EQ(Main.Panel12.Tag(), 2);
    EXPECT_EQ(Main.Panel11.Tag(), -1);
    EXPECT_EQ(Checks(), L"....x");
    EXPECT_EQ(Shown(Main.Panel12, bbUp), L"r2_n_RES");
    EXPECT_EQ(Shown(Main.Training, bbUp), L"o_RES");
    EXPECT_EQ(Shown(Main.Allow, bbUp), L"r_RES") << "the filter shows over its base";
}

// A stored value that is no mode selects nothing, and the tray menu says the same as the buttons.
TEST_F(FilterMode, StoredValueThatIsNoModeShowsNoModeInButtonsAndTray)
{
    for (const wchar_t* before : {L"1", L"12"}) {
        Modes.RestoreBlockMode(before);
        Key.PutString(L"Settings", L"TrafBlockMode", L"5");
        Modes.RestoreBlockMode(L"5");
        EXPECT_EQ(Checks(), L".....") << before;
        for (fake::TButton* b : {&Main.Training, &Main.Allow, &Main.AllBlock})
            EXPECT_EQ(b->Tag(), 0) << before;
        EXPECT_EQ(Main.Panel11.Tag(), -1);
        EXPECT_EQ(Main.Panel12.Tag(), -1);
        EXPECT_EQ(Shown(Main.Training, bbUp), L"o_RES");
        EXPECT_EQ(Shown(Main.Panel11, bbUp), L"b2_RES");
        EXPECT_EQ(Stored(), L"5");
    }
}

TEST_F(FilterMode, PollShowsTheFirstQuestionOnceNoDialogIsShowing)
{
    Question(L"b_second", L"C:\\Tools\\ftp.exe", L"1", L"10.1.2.3", 21);
    Question(L"a_first", L"C:\\Web\\browser.exe", L"0", L"0.0.0.0", 80);
    Main.Pravilo().SetEnabled(true);
    Modes.PraviloTimer(nullptr);

    EXPECT_TRUE(Main.Pravilo().Enabled());
    EXPECT_EQ(Dialogs.ActiveDlg(), dlgAccess);
    EXPECT_EQ(Dialogs.Shows, 1);
    EXPECT_EQ(Dialogs.FRegKey, L"a_first");
    EXPECT_EQ(Dialogs.FRegPath, Key.Path(L"Rules_old"));
    EXPECT_EQ(Dialogs.FPath, L"C:\\Web\\browser.exe");
    EXPECT_EQ(Dialogs.FIp, L"-");
    EXPECT_EQ(Dialogs.FPort, 80);
    EXPECT_EQ(Dialogs.LbApp14().Caption(), L"browser.exe");
    EXPECT_EQ(Dialogs.LbAppPath14().Hint, L"C:\\Web\\browser.exe");
    EXPECT_EQ(Dialogs.LbIP14().Caption(), L"-");
    EXPECT_EQ(Dialogs.LbPort14().Caption(), L"-");
    EXPECT_EQ(Dialogs.lbMsg14_2().Caption(), LangStr(LangAccessMsg, 0));
    EXPECT_TRUE(Key.HasValue(L"Rules_old\\a_first", L"path")); // only an answer removes it

    // While the prompt is up nothing changes; after the answer the next question follows.
    Modes.PraviloTimer(nullptr);
    EXPECT_EQ(Dialogs.Shows, 1);
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, Key.Path(L"Rules_old\\a_first"));
    Dialogs.FActive = dlgNone;
    Modes.PraviloTimer(nullptr);
    EXPECT_EQ(Dialogs.FRegKey, L"b_second");
    EXPECT_EQ(Dialogs.LbIP14().Caption(), L"10.1.2.3");
    EXPECT_EQ(Dialogs.LbPort14().Caption(), L"21");
    EXPECT_EQ(Dialogs.lbMsg14_2().Caption(), LangStr(LangAccessMsg, 1));
}

// The service writes a question value by value: one without its address or port yet is read again at a
// later tick (the questions after it are asked meanwhile), never answered as "-" and port 0.
TEST_F(FilterMode, PollWaitsForAHalfWrittenQuestionAndAsksTheNextMeanwhile)
{
    Key.PutString(L"Rules_old\\a_half", L"path", L"C:\\x.exe");
    Modes.PraviloTimer(nullptr);
    EXPECT_EQ(Dialogs.Shows, 0);
    Key.PutString(L"Rules_old\\a_half", L"ip", L"10.0.0.7");
    Question(L"b_whole", L"C:\\y.exe", L"0", L"10.0.0.8", 8);
    Modes.PraviloTimer(nullptr);
    EXPECT_EQ(Dialogs.Shows, 1);
    EXPECT_EQ(Dialogs.FRegKey, L"b_whole");
    EXPECT_TRUE(Key.HasValue(L"Rules_old\\a_half", L"path")) << "a half-written question stays";

    Dialogs.FActive = dlgNone;
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, Key.Path(L"Rules_old\\b_whole"));
    Key.PutDword(L"Rules_old\\a_half", L"port", 443);
    Modes.PraviloTimer(nullptr);
    EXPECT_EQ(Dialogs.Shows, 2);
    EXPECT_EQ(Dialogs.FRegKey, L"a_half");
    EXPECT_EQ(Dialogs.FIp, L"10.0.0.7");
    EXPECT_EQ(Dialogs.FPort, 443);
    EXPECT_EQ(Dialogs.LbPort14().Caption(), L"443");
}

// A question short of a value, or holding one of the wrong type, waits a few ticks for the service to
// finish it, then is asked with what it holds; it stays until it is answered.
TEST_F(FilterMode, PollAsksAShortOrUnreadableQuestionAfterAFewTicksWithWhatItHolds)
{
    Key.PutString(L"Rules_old\\a_path_only", L"path", L"C:\\Apps\\only.exe");
    Question(L"b_port_text", L"C:\\Apps\\text.exe", L"1", L"10.9.8.7", 0);
    Key.PutString(L"Rules_old\\b_port_text", L"port", L"80");
    for (int tick = 1; tick <= 3; ++tick) {
        Modes.PraviloTimer(nullptr);
        ASSERT_EQ(Dialogs.Shows, 0) << "asked at tick " << tick;
    }
    Modes.PraviloTimer(nullptr);
    ASSERT_EQ(Dialogs.Shows, 1);
    EXPECT_EQ(Dialogs.FRegKey, L"a_path_only");
    EXPECT_EQ(Dialogs.LbApp14().Caption(), L"only.exe");
    EXPECT_EQ(Dialogs.LbIP14().Caption(), L"-");
    EXPECT_EQ(Dialogs.LbPort14().Caption(), L"-");
    EXPECT_EQ(Dialogs.lbMsg14_2().Caption(), LangStr(LangAccessMsg, 0));

    // Answered, the next one has waited already: it follows at once, its port unknown but its address shown.
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, Key.Path(L"Rules_old\\a_path_only"));
    Dialogs.FActive = dlgNone;
    Modes.PraviloTimer(nullptr);
    ASSERT_EQ(Dialogs.Shows, 2);
    EXPECT_EQ(Dialogs.FRegKey, L"b_port_text");
    EXPECT_EQ(Dialogs.LbIP14().Caption(), L"10.9.8.7");
    EXPECT_EQ(Dialogs.LbPort14().Caption(), L"-");
    EXPECT_EQ(Dialogs.lbMsg14_2().Caption(), LangStr(LangAccessMsg, 1));
    EXPECT_TRUE(Key.HasValue(L"Rules_old\\b_port_text", L"path")) << "only an answer removes a question";
}

// A question without a path would become a rule for no application: it is logged and removed, a blank path
// at once, a missing or unreadable one once the wait for it is over; the next question is asked meanwhile.
TEST_F(FilterMode, PollRemovesQuestionsWithoutAPath)
{
    HKEY k;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, Key.Path(L"Rules_old\\a_empty").c_str(), 0, nullptr, 0,
                              KEY_WRITE, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(k);
    Question(L"b_blank", L"   ", L"0", L"1.1.1.1", 1);
    Key.PutDword(L"Rules_old\\c_dword", L"path", 7);
    Question(L"e_good", L"C:\\good.exe", L"1", L"1.2.3.4", 5);
    auto exists = [&](const wchar_t* Name) {
        HKEY q;
        const bool found = RegOpenKeyExW(HKEY_LOCAL_MACHINE, Key.Path(String(L"Rules_old\\") + Name).c_str(),
                                         0, KEY_READ, &q) == ERROR_SUCCESS;
        if (found)
            RegCloseKey(q);
        return found;
    };
    Modes.PraviloTimer(nullptr);
    EXPECT_EQ(Dialogs.Shows, 1);
    EXPECT_EQ(Dialogs.FRegKey, L"e_good");
    EXPECT_FALSE(exists(L"b_blank"));
    EXPECT_TRUE(exists(L"a_empty")) << "a key the service has only just made waits for its values";
    EXPECT_TRUE(exists(L"c_dword"));

    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, Key.Path(L"Rules_old\\e_good"));
    for (int tick = 0; tick < 3; ++tick) {
        Dialogs.FActive = dlgNone;
        Modes.PraviloTimer(nullptr);
    }
    EXPECT_EQ(Dialogs.Shows, 1);
    EXPECT_FALSE(exists(L"a_empty"));
    EXPECT_FALSE(exists(L"c_dword"));
}

TEST_F(FilterMode, PollWithoutQuestionsOrDialogHostShowsNothing)
{
    Main.Dialogs = nullptr;
    Question(L"q", L"C:\\x.exe", L"0", L"1.1.1.1", 1);
    Modes.PraviloTimer(nullptr);
    EXPECT_EQ(Dialogs.Shows, 0);
    EXPECT_FALSE(Main.Pravilo().Enabled()); // untouched without a dialog host

    Main.Dialogs = &Dialogs;
    RegDeleteKeyTree(HKEY_LOCAL_MACHINE, Key.Path(L"Rules_old\\q"));
    Modes.PraviloTimer(nullptr);
    EXPECT_EQ(Dialogs.Shows, 0);
    EXPECT_TRUE(Main.Pravilo().Enabled());
}

// A listed question that vanished before it was opened must not come back as an empty key or prompt.
TEST_F(FilterMode, PollSkipsAQuestionRemovedAfterTheListing)
{
    Question(L"b", L"C:\\b.exe", L"0", L"2.2.2.2", 2);
    EXPECT_TRUE(Modes.AskFirstOf({L"a", L"b"}));
    EXPECT_EQ(Dialogs.FRegKey, L"b");
    EXPECT_EQ(Dialogs.FPath, L"C:\\b.exe");
    HKEY k;
    EXPECT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, Key.Path(L"Rules_old\\a").c_str(), 0, KEY_READ, &k),
              ERROR_SUCCESS);

    Dialogs.FActive = dlgNone;
    EXPECT_FALSE(Modes.AskFirstOf({L"gone"}));
    EXPECT_EQ(Dialogs.Shows, 1);
}

} // namespace

namespace {

// The fake service's registry output is read as the real service's: traffic, connections and a question.
TEST(FakeService, OneRoundFeedsMonitorAndPoll)
{
    if (GetFileAttributesW(L"tools\\fakeservice.exe") == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "tools\\fakeservice.exe is not built";
    fake::TTestProductKey key;
    String cmd = L"tools\\fakeservice.exe --once --key " + key.Key;
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    ASSERT_TRUE(CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 20000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    EXPECT_EQ(code, 0u);

    fake::TMain main;
    fake::TDialogs dialogs;
    main.Dialogs = &dialogs;
    TTrafficMonitor monitor(main);
    monitor.Timer1Timer(nullptr);
    ASSERT_EQ(NetTable.size(), 3u);
    EXPECT_EQ(NetTable[0].procname, L"browser.exe");
    EXPECT_EQ(NetTable[0].cons.size(), 3u);
    EXPECT_EQ(main.LbConNum2().Caption(), L"6");
    EXPECT_EQ(main.LbConNum1().Caption(), L"3");
    EXPECT_EQ(key.GetDword(L"TraffData\\app1", L"recvbytes"), 0);
    NetTable.clear();

    TFilterModeControl modes(main, [](const String&) { return nullptr; });
    modes.PraviloTimer(nullptr);
    EXPECT_EQ(dialogs.ActiveDlg(), dlgAccess);
    EXPECT_EQ(dialogs.FRegKey, L"req0");
    EXPECT_EQ(dialogs.lbMsg14_2().Caption(), LangStr(LangAccessMsg, 1));
}

} // namespace
