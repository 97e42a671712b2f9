// Tests of the form animations with a clock and a frame sink of the test's own: the alphas and zoom of
// every step, zero-step animations, a form freed while it animates, the hide timer's hand-over, a skinned
// form's border window or prepared cover fading out in its place, and the small window helpers.

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sVclUtils.h"
#include "skin/engine/tests/AnimRecorder.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/ExtendedBorderSkin.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"
#include "skin/window_skinning/tests/MDITestKit.h"

namespace {

TForm* NewShownForm()
{
    auto* f = new TForm(Application);
    f->SetBorderStyle(bsNone);
    f->SetBounds(-2000, -2000, 40, 30);
    f->Handle();
    return f;
}

} // namespace

TEST(sVclUtils, StepperAlphasForFormsDialogsAndHides)
{
    struct Case {
        bool Hide, Dialog;
        int Time;
        std::vector<int> Alphas;
    };
    const Case cases[] = {
        {false, false, 48, {64, 128, 191, 255, 255}},
        {false, true, 48, {51, 102, 153, 204, 255}},
        {true, false, 48, {191, 128, 64, 0, 0}},
        {false, false, 11, {255}},
    };
    for (const Case& c : cases) {
        TacAnimStepper s;
        if (c.Hide)
            s.InitHide(c.Time, 255, atFading, 10, 10);
        else
            s.InitShow(c.Time, 255, atFading, 10, 10, c.Dialog);
        std::vector<int> got;
        for (int i = 0; i <= s.StepCount; ++i) {
            s.Next(nullptr, nullptr);
            got.push_back(s.Alpha());
            s.Advance();
        }
        EXPECT_EQ(got, c.Alphas) << c.Time << (c.Dialog ? " dialog" : "") << (c.Hide ? " hide" : "");
    }
}

