// Tests of the extended-border window around a skinned form: its geometry under a skin with wide borders
// and a shadow, the window it makes, its region with the client hole, and where and when it is shown.

#include <gtest/gtest.h>

#include "framework/Forms.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"

namespace {

// Builds a TacBorderForm around an off-screen sizeable form and compares its geometry, region,
// placement and hit codes with values from the skin and from the real windows. The fixture sets
// the skin's sizes first, then makes the form and its provider, announces the skin, shows the form
// and only then creates the border form. Most tests call UpdateExBordersPos, which paints the
// form's image and places the border window, and then read that window's rectangle or region or
// send it input. Several set bits in the provider's FormState by hand to stand for a state the
// form would be in.
constexpr int ExBorder = 6, ExTitle = 30;

class BorderFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Skin.M->SkinData->ExBorderWidth = ExBorder;
        Skin.M->SkinData->ExTitleHeight = ExTitle;
        // Four margins rather than a rectangle: 5 left, 4 top, 7 right and 9 bottom.
        Skin.M->FormShadowSize = TRect(5, 4, 7, 9);
        F = OffScreenForm(bsSizeable, 220, 140);
        P = new TsSkinProvider(F.get());
        // Named before the skin is announced, so the announcement already finds the form's
        // section.
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        F->HandleNeeded();
        AnnounceSkin(F.get(), Skin.M.get());
        F->SetVisible(true);
        H = F->Handle();
        B = std::make_unique<TacBorderForm>(P);
        // Measured without a border form, so this is the width of the form's own frame; the
        // expected offsets are built from it.
        Frame = WindowBorderWidth(H, nullptr, false);
        Caption = P->CaptionHeight(false);
    }
    void TearDown() override
    {
        // The border form works through the provider, so it goes first. The form itself outlives
        // both.
        B.reset();
        F->Hide();
        delete P;
    }
    static RECT WindowRect(HWND W)
    {
        RECT r{};
        GetWindowRect(W, &r);
        return r;
    }

    // Declared first and so destroyed last, after the form that was painted with it.
    TFrameSkin Skin;
    std::unique_ptr<TForm> F;
    TsSkinProvider* P = nullptr;
    std::unique_ptr<TacBorderForm> B;
    HWND H = nullptr;
    int Frame = 0, Caption = 0;
};

TEST_F(BorderFormTest, GeometryFollowsTheSkinsWideBordersAndShadow)
{
    // With a frame or caption of 0 the sums below would hold even if the code left them out.
    ASSERT_GT(Frame, 0);
    ASSERT_GT(Caption, 0);
    EXPECT_EQ(SkinExBorderWidth(B.get()), ExBorder);
    EXPECT_EQ(SkinExTitleHeight(B.get()), ExTitle);
    EXPECT_EQ(B->ShadowSize(), TRect(5, 4, 7, 9));
    // How far the border window reaches out past the form's left edge: with a frame of 4, say, 6 +
    // 5 - 4 = 7.
    EXPECT_EQ(B->OffsetX(), ExBorder + 5 - Frame);
    // The wide title takes the place of frame and caption: with a frame of 4 and a caption of 20
    // this gives 4 + 30 - 4 - 20 = 10.
    EXPECT_EQ(B->OffsetY(), 4 + ExTitle - Frame - Caption);
    // Measured on the form, not on the frameless border window.
    EXPECT_EQ(BorderFormCaptionOffset(B.get()), ExTitle - Caption - Frame);
    EXPECT_EQ(BorderFormExtraWidth(B.get()), ExBorder - Frame);
    EXPECT_EQ(WindowBorderWidth(H, B.get(), true), ExBorder);
    EXPECT_EQ(WindowBorderHeight(H, B.get(), false), 0);
    // Without a border form nothing is added.
    EXPECT_EQ(SkinExBorderWidth(nullptr), 0);
    EXPECT_EQ(SkinExTitleHeight(nullptr), 0);
    EXPECT_EQ(BorderFormCaptionOffset(nullptr), 0);
    EXPECT_EQ(BorderFormExtraWidth(nullptr), 0);
}

