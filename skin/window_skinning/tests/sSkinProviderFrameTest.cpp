// Tests of the skinned frame of a form with a normal border: the frame metrics, the window image the form
// prints with its non-client area (caption, borders, icon, text and caption buttons in each look), the hit
// codes of its parts and what a press and release on a caption button do.

#include <gtest/gtest.h>

#include "framework/Exceptions.h"
#include "framework/Forms.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"

namespace {

// Has a real form print itself, frame included, into a bitmap and compares single pixels with the
// plain colours of a test skin, then sends it the mouse messages a user would cause and checks
// button states, hit codes and window positions. Printed images, button rectangles and icon
// rectangles share window coordinates, with the origin at the window's corner; Screen turns them
// into what hit tests and non-client messages carry. A change that is not redrawn by itself is
// brought into the next print by setting BGChanged. Tests without the fixture cover the plain
// metrics and the title button objects.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The frame drawn as this program has it: without glowing, so the buttons change look at once.
        Skin.M->SetAllowGlowing(false);
        F = OffScreenForm(bsSizeable, 220, 140);
        F->SetCaption(L"Skinned frame");
        P = new TsSkinProvider(F.get());
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        F->HandleNeeded();
        AnnounceSkin(F.get(), Skin.M.get());
        // Shown without taking the activation: other test processes on the display come and go.
        F->SetVisible(true);
        H = F->Handle();
        // Wine may tell a window shown without activation that it is inactive: the tests set the look.
        SendMessageW(H, WM_NCACTIVATE, TRUE, 0);
    }
    // The provider is deleted after the form is hidden and before F destroys the form.
    void TearDown() override
    {
        F->Hide();
        delete P;
    }
    // The whole window as the form prints it.
    std::unique_ptr<TBitmap> Printed()
    {
        RECT r{};
        GetWindowRect(H, &r);
        // Filled with a colour unlike those the tests expect, so a pixel that still has it was not
        // printed at all.
        auto b = Bitmap32(r.right - r.left, r.bottom - r.top, 0xFF123456);
        SendMessageW(H, WM_PRINT, WPARAM(b->Canvas()->Handle()), PRF_NONCLIENT | PRF_CLIENT);
        // GDI may hold drawing calls back; they must be carried out before the bitmap's memory is
        // read.
        GdiFlush();
        return b;
    }
    // Drops the alpha byte, which ordinary GDI drawing does not keep up.
    uint32_t At(TBitmap& B, TPoint Pt) { return Rgb(Px(B, Pt.x, Pt.y)); }
    static TPoint Centre(const TRect& R) { return TPoint((R.left + R.right) / 2, (R.top + R.bottom) / 2); }
    // A point of the window in screen coordinates, as the mouse messages carry it.
    LPARAM Screen(TPoint Pt)
    {
        RECT r{};
        GetWindowRect(H, &r);
        // Each coordinate is packed into 16 bits, and negative off-screen positions survive
        // because the receiver reads them as signed.
        return MAKELPARAM(r.left + Pt.x, r.top + Pt.y);
    }
    // More than a question: the hit test also makes the button under the point hot, or cools the
    // one that was left.
    int HitCode(TPoint Pt) { return int(SendMessageW(H, WM_NCHITTEST, 0, Screen(Pt))); }

    TFrameSkin Skin;
    std::unique_ptr<TForm> F;
    TsSkinProvider* P = nullptr;
    HWND H = nullptr;
};

TEST(FrameMetrics, IconSizeFollowsTheCaptionHeight)
{
    // Pairs around each limit: up to 8 the size is 1, from 9 to 16 it is 8, and from 17 on it is
    // 16. At the negative end -100 still gives 1, while -101 gives 16.
    const struct {
        int Height, Size;
    } cases[] = {{-100, 1}, {0, 1}, {8, 1}, {9, 8}, {16, 8}, {17, 16}, {40, 16}, {-101, 16}};
    for (const auto& c : cases)
        EXPECT_EQ(IconSizeForHeight(c.Height), c.Size) << c.Height;
}