TEST(sVclUtils, AeroShowGrowsFromTheCentralRectangleToFullSize)
{
    auto src = Bitmap32(16, 16, 0xFF0000FF);
    TBitmap dst(16, 16, pf32bit);
    TacAnimStepper s;
    s.InitShow(120, 255, atAero, 16, 16);
    ASSERT_EQ(s.StepCount, 10);
    s.Next(src.get(), &dst);
    // First frame: one eighth of the size (2 pixels) off every side stays clear.
    EXPECT_EQ(Px(dst, 1, 1), 0u);
    EXPECT_EQ(Px(dst, 2, 2), 0xFF0000FFu);
    EXPECT_EQ(Px(dst, 13, 13), 0xFF0000FFu);
    EXPECT_EQ(Px(dst, 14, 14), 0u);
    for (int i = 1; i <= 10; ++i) {
        s.Advance();
        s.Next(src.get(), &dst);
    }
    EXPECT_EQ(Px(dst, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(Px(dst, 15, 15), 0xFF0000FFu);
    EXPECT_EQ(s.Alpha(), 255);
}

TEST(sVclUtils, ShowAnimationPushesEveryStepAndEndsWithTheFormShown)
{
    TAnimRecorder rec;
    TForm* f = NewShownForm();
    f->SetAlphaBlend(true);
    auto snap = Bitmap32(40, 30, 0x00336699);
    AnimShowForm(f, snap.get(), 120, 200, atFading);
    // The start at 0, eleven steps, the final image at the target.
    ASSERT_EQ(rec.Alphas.size(), 13u);
    EXPECT_EQ(rec.Alphas.front(), 0);
    EXPECT_EQ(rec.Alphas[1], 20);
    EXPECT_EQ(rec.Alphas[11], 200);
    EXPECT_EQ(rec.Alphas.back(), 200);
    EXPECT_EQ(rec.Pauses, 11);
    EXPECT_EQ(rec.Centre.back(), 0xFF336699u); // snapshots are shown opaque
    EXPECT_FALSE(AnimationInProgress);
    EXPECT_TRUE(IsWindowVisible(f->Handle()));
    EXPECT_EQ(f->AlphaBlendValue(), 200);
    EXPECT_FALSE(IsWindow(rec.Windows.front())); // the cover went
    delete f;
}

TEST(sVclUtils, ZeroStepShowEndsAtOnceInTheFinalState)
{
    TAnimRecorder rec;
    TForm* f = NewShownForm();
    auto snap = Bitmap32(40, 30, 0xFF000000);
    AnimShowForm(f, snap.get(), 11, 255, atAero);
    EXPECT_EQ(rec.Pauses, 0);
    ASSERT_FALSE(rec.Alphas.empty());
    for (int a : rec.Alphas)
        EXPECT_EQ(a, 255);
    EXPECT_TRUE(IsWindowVisible(f->Handle()));
    EXPECT_FALSE(AnimationInProgress);
    delete f;
}

TEST(sVclUtils, FormFreedDuringItsShowStopsTheAnimation)
{
    TAnimRecorder rec;
    TForm* f = NewShownForm();
    rec.OnPause = [&](int N) {
        if (N == 3)
            delete f;
    };
    auto snap = Bitmap32(40, 30, 0xFF000000);
    AnimShowForm(f, snap.get(), 240, 255, atFading);
    EXPECT_EQ(rec.Pauses, 3);
    EXPECT_FALSE(AnimationInProgress);
    EXPECT_FALSE(IsWindow(rec.Windows.front()));
}

TEST(sVclUtils, HideRunsOnTheSharedTimerAndASecondHideReplacesTheFirst)
{
    TAnimRecorder rec;
    // No steps: nothing is shown and nothing runs.
    StartHideAnimation(std::make_unique<TacCoverWindow>(TRect(0, 0, 10, 10), true, nullptr),
                       Bitmap32(10, 10, 0), 11, atFading, 255);
    EXPECT_TRUE(rec.Alphas.empty());
    EXPECT_TRUE(!SharedHideTimer || !SharedHideTimer->Running());

    TForm* f = NewShownForm();
    auto look = Bitmap32(40, 30, 0x00FFFFFF);
    AnimHideForm(f, look.get(), 48, atFading);
    ASSERT_NE(SharedHideTimer, nullptr);
    ASSERT_TRUE(SharedHideTimer->Running());
    HWND firstCover = SharedHideTimer->Form->Handle();
    EXPECT_EQ(rec.Alphas,
              (std::vector<int>{255, 191})); // the image at full alpha, then the first step at once

    // A second hide while the first runs: the first cover goes at once, the second starts from its first
    // step.
    AnimHideForm(f, look.get(), 24, atFading);
    EXPECT_FALSE(IsWindow(firstCover));
    SharedHideTimer->SetEnabled(false); // the test drives the ticks
    rec.Alphas.clear();
    while (SharedHideTimer->Running())
        SharedHideTimer->OnTimerProc(SharedHideTimer);
    EXPECT_EQ(rec.Alphas, (std::vector<int>{0, 0}));
    EXPECT_FALSE(SharedHideTimer->Form);
    delete f;
}

TEST(sVclUtils, SkinnedFormFadesOutInItsBorderWindowOrPreparedCoverWhichOutliveTheForm)
{
    TAnimRecorder rec;
    TFrameSkin skin;
    skin.M->AnimEffects()->FormHide.Active = true;
    skin.M->AnimEffects()->FormHide.Time = 24;
    skin.M->AnimEffects()->FormShow.Active = false; // only the hide's frames are recorded
    auto f = OffScreenForm(bsSizeable, 160, 100);
    auto* p = new TsSkinProvider(f.get());
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    f->HandleNeeded();
    AnnounceSkin(f.get(), skin.M.get());
    f->SetVisible(true);
    p->BorderForm = new TacBorderForm(p);
    const HWND border = p->BorderForm->AForm->Handle();
    ASSERT_EQ(GetWindow(border, GW_OWNER), f->Handle());
    PaintFormFrame(p);
    ASSERT_FALSE(p->FCommonData->FCacheBmp->Empty());

    AnimHideForm(p);
    ASSERT_TRUE(SharedHideTimer && SharedHideTimer->Running());
    SharedHideTimer->SetEnabled(false); // the test drives the ticks
    EXPECT_EQ(SharedHideTimer->Form->Handle(), border) << "the border window itself fades";
    EXPECT_EQ(p->BorderForm->AForm, nullptr);
    EXPECT_EQ(GetWindow(border, GW_OWNER), nullptr) << "no longer the form's, so it stays when the form goes";
    EXPECT_FALSE(AnimationInProgress);
    ASSERT_FALSE(rec.Windows.empty());
    EXPECT_EQ(rec.Windows.front(), border);

    // A prepared cover is taken over the same way; the earlier hide's window goes at once.
    f->SetVisible(false);
    delete p->BorderForm;
    p->BorderForm = nullptr;
    f->SetVisible(true);
    p->CoverForm = MakeCoverForm(f->Handle());
    ASSERT_NE(p->CoverForm, nullptr);
    const HWND cover = p->CoverForm->Handle();
    AnimHideForm(p);
    EXPECT_FALSE(IsWindow(border));
    EXPECT_EQ(p->CoverForm, nullptr);
    ASSERT_TRUE(SharedHideTimer && SharedHideTimer->Running());
    SharedHideTimer->SetEnabled(false);
    EXPECT_EQ(SharedHideTimer->Form->Handle(), cover);
    f->Hide();
    delete p;
    f.reset();
    EXPECT_TRUE(IsWindow(cover)) << "the animation outlives its form";
    while (SharedHideTimer->Running())
        SharedHideTimer->OnTimerProc(SharedHideTimer);
    EXPECT_FALSE(IsWindow(cover));
}

TEST(sVclUtils, SkinnedFormShowsInItsBorderWindowWhichKeepsItsRegionAfterwards)
{
    TAnimRecorder rec;
    TFrameSkin skin;
    skin.M->SkinData->Active = false;
    skin.M->SetExtendedBorders(true); // the border window stays when the form shows
    skin.M->SkinData->Active = true;
    auto f = OffScreenForm(bsSizeable, 160, 100);
    auto* p = new TsSkinProvider(f.get());
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    f->HandleNeeded();
    AnnounceSkin(f.get(), skin.M.get());
    p->BorderForm = new TacBorderForm(p);
    const HWND border = p->BorderForm->AForm->Handle();
    std::vector<TacAnimEvent> events;
    p->FOnAfterAnimation = [&](TacAnimEvent E) { events.push_back(E); };
    p->FInAnimation = true;
    AnimShowForm(p, 120, 255, atFading);
    // The start at 0, eleven steps, the whole look at the target: all on the border window.
    ASSERT_EQ(rec.Alphas.size(), 13u);
    for (HWND w : rec.Windows)
        EXPECT_EQ(w, border);
    EXPECT_EQ(rec.Alphas.front(), 0);
    EXPECT_EQ(rec.Alphas.back(), 255);
    ASSERT_NE(p->BorderForm, nullptr);
    ASSERT_NE(p->BorderForm->AForm, nullptr);
    EXPECT_EQ(p->BorderForm->AForm->Handle(), border) << "the cover stays as the border";
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    EXPECT_NE(GetWindowRgn(border, rgn), ERROR) << "its region back after the whole look was shown";
    DeleteObject(rgn);
    EXPECT_TRUE(IsWindowVisible(f->Handle()));
    EXPECT_FALSE(p->FInAnimation);
    EXPECT_FALSE(AnimationInProgress);
    EXPECT_EQ(events, std::vector<TacAnimEvent>{aeShowing});

    // A provider that drops its border window meanwhile: the form is shown all the same.
    f->Hide();
    const int paused = rec.Pauses;
    rec.OnPause = [&](int N) {
        if (N == paused + 3) {
            delete p->BorderForm;
            p->BorderForm = nullptr;
        }
    };
    AnimShowForm(p, 120, 255, atFading);
    EXPECT_FALSE(IsWindow(border));
    EXPECT_TRUE(IsWindowVisible(f->Handle()));
    EXPECT_FALSE(AnimationInProgress);
    EXPECT_EQ(events.size(), 2u);
    f->Hide();
    delete p;
}

TEST(sVclUtils, SkinnedFormFreedDuringItsShowLeavesItsProviderAlone)
{
    TAnimRecorder rec;
    TFrameSkin skin;
    auto* f = new TForm(Application);
    f->SetBorderStyle(bsSizeable);
    f->SetBounds(-3000, -3000, 160, 100);
    auto* p = new TsSkinProvider(f);
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    f->HandleNeeded();
    AnnounceSkin(f, skin.M.get());
    int events = 0;
    p->FOnAfterAnimation = [&](TacAnimEvent) { ++events; };
    rec.OnPause = [&](int N) {
        if (N == 3)
            delete f; // the provider goes with its form
    };
    AnimShowForm(p, 240, 255, atFading);
    EXPECT_EQ(rec.Pauses, 3);
    EXPECT_EQ(events, 0);
    EXPECT_FALSE(AnimationInProgress);
}

// Left to right and mirrored: in a mirrored parent the children stand where the form is seen to hold them.
TEST(sVclUtils, PictureOfAnMdiParentHoldsItsChildrenWhereTheyLie)
{
    for (const DWORD formEx : {DWORD(0), DWORD(WS_EX_LAYOUTRTL)}) {
        SCOPED_TRACE(formEx ? "mirrored" : "left to right");
        TFormSkin skin;
        TMDIParent parent(skin, WS_EX_CLIENTEDGE, L"PLAINFORM", 300, 220, formEx);
        parent.Form->SetVisible(true);
        // The lower child black, the upper one in the window colour: the probes tell them and the background
        // apart.
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = &DefMDIChildProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = HBRUSH(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = L"ZvMDITestBlackChild";
        RegisterClassExW(&wc);
        MDICREATESTRUCTW mcs{};
        mcs.szClass = wc.lpszClassName;
        mcs.szTitle = L"Low";
        mcs.hOwner = wc.hInstance;
        mcs.x = mcs.y = 10;
        mcs.cx = 90;
        mcs.cy = 70;
        mcs.style = WS_VISIBLE | WS_OVERLAPPEDWINDOW;
        const HWND low = HWND(SendMessageW(parent.Client, WM_MDICREATE, 0, LPARAM(&mcs)));
        const HWND high = parent.AddChild(L"High", 60, 40, 90, 70);
        ASSERT_TRUE(low && high);
        const HWND form = parent.Form->Handle();
        RECT wr{};
        GetWindowRect(form, &wr);
        auto snap = Bitmap32(wr.right - wr.left, wr.bottom - wr.top, 0xFF123456);
        TRect client;
        ClientRectInWindow(form, client);
        PaintControlToBitmap(snap.get(), parent.Form.get(), client.left, client.top, parent.Provider);
        GdiFlush();
        // Where the client's top-left corner is seen on the screen.
        WINDOWINFO info{};
        info.cbSize = sizeof info;
        GetWindowInfo(form, &info);
        const POINT origin{info.rcClient.left, info.rcClient.top};
        // A point of a child's window as the screen shows it, Dx from its seen left edge.
        auto at = [&](HWND W, int Dx, int Dy) {
            RECT r{};
            GetWindowRect(W, &r);
            return Px(*snap, client.left + r.left - origin.x + Dx, client.top + r.top - origin.y + Dy) &
                   0xFFFFFF;
        };
        RECT lr{};
        GetWindowRect(low, &lr);
        const int lw = lr.right - lr.left, lh = lr.bottom - lr.top;
        // The lower child's client clear of the upper one: its left quarter left to right, its right quarter
        // mirrored, where the upper child, 50 pixels further along, does not reach.
        EXPECT_EQ(at(low, formEx ? lw * 3 / 4 : lw / 4, lh - 8), 0x000000u)
            << "the lower child's client, clear of the upper one";
        const COLORREF window = GetSysColor(COLOR_WINDOW);
        const uint32_t windowPixel = (GetRValue(window) << 16) | (GetGValue(window) << 8) | GetBValue(window);
        EXPECT_EQ(at(high, lw / 2, lh - 8), windowPixel) << "the upper child over the lower one";
    }
}

TEST(sVclUtils, WithoutLayeredWindowsTheSkinChangeBlendsOnAnOutputWindowInTheFormsPlace)
{
    TAnimRecorder rec;
    TFrameSkin skin;
    skin.M->AnimEffects()->FormShow.Active = false; // shown at once: only the skin change is recorded
    auto f = OffScreenForm(bsSizeable, 160, 100);
    auto* p = new TsSkinProvider(f.get());
    p->FCommonData->SetSkinSection(L"FRAMEFORM");
    f->HandleNeeded();
    AnnounceSkin(f.get(), skin.M.get());
    f->SetVisible(true);
    const TUpdateLayeredWindow layered = UpdateLayeredWindowProc;
    UpdateLayeredWindowProc = nullptr;
    HWND out = nullptr;
    RECT outRect{}, formRect{};
    GetWindowRect(f->Handle(), &formRect);
    bool shown = false, snapshotFits = false;
    rec.OnPause = [&](int N) {
        if (N != 1 || !SharedOutputWindow)
            return;
        out = SharedOutputWindow->Handle();
        shown = IsWindowVisible(out);
        GetWindowRect(out, &outRect);
        snapshotFits = SharedSnapshot && SharedSnapshot->Width() == formRect.right - formRect.left &&
                       SharedSnapshot->Height() == formRect.bottom - formRect.top;
    };
    AnimChangeSkin(f.get(), 120, 255, atFading);
    UpdateLayeredWindowProc = layered;
    EXPECT_EQ(rec.Pauses, 10);
    EXPECT_TRUE(rec.Alphas.empty()) << "no layered window is used";
    ASSERT_NE(out, nullptr);
    EXPECT_TRUE(shown);
    EXPECT_TRUE(EqualRect(&outRect, &formRect));
    EXPECT_TRUE(snapshotFits) << "the screen under the form, at the form's size";
    EXPECT_FALSE(IsWindow(out)) << "the output window goes after the change";
    EXPECT_EQ(SharedOutputWindow, nullptr);
    EXPECT_EQ(SharedSnapshot, nullptr);
    EXPECT_FALSE(AnimationInProgress);

    // A form freed during the change takes its output window along; nothing is freed twice.
    f->Hide();
    delete p;
    auto* g = new TForm(Application);
    g->SetBounds(-3000, -3000, 60, 40);
    g->HandleNeeded();
    g->SetVisible(true);
    const int paused = rec.Pauses;
    rec.OnPause = [&](int N) {
        if (N == paused + 2)
            delete g;
    };
    UpdateLayeredWindowProc = nullptr;
    AnimChangeSkin(g, 120, 255, atFading);
    UpdateLayeredWindowProc = layered;
    EXPECT_EQ(rec.Pauses, paused + 2);
    EXPECT_EQ(SharedOutputWindow, nullptr);
    EXPECT_EQ(SharedSnapshot, nullptr);
    EXPECT_FALSE(AnimationInProgress);
}

TEST(sVclUtils, PlaceAfterSiblingMovesAControlWithinItsParentOnly)
{
    TForm form(nullptr);
    auto* a = new TPanel(&form);
    auto* b = new TPanel(&form);
    auto* c = new TPanel(&form);
    for (TControl* x : {static_cast<TControl*>(a), static_cast<TControl*>(b), static_cast<TControl*>(c)})
        x->SetParent(&form);
    TForm other(nullptr);
    auto* stranger = new TPanel(&other);
    stranger->SetParent(&other);
    auto order = [&] {
        std::vector<TControl*> v;
        for (int i = 0; i < form.ControlCount(); ++i)
            v.push_back(form.Controls(i));
        return v;
    };
    PlaceAfterSibling(c, a);
    EXPECT_EQ(order(), (std::vector<TControl*>{a, c, b}));
    PlaceAfterSibling(a, b);
    EXPECT_EQ(order(), (std::vector<TControl*>{c, b, a}));
    PlaceAfterSibling(c, stranger);
    EXPECT_EQ(order(), (std::vector<TControl*>{c, b, a}));
}

TEST(sVclUtils, Helpers)
{
    EXPECT_EQ(AlignedTextFlags(nullptr, 2), UINT(DT_CENTER | DT_EXPANDTABS | DT_VCENTER));
    EXPECT_EQ(AlignedTextFlags(nullptr, 1), UINT(DT_RIGHT | DT_EXPANDTABS | DT_VCENTER));
    auto* f = new TForm(Application);
    auto* inner = new TForm(f);
    EXPECT_EQ(OwnerFormOf(inner), inner);
    TComponent c(f);
    EXPECT_EQ(OwnerFormOf(&c), f);
    EXPECT_EQ(OwnerFormOf(nullptr), nullptr);

    auto* top1 = new TPanel(f);
    top1->SetParent(f);
    top1->SetAlign(alTop);
    top1->SetHeight(10);
    auto* top2 = new TPanel(f);
    top2->SetParent(f);
    top2->SetAlign(alTop);
    top2->SetHeight(7);
    EXPECT_EQ(SumAlignedChildSizes(f, alTop, false), 17);
    EXPECT_EQ(SumAlignedChildSizes(f, alClient, true), 0);
    top2->Hide();
    EXPECT_EQ(SumAlignedChildSizes(f, alTop, false), 10);
    delete f;
}

namespace {

// A maximized form (only its style says so: it stays off screen) under the extended-border skin, with the
// skin's maximized title height given, its border window made and its frame painted.
struct TMaximizedBorderForm {
    explicit TMaximizedBorderForm(int MaxTitle)
    {
        Skin.M->SkinData->ExMaxHeight = MaxTitle;
        F = OffScreenForm(bsSizeable, 200, 120);
        P = new TsSkinProvider(F.get());
        P->FCommonData->SetSkinSection(L"FRAMEFORM");
        F->HandleNeeded();
        H = F->Handle();
        SetWindowLongW(H, GWL_STYLE, GetWindowLongW(H, GWL_STYLE) | WS_MAXIMIZE);
        AnnounceSkin(F.get(), Skin.M.get());
        if (!P->BorderForm)
            P->BorderForm = new TacBorderForm(P);
        P->BorderForm->CreateNewForm();
        PaintFormFrame(P);
        Frame = WindowBorderWidth(H, nullptr, false);
        Sys = SysCaptionHeight(F.get());
    }
    ~TMaximizedBorderForm()
    {
        F->Hide();
        delete P;
    }
    // The distance from the top of the first window an animation pushes a frame to down to the form's top.
    int CoverAbove(TAnimRecorder& Rec, const std::function<void()>& Animate)
    {
        RECT cover{};
        bool seen = false;
        Rec.OnPush = [&](HWND W, TBitmap*, uint8_t) {
            if (!seen)
                GetWindowRect(W, &cover);
            seen = true;
        };
        Animate();
        Rec.OnPush = nullptr;
        RECT fr{};
        GetWindowRect(H, &fr);
        EXPECT_TRUE(seen);
        EXPECT_EQ(cover.left, fr.left - P->BorderForm->OffsetX());
        return fr.top - cover.top;
    }

    TExtendedSkin Skin;
    std::unique_ptr<TForm> F;
    TsSkinProvider* P = nullptr;
    HWND H = nullptr;
    int Frame = 0, Sys = 0;
};

} // namespace

TEST(sVclUtils, MaximizedFormKeepingTheSystemCaptionShowsAndChangesSkinLowerInItsBorderWindow)
{
    TAnimRecorder rec;
    TMaximizedBorderForm m(10); // a maximized title too low for the system's caption
    m.P->FSysExHeight = 0;      // recorded by the show itself
    const int shown = m.CoverAbove(rec, [&] { AnimShowForm(m.P, 24, 255, atFading); });
    EXPECT_EQ(m.P->FSysExHeight, 1);
    EXPECT_EQ(shown, m.Frame + m.Skin.M->FormShadowSize.top + (TExtendedSkin::ExTitle - m.Sys - m.Frame));
    EXPECT_NE(shown, m.P->BorderForm->OffsetY()) << "not where a normal form's picture lies";

    const int changed = m.CoverAbove(rec, [&] { AnimChangeSkin(m.F.get(), 24, 255, atFading); });
    EXPECT_EQ(changed, m.Skin.M->FormShadowSize.top) << "right under the shadow";
    EXPECT_FALSE(AnimationInProgress);
}

TEST(sVclUtils, MaximizedFormWithTheSkinsOwnMaximizedTitleChangesSkinShiftedByTheTitlesDifference)
{
    TAnimRecorder rec;
    const int sysCaption = GetSystemMetrics(SM_CYCAPTION);
    const int maxTitle = sysCaption + 4; // high enough for the system's caption, lower than the normal title
    ASSERT_LT(maxTitle, TExtendedSkin::ExTitle);
    TMaximizedBorderForm m(maxTitle);
    ASSERT_EQ(m.P->FSysExHeight, 0);
    const int changed = m.CoverAbove(rec, [&] { AnimChangeSkin(m.F.get(), 24, 255, atFading); });
    EXPECT_EQ(changed,
              m.Skin.M->FormShadowSize.top + 2 * TExtendedSkin::ExTitle - m.Sys - m.Frame - maxTitle);

    // Restored, the same skin places the new border window as the border form places it.
    SetWindowLongW(m.H, GWL_STYLE, GetWindowLongW(m.H, GWL_STYLE) & ~WS_MAXIMIZE);
    const int normal = m.CoverAbove(rec, [&] { AnimChangeSkin(m.F.get(), 24, 255, atFading); });
    EXPECT_EQ(normal, m.P->BorderForm->OffsetY());
}