TEST_F(BorderFormTest, WindowIsAHiddenLayeredToolWindowOwnedByTheForm)
{
    ASSERT_NE(B->AForm, nullptr);
    const HWND w = B->AForm->Handle();
    // The whole style word is compared, so a further extended style would fail too. Together these
    // keep the window from being activated by clicks and off the taskbar, and let it blend with
    // what lies below.
    EXPECT_EQ(GetWindowLongW(w, GWL_EXSTYLE), LONG(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW));
    // Windows keeps an owned window above its owner and hides it when the owner is minimised.
    EXPECT_EQ(GetWindow(w, GW_OWNER), H);
    EXPECT_EQ(B->AForm->Tag, -98);
    EXPECT_FALSE(IsWindowVisible(w));
    EXPECT_EQ(B->sp, P);
    // The same pointer as the provider's, not a copy, so both see one cache and one set of flags.
    EXPECT_EQ(B->SkinData, P->FCommonData);
}

TEST_F(BorderFormTest, RegionLeavesAHoleForTheClientArea)
{
    // The hole is the client itself: inside the form window by its frame and caption.
    const int w = 300, h = 250, ox = B->OffsetX() + Frame, oy = B->OffsetY() + Frame + Caption;
    RECT cr{};
    // A client rectangle starts at 0, 0, so right and bottom are its size and the last pixel lies
    // one before them.
    GetClientRect(H, &cr);
    const HRGN rgn = B->MakeRgn(w, h);
    ASSERT_NE(rgn, nullptr);
    const struct {
        int X, Y;
        bool In;
    } cases[] = {
        {0, 0, true},                                   // shadow corner
        {ox - 1, oy, true},                             // frame left of the client
        {ox, oy, false},                                // client's first pixel
        {ox + cr.right - 1, oy + cr.bottom - 1, false}, // client's last pixel
        {ox + cr.right, oy + cr.bottom, true},          // frame past the client
        {w - 1, h - 1, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PtInRegion(rgn, c.X, c.Y) != 0, c.In) << c.X << "," << c.Y;
    // The region was never handed to a window, so the test still owns it.
    DeleteObject(rgn);

    // While a snapshot is shown the whole window shows: no region.
    P->FormState = 0x200;
    EXPECT_EQ(B->MakeRgn(w, h), nullptr);
    // Cleared so that teardown hides the form in its ordinary state.
    P->FormState = 0;
}

TEST_F(BorderFormTest, UpdateShowsTheWindowImageAroundTheForm)
{
    // Marks the image as out of date; the update has to paint it and clear the mark, as checked
    // below.
    P->FCommonData->BGChanged = true;
    B->UpdateExBordersPos(true, 255);
    TBitmap* cache = P->FCommonData->FCacheBmp;
    ASSERT_NE(cache, nullptr) << "the frame was painted for the border window";
    EXPECT_FALSE(P->FCommonData->BGChanged);
    const HWND w = B->AForm->Handle();
    EXPECT_TRUE(IsWindowVisible(w));
    // This flag holds off further updates while it is set, so it has to be off again when the call
    // returns.
    EXPECT_FALSE(B->ExBorderShowing);
    const RECT fr = WindowRect(H), br = WindowRect(w);
    EXPECT_EQ(br.left, fr.left - B->OffsetX());
    EXPECT_EQ(br.top, fr.top - B->OffsetY());
    // The border window takes its size from the painted image, shadow included.
    EXPECT_EQ(br.right - br.left, cache->Width());
    EXPECT_EQ(br.bottom - br.top, cache->Height());
    // GetWindowRgn copies into a region that already exists, so an empty one is made first.
    const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(w, rgn), ERROR);
    EXPECT_FALSE(PtInRegion(rgn, B->OffsetX() + Frame + 1, B->OffsetY() + Frame + Caption + 1)) << "the client shows through";
    DeleteObject(rgn);

    // Moving the form brings the border along.
    SetWindowPos(H, nullptr, fr.left + 13, fr.top + 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    // No redraw is asked for, yet the window must still follow the form.
    B->UpdateExBordersPos(false, 255);
    EXPECT_EQ(WindowRect(w).left, fr.left + 13 - B->OffsetX());
    EXPECT_EQ(WindowRect(w).top, fr.top + 7 - B->OffsetY());
}

TEST_F(BorderFormTest, ShownWithNoBlendTheFormKeepsItsVisibility)
{
    // A blend of 0 shows the border window fully transparent, and the form must not be hidden on
    // the way.
    B->UpdateExBordersPos(true, 0);
    EXPECT_TRUE(IsWindowVisible(B->AForm->Handle()));
    EXPECT_TRUE(GetWindowLongW(H, GWL_STYLE) & WS_VISIBLE);
}

TEST_F(BorderFormTest, HiddenFormDropsItsWindowUnlessItIsInATransition)
{
    // Shown once first, so that there is a visible border window to keep or drop.
    B->UpdateExBordersPos(true, 255);
    F->Hide();
    P->FormState = 0x4;
    // Cleared so that the last check can tell that dropping the window sets it again.
    P->FCommonData->BGChanged = false;
    B->UpdateExBordersPos(true, 255);
    EXPECT_NE(B->AForm, nullptr) << "a form in a transition keeps its border";
    P->FormState = 0;
    B->UpdateExBordersPos(true, 255);
    // AForm can become null during an update, so code that uses it afterwards has to look first.
    EXPECT_EQ(B->AForm, nullptr);
    EXPECT_TRUE(P->FCommonData->BGChanged);
}

TEST_F(BorderFormTest, NothingHappensWhileAnUpdateRunsOrTheFormPrints)
{
    // Set by hand to play an update already under way; the nested call must leave without showing
    // anything.
    B->ExBorderShowing = true;
    B->UpdateExBordersPos(true, 255);
    EXPECT_FALSE(IsWindowVisible(B->AForm->Handle()));
    // Switched off again, so that the second half depends on the print DC alone.
    B->ExBorderShowing = false;
    // The screen's DC serves just as a value that is not null, which marks the form as printing.
    P->FCommonData->PrintDC = GetDC(nullptr);
    B->UpdateExBordersPos(true, 255);
    ReleaseDC(nullptr, P->FCommonData->PrintDC);
    P->FCommonData->PrintDC = nullptr;
    EXPECT_FALSE(IsWindowVisible(B->AForm->Handle()));
}

TEST_F(BorderFormTest, HitCodesSizeFromTheFrameAndLetTheShadowThrough)
{
    B->UpdateExBordersPos(true, 255);
    // The form's own image lays its buttons out at its own corner: out of the way of the sizing corners.
    for (TsCaptionButton* b : {&P->ButtonClose, &P->ButtonMax, &P->ButtonMin, &P->ButtonHelp})
        b->Rect = TRect(-1, -1, -1, -1);
    const HWND w = B->AForm->Handle();
    const RECT r = WindowRect(w);
    const int bw = r.right - r.left, bh = r.bottom - r.top;
    const TRect sh = B->ShadowSize();
    // Points count from the border window's corner. With the shadow of 5, 4, 7 and 9 the first one
    // is 6, 6, two pixels below the visible top, where sizing is answered; ten pixels below that
    // top, at y 14, it is the caption. A code of -1 means that the point over the client gets no
    // answer.
    const struct {
        int X, Y, Code;
    } cases[] = {
        {sh.left + 1, sh.top + 2, HTTOPLEFT},
        {bw / 2, sh.top + 2, HTTOP},
        {bw - sh.right - 1, sh.top + 4, HTTOPRIGHT},
        {sh.left, bh / 2, HTLEFT},
        {bw - sh.right, bh / 2, HTRIGHT},
        {sh.left + 1, bh - sh.bottom, HTBOTTOMLEFT},
        {bw / 2, bh - sh.bottom - 1, HTBOTTOM},
        {bw - sh.right, bh - sh.bottom, HTBOTTOMRIGHT},
        {bw / 2, sh.top + 10, HTCAPTION},
        {bw / 2, bh / 2, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(B->Ex_WMNCHitTest(TPoint(r.left + c.X, r.top + c.Y)), c.Code) << c.X << "," << c.Y;

    // The shadow's bounds are inclusive; a mouse move comes in window coordinates, the rest on the screen.
    EXPECT_TRUE(B->MouseAboveTheShadow(WM_MOUSEMOVE, TPoint(sh.left - 1, sh.top)));
    // The left margin is 5, so x 4 is still shadow and x 5 is already border.
    EXPECT_FALSE(B->MouseAboveTheShadow(WM_MOUSEMOVE, TPoint(sh.left, sh.top)));
    // On the far sides bw - 7 and bh - 9 still count as border; one row further down, bh - 8, is
    // shadow.
    EXPECT_FALSE(B->MouseAboveTheShadow(WM_MOUSEMOVE, TPoint(bw - sh.right, bh - sh.bottom)));
    EXPECT_TRUE(B->MouseAboveTheShadow(WM_MOUSEMOVE, TPoint(bw - sh.right, bh - sh.bottom + 1)));
    EXPECT_TRUE(B->MouseAboveTheShadow(WM_NCMOUSEMOVE, TPoint(r.left + 1, r.top + 1)));
    EXPECT_FALSE(B->MouseAboveTheShadow(WM_NCMOUSEMOVE, TPoint(r.left + sh.left, r.top + sh.top)));

    // The window itself: transparent over the shadow, a border that takes non-client input elsewhere.
    EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(r.left + 1, r.top + 1)), HTTRANSPARENT);
    // The form stands near -3000, so the packed 16-bit coordinates have to be read back as signed
    // numbers.
    EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(r.left + sh.left + 1, r.top + bh / 2)), HTBORDER);
    EXPECT_EQ(SendMessageW(w, WM_MOUSEACTIVATE, WPARAM(w), 0), MA_NOACTIVATE);

    // A disabled form answers nothing.
    EnableWindow(H, FALSE);
    // The same point answered HTTOPLEFT while the form was enabled.
    EXPECT_EQ(B->Ex_WMNCHitTest(TPoint(r.left + sh.left + 1, r.top + sh.top + 2)), -1);
    EnableWindow(H, TRUE);
}

