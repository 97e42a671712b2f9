// Tests of the menu line in a skinned frame: the strip below the caption painted from the menu-line section
// and the form's top-level menu items composed over it in their normal, selected and disabled looks.

#include <gtest/gtest.h>

#include <climits>

#include "framework/Menus.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/window_skinning/acMDI.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSkinMenus.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/MDITestKit.h"
#include "skin/window_skinning/tests/MenuFrameSkin.h"

using namespace menuframe;

namespace {

// Prints skinned forms with menus into 32-bit bitmaps and judges the menu line by its pixels.
// SetUp builds the menu, provider and skin in that order and shows the form; Printed() forces a
// fresh frame image, ItemRect() asks the system where an item lies, and Count() measures how much
// of a colour is there. Some tests instead call an item's draw handler on a blank bitmap, after
// one print has built the frame image. The MDI tests maximize a real child window, then check its
// icon and buttons in the parent's line and send mouse messages to them.
class MenuLineFrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        F = OffScreenForm(bsSizeable, 260, 160);
        F->SetCaption(L"Menu line");
        Menu = new TMainMenu(F.get());
        for (const wchar_t* c : {L"&File", L"&Edit", L"&View"}) {
            auto* item = new TMenuItem(F.get());
            item->SetCaption(c);
            // A sub-item makes the top-level item open a pop-up, and gives the system pop-ups test
            // an item below the line to look at.
            auto* sub = new TMenuItem(F.get());
            sub->SetCaption(L"Sub");
            item->Add(sub);
            Menu->Items()->Add(item);
        }
        F->SetMenu(Menu);
        P = new TsSkinProvider(F.get());
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        F->HandleNeeded();
        // The pop-up choice reaches the manager before the skin is announced, so the form meets
        // the skin with the choice already made.
        Skin.M->SetSkinnedPopups(PopupsSkinned);
        AnnounceSkin(F.get(), Skin.M.get());
        F->SetVisible(true);
        H = F->Handle();
        // Puts the frame into its active look by message, without relying on the off-screen window
        // really getting the focus.
        SendMessageW(H, WM_NCACTIVATE, TRUE, 0);
    }
    void TearDown() override
    {
        // The form is hidden while its provider still handles its messages; the form itself is
        // freed later with the fixture's members.
        F->Hide();
        delete P;
    }
    std::unique_ptr<TBitmap> Printed()
    {
        // Marks the stored background as out of date. Without it a print could repeat an earlier
        // image after a test has changed, say, MenuLineSkin.
        P->FCommonData->BGChanged = true;
        RECT r{};
        GetWindowRect(H, &r);
        // The bitmap is as large as the whole window, borders included, so its pixel (0, 0) is the
        // window's top left corner and window coordinates index it directly.
        auto b = Bitmap32(r.right - r.left, r.bottom - r.top, 0xFF123456);
        SendMessageW(H, WM_PRINT, WPARAM(b->Canvas()->Handle()), PRF_NONCLIENT | PRF_CLIENT);
        GdiFlush();
        return b;
    }
    // The place of a top-level item in window coordinates, as the system's menu bar gives it.
    TRect ItemRect(int Index)
    {
        RECT w{}, r{};
        // GetMenuItemRect answers in screen coordinates, so the window's origin is taken off: with
        // the window at left 100, an item at 108 on the screen starts at pixel 8 of the bitmap.
        GetWindowRect(H, &w);
        EXPECT_TRUE(GetMenuItemRect(H, GetMenu(H), UINT(Index), &r));
        return TRect(r.left - w.left, r.top - w.top, r.right - w.left, r.bottom - w.top);
    }
    // How many pixels of R in B have the colour C.
    static int Count(TBitmap& B, const TRect& R, uint32_t C)
    {
        // The loops are clipped to the bitmap, so a rectangle partly outside reads no foreign
        // memory and one wholly outside counts 0.
        int n = 0;
        for (int y = std::max<LONG>(0, R.top); y < std::min<LONG>(B.Height(), R.bottom); ++y)
            for (int x = std::max<LONG>(0, R.left); x < std::min<LONG>(B.Width(), R.right); ++x)
                n += Rgb(Px(B, x, y)) == C;
        return n;
    }

    bool PopupsSkinned = true;
    // Declared before F, so that it is destroyed after it and the form never outlives its skin.
    TMenuFrameSkin Skin;
    std::unique_ptr<TForm> F;
    TMainMenu* Menu = nullptr;
    TsSkinProvider* P = nullptr;
    HWND H = nullptr;
};

