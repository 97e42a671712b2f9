// The settings page's rule lists against a private Rules key: filling, counting, numbering and the date
// texts, the prefix filter, the header's sort cycle, and add, edit and delete through a stand-in dialog
// host; the page's language switch and its last-check line.

#include <gtest/gtest.h>

#include <windows.h>
// after windows.h, which it needs
#include <tlhelp32.h>

#include <functional>
#include <vector>

#include "firewall_ui/SkinButtons.h"
#include "firewall_ui/uFrmNetwork.h"
#include "firewall_ui/uFrmSettings.h"
#include "framework/DateTime.h"
#include "framework/Registry.h"
#include "framework/tests/OwnWindows.h"
#include "service_link/FirewallUnit.h"
#include "service_link/uLang.h"
#include "service_link/uThreadUpdate.h"

namespace {

// The dialog host's rule pages: records what the lists ask and answers with the values given.
class TFakeRuleDialogs : public TRuleDialogsLink {
public:
    void SetDlgDataType(int Value) override { DataType = Value; }
    bool SetActiveDlg(TDlgType ADlg) override
    {
        if (Busy)
            return false;
        Opened.push_back(ADlg);
        return true;
    }
    int ShowModal() override
    {
        if (OnShow)
            OnShow();
        return Answer;
    }
    bool AddAppChosen() override { return App; }
    String AddPath() override { return Path; }
    String AddIp() override { return Ip; }
    String AddPort() override { return Port; }
    void SetEditApp(const String& Name, const String& APath, HICON) override
    {
        ShownName = Name;
        ShownPath = APath;
    }
    String EditAppPath() override { return Path; }
    void SetEditIP(const String& P1, const String& P2, const String& P3, const String& P4,
                   const String& APort) override
    {
        ShownPath = P1 + L"|" + P2 + L"|" + P3 + L"|" + P4 + L"|" + APort;
    }
    String EditIp() override { return Ip; }
    String EditPort() override { return Port; }
    void SetEditReq(const String& Text) override { ShownPath = Text; }
    String EditReq() override { return Path; }
    void SetDeleteItem(const String& Name, HICON) override { ShownName = Name; }

    bool Busy = false; // the connection prompt is showing
    int Answer = mrOk;
    std::function<void()> OnShow; // what happens elsewhere while the page shows
    bool App = true;
    String Path, Ip, Port;
    std::vector<TDlgType> Opened;
    int DataType = -1;
    String ShownName, ShownPath;
};

struct TRule {
    const wchar_t* Key;
    const wchar_t* Enable;
    int PType;
    const wchar_t* Path;
    const wchar_t* Ip;
    int Port; // -1: no "port" value
    const wchar_t* Text;
    const wchar_t* DateTime; // nullptr: no "datetime" value
};

class RuleLists : public ::testing::Test {
protected:
    void SetUp() override
    {
        Key = L"SOFTWARE\\ZorvaneRuleLists_" + std::to_wstring(GetCurrentProcessId());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, Key.c_str());
        SetProductKeyPath(Key);
        LangIndex = 0;
        LangIsEnglish = true;
    }
    void TearDown() override
    {
        delete Page;
        SetProductKeyPath(L"");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, Key.c_str());
        LangIndex = 0;
        LangIsEnglish = true;
    }

    void Write(const TRule& R)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(Key + L"\\Rules\\" + R.Key, true));
        reg.WriteString(L"enable", R.Enable);
        reg.WriteInteger(L"ptype", R.PType);
        reg.WriteString(L"path", R.Path);
        reg.WriteString(L"ip", R.Ip);
        if (R.Port >= 0)
            reg.WriteInteger(L"port", R.Port);
        reg.WriteString(L"text", R.Text);
        if (R.DateTime)
            reg.WriteString(L"datetime", R.DateTime);
    }

    void Open()
    {
        Page = new TfrmSettings(nullptr);
        Page->AfterConstruction();
        Page->RuleDialogs = &Dialogs;
    }

    // Column Column's texts from the top, visible rows only when VisibleOnly.
    std::vector<String> Column(TDataStringTree* VST, int Col, bool VisibleOnly = false)
    {
        std::vector<String> texts;
        for (PDataNode n = VST->GetFirstChild(nullptr); n; n = VST->GetNextSibling(n))
            if (!VisibleOnly || (n->States & vsVisible))
                texts.push_back(Page->CellText(VST, n, Col));
        return texts;
    }

    PDataNode Find(TDataStringTree* VST, const String& Text)
    {
        for (PDataNode n = VST->GetFirstChild(nullptr); n; n = VST->GetNextSibling(n))
            if (Page->CellText(VST, n, 1) == Text)
                return n;
        return nullptr;
    }

    bool RuleExists(const String& RuleKey)
    {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        return reg.OpenKeyReadOnly(Key + L"\\Rules\\" + RuleKey);
    }

    // Opens the page with the list panel on it, its windows made (off screen, as a user's page is on screen).
    void OpenOnScreen(TSettingsTools Tool)
    {
        Open();
        Page->SetBounds(-3000, -3000, 727, 490);
        Page->SetActiveTool(Tool);
        Page->HandleNeeded();
        Page->VST1->HandleNeeded();
        Page->VST2->HandleNeeded();
    }
    // A left click on the header cell of Column, as the tree window receives it from the mouse.
    void ClickHeader(TDataStringTree* VST, int Column)
    {
        int left = 0, right = 0;
        VST->Header().Columns().GetColumnBounds(Column, left, right);
        const TPoint p = VST->ClientToScreen(TPoint((left + right) / 2, -5));
        SendMessageW(VST->Handle(), WM_NCLBUTTONDOWN, HTBORDER, MAKELPARAM(p.x, p.y));
        SendMessageW(VST->Handle(), WM_NCLBUTTONUP, HTBORDER, MAKELPARAM(p.x, p.y));
    }
    void WriteMany(const wchar_t* Enable, int Count)
    {
        for (int i = 0; i < Count; ++i) {
            const String key = L"M" + IntToStr(i);
            const String path = L"C:\\Apps\\app" + IntToStr(100 + i) + L".exe";
            const String stamp = IntToStr(1000 + i);
            Write({key.c_str(), Enable, 0, path.c_str(), L"", 0, L"", stamp.c_str()});
        }
    }

    String Key;
    TfrmSettings* Page = nullptr;
    TFakeRuleDialogs Dialogs;
};

