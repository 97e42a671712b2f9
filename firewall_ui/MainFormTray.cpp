// The main window's tray icon and its styled pop-up menu: restoring the window, the page and mode items,
// and the owner drawing of every item over the styled menu's window frame.

#include <windows.h>

#include <utility>

#include "firewall_ui/MainForm.h"
#include "framework/Imaging.h"
#include "framework/StdCtrls.h"
#include "popup_menus/AdvMenus.h"
#include "service_link/FilterMode.h"
#include "service_link/uLang.h"

namespace {

// The program's icon: the first icon id, which Explorer shows for the program file.
constexpr int ProgramIconId = 1;

// The icons' window belongs to the shell, another process, and takes the foreground once it has handled a
// click on the icon: after the program's own hand-back, at a moment that depends on how busy the machine is.
// So every use of the icon starts a watch that takes the keys back from the shell's windows while the menu
// shows and for a while after the last use, instead of handing them back once after a guessed delay. Only
// the shell is answered: a window of another program the user turns to keeps the front. A thread timer
// fires inside the menu's loop as well.
constexpr ULONGLONG KeysWatchAfterUse = 3000;
UINT_PTR KeysWatch = 0;
bool KeysWatchFirst = false;
bool TrayMenuShows = false;
ULONGLONG KeysWatchUntil = 0;

bool ShellHoldsTheFront()
{
    const HWND front = GetForegroundWindow();
    const HWND tray = FindWindowW(L"Shell_TrayWnd", nullptr);
    if (!front || !tray)
        return false;
    DWORD frontProcess = 0, shellProcess = 0;
    GetWindowThreadProcessId(front, &frontProcess);
    GetWindowThreadProcessId(tray, &shellProcess);
    return frontProcess == shellProcess;
}

void StopKeysWatch()
{
    if (KeysWatch)
        KillTimer(nullptr, KeysWatch);
    KeysWatch = 0;
}

void CALLBACK KeysWatchTick(HWND, UINT, UINT_PTR, DWORD)
{
    if (!MainFrm || (!TrayMenuShows && GetTickCount64() >= KeysWatchUntil)) {
        StopKeysWatch();
        return;
    }
    // The first look hands back whatever the front: the system may still count the dialog in front while
    // the icons' window has the keys.
    if (std::exchange(KeysWatchFirst, false) || ShellHoldsTheFront())
        MainFrm->KeysBackToDialog();
}

void StartKeysWatch()
{
    KeysWatchUntil = GetTickCount64() + KeysWatchAfterUse;
    KeysWatchFirst = true;
    if (!KeysWatch)
        KeysWatch = SetTimer(nullptr, 0, 50, KeysWatchTick);
}

} // namespace

HICON LoadProgramIcon(int Size)
{
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ProgramIconId),
                                         IMAGE_ICON, Size, Size, LR_SHARED));
}

void SetProgramIcon(HWND Wnd)
{
    if (!Wnd)
        return;
    if (HICON big = LoadProgramIcon(GetSystemMetrics(SM_CXICON)))
        SendMessageW(Wnd, WM_SETICON, ICON_BIG, LPARAM(big));
    if (HICON small = LoadProgramIcon(GetSystemMetrics(SM_CXSMICON)))
        SendMessageW(Wnd, WM_SETICON, ICON_SMALL, LPARAM(small));
}