TEST_F(MenuLineFrameTest, StripBelowTheCaptionAndItemsArePaintedFromTheSkin)
{
    ASSERT_TRUE(Menu->OwnerDraw()) << "the menu line is owner-drawn with the skin";
    auto b = Printed();
    // Border plus caption height is where the strip begins, counted from the top of the bitmap.
    const int f = WindowBorderWidth(H, nullptr, false), c = P->CaptionHeight(true);
    // One pixel less than the system's figure: with SM_CYMENU at 20, line is 19, the strip is
    // sampled 9 pixels below its top, and its bitmap is expected to be 20 high.
    const int line = GetSystemMetrics(SM_CYMENU) - 1;
    const TRect last = ItemRect(2);
    // This point tests the bare strip only if no item reaches it, which the check on last.right
    // further down makes sure of.
    EXPECT_EQ(Rgb(Px(*b, b->Width() - f - 4, f + c + line / 2)), LineColour)
        << "the strip right of the items";
    for (int i = 0; i < 3; ++i) {
        const TRect r = ItemRect(i);
        EXPECT_GE(r.top, f + c) << i << " below the caption";
        // More than half the area is asked for, not all of it, because the caption takes some
        // pixels. The caption is held to a low count, since the number of pure font pixels depends
        // on font and smoothing.
        EXPECT_GT(Count(*b, r, ItemColour), r.Width() * r.Height() / 2) << "item " << i << " normal";
        EXPECT_GT(Count(*b, r, ItemFont), 5) << "item " << i << " caption in the line's font colour";
        EXPECT_EQ(Count(*b, r, HotItemColour), 0) << i;
    }
    EXPECT_EQ(Rgb(Px(*b, P->OffsetX() + 5, P->OffsetY() + 5)), TFrameSkin::FormColour) << "client below";
    EXPECT_LT(last.right, b->Width() - f - 4);
    ASSERT_NE(MenuLineBitmap(P), nullptr);
    EXPECT_EQ(MenuLineBitmap(P)->Height(), line + 1);
}

class MenuLineWithSystemPopupsTest : public MenuLineFrameTest {
protected:
    // Set in the constructor because GoogleTest builds the fixture before it calls SetUp, which is
    // where the value is used; in the test body it would come too late.
    MenuLineWithSystemPopupsTest() { PopupsSkinned = false; }
};

TEST_F(MenuLineWithSystemPopupsTest, ItemsArePaintedOnTheStripAndTheirPopupsLeftToTheSystem)
{
    auto b = Printed();
    for (int i = 0; i < 3; ++i) {
        const TRect r = ItemRect(i);
        EXPECT_GT(Count(*b, r, ItemColour), r.Width() * r.Height() / 2) << "item " << i;
        EXPECT_GT(Count(*b, r, ItemFont), 5) << "item " << i << " caption";
    }
    // The menu is not owner-drawn here, yet the items above had the skin's colours, so their
    // painting does not depend on owner drawing.
    EXPECT_FALSE(Menu->OwnerDraw());
    TMenuItem* sub = Menu->Items()->Items(0)->Items(0);
    EXPECT_FALSE(sub->IsOwnerDraw()) << "a pop-up item stays the system's";
}