// Seconds since 1970 counted in local time of a day and time.
String Stamp(int Y, int M, int D, int H, int N)
{
    return IntToStr(DateTimeToUnixLocal(EncodeDate(Y, M, D) + EncodeTime(H, N, 0, 0)));
}

TEST_F(RuleLists, ListsAreFilledFromRulesCountedNumberedAndDated)
{
    const String d1 = Stamp(2011, 4, 14, 9, 5), d2 = Stamp(2012, 1, 2, 23, 59),
                 d0 = Stamp(2010, 12, 31, 0, 0);
    Write({L"A1", L"1", 0, L"C:\\Apps\\firefox.exe", L"", 0, L"", d1.c_str()});
    Write({L"A2", L"1", 1, L"", L"10.0.0.1", 0, L"", d2.c_str()});
    Write({L"A3", L"1", 1, L"", L"10.0.0.1", 8080, L"", d0.c_str()});
    Write({L"A4", L"1", 0, L"C:\\Apps\\undated.exe", L"", 0, L"", nullptr});
    Write({L"B1", L"2", 2, L"", L"", 0, L"my firewall", d1.c_str()});
    Write({L"B2", L"2", 0, L"C:\\Apps\\noport.exe", L"", -1, L"", d2.c_str()});
    Write({L"C1", L"3", 0, L"C:\\Apps\\neither.exe", L"", 0, L"", d1.c_str()});
    Open();

    // Unsorted: oldest first, a rule without a date after every dated one; numbered from the top.
    EXPECT_EQ(Column(Page->VST2, 1), std::vector<String>({L"10.0.0.1:8080", L"C:\\Apps\\firefox.exe",
                                                          L"10.0.0.1", L"C:\\Apps\\undated.exe"}));
    EXPECT_EQ(Column(Page->VST2, 0), std::vector<String>({L"1", L"2", L"3", L"4"}));
    EXPECT_EQ(Column(Page->VST2, 2),
              std::vector<String>({L"31.12.2010 00:00", L"14.04.2011 09:05", L"02.01.2012 23:59", L""}));
    EXPECT_EQ(TrustedAppCount, 2);
    EXPECT_EQ(TrustedIPCount, 2);
    EXPECT_EQ(Page->LbMain4->Caption(), L"2 applications, 2 ips");

    // The rule without "port" stays listed as an uncounted application row (its reading stopped before its
    // time, so it sorts first); "enable" 3 is in neither list.
    EXPECT_EQ(Column(Page->VST1, 1), std::vector<String>({L"C:\\Apps\\noport.exe", L"my firewall"}));
    EXPECT_EQ(BlockedAppCount, 0);
    EXPECT_EQ(BlockedReqCount, 1);
    EXPECT_EQ(Page->LbMain3->Caption(), L"0 applications, 0 ips, 1 request");
    // The lists have no border of their own, so their columns fit them without a horizontal scroll bar.
    for (auto* vst : {Page->VST1, Page->VST2})
        EXPECT_GE(vst->ClientWidth(), vst->Header().Columns().TotalWidth());
}

// Damaged rules: a list-deciding value of the wrong type drops the rule; a later one leaves the row as far as
// it was read, uncounted. A path too long for a short read is shown whole.
TEST_F(RuleLists, RulesWithValuesOfTheWrongTypeAreDroppedOrListedUncountedAndLongPathsReadWhole)
{
    const String longPath = L"C:\\" + String(400, L'p') + L"\\app.exe";
    const String d1 = Stamp(2011, 4, 14, 9, 5);
    Write({L"A1", L"1", 0, longPath.c_str(), L"", 0, L"", d1.c_str()});
    Write({L"A2", L"1", 0, L"C:\\Apps\\enable-dword.exe", L"", 0, L"", d1.c_str()});
    Write({L"A3", L"1", 0, L"C:\\Apps\\ptype-text.exe", L"", 0, L"", d1.c_str()});
    Write({L"A4", L"1", 0, L"C:\\Apps\\path-dword.exe", L"", 0, L"", d1.c_str()});
    Write({L"A5", L"1", 0, L"C:\\Apps\\port-text.exe", L"", 0, L"", d1.c_str()});
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(L"\\" + Key + L"\\Rules\\A2", false));
        reg.WriteInteger(L"enable", 1);
        ASSERT_TRUE(reg.OpenKey(L"\\" + Key + L"\\Rules\\A3", false));
        reg.WriteString(L"ptype", L"0");
        ASSERT_TRUE(reg.OpenKey(L"\\" + Key + L"\\Rules\\A4", false));
        reg.WriteInteger(L"path", 7);
        ASSERT_TRUE(reg.OpenKey(L"\\" + Key + L"\\Rules\\A5", false));
        reg.WriteString(L"port", L"80");
    }
    Open();

    // The stopped rows have no time yet and sort first; the one stopped at its port keeps its path.
    EXPECT_EQ(Column(Page->VST2, 1), std::vector<String>({L"", L"C:\\Apps\\port-text.exe", longPath}));
    EXPECT_EQ(Column(Page->VST2, 2), std::vector<String>({L"", L"", L"14.04.2011 09:05"}));
    EXPECT_EQ(TrustedAppCount, 1);
    EXPECT_TRUE(Column(Page->VST1, 1).empty());
}

