// Tests of the skinned system dialogs: the hook adopts a dialog and its controls only under the rules that
// ask for it, and gives everything back when the dialog closes (also while it is being adopted) or when
// skinning stops; the dialog's title buttons, offsets and background brush; the message box's styles; the
// dialog's show and hide animations (with the test's own clock and frame sink) and its glowing title;
// framework panels inside a dialog; its answers to updating, owner-drawn statics and system commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sConst.h"
#include "skin/engine/tests/AnimRecorder.h"
#include "skin/window_skinning/acDials.h"
#include "skin/window_skinning/sDialogs.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"
#include "skin/window_skinning/tests/DialogTemplate.h"

namespace {

// Shows the dialog off screen without activating it and lets it paint (which adopts its controls).
void ShowOffScreen(HWND Dlg)
{
    SetWindowPos(Dlg, nullptr, -3000, -3000, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(Dlg);
    RedrawWindow(Dlg, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
}

std::vector<HWND> Children(HWND Dlg)
{
    std::vector<HWND> v;
    for (HWND c = GetTopWindow(Dlg); c; c = GetWindow(c, GW_HWNDNEXT))
        v.push_back(c);
    return v;
}

bool Adopted(HWND W)
{
    return GetPropW(W, AdapterProp) != nullptr;
}

bool OwnProc(HWND W)
{
    return ULONG_PTR(GetWindowLongPtrW(W, GWLP_WNDPROC)) == GetClassLongPtrW(W, GCLP_WNDPROC);
}

int LiveProviders()
{
    int n = 0;
    for (TObject* o : HookedDialogList)
        n += o != nullptr;
    return n;
}

TDialogTemplate StandardDialog()
{
    TDialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, L"Standard");
    t.Add(0x80, nullptr, L"OK", BS_DEFPUSHBUTTON | WS_TABSTOP, 10, 90, 50, 14, IDOK);
    t.Add(0x81, nullptr, L"text", ES_LEFT | WS_BORDER | WS_TABSTOP, 10, 10, 100, 12, 100);
    t.Add(0x80, nullptr, L"Check", BS_AUTOCHECKBOX | WS_TABSTOP, 10, 30, 80, 12, 101);
    t.Add(0x80, nullptr, L"Group", BS_GROUPBOX, 120, 10, 70, 60, 102);
    t.Add(0x82, nullptr, L"Label", SS_LEFT, 10, 50, 80, 10, 103);
    return t;
}

class DialogHookTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        Skin.Section(L"DIALOG", 0x00AA00, 0);
        Skin.TwoState(L"BUTTON");
        Skin.TwoState(L"CHECKBOX");
        Skin.Section(L"EDIT", 0xFFFFFF, 0);
        Skin.Section(L"GROUPBOX", 0x00AA00, 0);
        Skin.M->SetSkinningRules(srStdDialogs);
        Baseline = AdapterEntriesInUse();
        Skin.M->InstallHook();
        ASSERT_NE(CbtHookHandle, nullptr);
    }
    void TearDown() override
    {
        Skin.M->UnInstallHook();
        EXPECT_EQ(AdapterEntriesInUse(), Baseline);
    }
    TAdapterSkin Skin;
    int Baseline = 0;
};

} // namespace

TEST_F(DialogHookTest, ThirdPartyRuleLeavesDialogsAlone)
{
    Skin.M->SetSkinningRules(srThirdParty);
    HWND dlg = StandardDialog().Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    EXPECT_EQ(LiveProviders(), 0);
    EXPECT_FALSE(Adopted(dlg));
    for (HWND c : Children(dlg)) {
        EXPECT_FALSE(Adopted(c));
        EXPECT_TRUE(OwnProc(c));
    }
    DestroyWindow(dlg);
}

TEST_F(DialogHookTest, AdoptsADialogAndItsControlsAndReleasesThemWhenItCloses)
{
    HWND dlg = StandardDialog().Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    TacProvider* p = FindHookedProvider(dlg);
    ASSERT_NE(p, nullptr);
    ASSERT_NE(p->ListSW, nullptr);
    EXPECT_TRUE(Adopted(dlg));
    EXPECT_EQ(SendMessageW(dlg, SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0), 1);
    const std::vector<HWND> kids = Children(dlg);
    ASSERT_EQ(kids.size(), 5u);
    for (HWND c : kids)
        EXPECT_TRUE(Adopted(c)) << GetWndClassName(c).c_str();
    EXPECT_EQ(p->acSkinnedCtrls.size(), 5u);
    // The skin draws the title buttons now.
    EXPECT_FALSE(GetWindowLongW(dlg, GWL_STYLE) & WS_SYSMENU);
    EXPECT_TRUE(p->ListSW->VisibleClose());

    // A second pass adopts nothing twice.
    SendMessageW(dlg, SM_ALPHACMD, MakeSkinWParam(scInitChildren), 0);
    EXPECT_EQ(p->acSkinnedCtrls.size(), 5u);

    DestroyWindow(dlg);
    FreeDestroyedProviders();
    EXPECT_EQ(LiveProviders(), 0);
    EXPECT_EQ(AdapterEntriesInUse(), Baseline);
}

TEST_F(DialogHookTest, StoppingSkinningRemovesTheHookAndGivesTheDialogBack)
{
    HWND dlg = StandardDialog().Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    ASSERT_NE(FindHookedProvider(dlg), nullptr);
    ASSERT_TRUE(Adopted(Children(dlg).front()));

    Skin.M->SetActive(false);
    EXPECT_EQ(CbtHookHandle, nullptr);
    EXPECT_TRUE(HookedDialogList.empty());
    EXPECT_FALSE(Adopted(dlg));
    for (HWND c : Children(dlg)) {
        EXPECT_FALSE(Adopted(c));
        EXPECT_TRUE(OwnProc(c)) << GetWndClassName(c).c_str();
    }
    EXPECT_TRUE(GetWindowLongW(dlg, GWL_STYLE) & WS_SYSMENU) << "the system menu comes back";
    HRGN r = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(dlg, r), ERROR) << "and the system's frame";
    DeleteObject(r);
    EXPECT_EQ(AdapterEntriesInUse(), Baseline);

    // No hook, no adoption.
    HWND later = StandardDialog().Create();
    ShowOffScreen(later);
    EXPECT_FALSE(Adopted(later));
    DestroyWindow(later);
    DestroyWindow(dlg);
}

namespace {

// A control that closes its dialog, and destroys one more window, as soon as it is asked whether it is
// skinned: the dialog goes away in the middle of its adoption.
HWND Bystander = nullptr;
int ProvidersWhileAdopting = -1;
LRESULT CALLBACK ClosingProc(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == SM_ALPHACMD && SkinCommandOf(WParam) == scIsHandled) {
        DestroyWindow(GetParent(W));
        if (Bystander) {
            DestroyWindow(Bystander); // its destruction runs the hook's clean-up meanwhile
            Bystander = nullptr;
            ProvidersWhileAdopting = LiveProviders();
        }
        return 0;
    }
    return DefWindowProcW(W, Msg, WParam, LParam);
}

} // namespace

TEST_F(DialogHookTest, ADialogThatClosesWhileItIsAdoptedIsReleasedCleanly)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = &ClosingProc;
    wc.lpszClassName = L"ZvClosingChild";
    RegisterClassW(&wc);
    TDialogTemplate t = StandardDialog();
    t.Add(0, L"ZvClosingChild", L"", 0, 10, 70, 20, 10, 104);
    Bystander = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // The dialog may already go while it is being made (the dialog manager asks it for its default button).
    HWND dlg = t.Create();
    if (dlg && IsWindow(dlg))
        ShowOffScreen(dlg);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_EQ(Bystander, nullptr);
    EXPECT_EQ(ProvidersWhileAdopting, 1) << "not freed while its adoption is still running";
    FreeDestroyedProviders();
    EXPECT_EQ(LiveProviders(), 0);
    EXPECT_EQ(AdapterEntriesInUse(), Baseline);
    UnregisterClassW(L"ZvClosingChild", nullptr);
}

