// A maximized MDI child's buttons and icon on the skinned menu line of a right-to-left MDI parent, read from
// the screen beside the left-to-right twin: mirrored as the caption buttons are, clear of the menu items, the
// menu loop's cover mirrored with them and showing them, and a real click on each drawn button doing its
// action. Screenshots: screens/rtl_mdi_menu_line.png, screens/ltr_mdi_menu_cover.png,
// screens/rtl_mdi_menu_cover.png.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/Menus.h"
#include "framework/testing/FreedFill.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSkinMenus.h"
#include "skin/window_skinning/tests/MDITestKit.h"
#include "skin/window_skinning/tests/MenuFrameSkin.h"
#include "skin/window_skinning/tests/ScreenProbe.h"

using namespace probe;

namespace {

constexpr DWORD Mirrored = WS_EX_LAYOUTRTL | WS_EX_RTLREADING;
constexpr int FormX = 150, FormY = 150, FormW = 320, FormH = 240;
// The child's icon stands one pixel inside the frame, a square the line's height less three.
constexpr int IconInset = 1;
int IconSize(const TRect& Line)
{
    return Line.Height() - 3;
}

// A shown, active skinned MDI parent with a File menu whose newest child is maximized.
struct TMaximizedChildParent {
    TMDIParent P;
    TMenuItem* File = nullptr;
    std::unique_ptr<TForm> SkinnedChild = OffScreenForm(bsSizeable);
    TsSkinProvider* SkinnedChildProvider = nullptr;
    HWND Child = nullptr;