TEST_F(RuleLists, ADateThatIsNoPlainDecimalNumberListsUndated)
{
    const String d1 = Stamp(2011, 4, 14, 9, 5);
    Write({L"A1", L"1", 0, L"C:\\Apps\\dated.exe", L"", 0, L"", d1.c_str()});
    Write({L"A2", L"1", 0, L"C:\\Apps\\hex.exe", L"", 0, L"", L"$7FFFFFFF"});
    Write({L"A3", L"1", 0, L"C:\\Apps\\blank.exe", L"", 0, L"", (L" " + d1).c_str()});
    Open();

    EXPECT_EQ(Column(Page->VST2, 1),
              std::vector<String>({L"C:\\Apps\\dated.exe", L"C:\\Apps\\hex.exe", L"C:\\Apps\\blank.exe"}));
    EXPECT_EQ(Column(Page->VST2, 2), std::vector<String>({L"14.04.2011 09:05", L"", L""}));
}

TEST_F(RuleLists, FilterMatchesFileNamesOfApplicationsAndWholeTextsOfOthers)
{
    Write({L"B1", L"2", 0, L"C:\\Apps\\firefox.exe", L"", 0, L"", L"100"});
    Write({L"B2", L"2", 1, L"", L"10.0.0.1", 0, L"", L"200"});
    Write({L"B3", L"2", 2, L"", L"", 0, L"my firewall", L"300"});
    Write({L"B4", L"2", 2, L"", L"", 0, L"Firewall log", L"400"});
    Open();

    Page->FilterGrid(Page->VST1, L"fire");
    EXPECT_EQ(Column(Page->VST1, 1, true), std::vector<String>({L"C:\\Apps\\firefox.exe", L"Firewall log"}));
    Page->FilterGrid(Page->VST1, L"10.");
    EXPECT_EQ(Column(Page->VST1, 1, true), std::vector<String>({L"10.0.0.1"}));
    Page->FilterGrid(Page->VST1, L"");
    EXPECT_EQ(Column(Page->VST1, 1, true).size(), 4u);
}

TEST_F(RuleLists, HeaderClicksCycleAscendingDescendingAndUnsorted)
{
    Write({L"A1", L"1", 0, L"C:\\b.exe", L"", 0, L"", Stamp(2011, 1, 2, 0, 0).c_str()});
    Write({L"A2", L"1", 0, L"C:\\a.exe", L"", 0, L"", Stamp(2011, 1, 3, 0, 0).c_str()});
    Write({L"A3", L"1", 0, L"C:\\c.exe", L"", 0, L"", Stamp(2010, 2, 1, 0, 0).c_str()});
    Open();
    TDataStringTree* vst = Page->VST2;
    const std::vector<String> unsorted = {L"C:\\c.exe", L"C:\\b.exe", L"C:\\a.exe"};
    ASSERT_EQ(Column(vst, 1), unsorted);

    // "Added on" sorts by its text, day first.
    Page->VSTHeaderClick(vst, 2, mbLeft);
    EXPECT_EQ(Column(vst, 1), std::vector<String>({L"C:\\c.exe", L"C:\\b.exe", L"C:\\a.exe"}));
    EXPECT_EQ(Column(vst, 2),
              std::vector<String>({L"01.02.2010 00:00", L"02.01.2011 00:00", L"03.01.2011 00:00"}));
    Page->VSTHeaderClick(vst, 2, mbLeft);
    EXPECT_EQ(vst->Header().SortDirection(), sdDescending);
    EXPECT_EQ(Column(vst, 1), std::vector<String>({L"C:\\a.exe", L"C:\\b.exe", L"C:\\c.exe"}));
    Page->VSTHeaderClick(vst, 2, mbLeft);
    EXPECT_EQ(vst->Header().SortColumn(), -1);
    EXPECT_EQ(Column(vst, 1), unsorted);
    // The numbers always run from the top, whatever the order.
    Page->VSTHeaderClick(vst, 1, mbLeft);
    EXPECT_EQ(Column(vst, 1), std::vector<String>({L"C:\\a.exe", L"C:\\b.exe", L"C:\\c.exe"}));
    EXPECT_EQ(Column(vst, 0), std::vector<String>({L"1", L"2", L"3"}));
    // The right button and the button column do nothing.
    Page->VSTHeaderClick(vst, 2, mbRight);
    Page->VSTHeaderClick(vst, 3, mbLeft);
    EXPECT_EQ(vst->Header().SortColumn(), 1);
    // A reload keeps the sort.
    Page->FillRuleGrid(vst, 1, L"");
    EXPECT_EQ(Column(vst, 1), std::vector<String>({L"C:\\a.exe", L"C:\\b.exe", L"C:\\c.exe"}));
}