TEST(FrameMetrics, BorderAndCaptionOfEachBorderStyle)
{
    TFormSkin skin;
    // The same Frame value is expected for width and height. A tool window takes the thin frame
    // and the small caption.
    const struct {
        TFormBorderStyle Border;
        int Frame, Caption;
    } cases[] = {
        {bsNone, 0, 0},
        {bsSingle, GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYCAPTION)},
        {bsSizeable, GetSystemMetrics(SM_CXFRAME), GetSystemMetrics(SM_CYCAPTION)},
        {bsToolWindow, GetSystemMetrics(SM_CXDLGFRAME), GetSystemMetrics(SM_CYSMCAPTION)},
    };
    for (const auto& c : cases) {
        auto f = OffScreenForm(c.Border);
        auto* p = new TsSkinProvider(f.get());
        f->HandleNeeded();
        EXPECT_EQ(WindowBorderWidth(f->Handle(), nullptr, true), c.Frame) << int(c.Border);
        EXPECT_EQ(WindowBorderHeight(f->Handle(), nullptr, true), c.Frame) << int(c.Border);
        EXPECT_EQ(p->CaptionHeight(true), c.Caption) << int(c.Border);
        EXPECT_EQ(IsFramedForm(p), c.Border != bsNone);
        // The provider goes first; its form is destroyed at the end of this pass.
        delete p;
    }
}

TEST_F(FrameTest, WholeWindowShowsTheSkinnedCaptionBordersIconAndButtons)
{
    auto b = Printed();
    const int w = b->Width(), h = b->Height();
    const int f = WindowBorderWidth(H, nullptr, false), c = P->CaptionHeight(true);
    // The buttons are packed leftwards from the frame without gaps. In a window 220 wide with a
    // frame of 4, Close ends at 216, Max ends where Close starts, and Min where Max starts.
    EXPECT_EQ(P->ButtonClose.Rect.right, w - f) << "the close button ends at the frame";
    EXPECT_EQ(P->ButtonMax.Rect.right, P->ButtonClose.Rect.left);
    EXPECT_EQ(P->ButtonMin.Rect.right, P->ButtonMax.Rect.left);
    EXPECT_EQ(P->ButtonClose.Rect.Width(), TFrameSkin::ButtonW);
    EXPECT_EQ(At(*b, Centre(P->ButtonClose.Rect)), TFrameSkin::Look(TFrameSkin::CloseBase, 0));
    EXPECT_EQ(At(*b, Centre(P->ButtonMax.Rect)), TFrameSkin::Look(TFrameSkin::MaxBase, 0));
    EXPECT_EQ(At(*b, Centre(P->ButtonMin.Rect)), TFrameSkin::Look(TFrameSkin::MinBase, 0));
    // Three columns left of the buttons is bare title bar.
    EXPECT_EQ(At(*b, TPoint(P->ButtonMin.Rect.left - 3, f + 1)), TFrameSkin::TitleActive) << "title bar";
    EXPECT_EQ(At(*b, TPoint(0, h - 20)), 0x222222u) << "the form section's border";
    EXPECT_EQ(At(*b, TPoint(P->OffsetX() + 5, P->OffsetY() + 5)), TFrameSkin::FormColour) << "client";
    // The caption text is written in the title's active font colour, white, right of the icon.
    const TRect icon = TitleIconRect(P);
    // The shapes of letters and icon depend on fonts and system, so pixels are counted rather than
    // compared one by one.
    int white = 0, iconPixels = 0;
    for (int y = f; y < f + c; ++y) {
        for (int x = icon.right; x < P->ButtonMin.Rect.left; ++x)
            white += At(*b, TPoint(x, y)) == 0xFFFFFFu;
        // Within the icon's rectangle each pixel that is not the title's colour counts as part of
        // the icon.
        for (int x = icon.left; x < icon.right; ++x)
            iconPixels += y >= icon.top && y < icon.bottom && At(*b, TPoint(x, y)) != TFrameSkin::TitleActive;
    }
    EXPECT_GT(white, 10);
    EXPECT_GT(iconPixels, 10);
    // The system caption is higher than 16, so the icon has its full size.
    EXPECT_EQ(icon.Width(), 16);
}