TEST_F(DialogHookTest, TitleButtonsOffsetsAndBackgroundBrush)
{
    Skin.M->SetAllowGlowing(false); // the buttons are drawn directly; their fades have a test of their own
    Skin.Section(L"GLOBALINFO", 0x000000, 0);
    Skin.M->ConstData.IndexGLobalInfo = int16_t(Skin.Index(L"GLOBALINFO"));
    Skin.Section(L"FORMTITLE", 0xAA0000, 0);
    // Normal frame see-through, hot frame green, pressed frame blue.
    Skin.Strip(L"GLOBALINFO", L"BICLOSEALONE", {0x00FF00FF, 0xFF00FF00, 0xFF0000FF}, 16, 14);
    Skin.Strip(L"GLOBALINFO", L"BICONCLOSE", {0xFF101010, 0xFF111111, 0xFF121212}, 16, 14);
    HWND dlg = StandardDialog().Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    TacProvider* p = FindHookedProvider(dlg);
    ASSERT_TRUE(p && p->ListSW);
    TacDialogWnd* d = p->ListSW;

    // Its system menu: a dialog frame cannot be sized, and it has no minimize or maximize box.
    ASSERT_NE(d->SystemMenu, nullptr);
    EXPECT_FALSE(d->SystemMenu->ItemSize->Visible());
    EXPECT_FALSE(d->SystemMenu->ItemMinimize->Visible());
    EXPECT_FALSE(d->SystemMenu->ItemMaximize->Visible());
    EXPECT_TRUE(d->SystemMenu->ItemClose->Visible());
    EXPECT_TRUE(d->SystemMenu->ItemMove->Visible());

    // A message-box-like dialog (no minimize or maximize box) has the lone close button.
    EXPECT_EQ(d->ButtonClose.ImageIndex, Skin.M->GetMaskIndex(L"GLOBALINFO", L"BICLOSEALONE"));
    RECT w{}, c{};
    GetWindowRect(dlg, &w);
    GetClientRect(dlg, &c);
    EXPECT_EQ(d->OffsetX(), (w.right - w.left - c.right) / 2);
    EXPECT_EQ(d->OffsetY(), (w.bottom - w.top - c.bottom) - d->FrameWidth());

    d->SkinData->BGChanged = true;
    d->PaintAll();
    const TRect r = d->ButtonClose.Rect;
    ASSERT_GT(r.Width(), 0);
    TBitmap* cache = d->SkinData->FCacheBmp;
    const uint32_t title = Rgb(*cache, r.left + 2, r.top + 2);
    const POINT centre{w.left + (r.left + r.right) / 2, w.top + (r.top + r.bottom) / 2};
    EXPECT_EQ(SendMessageW(dlg, WM_NCHITTEST, 0, MAKELPARAM(centre.x, centre.y)), HTCLOSE);
    EXPECT_EQ(Rgb(*cache, r.left + 2, r.top + 2), PxGreen) << "hot";
    // Back to normal: the see-through frame shows the title again, not the hot frame under it.
    d->SetHotHT(0, true);
    EXPECT_EQ(Rgb(*cache, r.left + 2, r.top + 2), title);

    // A press that ends outside the button leaves the dialog open.
    SendMessageW(dlg, WM_NCLBUTTONDOWN, HTCLOSE, MAKELPARAM(centre.x, centre.y));
    EXPECT_EQ(d->ButtonClose.State, 2);
    SendMessageW(dlg, WM_NCLBUTTONUP, HTCLOSE, MAKELPARAM(w.left + 2, w.bottom - 2));
    EXPECT_TRUE(IsWindow(dlg));
    EXPECT_EQ(d->ButtonClose.State, 0);

    // One brush for the dialog background, however often it is asked for, gone with the dialog.
    HDC dc = GetDC(dlg);
    const LRESULT b1 = SendMessageW(dlg, WM_CTLCOLORDLG, WPARAM(dc), LPARAM(dlg));
    const LRESULT b2 = SendMessageW(dlg, WM_CTLCOLORDLG, WPARAM(dc), LPARAM(dlg));
    ReleaseDC(dlg, dc);
    EXPECT_NE(b1, 0);
    EXPECT_EQ(b1, b2);
    EXPECT_EQ(GetObjectType(HGDIOBJ(b1)), DWORD(OBJ_BRUSH));
    DestroyWindow(dlg);
    FreeDestroyedProviders();
    EXPECT_EQ(GetObjectType(HGDIOBJ(b1)), 0u);
}

