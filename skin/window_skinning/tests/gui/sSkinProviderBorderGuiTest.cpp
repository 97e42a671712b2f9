// A framed form with the skin's extended border under the real mouse: the border window on the screen
// (screens/skinned_frame_extended_borders.png), dragging the form by the border window's caption and a
// click on its maximize button.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/Forms.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinProps.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/ExtendedBorderSkin.h"

namespace {

// Drives a form with an extended border through real pointer input and judges the result from
// screen pixels and window rectangles. SetUp builds the form and its skin provider and waits for
// the close button's normal colour, so the tests start with the border window already visible. The
// provider's button rectangles are in coordinates of the border window's image, and OnImage turns
// them into screen points for the pointer and the pixel reads. Input and painting arrive with a
// delay, so results are mostly polled through WaitFor, which pumps this thread's messages
// meanwhile.
bool WaitFor(const std::function<bool()>& Done)
{
    return guiwait::PumpUntil(Done);
}

// The event carries no coordinates and acts wherever the pointer is, so the pointer has to be
// placed first. A click takes two calls, down and then up.
void Mouse(DWORD Flags)
{
    INPUT i{};
    i.type = INPUT_MOUSE;
    i.mi.dwFlags = Flags;
    SendInput(1, &i, sizeof(i));
}

// Reads the composed screen rather than the form's own DC, so it sees the separate border window
// and also anything that happens to lie over it.
COLORREF ScreenRgb(POINT P)
{
    const HDC dc = GetDC(nullptr);
    const COLORREF c = GetPixel(dc, P.x, P.y);
    ReleaseDC(nullptr, dc);
    return c;
}

// Skin colours keep red in the high byte and a COLORREF keeps it in the low one: 0x112233 becomes
// 0x332211.
COLORREF Ref(uint32_t Rgb)
{
    return RGB((Rgb >> 16) & 0xFF, (Rgb >> 8) & 0xFF, Rgb & 0xFF);
}

class BorderFormGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        Skin.M->SetAllowGlowing(false);
        F = std::make_unique<TForm>(nullptr);
        F->SetBorderStyle(bsSizeable);
        F->SetBounds(200, 150, 320, 220);
        F->SetCaption(L"Extended borders");
        P = new TsSkinProvider(F.get());
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        F->HandleNeeded();
        AnnounceSkin(F.get(), Skin.M.get());
        F->Show();
        H = F->Handle();
        // OnImage goes through BorderForm, so the wait below may not run without it. A fatal
        // failure here skips the test body, but TearDown still runs.
        ASSERT_NE(P->BorderForm, nullptr);
        ASSERT_TRUE(WaitFor([&] {
            return ScreenRgb(OnImage(Centre(P->ButtonClose.Rect))) ==
                   Ref(TFrameSkin::Look(TFrameSkin::CloseBase, 0));
        })) << "the border window with its caption buttons is on the screen";
    }
    void TearDown() override
    {
        // A test that stops halfway may leave the button held, which would spoil the input of the
        // next one.
        Mouse(MOUSEEVENTF_LEFTUP);
        F->Hide();
        // The form owns the provider and would free it as well, so the provider has to go first.
        delete P;
        F.reset();
    }
    // A point of the window image on the screen.
    POINT OnImage(TPoint Pt)
    {
        // The origin is asked for on each call, so a point computed after a drag lies on the moved
        // window.
        const TPoint o = P->BorderForm->ImageOrigin();
        return POINT{o.x + Pt.x, o.y + Pt.y};
    }
    static TPoint Centre(const TRect& R) { return TPoint((R.left + R.right) / 2, (R.top + R.bottom) / 2); }

    // Declared before the form, so the skin manager is destroyed after it.
    TExtendedSkin Skin;
    std::unique_ptr<TForm> F;
    TsSkinProvider* P = nullptr;
    HWND H = nullptr;
};

TEST_F(BorderFormGui, DraggedByTheBorderWindowsCaptionAndMaximizedByItsButton)
{
    // A plain desktop colour under the shadow, so the picture shows it.
    const TPoint o = P->BorderForm->ImageOrigin();
    TBitmap* cache = P->FCommonData->FCacheBmp;
    SaveScreen(L"skinned_frame_extended_borders",
               TRect(o.x - 10, o.y - 10, o.x + cache->Width() + 10, o.y + cache->Height() + 10));

    RECT before{};
    GetWindowRect(H, &before);
    // 60 pixels left of the minimize button, on bare caption where a press starts a move and not a
    // button.
    const POINT grip = OnImage(TPoint(P->ButtonMin.Rect.left - 60, 4 + 10));
    // Makes sure the press goes to the border window; on the form itself the drag would prove
    // nothing about the border.
    ASSERT_EQ(WindowFromPoint(grip), P->BorderForm->AForm->Handle()) << "the caption is the border window's";
    SetCursorPos(grip.x, grip.y);
    // The last point is 40 right and 20 down from the grip, which is exactly the offset expected
    // of the form below.
    EXPECT_TRUE(
        guiwait::DragThroughMoveSizeLoop({POINT{grip.x + 10, grip.y + 5}, POINT{grip.x + 20, grip.y + 10},
                                          POINT{grip.x + 30, grip.y + 15}, POINT{grip.x + 40, grip.y + 20}}))
        << "the press on the caption starts the move loop";
    EXPECT_TRUE(WaitFor([&] {
        RECT r{};
        GetWindowRect(H, &r);
        return r.left == before.left + 40 && r.top == before.top + 20;
    })) << "the form follows the drag";
    EXPECT_TRUE(WaitFor([&] {
        RECT b{};
        GetWindowRect(P->BorderForm->AForm->Handle(), &b);
        const TPoint at = P->BorderForm->ImageOrigin();
        return b.left == at.x && b.top == at.y;
    })) << "the border comes along";

    // Computed after the drag; a point taken before it would be off by 40 and 20 pixels.
    const POINT max = OnImage(Centre(P->ButtonMax.Rect));
    SetCursorPos(max.x, max.y);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(WaitFor([&] { return IsZoomed(H) != FALSE; })) << "the maximize button maximizes";
    // The zoomed state can be reported before the new frame is painted, so painting gets time
    // before the picture is taken.
    PumpFor(300);
    SaveScreen(L"skinned_frame_extended_borders_maximized", TRect(0, 0, GetSystemMetrics(SM_CXSCREEN), 160));
}

