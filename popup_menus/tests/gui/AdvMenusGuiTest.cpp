// A real styled pop-up on the display: the open window is clipped, moved, framed and handed back.

#include "popup_menus/AdvMenus.h"

#include <gtest/gtest.h>

#include "framework/tests/gui/GuiWait.h"

namespace {

struct TSeen {
    bool Found = false;
    bool Hooked = false;
    RECT Window{};
    RECT Region{};
    COLORREF Frame = CLR_INVALID;
    COLORREF Inner = CLR_INVALID;
    COLORREF ScreenFrame = CLR_INVALID;
    int IconBarPixels = 0;
    int BackgroundPixels = 0;
    HWND Wnd = nullptr;
};
TSeen Seen;

BOOL CALLBACK TakeMenuWindow(HWND W, LPARAM P)
{
    wchar_t cls[16] = {};
    GetClassNameW(W, cls, 16);
    if (lstrcmpW(cls, L"#32768") == 0 && IsWindowVisible(W)) {
        *reinterpret_cast<HWND*>(P) = W;
        return FALSE;
    }
    return TRUE;
}

HWND FindOpenMenuWindow()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), TakeMenuWindow, LPARAM(&found));
    return found;
}

// When the timers that look at an open menu stop waiting for the display to show it.
ULONGLONG LookDeadline = 0;

void StartLooking()
{
    LookDeadline = GetTickCount64() + guiwait::LimitMs;
}

// Runs inside the menu's own loop, now and then: looks at the open window, and once the display shows it
// drawn (or the wait has run out) closes the menu.
void CALLBACK LookAndClose(HWND, UINT, UINT_PTR Id, DWORD)
{
    HWND w = FindOpenMenuWindow();
    if (w) {
        Seen = TSeen();
        Seen.Found = true;
        Seen.Wnd = w;
        Seen.Hooked = WNDPROC(GetWindowLongPtrW(w, GWLP_WNDPROC)) == MenuWindowProc;
        GetWindowRect(w, &Seen.Window);
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        if (GetWindowRgn(w, rgn) != ERROR)
            GetRgnBox(rgn, &Seen.Region);
        DeleteObject(rgn);
        HDC dc = GetWindowDC(w);
        Seen.Frame = GetPixel(dc, 1, 10);
        Seen.Inner = GetPixel(dc, 2, 10);
        ReleaseDC(w, dc);

        // What the display shows, kept as popup_menu_open.bmp in the build folder for a person to look at.
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        TBitmap shot(sw, sh, pf32bit);
        HDC screen = GetDC(nullptr);
        BitBlt(shot.Canvas()->Handle(), 0, 0, sw, sh, screen, 0, 0, SRCCOPY);
        ReleaseDC(nullptr, screen);
        HDC sdc = shot.Canvas()->Handle();
        Seen.ScreenFrame = GetPixel(sdc, Seen.Window.left + 1, Seen.Window.top + 10);
        for (int y = Seen.Window.top; y < Seen.Window.bottom; ++y)
            for (int x = Seen.Window.left; x < Seen.Window.right; ++x) {
                COLORREF c = GetPixel(sdc, x, y);
                Seen.IconBarPixels += c == RGB(255, 255, 0);
                Seen.BackgroundPixels += c == RGB(0, 255, 0);
            }
        const bool shown = Seen.ScreenFrame == RGB(255, 0, 0) && Seen.IconBarPixels > 20 * 24 &&
                           Seen.BackgroundPixels > 20 * 60;
        if (!shown && GetTickCount64() < LookDeadline)
            return;
        shot.SaveToFile(L"popup_menu_open.bmp");
    } else if (GetTickCount64() < LookDeadline) {
        return;
    }
    KillTimer(nullptr, Id);
    EndMenu();
}

} // namespace