TEST_F(BorderFormTest, CaptionButtonsAreHitWhereTheImageLaysThemOut)
{
    TsTitleButton* enabled = P->TitleButtons->Add();
    TsTitleButton* disabled = P->TitleButtons->Add();
    disabled->Enabled = false;
    // The buttons were added after the border form was made; painting anew is what gives them
    // their rectangles.
    P->FCommonData->BGChanged = true;
    B->UpdateExBordersPos(true, 255);
    const RECT r = WindowRect(B->AForm->Handle());
    // The rectangles count from the image's corner, which is the border window's corner, so the
    // middle of each is shifted to the screen by that alone.
    const auto hit = [&](const TRect& R) {
        return B->Ex_WMNCHitTest(TPoint(r.left + (R.left + R.right) / 2, r.top + (R.top + R.bottom) / 2));
    };
    // An empty rectangle would put the test point somewhere other than on a button.
    ASSERT_GT(P->ButtonClose.Rect.Width(), 0);
    EXPECT_EQ(hit(P->ButtonClose.Rect), HTCLOSE);
    EXPECT_EQ(hit(P->ButtonMax.Rect), HTMAXBUTTON);
    EXPECT_EQ(hit(P->ButtonMin.Rect), HTMINBUTTON);
    EXPECT_EQ(hit(enabled->BtnData.Rect), 1000);
    EXPECT_EQ(hit(disabled->BtnData.Rect), HTCAPTION) << "a disabled title button is part of the caption";
}