TEST_F(MenuLineFrameTest, ItemDrawnOnTheMenuBarShowsEachLook)
{
    Printed(); // the frame image and its menu-line strip
    const TRect r = ItemRect(1);
    TMenuItem* item = Menu->Items()->Items(1);
    // The handler is what the loop calls, so an item without one ends the test here.
    ASSERT_TRUE(item->OnAdvancedDrawItem);
    const struct {
        TOwnerDrawState State;
        bool Enabled;
        uint32_t Back, Font;
        const char* Look;
    } cases[] = {
        {0, true, ItemColour, ItemFont, "normal"},
        {odSelected, true, HotItemColour, HotItemFont, "selected"},
        {odHotLight, true, HotItemColour, HotItemFont, "hot"},
    };
    for (const auto& c : cases) {
        item->SetEnabled(c.Enabled);
        RECT w{};
        GetWindowRect(H, &w);
        // The system's menu bar hands the item its place in window coordinates.
        auto b = Bitmap32(w.right - w.left, w.bottom - w.top, 0xFF000000);
        // Calling the handler directly makes the look depend on the state passed in, with no mouse
        // or real menu tracking involved.
        THandlerEntry::Call(item->OnAdvancedDrawItem, item, b->Canvas(), r, c.State);
        GdiFlush();
        EXPECT_GT(Count(*b, r, c.Back), r.Width() * r.Height() / 2) << c.Look;
        EXPECT_GT(Count(*b, r, c.Font), 5) << c.Look;
        // The bitmap began black, so if the handler kept below r.top, the full-width area above
        // the item is still black and the count equals its whole area.
        EXPECT_EQ(Count(*b, TRect(0, 0, b->Width(), r.top), 0), b->Width() * r.top) << "nothing outside";
    }
    // A disabled item keeps the normal colours, washed with the strip behind it.
    item->SetEnabled(false);
    RECT w{};
    GetWindowRect(H, &w);
    auto b = Bitmap32(w.right - w.left, w.bottom - w.top, 0xFF000000);
    // The selected state is passed on purpose: being disabled has to win over it.
    THandlerEntry::Call(item->OnAdvancedDrawItem, item, b->Canvas(), r, odSelected);
    GdiFlush();
    EXPECT_EQ(Count(*b, r, HotItemColour), 0) << "a disabled item is never shown selected";
    EXPECT_EQ(Count(*b, r, ItemColour), 0) << "blended with the strip";
    const uint32_t px = Rgb(Px(*b, r.left + 1, r.top + 1));
    // The two counts of 0 would also hold for an untouched black bitmap; a pixel that is not black
    // shows that something was drawn.
    EXPECT_NE(px, 0u);
}

TEST_F(MenuLineFrameTest, StripTakesTheProvidersMenuLineSectionWhenTheSkinHasIt)
{
    // NOSUCHLINE is not in the skin, so the strip falls back to the usual line colour instead of
    // staying unpainted; OWNLINE must really change it.
    const struct {
        const wchar_t* Section;
        uint32_t Strip;
    } cases[] = {{L"", LineColour}, {L"OWNLINE", OwnLineColour}, {L"NOSUCHLINE", LineColour}};
    for (const auto& c : cases) {
        // The new name shows in the very next image because Printed() marks the background as
        // changed first.
        P->MenuLineSkin = c.Section;
        auto b = Printed();
        const int f = WindowBorderWidth(H, nullptr, false), top = f + P->CaptionHeight(true);
        const int line = GetSystemMetrics(SM_CYMENU) - 1;
        EXPECT_EQ(Rgb(Px(*b, b->Width() - f - 4, top + line / 2)), c.Strip)
            << "section '" << c.Section << "'";
        EXPECT_GT(Count(*b, ItemRect(0), ItemColour), 0) << "items still over the strip";
    }
}