TEST(MessageBoxDlg, StylesCaptionsAndButtons)
{
    struct {
        TMsgDlgButtons Buttons;
        UINT Style;
    } cases[] = {
        {mbOK, MB_OK},
        {mbOK | mbCancel, MB_OKCANCEL},
        {mbYes | mbNo | mbCancel, MB_YESNOCANCEL},
        {mbYes | mbNo, MB_YESNO},
        {mbRetry | mbCancel, MB_RETRYCANCEL},
        {mbAbort | mbRetry | mbIgnore, MB_ABORTRETRYIGNORE},
        {mbOK | mbHelp, MB_OK | MB_HELP},
        {0, MB_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MessageBoxButtonStyle(c.Buttons), c.Style) << c.Buttons;
    EXPECT_EQ(MessageBoxIconStyle(mtWarning), UINT(MB_ICONWARNING));
    EXPECT_EQ(MessageBoxIconStyle(mtError), UINT(MB_ICONERROR));
    EXPECT_EQ(MessageBoxIconStyle(mtInformation), UINT(MB_ICONINFORMATION));
    EXPECT_EQ(MessageBoxIconStyle(mtConfirmation), UINT(MB_ICONQUESTION));
    EXPECT_EQ(MessageBoxIconStyle(mtCustom), 0u);
    EXPECT_EQ(MessageBoxDefaultCaption(mtConfirmation), L"Confirm");
    EXPECT_EQ(MessageBoxDefaultCaption(mtCustom), L"");
    TsOpenDialog od(nullptr);
    EXPECT_EQ(od.ZipShowing(), zsAsFolder);
}

TEST_F(DialogHookTest, FormsFollowTheirRuleAndTagAndChildDialogsAreLeftToTheirParent)
{
    auto form = std::make_unique<TForm>(nullptr);
    form->SetBounds(-3000, -3000, 120, 80);
    form->HandleNeeded();
    HWND f = form->Handle();
    EXPECT_FALSE(SkinHookedWindow(f)) << "framework forms need the forms rule";
    Skin.M->SetSkinningRules(srStdForms);
    form->Tag = -98;
    EXPECT_FALSE(SkinHookedWindow(f)) << "tagged -98: never skinned";
    form->Tag = -99;
    EXPECT_TRUE(SkinHookedWindow(f));
    TacProvider* p = FindHookedProvider(f);
    ASSERT_NE(p, nullptr);
    EXPECT_NE(p->sp, nullptr);
    EXPECT_EQ(p->ListSW, nullptr);
    EXPECT_FALSE(SkinHookedWindow(f)) << "once";

    // A dialog made as a child window is not hooked; inside a hooked dialog it is a transparent panel.
    Skin.M->SetSkinningRules(srStdDialogs);
    TDialogTemplate inner(WS_CHILD | DS_CONTROL, L"");
    HWND host = StandardDialog().Create();
    ASSERT_TRUE(host);
    HWND child = CreateDialogIndirectParamW(nullptr, inner.Data(), host, &TDialogTemplate::Quiet, 0);
    ASSERT_TRUE(child);
    EXPECT_EQ(FindHookedProvider(child), nullptr);
    ShowWindow(child, SW_SHOWNA);
    ShowOffScreen(host);
    EXPECT_TRUE(Adopted(child));
    EXPECT_NE(FindHookedProvider(host)->FindCtrlInList(child), nullptr);
    DestroyWindow(host);
    form.reset();
    FreeDestroyedProviders();
    EXPECT_EQ(LiveProviders(), 0);
}

namespace {

// A framework panel under the window class name that asks for its caption to go.
class TSilentPaintPanel : public TPanel {
public:
    using TPanel::TPanel;

protected:
    void CreateParams(TCreateParams& Params) override
    {
        TPanel::CreateParams(Params);
        Params.WinClassName = L"TSilentPaintPanel";
    }
};

} // namespace

TEST_F(DialogHookTest, PanelsInADialogTakeTheSkinsColoursAndBringTheirControls)
{
    const TColor odd = TColor(0x123456);
    ASSERT_NE(Skin.M->GetGlobalColor(), odd);
    ASSERT_NE(Skin.M->GetGlobalFontColor(), odd);
    HWND dlg = StandardDialog().Create();
    ASSERT_TRUE(dlg);
    auto panel = std::make_unique<TPanel>(nullptr);
    panel->SetParentWindow(dlg);
    panel->SetBounds(120, 80, 60, 40);
    panel->SetColor(odd);
    auto* label = new TLabel(panel.get());
    label->SetParent(panel.get());
    label->Font()->SetColor(odd);
    auto* inner = new TPanel(panel.get());
    inner->SetParent(panel.get());
    inner->SetBounds(2, 2, 20, 20);
    panel->HandleNeeded();
    auto silent = std::make_unique<TSilentPaintPanel>(nullptr);
    silent->SetParentWindow(dlg);
    silent->SetBounds(120, 130, 60, 20);
    silent->SetCaption(L"caption");
    silent->HandleNeeded();
    ShowWindow(panel->Handle(), SW_SHOWNA);
    ShowWindow(silent->Handle(), SW_SHOWNA);
    ShowOffScreen(dlg);

    TacProvider* p = FindHookedProvider(dlg);
    ASSERT_TRUE(p && p->ListSW);
    TacMainWnd* pa = p->FindCtrlInList(panel->Handle());
    ASSERT_NE(pa, nullptr);
    EXPECT_EQ(pa->SkinData->FOwnerControl, panel.get());
    EXPECT_EQ(panel->Color(), Skin.M->GetGlobalColor());
    EXPECT_EQ(label->Font()->Color(), Skin.M->GetGlobalFontColor());
    EXPECT_TRUE(label->Transparent());
    EXPECT_NE(p->FindCtrlInList(inner->Handle()), nullptr);

    TacMainWnd* sa = p->FindCtrlInList(silent->Handle());
    ASSERT_NE(sa, nullptr);
    EXPECT_EQ(sa->SkinData->FOwnerControl, silent.get());
    EXPECT_EQ(silent->Caption(), L"");

    panel.reset();
    silent.reset();
    DestroyWindow(dlg);
    FreeDestroyedProviders();
    EXPECT_EQ(LiveProviders(), 0);
}

namespace {

// What reached a dialog's own procedure; system commands are taken and only noted (a maximize only sets
// the style), so nothing moves or activates on the shared display.
struct TSeen {
    int NcPresses = 0;
    int VisibleChanges = 0;
    std::vector<WPARAM> Commands;
} Seen;

INT_PTR CALLBACK NotingProc(HWND W, UINT Msg, WPARAM WParam, LPARAM)
{
    switch (Msg) {
    case WM_NCLBUTTONDOWN:
        ++Seen.NcPresses;
        return FALSE;
    case CM_VISIBLECHANGED:
        ++Seen.VisibleChanges;
        return FALSE;
    case WM_SYSCOMMAND:
        Seen.Commands.push_back(WParam);
        if ((WParam & 0xFFF0) == SC_MAXIMIZE)
            SetWindowLongW(W, GWL_STYLE, GetWindowLongW(W, GWL_STYLE) | WS_MAXIMIZE);
        if ((WParam & 0xFFF0) == SC_RESTORE)
            SetWindowLongW(W, GWL_STYLE, GetWindowLongW(W, GWL_STYLE) & ~WS_MAXIMIZE);
        return TRUE;
    default:
        return Msg == WM_INITDIALOG;
    }
}

} // namespace

TEST_F(DialogHookTest, DialogMessagesUpdatingStaticItemsVisibilityAndSystemCommands)
{
    Seen = {};
    Skin.Section(L"GLOBALINFO", 0x000000, 0);
    Skin.M->ConstData.IndexGLobalInfo = int16_t(Skin.Index(L"GLOBALINFO"));
    Skin.Strip(L"GLOBALINFO", L"BICONCLOSE", {0xFF101010, 0xFF111111, 0xFF121212}, 16, 14);
    Skin.Strip(L"GLOBALINFO", L"BICONMAX", {0xFF101010, 0xFF111111, 0xFF121212}, 16, 14);
    TDialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MAXIMIZEBOX, L"Sizeable");
    t.Add(0x82, nullptr, L"Label", SS_LEFT, 10, 10, 80, 10, 103);
    HWND dlg = t.Create(&NotingProc);
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    TacProvider* p = FindHookedProvider(dlg);
    ASSERT_TRUE(p && p->ListSW);
    TacDialogWnd* d = p->ListSW;
    ASSERT_TRUE(d->VisibleMax());
    ASSERT_NE(d->SystemMenu, nullptr);

    // Updating is answered as it was set.
    for (uint16_t on : {1, 0}) {
        SendMessageW(dlg, SM_ALPHACMD, MakeSkinWParam(scSetUpdating, on), 0);
        EXPECT_EQ(SendMessageW(dlg, SM_ALPHACMD, MakeSkinWParam(scQueryUpdating), 0), on);
    }

    // Owner-drawn static items draw over the background; other items keep their mode.
    HDC dc = CreateCompatibleDC(nullptr);
    for (UINT type : {UINT(ODT_STATIC), UINT(ODT_BUTTON)}) {
        SetBkMode(dc, OPAQUE);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = type;
        dis.CtlID = 103;
        dis.hwndItem = GetDlgItem(dlg, 103);
        dis.hDC = dc;
        SendMessageW(dlg, WM_DRAWITEM, 103, LPARAM(&dis));
        EXPECT_EQ(GetBkMode(dc), type == ODT_STATIC ? TRANSPARENT : OPAQUE) << type;
    }
    DeleteDC(dc);

    // The dialog hears of a visibility change once.
    SendMessageW(dlg, CM_VISIBLECHANGED, 0, 0);
    EXPECT_EQ(Seen.VisibleChanges, 1);

    // A caption double-click maximizes, and the system menu follows: a zoomed dialog does not move.
    d->SystemMenu->UpdateItems();
    ASSERT_TRUE(d->SystemMenu->ItemMove->Enabled());
    const RECT wr = [&] {
        RECT r{};
        GetWindowRect(dlg, &r);
        return r;
    }();
    const int headerY = wr.top + d->HeaderHeight() / 2;
    SendMessageW(dlg, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(wr.left + 40, headerY));
    ASSERT_EQ(Seen.Commands.size(), 1u);
    EXPECT_EQ(Seen.Commands.back() & 0xFFF0, WPARAM(SC_MAXIMIZE));
    ASSERT_TRUE(IsZoomed(dlg));
    EXPECT_FALSE(d->SystemMenu->ItemMove->Enabled());
    EXPECT_TRUE(d->SystemMenu->ItemRestore->Enabled());

    // Zoomed, a press in its header goes nowhere; one below it still reaches the dialog.
    SendMessageW(dlg, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(wr.left + 40, headerY));
    EXPECT_EQ(Seen.NcPresses, 0);
    EXPECT_EQ(Seen.Commands.size(), 1u);
    SendMessageW(dlg, WM_NCLBUTTONDOWN, HTCLIENT, MAKELPARAM(wr.left + 40, wr.bottom - 10));
    EXPECT_EQ(Seen.NcPresses, 1);

    // After a restore the maximize button the cursor left is drawn normal again.
    d->SetHotHT(HTMAXBUTTON, false);
    ASSERT_EQ(d->ButtonMax.State, 1);
    SendMessageW(dlg, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_FALSE(IsZoomed(dlg));
    EXPECT_EQ(d->CurrentHT, 0);
    EXPECT_EQ(d->ButtonMax.State, 0);

    // Moving by the caption paints what was waiting first.
    InvalidateRect(dlg, nullptr, FALSE);
    SendMessageW(dlg, WM_SYSCOMMAND, 0xF012, 0);
    EXPECT_FALSE(GetUpdateRect(dlg, nullptr, FALSE));

    // The press of a provider's own title button stays with the skin.
    SendMessageW(dlg, WM_NCLBUTTONDOWN, 101, MAKELPARAM(wr.left + 40, wr.bottom - 10));
    EXPECT_EQ(Seen.NcPresses, 1);
    EXPECT_EQ(d->CurrentHT, 101);
    d->SetHotHT(0, false);

    // Close pressed and released on the button, refused by the dialog: it stays, its button normal.
    d->SkinData->BGChanged = true;
    d->PaintAll();
    const TRect cr = d->ButtonClose.Rect;
    ASSERT_GT(cr.Width(), 0);
    const LPARAM onClose = MAKELPARAM(wr.left + (cr.left + cr.right) / 2, wr.top + (cr.top + cr.bottom) / 2);
    SendMessageW(dlg, WM_NCLBUTTONDOWN, HTCLOSE, onClose);
    EXPECT_EQ(d->ButtonClose.State, 2);
    SendMessageW(dlg, WM_NCLBUTTONUP, HTCLOSE, onClose);
    EXPECT_EQ(Seen.Commands.back() & 0xFFF0, WPARAM(SC_CLOSE));
    EXPECT_TRUE(IsWindow(dlg));
    EXPECT_EQ(d->ButtonClose.State, 0);
    EXPECT_EQ(d->CurrentHT, 0);

    DestroyWindow(dlg);
    FreeDestroyedProviders();
    EXPECT_EQ(LiveProviders(), 0);
}

namespace {

// Where a child window lies in its dialog's window image.
TRect RectInWindow(HWND Dlg, HWND Child)
{
    RECT d{}, c{};
    GetWindowRect(Dlg, &d);
    GetWindowRect(Child, &c);
    return TRect(c.left - d.left, c.top - d.top, c.right - d.left, c.bottom - d.top);
}

// A point of the client area that no control covers (the template leaves its bottom right corner free).
POINT FreeClientPoint(HWND Dlg)
{
    RECT d{}, c{};
    GetWindowRect(Dlg, &d);
    GetClientRect(Dlg, &c);
    POINT p{c.right - 4, c.bottom - 4};
    ClientToScreen(Dlg, &p);
    return POINT{p.x - d.left, p.y - d.top};
}

// The skinned push button's face (red, or blue while it is the hot default) fills its left side, opaque.
bool ButtonPainted(TBitmap& Look, const TRect& Button)
{
    const uint32_t p = Px(Look, Button.left + 3, (Button.top + Button.bottom) / 2);
    return p == (0xFF000000u | PxRed) || p == (0xFF000000u | PxBlue);
}

// A modeless dialog that goes on Cancel and on OK, as a message box does.
INT_PTR CALLBACK ClosesOnCommand(HWND W, UINT Msg, WPARAM WParam, LPARAM)
{
    if (Msg == WM_COMMAND && (LOWORD(WParam) == IDCANCEL || LOWORD(WParam) == IDOK)) {
        DestroyWindow(W);
        return TRUE;
    }
    return Msg == WM_INITDIALOG;
}

class DialogAnimTest : public DialogHookTest {
protected:
    void SetUp() override
    {
        DialogHookTest::SetUp();
        Anim = Skin.M->AnimEffects();
        Anim->DialogShow.Time = Anim->DialogHide.Time = 0;
        Anim->DialogShow.Mode = Anim->DialogHide.Mode = atFading;
    }
    void TearDown() override
    {
        if (SharedHideTimer) {
            SharedHideTimer->SetEnabled(false);
            SharedHideTimer->FreeObjects();
        }
        FreeDestroyedProviders();
        DialogHookTest::TearDown();
    }
    // A hooked dialog placed off screen, not shown yet.
    HWND NewDialog(DLGPROC Proc = &TDialogTemplate::Quiet)
    {
        HWND dlg = StandardDialog().Create(Proc);
        SetWindowPos(dlg, nullptr, -3000, -3000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        return dlg;
    }
    TacAnimEffects* Anim = nullptr;
};

} // namespace

TEST_F(DialogAnimTest, ShowStepsInTheDialogWithItsControlsAndEndsShown)
{
    TAnimRecorder rec;
    std::unique_ptr<TBitmap> last;
    rec.OnPush = [&](HWND, TBitmap* Frame, uint8_t) {
        last = std::make_unique<TBitmap>();
        last->Assign(Frame);
    };
    // Switched off: nothing is animated.
    HWND plain = NewDialog();
    ShowWindow(plain, SW_SHOWNA);
    EXPECT_TRUE(rec.Alphas.empty());
    DestroyWindow(plain);

    Anim->DialogShow.Time = 48;
    HWND dlg = NewDialog();
    ASSERT_TRUE(dlg);
    ShowWindow(dlg, SW_SHOWNA);
    // Hidden at 0, four steps of 255 / 5, the last at the target, then the finished picture.
    EXPECT_EQ(rec.Alphas, (std::vector<int>{0, 51, 102, 153, 204, 255, 255}));
    EXPECT_EQ(rec.Pauses, 5);
    EXPECT_FALSE(AnimationInProgress);
    EXPECT_TRUE(IsWindowVisible(dlg));
    ASSERT_FALSE(rec.Windows.empty());
    EXPECT_FALSE(IsWindow(rec.Windows.front())) << "the cover went";

    // The picture is the skinned dialog with its controls painted in, opaque.
    ASSERT_TRUE(last);
    const POINT free = FreeClientPoint(dlg);
    EXPECT_TRUE(ButtonPainted(*last, RectInWindow(dlg, GetDlgItem(dlg, IDOK))));
    EXPECT_EQ(Px(*last, free.x, free.y), 0xFF00AA00u) << "the dialog's own background";
    DestroyWindow(dlg);
}

TEST_F(DialogAnimTest, ZeroStepsShowTheFinalPictureAtOnce)
{
    TAnimRecorder rec;
    Anim->DialogShow.Time = 11;
    HWND dlg = NewDialog();
    ShowWindow(dlg, SW_SHOWNA);
    EXPECT_EQ(rec.Pauses, 0);
    ASSERT_FALSE(rec.Alphas.empty());
    for (int a : rec.Alphas)
        EXPECT_EQ(a, 255);
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_FALSE(AnimationInProgress);
    DestroyWindow(dlg);
}

TEST_F(DialogAnimTest, ADialogClosedWhileItFadesInStopsTheAnimation)
{
    TAnimRecorder rec;
    Anim->DialogShow.Time = 120;
    HWND dlg = NewDialog();
    rec.OnPause = [&](int N) {
        if (N == 2)
            DestroyWindow(dlg);
    };
    ShowWindow(dlg, SW_SHOWNA);
    EXPECT_EQ(rec.Pauses, 2);
    EXPECT_EQ(rec.Alphas.size(), 3u) << "no frame after the dialog went";
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_FALSE(IsWindow(rec.Windows.front()));
    EXPECT_FALSE(AnimationInProgress);
    FreeDestroyedProviders();
    EXPECT_EQ(LiveProviders(), 0);
}

TEST_F(DialogAnimTest, ClosingFadesTheDialogOutOnTheHideTimer)
{
    struct Case {
        WPARAM Command;
        int Time;
        std::vector<int> Alphas; // every frame pushed, the prepared cover's first when there is one
    };
    const Case cases[] = {
        {IDCANCEL, 48, {255, 255, 191, 128, 64, 0, 0}},
        {IDOK, 48, {255, 191, 128, 64, 0, 0}}, // no picture prepared: the controls are painted at the hide
        {IDCANCEL, 11, {255}},                 // no steps: the prepared cover goes, nothing runs
    };
    for (const Case& c : cases) {
        TAnimRecorder rec;
        Anim->DialogHide.Time = uint16_t(c.Time);
        HWND dlg = NewDialog(&ClosesOnCommand);
        ShowOffScreen(dlg); // painted once, which adopts its controls
        const TRect ok = RectInWindow(dlg, GetDlgItem(dlg, IDOK));
        const POINT free = FreeClientPoint(dlg);
        SendMessageW(dlg, WM_COMMAND, c.Command, 0);
        ASSERT_FALSE(IsWindow(dlg));
        if (c.Time < AnimStepMs) {
            EXPECT_TRUE(!SharedHideTimer || !SharedHideTimer->Running());
        } else {
            ASSERT_TRUE(SharedHideTimer && SharedHideTimer->Running()) << c.Command;
            if (c.Command == IDCANCEL) {
                EXPECT_EQ(SharedHideTimer->Form->Handle(), rec.Windows.front()) << "the prepared cover";
            }
            TBitmap& look = *SharedHideTimer->SrcBmp;
            EXPECT_TRUE(ButtonPainted(look, ok)) << c.Command;
            EXPECT_EQ(Px(look, free.x, free.y), 0xFF00AA00u) << c.Command;
            SharedHideTimer->SetEnabled(false); // the test drives the ticks
            while (SharedHideTimer->Running())
                SharedHideTimer->OnTimerProc(SharedHideTimer);
        }
        EXPECT_EQ(rec.Alphas, c.Alphas) << c.Command << " " << c.Time;
        for (HWND w : rec.Windows)
            EXPECT_FALSE(IsWindow(w)) << "every cover went";
        EXPECT_FALSE(AnimationInProgress);
        FreeDestroyedProviders();
        EXPECT_EQ(LiveProviders(), 0);
    }
}

TEST_F(DialogAnimTest, ACancelThatDoesNotCloseLeavesNoPictureOverTheDialog)
{
    TAnimRecorder rec;
    Anim->DialogHide.Time = 48;
    HWND dlg = NewDialog();
    ShowOffScreen(dlg);
    TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
    const TRect ok = RectInWindow(dlg, GetDlgItem(dlg, IDOK));
    SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
    ASSERT_TRUE(IsWindowVisible(dlg));
    ASSERT_EQ(rec.Alphas.size(), 1u) << "the picture was prepared";
    EXPECT_FALSE(IsWindow(rec.Windows.front()));
    EXPECT_EQ(d->CoverForm, nullptr);
    EXPECT_TRUE(!SharedHideTimer || !SharedHideTimer->Running());
    // The frame was repainted without the controls' images, which they would take for their background.
    EXPECT_FALSE(d->SkinData->BGChanged);
    EXPECT_EQ(Rgb(*d->SkinData->FCacheBmp, ok.left + 3, (ok.top + ok.bottom) / 2), 0x00AA00u);
    DestroyWindow(dlg);
}

TEST_F(DialogAnimTest, TitleGlowsWhereTheSkinAsksAndTakesTheMainFormsScript)
{
    TsGeneralData& title = Skin.Section(L"FORMTITLE", 0x800000, 0); // navy
    title.FontColor.Color = title.Props[0].FontColor.Color = title.Props[1].FontColor.Color = 0xFFFFFF;
    title.HotGlowSize = 6;
    title.HotGlowColor = 0x00FFFF; // yellow
    title.GlowSize = 0;
    TForm main(nullptr);
    main.Font()->SetCharset(RUSSIAN_CHARSET);
    TCustomForm* oldMain = Application->MainForm();
    Application->SetMainForm(&main);

    HWND dlg = NewDialog();
    ShowOffScreen(dlg); // its frame painted, so its caption read
    TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
    struct Case {
        bool Active, Wow64;
        bool Glows;
    };
    const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
    for (const Case& c : cases) {
        d->FFormActive = c.Active;
        Wow64WithoutComposition = c.Wow64;
        d->SkinData->BGChanged = true;
        d->PaintAll();
        Wow64WithoutComposition = false;
        TBitmap& cache = *d->SkinData->FCacheBmp;
        const TRect ink = InkBox(cache, PxWhite, 40);
        ASSERT_GT(ink.Width(), 0) << "the title text";
        ASSERT_LT(ink.bottom, d->HeaderHeight() + 1);
        // A few pixels right of the text: yellow glow over the navy title, or the plain title.
        uint32_t red = 0, other = 0;
        for (int y = ink.top; y < ink.bottom; ++y)
            for (int x = ink.right + 2; x < ink.right + 6; ++x) {
                const uint32_t p = Rgb(cache, x, y);
                red = std::max(red, p >> 16);
                other += p != 0x000080u;
            }
        if (c.Glows) {
            EXPECT_GT(red, 0x30u);
        } else {
            EXPECT_EQ(other, 0u) << c.Active << c.Wow64;
        }
    }
    EXPECT_EQ(d->TitleFont->Charset(), RUSSIAN_CHARSET);
    NONCLIENTMETRICSW nm{};
    nm.cbSize = sizeof nm;
    SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof nm, &nm, 0);
    EXPECT_EQ(d->TitleFont->LogFont().lfHeight, nm.lfCaptionFont.lfHeight);
    Application->SetMainForm(oldMain);
    DestroyWindow(dlg);
}

namespace {

constexpr int ExBorder = 6, ExTitle = 30;
constexpr uint32_t ShadowActive = 0x80000080u, ShadowInactive = 0x40004000u;

// Dialogs under a skin with extended borders: a wider frame, a taller title and a shadow around them, shown
// by a border window behind the dialog.
class DialogExBorderTest : public DialogHookTest {
protected:
    void SetUp() override
    {
        DialogHookTest::SetUp();
        Skin.Section(L"GLOBALINFO", 0x000000, 0);
        Skin.M->ConstData.IndexGLobalInfo = int16_t(Skin.Index(L"GLOBALINFO"));
        Skin.Section(L"FORMTITLE", 0x800080, 0);
        Skin.Strip(L"GLOBALINFO", L"BICLOSEALONE", {0xFF101010, 0xFF00FF00, 0xFF0000FF}, 16, 14);
        // The small skin's one-pixel border with see-through corners.
        const int b = Skin.AddImage(L"DIALOG", L"BORDERSMASK", TRect(4, 0, 7, 3), 0);
        TsMaskData& border = Skin.M->ma[size_t(b)];
        border.WL = border.WT = border.WR = border.WB = 1;
        Skin.M->gd[size_t(Skin.Index(L"DIALOG"))].BorderIndex = b;
        SetExtended(true);
        Skin.M->SkinData->ExBorderWidth = ExBorder;
        Skin.M->SkinData->ExTitleHeight = ExTitle;
        Skin.M->FormShadowSize = TRect(5, 4, 7, 9);
        Skin.M->ShdaTemplate = Filled(ShadowActive);
        Skin.M->ShdiTemplate = Filled(ShadowInactive);
    }
    void TearDown() override
    {
        FreeDestroyedProviders();
        SetExtended(false);
        DialogHookTest::TearDown();
    }
    // Switched without the skin reloading itself.
    void SetExtended(bool On)
    {
        Skin.M->SkinData->Active = false;
        Skin.M->SetExtendedBorders(On);
        Skin.M->SkinData->Active = true;
    }
    static std::unique_ptr<TBitmap> Filled(uint32_t Pixel)
    {
        auto b = std::make_unique<TBitmap>(24, 24, pf32bit);
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 24; ++x)
                Px(*b, x, y) = Pixel;
        return b;
    }
    static TRect Box(HWND W)
    {
        RECT r{};
        GetWindowRect(W, &r);
        return TRect(r.left, r.top, r.right, r.bottom);
    }
    static bool RegionHas(HWND W, int X, int Y)
    {
        HRGN r = CreateRectRgn(0, 0, 0, 0);
        const bool has = GetWindowRgn(W, r) == ERROR || PtInRegion(r, X, Y);
        DeleteObject(r);
        return has;
    }
};

INT_PTR CALLBACK ClosesOnCancel(HWND W, UINT Msg, WPARAM WParam, LPARAM)
{
    if (Msg == WM_COMMAND && LOWORD(WParam) == IDCANCEL)
        DestroyWindow(W);
    return Msg == WM_INITDIALOG;
}

} // namespace

