// The skinned frame of a form with a normal border under the real mouse: hover, press and release on the
// caption buttons, a double-click on the caption, dragging the border, the wheel handed to the control under
// the pointer, and screenshots of the frame (screens/skinned_frame_*.png).

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "firewall_ui/tests/gui/Screens.h"
#include "framework/Forms.h"
#include "framework/Messages.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinProps.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"

namespace {

// Exercises the frame that the skin provider paints on the form's own window, with real clicks and
// drags and, in places, messages sent directly. Input is queued by Mouse and MoveTo, handled while
// WaitFor pumps, and then judged by the colour at a point of the frame or by the window's state.
// Close, Max and Caption compute their points from the current window rectangle, so they stay
// right after a move, a resize or a maximize. The menu test shares SeenMenu and SeenMenuRect with
// a timer callback, because a menu holds this thread in its own loop. The wheel test uses two
// counting child controls to see who is asked.
bool WaitFor(const std::function<bool()>& Done)
{
    return guiwait::PumpUntil(Done);
}

// The event is only queued; the form reacts when messages are pumped. Calls made in a row
// therefore reach it as one quick click or double-click.
void Mouse(DWORD Flags)
{
    INPUT i{};
    i.type = INPUT_MOUSE;
    i.mi.dwFlags = Flags;
    SendInput(1, &i, sizeof(i));
}

COLORREF ScreenRgb(POINT P)
{
    const HDC dc = GetDC(nullptr);
    const COLORREF c = GetPixel(dc, P.x, P.y);
    ReleaseDC(nullptr, dc);
    return c;
}

// The skin colours are written 0xRRGGBB; the screen answers COLORREFs.
COLORREF Ref(uint32_t Rgb)
{
    return RGB((Rgb >> 16) & 0xFF, (Rgb >> 8) & 0xFF, Rgb & 0xFF);
}

class FrameGui : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The frame drawn as this program has it: without glowing, so the buttons change look at once.
        Skin.M->SetAllowGlowing(false);
        F = std::make_unique<TForm>(nullptr);
        F->SetBorderStyle(bsSizeable);
        F->SetBounds(200, 150, 320, 220);
        F->SetCaption(L"Skinned frame");
        P = new TsSkinProvider(F.get());
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        F->HandleNeeded();
        AnnounceSkin(F.get(), Skin.M.get());
        F->Show();
        H = F->Handle();
        // The second argument of Look picks the button's state: 0 normal, 1 hot, 2 pressed, 3 on
        // an inactive frame. Seeing the normal colour proves that the skin has been applied and
        // painted.
        ASSERT_TRUE(WaitFor([&] {
            return ScreenRgb(Close()) == Ref(TFrameSkin::Look(TFrameSkin::CloseBase, 0));
        })) << "the skinned frame is on the screen";
    }
    void TearDown() override
    {
        Mouse(MOUSEEVENTF_LEFTUP);
        F->Hide();
        // Deleted before its owner, the form, which would otherwise free it too.
        delete P;
        F.reset();
    }
    // The provider's rectangles count from the window's outer corner, not from the client area.
    // With the form at 200, 150 a point 290, 12 becomes 490, 162 on the screen.
    POINT OnScreen(TPoint Pt)
    {
        RECT r{};
        GetWindowRect(H, &r);
        return POINT{r.left + Pt.x, r.top + Pt.y};
    }
    POINT Close() { return OnScreen(Centre(P->ButtonClose.Rect)); }
    POINT Max() { return OnScreen(Centre(P->ButtonMax.Rect)); }
    // Bare caption left of the minimize button, far enough out to miss the title button that one
    // test adds. Besides being clicked, it is read for the title's colour.
    POINT Caption() { return OnScreen(TPoint(P->ButtonMin.Rect.left - 40, P->ButtonMin.Rect.top + 4)); }
    static TPoint Centre(const TRect& R) { return TPoint((R.left + R.right) / 2, (R.top + R.bottom) / 2); }
    void MoveTo(POINT Pt) { SetCursorPos(Pt.x, Pt.y); }
    void Shot(const String& Name)
    {
        RECT r{};
        GetWindowRect(H, &r);
        SaveScreen(Name, TRect(r.left - 10, r.top - 10, r.right + 10, r.bottom + 10));
    }

    TFrameSkin Skin;
    std::unique_ptr<TForm> F;
    TsSkinProvider* P = nullptr;
    HWND H = nullptr;
};