TEST_F(MenuLineFrameTest, GlyphSitsAtTheItemsRightEndInARightToLeftMenu)
{
    TMenuItem* item = Menu->Items()->Items(1);
    // A solid 6 by 6 square in a colour of its own can be found again by searching the item for
    // that colour.
    item->Bitmap()->SetSize(6, 6);
    item->Bitmap()->Canvas()->Brush()->SetColor(TColor(ToTColor(GlyphColour)));
    item->Bitmap()->Canvas()->FillRect(TRect(0, 0, 6, 6));
    Printed();
    // Read once, after the glyph is set, and used for both directions, so both are measured
    // against the same place.
    const TRect r = ItemRect(1);
    // SysLocale is shared by the whole process, so the old value is kept and put back after the
    // loop for the tests that follow.
    const bool middleEast = SysLocale.MiddleEast;
    for (const bool rtl : {false, true}) {
        SysLocale.MiddleEast = rtl;
        Menu->SetBiDiMode(rtl ? bdRightToLeft : bdLeftToRight);
        RECT w{};
        GetWindowRect(H, &w);
        auto b = Bitmap32(w.right - w.left, w.bottom - w.top, 0xFF000000);
        THandlerEntry::Call(item->OnAdvancedDrawItem, item, b->Canvas(), r, 0);
        GdiFlush();
        // Start values no pixel can have: the first match replaces both, and right still at -1
        // means that no glyph pixel was found.
        int left = INT_MAX, right = -1;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                if (Rgb(Px(*b, x, y)) == GlyphColour) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, 0) << "glyph drawn, rtl " << rtl;
        // r.right is one past the last pixel. With r.right at 100 the gap is 97 to 99 and the
        // glyph covers 91 to 96, so its last pixel is r.right - 4; on the left, with r.left at 0,
        // it starts at 3.
        if (rtl)
            EXPECT_EQ(right, r.right - 4) << "3 pixels from the right";
        else
            EXPECT_EQ(left, r.left + 3) << "3 pixels from the left";
        // First and last pixel are both inside the glyph, so a width of 6 gives a difference of 5.
        EXPECT_EQ(right - left, 5);
    }
    SysLocale.MiddleEast = middleEast;
    Menu->SetBiDiMode(bdLeftToRight);
}

TEST(MenuLineMDI, MaximizedChildsIconLeadsTheParentsStripAndTheItemsKeepTheirPlaces)
{
    // Declared before the parent that uses it, so it is destroyed after it.
    TMenuFrameSkin skin;
    TMDIParent p(skin, 0, L"FRAMEFORM", 320, 240);
    auto* menu = new TMainMenu(p.Form.get());
    for (const wchar_t* c : {L"&File", L"&Window"}) {
        auto* item = new TMenuItem(p.Form.get());
        item->SetCaption(c);
        auto* sub = new TMenuItem(p.Form.get());
        sub->SetCaption(L"Sub");
        item->Add(sub);
        menu->Items()->Add(item);
    }
    p.Form->SetMenu(menu);
    p.Form->SetVisible(true);
    const HWND h = p.Form->Handle();
    SendMessageW(h, WM_NCACTIVATE, TRUE, 0);
    ASSERT_EQ(MDIParentProvider, p.Provider);
    const HWND child = p.AddChild(L"Child");
    // Sent to the MDI client, which really maximizes the child; Windows then adds the child's
    // window menu to the parent's bar and so shifts the positions of the parent's items.
    SendMessageW(p.Client, WM_MDIMAXIMIZE, WPARAM(child), 0);
    const HMENU bar = GetMenu(h);
    // The parent has two items of its own, so a count above 2 means something was added.
    ASSERT_GT(GetMenuItemCount(bar), 2) << "the system put the child's window menu into the bar";

    p.Provider->FCommonData->BGChanged = true;
    RECT w{};
    GetWindowRect(h, &w);
    auto b = Bitmap32(w.right - w.left, w.bottom - w.top, 0xFF123456);
    SendMessageW(h, WM_PRINT, WPARAM(b->Canvas()->Handle()), PRF_NONCLIENT | PRF_CLIENT);
    GdiFlush();
    const auto count = [&b](const TRect& R, uint32_t C) {
        int n = 0;
        for (int y = std::max<LONG>(0, R.top); y < std::min<LONG>(b->Height(), R.bottom); ++y)
            for (int x = std::max<LONG>(0, R.left); x < std::min<LONG>(b->Width(), R.right); ++x)
                n += Rgb(Px(*b, x, y)) == C;
        return n;
    };
    // The icon's square leaves one pixel free above and below: with SM_CYMENU at 20, line is 19
    // and size 17.
    const int line = GetSystemMetrics(SM_CYMENU) - 1, size = line - 2;
    const int x = WindowBorderWidth(h, nullptr, true) + 1,
              y = WindowBorderWidth(h, nullptr, false) + p.Provider->CaptionHeight(true) + 1;
    const TRect icon(x, y, x + size, y + size);
    // An icon has transparent parts, so only a quarter of the square has to differ from the strip:
    // of 17 * 17 = 289 pixels, fewer than 216 may have the line's colour.
    EXPECT_LT(count(icon, LineColour), size * size * 3 / 4) << "the child's icon at the strip's left end";
    for (int i = 0; i < 2; ++i) {
        TMenuItem* item = menu->Items()->Items(i);
        int at = -1;
        // The item is looked up by the pointer kept in its menu data, since its index in the
        // framework's menu no longer matches its position in the bar. If it is not found, at stays
        // -1 and the next assertion fails.
        for (int pos = 0; pos < GetMenuItemCount(bar) && at < 0; ++pos) {
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_DATA;
            if (GetMenuItemInfoW(bar, UINT(pos), TRUE, &info) && info.dwItemData == ULONG_PTR(item))
                at = pos;
        }
        // With the window menu in front, the first item sits at position 1 or later and the second
        // at 2 or later.
        ASSERT_GT(at, i) << "behind the child's window menu";
        RECT r{};
        ASSERT_TRUE(GetMenuItemRect(h, bar, UINT(at), &r));
        const TRect ir(r.left - w.left, r.top - w.top, r.right - w.left, r.bottom - w.top);
        EXPECT_GT(count(ir, ItemColour), ir.Width() * ir.Height() / 2) << "item " << i << " at its own place";
        // An item may begin one pixel before the end of the icon's square, but no further in.
        EXPECT_GE(ir.left, icon.right - 1) << i;
    }
    // The child is restored while the menu is still attached, so Windows can take its window menu
    // out of the same bar; only then is the menu detached.
    SendMessageW(p.Client, WM_MDIRESTORE, WPARAM(child), 0);
    p.Form->SetMenu(nullptr);
}

} // namespace

