// The dialog host driven as a user drives it: pages opened through the callers' protocol, text typed into
// the fields, buttons pressed with the mouse messages, and the outcome read from the modal result and from
// a private registry key. Also every page photographed in English, Russian and German, with its texts
// checked to fit their labels and buttons.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "Captions.h"
#include "Screens.h"
#include "firewall_ui/FwBmpEdit.h"
#include "firewall_ui/FwBmpEditIP.h"
#include "firewall_ui/FwProgress.h"
#include "firewall_ui/SkinButtons.h"
#include "firewall_ui/uFrmDialogs.h"
#include "firewall_ui/uFrmShaddow.h"
#include "framework/DateTime.h"
#include "framework/ExtCtrls.h"
#include "framework/Registry.h"
#include "service_link/FirewallUnit.h"
#include "service_link/uCommon.h"
#include "service_link/uLang.h"
#include "styled_controls/RzEdit.h"
#include "util/OpenDialogEx.h"

namespace {

const String AppPath = L"C:\\Program Files\\Web Tools\\Browser.exe";

// A mouse click as the system delivers it: press and release at the middle of the control.
void Press(TWinControl* C)
{
    const LPARAM at = MAKELPARAM(C->Width() / 2, C->Height() / 2);
    SendMessageW(C->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(C->Handle(), WM_LBUTTONUP, 0, at);
}

// One key as the keyboard gives it to the window with the focus: key down, its character, key up. The
// character goes to the window that had the focus at the key down, as the message loop's translation does.
void Key(WORD Vk, wchar_t Ch = 0)
{
    HWND w = GetFocus();
    ASSERT_NE(w, nullptr);
    SendMessageW(w, WM_KEYDOWN, Vk, 1);
    if (Ch)
        SendMessageW(w, WM_CHAR, Ch, 1);
    SendMessageW(w, WM_KEYUP, Vk, 0xC0000001);
}

void Type(const String& Text)
{
    for (wchar_t ch : Text) {
        const SHORT vk = VkKeyScanW(ch);
        Key(WORD(vk & 0xFF), ch);
    }
}

void Focus(TWinControl* C)
{
    C->SetFocus();
    Application->ProcessMessages();
}

bool PtInRegionOf(HWND Wnd, int X, int Y)
{
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    const bool in = GetWindowRgn(Wnd, rgn) != ERROR && PtInRegion(rgn, X, Y);
    DeleteObject(rgn);
    return in;
}

String FocusedText()
{
    wchar_t buf[256] = {};
    GetWindowTextW(GetFocus(), buf, 256);
    return buf;
}

// Runs Act inside the dialog's modal loop (as the user acts while it is shown) and returns the answer; a
// dialog that never answers ends after a few seconds with 99 instead of hanging the run.
int RunModal(TFrmDialogs& D, std::function<void()> Act)
{
    TTimer act(nullptr), guard(nullptr);
    act.SetInterval(30);
    act.SetOnTimer([&](TObject*) {
        act.SetEnabled(false);
        Act();
    });
    guard.SetInterval(8000);
    guard.SetOnTimer([&](TObject*) {
        guard.SetEnabled(false);
        D.TForm::SetModalResult(99);
    });
    act.SetEnabled(true);
    guard.SetEnabled(true);
    return D.ShowModal();
}

class Dialogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        Root = L"SOFTWARE\\ZorvaneTests\\Dialogs_" + IntToStr(int(GetCurrentProcessId())) + L"_" +
               Utf8ToWide(info->name());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, Root.c_str());
        SetProductKeyPath(Root);
        LangIndex = 0;
        LangIsEnglish = true;
        D = new TFrmDialogs(nullptr);
    }
    void TearDown() override
    {
        delete D;
        Application->ProcessMessages();
        SetRuleWriteProbe(nullptr);
        SetProductKeyPath(L"");
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, Root.c_str());
        LangIndex = 0;
        LangIsEnglish = true;
    }

    String Path(const String& Sub) const { return Root + L"\\" + Sub; }
    bool Exists(const String& Sub) const
    {
        HKEY k;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, Path(Sub).c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS)
            return false;
        RegCloseKey(k);
        return true;
    }
    String Value(const String& Sub, const String& Name) const
    {
        TRegistry reg(KEY_READ);
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        if (!reg.OpenKeyReadOnly(Path(Sub)) || !reg.ValueExists(Name))
            return L"<none>";
        return reg.GetDataType(Name) == rdInteger ? IntToStr(reg.ReadInteger(Name)) : reg.ReadString(Name);
    }
    void Put(const String& Sub, const String& Name, const String& V)
    {
        TRegistry reg;
        reg.SetRootKey(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(Path(Sub), true));
        reg.WriteString(Name, V);
    }

    // A question of the service, filled into the prompt the way the request timer does it.
    void Ask(const String& Ip = L"93.184.216.34", int Port = 443)
    {
        Put(L"Rules_old\\q1", L"path", AppPath);
        D->ClearData();
        D->FRegKey = L"q1";
        D->FRegPath = Path(L"Rules_old");
        D->FPath = AppPath;
        D->FAccept = L"0";
        D->FIp = Ip;
        D->FPort = Port;
        D->LbApp14().SetCaption(ExtractFileName(AppPath));
        D->LbAppPath14().SetCaption(AppPath);
        D->LbIP14().SetCaption(Ip);
        D->LbPort14().SetCaption(Ip == L"-" ? String(L"-") : IntToStr(Port));
        D->lbMsg14_2().SetCaption(LangStr(LangAccessMsg, 0));
        ASSERT_TRUE(D->SetActiveDlg(dlgAccess));
        D->Show_();
        Application->ProcessMessages();
    }

    String Root;
    TFrmDialogs* D = nullptr;
};