TEST(StyledPopupGui, OpenWindowIsClippedMovedFramedAndHandedBack)
{
    TAdvPopupMenu menu(nullptr);
    TAdvMenuStyler styler(nullptr);
    styler.SetMenuBorderColor(clRed);
    styler.Background()->SetColor(clLime);
    styler.IconBar()->SetColor(clYellow);
    styler.IconBar()->SetColorTo(clNone);
    menu.SetMenuStyler(&styler);
    for (const wchar_t* caption : {L"Open Zorvane", L"-", L"Settings", L"Exit"}) {
        auto* item = new TMenuItem(nullptr);
        item->SetCaption(caption);
        menu.Items()->Add(item);
    }
    menu.Items()->Items(2)->SetChecked(true);

    Seen = TSeen();
    StartLooking();
    SetTimer(nullptr, 0, 100, LookAndClose);
    menu.Popup(100, 100);

    ASSERT_TRUE(Seen.Found);
    EXPECT_TRUE(Seen.Hooked);
    // First level: one pixel left and two up of where the system put it.
    EXPECT_EQ(Seen.Window.left, 99);
    EXPECT_EQ(Seen.Window.top, 98);
    int width = Seen.Window.right - Seen.Window.left, height = Seen.Window.bottom - Seen.Window.top;
    EXPECT_EQ(Seen.Region.left, 1);
    EXPECT_EQ(Seen.Region.top, 1);
    EXPECT_EQ(Seen.Region.right, width - 1 - MenuWindowStrip);
    EXPECT_EQ(Seen.Region.bottom, height - 1);
    EXPECT_EQ(Seen.Frame, COLORREF(RGB(255, 0, 0)));
    EXPECT_EQ(Seen.Inner, COLORREF(RGB(0, 255, 0)));
    // On the display: the frame, and the items' icon bar and background painted by the styled painter.
    EXPECT_EQ(Seen.ScreenFrame, COLORREF(RGB(255, 0, 0)));
    EXPECT_GT(Seen.IconBarPixels, 20 * 24);
    EXPECT_GT(Seen.BackgroundPixels, 20 * 60);

    // Closed: the window is gone or has its own procedure back, unclipped.
    if (IsWindow(Seen.Wnd)) {
        EXPECT_NE(WNDPROC(GetWindowLongPtrW(Seen.Wnd, GWLP_WNDPROC)), MenuWindowProc);
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        EXPECT_EQ(GetWindowRgn(Seen.Wnd, rgn), ERROR);
        DeleteObject(rgn);
    }
}

TEST(StyledPopupGui, MenuAnimationIsOffWhileHeldAndTheSettingReturns)
{
    BOOL before = FALSE;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETMENUANIMATION, 0, &before, 0));
    SystemParametersInfoW(SPI_SETMENUANIMATION, 0, reinterpret_cast<void*>(TRUE), 0);
    {
        TMenuAnimationSwitch hold;
        BOOL now = TRUE;
        SystemParametersInfoW(SPI_GETMENUANIMATION, 0, &now, 0);
        EXPECT_FALSE(now);
        EXPECT_TRUE(hold.SavedSetting());
    }
    BOOL after = FALSE;
    SystemParametersInfoW(SPI_GETMENUANIMATION, 0, &after, 0);
    EXPECT_TRUE(after);
    SystemParametersInfoW(SPI_SETMENUANIMATION, 0, reinterpret_cast<void*>(intptr_t(before)), 0);
}

namespace {

// What the display shows of an open sub-menu, read from inside the menu's loop.
struct TSubSeen {
    bool Found = false;
    RECT Window{};
    COLORREF FrameRight = CLR_INVALID;  // the frame's right column
    COLORREF InsideRight = CLR_INVALID; // the column just inside it
    int WhiteLeftBand = 0;              // white pixels at the left edge of the icon bar, item by item
    int IconBarLeft = 0;                // icon-bar pixels in the same column
    int GlyphPixels = 0;
} SubSeen;

HWND RootMenuWindow = nullptr;

BOOL CALLBACK TakeSubMenuWindow(HWND W, LPARAM P)
{
    wchar_t cls[16] = {};
    GetClassNameW(W, cls, 16);
    if (lstrcmpW(cls, L"#32768") == 0 && IsWindowVisible(W) && W != RootMenuWindow) {
        *reinterpret_cast<HWND*>(P) = W;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK ReadSubMenuAndClose(HWND, UINT, UINT_PTR Id, DWORD)
{
    HWND sub = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), TakeSubMenuWindow, LPARAM(&sub));
    if (sub) {
        SubSeen = TSubSeen();
        SubSeen.Found = true;
        GetWindowRect(sub, &SubSeen.Window);
        const RECT& r = SubSeen.Window;
        int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        TBitmap shot(sw, sh, pf32bit);
        HDC screen = GetDC(nullptr);
        BitBlt(shot.Canvas()->Handle(), 0, 0, sw, sh, screen, 0, 0, SRCCOPY);
        ReleaseDC(nullptr, screen);
        HDC sdc = shot.Canvas()->Handle();
        int width = r.right - r.left, midY = (r.top + r.bottom) / 2;
        SubSeen.FrameRight = GetPixel(sdc, r.left + width - 2 - MenuWindowStrip, midY);
        SubSeen.InsideRight = GetPixel(sdc, r.left + width - 3 - MenuWindowStrip, midY);
        // The rows of the items (the window's bottom border below them is the system's, as on the first
        // level).
        for (int y = r.top + 3; y < r.bottom - 6; ++y) {
            COLORREF c = GetPixel(sdc, r.left + 3, y);
            SubSeen.WhiteLeftBand += c == RGB(255, 255, 255);
            SubSeen.IconBarLeft += c == RGB(255, 255, 0);
            for (int x = r.left; x < r.left + 40; ++x)
                SubSeen.GlyphPixels += GetPixel(sdc, x, y) == RGB(0, 0, 255);
        }
        const bool shown = SubSeen.FrameRight == RGB(128, 128, 128) &&
                           SubSeen.InsideRight == RGB(0, 255, 0) && SubSeen.WhiteLeftBand == 0 &&
                           SubSeen.IconBarLeft > 5 * 10 && SubSeen.GlyphPixels == 36;
        if (!shown && GetTickCount64() < LookDeadline)
            return;
        shot.SaveToFile(L"popup_submenu_open.bmp");
    } else if (GetTickCount64() < LookDeadline) {
        return;
    }
    KillTimer(nullptr, Id);
    EndMenu();
}

void CALLBACK OpenFirstSubMenu(HWND, UINT, UINT_PTR Id, DWORD)
{
    RootMenuWindow = FindOpenMenuWindow();
    if (!RootMenuWindow && GetTickCount64() < LookDeadline)
        return;
    KillTimer(nullptr, Id);
    if (!RootMenuWindow) {
        EndMenu();
        return;
    }
    // The keys a user presses: down onto the first entry, right to open its sub-menu.
    PostMessageW(RootMenuWindow, WM_KEYDOWN, VK_DOWN, 0);
    PostMessageW(RootMenuWindow, WM_KEYDOWN, VK_RIGHT, 0);
    SetTimer(nullptr, 0, 100, ReadSubMenuAndClose);
}

} // namespace