namespace {

// A skinned MDI parent with a menu, a real maximized child and a skinned child form made the active
// child, so the parent's menu line shows the child's buttons.
struct TMDIButtonsCase {
    // Order matters: Parent is built from Skin, and destruction runs backwards, so ChildForm and
    // Parent are gone before the skin.
    TMenuFrameSkin Skin;
    TMDIParent Parent{Skin, 0, L"FRAMEFORM", 320, 240};
    std::unique_ptr<TForm> ChildForm = OffScreenForm(bsSizeable);
    TsSkinProvider* ChildProvider = nullptr;
    HWND Child = nullptr, H = nullptr;

    TMDIButtonsCase()
    {
        auto* menu = new TMainMenu(Parent.Form.get());
        auto* item = new TMenuItem(Parent.Form.get());
        item->SetCaption(L"&File");
        auto* sub = new TMenuItem(Parent.Form.get());
        sub->SetCaption(L"Sub");
        item->Add(sub);
        menu->Items()->Add(item);
        Parent.Form->SetMenu(menu);
        Parent.Form->SetVisible(true);
        H = Parent.Form->Handle();
        SendMessageW(H, WM_NCACTIVATE, TRUE, 0);
        // The style is set before the handle is made, so the window is created as an MDI child's.
        ChildForm->SetFormStyle(fsMDIChild);
        ChildForm->HandleNeeded();
        ChildProvider = new TsSkinProvider(ChildForm.get());
        AnnounceSkin(ChildForm.get(), Skin.M.get());
        // Sent straight to the form, this makes its provider the active child's. The window that
        // is really maximized is the other one, Child, added next.
        SendMessageW(ChildForm->Handle(), WM_MDIACTIVATE, 0, 0);
        Child = Parent.AddChild(L"Child");
        Maximize();
    }
    ~TMDIButtonsCase()
    {
        // Runs before the members are destroyed, so ChildForm still exists while its provider is
        // deleted.
        delete ChildProvider;
        Parent.Form->SetMenu(nullptr);
    }
    void Maximize()
    {
        SendMessageW(Parent.Client, WM_MDIMAXIMIZE, WPARAM(Child), 0);
        // The image is dropped; the print brings the frame up to date with the maximized child
        // before a test reads the button rectangles.
        Printed();
    }
    std::unique_ptr<TBitmap> Printed()
    {
        Parent.Provider->FCommonData->BGChanged = true;
        RECT w{};
        GetWindowRect(H, &w);
        auto b = Bitmap32(w.right - w.left, w.bottom - w.top, 0xFF123456);
        SendMessageW(H, WM_PRINT, WPARAM(b->Canvas()->Handle()), PRF_NONCLIENT | PRF_CLIENT);
        GdiFlush();
        return b;
    }
    // Returns the live state by reference, so a test that keeps it sees what later messages
    // change.
    TacMenuLineState& State() { return MenuLineState(Parent.Provider); }
    // The middle of a button on the screen, as the mouse messages carry it.
    LPARAM ScreenCentre(const TsCaptionButton& B)
    {
        // Button rectangles are in window coordinates and hit tests take screen ones: with the
        // window at left 100 and a button from 270 to 290, x is 100 + 280 = 380.
        RECT w{};
        GetWindowRect(H, &w);
        return MAKELPARAM(w.left + (B.Rect.left + B.Rect.right) / 2,
                          w.top + (B.Rect.top + B.Rect.bottom) / 2);
    }
    uint32_t Look(TBitmap& B, const TsCaptionButton& Button)
    {
        // One pixel, halfway across and two below the top edge, stands for the whole button.
        return Rgb(Px(B, (Button.Rect.left + Button.Rect.right) / 2, Button.Rect.top + 2));
    }
};

} // namespace