TEST_F(FrameGui, CaptionButtonHoverPressAndReleaseOutside)
{
    // An inactive frame draws its buttons in another look, so the colours below hold only for the
    // foreground window.
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == H; }));
    // The added button takes its place left of the minimize button; its colour 16 pixels left of
    // that one shows that the caption was laid out and painted again.
    P->TitleButtons->Add();
    P->AddedTitle->SetText(L"- with a title button");
    ASSERT_TRUE(WaitFor([&] {
        return ScreenRgb(OnScreen(TPoint(P->ButtonMin.Rect.left - 16, P->ButtonMin.Rect.top + 4))) ==
               Ref(TFrameSkin::Look(TFrameSkin::TitleBase, 0));
    }));
    Shot(L"skinned_frame_active");
    // The button lights on the move the system reports over it: moved again until it does.
    EXPECT_TRUE(guiwait::MoveUntil(Close(), [&] {
        return ScreenRgb(Close()) == Ref(TFrameSkin::Look(TFrameSkin::CloseBase, 1));
    })) << "hot under the pointer";
    // MoveUntil has left the pointer on the close button, so the press lands there.
    Mouse(MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(WaitFor([&] {
        return ScreenRgb(Close()) == Ref(TFrameSkin::Look(TFrameSkin::CloseBase, 2));
    })) << "pressed";
    // The form ends at y 370 and the target is at least y 450, so the release falls outside the
    // window. The pressed button must be forgotten even so.
    MoveTo(POINT{Close().x + 200, Close().y + 300});
    Mouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(WaitFor([&] { return !CaptionButtonPressed; })) << "released outside the window";
    EXPECT_TRUE(
        WaitFor([&] { return ScreenRgb(Close()) == Ref(TFrameSkin::Look(TFrameSkin::CloseBase, 0)); }));
    // That something does not happen cannot be polled for; a close wrongly under way gets this
    // time to take effect before the check.
    PumpFor(50);
    EXPECT_TRUE(IsWindowVisible(H)) << "released away from the button: not closed";

    MoveTo(Max());
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    ASSERT_TRUE(WaitFor([&] { return IsZoomed(H) != FALSE; })) << "the maximize button maximizes";
    // Close() now lies at the maximized window's right end, so the match also proves that the
    // frame was repainted at the new width.
    ASSERT_TRUE(
        WaitFor([&] { return ScreenRgb(Close()) == Ref(TFrameSkin::Look(TFrameSkin::CloseBase, 0)); }));
    Shot(L"skinned_frame_maximized");
    MoveTo(Caption());
    // Two full clicks at one point, sent without pumping in between, fall within the double-click
    // time.
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(WaitFor([&] { return !IsZoomed(H); })) << "a double-click on the caption restores";
    MoveTo(Close());
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(WaitFor([&] { return !IsWindowVisible(H); })) << "pressed and released on close: closed";
}

TEST_F(FrameGui, InactiveFrameAndDoubleClickOnTheCaption)
{
    MoveTo(Caption());
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(WaitFor([&] { return IsZoomed(H) != FALSE; })) << "a double-click on the caption maximizes";
    // Restored by a direct command, so no further click gets mixed up with the double-click above.
    SendMessageW(H, WM_SYSCOMMAND, SC_RESTORE, 0);
    ASSERT_TRUE(WaitFor([&] { return !IsZoomed(H); }));
    TForm other(nullptr);
    // Placed clear of the form, which ends at 520, 370, so that it takes the activation without
    // covering the caption that is read below.
    other.SetBounds(600, 500, 120, 80);
    other.Show();
    const POINT title = Caption();
    EXPECT_TRUE(WaitFor([&] { return ScreenRgb(title) == Ref(TFrameSkin::TitleInactive); }))
        << "another window took the activation";
    EXPECT_TRUE(
        WaitFor([&] { return ScreenRgb(Close()) == Ref(TFrameSkin::Look(TFrameSkin::CloseBase, 3)); }));
    Shot(L"skinned_frame_inactive");
    other.Hide();
}