    TMaximizedChildParent(menuframe::TMenuFrameSkin& Skin, DWORD FormEx)
        : P(Skin, 0, L"FRAMEFORM", FormW, FormH, FormEx)
    {
        auto* menu = new TMainMenu(P.Form.get());
        File = new TMenuItem(P.Form.get());
        File->SetCaption(L"&File");
        menu->Items()->Add(File);
        P.Form->SetMenu(menu);
        // A skinned child form activated once makes the parent show a maximized child's buttons.
        SkinnedChild->SetFormStyle(fsMDIChild);
        SkinnedChild->HandleNeeded();
        SkinnedChildProvider = new TsSkinProvider(SkinnedChild.get());
        AnnounceSkin(SkinnedChild.get(), Skin.M.get());
        SendMessageW(SkinnedChild->Handle(), WM_MDIACTIVATE, 0, 0);
        MaximizeNewChild();
        SetWindowPos(Handle(), HWND_TOP, FormX, FormY, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        P.Form->Show();
        SetForegroundWindow(Handle());
        // The client drops its scroll bars on a message it posts itself once the child is placed.
        guiwait::PumpUntil(
            [&] { return !(GetWindowLongW(P.Client, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL)); });
    }
    ~TMaximizedChildParent()
    {
        gui::MoveTo(POINT{5, 5});
        P.Form->Hide();
        delete SkinnedChildProvider;
        P.Form->SetMenu(nullptr);
        ClearMenuBackgrounds();
    }
    HWND Handle() const { return P.Form->Handle(); }
    void MaximizeNewChild()
    {
        if (Child && IsWindow(Child))
            SendMessageW(P.Client, WM_MDIDESTROY, WPARAM(Child), 0);
        Child = P.AddChild(L"Child");
        SendMessageW(P.Client, WM_MDIMAXIMIZE, WPARAM(Child), 0);
        // What a skinned child's provider asks of the parent when the child is maximized: these plain
        // children have none.
        RefreshMDIParent(true);
    }
    // The menu line on the screen: the rows between the caption and the client area.
    TRect Line() const
    {
        WINDOWINFO info{};
        info.cbSize = sizeof info;
        GetWindowInfo(Handle(), &info);
        return TRect(info.rcWindow.left, info.rcClient.top - GetSystemMetrics(SM_CYMENU), info.rcWindow.right,
                     info.rcClient.top);
    }
    // The columns of the line (screen x) where the system's own hit test finds the File item.
    std::pair<int, int> FileColumns() const
    {
        const HMENU bar = GetMenu(Handle());
        int pos = -1;
        for (int i = 0; i < GetMenuItemCount(bar); ++i) {
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_DATA;
            if (GetMenuItemInfoW(bar, UINT(i), TRUE, &info) && info.dwItemData == ULONG_PTR(File))
                pos = i;
        }
        const TRect l = Line();
        std::pair<int, int> span{-1, -1};
        for (int x = l.left; x < l.right; ++x)
            if (MenuItemFromPoint(Handle(), bar, POINT{x, (l.top + l.bottom) / 2}) == pos)
                span = {span.first < 0 ? x : span.first, x};
        return span;
    }
};

struct TLineButton {
    const char* Name;
    uint32_t Base;
};
const TLineButton Buttons[] = {
    {"close", TFrameSkin::CloseBase}, {"restore", TFrameSkin::MaxBase}, {"minimize", TFrameSkin::MinBase}};

bool IsLookOf(uint32_t Colour, uint32_t Base)
{
    for (int s = 0; s < 4; ++s)
        if (Colour == TFrameSkin::Look(Base, s))
            return true;
    return false;
}

// The screen columns of the line showing a button's look (any state), or {-1, -1}.
std::pair<int, int> ButtonColumns(const TRect& Line, uint32_t Base)
{
    auto band = CaptureScreen(Line);
    std::pair<int, int> span{-1, -1};
    for (int x = 0; x < band->Width(); ++x)
        for (int y = 0; y < band->Height(); ++y)
            if (IsLookOf(Rgb(*band, x, y), Base)) {
                span = {span.first < 0 ? Line.left + x : span.first, Line.left + x};
                break;
            }
    return span;
}

// Where the line shows each button, from the window's left edge.
std::map<uint32_t, std::pair<int, int>> DrawnButtons(const TRect& Line)
{
    std::map<uint32_t, std::pair<int, int>> drawn;
    for (const TLineButton& b : Buttons) {
        const auto s = ButtonColumns(Line, b.Base);
        drawn[b.Base] =
            s.first < 0 ? s : std::pair<int, int>(s.first - int(Line.left), s.second - int(Line.left));
    }
    return drawn;
}

bool AllDrawn(const std::map<uint32_t, std::pair<int, int>>& Drawn)
{
    for (const auto& [base, span] : Drawn)
        if (span.first < 0)
            return false;
    return true;
}

// The pixels of the line's columns from window column Left, as many as the icon is wide less its edge
// columns (which the first item's box may cover): where the child's icon is drawn.
std::vector<uint32_t> IconBlock(const TRect& Line, int Left)
{
    auto bmp = CaptureScreen(
        TRect(Line.left + Left + 1, Line.top, Line.left + Left + IconSize(Line) - 1, Line.bottom));
    std::vector<uint32_t> px;
    for (int y = 0; y < bmp->Height(); ++y)
        for (int x = 0; x < bmp->Width(); ++x)
            px.push_back(Rgb(*bmp, x, y));
    return px;
}

// What the left-to-right twin shows: its buttons' columns, its icon's pixels and its cover's columns.
struct TTwin {
    std::map<uint32_t, std::pair<int, int>> Buttons;
    std::vector<uint32_t> Icon;
    std::pair<int, int> Cover;
};

// The window columns the cover over the buttons takes while a menu of the line is open.
std::pair<int, int> CoverColumns(TMaximizedChildParent& F)
{
    SendMessageW(F.Handle(), WM_ENTERMENULOOP, 0, 0);
    std::pair<int, int> columns{-1, -1};
    if (MDIIconsForm) {
        const TRect c = WindowOnScreen(MDIIconsForm->Handle());
        const int left = F.Line().left;
        columns = {c.left - left, c.right - 1 - left};
    }
    SendMessageW(F.Handle(), WM_EXITMENULOOP, 0, 0);
    return columns;
}

int FrameWidth()
{
    return GetSystemMetrics(SM_CXFRAME);
}

TTwin LeftToRightTwin(menuframe::TMenuFrameSkin& Skin)
{
    TMaximizedChildParent f(Skin, 0);
    TTwin t;
    EXPECT_TRUE(guiwait::PumpUntil([&] { return AllDrawn(t.Buttons = DrawnButtons(f.Line())); }));
    t.Icon = IconBlock(f.Line(), FrameWidth() + IconInset);
    t.Cover = CoverColumns(f);
    return t;
}

// Ends a menu loop a click may have started where no drawn button answered, so a wrong hit cannot hang.
void CALLBACK EndAnyMenu(HWND, UINT, UINT_PTR, DWORD)
{
    EndMenu();
}

} // namespace

TEST(MDIRightToLeftGui, MirroredParentsMenuLineShowsTheMaximizedChildsButtonsMirroredAndClearOfTheItems)
{
    menuframe::TMenuFrameSkin skin;
    gui::MoveTo(POINT{5, 5}); // no button hot
    const TTwin ltr = LeftToRightTwin(skin);
    ASSERT_TRUE(AllDrawn(ltr.Buttons)) << "the left-to-right twin shows its buttons";
    ASSERT_TRUE(std::any_of(ltr.Icon.begin(), ltr.Icon.end(), [](uint32_t C) {
        return C != menuframe::LineColour;
    })) << "the left-to-right twin shows the child's icon";

    TMaximizedChildParent f(skin, Mirrored);
    ASSERT_TRUE(GetWindowLongW(f.P.Client, GWL_EXSTYLE) & WS_EX_LAYOUTRTL) << "the client mirrored too";
    // Each button stands at the mirror of its place in the twin: close at the left end, then restore, then
    // minimize.
    const int w = f.Line().Width();
    const auto mirrored = [&](std::pair<int, int> S) { return std::pair{w - 1 - S.second, w - 1 - S.first}; };
    std::map<uint32_t, std::pair<int, int>> seen;
    guiwait::PumpUntil([&] {
        seen = DrawnButtons(f.Line());
        for (const TLineButton& b : Buttons)
            if (seen[b.Base] != mirrored(ltr.Buttons.at(b.Base)))
                return false;
        return true;
    });
    SaveScreen(L"rtl_mdi_menu_line", WindowOnScreen(f.Handle()));
    for (const TLineButton& b : Buttons) {
        const auto want = mirrored(ltr.Buttons.at(b.Base));
        EXPECT_EQ(seen[b.Base], want)
            << b.Name << " drawn at columns " << seen[b.Base].first << ".." << seen[b.Base].second
            << " of the line, its mirror at " << want.first << ".." << want.second;
    }

    // The child's icon at the right end, the same picture as the twin's at its left end.
    EXPECT_EQ(IconBlock(f.Line(), w - FrameWidth() - IconInset - IconSize(f.Line())), ltr.Icon)
        << "the child's icon at the right end of the line";

    // The File item is drawn where the system's hit test finds it, and no button covers it.
    const auto file = f.FileColumns();
    ASSERT_GE(file.first, 0) << "the system finds the File item on the line";
    const TRect line = f.Line();
    const TRect item(file.first, line.top, file.second + 1, line.bottom);
    EXPECT_GE(InkSpan(*WholeScreen(), item).first, 0) << "the File caption where the system has the item";
    for (const TLineButton& b : Buttons)
        EXPECT_LT(ButtonColumns(item, b.Base).first, 0) << b.Name << " drawn over the File item";

    // While a menu of the line is open, the cover over the buttons stands at the mirror of the twin's.
    const auto cover = CoverColumns(f);
    EXPECT_EQ(cover, mirrored(ltr.Cover)) << "the cover over columns " << cover.first << ".." << cover.second;
}

TEST(MDIRightToLeftGui, ClickOnEachDrawnButtonOfAMirroredParentsMenuLineDoesThatButtonsAction)
{
    const struct {
        TLineButton Button;
        bool (*Done)(HWND Child);
    } cases[] = {
        {Buttons[0], [](HWND C) { return !IsWindow(C); }},
        {Buttons[1], [](HWND C) { return IsWindow(C) && !IsZoomed(C) && !IsIconic(C); }},
        {Buttons[2], [](HWND C) { return IsWindow(C) && IsIconic(C) != 0; }},
    };
    menuframe::TMenuFrameSkin skin;
    gui::MoveTo(POINT{5, 5});
    TMaximizedChildParent f(skin, Mirrored);
    // A click on close ends the child while the parent handles the click.
    const TFreedFillScope freed;
    const UINT_PTR guard = SetTimer(nullptr, 0, 3000, EndAnyMenu);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Button.Name);
        f.MaximizeNewChild();
        SetForegroundWindow(f.Handle());
        std::pair<int, int> at{-1, -1};
        ASSERT_TRUE(guiwait::PumpUntil([&] {
            return (at = ButtonColumns(f.Line(), c.Button.Base)).first >= 0;
        })) << "the button is drawn";
        const TRect line = f.Line();
        // The desktop's client points are screen points.
        gui::Click(GetDesktopWindow(), (at.first + at.second) / 2, (line.top + line.bottom) / 2);
        EXPECT_TRUE(guiwait::PumpUntil([&] { return c.Done(f.Child); }))
            << "after a click at " << (at.first + at.second) / 2 - line.left << " of the line, the child is "
            << (!IsWindow(f.Child)  ? "gone"
                : IsIconic(f.Child) ? "minimized"
                : IsZoomed(f.Child) ? "maximized"
                                    : "restored");
        EXPECT_EQ(GetCapture(), nullptr);
    }
    KillTimer(nullptr, guard);
}