String ErrorLog()
{
    std::wifstream f(std::filesystem::path(GetErrorLogFile().c_str()));
    std::wstringstream s;
    s << f.rdbuf();
    return s.str();
}

} // namespace

TEST_F(Dialogs, CarriesTheExtendedOpenDialogAtTheSystemsOwnSize)
{
    auto* dialog = dynamic_cast<TJvOpenDialog*>(D->FindComponent(L"JvOpenDialog1"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Owner(), D);
    // 0 x 0 is raised to the dialog's own size whenever it opens.
    EXPECT_EQ(dialog->Width, 0);
    EXPECT_EQ(dialog->Height, 0);
    EXPECT_FALSE(dialog->UseUserSize);
}

// --- the connection prompt ------------------------------------------------------------------------------

TEST_F(Dialogs, PromptAllowRememberedStoresAPermanentRuleThenRemovesTheQuestion)
{
    const String key = GetRuleKey(AppPath);
    Put(L"Rules_once\\" + key, L"enable", L"2");
    Put(L"Apps\\" + key, L"start", L"1");
    Ask();
    EXPECT_TRUE(D->Visible());
    EXPECT_EQ(D->RzBtnCheck14->Tag, 1) << "remembered by default";
    Press(D->RzBtnAllow14);
    EXPECT_EQ(Value(L"Rules\\" + key, L"enable"), L"1");
    EXPECT_EQ(Value(L"Rules\\" + key, L"path"), AppPath);
    EXPECT_EQ(Value(L"Rules\\" + key, L"ip"), L"93.184.216.34");
    EXPECT_EQ(Value(L"Rules\\" + key, L"port"), L"443");
    EXPECT_EQ(Value(L"Rules\\" + key, L"ptype"), L"0");
    EXPECT_FALSE(Exists(L"Rules_once\\" + key));
    EXPECT_EQ(Value(L"Apps\\" + key, L"start"), L"<none>");
    EXPECT_FALSE(Exists(L"Rules_old\\q1"));
    EXPECT_FALSE(D->Visible());
    EXPECT_EQ(D->ActiveDlg(), dlgNone);
}

TEST_F(Dialogs, PromptBlockWithTheBoxClearedStoresAOneTimeRuleAndTheBoxStaysCleared)
{
    const String key = GetRuleKey(AppPath);
    Ask(L"-", 0);
    Press(D->RzBtnCheck14);
    EXPECT_EQ(D->RzBtnCheck14->Tag, 0);
    Press(D->RzBtnBlock14);
    EXPECT_EQ(Value(L"Rules_once\\" + key, L"enable"), L"2");
    EXPECT_EQ(Value(L"Rules_once\\" + key, L"ip"), L"-");
    EXPECT_FALSE(Exists(L"Rules\\" + key));
    EXPECT_FALSE(Exists(L"Rules_old\\q1"));
    EXPECT_EQ(D->ActiveDlg(), dlgNone);
    // The next question starts with the box as the user left it.
    Ask();
    EXPECT_EQ(D->RzBtnCheck14->Tag, 0);
}

namespace {
void FailAtThirdValue(int Step)
{
    if (Step == 3)
        throw Exception(L"registry refused the value");
}
} // namespace

TEST_F(Dialogs, PromptWhoseRuleCannotBeStoredKeepsTheQuestionSaysSoAndLogsIt)
{
    const String key = GetRuleKey(AppPath);
    Ask();
    const size_t logBefore = ErrorLog().size();
    SetRuleWriteProbe(FailAtThirdValue);
    Press(D->RzBtnAllow14);
    EXPECT_TRUE(Exists(L"Rules_old\\q1")) << "the service must ask again";
    EXPECT_TRUE(D->Visible());
    EXPECT_EQ(D->ActiveDlg(), dlgAccess);
    EXPECT_EQ(D->LastAnswerError(), LangStr(LangAnswerFailed));
    const String log = ErrorLog().substr(logBefore);
    EXPECT_NE(log.find(L"was not stored"), String::npos) << log;

    // Once the registry takes it, the same answer goes through.
    SetRuleWriteProbe(nullptr);
    Press(D->RzBtnAllow14);
    EXPECT_EQ(Value(L"Rules\\" + key, L"enable"), L"1");
    EXPECT_FALSE(Exists(L"Rules_old\\q1"));
    EXPECT_EQ(D->ActiveDlg(), dlgNone);
}

TEST_F(Dialogs, PromptClosedWithItsCloseButtonWritesNothingAndLeavesTheQuestion)
{
    Ask();
    EXPECT_FALSE(D->RzBtnClose->Visible());
    EXPECT_TRUE(D->RzBtnClose2->Visible());
    Press(D->RzBtnClose2);
    EXPECT_FALSE(D->Visible());
    EXPECT_EQ(D->ActiveDlg(), dlgNone);
    EXPECT_TRUE(Exists(L"Rules_old\\q1"));
    EXPECT_FALSE(Exists(L"Rules"));
    EXPECT_FALSE(Exists(L"Rules_once"));
}

TEST_F(Dialogs, NoOtherDialogOpensOverThePromptAndThePromptIsUnchanged)
{
    Ask();
    const int w = D->Width(), h = D->Height();
    EXPECT_FALSE(D->SetActiveDlg(dlgTrustedDelete));
    EXPECT_EQ(D->Notebook1->ActivePage(), L"access");
    EXPECT_EQ(D->ActiveDlg(), dlgAccess);
    EXPECT_EQ(D->Width(), w);
    EXPECT_EQ(D->Height(), h);
    EXPECT_EQ(D->frmShad->PngRes(), L"shadow");
    D->Hide_();
}

TEST_F(Dialogs, HeaderDragsTheWindowAndThePromptOnlyByItsTopBand)
{
    auto drag = [&](TWinControl* Page, int X, int Y) {
        SendMessageW(Page->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(X, Y));
        SendMessageW(Page->Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(X + 30, Y + 20));
        SendMessageW(Page->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(X + 30, Y + 20));
    };
    ASSERT_TRUE(D->SetActiveDlg(dlgBlockedEditReq));
    D->Show();
    int left = D->Left(), top = D->Top();
    // Pressed on the caption, released over the picture below it: one drag all the same.
    drag(D->PanelEditReq, 200, 20);
    EXPECT_EQ(D->Left(), left + 30);
    EXPECT_EQ(D->Top(), top + 20);
    D->Hide_();

    Ask();
    left = D->Left();
    top = D->Top();
    drag(D->PanelAccess, 300, 100);
    EXPECT_EQ(D->Left(), left) << "below the top band the prompt stays";
    drag(D->PanelAccess, 300, 10);
    EXPECT_EQ(D->Left(), left + 30);
    EXPECT_EQ(D->Top(), top + 20);
    D->Hide_();
}

// --- the rule dialogs -------------------------------------------------------------------------------------

TEST_F(Dialogs, PicturesComeWithTheWindowAsIfDrawnAtOnce)
{
    // The host is made at the program's start, long before any dialog opens: its pictures wait for it.
    ASSERT_FALSE(D->HandleAllocated());
    EXPECT_EQ(D->ImgSplit6->Picture()->Graphic(), nullptr);
    EXPECT_FALSE(BitmapPresent(D->FwProgress17->BmpLinePattern()));
    for (TRzBmpButton* b :
         {D->RzBtnAdd6, D->RzBtnCancel6, D->RzRadioAdd6_1, D->RzBtnCheck14, D->RzBtnAllow14})
        EXPECT_FALSE(BitmapPresent(b->Bitmaps()->Up())) << b->Name();
    EXPECT_FALSE(BitmapPresent(D->RzBtnAllow14->Bitmaps()->GlyphUP()));

    ASSERT_TRUE(D->SetActiveDlg(dlgTrustedAdd));
    // Skinned now, each state shows the very picture a button skinned at once with that family and colour.
    TRzBmpButton plain(nullptr), radio(nullptr);
    SkinBmpButton(&plain, L"btnblue1", TColor(0xEDEDED));
    {
        radio.Tag = D->RzRadioAdd6_1->Tag;
        TBmpButtonLink link(&radio);
        SkinRadioButton(link, TColor(0xFAFAFA), TColor(0xECECEC));
    }
    for (auto [button, alike] : {std::pair{D->RzBtnAdd6, &plain}, std::pair{D->RzRadioAdd6_1, &radio}})
        for (TButtonBitmapSlot slot :
             {TButtonBitmapSlot::Up, TButtonBitmapSlot::Hot, TButtonBitmapSlot::Down}) {
            const TBitmap* shown = button->Bitmaps()->Bitmap(slot);
            EXPECT_TRUE(BitmapPresent(shown)) << button->Name();
            EXPECT_EQ(shown, alike->Bitmaps()->Bitmap(slot)) << button->Name();
        }
    EXPECT_TRUE(BitmapPresent(D->RzBtnAllow14->Bitmaps()->GlyphUP()));
    // The separator spans its page: its ends and the line between them are one picture of its size.
    TGraphic* separator = D->ImgSplit6->Picture()->Graphic();
    ASSERT_NE(separator, nullptr);
    EXPECT_EQ(separator->Width(), D->ImgSplit6->Width());
    // Pictures that are only ever drawn from are kept packed.
    EXPECT_EQ(D->ImgSplit6->Picture()->Bitmap()->HandleType(), bmDDB);
    EXPECT_EQ(D->RzBtnClose->Bitmaps()->Up()->HandleType(), bmDDB);
    EXPECT_TRUE(BitmapPresent(D->FwProgress17->BmpClient()));
    EXPECT_TRUE(BitmapPresent(D->FwProgress17->BmpLinePattern()));
}

TEST_F(Dialogs, OpeningAPageSizesCentresAndShadowsTheWindow)
{
    struct {
        TDlgType Type;
        const wchar_t* Page;
        int W, H;
    } cases[] = {
        {dlgTrustedAdd, L"trustedadd", 477, 305},       {dlgBlockedEditApp, L"blockededitapp", 467, 273},
        {dlgTrustedEditIP, L"blockededitip", 467, 205}, {dlgBlockedEditReq, L"blockededitreq", 467, 205},
        {dlgTrustedDelete, L"blockeddelete", 467, 253}, {dlgUpdate, L"update", 467, 253},
        {dlgUpdateNo, L"dialogyesno", 467, 200},        {dlgUpdateProgress, L"progress", 467, 177},
    };
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    for (auto& c : cases) {
        ASSERT_TRUE(D->SetActiveDlg(c.Type)) << c.Page;
        EXPECT_EQ(D->Notebook1->ActivePage(), c.Page);
        EXPECT_EQ(D->Width(), c.W) << c.Page;
        EXPECT_EQ(D->Height(), c.H) << c.Page;
        EXPECT_EQ(D->Left(), work.left + (work.right - work.left - c.W) / 2) << c.Page;
        EXPECT_EQ(D->Top(), work.top + (work.bottom - work.top - c.H) / 2) << c.Page;
        EXPECT_EQ(D->frmShad->PngRes(), L"shadow_bt") << c.Page;
        // Shown, the rounded window region cuts its corners.
        D->Show();
        Application->ProcessMessages();
        EXPECT_FALSE(PtInRegionOf(D->Handle(), 0, 0)) << c.Page;
        EXPECT_TRUE(PtInRegionOf(D->Handle(), c.W / 2, c.H / 2)) << c.Page;
        D->Hide_();
        EXPECT_EQ(D->ActiveDlg(), dlgNone);
    }
}

TEST_F(Dialogs, AddItemRefusesABlankPathThenAnswersWithTheTypedOne)
{
    ASSERT_TRUE(D->SetActiveDlg(dlgTrustedAdd));
    EXPECT_EQ(D->lbCap6->Caption(), L"Add Trusted Item");
    int stayed = -1;
    const int result = RunModal(*D, [&] {
        Focus(D->FwEditAdd6_1->Edit());
        Type(L"   ");
        Press(D->RzBtnAdd6);
        stayed = D->ModalResult();
        EXPECT_EQ(GetFocus(), D->FwEditAdd6_1->Edit()->Handle()) << "the path edit takes the focus";
        EXPECT_EQ(D->FwEditAdd6_1->Edit()->SelLength(), 3) << "with its text selected";
        Type(L"C:\\Tools\\app.exe");
        Press(D->RzBtnAdd6);
    });
    EXPECT_EQ(stayed, 0);
    EXPECT_EQ(result, mrOk);
    EXPECT_TRUE(D->AddAppChosen());
    EXPECT_EQ(D->AddPath(), L"C:\\Tools\\app.exe");
    EXPECT_EQ(D->ActiveDlg(), dlgNone);
}

TEST_F(Dialogs, AddItemAddressRulesAndOptionChoice)
{
    struct {
        const char* What;
        const wchar_t* Octets[4];
        const wchar_t* Port; // typed, or put in as a paste would
        bool Accepted;
        int FocusOctet; // 1..4 where a refusal leaves the focus, 0: the port edit
        int Reason;     // the text of LangInputErrors a refusal shows
    } cases[] = {
        {"all four octets zero", {L"0", L"0", L"0", L"0"}, L"", false, 1, 2},
        {"0.0.0.1", {L"0", L"0", L"0", L"1"}, L"", true, 0, -1},
        {"an empty octet", {L"10", L"", L"0", L"1"}, L"", false, 2, 0},
        {"an octet above 255", {L"10", L"0", L"300", L"1"}, L"", false, 3, 0},
        {"empty port means any", {L"10", L"0", L"0", L"1"}, L"", true, 0, -1},
        {"a port", {L"10", L"0", L"0", L"1"}, L"8080", true, 0, -1},
        {"a port that is no number", {L"10", L"0", L"0", L"1"}, L"abc", false, 0, 1},
        {"a port above 65535", {L"10", L"0", L"0", L"1"}, L"70000", false, 0, 1},
    };
    for (auto& c : cases) {
        ASSERT_TRUE(D->SetActiveDlg(dlgBlockedAdd)) << c.What;
        int stayed = -1;
        HWND focusAfterRefusal = nullptr;
        String reason, kept;
        EXPECT_EQ(D->InputError(), L"") << c.What;
        const int result = RunModal(*D, [&] {
            // Entering the address edit chooses the address option.
            Press(D->FwEditIPAdd6_2);
            EXPECT_EQ(D->RzRadioAdd6_2->Tag, 1) << c.What;
            EXPECT_FALSE(D->RzBtnBrowse6->Enabled()) << c.What;
            for (int i = 1; i <= 4; ++i)
                D->FwEditIPAdd6_2->EditIP(i)->SetText(c.Octets[i - 1]);
            D->FwEditAdd6_2->Edit()->SetText(c.Port);
            Press(D->RzBtnAdd6);
            stayed = D->ModalResult();
            focusAfterRefusal = GetFocus();
            reason = D->InputError();
            kept = FocusedText();
            if (stayed == 0)
                Press(D->RzBtnCancel6);
        });
        EXPECT_EQ(result, c.Accepted ? mrOk : mrCancel) << c.What;
        // A refusal says why, on the page, and leaves the text as it was typed.
        EXPECT_EQ(reason, c.Reason < 0 ? String() : LangStr(LangInputErrors, c.Reason)) << c.What;
        if (!c.Accepted)
            EXPECT_EQ(kept, c.FocusOctet ? String(c.Octets[c.FocusOctet - 1]) : String(c.Port)) << c.What;
        if (c.Accepted) {
            EXPECT_FALSE(D->AddAppChosen());
            EXPECT_EQ(D->AddPort(), String(c.Port)) << c.What;
        } else {
            HWND want = c.FocusOctet ? D->FwEditIPAdd6_2->EditIP(c.FocusOctet)->Handle()
                                     : D->FwEditAdd6_2->Edit()->Handle();
            EXPECT_EQ(focusAfterRefusal, want) << c.What;
        }
    }
    EXPECT_EQ(D->AddIp(), L"10.0.0.1");
    // The choice persists; clicking the application option takes it back.
    ASSERT_TRUE(D->SetActiveDlg(dlgTrustedAdd));
    D->Show();
    EXPECT_EQ(D->RzRadioAdd6_2->Tag, 1);
    Press(D->RzRadioAdd6_1);
    EXPECT_EQ(D->RzRadioAdd6_1->Tag, 1);
    EXPECT_EQ(D->RzRadioAdd6_2->Tag, 0);
    EXPECT_TRUE(D->RzBtnBrowse6->Enabled());
    D->Hide_();
}

// The Tab key from the field a page opens on to its answer button, as a user walks it from the first showing
// of a fresh host: no stop lies in a field that would change what the page answers with.
TEST_F(Dialogs, TabWalksEachRulePageToItsAnswerFromTheFirstShowing)
{
    auto tab = [] {
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_TAB, 1);
        PostMessageW(GetFocus(), WM_KEYUP, VK_TAB, 0xC0000001);
        Application->ProcessMessages();
        return GetFocus();
    };
    // Runs a page by the keyboard: typed into the field it opens on, Tab pressed as often as the walk
    // names, then the answer button pressed where the walk ended.
    auto walk = [&](TDlgType Page, TWinControl* Opens, const String& Text, std::vector<TWinControl*> Stops,
                    const char* What, std::vector<String> Typed = {}) {
        SCOPED_TRACE(What);
        ASSERT_TRUE(D->SetActiveDlg(Page));
        std::vector<HWND> want, seen;
        for (TWinControl* c : Stops)
            want.push_back(c->Handle());
        // The page's own control for the keys (the window takes the focus as the system activates it).
        EXPECT_EQ(D->ActiveControl(), Opens);
        const int result = RunModal(*D, [&] {
            Focus(D->ActiveControl());
            Type(Text);
            for (size_t i = 0; i < want.size(); ++i) {
                seen.push_back(tab());
                if (i < Typed.size())
                    Type(Typed[i]);
            }
            Press(Stops.back());
        });
        EXPECT_EQ(seen, want);
        EXPECT_EQ(result, mrOk);
    };
    for (TDlgType page : {dlgTrustedAdd, dlgBlockedAdd}) {
        walk(page, D->FwEditAdd6_1->Edit(), L"C:\\KeyWalk\\forward.exe",
             {D->RzBtnBrowse6, D->RzRadioAdd6_2, D->RzBtnAdd6}, "add page, application option");
        EXPECT_TRUE(D->AddAppChosen());
        EXPECT_EQ(D->AddPath(), L"C:\\KeyWalk\\forward.exe");
    }
    // The address option chosen by the keyboard (Space on it) walks its own fields and skips the path.
    ASSERT_TRUE(D->SetActiveDlg(dlgTrustedAdd));
    std::vector<HWND> seen;
    int result = RunModal(*D, [&] {
        Focus(D->ActiveControl());
        Type(L"C:\\KeyWalk\\never.exe");
        tab();
        tab();
        ASSERT_EQ(GetFocus(), D->RzRadioAdd6_2->Handle());
        Key(VK_SPACE, L' ');
        for (int i = 0; i < 6; ++i) {
            seen.push_back(tab());
            if (i < 4)
                Type(i == 3 ? L"4" : L"10");
        }
        Press(D->RzBtnAdd6);
    });
    TFwBmpEditIP* ip = D->FwEditIPAdd6_2;
    EXPECT_EQ(seen, (std::vector<HWND>{ip->EditIP1()->Handle(), ip->EditIP2()->Handle(), ip->EditIP3()->Handle(),
                                        ip->EditIP4()->Handle(), D->FwEditAdd6_2->Edit()->Handle(),
                                        D->RzBtnAdd6->Handle()}));
    EXPECT_EQ(result, mrOk);
    EXPECT_FALSE(D->AddAppChosen());
    EXPECT_EQ(D->AddIp(), L"10.10.10.4");
    // The choice stays for the next add, and so does the walk: it opens on the first octet.
    walk(dlgBlockedAdd, ip->EditIP1(), L"19",
         {ip->EditIP2(), ip->EditIP3(), ip->EditIP4(), D->FwEditAdd6_2->Edit(), D->RzBtnAdd6},
         "add page, address option kept", {L"0", L"0", L"1"});

    walk(dlgTrustedEditApp, D->FwEditApp1->Edit(), L"C:\\KeyWalk\\edited.exe",
         {D->RzBtnBrowse2, D->RzBtnChangeApp2}, "application edit page");
    EXPECT_EQ(D->EditAppPath(), L"C:\\KeyWalk\\edited.exe");
    D->SetEditIP(L"192", L"168", L"0", L"1", L"");
    walk(dlgBlockedEditIP, D->FwEditIP3->EditIP1(), L"",
         {D->FwEditIP3->EditIP2(), D->FwEditIP3->EditIP3(), D->FwEditIP3->EditIP4(), D->FwEditPort3->Edit(),
          D->RzBtnChangeIP3},
         "address edit page");
    EXPECT_EQ(D->EditIp(), L"192.168.0.1");
}

