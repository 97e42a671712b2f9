// Tests of a framed form's extended border as its provider makes it under a skin with wide borders and a
// shadow: the window image with shadow, caption and client hole, and the border window following the form
// through moves, sizes, hiding, activation, skin changes and the end of skinning.

#include <gtest/gtest.h>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinProps.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/ExtendedBorderSkin.h"

namespace {

// Drives a real sizeable window under a skin with an extended border and checks what the provider
// makes of it through window rectangles, window regions and single pixels of the provider's image.
// The fixture attaches the provider, announces the skin and shows the form, in that order; the
// tests then send messages to the form or to its border window and look at the result. Three
// coordinate systems meet here: the image, whose origin is the outer corner of the shadow, the
// form's window, and the screen. The hide-animation tests switch the animation off again before
// TearDown hides the form.
class ProviderBorderForm : public ::testing::Test {
protected:
    void SetUp() override
    {
        // With glowing off the buttons take their new look at once, so a pixel can be compared
        // right after the message that changed it.
        Skin.M->SetAllowGlowing(false);
        ASSERT_TRUE(Skin.M->ExtendedBorders());
        F = OffScreenForm(bsSizeable, 220, 140);
        F->SetCaption(L"Extended");
        P = new TsSkinProvider(F.get());
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        F->HandleNeeded();
        AnnounceSkin(F.get(), Skin.M.get());
        F->SetVisible(true);
        H = F->Handle();
        // Fixes the active look whatever activation the window got when it was shown; the tests
        // compare with the active shade and title colours.
        SendMessageW(H, WM_NCACTIVATE, TRUE, 0);
        // Both are read last because they need the window. Frame + Caption is the distance from
        // the window's top to its client, which the region checks rely on.
        Frame = WindowBorderWidth(H, nullptr, false);
        Caption = P->CaptionHeight(false);
    }
    // The form is hidden while its provider is still attached. Deleting a null P does nothing, so
    // a test may delete the provider itself if it then clears P.
    void TearDown() override
    {
        F->Hide();
        delete P;
    }
    static RECT WindowRect(HWND W)
    {
        RECT r{};
        GetWindowRect(W, &r);
        return r;
    }
    // Null in two cases: there is no BorderForm at all, or it exists without a window, as while
    // the form is hidden. The handle can change when the window is made anew, so the tests ask
    // again instead of keeping it.
    HWND Border() { return P->BorderForm && P->BorderForm->AForm ? P->BorderForm->AForm->Handle() : nullptr; }
    // Takes image coordinates, so (0, 0) is a shadow pixel and not the form's corner. The value
    // keeps its alpha byte; comparisons that do not care about alpha wrap it in Rgb.
    uint32_t Cache(int X, int Y) { return Px(*P->FCommonData->FCacheBmp, X, Y); }
    // The border window lies where the form's image starts and is as large as the image.
    void ExpectBorderAroundTheForm()
    {
        const HWND b = Border();
        // A fatal assertion leaves just this helper; the calling test goes on after it.
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(IsWindowVisible(b));
        const RECT fr = WindowRect(H), br = WindowRect(b);
        // BorderForm's offsets lead from the image's corner to the corner of the form's window,
        // while the provider's own OffsetX and OffsetY lead further, to the client.
        EXPECT_EQ(br.left, fr.left - P->BorderForm->OffsetX());
        EXPECT_EQ(br.top, fr.top - P->BorderForm->OffsetY());
        TBitmap* cache = P->FCommonData->FCacheBmp;
        ASSERT_NE(cache, nullptr);
        // What the skin's border adds on a side beyond the system frame it replaces. With a Frame
        // of 4 and an ExBorder of 6 it is 2, so a form 220 wide gets an image of 220 + 5 + 7 + 4 =
        // 236.
        const int extra = TExtendedSkin::ExBorder - Frame;
        EXPECT_EQ(cache->Width(), fr.right - fr.left + 5 + 7 + 2 * extra);
        // The top differs from the other sides: the skin's title replaces the system frame and
        // caption together, so it adds ExTitle - Caption - Frame. The bottom adds the plain extra,
        // and the shadow adds 4 above and 9 below.
        EXPECT_EQ(cache->Height(),
                  fr.bottom - fr.top + extra + (TExtendedSkin::ExTitle - Caption - Frame) + 4 + 9);
        EXPECT_EQ(br.right - br.left, cache->Width());
        EXPECT_EQ(br.bottom - br.top, cache->Height());
    }
    // Takes window coordinates. A window without a region also gives false, so a test that means
    // "no region" has to compare GetWindowRgn with ERROR itself.
    static bool InRegion(HWND W, int X, int Y)
    {
        // GetWindowRgn copies into a region that must already exist, and the copy stays the
        // caller's to delete.
        const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        const bool in = GetWindowRgn(W, rgn) != ERROR && PtInRegion(rgn, X, Y);
        DeleteObject(rgn);
        return in;
    }