void TMainFrm::BuildTray()
{
    TrayIcon1 = new TTrayIcon(this);
    TrayIcon1->SetName(L"TrayIcon1");
    TrayIcon1->SetHint(L"ZorvaneFirewall");
    // The tray icon owns its handle, so it gets a copy of the shared one.
    HICON icon = LoadProgramIcon(GetSystemMetrics(SM_CXSMICON));
    TrayIcon1->Icon()->SetHandle(CopyIcon(icon ? icon : LoadIconW(nullptr, IDI_SHIELD)));
    TrayIcon1->OnDblClick = [this](TObject* Sender) { TrayIcon1DblClick(Sender); };
    // A click on the icon hands the keyboard to the system's window of icons.
    TrayIcon1->OnMouseUp = [this](TObject*, TMouseButton, TShiftState, int, int) { KeysBackAfterTrayUse(); };

    // The styler's settings, before any menu uses it. Its glyphs stay the styler's own: the items below
    // draw themselves, so the styler only measures them.
    AdvMenuStyler1 = new TAdvMenuStyler(this);
    AdvMenuStyler1->SetName(L"AdvMenuStyler1");
    AdvMenuStyler1->SetAntiAlias(aaNone);
    AdvMenuStyler1->SetMenuBorderColor(clGray);
    AdvMenuStyler1->Background()->SetPosition(bpCenter);
    AdvMenuStyler1->Separator()->SetGradientType(gtBoth);
    TSideBar* sideBar = AdvMenuStyler1->SideBar();
    sideBar->Image()->SetPosition(bpCenter);
    sideBar->Background()->SetPosition(bpCenter);
    sideBar->SetSplitterColorTo(clBlack);
    const struct {
        TFont* Font;
        int Height;
        TColor Color;
        TFontStyles Style;
    } fonts[] = {
        {AdvMenuStyler1->Font(), -16, clMenuText, 0},
        {AdvMenuStyler1->NotesFont(), -8, clGray, 0},
        {AdvMenuStyler1->SelectedItem()->Font(), -11, clWindowText, 0},
        {AdvMenuStyler1->SelectedItem()->NotesFont(), -8, clWindowText, 0},
        {AdvMenuStyler1->RootItem()->Font(), -11, clMenuText, 0},
        {sideBar->Font(), -19, clWhite, fsBold | fsItalic},
        {AdvMenuStyler1->ButtonAppearance()->CaptionFont(), -11, clWindowText, 0},
    };
    for (const auto& f : fonts) {
        f.Font->SetName(L"Tahoma");
        f.Font->SetHeight(f.Height);
        f.Font->SetColor(f.Color);
        f.Font->SetStyle(f.Style);
    }

    AdvPopup1 = new TAdvPopupMenu(this);
    AdvPopup1->SetName(L"AdvPopup1");
    AdvPopup1->SetMenuStyler(AdvMenuStyler1);
    // The dialog stays in front while the menu shows, so the keys reach the menu (Escape closes it), and
    // has them again however the menu ended.
    AdvPopup1->OnPopup = [this](TObject*) {
        TrayMenuShows = true;
        KeysBackAfterTrayUse();
    };
    AdvPopup1->OnClose = [this](TObject*) {
        TrayMenuShows = false;
        KeysBackAfterTrayUse();
    };

    auto item = [this](TMenuItem* Parent, const wchar_t* Name) {
        auto* it = new TMenuItem(this);
        it->SetName(Name);
        it->OnDrawItem = [this](TObject* S, TCanvas* C, TRect R, bool Sel) { Open1DrawItem(S, C, R, Sel); };
        Parent->Add(it);
        return it;
    };
    PopupItem1 = item(AdvPopup1->Items(), L"PopupItem1");
    PopupItem1_1 = item(PopupItem1, L"PopupItem1_1");
    PopupItem1_2 = item(PopupItem1, L"PopupItem1_2");
    PopupItem1_3 = item(PopupItem1, L"PopupItem1_3");
    PopupItem1_4 = item(PopupItem1, L"PopupItem1_4");
    PopupItem1_5 = item(PopupItem1, L"PopupItem1_5");
    PopupItem1_1->SetChecked(true);
    PopupItem2 = item(AdvPopup1->Items(), L"PopupItem2");
    PopupItem3 = item(AdvPopup1->Items(), L"PopupItem3");
    PopupItem4 = item(AdvPopup1->Items(), L"PopupItem4");
    PopupItem5 = item(AdvPopup1->Items(), L"PopupItem5");
    PopupItem6 = item(AdvPopup1->Items(), L"PopupItem6");
    PopupItem7 = item(AdvPopup1->Items(), L"PopupItem7");
    // The separator and Exit are hidden: the program ends with the service, not from the tray.
    PopupItem6->SetVisible(false);
    PopupItem7->SetVisible(false);

    TMenuItem* modes[] = {PopupItem1_1, PopupItem1_2, PopupItem1_3, PopupItem1_4, PopupItem1_5};
    for (int i = 0; i < 5; ++i)
        modes[i]->OnClick = [this, i](TObject*) { FModes->PopupItem1Click(i + 1); };
    for (TMenuItem* it : {PopupItem2, PopupItem3, PopupItem4, PopupItem5})
        it->OnClick = [this](TObject* Sender) { PopupItem5Click(Sender); };
    PopupItem7->OnClick = [this](TObject* Sender) { PopupItem7Click(Sender); };
    ChangeMenuLanguage(0);
    TrayIcon1->SetPopupMenu(AdvPopup1);
}

bool TMainFrm::RestoreFromTray(bool AlwaysToFront)
{
    const TDlgType dlg = Dialogs ? Dialogs->ActiveDlg() : dlgNone;
    if (dlg != dlgNone && dlg != dlgAccess) {
        MessageBeep(0);
        return false;
    }
    // The program minimizes the form itself, not the application's window: "_" leaves the form minimized
    // and visible, "x" minimized and hidden.
    const bool formIconic = HandleAllocated() && IsIconic(Handle());
    const bool hidden = formIconic || IsIconic(Application->Handle()) || !Visible();
    if (hidden) {
        Application->ShowMainForm = true;
        // Back to its normal size before FormShow lays out the page, the region and the shadow, which it
        // would otherwise fit to the minimized stub.
        if (formIconic && !Visible())
            ShowWindow(Handle(), SW_SHOWNOACTIVATE);
        Show();
        Application->Restore();
    }
    if (AlwaysToFront ? hidden : dlg == dlgNone)
        SetForegroundWindow(Handle());
    KeysBackToDialog();
    return true;
}