// The header's clicks reach the sort: every column of both lists, each way, and the third click unsorted.
TEST_F(RuleLists, HeaderClicksOnEitherListSortEveryColumnBothWays)
{
    Write({L"A1", L"1", 0, L"C:\\b.exe", L"", 0, L"", Stamp(2011, 1, 2, 0, 0).c_str()});
    Write({L"A2", L"1", 0, L"C:\\a.exe", L"", 0, L"", Stamp(2011, 1, 3, 0, 0).c_str()});
    Write({L"A3", L"1", 0, L"C:\\c.exe", L"", 0, L"", Stamp(2010, 2, 1, 0, 0).c_str()});
    Write({L"B1", L"2", 1, L"", L"10.0.0.2", 0, L"", Stamp(2011, 1, 2, 0, 0).c_str()});
    Write({L"B2", L"2", 1, L"", L"10.0.0.1", 0, L"", Stamp(2011, 1, 3, 0, 0).c_str()});
    Write({L"B3", L"2", 1, L"", L"10.0.0.3", 0, L"", Stamp(2010, 2, 1, 0, 0).c_str()});
    for (TSettingsTools tool : {stTrusted, stBlocked}) {
        OpenOnScreen(tool);
        TDataStringTree* vst = tool == stTrusted ? Page->VST2 : Page->VST1;
        const std::vector<String> unsorted = Column(vst, 1);
        const std::vector<String> byItem =
            tool == stTrusted ? std::vector<String>({L"C:\\a.exe", L"C:\\b.exe", L"C:\\c.exe"})
                              : std::vector<String>({L"10.0.0.1", L"10.0.0.2", L"10.0.0.3"});
        // Column 0 numbers the rows by age, so ascending it is the unsorted order; "Added on" sorts by
        // its day-first text, which here is the order of age as well.
        const std::vector<String> expected[3] = {unsorted, byItem, unsorted};
        for (int col = 0; col <= 2; ++col) {
            ClickHeader(vst, col);
            EXPECT_EQ(vst->Header().SortColumn(), col);
            EXPECT_EQ(vst->Header().SortDirection(), sdAscending);
            EXPECT_EQ(Column(vst, 1), expected[col]) << col;
            ClickHeader(vst, col);
            EXPECT_EQ(vst->Header().SortDirection(), sdDescending);
            EXPECT_EQ(Column(vst, 1), std::vector<String>(expected[col].rbegin(), expected[col].rend()))
                << col;
            ClickHeader(vst, col);
            EXPECT_EQ(vst->Header().SortColumn(), NoColumn);
            EXPECT_EQ(Column(vst, 1), unsorted);
        }
        // The row buttons' column sorts nothing.
        ClickHeader(vst, 3);
        EXPECT_EQ(vst->Header().SortColumn(), NoColumn);
        delete Page;
        Page = nullptr;
    }
}

// A reload (after an edit, an add, the prompt's answer) keeps the filter that the filter box still shows.
TEST_F(RuleLists, AReloadKeepsTheFilterTheFilterBoxShows)
{
    Write({L"K1", L"1", 0, L"C:\\Apps\\firefox.exe", L"", 0, L"", L"100"});
    Write({L"K2", L"1", 0, L"C:\\Apps\\mail.exe", L"", 0, L"", L"200"});
    OpenOnScreen(stTrusted);
    Page->EdFilter2->SetText(L"fire");
    EXPECT_EQ(Column(Page->VST2, 1, true), std::vector<String>({L"C:\\Apps\\firefox.exe"}));
    Page->FillRuleGrid(Page->VST2, 1, L"K1");
    EXPECT_EQ(Column(Page->VST2, 1, true), std::vector<String>({L"C:\\Apps\\firefox.exe"}));
    Page->EdFilter2->SetText(L"");
    EXPECT_EQ(Column(Page->VST2, 1, true).size(), 2u);
}

// The filter hint lies over the filter edit, where it can be seen, while the edit is empty.
TEST_F(RuleLists, FilterHintLiesOverTheEmptyFilterEdit)
{
    OpenOnScreen(stTrusted);
    Page->ChangeLanguage(0);
    ASSERT_TRUE(Page->StFilter2->Visible());
    EXPECT_EQ(Page->StFilter2->Caption(), L"Enter IP, request or application name here...");
    // The topmost child of the filter box under a point of the edit's text area.
    const POINT p{Page->EdFilter2->Left() + 20, Page->EdFilter2->Top() + 5};
    EXPECT_EQ(ChildWindowFromPointEx(Page->Panel5->Handle(), p, CWP_SKIPINVISIBLE), Page->StFilter2->Handle())
        << "the hint must lie over the edit";
    Page->EdFilter2->SetText(L"a");
    EXPECT_FALSE(Page->StFilter2->Visible());
}

// Once the rows need the vertical scroll bar, the columns give it its room: no horizontal scroll bar.
TEST_F(RuleLists, ColumnsMakeRoomForTheVerticalScrollBar)
{
    WriteMany(L"1", 30);
    OpenOnScreen(stTrusted);
    TDataStringTree* vst = Page->VST2;
    ASSERT_LT(vst->ClientWidth(), vst->Width()) << "thirty rows need the vertical scroll bar";
    EXPECT_LE(vst->Header().Columns().TotalWidth(), vst->ClientWidth());
    EXPECT_EQ(GetWindowLongW(vst->Handle(), GWL_STYLE) & WS_HSCROLL, 0);
    EXPECT_EQ(vst->Header().Columns()[3].Width(), 146) << "the row buttons keep their room";
}