TEST(MenuLineMDI, MaximizedChildsButtonsShowAtTheLinesRightEndInEachLook)
{
    TMDIButtonsCase c;
    ASSERT_TRUE(IsZoomed(c.Child));
    ASSERT_TRUE(ShowsMDIButtons(c.Parent.Provider));
    auto b = c.Printed();
    TacMenuLineState& s = c.State();
    const int border = WindowBorderWidth(c.H, nullptr, false);
    const int w = MDIButtonWidth(c.Skin.M.get(), s.MDIClose.ImageIndex);
    // The buttons are chained from the right with one pixel between them. With a 300 pixel window,
    // a border of 8 and a width of 20, close covers 271 to 291, the middle button ends at 270 and
    // the left one at 249.
    EXPECT_EQ(s.MDIClose.Rect.right, b->Width() - border - 1);
    EXPECT_EQ(s.MDIMax.Rect.right, s.MDIClose.Rect.left - 1);
    EXPECT_EQ(s.MDIMin.Rect.right, s.MDIMax.Rect.left - 1);
    EXPECT_EQ(s.MDIClose.Rect.Width(), w);
    const int lineTop = border + c.Parent.Provider->CaptionHeight(true);
    EXPECT_GE(s.MDIClose.Rect.top, lineTop) << "on the menu line, below the caption";
    EXPECT_LE(s.MDIClose.Rect.bottom, lineTop + GetSystemMetrics(SM_CYMENU));
    // The second argument of Look picks the state: 0 normal here, and further down 1 hot, 2
    // pressed and 3 inactive.
    EXPECT_EQ(c.Look(*b, s.MDIClose), TFrameSkin::Look(TFrameSkin::CloseBase, 0));
    EXPECT_EQ(c.Look(*b, s.MDIMax), TFrameSkin::Look(TFrameSkin::MaxBase, 0));
    EXPECT_EQ(c.Look(*b, s.MDIMin), TFrameSkin::Look(TFrameSkin::MinBase, 0));

    // Hover: the hit code of each button, its hot look, and back when the mouse moves on.
    const struct {
        TsCaptionButton* Button;
        int Code;
        uint32_t Base;
    } buttons[] = {{&s.MDIClose, HTMDICLOSE, TFrameSkin::CloseBase},
                   {&s.MDIMax, HTMDIRESTORE, TFrameSkin::MaxBase},
                   {&s.MDIMin, HTMDIMIN, TFrameSkin::MinBase}};
    for (const auto& t : buttons) {
        // The hit test does more than answer: it also makes the button hot, which the next print
        // shows.
        EXPECT_EQ(SendMessageW(c.H, WM_NCHITTEST, 0, c.ScreenCentre(*t.Button)), t.Code);
        EXPECT_EQ(c.Look(*c.Printed(), *t.Button), TFrameSkin::Look(t.Base, 1)) << t.Code;
    }
    RECT wr{};
    GetWindowRect(c.H, &wr);
    // A point in the caption, 3 pixels below the border. Leaving the buttons this way must clear
    // MDIHot and return the last hot one to its normal look.
    EXPECT_EQ(SendMessageW(c.H, WM_NCHITTEST, 0, MAKELPARAM(wr.left + 40, wr.top + border + 3)), HTCAPTION);
    EXPECT_EQ(s.MDIHot, 0);
    EXPECT_EQ(c.Look(*c.Printed(), s.MDIMin), TFrameSkin::Look(TFrameSkin::MinBase, 0));

    // Pressed, and the inactive parent's look.
    SendMessageW(c.H, WM_NCLBUTTONDOWN, HTMDIMIN, c.ScreenCentre(s.MDIMin));
    EXPECT_EQ(c.Look(*c.Printed(), s.MDIMin), TFrameSkin::Look(TFrameSkin::MinBase, 2));
    EXPECT_EQ(GetCapture(), c.H) << "the press holds the mouse";
    // While the mouse is captured the release comes as the client message, not the non-client one.
    SendMessageW(c.H, WM_LBUTTONUP, 0, MAKELPARAM(5, 5)); // released away from it: nothing runs
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_TRUE(IsZoomed(c.Child));
    // Set directly, so only the inactive look changes and no activation message disturbs the
    // child.
    c.Parent.Provider->FormActive = false;
    b = c.Printed();
    EXPECT_EQ(c.Look(*b, s.MDIClose), TFrameSkin::Look(TFrameSkin::CloseBase, 3));
    EXPECT_EQ(c.Look(*b, s.MDIMin), TFrameSkin::Look(TFrameSkin::MinBase, 3));
}