TEST_F(BorderFormTest, DoubleClickOnASideBorderSpansTheWorkAreaAndASecondPutsItBack)
{
    MONITORINFO mi{};
    // GetMonitorInfoW fails unless the size is filled in first.
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(H, MONITOR_DEFAULTTONEAREST), &mi);
    // Taken before the first double click; the second one on each side has to bring these bounds
    // back.
    const RECT wa = mi.rcWork, before = WindowRect(H);
    const int extra = BorderFormExtraWidth(B.get()), offset = BorderFormCaptionOffset(B.get());
    const TRect sh = B->ShadowSize();
    // Updates the border for where the form now stands, clears the button rectangles that painting
    // may have laid out again, and clicks in the middle of the side or bottom border. A failed
    // ASSERT_EQ leaves just this lambda, and the test goes on.
    const auto dblclk = [&](int Code) {
        B->UpdateExBordersPos(true, 255);
        for (TsCaptionButton* b : {&P->ButtonClose, &P->ButtonMax, &P->ButtonMin, &P->ButtonHelp})
            b->Rect = TRect(-1, -1, -1, -1);
        const HWND w = B->AForm->Handle();
        const RECT r = WindowRect(w);
        const POINT pt = Code == HTLEFT ? POINT{r.left + sh.left + 1, (r.top + r.bottom) / 2}
                                        : POINT{(r.left + r.right) / 2, r.bottom - sh.bottom - 1};
        ASSERT_EQ(B->Ex_WMNCHitTest(TPoint(pt.x, pt.y)), Code);
        SendMessageW(w, WM_NCLBUTTONDBLCLK, WPARAM(Code), MAKELPARAM(pt.x, pt.y));
    };
    dblclk(HTLEFT);
    RECT now = WindowRect(H);
    // The wide border reaches out past the form by extra, so the form stays that far inside and
    // the visible border meets the work area's edge. With extra 2 and a work area from 0 to 1920,
    // the form starts at 2 and is 1916 wide.
    EXPECT_EQ(now.left, wa.left + extra);
    EXPECT_EQ(now.right - now.left, wa.right - wa.left - 2 * extra);
    EXPECT_EQ(now.top, before.top);
    // The bit is on while the form spans the width, and the next double click clears it as it
    // restores the bounds.
    EXPECT_TRUE(P->FormState & 0x4000);
    dblclk(HTLEFT);
    now = WindowRect(H);
    EXPECT_EQ(now.left, before.left);
    EXPECT_EQ(now.right, before.right);
    EXPECT_FALSE(P->FormState & 0x4000);

    dblclk(HTBOTTOM);
    now = WindowRect(H);
    // The wide title reaches out further than the sides do, so the top uses the caption offset and
    // the bottom uses extra.
    EXPECT_EQ(now.top, wa.top + offset);
    EXPECT_EQ(now.bottom - now.top, wa.bottom - wa.top - offset - extra);
    EXPECT_EQ(now.left, before.left);
    dblclk(HTBOTTOM);
    now = WindowRect(H);
    EXPECT_EQ(now.top, before.top);
    EXPECT_EQ(now.bottom, before.bottom);
    // The bit that goes with spanning the height, off again once the old bounds are back.
    EXPECT_FALSE(P->FormState & 0x2000);
}