void TMainFrm::KeysBackToDialog()
{
    // Every use of the tray icon goes through here: its click, double click, menu and menu items. While a
    // dialog waits for an answer, the keys the user goes on with (Tab, Enter, Escape) are the dialog's,
    // whichever window the use left in front.
    if (!Dialogs || Dialogs->ActiveDlg() == dlgNone)
        return;
    auto* host = dynamic_cast<TWinControl*>(Dialogs);
    if (!host || !host->HandleAllocated() || !IsWindowVisible(host->Handle()) ||
        !IsWindowEnabled(host->Handle()))
        return;
    // The system may still count the dialog in front while the icons' window, clicked, has the keys: a call
    // for the window already in front changes nothing, so the front passes through the program's hidden
    // window first.
    if (GetForegroundWindow() == host->Handle())
        SetForegroundWindow(Application->Handle());
    SetForegroundWindow(host->Handle());
}

void TMainFrm::KeysBackAfterTrayUse()
{
    KeysBackToDialog();
    if (Dialogs && Dialogs->ActiveDlg() != dlgNone)
        StartKeysWatch();
}

void TMainFrm::TrayIcon1DblClick(TObject*)
{
    // A dialog that only beeps the restore away keeps the keyboard too.
    RestoreFromTray(false);
    KeysBackAfterTrayUse();
}

void TMainFrm::PopupItem5Click(TObject* Sender)
{
    if (!RestoreFromTray(true))
        return;
    TRzBmpButton* tab = Sender == PopupItem2   ? RzMainBtn
                        : Sender == PopupItem3 ? RzNetworkBtn
                        : Sender == PopupItem4 ? RzBtnSettings
                        : Sender == PopupItem5 ? RzAboutBtn
                                               : nullptr;
    if (tab)
        RzMainBtnClick(tab);
}

void TMainFrm::PopupItem7Click(TObject*)
{
    Application->Terminate();
}

void TMainFrm::Open1MeasureItem(TObject* Sender, TCanvas* ACanvas, int& Width, int& Height)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    Height = item->Caption() == L"-" ? 13 : 30;
    ACanvas->TextExtent(item->Caption()); // selects the font into the DC
    Width = TextLineWidth(ACanvas->Handle(), item->Caption(), DT_NOPREFIX) + 50;
}

void TMainFrm::Open1DrawItem(TObject* Sender, TCanvas* ACanvas, TRect ARect, bool Selected)
{
    auto* item = dynamic_cast<TMenuItem*>(Sender);
    if (!item)
        return;
    if (item->Caption() == L"-") {
        ACanvas->Brush()->SetColor(clWhite);
        ACanvas->FillRect(ARect);
        ACanvas->StretchDraw(TRect(ARect.left, ARect.top, ARect.right - 15, ARect.top + 13), FMenuGap.get());
        return;
    }
    ACanvas->Brush()->SetColor(Selected ? TColor(RGB(76, 76, 76)) : clWhite);
    ACanvas->Font()->SetColor(Selected ? clWhite : TColor(RGB(54, 54, 54)));
    ACanvas->FillRect(ARect);
    ACanvas->Brush()->SetStyle(bsClear);
    const int textTop = ARect.top + (ARect.Height() - ACanvas->TextHeight(L"A")) / 2;
    ACanvas->TextRect(TRect(ARect.left, ARect.top, ARect.right - 10, ARect.bottom), ARect.left + 15, textTop,
                      item->Caption());
    if (item->Count() > 0) {
        TPngImage* arrow = Selected ? FMenuArrow_sel.get() : FMenuArrow.get();
        ACanvas->Draw(ARect.right - 30, ARect.top + (ARect.Height() - arrow->Height()) / 2, arrow);
    }
    if (item->Checked()) {
        TPngImage check;
        LoadPngResource(check, Selected ? L"popupchk_sel" : L"popupchk");
        ACanvas->Draw(ARect.left + 3, ARect.top + (ARect.Height() - check.Height()) / 2, &check);
    }
    PaintMenuWindowFrame(item, ACanvas);
}

void TMainFrm::ChangeMenuLanguage(int Idx)
{
    if (Idx < 0 || Idx >= LangCount)
        return;
    TMenuItem* items[] = {PopupItem1, PopupItem1_1, PopupItem1_2, PopupItem1_3, PopupItem1_4, PopupItem1_5,
                          PopupItem2, PopupItem3,   PopupItem4,   PopupItem5,   PopupItem6,   PopupItem7};
    for (int i = 0; i < 12; ++i)
        items[i]->SetCaption(LangTrayMenuTexts[size_t(i) * LangCount + size_t(Idx)]);
}