TEST_F(BorderFormGui, DraggedBlendedTheBorderWindowFadesWithTheWholeFormAndTheFormFollows)
{
    auto& blend = Skin.M->AnimEffects()->BlendOnMoving;
    blend.Active = true;
    blend.BlendValue = 120;
    blend.Time = 12; // reaches the value on the first step
    RECT before{};
    GetWindowRect(H, &before);
    const POINT from = OnImage(TPoint(P->ButtonMin.Rect.left - 60, 4 + 10));
    const POINT client = OnImage(TPoint(P->OffsetX() + 30, P->OffsetY() + 30));
    SetCursorPos(from.x, from.y);
    // The press lands wherever the pointer is, so the drag starts only once the system reports it
    // on the grip.
    ASSERT_TRUE(WaitFor([&] {
        POINT c{};
        GetCursorPos(&c);
        return c.x == from.x && c.y == from.y;
    }));
    // Atomic because the callback sets it while this thread is held in the move loop.
    std::atomic<bool> faded{false};
    // The move loop runs on this thread from the press on; the pointer moves once the screen shows the faded
    // picture (the form's client blended with what lies below).
    const bool looped = guiwait::DragThroughMoveSizeLoop(
        {POINT{from.x + 30, from.y + 20}, POINT{from.x + 40, from.y + 20}}, [client, &faded] {
            // With a deadline the drag goes on even if the fade never shows; the flag then stays
            // false and the test fails instead of hanging.
            const ULONGLONG end = GetTickCount64() + guiwait::LimitMs;
            while (GetTickCount64() < end) {
                const COLORREF c = ScreenRgb(client);
                // Differing from the opaque colour is not enough: a bare grey, white or black
                // background has equal green and red and must not pass for the faded form.
                if (c != Ref(TFrameSkin::FormColour) && GetGValue(c) > GetRValue(c)) {
                    faded = true;
                    break;
                }
                Sleep(10);
            }
        });
    EXPECT_TRUE(looped) << "the press on the caption starts the move loop";
    EXPECT_TRUE(WaitFor([&] {
        RECT r{};
        GetWindowRect(H, &r);
        return r.left == before.left + 40 && r.top == before.top + 20;
    })) << "the form is put where the border window was dragged";
    EXPECT_TRUE(faded.load()) << "the border window showed the form faded";
    EXPECT_FALSE(P->FormState & 0x80);
    EXPECT_FALSE(GetWindowLongW(H, GWL_EXSTYLE) & WS_EX_LAYERED) << "the form is plain again";
    EXPECT_TRUE(WaitFor([&] {
        // Computed anew, since the earlier client point belongs to the place before the drag.
        return ScreenRgb(OnImage(TPoint(P->OffsetX() + 30, P->OffsetY() + 30))) ==
               Ref(TFrameSkin::FormColour);
    })) << "opaque again";
    blend.Active = false;
}

TEST_F(BorderFormGui, HoveredButtonOfTheBorderWindowLightsAndGoesBackWhenTheMouseLeaves)
{
    const POINT close = OnImage(Centre(P->ButtonClose.Rect));
    // Each state follows a move the system reports: moved again until the screen shows it.
    EXPECT_TRUE(guiwait::MoveUntil(close, [&] {
        return ScreenRgb(close) == Ref(TFrameSkin::Look(TFrameSkin::CloseBase, 1));
    })) << "hot under the pointer, over the border window";
    // The form spans y 150 to 370, so 300 pixels below a point on it is at least y 450, outside
    // the window.
    EXPECT_TRUE(guiwait::MoveUntil(POINT{close.x + 300, close.y + 300}, [&] {
        return ScreenRgb(close) == Ref(TFrameSkin::Look(TFrameSkin::CloseBase, 0));
    })) << "normal again once the mouse has left";
    EXPECT_EQ(P->CurrentHT, 0);
}

} // namespace
