// The drop-shadow window: its picture from the PNG's corners and edges, premultiplied once, and how it
// follows, shows with and hides with its target.

#include <gtest/gtest.h>

#include "service_link/LayeredBitmap.h"
#include "firewall_ui/uFrmShaddow.h"
#include "framework/Imaging.h"
#include "framework/tests/gui/GuiWait.h"

namespace {

void Pump()
{
    for (int i = 0; i < 5; ++i)
        Application->ProcessMessages();
}

struct Target {
    TForm* Form = new TForm(nullptr);
    Target(int Left, int Top, int W, int H)
    {
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(Left, Top, W, H);
    }
    ~Target() { delete Form; }
};

uint32_t PixelOf(TBitmap& B, int X, int Y)
{
    GdiFlush();
    return layered::Row(B, Y)[X];
}

uint32_t Premultiplied(uint32_t Straight)
{
    uint32_t a = Straight >> 24;
    auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (m((Straight >> 16) & 0xFF) << 16) | (m((Straight >> 8) & 0xFF) << 8) |
           m(Straight & 0xFF);
}

} // namespace

TEST(Shadow, PictureCopiesCornersStretchesEdgesAndLeavesTheMiddleClear)
{
    Target t(100, 100, 300, 200);
    auto* s = new TFrmShaddow(t.Form, L"shadow_bt", false, true);
    ASSERT_EQ(s->Width(), 300 + 52);
    ASSERT_EQ(s->Height(), 200 + 56);
    s->ClearBitmap();
    s->UpdateWindow(255);
    TPngImage png;
    LoadPngResource(png, L"shadow_bt");
    const int W = s->Width(), H = s->Height(), pw = png.Width(), ph = png.Height();
    TBitmap& work = s->WorkBitmap();
    struct {
        const char* What;
        int X, Y;   // in the shadow
        int PX, PY; // in the picture
    } probes[] = {
        {"top-left corner", 10, 12, 10, 12},
        {"top-right corner", W - 7, 20, pw - 7, 20},
        {"bottom-left corner", 3, H - 5, 3, ph - 5},
        {"bottom-right corner", W - 30, H - 20, pw - 30, ph - 20},
        {"left edge repeats the corner's last row", 8, 120, 8, ShadowCorner - 1},
        {"right edge", W - 9, 150, pw - 9, ShadowCorner - 1},
        {"top edge repeats the corner's last column", 170, 6, ShadowCorner - 1, 6},
        {"bottom edge", 170, H - 10, ShadowCorner - 1, H - 10 - (H - ph)},
    };
    for (auto& p : probes) {
        uint32_t straight = png.ScanLine(p.PY)[p.PX];
        EXPECT_EQ(PixelOf(work, p.X, p.Y), Premultiplied(straight)) << p.What;
    }
    // The corners' fall-off is visible where the shadow pokes out, and the middle is fully clear.
    EXPECT_GT(PixelOf(work, 20, 100) >> 24, 0u);
    EXPECT_EQ(PixelOf(work, W / 2, H / 2), 0u);
    EXPECT_EQ(PixelOf(work, 60, 60), 0u);
}

// The shadow's colours reach the screen multiplied by their alpha once: a second multiplication darkens
// every tinted half-transparent pixel.
TEST(Shadow, ColoursArePremultipliedOnceHoweverOftenThePictureIsPushed)
{
    Target t(50, 50, 200, 150);
    auto* s = new TFrmShaddow(t.Form, L"shadow", false, true);
    TPngImage png;
    LoadPngResource(png, L"shadow");
    uint32_t straight = png.ScanLine(12)[12];
    ASSERT_GT(straight >> 24, 0u);
    ASSERT_LT(straight >> 24, 255u);
    ASSERT_NE(straight & 0xFFFFFF, 0u) << "the picture needs a tint for this test";
    for (int i = 0; i < 3; ++i) {
        s->ClearBitmap();
        s->UpdateWindow(255);
        EXPECT_EQ(PixelOf(s->WorkBitmap(), 12, 12), Premultiplied(straight));
    }
}