    // Declared before F, so it is destroyed after it: the form goes while its skin still exists.
    TExtendedSkin Skin;
    std::unique_ptr<TForm> F;
    // Not held by a smart pointer: TearDown deletes it before F destroys the form.
    TsSkinProvider* P = nullptr;
    HWND H = nullptr;
    int Frame = 0, Caption = 0;
};

TEST_F(ProviderBorderForm, ShownFormShowsShadowCaptionAndAClientHoleInItsBorderWindow)
{
    ASSERT_NE(P->BorderForm, nullptr);
    // Left, top, right and bottom. The bare 5, 4, 7 and 9 in the pixel positions of these tests
    // are these shadow widths.
    EXPECT_EQ(P->ShadowSize(), TRect(5, 4, 7, 9));
    // Windows keeps an owned window above its owner in the Z order.
    EXPECT_EQ(GetWindow(Border(), GW_OWNER), H);
    ExpectBorderAroundTheForm();
    TBitmap* cache = P->FCommonData->FCacheBmp;
    const int w = cache->Width(), h = cache->Height(), ox = P->OffsetX(), oy = P->OffsetY();
    // 6 + 5 = 11: the client starts after the left shadow and the skin's border, whatever the
    // system frame measures.
    EXPECT_EQ(ox, TExtendedSkin::ExBorder + 5);
    EXPECT_EQ(oy, TExtendedSkin::ExTitle + 4);
    // The shadow all round, the frame opaque inside it.
    EXPECT_EQ(Cache(0, 0), TExtendedSkin::ActiveShade);
    EXPECT_EQ(Cache(w - 1, h - 1), TExtendedSkin::ActiveShade);
    // Column 2 lies within the five shadow columns at the left; column 5 is the first one of the
    // frame.
    EXPECT_EQ(Cache(2, h / 2), TExtendedSkin::ActiveShade);
    // The last frame row is h - 1 - 9 = h - 10, just above the nine shadow rows, so this is the
    // frame's bottom left corner.
    EXPECT_EQ(Cache(5, h - 10), TExtendedSkin::ActiveShade)
        << "the frame's key-coloured corner shows the shadow";
    EXPECT_EQ(Cache(5, h / 2), 0xFF222222u) << "the form section's border";
    // The caption over the wider title, the buttons at the right end of the image inside the shadow.
    EXPECT_EQ(Cache(P->ButtonMin.Rect.left - 3, 4 + 3), 0xFF000000u | TFrameSkin::TitleActive);
    // Button rectangles are in image coordinates with an exclusive right edge, so the button ends
    // 7 + 6 = 13 columns before the image does.
    EXPECT_EQ(P->ButtonClose.Rect.right, w - 7 - TExtendedSkin::ExBorder);
    EXPECT_EQ(Rgb(Cache(P->ButtonClose.Rect.left + 2, P->ButtonClose.Rect.top + 2)),
              TFrameSkin::Look(TFrameSkin::CloseBase, 0));
    EXPECT_EQ(Rgb(Cache(ox + 5, oy + 5)), TFrameSkin::FormColour) << "the client background";
    // The border window lets the form's client through; the form keeps only its client and menu.
    EXPECT_FALSE(InRegion(Border(), ox + 1, oy + 1));
    // Column 6 is past the shadow but left of the client, which starts at 11, so it must stay part
    // of the border window.
    EXPECT_TRUE(InRegion(Border(), 6, oy + 1));
    EXPECT_TRUE(InRegion(Border(), w / 2, 10));
    RECT c{};
    GetClientRect(H, &c);
    EXPECT_FALSE(InRegion(H, 100, 2)) << "the system caption is cut away";
    // The first point is just inside the client's top left corner. The next check goes one column
    // past the client's right edge into the system frame, which is cut away too.
    EXPECT_TRUE(InRegion(H, Frame + 1, Frame + Caption + 1));
    EXPECT_FALSE(InRegion(H, Frame + c.right + 1, Frame + Caption + 1));

    // Inactive: the inactive title and shadow.
    SendMessageW(H, WM_NCACTIVATE, FALSE, 0);
    // The image is read straight after the message: the change of activation alone must have
    // redrawn it.
    EXPECT_EQ(Cache(0, 0), TExtendedSkin::InactiveShade);
    EXPECT_EQ(Cache(P->ButtonMin.Rect.left - 3, 4 + 3), 0xFF000000u | TFrameSkin::TitleInactive);
    EXPECT_EQ(P->BorderForm->ShadowTemplate, Skin.M->ShdiTemplate.get());
}

TEST_F(ProviderBorderForm, BorderWindowFollowsMovesSizesHidingAndShowing)
{
    const RECT r0 = WindowRect(H);
    // The two distances differ, so mixing up the axes would show.
    SetWindowPos(H, nullptr, r0.left + 13, r0.top + 7, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ExpectBorderAroundTheForm();
    SetWindowPos(H, nullptr, 0, 0, 260, 190, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ExpectBorderAroundTheForm();
    // Checked with plain numbers as well, apart from the image: with a Frame of 4 this is 260 + 12
    // + 4 = 276.
    EXPECT_EQ(WindowRect(Border()).right - WindowRect(Border()).left, 260 + 12 + 2 * (6 - Frame));
    RECT c{};
    GetClientRect(H, &c);
    // The last client pixel at the new size. It lies beyond the former client, so a hole left at
    // the old size would not reach it.
    EXPECT_FALSE(InRegion(Border(), P->OffsetX() + c.right - 1, P->OffsetY() + c.bottom - 1))
        << "the hole follows the new client size";

    F->Hide();
    ASSERT_NE(P->BorderForm, nullptr);
    // Hiding gives up the window but keeps the BorderForm object; switching extended borders off,
    // in contrast, frees the object too.
    EXPECT_EQ(P->BorderForm->AForm, nullptr) << "a hidden form has no border window";
    F->SetVisible(true);
    ExpectBorderAroundTheForm();
}

TEST_F(ProviderBorderForm, SkinChangesRebuildTheBorderAndStoppingTheSkinFreesIt)
{
    // A skin with a smaller shadow: a smaller image.
    Skin.M->FormShadowSize = TRect(3, 3, 3, 3);
    // The announcement is what brings the changed shadow size to the form.
    AnnounceSkin(F.get(), Skin.M.get());
    EXPECT_EQ(P->ShadowSize(), TRect(3, 3, 3, 3));
    // Kept for the check after extended borders are switched off: the form's window keeps its size
    // while the image around it shrinks.
    const RECT fr = WindowRect(H);
    EXPECT_EQ(WindowRect(Border()).right - WindowRect(Border()).left,
              fr.right - fr.left + 6 + 2 * (6 - Frame));

    // Extended borders switched off: the border goes and the form shows its own skinned frame.
    Skin.M->SkinData->Active = false;
    // The setting is changed while the skin is marked inactive, and the form is told once it is
    // active again. The way back on keeps the same order.
    Skin.M->SetExtendedBorders(false);
    Skin.M->SkinData->Active = true;
    AnnounceSkin(F.get(), Skin.M.get());
    EXPECT_EQ(P->BorderForm, nullptr);
    EXPECT_EQ(P->ShadowSize(), TRect(0, 0, 0, 0));
    // This point was outside the region in the first test. InRegion needs a region to say true, so
    // the skinned frame must have set its own.
    EXPECT_TRUE(InRegion(H, 100, 2)) << "the caption belongs to the form again";
    // Without shadow or widened border the image is exactly as wide as the window.
    EXPECT_EQ(P->FCommonData->FCacheBmp->Width(), fr.right - fr.left);

    // Back on, then the skin removed: no border window, no region left on the form.
    Skin.M->SkinData->Active = false;
    Skin.M->SetExtendedBorders(true);
    Skin.M->SkinData->Active = true;
    AnnounceSkin(F.get(), Skin.M.get());
    ASSERT_NE(Border(), nullptr);
    // Taken before the skin goes, because Border() gives null afterwards and the old handle is
    // needed to see that the window was destroyed.
    const HWND b = Border();
    SendMessageW(H, SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(Skin.M.get()));
    EXPECT_EQ(P->BorderForm, nullptr);
    EXPECT_FALSE(IsWindow(b));
    const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    // A region left behind would go on cutting away the caption, which the system has to draw
    // again.
    EXPECT_EQ(GetWindowRgn(H, rgn), ERROR);
    DeleteObject(rgn);
}

TEST_F(ProviderBorderForm, BorderWindowGoesWithItsProvider)
{
    const HWND b = Border();
    ASSERT_NE(b, nullptr);
    // The form stays alive and visible here, so the provider has to detach from a working window.
    delete P;
    P = nullptr;
    EXPECT_FALSE(IsWindow(b));
    // Has no check of its own: the form must get through its size messages without reaching for
    // the deleted provider.
    SetWindowPos(H, nullptr, 0, 0, 200, 120, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

TEST_F(ProviderBorderForm, PressesOnTheBorderWindowReachTheFormsButtonsAndBorders)
{
    TsTitleButton* t = P->TitleButtons->Add();
    int ups = 0;
    t->OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int, int) { ++ups; };
    // The new button has no place until the image is drawn again. Marking the image stale and
    // updating the border window lays it out, which the width check below confirms.
    P->FCommonData->BGChanged = true;
    P->BorderForm->UpdateExBordersPos(true, 255);
    const HWND b = Border();
    const RECT br = WindowRect(b);
    const TRect tr = t->BtnData.Rect;
    ASSERT_GT(tr.Width(), 0);
    // The border window shows the image from its own corner, so an image point plus the window's
    // position is the screen point.
    const POINT at{br.left + (tr.left + tr.right) / 2, br.top + (tr.top + tr.bottom) / 2};
    // The border window answers with a general code. Which part was meant is worked out by the
    // form's provider from the screen point when the press arrives.
    EXPECT_EQ(SendMessageW(b, WM_NCHITTEST, 0, MAKELPARAM(at.x, at.y)), HTBORDER);
    SendMessageW(b, WM_NCLBUTTONDOWN, HTBORDER, MAKELPARAM(at.x, at.y));
    EXPECT_EQ(P->CurrentHT, 1000) << "the form's provider found the button under the press";
    EXPECT_EQ(t->BtnData.State, 2);
    // A release under capture comes as a client message with client coordinates, unlike the press,
    // which carries screen coordinates.
    POINT client = at;
    ScreenToClient(H, &client);
    SendMessageW(H, WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    EXPECT_EQ(ups, 1);
    EXPECT_FALSE(CaptionButtonPressed);

    // The provider's own hit test of a screen point reads the image where the border window shows it.
    EXPECT_EQ(P->HitTest(at.x, at.y), 1000);
    // One column past the left shadow, at half height; the next point is ten rows below the top
    // shadow, in the title.
    EXPECT_EQ(P->BorderForm->Ex_WMNCHitTest(TPoint(br.left + 5 + 1, (br.top + br.bottom) / 2)), HTLEFT);
    EXPECT_EQ(P->BorderForm->Ex_WMNCHitTest(TPoint(br.left + 40, br.top + 4 + 10)), HTCAPTION);
}

TEST_F(ProviderBorderForm, HidingWithTheHideAnimationShowsTheWholeFormInTheBorderWindow)
{
    auto& hide = Skin.M->AnimEffects()->FormHide;
    hide.Active = true;
    hide.Time = 100;
    const HWND b = Border();
    P->FormState = 0x100; // minimizing: the animation has its own picture
    EXPECT_EQ(SendMessageW(b, WM_SHOWWINDOW, FALSE, 0), 0);
    EXPECT_FALSE(P->BorderForm->ExBorderShowing);
    P->FormState = 0;
    // The same message with the minimizing bit cleared: now the border window has to take the
    // picture and stay visible.
    SendMessageW(b, WM_SHOWWINDOW, FALSE, 0);
    EXPECT_TRUE(P->FormState & 0x200);
    EXPECT_TRUE(P->BorderForm->ExBorderShowing) << "the snapshot stays while the animation runs";
    EXPECT_TRUE(IsWindowVisible(b));
    const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(b, rgn), ERROR) << "no hole: the client is in the picture";
    DeleteObject(rgn);
    // Compared with its alpha: in the snapshot the client is shown by the border window itself, so
    // it must be opaque.
    EXPECT_EQ(Cache(P->OffsetX() + 5, P->OffsetY() + 5), 0xFF000000u | TFrameSkin::FormColour);
    // No animation runs to its end here, so its state is cleared by hand before TearDown hides the
    // form.
    P->FormState = 0;
    P->BorderForm->ExBorderShowing = false;
    hide.Active = false;
}

TEST_F(ProviderBorderForm, DraggedBlendedTheBorderWindowSnapsToTheWorkAreaWithItsShadowOutside)
{
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(Border(), MONITOR_DEFAULTTONEAREST), &mi);
    const RECT wa = mi.rcWork, br = WindowRect(Border());
    const int w = br.right - br.left, h = br.bottom - br.top;
    P->ScreenSnap = true;
    // Sends just the question before a move; the handler changes x and y in place and the window
    // itself stays where it is.
    const auto changing = [&](int X, int Y) {
        WINDOWPOS wp{Border(), nullptr, X, Y, 0, 0, SWP_NOSIZE | SWP_NOZORDER};
        SendMessageW(Border(), WM_WINDOWPOSCHANGING, 0, LPARAM(&wp));
        return POINT{wp.x, wp.y};
    };
    // The frame meets the work area and the shadow hangs outside. With the work area starting at
    // 0, a window offered at -2 lands at -5, which puts the frame at 0. At the right and bottom
    // the overhang is 7 and 9.
    const struct {
        int X, Y, WantX, WantY;
    } cases[] = {
        {wa.left - 5 + 3, wa.top + 100, wa.left - 5, wa.top + 100},           // left edge, shadow outside
        {wa.left + 200, wa.top - 4 + 2, wa.left + 200, wa.top - 4},           // top edge
        {wa.right - w + 7 - 4, wa.top + 100, wa.right - w + 7, wa.top + 100}, // right edge
        {wa.left + 200, wa.bottom - h + 9 + 3, wa.left + 200, wa.bottom - h + 9},
        {wa.left + 200, wa.top + 100, wa.left + 200, wa.top + 100}, // away from every edge
    };
    P->FormState |= 0x80;
    for (const auto& c : cases) {
        const POINT p = changing(c.X, c.Y);
        EXPECT_EQ(p.x, c.WantX) << c.X << "," << c.Y;
        EXPECT_EQ(p.y, c.WantY) << c.X << "," << c.Y;
    }
    // ScreenSnap stays on, so this bit alone makes the difference.
    P->FormState &= ~0x80u;
    const POINT p = changing(cases[0].X, cases[0].Y);
    EXPECT_EQ(p.x, cases[0].X) << "no snapping unless the form is dragged blended";
}

TEST_F(ProviderBorderForm, StayOnTopFormKeepsItsBorderNextToIt)
{
    F->SetFormStyle(fsStayOnTop);
    // A second topmost form, shown later. Were the border window simply left on top, this form
    // could stand between it and its owner.
    TForm other(nullptr);
    other.SetBorderStyle(bsNone);
    other.SetBounds(-3000, -3000, 50, 50);
    other.SetFormStyle(fsStayOnTop);
    other.SetVisible(true);
    // Something put the border window on top, away from its form.
    SetWindowPos(Border(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    const HWND b = Border();
    // GW_HWNDNEXT gives the next window below; either order counts, as long as nothing lies
    // between.
    EXPECT_TRUE(GetWindow(b, GW_HWNDNEXT) == H || GetWindow(H, GW_HWNDNEXT) == b)
        << "the border window lies right next to the form";
    other.Hide();
}

TEST_F(ProviderBorderForm, ApplicationsHitTestComesFirstAndTheGripSizesTheCorner)
{
    const RECT br = WindowRect(Border());
    const auto hit = [&](TPoint Pt) {
        return P->BorderForm->Ex_WMNCHitTest(TPoint(br.left + Pt.x, br.top + Pt.y));
    };
    const TPoint caption(40, 4 + 10);
    POINT asked{};
    P->OnExtHitTest = [&](TMessage& M) {
        // The halves are read as signed 16-bit numbers. Without that, an off-screen coordinate
        // such as -3000 would come out as 62536.
        asked = POINT{short(LOWORD(M.LParam)), short(HIWORD(M.LParam))};
        M.Result = asked.x == br.left + caption.x ? HTHELP : 0;
    };
    EXPECT_EQ(hit(caption), HTHELP);
    EXPECT_EQ(asked.y, br.top + caption.y) << "asked with the screen point";
    EXPECT_EQ(hit(TPoint(caption.x + 1, caption.y)), HTCAPTION) << "a Result of 0 leaves it to the border";
    // The next checks need the border's own answer, without the handler.
    P->OnExtHitTest = nullptr;

    RECT c{};
    GetClientRect(H, &c);
    const TPoint corner(P->OffsetX() + c.right - 3, P->OffsetY() + c.bottom - 3);
    // -1 is the answer for a point over the client.
    EXPECT_EQ(hit(corner), -1) << "the client without a grip";
    P->GripMode = TsSkinProvider::gmRightBottom;
    EXPECT_EQ(hit(corner), HTBOTTOMRIGHT);
    // Moved left by ButtonW, the point is past the grip and counts as client again.
    EXPECT_EQ(hit(TPoint(corner.x - TFrameSkin::ButtonW, corner.y)), -1);
}

TEST_F(ProviderBorderForm, MaximizedTheFormIsMovedDownSoThatTheSkinsTitleFits)
{
    MINMAXINFO mmi{};
    // Only the question is sent; the form is not maximized.
    SendMessageW(H, WM_GETMINMAXINFO, 0, LPARAM(&mmi));
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(H, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT wa = mi.rcWork;
    // The skin's title is higher than the system's caption by more than 4: the excess is added on top.
    const int over = TExtendedSkin::ExTitle - Caption - 4;
    ASSERT_GT(over, 0);
    // The maximum position is relative to the monitor, so the monitor's origin is taken off. The
    // system frame hangs over the edge by Frame.
    EXPECT_EQ(mmi.ptMaxPosition.x, wa.left - mi.rcMonitor.left - Frame);
    // With a title of 30 and a caption of 20 the excess is 6: the top moves down by 6 and the
    // height below shrinks by 6, so the bottom edge stays in place.
    EXPECT_EQ(mmi.ptMaxPosition.y, wa.top - mi.rcMonitor.top - Frame + over);
    EXPECT_EQ(mmi.ptMaxSize.y, wa.bottom - wa.top + 2 * Frame - over);
    EXPECT_EQ(P->FSysExHeight, 0) << "not maximized";
}

TEST_F(ProviderBorderForm, MinimizingShrinksTheWholeBorderImageAndRestoringBringsTheBorderBack)
{
    Skin.M->AnimEffects()->Minimizing.Active = true;
    Skin.M->AnimEffects()->Minimizing.Time = 60;
    // Taken before minimizing, because the animation starts from this rectangle and then changes
    // the window.
    const RECT br = WindowRect(Border());
    SendMessageW(H, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    auto* t = dynamic_cast<TacMinTimer*>(P->FormTimer);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->RectFrom, TRect(br.left, br.top, br.right, br.bottom))
        << "from where the border window stood";
    EXPECT_EQ(t->SavedImage->Width(), br.right - br.left);
    EXPECT_EQ(Px(*t->SavedImage, P->OffsetX() + 5, P->OffsetY() + 5), 0xFF000000u | TFrameSkin::FormColour)
        << "the client in the picture";
    EXPECT_TRUE(Border() && IsWindowVisible(Border())) << "the border window itself shows the animation";
    const DWORD start = GetTickCount();
    // The animation advances through messages, so they are pumped here. The wait has no handles
    // and returns on input or after 10 ms, which keeps the loop from spinning.
    while (!t->Minimized && GetTickCount() - start < 5000) {
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    ASSERT_TRUE(t->Minimized);
    SendMessageW(H, WM_SYSCOMMAND, SC_RESTORE, 0);
    // Bit 0x400 is set until the restoring is over. The limit counts from the same start, so both
    // loops share 10 seconds.
    while ((P->FormState & 0x400u) && GetTickCount() - start < 10000) {
        Application->ProcessMessages();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    ASSERT_FALSE(P->FormState & 0x400u);
    ExpectBorderAroundTheForm();
}

TEST_F(ProviderBorderForm, SkinsOwnBorderImageDrawsTheFrameAndTheTitleGoesOverIt)
{
    // Border mode 1: the extended-border image is the frame; a plain colour here, to tell it apart.
    constexpr uint32_t ring = 0xFF8040C0u;
    const int i = Skin.AddImage(L"GLOBALINFO", L"EXBORDER", TRect(0, 0, 24, 24), 0);
    TsMaskData& ex = Skin.M->ma[size_t(i)];
    ex.WL = ex.WT = ex.WR = ex.WB = 9;
    Skin.M->ConstData.ExBorder = int16_t(i);
    Skin.M->SkinData->ExDrawMode = 1;
    Skin.M->ShdaTemplate = Bitmap32(24, 24, ring);
    AnnounceSkin(F.get(), Skin.M.get());
    // The replaced template belongs to the active look, so the form must be active for it to show.
    SendMessageW(H, WM_NCACTIVATE, TRUE, 0);
    TBitmap* cache = P->FCommonData->FCacheBmp;
    const int h = cache->Height(), ox = P->OffsetX(), oy = P->OffsetY();
    // The three points run from the outer corner over the frame to the last column before the
    // client, so the image covers shadow and frame alike.
    EXPECT_EQ(Cache(0, 0), ring) << "the image's corner";
    EXPECT_EQ(Cache(5 + 1, h / 2), ring) << "the frame from the image, not the section's border";
    EXPECT_EQ(Cache(ox - 1, h / 2), ring);
    EXPECT_EQ(Cache(P->ButtonMin.Rect.left - 3, 4 + 3), 0xFF000000u | TFrameSkin::TitleActive)
        << "the title over the image";
    EXPECT_EQ(Rgb(Cache(P->ButtonClose.Rect.left + 2, P->ButtonClose.Rect.top + 2)),
              TFrameSkin::Look(TFrameSkin::CloseBase, 0));
    EXPECT_EQ(Cache(ox + 5, oy + 5), 0xFF000000u | TFrameSkin::FormColour);
}

TEST_F(ProviderBorderForm, BorderWindowIsPlacedAgainOnSizingALayeredStyleChangeAndActivation)
{
    // The border window is put elsewhere; each message must bring it back around the form, or leave it.
    const auto moveAway = [&] {
        const RECT b = WindowRect(Border());
        SetWindowPos(Border(), nullptr, b.left + 40, b.top + 30, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    };
    // Comparing the left edges is enough, since moveAway shifts the window by 40 columns.
    const auto displaced = [&] {
        return WindowRect(Border()).left != WindowRect(H).left - P->BorderForm->OffsetX();
    };
    // The old and the new style. The messages are sent by hand, so the window's real styles do not
    // change.
    STYLESTRUCT layered{0, WS_EX_LAYERED}, other{0, WS_EX_TOOLWINDOW};
    // The message carries a pointer to this rectangle. It is the form's present one, so the border
    // belongs where the form stands.
    RECT sizing = WindowRect(H);
    const struct {
        UINT Msg;
        WPARAM WParam;
        LPARAM LParam;
        bool Placed;
        const char* Name;
    } cases[] = {
        {WM_SIZING, WMSZ_RIGHT, LPARAM(&sizing), true, "sizing"},
        {WM_STYLECHANGED, WPARAM(GWL_EXSTYLE), LPARAM(&layered), true, "became layered"},
        {WM_STYLECHANGED, WPARAM(GWL_EXSTYLE), LPARAM(&other), false, "another extended style"},
        {WM_STYLECHANGED, WPARAM(GWL_STYLE), LPARAM(&layered), false, "the plain style"},
        {WM_ACTIVATEAPP, TRUE, 0, true, "the application activated"},
        {WM_ACTIVATEAPP, FALSE, 0, true, "the application deactivated"},
    };
    for (const auto& c : cases) {
        moveAway();
        // Makes sure the window really was away; otherwise a case could pass without anything
        // having been placed.
        ASSERT_TRUE(displaced()) << c.Name;
        SendMessageW(H, c.Msg, c.WParam, c.LParam);
        EXPECT_EQ(!displaced(), c.Placed) << c.Name;
    }
    P->FormState = 0x100; // minimizing with the animation: the animation places the border itself
    moveAway();
    SendMessageW(H, WM_STYLECHANGED, WPARAM(GWL_EXSTYLE), LPARAM(&layered));
    EXPECT_TRUE(displaced());
    SendMessageW(H, WM_ACTIVATEAPP, TRUE, 0);
    EXPECT_TRUE(displaced());
    P->FormState = 0;
}

TEST_F(ProviderBorderForm, ClosingWithTheHideAnimationShowsTheFormWithItsControlsInTheBorderWindow)
{
    auto* panel = new TPanel(F.get());
    panel->SetParent(F.get());
    panel->SetBounds(10, 10, 60, 40);
    panel->SetBevelOuter(bvNone);
    panel->SetColor(TColor(0x0000FF)); // red
    // Pending painting is finished first, so the image is settled before it is compared.
    UpdateWindow(H);
    bool closed = false;
    F->OnCloseQuery = [&](TObject*, bool& CanClose) {
        closed = true;
        CanClose = false; // the snapshot is what is looked at, not the hiding
    };
    // Client point (30, 30), inside the panel, which covers 10 to 70 across and 10 to 50 down.
    const int px = P->OffsetX() + 30, py = P->OffsetY() + 30;
    SendMessageW(H, WM_CLOSE, 0, 0);
    ASSERT_TRUE(closed);
    EXPECT_EQ(Rgb(Cache(px, py)), TFrameSkin::FormColour) << "without the animation no picture is taken";
    EXPECT_FALSE(P->BorderForm->ExBorderShowing);

    auto& hide = Skin.M->AnimEffects()->FormHide;
    hide.Active = true;
    hide.Time = 100;
    SendMessageW(H, WM_CLOSE, 0, 0);
    // The picture stays although the close was refused. The panel's colour is written blue first,
    // so 0x0000FF there is 0xFF0000 in the image.
    EXPECT_EQ(Rgb(Cache(px, py)), 0xFF0000u) << "the panel is in the picture";
    EXPECT_TRUE(P->BorderForm->ExBorderShowing);
    EXPECT_FALSE(P->FCommonData->BGChanged) << "nothing paints a fresh frame over the picture";
    // This bit goes with actual hiding, which the refused close never reached.
    EXPECT_FALSE(P->FormState & 0x200);
    const HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_EQ(GetWindowRgn(Border(), rgn), ERROR) << "no hole: the client is in the border window's picture";
    DeleteObject(rgn);
    hide.Active = false;
    P->BorderForm->ExBorderShowing = false;
}

TEST_F(ProviderBorderForm, AllowExtBordersTakesTheBorderWindowAwayAndBringsItBack)
{
    // Takes effect at once, without a new announcement of the skin.
    P->SetAllowExtBorders(false);
    EXPECT_EQ(P->BorderForm, nullptr);
    // The client now starts after the system frame, no longer 11 columns in.
    EXPECT_EQ(P->OffsetX(), Frame) << "the image is the window's own again";
    P->SetAllowExtBorders(true);
    ASSERT_NE(P->BorderForm, nullptr);
    ExpectBorderAroundTheForm();
}

} // namespace