TEST_F(FrameTest, FormsOwnPaintingAndItsGraphicChildrenLieOverTheSkinnedClient)
{
    F->OnPaint = [this](TObject*) {
        HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
        // In client coordinates; the checks below add OffsetX and OffsetY to get to the printed
        // window.
        RECT r{40, 10, 60, 30};
        FillRect(F->Canvas()->Handle(), &r, b);
        DeleteObject(b);
    };
    // A graphic child has no window of its own, so it appears only if the form paints it over the
    // skinned background.
    auto* swatch = new TSwatch(F.get());
    swatch->SetParent(F.get());
    swatch->SetBounds(10, 10, 20, 20);
    swatch->SetVisible(true);
    auto* hidden = new TSwatch(F.get());
    hidden->SetParent(F.get());
    hidden->SetBounds(80, 10, 20, 20);
    hidden->SetVisible(false);
    auto b = Printed();
    const int ox = P->OffsetX(), oy = P->OffsetY();
    // The points are the middles of the three rectangles, followed by one that nothing covers.
    EXPECT_EQ(At(*b, TPoint(ox + 15, oy + 15)), 0x0000FFu) << "the graphic child";
    EXPECT_EQ(At(*b, TPoint(ox + 50, oy + 20)), 0xFF0000u) << "the form's own painting";
    EXPECT_EQ(At(*b, TPoint(ox + 90, oy + 20)), TFrameSkin::FormColour) << "a hidden child is not painted";
    EXPECT_EQ(At(*b, TPoint(ox + 15, oy + 60)), TFrameSkin::FormColour) << "the skinned client elsewhere";
}

TEST_F(FrameTest, ButtonsShowHotPressedAndInactiveLooks)
{
    // Lays the buttons out beforehand. In the calls below, C++ does not fix whether the print or
    // the reading of the rectangle comes first, so the rectangles must already be right.
    Printed();
    // The second argument of Look is the state: 0 normal, 1 hot, 2 pressed, 3 inactive.
    P->SetHotButton(HTCLOSE);
    EXPECT_EQ(At(*Printed(), Centre(P->ButtonClose.Rect)), TFrameSkin::Look(TFrameSkin::CloseBase, 1));
    // One button is hot at a time: making Max hot puts Close back to normal.
    P->SetHotButton(HTMAXBUTTON);
    auto b = Printed();
    EXPECT_EQ(At(*b, Centre(P->ButtonClose.Rect)), TFrameSkin::Look(TFrameSkin::CloseBase, 0))
        << "hover left";
    EXPECT_EQ(At(*b, Centre(P->ButtonMax.Rect)), TFrameSkin::Look(TFrameSkin::MaxBase, 1));
    // The press takes the hot look away from Max as well.
    P->SetPressedButton(HTMINBUTTON);
    b = Printed();
    EXPECT_EQ(At(*b, Centre(P->ButtonMax.Rect)), TFrameSkin::Look(TFrameSkin::MaxBase, 0));
    EXPECT_EQ(At(*b, Centre(P->ButtonMin.Rect)), TFrameSkin::Look(TFrameSkin::MinBase, 2));
    P->SetHotButton(0);
    // The press was set directly, so no release will clear this flag. It is global and would carry
    // over into later tests.
    CaptionButtonPressed = false;
    SendMessageW(H, WM_NCACTIVATE, FALSE, 0);
    b = Printed();
    EXPECT_EQ(At(*b, Centre(P->ButtonClose.Rect)), TFrameSkin::Look(TFrameSkin::CloseBase, 3));
    EXPECT_EQ(At(*b, TPoint(P->ButtonMin.Rect.left - 3, 5)), TFrameSkin::TitleInactive);
    SendMessageW(H, WM_NCACTIVATE, TRUE, 0);
    EXPECT_EQ(At(*Printed(), TPoint(P->ButtonMin.Rect.left - 3, 5)), TFrameSkin::TitleActive);
}

TEST_F(FrameTest, HitCodesFollowTheSkinnedLayout)
{
    auto b = Printed();
    const int w = b->Width(), h = b->Height();
    const int f = WindowBorderWidth(H, nullptr, false);
    // The points touch the outermost pixels too. (0, 0) is cut away by the skin's region, but the
    // hit test works by position and still calls it the corner.
    const struct {
        TPoint Pt;
        int Code;
    } cases[] = {
        {Centre(P->ButtonClose.Rect), HTCLOSE},
        {Centre(P->ButtonMax.Rect), HTMAXBUTTON},
        {Centre(P->ButtonMin.Rect), HTMINBUTTON},
        {TPoint(w / 2, f + 2), HTCAPTION},
        {Centre(TitleIconRect(P)), HTSYSMENU},
        {TPoint(1, h / 2), HTLEFT},
        {TPoint(w - 2, h / 2), HTRIGHT},
        {TPoint(w / 2, h - 1), HTBOTTOM},
        {TPoint(w / 2, 0), HTTOP},
        {TPoint(0, 0), HTTOPLEFT},
        {TPoint(w - 1, h - 1), HTBOTTOMRIGHT},
        {TPoint(w / 2, h / 2), HTCLIENT},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HitCode(c.Pt), c.Code) << c.Pt.x << "," << c.Pt.y;
    HitCode(Centre(P->ButtonClose.Rect));
    EXPECT_EQ(P->CurrentHT, HTCLOSE) << "the button under the pointer is hot";
    // Moving on to the client must cool the button again.
    HitCode(TPoint(w / 2, h / 2));
    EXPECT_EQ(P->ButtonClose.State, 0);
}