namespace {

// What the cover over the buttons shows while a menu of the line is open, read from the screen inside the
// menu loop over a while (a cover left undrawn turns black only once the display shows it): the most black
// pixels any reading found, and the pixels in a button's look at the last one.
struct TCoverSeen {
    int Ticks = 0, Readings = 0;
    bool Done = false;
    int Black = -1, Button = -1;
    const wchar_t* Shot = nullptr;
    TRect Form;
};
TCoverSeen CoverSeen;
constexpr int CoverReadings = 40;

void CALLBACK ReadCover(HWND, UINT, UINT_PTR, DWORD)
{
    if (CoverSeen.Done)
        return;
    ++CoverSeen.Ticks;
    if (MDIIconsForm && IsWindowVisible(MDIIconsForm->Handle())) {
        auto shot = CaptureScreen(WindowOnScreen(MDIIconsForm->Handle()));
        int black = 0;
        CoverSeen.Button = 0;
        for (int y = 0; y < shot->Height(); ++y)
            for (int x = 0; x < shot->Width(); ++x) {
                const uint32_t c = Rgb(*shot, x, y);
                black += c == 0;
                CoverSeen.Button += std::any_of(std::begin(Buttons), std::end(Buttons),
                                                [&](const TLineButton& B) { return IsLookOf(c, B.Base); });
            }
        CoverSeen.Black = std::max(CoverSeen.Black, black);
        ++CoverSeen.Readings;
    }
    // Read for a while at most: the menu closes either way.
    if (CoverSeen.Readings >= CoverReadings || CoverSeen.Ticks > 400) {
        CoverSeen.Done = true;
        SaveScreen(CoverSeen.Shot, CoverSeen.Form);
        EndMenu();
    }
}

} // namespace