TEST(StyledPopupGui, SubMenuIsFramedAndPaintedAsTheFirstLevel)
{
    // The tray menu's styler as the program sets it up, with colours a probe can tell apart.
    TAdvPopupMenu menu(nullptr);
    TAdvMenuStyler styler(nullptr);
    styler.SetAntiAlias(aaNone);
    styler.SetMenuBorderColor(clGray);
    styler.SetUseSystemFont(false);
    styler.Font()->SetName(L"Tahoma");
    styler.Font()->SetHeight(-16);
    styler.SelectedItem()->Font()->SetName(L"Tahoma");
    styler.SelectedItem()->Font()->SetHeight(-11);
    styler.NotesFont()->SetHeight(-8);
    styler.NotesFont()->SetColor(clGray);
    styler.Background()->SetColor(clLime);
    styler.IconBar()->SetColor(clYellow);
    styler.IconBar()->SetColorTo(clNone);
    auto radio = std::make_unique<TBitmap>(8, 8, pf32bit);
    radio->Canvas()->Brush()->SetColor(clWhite);
    radio->Canvas()->FillRect(TRect(0, 0, 8, 8));
    radio->Canvas()->Brush()->SetColor(clBlue);
    radio->Canvas()->FillRect(TRect(1, 1, 7, 7));
    styler.Glyphs()->SetRadio(radio.get());
    menu.SetMenuStyler(&styler);

    auto* mode = new TMenuItem(nullptr);
    mode->SetCaption(L"Firewall mode");
    menu.Items()->Add(mode);
    for (const wchar_t* caption :
         {L"Training mode", L"Allow all", L"Block all", L"Allow only trusted", L"Disable only blocked"}) {
        auto* item = new TMenuItem(nullptr);
        item->SetCaption(caption);
        item->SetRadioItem(true);
        item->SetGroupIndex(1);
        mode->Add(item);
    }
    mode->Items(0)->SetChecked(true);
    for (const wchar_t* caption : {L"Overview", L"Settings"}) {
        auto* item = new TMenuItem(nullptr);
        item->SetCaption(caption);
        menu.Items()->Add(item);
    }

    SubSeen = TSubSeen();
    RootMenuWindow = nullptr;
    StartLooking();
    SetTimer(nullptr, 0, 100, OpenFirstSubMenu);
    menu.Popup(100, 100);

    ASSERT_TRUE(SubSeen.Found) << "the sub-menu did not open";
    // The frame stands where the clip ends, as on the first level: no selection bar or white strip past it.
    EXPECT_EQ(SubSeen.FrameRight, COLORREF(RGB(128, 128, 128)));
    EXPECT_EQ(SubSeen.InsideRight, COLORREF(RGB(0, 255, 0)));
    // The icon bar reaches the frame on the left from the first paint on, and the glyph is whole.
    EXPECT_EQ(SubSeen.WhiteLeftBand, 0);
    EXPECT_GT(SubSeen.IconBarLeft, 5 * 10);
    EXPECT_EQ(SubSeen.GlyphPixels, 36);
}