TEST_F(FrameTest, CloseHiddenLeavesNoButtonToHit)
{
    F->SetBorderIcons(0);
    // The handle is fetched anew, because changing the border icons can recreate the window.
    H = F->Handle();
    P->FCommonData->BGChanged = true;
    Printed();
    EXPECT_EQ(VisibleSystemButtonCount(P), 0);
    // Twelve columns from the right is where the close button used to be; the place now belongs to
    // the caption.
    EXPECT_EQ(HitCode(TPoint(Printed()->Width() - 12, 10)), HTCAPTION);
}

TEST_F(FrameTest, PressReleasedAwayFromTheButtonIsClearedWithoutItsCommand)
{
    Printed();
    const TPoint close = Centre(P->ButtonClose.Rect);
    SendMessageW(H, WM_NCLBUTTONDOWN, HTCLOSE, Screen(close));
    EXPECT_EQ(P->ButtonClose.State, 2);
    EXPECT_TRUE(CaptionButtonPressed);
    EXPECT_EQ(GetCapture(), H) << "the release comes back wherever it happens";
    // With the capture held, the release is a client message. The point is far outside the button,
    // so the command must not run.
    SendMessageW(H, WM_LBUTTONUP, 0, MAKELPARAM(-500, -500));
    EXPECT_FALSE(CaptionButtonPressed);
    EXPECT_EQ(P->ButtonClose.State, 0);
    EXPECT_NE(GetCapture(), H);
    EXPECT_NE(At(*Printed(), close), TFrameSkin::Look(TFrameSkin::CloseBase, 2)) << "drawn released";
    EXPECT_TRUE(IsWindowVisible(H));

    // Nothing is pressed at this moment, so the message alone must not close the form.
    SendMessageW(H, WM_NCLBUTTONUP, HTCLOSE, Screen(close));
    EXPECT_TRUE(IsWindowVisible(H)) << "a release without a press does nothing";

    SendMessageW(H, WM_NCLBUTTONDOWN, HTCLOSE, Screen(close));
    // Released over the button as a non-client message: this route ends the press too. Closing
    // just hides the form, so H stays usable for TearDown.
    SendMessageW(H, WM_NCLBUTTONUP, HTCLOSE, Screen(close));
    EXPECT_FALSE(IsWindowVisible(H)) << "pressed and released on the close button: closed";
    EXPECT_FALSE(CaptionButtonPressed);
}

TEST_F(FrameTest, LosingTheCaptureEndsThePress)
{
    Printed();
    SendMessageW(H, WM_NCLBUTTONDOWN, HTMINBUTTON, Screen(Centre(P->ButtonMin.Rect)));
    ASSERT_EQ(P->ButtonMin.State, 2);
    // Windows tells the window about the lost capture before this call returns, so the effect can
    // be checked at once.
    ReleaseCapture();
    EXPECT_FALSE(CaptionButtonPressed);
    EXPECT_EQ(P->ButtonMin.State, 0);
    EXPECT_FALSE(IsIconic(H));
}

TEST_F(FrameTest, RightClickOnTheCaptionIsSwallowed)
{
    Printed();
    EXPECT_EQ(SendMessageW(H, WM_NCRBUTTONDOWN, HTCAPTION, Screen(TPoint(60, 8))), 0);
}

TEST_F(FrameTest, NonClientAreaOffKeepsTheSystemsFrame)
{
    P->SetDrawNonClientArea(false);
    auto b = Printed();
    // The fill colour survived, so the provider printed nothing over it.
    EXPECT_EQ(Px(*b, 0, 0), 0xFF123456u) << "the frame is the window's own: nothing printed there";
    const TPoint corner(b->Width() - 8, 8);
    // Some answer must still come for the place where the skinned close button would be, but the
    // provider does not track it, as the next check shows.
    EXPECT_NE(HitCode(corner), 0);
    EXPECT_EQ(P->CurrentHT, 0);
}