// While a menu of the line is open, the cover over the maximized child's buttons shows that end of the menu
// line, the buttons on it, in either direction: no part of it is left black.
TEST(MDIRightToLeftGui, CoverOverTheButtonsShowsThemWhileAMenuOfTheLineIsOpenInEitherDirection)
{
    menuframe::TMenuFrameSkin skin;
    for (DWORD ex : {DWORD(0), Mirrored}) {
        SCOPED_TRACE(ex ? "mirrored" : "left to right");
        gui::MoveTo(POINT{5, 5});
        TMaximizedChildParent f(skin, ex);
        ASSERT_TRUE(guiwait::PumpUntil([&] { return AllDrawn(DrawnButtons(f.Line())); }))
            << "the buttons are drawn";
        const auto file = f.FileColumns();
        ASSERT_GE(file.first, 0);
        const TRect line = f.Line();
        CoverSeen = TCoverSeen{};
        CoverSeen.Shot = ex ? L"rtl_mdi_menu_cover" : L"ltr_mdi_menu_cover";
        CoverSeen.Form = WindowOnScreen(f.Handle());
        const UINT_PTR timer = SetTimer(nullptr, 0, 25, ReadCover);
        gui::Click(GetDesktopWindow(), (file.first + file.second) / 2, (line.top + line.bottom) / 2);
        guiwait::PumpUntil([] { return CoverSeen.Done; });
        KillTimer(nullptr, timer);
        EndMenu();
        EXPECT_EQ(CoverSeen.Readings, CoverReadings) << "the cover shown while the menu loop ran";
        EXPECT_EQ(CoverSeen.Black, 0) << "black pixels on the cover";
        EXPECT_GT(CoverSeen.Button, 0) << "the buttons on the cover";
        EXPECT_TRUE(guiwait::PumpUntil([] { return MDIIconsForm == nullptr; })) << "the cover went";
    }
}