TEST_F(DialogExBorderTest, BorderWindowShowsTheWideFrameTitleAndShadowAroundTheDialog)
{
    HWND dlg = StandardDialog().Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
    ASSERT_NE(d->BorderForm, nullptr);
    TacBorderForm* b = d->BorderForm;
    ASSERT_TRUE(b->AForm);
    const HWND bw = b->AForm->Handle();
    EXPECT_TRUE(IsWindowVisible(bw));
    EXPECT_EQ(GetWindow(bw, GW_OWNER), dlg);
    EXPECT_EQ(b->Dlg, d);
    EXPECT_EQ(b->SkinData, d->SkinData);

    const int frame = WindowBorderWidth(dlg, nullptr, false), caption = GetSystemMetrics(SM_CYCAPTION);
    ASSERT_GT(frame, 0);
    RECT c{};
    GetClientRect(dlg, &c);
    const TRect dr = Box(dlg), br = Box(bw);
    // The client lies at the same place in the image as the dialog shows it on the screen.
    EXPECT_EQ(d->OffsetX(), 5 + ExBorder);
    EXPECT_EQ(d->OffsetY(), 4 + ExTitle);
    EXPECT_EQ(dr.left + frame - br.left, d->OffsetX());
    EXPECT_EQ(dr.top + frame + caption - br.top, d->OffsetY());
    EXPECT_EQ(br.Width(), 5 + ExBorder + c.right + ExBorder + 7);
    EXPECT_EQ(br.Height(), 4 + ExTitle + c.bottom + ExBorder + 9);
    TBitmap* cache = d->SkinData->FCacheBmp;
    ASSERT_EQ(cache->Width(), br.Width());
    ASSERT_EQ(cache->Height(), br.Height());

    // Shadow (the active template, its alpha kept), the frame and the title opaque, the close button in
    // the title's right end inside the wide frame.
    EXPECT_EQ(Px(*cache, 2, 2), ShadowActive);
    EXPECT_EQ(Px(*cache, br.Width() - 3, br.Height() - 3), ShadowActive);
    EXPECT_EQ(Px(*cache, 5 + 2, d->OffsetY() + 10), 0xFF00AA00u) << "wide left border";
    // The frame's see-through corners show the shadow; its border line is there beside them.
    const int bottom = br.Height() - 9 - 1;
    EXPECT_EQ(Px(*cache, 5, 4), ShadowActive);
    EXPECT_EQ(Px(*cache, 5, bottom), ShadowActive);
    EXPECT_EQ(Px(*cache, br.Width() - 7 - 1, bottom), ShadowActive);
    EXPECT_EQ(Px(*cache, 5, bottom - 1), 0xFF222222u);
    EXPECT_EQ(Px(*cache, 6, bottom), 0xFF222222u);
    EXPECT_EQ(Px(*cache, br.Width() / 2, 4 + 3), 0xFF800080u) << "title";
    EXPECT_EQ(d->ButtonClose.Rect.right, br.Width() - 7 - ExBorder - Skin.M->SkinData->BIRightMargin);
    EXPECT_EQ(Px(*cache, d->ButtonClose.Rect.left + 2, d->ButtonClose.Rect.top + 2), 0xFF101010u);

    // The dialog window shows its client only; the border window all but the client.
    EXPECT_FALSE(RegionHas(dlg, 1, 1));
    EXPECT_TRUE(RegionHas(dlg, frame + c.right / 2, frame + caption + c.bottom / 2));
    EXPECT_TRUE(RegionHas(bw, 2, 2));
    EXPECT_FALSE(RegionHas(bw, d->OffsetX() + 1, d->OffsetY() + 1));
    EXPECT_TRUE(RegionHas(bw, d->OffsetX() - 1, d->OffsetY() + 1));

    // Inactive: the other template.
    SendMessageW(dlg, WM_NCACTIVATE, FALSE, 0);
    EXPECT_EQ(Px(*d->SkinData->FCacheBmp, 2, 2), ShadowInactive);

    // The border window follows the dialog.
    SetWindowPos(dlg, nullptr, dr.left + 13, dr.top + 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(Box(bw).left, br.left + 13);
    EXPECT_EQ(Box(bw).top, br.top + 7);
    DestroyWindow(dlg);
    EXPECT_FALSE(IsWindow(bw));
}

TEST_F(DialogExBorderTest, TitleButtonsAndCaptionAnswerThroughTheBorderWindow)
{
    Skin.M->SetAllowGlowing(false); // drawn directly, to be read from the picture
    HWND dlg = StandardDialog().Create(&ClosesOnCancel);
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
    ASSERT_TRUE(d->BorderForm && d->BorderForm->AForm);
    TacBorderForm* b = d->BorderForm;
    const HWND bw = b->AForm->Handle();
    const TRect br = Box(bw), r = d->ButtonClose.Rect;
    ASSERT_GT(r.Width(), 0);
    const TPoint close(br.left + (r.left + r.right) / 2, br.top + (r.top + r.bottom) / 2);
    const TRect icon = d->IconRect();
    const struct {
        TPoint Pt;
        int Code;
    } cases[] = {
        {close, HTCLOSE},
        {TPoint(br.left + br.Width() / 2, br.top + 4 + 5), HTCAPTION},
        {TPoint(br.left + icon.left + 1, br.top + icon.top + 1), HTSYSMENU},
        {TPoint(br.left + br.Width() / 2, br.top + d->OffsetY() + 5), -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(b->Ex_WMNCHitTest(c.Pt), c.Code) << c.Pt.x - br.left << "," << c.Pt.y - br.top;
    b->Ex_WMNCHitTest(close);
    EXPECT_EQ(d->ButtonClose.State, 1) << "hot";
    EXPECT_EQ(Px(*d->SkinData->FCacheBmp, r.left + 2, r.top + 2), 0xFF00FF00u);
    // The shadow is not there for the mouse, and clears the hot button.
    EXPECT_TRUE(b->MouseAboveTheShadow(WM_NCMOUSEMOVE, TPoint(br.left + 1, br.top + 1)));
    EXPECT_EQ(d->ButtonClose.State, 0);

    // A press on the border window's close button and its release there close the dialog, border and all.
    SendMessageW(bw, WM_NCLBUTTONDOWN, HTBORDER, MAKELPARAM(close.x, close.y));
    EXPECT_EQ(d->ButtonClose.State, 2);
    SendMessageW(bw, WM_NCLBUTTONUP, HTBORDER, MAKELPARAM(close.x, close.y));
    MSG msg; // the dialog manager posts its Cancel
    while (IsWindow(dlg) && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_FALSE(IsWindow(bw));
}

TEST_F(DialogExBorderTest, BordersGoWhenHiddenComeBackWhenShownAndFollowTheSkinsSetting)
{
    HWND dlg = StandardDialog().Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
    ASSERT_NE(d->BorderForm, nullptr);
    const HWND first = d->BorderForm->AForm->Handle();

    ShowWindow(dlg, SW_HIDE);
    EXPECT_EQ(d->BorderForm, nullptr);
    EXPECT_FALSE(IsWindow(first));
    ShowOffScreen(dlg);
    ASSERT_NE(d->BorderForm, nullptr) << "shown again, with its borders";
    ASSERT_TRUE(d->BorderForm->AForm);
    EXPECT_TRUE(IsWindowVisible(d->BorderForm->AForm->Handle()));
    EXPECT_FALSE(RegionHas(dlg, 1, 1));

    // Switched off: the dialog's own skinned frame again, in the window's own size.
    SetExtended(false);
    SendMessageW(dlg, SM_ALPHACMD, MakeSkinWParam(scSkinChanged), LPARAM(Skin.M.get()));
    RedrawWindow(dlg, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_EQ(d->BorderForm, nullptr);
    EXPECT_EQ(d->ShadowSize(), TRect(0, 0, 0, 0));
    EXPECT_TRUE(RegionHas(dlg, 1, 1));
    EXPECT_EQ(d->SkinData->FCacheBmp->Width(), Box(dlg).Width());
    DestroyWindow(dlg);
}

namespace {

// Watches a translucent drag from a thread timer, which the system's move loop keeps firing: each tick
// runs Look, and once it returns true the drag is ended as a release of the mouse button would.
std::function<bool()> DragLook;
HWND DragDialog = nullptr;
int DragTicks = 0;
void CALLBACK DragTick(HWND, UINT, UINT_PTR Id, DWORD)
{
    if (++DragTicks > 500 || !DragLook || DragLook()) {
        KillTimer(nullptr, Id);
        DragLook = nullptr;
        PostMessageW(DragDialog, WM_LBUTTONUP, 0, 0);
    }
}

// Presses the dialog's caption with BlendOnMoving on; returns when the drag has ended.
void DragByCaption(TsSkinManager* M, HWND Dlg, uint8_t BlendValue, std::function<bool()> Look)
{
    TacBlendOnMoving& b = M->AnimEffects()->BlendOnMoving;
    b.Active = true;
    b.BlendValue = BlendValue;
    DragLook = std::move(Look);
    DragDialog = Dlg;
    DragTicks = 0;
    SetTimer(nullptr, 0, 15, &DragTick);
    RECT r{};
    GetWindowRect(Dlg, &r);
    SendMessageW(Dlg, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM((r.left + r.right) / 2, r.top + 8));
    b.Active = false;
}

} // namespace

TEST_F(DialogHookTest, DraggedByItsCaptionTheDialogFadesToTheBlendValueAndIsOpaqueAfter)
{
    HWND dlg = StandardDialog().Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
    std::vector<int> alphas;
    bool dragging = false;
    DragByCaption(Skin.M.get(), dlg, 135, [&] {
        BYTE a = 0;
        DWORD flags = 0;
        dragging = (d->FormState & 0x80) && d->MoveTimer;
        if (!GetLayeredWindowAttributes(dlg, nullptr, &a, &flags) || !(flags & LWA_ALPHA))
            return false;
        if (alphas.empty() || alphas.back() != a)
            alphas.push_back(a);
        return a == 135;
    });
    EXPECT_TRUE(dragging);
    ASSERT_FALSE(alphas.empty());
    EXPECT_EQ(alphas.back(), 135);
    EXPECT_TRUE(std::is_sorted(alphas.rbegin(), alphas.rend())) << "only ever fading";
    // Steps of (255 - 135) / 30 = 4.
    for (size_t i = 1; i < alphas.size(); ++i)
        EXPECT_EQ((alphas[i - 1] - alphas[i]) % 4, 0);
    EXPECT_FALSE(d->FormState & 0x80);
    EXPECT_EQ(d->MoveTimer, nullptr);
    EXPECT_FALSE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_LAYERED) << "opaque again";
    EXPECT_TRUE(IsWindowVisible(dlg));

    // A value just under opaque, less than a thirtieth away, is reached all the same.
    int last = 0;
    DragByCaption(Skin.M.get(), dlg, 250, [&] {
        BYTE a = 0;
        DWORD flags = 0;
        if (GetLayeredWindowAttributes(dlg, nullptr, &a, &flags))
            last = a;
        return last == 250;
    });
    EXPECT_EQ(last, 250);
    DestroyWindow(dlg);
}

TEST_F(DialogExBorderTest, DraggedWithExtendedBordersTheBorderWindowCarriesTheDialogsPicture)
{
    HWND dlg = StandardDialog().Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
    ASSERT_TRUE(d->BorderForm && d->BorderForm->AForm);
    const HWND bw = d->BorderForm->AForm->Handle();
    const TRect before = Box(dlg);
    bool whole = false, hidden = false, moved = false;
    uint32_t client = 0;
    int lowest = 255;
    DragByCaption(Skin.M.get(), dlg, 135, [&] {
        if (!d->MoveTimer)
            return false;
        whole = !RegionHas(bw, -1, -1) || RegionHas(bw, d->OffsetX() + 1, d->OffsetY() + 1);
        hidden = GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_LAYERED;
        // The check box's place in the picture: its red, not the dialog's green.
        const HWND check = GetDlgItem(dlg, 101);
        RECT e{};
        GetWindowRect(check, &e);
        client =
            Px(*d->SkinData->FCacheBmp, d->OffsetX() + (e.left - before.left) - d->FrameWidth() + 4,
               d->OffsetY() + (e.top - before.top) - d->FrameWidth() - GetSystemMetrics(SM_CYCAPTION) + 4);
        lowest = std::min<int>(lowest, d->MoveTimer->CurrentBlendValue);
        if (lowest > 135)
            return false;
        if (!moved) {
            // Where the user lets go of it.
            const TRect b = Box(bw);
            SetWindowPos(bw, nullptr, b.left + 20, b.top + 10, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            moved = true;
        }
        return true;
    });
    EXPECT_TRUE(whole) << "the whole picture shows while dragged";
    EXPECT_TRUE(hidden) << "the dialog waits unseen";
    EXPECT_EQ(client & 0xFFFFFF, 0xFF0000u) << "the picture holds the dialog's controls";
    EXPECT_EQ(lowest, 135);
    const TRect after = Box(dlg);
    EXPECT_EQ(after.left, before.left + 20);
    EXPECT_EQ(after.top, before.top + 10);
    EXPECT_FALSE(GetWindowLongW(dlg, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_FALSE(d->FormState & 0x80);
    EXPECT_FALSE(d->BorderForm->ExBorderShowing);
    EXPECT_FALSE(RegionHas(bw, d->OffsetX() + 1, d->OffsetY() + 1)) << "the client hole is back";
    EXPECT_EQ(Box(bw).left, after.left + d->FrameWidth() - d->OffsetX());
    DestroyWindow(dlg);
}

TEST_F(DialogHookTest, TitleButtonsFadeBetweenTheirLooksAndGlowAndTheFadesGoWithTheDialog)
{
    Skin.M->SetAllowGlowing(true);
    Skin.Section(L"GLOBALINFO", 0x000000, 0);
    Skin.M->ConstData.IndexGLobalInfo = int16_t(Skin.Index(L"GLOBALINFO"));
    Skin.Section(L"FORMTITLE", 0x800080, 0);
    Skin.Strip(L"GLOBALINFO", L"BICLOSEALONE", {0xFF101010, 0xFF00FF00, 0xFF0000FF}, 16, 14);
    HWND dlg = StandardDialog().Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
    TsCaptionButton& close = d->ButtonClose;
    ASSERT_GT(close.Rect.Width(), 0);
    const auto finish = [](TacSBAnimation* A) {
        for (int i = 0; i < 50 && A->MaxIterations != -1 && A->CurrentState != -1; ++i)
            A->OnAnimTimer();
    };

    // Hot: the picture fades in over ten ticks, over the normal look the title keeps underneath.
    d->SetHotHT(HTCLOSE, true);
    TacSBAnimation* a = close.Timer;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->Dlg, d);
    EXPECT_EQ(a->LastBlend, 25);
    EXPECT_EQ(Px(*d->SkinData->FCacheBmp, close.Rect.left + 2, close.Rect.top + 2), 0xFF101010u);
    finish(a);
    EXPECT_EQ(a->LastBlend, 255);
    ASSERT_TRUE(a->AForm && a->ABmp);
    EXPECT_TRUE(IsWindowVisible(a->AForm->Handle()));
    EXPECT_EQ(Px(*a->ABmp, 2, 2), 0xFF00FF00u) << "the hot look";
    RECT dr{}, fr{};
    GetWindowRect(dlg, &dr);
    GetWindowRect(a->AForm->Handle(), &fr);
    EXPECT_EQ(fr.left, dr.left + close.Rect.left);
    EXPECT_EQ(fr.top, dr.top + close.Rect.top);

    // Back to normal: it fades out and its picture goes.
    d->SetHotHT(0, true);
    EXPECT_EQ(close.Timer, a);
    finish(a);
    EXPECT_EQ(a->CurrentState, -1);
    EXPECT_FALSE(a->AForm);

    // With the skin's glow for the button the hot picture is the glow, larger by the skin's margin.
    Skin.Strip(L"GLOBALINFO", L"BICLOSEALONEGLOW", {0xFFFF8000}, 22, 20);
    Skin.M->SkinData->BICloseGlowMargin = 3;
    d->SetHotHT(HTCLOSE, true);
    finish(a);
    ASSERT_TRUE(a->AForm && a->ABmp);
    EXPECT_EQ(a->ABmp->Width(), 22);
    EXPECT_EQ(a->ABmp->Height(), 20);
    GetWindowRect(a->AForm->Handle(), &fr);
    EXPECT_EQ(fr.left, dr.left + close.Rect.left - 3);

    // Pressed: at once, in the pressed look and without the glow.
    d->SetPressedHT(HTCLOSE);
    EXPECT_EQ(a->LastBlend, 255);
    EXPECT_EQ(Px(*a->ABmp, 2, 2), 0xFF0000FFu);

    // The fade and its window go when the dialog moves, and with the dialog.
    const HWND picture = a->AForm->Handle();
    SetWindowPos(dlg, nullptr, dr.left + 5, dr.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(close.Timer, nullptr);
    EXPECT_FALSE(IsWindow(picture));
    d->SetHotHT(0, true);
    d->SetHotHT(HTCLOSE, true);
    ASSERT_NE(close.Timer, nullptr);
    const HWND again = close.Timer->AForm->Handle();
    DestroyWindow(dlg);
    EXPECT_FALSE(IsWindow(again));
}

TEST_F(DialogExBorderTest, ClosingFadesOutThePictureWhereTheBorderWindowShowedIt)
{
    TAnimRecorder rec;
    TacFormAnimation& hide = Skin.M->AnimEffects()->DialogHide;
    hide.Active = true;
    hide.Time = 48;
    hide.Mode = atFading;
    for (const bool byCancel : {true, false}) {
        HWND dlg = StandardDialog().Create(&ClosesOnCancel);
        ASSERT_TRUE(dlg);
        ShowOffScreen(dlg);
        TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
        ASSERT_TRUE(d->BorderForm && d->BorderForm->AForm);
        const TRect image = Box(d->BorderForm->AForm->Handle());
        const int clientX = d->OffsetX() + 2, clientY = d->OffsetY() + 2;
        if (byCancel)
            SendMessageW(dlg, WM_COMMAND, IDCANCEL, 0);
        else
            ShowWindow(dlg, SW_HIDE);
        ASSERT_TRUE(SharedHideTimer && SharedHideTimer->Running()) << byCancel;
        EXPECT_EQ(Box(SharedHideTimer->Form->Handle()), image) << byCancel;
        TBitmap& look = *SharedHideTimer->SrcBmp;
        EXPECT_LT(Px(look, 2, 2) >> 24, 255u) << "the shadow fades out as a shadow";
        EXPECT_EQ(Px(look, clientX, clientY) >> 24, 255u) << "the dialog itself is opaque";
        SharedHideTimer->SetEnabled(false); // the test drives the ticks
        while (SharedHideTimer->Running())
            SharedHideTimer->OnTimerProc(SharedHideTimer);
        if (IsWindow(dlg))
            DestroyWindow(dlg);
        FreeDestroyedProviders();
    }
    hide.Time = 0;
    SharedHideTimer->FreeObjects();
}

TEST_F(DialogExBorderTest, ShowingFadesTheDialogInWithItsShadowInItsBorderWindow)
{
    TAnimRecorder rec;
    std::unique_ptr<TBitmap> last;
    rec.OnPush = [&](HWND, TBitmap* Frame, uint8_t) {
        last = std::make_unique<TBitmap>();
        last->Assign(Frame);
    };
    TacFormAnimation& show = Skin.M->AnimEffects()->DialogShow;
    const TacFormAnimation saved = show;
    show.Active = true;
    show.Time = 48;
    show.Mode = atFading;
    HWND dlg = StandardDialog().Create(&ClosesOnCancel);
    ASSERT_TRUE(dlg);
    SetWindowPos(dlg, nullptr, -3000, -3000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ShowWindow(dlg, SW_SHOWNA);
    show = saved;
    TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
    ASSERT_TRUE(d->BorderForm && d->BorderForm->AForm);
    const HWND bw = d->BorderForm->AForm->Handle();
    EXPECT_EQ(rec.Alphas, (std::vector<int>{0, 51, 102, 153, 204, 255, 255}));
    for (HWND w : rec.Windows)
        EXPECT_EQ(w, bw) << "the border window plays it, no cover of its own";
    ASSERT_TRUE(last);
    EXPECT_EQ(last->Width(), Box(bw).Width());
    EXPECT_LT(Px(*last, 2, 2) >> 24, 255u) << "the shadow as a shadow";
    EXPECT_EQ(Px(*last, d->OffsetX() + 2, d->OffsetY() + 2) >> 24, 255u) << "the dialog opaque";
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_TRUE(IsWindowVisible(bw));
    EXPECT_FALSE(d->BorderForm->ExBorderShowing);
    EXPECT_FALSE(RegionHas(bw, d->OffsetX() + 2, d->OffsetY() + 2)) << "the client hole again";
    EXPECT_FALSE(AnimationInProgress);
    DestroyWindow(dlg);
}

TEST_F(DialogExBorderTest, ADialogClosedWhileItFadesInTakesItsBorderWindowAlong)
{
    TAnimRecorder rec;
    TacFormAnimation& show = Skin.M->AnimEffects()->DialogShow;
    const TacFormAnimation saved = show;
    show.Active = true;
    show.Time = 120;
    show.Mode = atFading;
    HWND dlg = StandardDialog().Create(&ClosesOnCancel);
    ASSERT_TRUE(dlg);
    SetWindowPos(dlg, nullptr, -3000, -3000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    rec.OnPause = [&](int N) {
        if (N == 2)
            DestroyWindow(dlg);
    };
    ShowWindow(dlg, SW_SHOWNA);
    show = saved;
    EXPECT_EQ(rec.Pauses, 2);
    EXPECT_EQ(rec.Alphas.size(), 3u) << "no frame after the dialog went";
    ASSERT_FALSE(rec.Windows.empty());
    EXPECT_FALSE(IsWindow(rec.Windows.front())) << "the border window went with its dialog";
    EXPECT_FALSE(AnimationInProgress);
    FreeDestroyedProviders();
    EXPECT_EQ(LiveProviders(), 0);
}

TEST_F(DialogExBorderTest, ExtendedBorderDrawnFromTheSkinsImageLiesOverTheBackgroundUnderTheTitleText)
{
    // The skin's extended-border image: a grey ring six pixels wide with a see-through middle.
    const int ring = Skin.Strip(L"GLOBALINFO", L"EXBORDER", {0xFF303030}, 24, 24);
    TsMaskData& ex = Skin.M->ma[size_t(ring)];
    ex.WL = ex.WT = ex.WR = ex.WB = 6;
    for (int y = 6; y < 18; ++y)
        for (int x = 6; x < 18; ++x)
            Px(*Skin.M->MasterBitmap, ex.R.left + x, y) = 0;
    Skin.M->ConstData.ExBorder = int16_t(ring);
    Skin.M->SkinData->ExDrawMode = 1;
    Skin.M->FormShadowSize = TRect(2, 2, 2, 2);
    auto tpl = std::make_unique<TBitmap>(24, 24, pf32bit);
    BitBlt(tpl->Canvas()->Handle(), 0, 0, 24, 24, Skin.M->MasterBitmap->Canvas()->Handle(), ex.R.left, 0,
           SRCCOPY);
    Skin.M->ShdaTemplate = std::move(tpl);
    HWND dlg = StandardDialog().Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
    ASSERT_TRUE(d->BorderForm);
    TBitmap& cache = *d->SkinData->FCacheBmp;
    EXPECT_EQ(Px(cache, 3, cache.Height() / 2), 0xFF303030u) << "the ring";
    EXPECT_EQ(Px(cache, cache.Width() - 4, 3), 0xFF303030u);
    // Inside it the section's background, also where the title strip is: no title section is painted.
    EXPECT_EQ(Px(cache, 8, cache.Height() / 2), 0xFF00AA00u);
    EXPECT_EQ(Px(cache, cache.Width() / 2, 10), 0xFF00AA00u);
    // The title text is written over it.
    bool text = false;
    for (int y = 6; y < d->OffsetY() && !text; ++y)
        for (int x = 8; x < cache.Width() / 2 && !text; ++x)
            text = (Px(cache, x, y) & 0xFFFFFF) != 0x00AA00u && (Px(cache, x, y) & 0xFFFFFF) != 0x303030u;
    EXPECT_TRUE(text);
    DestroyWindow(dlg);
    Skin.M->SkinData->ExDrawMode = 0;
    Skin.M->ConstData.ExBorder = -1;
}

TEST_F(DialogExBorderTest, StoppingSkinningTakesTheBorderWindowAwayAndGivesTheDialogItsFrame)
{
    HWND dlg = StandardDialog().Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
    ASSERT_TRUE(d->BorderForm && d->BorderForm->AForm);
    const HWND bw = d->BorderForm->AForm->Handle();
    Skin.M->SetActive(false);
    EXPECT_FALSE(IsWindow(bw));
    EXPECT_TRUE(RegionHas(dlg, 1, 1)) << "no region: the system's frame";
    DestroyWindow(dlg);
}

TEST_F(DialogExBorderTest, DoubleClicksOnTheBorderWindowReachTheDialog)
{
    HWND dlg = StandardDialog().Create(&ClosesOnCancel);
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    TacDialogWnd* d = FindHookedProvider(dlg)->ListSW;
    ASSERT_TRUE(d->BorderForm && d->BorderForm->AForm);
    const HWND bw = d->BorderForm->AForm->Handle();
    const TRect br = Box(bw), icon = d->IconRect();
    // On the caption of a dialog that cannot be maximized: nothing.
    SendMessageW(bw, WM_NCLBUTTONDBLCLK, HTBORDER, MAKELPARAM(br.left + br.Width() / 2, br.top + 4 + 5));
    EXPECT_FALSE(IsZoomed(dlg));
    // On its icon: it closes.
    SendMessageW(bw, WM_NCLBUTTONDBLCLK, HTBORDER,
                 MAKELPARAM(br.left + icon.left + 1, br.top + icon.top + 1));
    MSG msg;
    while (IsWindow(dlg) && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageW(&msg);
    EXPECT_FALSE(IsWindow(dlg));
}

namespace {

int BackgroundNotes = 0;
LRESULT CALLBACK CountsBackgroundNotes(HWND W, UINT Msg, WPARAM WParam, LPARAM LParam)
{
    if (Msg == SM_ALPHACMD && SkinCommandOf(WParam) == scBGChanged && (WParam & 0xFFFF) == 1)
        ++BackgroundNotes;
    return DefWindowProcW(W, Msg, WParam, LParam);
}

} // namespace

TEST_F(DialogExBorderTest, ShrunkTheDialogRepaintsWhereItsRightCornerPicturesLay)
{
    TsGeneralData& g = Skin.M->gd[size_t(Skin.Index(L"DIALOG"))];
    TDialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, L"Sizeable");
    HWND dlg = t.Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    ASSERT_TRUE(FindHookedProvider(dlg)->ListSW->BorderForm);
    // Shrinks the dialog by 20 x 10 while an animation holds back the full repaint that follows a size
    // change, and tells whether the points lie in what is left to paint.
    auto shrink = [&](std::initializer_list<POINT> Points) {
        const TRect r = Box(dlg);
        AnimationInProgress = true;
        SetWindowPos(dlg, nullptr, 0, 0, r.Width() - 20, r.Height() - 10,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        AnimationInProgress = false;
        HRGN u = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(dlg, u, FALSE);
        std::vector<bool> in;
        for (const POINT& p : Points)
            in.push_back(PtInRegion(u, p.x, p.y) != 0);
        DeleteObject(u);
        ValidateRect(dlg, nullptr);
        return in;
    };
    RECT c{};
    GetClientRect(dlg, &c);
    EXPECT_EQ(shrink({{c.right - 25, 2}, {c.right - 25, c.bottom - 11}, {2, 2}}),
              (std::vector<bool>{false, false, false}))
        << "no corner pictures: nothing to paint over";
    g.ImgTR = Skin.AddImage(L"DIALOG", L"IMGTOPRIGHT", TRect(0, 0, 30, 12), 0);
    g.ImgBR = Skin.AddImage(L"DIALOG", L"IMGBTMRIGHT", TRect(0, 0, 30, 12), 0);
    GetClientRect(dlg, &c);
    EXPECT_EQ(shrink({{c.right - 25, 2}, {c.right - 25, c.bottom - 11}, {2, 2}}),
              (std::vector<bool>{true, true, false}))
        << "the old top and bottom right corners, nothing else";
    g.ImgTR = g.ImgBR = -1;
    DestroyWindow(dlg);
}

TEST_F(DialogExBorderTest, SizedTheDialogTellsItsControlsWhenItsBackgroundRunsWithTheChange)
{
    // A background running from top to bottom: it changes with the height only.
    TsGeneralData& g = Skin.M->gd[size_t(Skin.Index(L"DIALOG"))];
    g.GradientPercent = 100;
    g.GradientArray = {TsGradPie{0x00AA00, 0x005500, 100, 0, 0}};
    WNDCLASSW wc{};
    wc.lpfnWndProc = &CountsBackgroundNotes;
    wc.lpszClassName = L"ZvBackgroundChild";
    RegisterClassW(&wc);
    TDialogTemplate t(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME, L"Sizeable");
    t.Add(0, L"ZvBackgroundChild", L"", 0, 10, 10, 20, 10, 100);
    HWND dlg = t.Create();
    ASSERT_TRUE(dlg);
    ShowOffScreen(dlg);
    ASSERT_TRUE(FindHookedProvider(dlg)->ListSW->BorderForm);
    const TRect r = Box(dlg);
    BackgroundNotes = 0;
    SetWindowPos(dlg, nullptr, 0, 0, r.Width() + 20, r.Height(), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(BackgroundNotes, 0) << "wider only";
    SetWindowPos(dlg, nullptr, 0, 0, r.Width() + 20, r.Height() + 15,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(BackgroundNotes, 1) << "taller";
    DestroyWindow(dlg);
    UnregisterClassW(L"ZvBackgroundChild", nullptr);
    g.GradientPercent = 0;
    g.GradientArray.clear();
}