TEST_F(FrameTest, RegionFollowsTheSkinsCornersAfterResizing)
{
    const auto inRegion = [&](int X, int Y) {
        const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        const bool in = GetWindowRgn(H, rgn) != ERROR && PtInRegion(rgn, X, Y);
        DeleteObject(rgn);
        return in;
    };
    // The second width shows that the region is made anew: a region kept from 220 would leave out
    // the right part of a window 270 wide.
    for (int w : {220, 270}) {
        F->SetBounds(-3000, -3000, w, 140);
        // Forces the frame to be painted now, without waiting for the message loop.
        RedrawWindow(H, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        // One pixel is cut from each corner and its neighbours stay. The height is 140, so the
        // last row is 139; x = w is already outside the window.
        const struct {
            int X, Y;
            bool In;
        } cases[] = {{0, 0, false},      {1, 0, true},      {w - 1, 0, false},
                     {w - 2, 0, true},   {0, 139, false},   {w - 1, 139, false},
                     {w - 1, 138, true}, {w / 2, 70, true}, {w, 70, false}};
        for (const auto& c : cases)
            EXPECT_EQ(inRegion(c.X, c.Y), c.In) << w << ": " << c.X << "," << c.Y;
    }
    P->SetDrawNonClientArea(false);
    // A window without a region gives false for both points, whereas a region with cut corners
    // would give true for the second.
    EXPECT_FALSE(inRegion(0, 0) && inRegion(1, 0)) << "no region without the skinned frame";
}

TEST_F(FrameTest, TaskbarThumbnailsTakeTheFailurePathWithoutTheService)
{
    Printed();
    // Wine's window manager composes nothing: the system's own thumbnail stays.
    ASSERT_FALSE(DwmCompositionActive());
    EXPECT_FALSE(UpdateIconicThumbnail(H, P, 120, 80));
    EXPECT_FALSE(UpdateLivePreviewBitmap(H, P));
    EXPECT_EQ(P->FormState & 0x800u, 0u) << "the busy bit is cleared on the way out";
    // A width of zero is refused as well.
    EXPECT_FALSE(UpdateIconicThumbnail(H, P, 0, 80));
}

TEST_F(FrameTest, CoverFormShowsTheWindowsImageAndIsTheCallersToFree)
{
    Printed();
    RedrawWindow(H, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    // The caller owns the returned form and deletes it below; the window it pictures is not
    // affected.
    TForm* cover = MakeCoverForm(H);
    ASSERT_NE(cover, nullptr);
    RECT a{}, b{};
    GetWindowRect(H, &a);
    GetWindowRect(cover->Handle(), &b);
    EXPECT_TRUE(EqualRect(&a, &b));
    EXPECT_TRUE(GetWindowLongW(cover->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
    // The cover must not take the activation from the window it lies over.
    EXPECT_TRUE(GetWindowLongW(cover->Handle(), GWL_EXSTYLE) & WS_EX_NOACTIVATE);
    const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // GetWindowRgn gives ERROR for a window without a region, so this shows that the skin's cut
    // corners were carried over.
    EXPECT_NE(GetWindowRgn(cover->Handle(), rgn), ERROR) << "the window's region goes with it";
    DeleteObject(rgn);
    delete cover;
    EXPECT_TRUE(IsWindow(H));
}

TEST_F(FrameTest, TitleButtonsAreLaidOutHitAndHearTheirPressAndRelease)
{
    int downs = 0, ups = 0;
    TsTitleButton* first = P->TitleButtons->Add();
    // Counts a call only if the sender is this button.
    first->OnMouseDown = [&](TObject* S, TMouseButton, TShiftState, int, int) { downs += S == first; };
    first->OnMouseUp = [&](TObject* S, TMouseButton, TShiftState, int, int) { ups += S == first; };
    // Still visible at first, and hidden further down.
    TsTitleButton* hidden = P->TitleButtons->Add();
    TsTitleButton* disabled = P->TitleButtons->Add();
    disabled->Enabled = false;
    // The added buttons get their rectangles with the next drawing.
    P->FCommonData->BGChanged = true;
    auto b = Printed();
    // Title buttons continue leftwards from the system buttons after a gap of 8, with no gap
    // between one another.
    EXPECT_EQ(first->BtnData.Rect.right, P->ButtonMin.Rect.left - 8);
    EXPECT_EQ(hidden->BtnData.Rect.right, first->BtnData.Rect.left);
    EXPECT_EQ(At(*b, Centre(first->BtnData.Rect)), TFrameSkin::Look(TFrameSkin::TitleBase, 0));
    // The hit code of a title button is 1000 plus its index.
    EXPECT_EQ(HitCode(Centre(first->BtnData.Rect)), 1000);
    EXPECT_EQ(HitCode(Centre(hidden->BtnData.Rect)), 1001);
    // A disabled button still takes up its place in the row.
    EXPECT_EQ(HitCode(Centre(disabled->BtnData.Rect)), HTCAPTION) << "a disabled title button is not hit";

    // Copied before the change, since hiding the button overwrites its rectangle.
    const TRect place = hidden->BtnData.Rect;
    hidden->SetVisible(false);
    EXPECT_TRUE(EqualRect(&disabled->BtnData.Rect, &place)) << "hidden at once: the next one takes its place";
    // A left edge of -1 marks a button that has no place.
    EXPECT_EQ(hidden->BtnData.Rect.left, -1);

    first->Hint = L"Pin the window";
    P->SetHotButton(1000);
    ASSERT_NE(first->HintWnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(first->HintWnd->Handle())) << "hovered: its hint shows";
    P->SetHotButton(0);
    // The hint window is freed when the button is left, so its pointer must not be kept.
    EXPECT_EQ(first->HintWnd, nullptr) << "left: the hint goes";

    SendMessageW(H, WM_NCLBUTTONDOWN, 1000, Screen(Centre(first->BtnData.Rect)));
    EXPECT_EQ(downs, 1);
    EXPECT_EQ(first->BtnData.State, 2);
    EXPECT_EQ(At(*Printed(), Centre(first->BtnData.Rect)), TFrameSkin::Look(TFrameSkin::TitleBase, 2));
    SendMessageW(H, WM_LBUTTONUP, 0, MAKELPARAM(-500, -500));
    // Unlike the close button, whose command needs a release over it, a title button reports the
    // release even outside.
    EXPECT_EQ(ups, 1) << "the release is heard wherever it happens";
    EXPECT_EQ(first->BtnData.State, 0);
    EXPECT_FALSE(CaptionButtonPressed);
}

TEST_F(FrameTest, MovedNearAnEdgeOfTheWorkAreaSnapsToIt)
{
    P->ScreenSnap = true;
    // Brought from its off-screen place near the work area it will be snapped to.
    SetWindowPos(H, nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(H, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT& work = mi.rcWork;
    RECT r{};
    GetWindowRect(H, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    // Snaps from both sides: 4 short of the right edge and 6 past the bottom both end on the edge.
    // A distance of 30 or 40 is too far and stays as asked.
    const struct {
        int X, Y, ExpectX, ExpectY;
    } cases[] = {
        {work.left + 5, work.top + 7, work.left, work.top},
        {work.right - w - 4, work.bottom - h + 6, work.right - w, work.bottom - h},
        {work.left + 30, work.top + 40, work.left + 30, work.top + 40},
    };
    for (const auto& c : cases) {
        SetWindowPos(H, nullptr, c.X, c.Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        GetWindowRect(H, &r);
        EXPECT_EQ(r.left, c.ExpectX) << c.X;
        EXPECT_EQ(r.top, c.ExpectY) << c.Y;
    }
    P->ScreenSnap = false;
    // The first case again, with snapping off.
    SetWindowPos(H, nullptr, work.left + 5, work.top + 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(H, &r);
    EXPECT_EQ(r.left, work.left + 5) << "no snapping unless asked for";
    SetWindowPos(H, nullptr, -3000, -3000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST_F(FrameTest, OutlineDragMovesAndSizesWithinTheConstraints)
{
    P->ResizeMode = TsSkinProvider::rmBorder;
    F->Constraints.MinWidth = 180;
    RECT r0{};
    GetWindowRect(H, &r0);
    // The press carries screen coordinates, while moves and the release are client messages.
    const auto client = [&](POINT Screen) {
        ScreenToClient(H, &Screen);
        return MAKELPARAM(Screen.x, Screen.y);
    };
    // The press returns while the drag is still going on, so the moves can be sent from the same
    // thread. The release comes at the last move, or at the starting point when the list is empty.
    const auto drag = [&](int Code, POINT From, std::initializer_list<POINT> Moves) {
        SendMessageW(H, WM_NCLBUTTONDOWN, Code, MAKELPARAM(From.x, From.y));
        EXPECT_TRUE(BorderDragActive);
        for (POINT m : Moves)
            SendMessageW(H, WM_MOUSEMOVE, 0, client(m));
        const POINT end = Moves.size() ? *(Moves.end() - 1) : From;
        SendMessageW(H, WM_LBUTTONUP, 0, client(end));
        EXPECT_FALSE(BorderDragActive);
    };
    // The right edge is exclusive, so the last column of the window is one less.
    const POINT right{r0.right - 1, (r0.top + r0.bottom) / 2};
    drag(HTRIGHT, right, {});
    RECT r{};
    GetWindowRect(H, &r);
    EXPECT_TRUE(EqualRect(&r, &r0)) << "pressed and released without a move: unchanged";

    // Each move counts from the point of the press and not from the previous move: 10 and then 30
    // widen the window by 30, not 40.
    drag(HTRIGHT, right, {POINT{right.x + 10, right.y}, POINT{right.x + 30, right.y}});
    GetWindowRect(H, &r);
    EXPECT_EQ(r.right - r.left, (r0.right - r0.left) + 30);
    EXPECT_EQ(r.left, r0.left);

    const POINT now{r.right - 1, right.y};
    // From a width of 250, for example, this would leave 50; the minimum holds it at 180.
    drag(HTRIGHT, now, {POINT{now.x - 200, now.y}});
    GetWindowRect(H, &r);
    EXPECT_EQ(r.right - r.left, 180) << "never narrower than the minimum";
    EXPECT_EQ(r.left, r0.left) << "the opposite edge stays";

    const POINT caption{r.left + 60, r.top + 8};
    drag(HTCAPTION, caption, {POINT{caption.x + 15, caption.y + 25}});
    // The press was 60 columns and 8 rows into the window, and the window moves by the pointer's
    // distance from there.
    GetWindowRect(H, &r);
    EXPECT_EQ(r.left, r0.left + 15);
    EXPECT_EQ(r.top, r0.top + 25);
    EXPECT_EQ(r.right - r.left, 180) << "moved, not sized";
}

TEST_F(FrameTest, SizeGripIsDrawnAndHitInTheClientsCorner)
{
    auto b = Printed();
    const int cx = P->OffsetX() + 100, cy = P->OffsetY() + 50;
    RECT c{};
    GetClientRect(H, &c);
    const TPoint corner(P->OffsetX() + c.right - 3, P->OffsetY() + c.bottom - 3);
    // Without a grip the same corner is plain client, which makes the later answer meaningful.
    EXPECT_EQ(HitCode(corner), HTCLIENT) << "no grip unless asked for";
    P->GripMode = TsSkinProvider::gmRightBottom;
    // Needed for the drawing: the grip is part of the image, which has to be made again.
    P->FCommonData->BGChanged = true;
    b = Printed();
    EXPECT_EQ(At(*b, corner), TFrameSkin::Look(TFrameSkin::GripBase, 0));
    EXPECT_EQ(At(*b, TPoint(cx, cy)), TFrameSkin::FormColour);
    EXPECT_EQ(HitCode(corner), HTBOTTOMRIGHT);
    // One ButtonW further left the point is outside the grip.
    EXPECT_EQ(HitCode(TPoint(corner.x - TFrameSkin::ButtonW, corner.y)), HTCLIENT);
}

TEST(TitleButtonObjects, NamesAndAssignment)
{
    TsTitleButtons buttons(nullptr);
    TsTitleButton* a = buttons.Add();
    // A button without a name is shown under its class name.
    EXPECT_EQ(a->DisplayName(), L"TsTitleButton");
    a->SetName(L"Pin");
    a->Hint = L"Keep on top";
    a->SetVisible(false);
    TsTitleButton* b = buttons.Add();
    a->AssignTo(b);
    EXPECT_EQ(b->Name(), L"Pin");
    EXPECT_EQ(b->Hint, L"Keep on top");
    EXPECT_TRUE(b->Visible()) << "visibility is not copied";
    TacAddedTitle title(nullptr);
    // Only another title button can take the values. A different class and a null target both
    // throw.
    EXPECT_THROW(a->AssignTo(&title), EConvertError);
    EXPECT_THROW(a->AssignTo(nullptr), EConvertError);
    // clNone stands for the colour of the title itself, as the caption test below shows.
    EXPECT_EQ(title.Font()->Color(), clNone);
}

TEST_F(FrameTest, AddedTitleAndOwnIconShowInTheCaption)
{
    // Prints the window anew on each call and counts exact matches between the icon and the system
    // buttons.
    const auto textPixels = [&](uint32_t Colour) {
        auto b = Printed();
        int n = 0;
        const int f = WindowBorderWidth(H, nullptr, false);
        for (int y = f; y < f + P->CaptionHeight(true); ++y)
            for (int x = TitleIconRect(P).right; x < P->ButtonMin.Rect.left; ++x)
                n += At(*b, TPoint(x, y)) == Colour;
        return n;
    };
    // The main caption is white too, so its own pixels are counted first and the added text must
    // exceed them.
    const int mainOnly = textPixels(0xFFFFFF);
    P->AddedTitle->SetText(L"- added");
    EXPECT_GT(textPixels(0xFFFFFF), mainOnly + 5) << "clNone takes the title's white";
    // TColor has red in its lowest byte, so this is 0xFF0000 in the printed image.
    P->AddedTitle->Font()->SetColor(TColor(0x0000FF)); // red
    P->AddedTitle->SetText(L"- added too");
    EXPECT_GT(textPixels(0xFF0000), 5);
    SendMessageW(H, WM_NCACTIVATE, FALSE, 0);
    EXPECT_EQ(textPixels(0xFF0000), 0) << "inactive: mixed with the title's colour";
    // The inactive text has about half the red: 0x80 instead of 0xFF.
    EXPECT_GT(textPixels(0x800000), 5);

    auto glyph = Bitmap32(10, 10, 0xFF00FF00);
    glyph->SetPixelFormat(pf24bit);
    P->TitleIcon.SetGlyph(glyph.get());
    // The given size replaces the usual 16.
    P->TitleIcon.Width = P->TitleIcon.Height = 10;
    P->FCommonData->BGChanged = true;
    const TRect icon = TitleIconRect(P);
    EXPECT_EQ(icon.Width(), 10);
    EXPECT_EQ(At(*Printed(), Centre(icon)), 0x00FF00u);
}

TEST_F(FrameTest, TitleButtonHintsShowAtTheCursorOwnedByTheApplicationWithoutTakingTheActivation)
{
    TsTitleButton* t = P->TitleButtons->Add();
    P->FCommonData->BGChanged = true;
    Printed();
    // A short hint fades in where the system lets tooltips fade; a long one is shown at once. Both end up
    // the same.
    for (const String& hint : {String(L"Pin the window"), String(120, L'x')}) {
        // The hint is set before the button becomes hot, because that is when its window is made.
        t->Hint = hint;
        const HWND active = GetActiveWindow();
        // Tests on the same display move the shared cursor: the hint stands by the cursor as it was when the
        // hint was placed, which is where it was before or after the call.
        POINT before{};
        GetCursorPos(&before);
        P->SetHotButton(1000);
        ASSERT_NE(t->HintWnd, nullptr);
        const HWND h = t->HintWnd->Handle();
        EXPECT_TRUE(IsWindowVisible(h));
        EXPECT_TRUE(GetWindowLongW(h, GWL_EXSTYLE) & WS_EX_TOPMOST);
        // Owned by the application's window and not by the form.
        EXPECT_EQ(GetWindow(h, GW_OWNER), Application->Handle());
        EXPECT_EQ(GetActiveWindow(), active);
        POINT after{};
        GetCursorPos(&after);
        RECT r{};
        GetWindowRect(h, &r);
        auto expectedLeft = [&](POINT c) {
            MONITORINFO mi{};
            mi.cbSize = sizeof(mi);
            GetMonitorInfoW(MonitorFromPoint(c, MONITOR_DEFAULTTONEAREST), &mi);
            // Eight columns right of the cursor, but pulled back so that the hint ends within the
            // work area. With the cursor at 1900, a work area ending at 1920 and a hint 100 wide,
            // it is the smaller of 1908 and 1820.
            return std::min<LONG>(c.x + 8, mi.rcWork.right - (r.right - r.left));
        };
        EXPECT_TRUE(r.left == expectedLeft(after) || r.left == expectedLeft(before))
            << r.left << " for the cursor at " << before.x << " then " << after.x;
        MONITORINFO mi{};
        mi.cbSize = sizeof(mi);
        GetMonitorInfoW(MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST), &mi);
        EXPECT_LE(r.bottom, mi.rcWork.bottom);
        // Leaving the button frees the hint, so the next pass starts without one.
        P->SetHotButton(0);
        EXPECT_EQ(t->HintWnd, nullptr);
    }
}

} // namespace