// The program carries the tree's panning pictures: a middle click on a list that can scroll starts
// panning instead of failing with "Invalid wheel panning image.".
TEST_F(RuleLists, MiddleClickOnAScrollableListStartsPanning)
{
    for (const wchar_t* name : {L"VT_MOVEALL", L"VT_MOVEEW", L"VT_MOVENS"}) {
        HANDLE bmp = LoadImageW(GetModuleHandleW(nullptr), name, IMAGE_BITMAP, 0, 0, 0);
        EXPECT_NE(bmp, nullptr) << name;
        if (bmp)
            DeleteObject(bmp);
    }
    WriteMany(L"2", 30);
    OpenOnScreen(stBlocked);
    TDataStringTree* vst = Page->VST1;
    EXPECT_NO_THROW(vst->Perform(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(100, 100)));
    EXPECT_NE(ownwindows::Find(L"VTPanningWindow"), nullptr);
    vst->Perform(WM_MBUTTONUP, 0, MAKELPARAM(100, 100));
    vst->Perform(WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(100, 100)); // the next press ends it
    vst->Perform(WM_MBUTTONUP, 0, MAKELPARAM(100, 100));
    EXPECT_EQ(ownwindows::Find(L"VTPanningWindow"), nullptr);
}

TEST_F(RuleLists, AddWritesTheRuleUnderItsKeyAndReloadsBothLists)
{
    Open();
    Dialogs.App = false;
    Dialogs.Ip = L"10.0.0.1";
    Dialogs.Port = L"8080";
    Page->BtnAdd2Click(nullptr);
    EXPECT_EQ(Dialogs.Opened, std::vector<TDlgType>({dlgTrustedAdd}));
    EXPECT_TRUE(RuleExists(GetRuleKey(L"10.0.0.1:8080")));
    EXPECT_EQ(Column(Page->VST2, 1), std::vector<String>({L"10.0.0.1:8080"}));

    // The same address without a port is a rule of its own; blocking it moves nothing from the trusted list.
    Dialogs.Port = L"";
    Page->BtnAdd1Click(nullptr);
    EXPECT_TRUE(RuleExists(GetRuleKey(L"10.0.0.1:0")));
    EXPECT_EQ(Column(Page->VST1, 1), std::vector<String>({L"10.0.0.1"}));

    // Blocking a trusted application moves it from one list to the other.
    Dialogs.App = true;
    Dialogs.Path = L"C:\\Apps\\mail.exe";
    Page->BtnAdd2Click(nullptr);
    ASSERT_EQ(TrustedAppCount, 1);
    Page->BtnAdd1Click(nullptr);
    EXPECT_EQ(Column(Page->VST2, 1), std::vector<String>({L"10.0.0.1:8080"}));
    EXPECT_EQ(Column(Page->VST1, 1).size(), 2u);
    EXPECT_EQ(TrustedAppCount, 0);
    EXPECT_EQ(BlockedAppCount, 1);

    // Cancelled, an empty path, or the prompt on show: nothing is written.
    Dialogs.Answer = mrCancel;
    Dialogs.Path = L"C:\\Apps\\other.exe";
    Page->BtnAdd1Click(nullptr);
    Dialogs.Answer = mrOk;
    Dialogs.Path = L"";
    Page->BtnAdd1Click(nullptr);
    Dialogs.Busy = true;
    Dialogs.Path = L"C:\\Apps\\other.exe";
    Page->BtnAdd1Click(nullptr);
    EXPECT_FALSE(RuleExists(GetRuleKey(L"C:\\Apps\\other.exe")));
    EXPECT_EQ(Column(Page->VST1, 1).size(), 2u);
}

TEST_F(RuleLists, EditMovesTheRuleToItsNewKeyKeepingItsDateAndFocusesIt)
{
    const String oldKey = GetRuleKey(L"C:\\Apps\\old.exe");
    const String date = Stamp(2011, 4, 14, 9, 5);
    Write({oldKey.c_str(), L"1", 0, L"C:\\Apps\\old.exe", L"", 0, L"", date.c_str()});
    Write({L"X", L"1", 1, L"", L"192.168.0.7", 53, L"", Stamp(2012, 1, 1, 0, 0).c_str()});
    Open();
    TDataStringTree* vst = Page->VST2;
    vst->SetFocusedNode(Find(vst, L"C:\\Apps\\old.exe"));
    Dialogs.Path = L"C:\\Apps\\new.exe";
    Page->BtnEdit2Click(nullptr);

    EXPECT_EQ(Dialogs.Opened, std::vector<TDlgType>({dlgTrustedEditApp}));
    EXPECT_EQ(Dialogs.ShownName, L"old.exe");
    EXPECT_EQ(Dialogs.ShownPath, L"C:\\Apps\\old.exe");
    const String newKey = GetRuleKey(L"C:\\Apps\\new.exe");
    EXPECT_FALSE(RuleExists(oldKey));
    int ptype = -1, port = -1;
    String ip, path, text;
    int64_t datetime = 0;
    bool enabled = false;
    ASSERT_TRUE(GetRegistryRules(newKey, ptype, ip, port, path, text, datetime, enabled));
    EXPECT_EQ(path, L"C:\\Apps\\new.exe");
    EXPECT_EQ(IntToStr(datetime), date);
    EXPECT_TRUE(enabled);
    ASSERT_NE(vst->FocusedNode(), nullptr);
    EXPECT_EQ(Page->CellText(vst, vst->FocusedNode(), 1), L"C:\\Apps\\new.exe");
    EXPECT_EQ(Page->CellText(vst, vst->FocusedNode(), 2), L"14.04.2011 09:05");

    // An address edit shows the octets and the port, and writes the new address's key.
    vst->SetFocusedNode(Find(vst, L"192.168.0.7:53"));
    Dialogs.Ip = L"192.168.0.8";
    Dialogs.Port = L"";
    Page->BtnEdit2Click(nullptr);
    EXPECT_EQ(Dialogs.ShownPath, L"192|168|0|7|53");
    EXPECT_FALSE(RuleExists(L"X"));
    EXPECT_TRUE(RuleExists(GetRuleKey(L"192.168.0.8:0")));
    EXPECT_EQ(Column(vst, 1), std::vector<String>({L"C:\\Apps\\new.exe", L"192.168.0.8"}));

    // A cancelled edit changes nothing.
    Dialogs.Answer = mrCancel;
    Dialogs.Path = L"C:\\Apps\\third.exe";
    vst->SetFocusedNode(Find(vst, L"C:\\Apps\\new.exe"));
    Page->BtnEdit2Click(nullptr);
    EXPECT_TRUE(RuleExists(newKey));
}