TEST_F(Dialogs, CancelAnswersTwoAndPostponesTheUpdateCheckButEscapeWritesNothing)
{
    ASSERT_TRUE(D->SetActiveDlg(dlgTrustedEditIP));
    // Through the message loop, which gives the form its dialog keys first.
    EXPECT_EQ(RunModal(*D, [&] { PostMessageW(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 1); }), mrCancel);
    EXPECT_FALSE(Exists(L"Update"));

    const int64_t before = DateTimeToUnixLocal(Now());
    ASSERT_TRUE(D->SetActiveDlg(dlgBlockedEditReq));
    EXPECT_EQ(RunModal(*D, [&] { Press(D->RzBtnCancel4); }), mrCancel);
    int64_t stamp = 0;
    ASSERT_TRUE(TryStrToInt64(Value(L"Update", L"canceldt"), stamp)) << Value(L"Update", L"canceldt");
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, before + 5);
    EXPECT_FALSE(Exists(L"Rules"));
}

TEST_F(Dialogs, EditPagesShowWhatTheListGaveAndAnswerWithWhatWasTyped)
{
    // Application.
    ASSERT_TRUE(D->SetActiveDlg(dlgTrustedEditApp));
    EXPECT_EQ(D->LbCap2->Caption(), L"Edit Trusted Application");
    D->SetEditApp(L"app.exe", L"C:\\Old\\app.exe", nullptr);
    int result = RunModal(*D, [&] {
        Focus(D->FwEditApp1->Edit());
        D->FwEditApp1->Edit()->SelectAll();
        Type(L"  ");
        Press(D->RzBtnChangeApp2);
        EXPECT_EQ(D->ModalResult(), 0) << "blanks are no path";
        Type(L"D:\\New\\app.exe");
        Press(D->RzBtnChangeApp2);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(D->EditAppPath(), L"D:\\New\\app.exe");

    // Address: the octets as the list split them, one changed by typing.
    ASSERT_TRUE(D->SetActiveDlg(dlgBlockedEditIP));
    EXPECT_EQ(D->lbCap3->Caption(), L"Edit Blocked IP");
    D->SetEditIP(L"192", L"168", L"0", L"1", L"");
    result = RunModal(*D, [&] {
        Focus(D->FwEditIP3->EditIP4());
        D->FwEditIP3->EditIP4()->SelectAll();
        Type(L"20");
        Focus(D->FwEditPort3->Edit());
        Type(L"8x0");
        Press(D->RzBtnChangeIP3);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(D->EditIp(), L"192.168.0.20");
    EXPECT_EQ(D->EditPort(), L"80") << "the port takes digits only";

    // Request text.
    ASSERT_TRUE(D->SetActiveDlg(dlgBlockedEditReq));
    D->SetEditReq(L"ads");
    result = RunModal(*D, [&] {
        Focus(D->FwEditReq4->Edit());
        D->FwEditReq4->Edit()->SetSelStart(3);
        Type(L" tracker");
        Press(D->RzBtnChangeReq4);
    });
    EXPECT_EQ(result, mrOk);
    EXPECT_EQ(D->EditReq(), L"ads tracker");
}

TEST_F(Dialogs, DeletePageShowsOneButtonPairByKindAndAnswers)
{
    struct {
        TDlgType Type;
        int Kind;
        TRzBmpButton* TFrmDialogs::*Action;
        const wchar_t* Message;
    } cases[] = {
        {dlgBlockedDelete, 0, &TFrmDialogs::RzBtnUnblock5,
         L"Are you sure you want to unblock this application?"},
        {dlgBlockedDelete, 1, &TFrmDialogs::RzBtnUnblock5_1, L"Are you sure you want to unblock this IP?"},
        {dlgBlockedDelete, 2, &TFrmDialogs::RzBtnUnblock5_2,
         L"Are you sure you want to unblock this request?"},
        {dlgTrustedDelete, 1, &TFrmDialogs::RzBtnDelete9,
         L"Are you sure you want to delete an IP\r\nfrom list of trusted IPs?"},
        {dlgBlockedDelete, 3, nullptr, nullptr},
    };
    for (auto& c : cases) {
        D->SetDlgDataType(c.Kind);
        ASSERT_TRUE(D->SetActiveDlg(c.Type));
        D->SetDeleteItem(L"item", nullptr);
        int shown = 0;
        for (TRzBmpButton* b : {D->RzBtnUnblock5, D->RzBtnCancel5, D->RzBtnUnblock5_1, D->RzBtnCancel5_1,
                                D->RzBtnUnblock5_2, D->RzBtnCancel5_2, D->RzBtnDelete9, D->RzBtnCancel9})
            shown += b->Visible();
        if (!c.Action) {
            EXPECT_EQ(shown, 0);
            EXPECT_TRUE(D->RzBtnClose->Visible());
            EXPECT_EQ(RunModal(*D, [&] { Press(D->RzBtnClose); }), mrCancel);
            continue;
        }
        EXPECT_EQ(shown, 2) << c.Kind;
        EXPECT_TRUE((D->*c.Action)->Visible());
        EXPECT_EQ(D->lbMsg5->Caption(), c.Message);
        EXPECT_EQ(D->lbAppName5->Caption(), L"item");
        EXPECT_EQ(RunModal(*D, [&] { Press(D->*c.Action); }), mrOk) << c.Kind;
    }
}

// --- the address edit's keys ------------------------------------------------------------------------------

TEST_F(Dialogs, OctetKeysKeepEveryOctetInRangeAndCrossBetweenOctets)
{
    ASSERT_TRUE(D->SetActiveDlg(dlgBlockedEditIP));
    D->Show();
    TFwBmpEditIP* ip = D->FwEditIP3;
    Focus(ip->EditIP1());
    Type(L"192");
    EXPECT_EQ(ip->EditIP1()->Text(), L"192");
    EXPECT_EQ(GetFocus(), ip->EditIP2()->Handle()) << "a full octet moves on";
    Type(L"300");
    EXPECT_EQ(ip->EditIP2()->Text(), L"300") << "what is typed stays, for the dialog to refuse with a reason";
    EXPECT_EQ(GetFocus(), ip->EditIP2()->Handle()) << "an octet out of range keeps the caret";
    // A digit typed in front of two others stays as well, also once the octet is left.
    Focus(ip->EditIP3());
    Type(L"12");
    ip->EditIP3()->SetSelStart(0);
    Type(L"3");
    EXPECT_EQ(ip->EditIP3()->Text(), L"312");
    Focus(ip->EditIP4());
    EXPECT_EQ(ip->EditIP3()->Text(), L"312");
    Focus(ip->EditIP3());
    // Backspace at the start of the third octet takes the last digit of the second and stays there.
    ip->EditIP3()->SetSelStart(0);
    Key(VK_BACK, L'\b');
    EXPECT_EQ(ip->EditIP2()->Text(), L"30");
    EXPECT_EQ(GetFocus(), ip->EditIP2()->Handle());
    // Backspace inside an octet edits it.
    Key(VK_BACK, L'\b');
    EXPECT_EQ(ip->EditIP2()->Text(), L"3");
    // Arrows cross at the ends only.
    ip->EditIP2()->SetSelStart(1);
    Key(VK_RIGHT);
    EXPECT_EQ(GetFocus(), ip->EditIP3()->Handle());
    Key(VK_LEFT);
    EXPECT_EQ(GetFocus(), ip->EditIP2()->Handle());
    ip->EditIP2()->SetSelStart(0);
    Key(VK_LEFT);
    EXPECT_EQ(GetFocus(), ip->EditIP1()->Handle());
    Key(VK_LEFT);
    EXPECT_EQ(GetFocus(), ip->EditIP1()->Handle()) << "nothing before the first";
    // Signs have no place in an octet.
    ip->EditIP4()->SetText(L"");
    Focus(ip->EditIP4());
    Type(L"-7");
    EXPECT_EQ(ip->EditIP4()->Text(), L"7");
    D->Hide_();
}

TEST_F(Dialogs, PortEditTakesDigitsAndBackspaceAndKeepsWhatWasTyped)
{
    ASSERT_TRUE(D->SetActiveDlg(dlgBlockedEditIP));
    D->Show();
    Focus(D->FwEditPort3->Edit());
    Type(L"6a5536");
    EXPECT_EQ(FocusedText(), L"65536")
        << "the letter is dropped; the number out of range is kept, refused on Change";
    Key(VK_BACK, L'\b');
    EXPECT_EQ(FocusedText(), L"6553");
    Type(L"5");
    EXPECT_EQ(FocusedText(), L"65535");
    D->Hide_();
}

// Each add starts empty: what the last add typed belongs to another rule, perhaps of the other list.
TEST_F(Dialogs, EveryAddStartsEmpty)
{
    ASSERT_TRUE(D->SetActiveDlg(dlgTrustedAdd));
    EXPECT_EQ(RunModal(*D,
                       [&] {
                           Focus(D->FwEditAdd6_1->Edit());
                           Type(L"C:\\Tools\\app.exe");
                           for (int i = 1; i <= 4; ++i)
                               D->FwEditIPAdd6_2->EditIP(i)->SetText(L"7");
                           D->FwEditAdd6_2->Edit()->SetText(L"77");
                           Press(D->RzBtnAdd6);
                       }),
              mrOk);
    for (TDlgType next : {dlgBlockedAdd, dlgTrustedAdd}) {
        ASSERT_TRUE(D->SetActiveDlg(next));
        D->Show();
        EXPECT_EQ(D->FwEditAdd6_1->Edit()->Text(), L"");
        for (int i = 1; i <= 4; ++i)
            EXPECT_EQ(D->FwEditIPAdd6_2->EditIP(i)->Text(), L"");
        EXPECT_EQ(D->FwEditAdd6_2->Edit()->Text(), L"");
        EXPECT_EQ(D->InputError(), L"");
        D->Hide_();
    }
}

// Blank paths and request texts are refused with the reason on the page; the reason goes with the page.
TEST_F(Dialogs, BlankPathsAndRequestsAreRefusedWithAReasonOnThePage)
{
    struct {
        TDlgType Type;
        TRzBmpButton* TFrmDialogs::*Action;
        int Reason;
    } cases[] = {{dlgTrustedAdd, &TFrmDialogs::RzBtnAdd6, 3},
                 {dlgBlockedEditApp, &TFrmDialogs::RzBtnChangeApp2, 3},
                 {dlgBlockedEditReq, &TFrmDialogs::RzBtnChangeReq4, 4}};
    for (auto& c : cases) {
        ASSERT_TRUE(D->SetActiveDlg(c.Type));
        if (c.Type == dlgTrustedAdd && D->RzRadioAdd6_1->Tag != 1)
            D->RzRadioAdd6_1Click(D->RzRadioAdd6_1);
        String reason;
        EXPECT_EQ(RunModal(*D,
                           [&] {
                               Press(D->*c.Action);
                               reason = D->InputError();
                               Press(D->RzBtnClose);
                           }),
                  mrCancel);
        EXPECT_EQ(reason, LangStr(LangInputErrors, c.Reason));
    }
    ASSERT_TRUE(D->SetActiveDlg(dlgBlockedEditReq));
    D->Show();
    EXPECT_EQ(D->InputError(), L"") << "a page opens without the last refusal";
    D->Hide_();
}

// --- the update pages
// ---------------------------------------------------------------------------------------

TEST_F(Dialogs, UpdatePagesAnswerAndOnlyTheOfferStampsItsCancel)
{
    ASSERT_TRUE(D->SetActiveDlg(dlgUpdate));
    D->SetUpdateText(L"New version 1.13.0.0");
    EXPECT_EQ(RunModal(*D, [&] { Press(D->RzBtnUpdate10); }), mrOk);

    ASSERT_TRUE(D->SetActiveDlg(dlgUpdateProgress));
    EXPECT_FALSE(D->RzBtnClose->Visible());
    D->SetProgressPos(40);
    EXPECT_EQ(D->FwProgress17->Pos(), 40);
    EXPECT_EQ(RunModal(*D, [&] { Press(D->RzBtnCancel17); }), mrCancel);
    EXPECT_FALSE(Exists(L"Update")) << "the progress page's Cancel drops the download only";

    // The download's end closes the progress page through the modal result.
    ASSERT_TRUE(D->SetActiveDlg(dlgUpdateProgress));
    EXPECT_EQ(RunModal(*D, [&] { D->SetModalResult(mrOk); }), mrOk);

    ASSERT_TRUE(D->SetActiveDlg(dlgUpdateOk));
    EXPECT_EQ(D->RzBtnOk16->Caption(), L"Ok");
    EXPECT_EQ(RunModal(*D, [&] { Press(D->RzBtnOk16); }), mrOk);

    ASSERT_TRUE(D->SetActiveDlg(dlgUpdate));
    EXPECT_EQ(RunModal(*D, [&] { Press(D->RzBtnCancel10); }), mrCancel);
    EXPECT_NE(Value(L"Update", L"canceldt"), L"<none>");
}

// --- languages
// ------------------------------------------------------------------------------------------------

TEST_F(Dialogs, EveryPageInEveryLanguageFitsItsTextsAndIsPhotographed)
{
    const wchar_t* langs[] = {L"en", L"ru", L"de"};
    struct {
        const wchar_t* Name;
        TDlgType Type;
        int Kind;
    } pages[] = {
        {L"access", dlgAccess, 0},
        {L"trustedadd", dlgTrustedAdd, 0},
        {L"blockedadd", dlgBlockedAdd, 0},
        {L"blockededitapp", dlgBlockedEditApp, 0},
        {L"blockededitip", dlgTrustedEditIP, 0},
        {L"blockededitreq", dlgBlockedEditReq, 0},
        {L"unblockapp", dlgBlockedDelete, 0},
        {L"unblockip", dlgBlockedDelete, 1},
        {L"unblockreq", dlgBlockedDelete, 2},
        {L"trusteddelete", dlgTrustedDelete, 0},
        {L"update", dlgUpdate, 0},
        {L"updateok", dlgUpdateOk, 0},
        {L"updateno", dlgUpdateNo, 0},
        // The result page with what a failed check says: no answer, an error status, no version document.
        {L"updatenoanswer", dlgUpdateNo, 1},
        {L"updateerror", dlgUpdateNo, 2},
        {L"updatenodocument", dlgUpdateNo, 3},
        // ... too many redirects, too slow an answer, and the download's redirects and stalled server.
        {L"updateredirects", dlgUpdateNo, 4},
        {L"updatetooslow", dlgUpdateNo, 5},
        {L"downloadredirects", dlgUpdateNo, 6},
        {L"downloadstalled", dlgUpdateNo, 7},
        {L"progress", dlgUpdateProgress, 0},
        {L"rulegone", dlgRuleGone, 0},
    };
    for (int lang = 0; lang < 3; ++lang) {
        LangIndex = lang;
        LangIsEnglish = lang == 0;
        D->ChangeLanguage(lang);
        for (auto& p : pages) {
            const String where = String(p.Name) + L"_" + langs[lang];
            D->SetDlgDataType(p.Kind);
            if (p.Type == dlgAccess) {
                Ask();
                D->lbMsg14_2().SetCaption(LangStr(LangAccessMsg, 0));
            } else {
                if (p.Type == dlgUpdateNo && p.Kind > 0) {
                    const TLangText* failures[] = {
                        &LangUpdateCheckFailedText,     &LangUpdateCheckErrorText,
                        &LangUpdateCheckNoDocumentText, &LangUpdateCheckRedirectsText,
                        &LangUpdateCheckTooSlowText,    &LangUpdateDownloadRedirectsText,
                        &LangUpdateDownloadStalledText};
                    D->SetResultText(StringReplace(LangStr(*failures[p.Kind - 1]), L"%1", L"404", 0));
                }
                ASSERT_TRUE(D->SetActiveDlg(p.Type)) << where;
                D->SetUpdateText(StringReplace(LangStr(LangUpdateTexts, 1), L"%1", L"1.13.0.0", 0));
                D->SetProgressText(StringReplace(LangStr(LangUpdateTexts, 11), L"%1", L"1.13.0.0", 0));
                D->SetProgressPos(45);
                D->SetDeleteItem(L"Browser.exe", nullptr);
                D->SetEditApp(L"Browser.exe", AppPath, nullptr);
                D->SetEditIP(L"192", L"168", L"0", L"20", L"8080");
                D->SetEditReq(L"ads tracker");
                D->Show();
            }
            // Long enough for the display to repaint what a larger page left behind.
            PumpFor(250);
            TPage* page = D->Notebook1->Pages(D->Notebook1->PageIndex());
            ASSERT_GT(page->ControlCount(), 0);
            ExpectCaptionsWhole(static_cast<TWinControl*>(page->Controls(0)), where);
            SaveScreen(L"dialog_" + where, TRect(D->Left() - 30, D->Top() - 30, D->Left() + D->Width() + 30,
                                                 D->Top() + D->Height() + 36));
            D->Hide_();
        }
    }
    // Back in English the buttons return to their design widths.
    LangIndex = 0;
    LangIsEnglish = true;
    D->ChangeLanguage(0);
    EXPECT_EQ(D->RzBtnAdd6->Width(), 91);
    EXPECT_EQ(D->RzBtnCancel6->Width(), 73);
    EXPECT_EQ(D->RzBtnChangeApp2->Width(), 140);
    EXPECT_EQ(D->RzBtnAllow14->Width(), 147);
}