TEST_F(FrameGui, DraggingTheRightBorderResizesAndRepaintsTheFrame)
{
    RECT before{};
    GetWindowRect(H, &before);
    // The right side of a window rectangle is exclusive, so this is one pixel in from the last
    // column. For the form at 200, 150 with size 320 by 220 it gives 518, 260.
    const POINT edge{before.right - 2, (before.top + before.bottom) / 2};
    MoveTo(edge);
    // Confirms that the point counts as the sizing border before the press; elsewhere the drag
    // would not resize.
    ASSERT_EQ(SendMessageW(H, WM_NCHITTEST, 0, MAKELPARAM(edge.x, edge.y)), HTRIGHT);
    std::vector<POINT> path;
    // Four steps of 10 pixels, ending at 40, so the width grows from 320 to 360.
    for (int dx = 10; dx <= 40; dx += 10)
        path.push_back(POINT{edge.x + dx, edge.y});
    EXPECT_TRUE(guiwait::DragThroughMoveSizeLoop(path)) << "the press on the border starts the sizing loop";
    EXPECT_TRUE(WaitFor([&] {
        RECT r{};
        GetWindowRect(H, &r);
        return r.right - r.left == before.right - before.left + 40;
    })) << "the window follows the border";
    // Both the active and the inactive look pass: this is about where the button is drawn, not
    // about which window is active.
    EXPECT_TRUE(WaitFor([&] {
        return ScreenRgb(Close()) == Ref(TFrameSkin::Look(TFrameSkin::CloseBase, 0)) ||
               ScreenRgb(Close()) == Ref(TFrameSkin::Look(TFrameSkin::CloseBase, 3));
    })) << "the close button is drawn at the new right edge";
}

// #32768 is the system's window class for menus. Returning TRUE keeps the enumeration going, so
// with several open menus the last one found is kept.
BOOL CALLBACK FindMenuWindow(HWND W, LPARAM P)
{
    wchar_t cls[16] = {};
    GetClassNameW(W, cls, 16);
    if (lstrcmpW(cls, L"#32768") == 0 && IsWindowVisible(W))
        *reinterpret_cast<HWND*>(P) = W;
    return TRUE;
}

// Looks only at this thread's windows, so menus of other programs are not taken for the form's.
// Null when no menu shows.
HWND OpenMenu()
{
    HWND found = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindMenuWindow, LPARAM(&found));
    return found;
}

// Closes the menu once it shows, from a timer: the menu's own loop runs on this thread meanwhile.
HWND SeenMenu = nullptr;
// Holds a new rectangle only once SeenMenu is set; clearing SeenMenu leaves the old one here.
RECT SeenMenuRect{};
void CALLBACK CloseMenuWhenOpen(HWND, UINT, UINT_PTR Id, DWORD)
{
    if (const HWND m = OpenMenu()) {
        SeenMenu = m;
        // Read before the menu is ended, while its window still exists.
        GetWindowRect(m, &SeenMenuRect);
        EndMenu();
    }
}

TEST_F(FrameGui, ClickOnTheIconAndRightClickOnTheCaptionDropTheSystemMenu)
{
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == H; }));
    const TRect icon = TitleIconRect(P);
    // Started before the click, because after it this thread stays in the menu's loop, which still
    // dispatches timer messages. Without the callback's EndMenu the wait below would not get
    // control back.
    const UINT_PTR timer = SetTimer(nullptr, 0, 20, CloseMenuWhenOpen);
    SeenMenu = nullptr;
    MoveTo(OnScreen(Centre(icon)));
    Mouse(MOUSEEVENTF_LEFTDOWN);
    Mouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(WaitFor([&] { return SeenMenu != nullptr; })) << "the icon drops the system menu";
    EXPECT_GE(SeenMenuRect.top, OnScreen(TPoint(0, icon.bottom)).y) << "below the icon";
    // Cleared so that the next wait is met by the second menu and not by the first.
    SeenMenu = nullptr;
    MoveTo(Caption());
    Mouse(MOUSEEVENTF_RIGHTDOWN);
    Mouse(MOUSEEVENTF_RIGHTUP);
    EXPECT_TRUE(WaitFor([&] { return SeenMenu != nullptr; })) << "a right click on the caption drops it";
    EXPECT_EQ(SeenMenuRect.left, Caption().x) << "at the pointer";
    KillTimer(nullptr, timer);
    EXPECT_TRUE(IsWindowVisible(H));
}