TEST_F(RuleLists, EditToTheSameKeyKeepsTheRule)
{
    // The key is the hash of the lower-cased path: changing only the case writes over the rule itself,
    // which must not then be deleted as "the old one".
    const String key = GetRuleKey(L"C:\\Apps\\app.exe");
    Write({key.c_str(), L"2", 0, L"C:\\Apps\\app.exe", L"", 0, L"", L"100"});
    Open();
    Page->VST1->SetFocusedNode(Page->VST1->GetFirstChild(nullptr));
    Dialogs.Path = L"C:\\APPS\\APP.EXE";
    Page->BtnEdit1Click(nullptr);
    EXPECT_TRUE(RuleExists(key));
    EXPECT_EQ(Column(Page->VST1, 1), std::vector<String>({L"C:\\APPS\\APP.EXE"}));
}

TEST_F(RuleLists, DeleteRemovesTheKeyTheRowAndItsCountAndRenumbers)
{
    Write({L"K1", L"2", 2, L"", L"", 0, L"ads", L"100"});
    Write({L"K2", L"2", 2, L"", L"", 0, L"tracker", L"200"});
    Write({L"K3", L"2", 1, L"", L"1.2.3.4", 0, L"", L"300"});
    Open();
    TDataStringTree* vst = Page->VST1;
    vst->SetFocusedNode(Find(vst, L"ads"));
    Page->BtnDelete1Click(nullptr);
    EXPECT_EQ(Dialogs.Opened, std::vector<TDlgType>({dlgBlockedDelete}));
    EXPECT_EQ(Dialogs.DataType, 2);
    EXPECT_FALSE(RuleExists(L"K1"));
    EXPECT_EQ(Column(vst, 1), std::vector<String>({L"tracker", L"1.2.3.4"}));
    EXPECT_EQ(Column(vst, 0), std::vector<String>({L"1", L"2"}));
    EXPECT_EQ(BlockedReqCount, 1);
    EXPECT_EQ(Page->LbMain3->Caption(), L"0 applications, 1 ip, 1 request");

    // While the prompt shows, nothing is deleted.
    Dialogs.Busy = true;
    vst->SetFocusedNode(Find(vst, L"tracker"));
    Page->BtnDelete1Click(nullptr);
    EXPECT_TRUE(RuleExists(L"K2"));
}

// The service removes rules too: a row whose rule went meanwhile leaves the list when the user deletes or
// edits it, and the edit says the rule is gone instead of doing nothing.
TEST_F(RuleLists, ARuleRemovedMeanwhileLeavesTheListAndItsEditSaysSo)
{
    Write({L"K1", L"1", 0, L"C:\\Apps\\a.exe", L"", 0, L"", L"100"});
    Write({L"K2", L"1", 0, L"C:\\Apps\\b.exe", L"", 0, L"", L"200"});
    Write({L"K3", L"1", 1, L"", L"10.0.0.1", 0, L"", L"300"});
    Write({L"K4", L"1", 0, L"C:\\Apps\\d.exe", L"", 0, L"", L"400"});
    Open();
    TDataStringTree* vst = Page->VST2;
    const String rules = Key + L"\\Rules\\";
    auto removeByTheService = [&](const wchar_t* RuleKey) {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, (rules + RuleKey).c_str());
    };

    // Removed while the delete dialog shows: confirmed, the row goes all the same.
    vst->SetFocusedNode(Find(vst, L"C:\\Apps\\a.exe"));
    Dialogs.OnShow = [&] { removeByTheService(L"K1"); };
    Page->BtnDelete2Click(nullptr);
    Dialogs.OnShow = nullptr;
    EXPECT_EQ(Column(vst, 1), std::vector<String>({L"C:\\Apps\\b.exe", L"10.0.0.1", L"C:\\Apps\\d.exe"}));
    EXPECT_EQ(Column(vst, 0), std::vector<String>({L"1", L"2", L"3"}));
    EXPECT_EQ(TrustedAppCount, 2);

    // Removed before the edit: the edit page never opens, the gone page says why, and the row goes.
    removeByTheService(L"K2");
    vst->SetFocusedNode(Find(vst, L"C:\\Apps\\b.exe"));
    Dialogs.Opened.clear();
    Page->BtnEdit2Click(nullptr);
    EXPECT_EQ(Dialogs.Opened, std::vector<TDlgType>({dlgRuleGone}));
    EXPECT_EQ(Column(vst, 1), std::vector<String>({L"10.0.0.1", L"C:\\Apps\\d.exe"}));
    EXPECT_EQ(Column(vst, 0), std::vector<String>({L"1", L"2"}));
    EXPECT_EQ(TrustedAppCount, 1);

    // A rule still stored opens its page as ever, and a cancelled delete keeps it.
    Dialogs.Opened.clear();
    Dialogs.Answer = mrCancel;
    vst->SetFocusedNode(Find(vst, L"10.0.0.1"));
    Page->BtnEdit2Click(nullptr);
    vst->SetFocusedNode(Find(vst, L"C:\\Apps\\d.exe"));
    Page->BtnDelete2Click(nullptr);
    EXPECT_EQ(Dialogs.Opened, std::vector<TDlgType>({dlgTrustedEditIP, dlgTrustedDelete}));
    EXPECT_EQ(Column(vst, 1), std::vector<String>({L"10.0.0.1", L"C:\\Apps\\d.exe"}));
    EXPECT_TRUE(RuleExists(L"K4"));
}