// A window activated where it stands, neither moved nor restacked afterwards, gets its shadow at once.
TEST(Shadow, ShowsOnTheFirstActivationWithoutAMove)
{
    Target t(120, 90, 240, 160);
    auto* s = new TFrmShaddow(t.Form, L"shadow_bt", false, true);
    ShowWindow(t.Form->Handle(), SW_SHOWNOACTIVATE);
    Pump();
    ASSERT_TRUE(s->FirstFlag()) << "shown without an activation";
    EXPECT_FALSE(s->Visible());
    t.Form->Perform(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_TRUE(s->Visible());
}

TEST(Shadow, StaysHiddenUntilTheTargetWasActivatedThenFollowsAndHidesWithIt)
{
    Target t(120, 90, 240, 160);
    auto* s = new TFrmShaddow(t.Form, L"shadow_bt", false, true);
    t.Form->Handle();
    // Moving a target that was never activated shows nothing.
    t.Form->SetBounds(130, 100, 240, 160);
    Pump();
    EXPECT_FALSE(s->Visible());

    t.Form->Show();
    SetForegroundWindow(t.Form->Handle());
    t.Form->Perform(WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_FALSE(s->FirstFlag());
    t.Form->SetBounds(200, 150, 240, 160);
    Pump();
    ASSERT_TRUE(s->Visible());
    RECT r;
    GetWindowRect(s->Handle(), &r);
    EXPECT_EQ(r.left, 200 - 26);
    EXPECT_EQ(r.top, 150 - 25);
    EXPECT_EQ(r.right - r.left, 240 + 52);
    EXPECT_EQ(r.bottom - r.top, 160 + 56);
    // Directly behind its target in the stacking order once the activation the display reports late has
    // been handled: no visible window of this program stands between them (the desktop's own windows may be
    // restacked in between meanwhile).
    auto shadowBelow = [&] {
        HWND below = GetWindow(t.Form->Handle(), GW_HWNDNEXT);
        for (; below && below != s->Handle(); below = GetWindow(below, GW_HWNDNEXT)) {
            DWORD pid = 0;
            GetWindowThreadProcessId(below, &pid);
            if (pid == GetCurrentProcessId() && IsWindowVisible(below))
                return false;
        }
        return below == s->Handle();
    };
    for (DWORD start = GetTickCount(); !shadowBelow() && GetTickCount() - start < guiwait::LimitMs;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
        Pump();
    }
    EXPECT_TRUE(shadowBelow());

    // A resize pushes a picture of the new size (corners kept, edges grown) and holds none afterwards.
    t.Form->SetBounds(200, 150, 400, 300);
    Pump();
    EXPECT_EQ(s->Width(), 452);
    EXPECT_TRUE(s->WorkBitmap().Empty()) << "a shown shadow holds no window-sized picture";
    s->Init2(L"");
    EXPECT_EQ(s->WorkBitmap().Width(), 452);
    EXPECT_EQ(s->WorkBitmap().Height(), 356);
    EXPECT_EQ(PixelOf(s->WorkBitmap(), 226, 178), 0u);
    EXPECT_GT(PixelOf(s->WorkBitmap(), 20, 100) >> 24, 0u);

    t.Form->Hide();
    Pump();
    EXPECT_FALSE(s->Visible());
    // Hidden, it holds no picture either, nor does the system: the layered window is down to one clear
    // pixel. Shown again, it has its size back and still holds no picture, and a push builds it.
    EXPECT_TRUE(s->WorkBitmap().Empty());
    GetWindowRect(s->Handle(), &r);
    EXPECT_EQ(r.right - r.left, 1);
    EXPECT_EQ(r.bottom - r.top, 1);
    t.Form->Show();
    t.Form->SetBounds(210, 150, 400, 300);
    Pump();
    ASSERT_TRUE(s->Visible());
    GetWindowRect(s->Handle(), &r);
    EXPECT_EQ(r.left, 210 - 26);
    EXPECT_EQ(r.right - r.left, 452);
    EXPECT_EQ(r.bottom - r.top, 356);
    EXPECT_TRUE(s->WorkBitmap().Empty());
    s->UpdateWindow(255);
    EXPECT_EQ(s->WorkBitmap().Width(), 452);
    EXPECT_GT(PixelOf(s->WorkBitmap(), 20, 100) >> 24, 0u);
}

TEST(Shadow, AClickNeitherActivatesItNorReachesIt)
{
    Target t(100, 100, 200, 100);
    auto* s = new TFrmShaddow(t.Form, L"shadow_bt", false, true);
    EXPECT_EQ(s->Perform(WM_MOUSEACTIVATE, WPARAM(t.Form->Handle()), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)),
              LRESULT(MA_NOACTIVATEANDEAT));
    EXPECT_TRUE(GetWindowLongPtrW(s->Handle(), GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_TRUE(GetWindowLongPtrW(s->Handle(), GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
}

TEST(Shadow, FreeingTheShadowGivesTheTargetItsWindowProcedureBack)
{
    Target t(100, 100, 200, 100);
    const std::type_info& own = t.Form->WindowProc.target_type();
    auto* s = new TFrmShaddow(t.Form, L"shadow_bt", false, true);
    EXPECT_NE(t.Form->WindowProc.target_type(), own);
    delete s;
    EXPECT_EQ(t.Form->WindowProc.target_type(), own);
    t.Form->SetBounds(110, 100, 250, 100); // reaches no freed shadow
    EXPECT_EQ(t.Form->Width(), 250);
}

// A form that frees its components while its window lives, as the main window does.
class TEarlyFreeingForm : public TForm {
public:
    using TForm::TForm;
    ~TEarlyFreeingForm() override
    {
        BeforeDestruction();
        DestroyComponents();
    }
};

// Components go last first: made before the shadow, this one sends its form a message after the shadow went.
class TPartingWord : public TComponent {
public:
    explicit TPartingWord(TForm* AForm) : TComponent(AForm), FForm(AForm) {}
    ~TPartingWord() override { FForm->Perform(PartingMsg, 0, 0); }
    static constexpr UINT PartingMsg = WM_USER + 7;

private:
    TForm* FForm;
};

TEST(Shadow, ATargetThatFreesItWhileItsWindowLivesGetsItsLaterMessagesItself)
{
    auto* form = new TEarlyFreeingForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetBounds(100, 100, 200, 100);
    int partings = 0;
    form->WindowProc = [&partings, own = form->WindowProc](TMessage& M) {
        partings += M.Msg == TPartingWord::PartingMsg;
        own(M);
    };
    new TPartingWord(form);
    new TFrmShaddow(form, L"shadow_bt", true, false);
    form->Show();
    Pump();
    // The shadow's hook stays on the form being destroyed: it must pass the message on instead of calling
    // into the freed shadow.
    delete form;
    EXPECT_EQ(partings, 1);
}

// Some displays stack the shadow above its window: then nothing of the picture may lie under the window's
// region, while its rounded-off corners keep the shadow they would show anyway.
TEST(Shadow, PictureLeavesTheTargetsRegionClearAndItsCutCornersShadowed)
{
    Target t(100, 100, 300, 200);
    t.Form->Handle();
    SetWindowRgn(t.Form->Handle(), CreateRoundRectRgn(0, 0, 301, 201, 16, 16), FALSE);
    auto* s = new TFrmShaddow(t.Form, L"shadow_bt", false, true);
    s->Init2(L"");
    s->ClearBitmap();
    s->UpdateWindow(255);
    TPngImage png;
    LoadPngResource(png, L"shadow_bt");
    TBitmap& work = s->WorkBitmap();
    const int W = s->Width(), H = s->Height();
    const int L = ShadowMarginSide, T = ShadowMarginTop, R = W - ShadowMarginSide, B = H - ShadowMarginBottom;
    for (int y = T; y < B; y += 3)
        for (int x = L; x < R; x += 3) {
            RECT inside{L + 8, T + 8, R - 8, B - 8};
            if (PtInRect(&inside, POINT{x, y}))
                ASSERT_EQ(PixelOf(work, x, y), 0u) << x << "," << y;
        }
    EXPECT_EQ(PixelOf(work, L + 6, T + 6), 0u) << "inside the rounded corner";
    EXPECT_EQ(PixelOf(work, L, T), Premultiplied(png.ScanLine(T)[L])) << "cut off by the region";
    ASSERT_GT(png.ScanLine(T + 6)[L + 6] >> 24, 0u) << "the picture's corner reaches into the window";
}