TEST_F(FrameGui, DraggedByTheCaptionTheFormFadesAndIsOpaqueAgainAfter)
{
    ASSERT_TRUE(WaitFor([&] { return GetForegroundWindow() == H; }));
    auto& blend = Skin.M->AnimEffects()->BlendOnMoving;
    blend.Active = true;
    // The alpha expected while dragging, out of 255.
    blend.BlendValue = 120;
    blend.Time = 12; // reaches the value on the first step
    RECT before{};
    GetWindowRect(H, &before);
    // Away from where the other tests click: a press there moments after theirs would be a double-click.
    const POINT from{Caption().x - 25, Caption().y};
    // Written by the callback while this thread sits in the move loop, hence atomic. It stays -1
    // if the callback never ran.
    std::atomic<int> seen{-1};
    const HWND h = H;
    MoveTo(from);
    ASSERT_TRUE(WaitFor([&] {
        POINT c{};
        GetCursorPos(&c);
        return c.x == from.x && c.y == from.y;
    }));
    // The move loop runs on this thread from the press on; the pointer moves once the form has faded.
    const bool looped = guiwait::DragThroughMoveSizeLoop(
        {POINT{from.x + 30, from.y + 20}, POINT{from.x + 40, from.y + 20}}, [h, &seen] {
            const ULONGLONG end = GetTickCount64() + guiwait::LimitMs;
            BYTE alpha = 255;
            DWORD flags = 0;
            while (GetTickCount64() < end) {
                // The call fails while the window is not layered and alpha then keeps its 255, so
                // a form that never fades is reported as 255 after the deadline.
                if (GetLayeredWindowAttributes(h, nullptr, &alpha, &flags) && (flags & LWA_ALPHA) &&
                    alpha == 120)
                    break;
                Sleep(10);
            }
            seen = alpha;
        });
    EXPECT_TRUE(looped) << "the press on the caption starts the move loop";
    // Any shift ends the wait; the exact offset, 40 and 20 from the last point of the path, is
    // checked further down.
    EXPECT_TRUE(WaitFor([&] {
        RECT r{};
        GetWindowRect(H, &r);
        return r.left != before.left;
    })) << "the drag moved the form";
    EXPECT_FALSE(P->FormState & 0x80) << "the drag has ended";
    EXPECT_EQ(seen.load(), 120) << "faded while moving";
    EXPECT_FALSE(GetWindowLongW(H, GWL_EXSTYLE) & WS_EX_LAYERED) << "opaque again";
    RECT after{};
    GetWindowRect(H, &after);
    EXPECT_EQ(after.left - before.left, 40);
    EXPECT_EQ(after.top - before.top, 20);
}

// Counts the wheel messages reaching it; one that leaves them unanswered sends them up to the form.
class TWheelCounter : public TWinControl {
public:
    using TWinControl::TWinControl;
    int Wheels = 0;
    bool Answers = false;
    void WndProc(TMessage& M) override
    {
        // The test sends WM_MOUSEWHEEL; the framework passes it to the control as this message,
        // and that is what gets counted.
        if (M.Msg == CM_MOUSEWHEEL) {
            ++Wheels;
            if (Answers) {
                // A nonzero result marks the wheel as handled, and returning before the base class
                // keeps it from going further.
                M.Result = 1;
                return;
            }
        }
        TWinControl::WndProc(M);
    }
};

TEST_F(FrameGui, WheelUnansweredByTheFocusedControlIsNotSentBackToIt)
{
    // Both counters are owned by the form, which frees them.
    auto* focused = new TWheelCounter(F.get());
    focused->SetParent(F.get());
    focused->SetBounds(10, 10, 100, 60);
    auto* other = new TWheelCounter(F.get());
    other->SetParent(F.get());
    other->SetBounds(150, 10, 100, 60);
    other->Answers = true;
    focused->HandleNeeded();
    other->HandleNeeded();
    SetFocus(focused->Handle());
    POINT over{20, 20};
    ClientToScreen(focused->Handle(), &over);
    MoveTo(over);
    // Pointer and message both lie over the focused control. It leaves the wheel unanswered, the
    // form looks for the control under the pointer and finds the sender again, which must still
    // count 1. The send is synchronous, so the count can be read at once.
    SendMessageW(focused->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), MAKELPARAM(over.x, over.y));
    EXPECT_EQ(focused->Wheels, 1) << "the sender is not asked again";
    POINT overOther{20, 20};
    ClientToScreen(other->Handle(), &overOther);
    MoveTo(overOther);
    // Still sent to the focused control, but with the pointer over the other one: the first counts
    // up to 2 and leaves it unanswered, and the form hands it on to the second.
    SendMessageW(focused->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA),
                 MAKELPARAM(overOther.x, overOther.y));
    EXPECT_EQ(focused->Wheels, 2);
    EXPECT_EQ(other->Wheels, 1) << "the control under the pointer gets it once";
}

} // namespace