// The delete dialog names an application by its file name and every other rule by its whole text.
TEST_F(RuleLists, DeleteDialogNamesAnAddressOrRequestByItsWholeText)
{
    Write({L"K1", L"2", 0, L"C:\\Apps\\app.exe", L"", 0, L"", L"100"});
    Write({L"K2", L"2", 1, L"", L"1.0.0.0", 80, L"", L"200"});
    Write({L"K3", L"2", 2, L"", L"", 0, L"host:8080\\path", L"300"});
    Write({L"K4", L"1", 1, L"", L"10.0.0.1", 443, L"", L"400"});
    Open();
    const struct {
        TDataStringTree* List;
        const wchar_t* Row;
        const wchar_t* Named;
    } cases[] = {{Page->VST1, L"C:\\Apps\\app.exe", L"app.exe"},
                 {Page->VST1, L"1.0.0.0:80", L"1.0.0.0:80"},
                 {Page->VST1, L"host:8080\\path", L"host:8080\\path"},
                 {Page->VST2, L"10.0.0.1:443", L"10.0.0.1:443"}};
    Dialogs.Answer = mrCancel;
    for (const auto& c : cases) {
        Dialogs.ShownName.clear();
        c.List->SetFocusedNode(Find(c.List, c.Row));
        if (c.List == Page->VST1)
            Page->BtnDelete1Click(nullptr);
        else
            Page->BtnDelete2Click(nullptr);
        EXPECT_EQ(Dialogs.ShownName, c.Named) << c.Row;
    }
}

TEST_F(RuleLists, RowButtonsFollowTheFocusedRowAndHideWhenItIsFilteredOut)
{
    Write({L"K1", L"2", 0, L"C:\\a.exe", L"", 0, L"", L"100"});
    Write({L"K2", L"2", 0, L"C:\\b.exe", L"", 0, L"", L"200"});
    Open();
    TDataStringTree* vst = Page->VST1;
    vst->SetBounds(0, 0, 687, 300);
    Page->SetGridButtons(vst, Page->BtnEdit1, Page->BtnDelete1);
    EXPECT_FALSE(Page->BtnEdit1->Visible());

    vst->SetFocusedNode(Find(vst, L"C:\\b.exe"));
    Page->SetGridButtons(vst, Page->BtnEdit1, Page->BtnDelete1);
    ASSERT_TRUE(Page->BtnEdit1->Visible());
    ASSERT_TRUE(Page->BtnDelete1->Visible());
    int colLeft = 0, colRight = 0;
    vst->Header().Columns().GetColumnBounds(3, colLeft, colRight);
    EXPECT_EQ(Page->BtnEdit1->Left(), colLeft + 8);
    EXPECT_EQ(Page->BtnDelete1->Left(), Page->BtnEdit1->Left() + Page->BtnEdit1->Width() + 1);
    const TRect row = vst->GetDisplayRect(vst->FocusedNode(), 3, false, true);
    EXPECT_EQ(Page->BtnEdit1->Top(), row.top + (row.Height() - Page->BtnEdit1->Height()) / 2);

    Page->FilterGrid(vst, L"a");
    Page->SetGridButtons(vst, Page->BtnEdit1, Page->BtnDelete1);
    EXPECT_FALSE(Page->BtnEdit1->Visible());
    EXPECT_FALSE(Page->BtnDelete1->Visible());
}

