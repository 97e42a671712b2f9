// The drop-shadow window: its picture from the PNG's corners and edges, premultiplied once, and how it
// follows, shows with and hides with its target.

#include <gtest/gtest.h>

#include "firewall_ui/tests/gui/Screens.h"
#include "firewall_ui/uFrmShaddow.h"
#include "framework/Imaging.h"
#include "framework/tests/gui/GuiWait.h"
#include "service_link/LayeredBitmap.h"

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

// The screen's pixels in R, as 0x00RRGGBB values row by row.
std::vector<uint32_t> ScreenPixels(const TRect& R)
{
    auto shot = CaptureScreen(R);
    std::vector<uint32_t> out;
    GdiFlush();
    for (int y = 0; y < R.Height(); ++y)
        for (int x = 0; x < R.Width(); ++x)
            out.push_back(layered::Row(*shot, y)[x] & 0xFFFFFF);
    return out;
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

// The repushes after a showing give only the bands around the picture's middle, trusting the middle to be
// clear: so nothing of any picture may lie outside them, whatever the target's size and region; a target too
// small for them to stay apart gets none.
TEST(Shadow, EdgeBandsHoldAllOfThePictureButItsClearMiddle)
{
    struct {
        int W, H;
        bool Rounded, Banded;
    } cases[] = {{300, 200, false, true}, {300, 200, true, true}, {747, 689, true, true},
                 {120, 40, false, true},  {48, 40, false, false}, {120, 0, false, false}};
    for (auto& c : cases) {
        Target t(100, 100, c.W, c.H);
        t.Form->Handle();
        if (c.Rounded)
            SetWindowRgn(t.Form->Handle(), CreateRoundRectRgn(0, 0, c.W + 1, c.H + 1, 16, 16), FALSE);
        auto* s = new TFrmShaddow(t.Form, L"shadow_bt", false, true);
        s->Init2(L"");
        TBitmap& work = s->WorkBitmap();
        const int W = work.Width(), H = work.Height();
        const std::vector<RECT> bands = TFrmShaddow::EdgeBands(W, H);
        ASSERT_EQ(bands.size(), c.Banded ? 4u : 0u) << c.W << "x" << c.H;
        if (bands.empty())
            continue;
        int outside = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool inBand = false;
                for (const RECT& b : bands)
                    inBand |= PtInRect(&b, POINT{x, y}) != FALSE;
                outside += !inBand && PixelOf(work, x, y) != 0;
            }
        EXPECT_EQ(outside, 0) << c.W << "x" << c.H << (c.Rounded ? " rounded" : "");
    }
}

// A part pushed to a layered window lands where it was placed and leaves the rest of the picture as the
// window had it.
TEST(Shadow, APartPushedToALayeredWindowReplacesOnlyItsRectangle)
{
    const int W = 160, H = 120;
    auto* f = new TForm(nullptr);
    f->SetBorderStyle(bsNone);
    f->SetBounds(300, 200, W, H);
    SetWindowLongPtrW(f->Handle(), GWL_EXSTYLE, GetWindowLongPtrW(f->Handle(), GWL_EXSTYLE) | WS_EX_LAYERED);
    // Opaque patterns, so the screen shows their colours as they are.
    auto fill = [](TBitmap& B, int W, int H, uint32_t Seed) {
        layered::Clear(B, W, H);
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                layered::Row(B, y)[x] =
                    0xFF000000u | ((x * 7 + Seed) & 0xFF) << 16 | ((y * 5) & 0xFF) << 8 | Seed;
    };
    TBitmap whole, part;
    fill(whole, W, H, 0x20);
    const POINT at{37, 21};
    fill(part, 50, 40, 0xC0);
    const POINT pos{300, 200};
    ASSERT_TRUE(layered::Push(f->Handle(), whole, &pos, 255));
    SetWindowPos(f->Handle(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ASSERT_TRUE(layered::PushPart(f->Handle(), part, at, SIZE{W, H}, &pos, 255));
    std::vector<uint32_t> expected;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const bool inPart = x >= at.x && x < at.x + 50 && y >= at.y && y < at.y + 40;
            expected.push_back(inPart ? PixelOf(part, x - at.x, y - at.y) & 0xFFFFFF
                                      : PixelOf(whole, x, y) & 0xFFFFFF);
        }
    const TRect r(pos.x, pos.y, pos.x + W, pos.y + H);
    EXPECT_TRUE(guiwait::PumpUntil([&] { return ScreenPixels(r) == expected; }, 5000));
    delete f;
}

// After a showing the shadow pushes its edge bands again; the screen then shows what a push of the whole
// picture shows, for the dialogs' shadow and for the main window's, even when the target's corners were
// rounded off after the showing (the bands are drawn for the target as it is then).
TEST(Shadow, TheRepushedBandsShowWhatTheWholePictureShows)
{
    struct {
        const wchar_t* Picture;
        int W, H;
        bool RoundedLater, FirstPaint, DesktopParent;
    } cases[] = {{L"shadow_bt", 300, 200, false, false, true}, {L"shadow", 747, 689, true, true, false}};
    for (auto& c : cases) {
        Target t(200, 120, c.W, c.H);
        t.Form->SetColor(clWhite);
        auto* s = new TFrmShaddow(t.Form, c.Picture, c.FirstPaint, c.DesktopParent);
        t.Form->Show();
        if (c.FirstPaint)
            ::UpdateWindow(t.Form->Handle());
        else
            t.Form->Perform(WM_ACTIVATE, WA_ACTIVE, 0);
        ASSERT_TRUE(s->Visible()) << c.W;
        ASSERT_TRUE(s->Repushing());
        if (c.RoundedLater)
            SetWindowRgn(t.Form->Handle(), CreateRoundRectRgn(0, 0, c.W + 1, c.H + 1, 16, 16), TRUE);
        ASSERT_TRUE(guiwait::PumpUntil([&] { return !s->Repushing(); }));
        const TRect r(s->Left(), s->Top(), s->Left() + s->Width(), s->Top() + s->Height());
        // Whatever stands beneath is the same for both looks; the shadow is what may differ.
        PumpFor(300);
        const std::vector<uint32_t> banded = ScreenPixels(r);
        s->UpdateWindow(255);
        EXPECT_TRUE(guiwait::PumpUntil([&] { return ScreenPixels(r) == banded; }, 3000)) << c.W;
    }
}