TEST_F(BorderFormTest, IconIsTheSystemMenuAndPressesOnTheShadowCutAHoleThere)
{
    B->UpdateExBordersPos(true, 255);
    const HWND w = B->AForm->Handle();
    const RECT r = WindowRect(w);
    // Counted from the image's corner like the buttons, so the window's position is added before
    // the hit test.
    const TRect icon = TitleIconRect(P);
    ASSERT_GT(icon.Width(), 0);
    EXPECT_EQ(B->Ex_WMNCHitTest(
                  TPoint(r.left + (icon.left + icon.right) / 2, r.top + (icon.top + icon.bottom) / 2)),
              HTSYSMENU);

    // Client mouse messages carry window coordinates like a mouse move does.
    EXPECT_TRUE(B->MouseAboveTheShadow(WM_LBUTTONDOWN, TPoint(1, 1)));
    EXPECT_FALSE(B->MouseAboveTheShadow(WM_LBUTTONDOWN, TPoint(B->ShadowSize().left, B->ShadowSize().top)));

    // Which window lies below is not asked of an off-screen point here: Wine finds none outside the
    // virtual screen. What the press leaves on the border window is checked.
    SendMessageW(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    // The mark for a mouse message in progress has to be off again once the press is handled.
    EXPECT_FALSE(B->acInMouseMsg);
    const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(w, rgn), ERROR);
    EXPECT_FALSE(PtInRegion(rgn, 1, 1)) << "a hole is cut at the point";
    // The next pixel to the right is still in the region, so the cut does not spread beyond the
    // point on that side.
    EXPECT_TRUE(PtInRegion(rgn, 2, 1));
    DeleteObject(rgn);
}

TEST_F(BorderFormTest, DuringASkinChangeTheWholeFormShowsWithoutAHole)
{
    // Set directly to stand for a skin change in progress.
    P->FormState = 0x1000;
    B->UpdateExBordersPos(false, 255);
    const HWND w = B->AForm->Handle();
    EXPECT_TRUE(IsWindowVisible(w)) << "redrawn though no redraw was asked";
    const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn returns ERROR for a window without a region, so here that is the wanted answer,
    // unlike in the tests above.
    EXPECT_EQ(GetWindowRgn(w, rgn), ERROR) << "no region: the client part shows too";
    DeleteObject(rgn);
    P->FormState = 0;
}

} // namespace