TEST(MenuLineMDI, ClickOnAnMDIButtonSendsTheMaximizedChildItsCommand)
{
    TMDIButtonsCase c;
    TacMenuLineState& s = c.State();
    // Close comes last because it destroys the child, which the other two cases leave to be
    // maximized again.
    const struct {
        int Code;
        TsCaptionButton* Button;
    } cases[] = {{HTMDIRESTORE, &s.MDIMax}, {HTMDIMIN, &s.MDIMin}, {HTMDICLOSE, &s.MDIClose}};
    for (const auto& t : cases) {
        // The case before has restored or minimized the child, so it is maximized anew; this also
        // prints the line again before the button's place is read.
        c.Maximize();
        ASSERT_TRUE(IsZoomed(c.Child)) << t.Code;
        const LPARAM at = c.ScreenCentre(*t.Button);
        // The pointer is placed over the button before the press, in the order a real mouse would
        // send it.
        ASSERT_EQ(SendMessageW(c.H, WM_NCHITTEST, 0, at), t.Code);
        SendMessageW(c.H, WM_NCLBUTTONDOWN, WPARAM(t.Code), at);
        // The press only notes which button is held; the child's state is checked after the
        // release.
        EXPECT_EQ(s.MDIPressed, t.Code);
        SendMessageW(c.H, WM_NCLBUTTONUP, WPARAM(t.Code), at);
        EXPECT_EQ(s.MDIPressed, 0);
        EXPECT_EQ(GetCapture(), nullptr);
        if (t.Code == HTMDICLOSE) {
            EXPECT_FALSE(IsWindow(c.Child));
        } else {
            EXPECT_FALSE(IsZoomed(c.Child)) << t.Code;
            // A restored child is neither zoomed nor iconic and a minimized one is iconic, so one
            // comparison covers both codes.
            EXPECT_EQ(IsIconic(c.Child) != FALSE, t.Code == HTMDIMIN);
        }
        EXPECT_FALSE(ShowsMDIButtons(c.Parent.Provider)) << "the buttons go with the maximized child";
    }
}