TEST_F(RuleLists, LanguageSwitchStoresTheLanguageAndNothingChosenChangesNothing)
{
    Open();
    Page->CBLang->SetItemIndex(-1);
    Page->CBLangChange(nullptr);
    EXPECT_EQ(LangIndex, 0);
    String lang = L"unset";
    GetSetingsRegistry(L"lang", L"", lang);
    EXPECT_EQ(lang, L"");

    // The user's own choice in the box is stored.
    Page->CBLang->SetItemIndex(2);
    Page->CBLangChange(Page->CBLang);
    EXPECT_EQ(LangIndex, 2);
    EXPECT_FALSE(LangIsEnglish);
    GetSetingsRegistry(L"lang", L"", lang);
    EXPECT_EQ(lang, L"German");
    EXPECT_EQ(Page->LbMain1->Caption(), String(LangSettingsTexts[2]));
    // Both list titles end at one size, shrunk in 2-point steps from 18 and never below 8.
    const int size = Page->LbTrusted1->Font()->Size();
    EXPECT_EQ(size, Page->LbBlocked1->Font()->Size());
    EXPECT_GE(size, 8);
    EXPECT_EQ((18 - size) % 2, 0);

    // Index -1 after a language: every window keeps it.
    Page->CBLang->SetItemIndex(-1);
    Page->CBLangChange(nullptr);
    EXPECT_EQ(LangIndex, 2);
    EXPECT_EQ(Page->LbMain1->Caption(), String(LangSettingsTexts[2]));
}

TEST_F(RuleLists, LanguageAppliedByTheProgramIsNotStored)
{
    // The program's own calls (the splash's close, each show of the main window) apply what the box holds,
    // which is its first item once a close has torn its list down: only the user's choice writes "lang".
    Open();
    SetSetingsRegistry(L"lang", L"German", L"");
    Page->CBLang->SetItemIndex(0);
    Page->CBLangChange(nullptr);
    EXPECT_EQ(LangIndex, 0);
    String lang;
    GetSetingsRegistry(L"lang", L"", lang);
    EXPECT_EQ(lang, L"German");
}

TEST_F(RuleLists, LastCheckLineNamesTheDayMonthYearAndTime)
{
    Open();
    TMyUpdater updater;
    updater.LastUpdateTime = EncodeDate(2011, 4, 14) + EncodeTime(9, 5, 0, 0);
    MyUpdater = &updater;
    Page->UpdateLabelsText();
    EXPECT_EQ(Page->LbMain5->Caption(), L"Last check performed on 14 April 2011 at 9:05");
    LangIndex = 2;
    Page->UpdateLabelsText();
    EXPECT_NE(Page->LbMain5->Caption().find(L"14. April 2011 um 9:05"), String::npos)
        << Page->LbMain5->Caption();
    MyUpdater = nullptr;
}

TEST_F(RuleLists, PicturesComeWithThePagesWindowAsIfDrawnAtOnce)
{
    // The page is made at the program's start, before anyone opens it: its pictures wait for its window.
    Open();
    ASSERT_FALSE(Page->HandleAllocated());
    for (TRzBmpButton* b : {Page->BtnViewList1, Page->BtnEdit1, Page->BtnAdd2})
        EXPECT_FALSE(BitmapPresent(b->Bitmaps()->Up())) << b->Name();
    EXPECT_FALSE(BitmapPresent(Page->CBLang->Bitmaps()->Up()));
    EXPECT_EQ(Page->ImageList1->Count(), 0);

    Page->SetBounds(-3000, -3000, 727, 490);
    Page->HandleNeeded();
    const struct {
        TRzBmpButton* Button;
        const wchar_t* Family;
        TColor Color;
    } cases[] = {{Page->BtnViewList1, L"btnwhite3", clWhite},
                 {Page->BtnEdit1, L"btnwhite3", TColor(RGB(0xD3, 0xEB, 0xFD))},
                 {Page->BtnAdd2, L"btnblue1", clWhite}};
    for (const auto& c : cases) {
        TRzBmpButton alike(nullptr);
        SkinBmpButton(&alike, c.Family, c.Color);
        for (TButtonBitmapSlot slot :
             {TButtonBitmapSlot::Up, TButtonBitmapSlot::Hot, TButtonBitmapSlot::Down}) {
            EXPECT_TRUE(BitmapPresent(c.Button->Bitmaps()->Bitmap(slot))) << c.Button->Name();
            EXPECT_EQ(c.Button->Bitmaps()->Bitmap(slot), alike.Bitmaps()->Bitmap(slot)) << c.Button->Name();
        }
    }
    for (TButtonBitmapSlot slot :
         {TButtonBitmapSlot::Up, TButtonBitmapSlot::GlyphUp, TButtonBitmapSlot::BevelUp})
        EXPECT_TRUE(BitmapPresent(Page->CBLang->Bitmaps()->Bitmap(slot)));
    // One row picture per rule kind, and the rows show them from the first paint on.
    EXPECT_EQ(Page->ImageList1->Count(), 3);
}
} // namespace

// Under Wine every thread costs about 1 MiB resident from its start: the lists and the network page, their
// windows made, start none (no drop target, whose registration starts one; no cache worker for short lists).
TEST_F(RuleLists, ListsAndTheNetworkPageStartNoThread)
{
    auto threads = [] {
        size_t n = 0;
        HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
        THREADENTRY32 t{};
        t.dwSize = sizeof t;
        for (BOOL more = Thread32First(snap, &t); more; more = Thread32Next(snap, &t))
            n += t.th32OwnerProcessID == GetCurrentProcessId();
        CloseHandle(snap);
        return n;
    };
    const size_t before = threads();
    Write({L"r1", L"1", 0, L"C:\\Apps\\a.exe", L"", -1, L"a", nullptr});
    OpenOnScreen(stTrusted);
    auto network = std::make_unique<TfrmNetwork>(nullptr);
    network->AfterConstruction();
    network->TimerCon->SetEnabled(false);
    network->VST3->HandleNeeded();
    EXPECT_EQ(threads(), before);
    EXPECT_EQ(GetPropW(Page->VST1->Handle(), L"OleDropTargetInterface"), nullptr);
}
