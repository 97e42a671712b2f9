// sVclUtils: form and dialog show, hide and skin-change animations on layered cover windows, and small
// window helpers. Everything runs on the main thread; the hide animation's ticks arrive there from its timer.

#include "skin/engine/sVclUtils.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <versionhelpers.h>

#include "skin/engine/acPixels.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/acDials.h"
#include "skin/window_skinning/acGlow.h"
#include "skin/window_skinning/acMDI.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {

void PushLayered(HWND Wnd, TBitmap* Frame, uint8_t Alpha)
{
    if (!Wnd || !Frame || Frame->Empty() || !UpdateLayeredWindowProc)
        return;
    HDC screen = GetDC(nullptr);
    SIZE size{Frame->Width(), Frame->Height()};
    POINT src{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, Alpha, AC_SRC_ALPHA};
    // The window takes premultiplied colours: a copy is made so the frame keeps its own.
    TBitmap pre(Frame->Width(), Frame->Height(), pf32bit);
    TacRows s(Frame), d(&pre);
    for (int y = 0; s && d && y < s.H; ++y) {
        const uint32_t* sr = s.Row(y);
        uint32_t* dr = d.Row(y);
        for (int x = 0; x < s.W; ++x) {
            uint32_t p = sr[x], a = p >> 24;
            dr[x] = (a << 24) | ((((p >> 16) & 0xFF) * a / 255) << 16) |
                    ((((p >> 8) & 0xFF) * a / 255) << 8) | ((p & 0xFF) * a / 255);
        }
    }
    UpdateLayeredWindowProc(Wnd, screen, nullptr, &size, pre.Canvas()->Handle(), &src, 0, &blend, ULW_ALPHA);
    ReleaseDC(nullptr, screen);
}

const wchar_t CoverClassName[] = L"acCoverWindow";

void RegisterCoverClass()
{
    static bool done = false;
    if (done)
        return;
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = CoverClassName;
    RegisterClassExW(&wc);
    done = true;
}

std::unique_ptr<TBitmap> OpaqueCopy(const TBitmap* Src)
{
    auto copy = std::make_unique<TBitmap>();
    copy->Assign(const_cast<TBitmap*>(Src));
    copy->SetPixelFormat(pf32bit);
    SetRectAlpha(copy.get(), TRect(0, 0, copy->Width(), copy->Height()), 255, false);
    return copy;
}

TRect WindowRectOf(HWND Wnd)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    return TRect(r);
}

bool IsTopMost(HWND Wnd)
{
    return (GetWindowLongW(Wnd, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

void FinishForm(TCustomForm* Form, uint8_t BlendValue)
{
    if (Form->AlphaBlend())
        Form->SetAlphaBlendValue(BlendValue);
    HWND h = Form->Handle();
    SendMessageW(h, WM_SETREDRAW, 1, 0);
    RedrawWindow(h, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW | RDW_FRAME);
}

} // namespace

std::function<void(DWORD Ms)> AnimationPause = [](DWORD Ms) { Sleep(Ms); };
std::function<void(HWND Wnd, TBitmap* Frame, uint8_t Alpha)> AnimationPush = PushLayered;
TacHideTimer* SharedHideTimer = nullptr;
TOutputWindow* SharedOutputWindow = nullptr;
std::unique_ptr<TBitmap> SharedSnapshot;

// --- stepping
// -----------------------------------------------------------------------------------------------

void TacAnimStepper::InitShow(int Time, uint8_t Target, TacAnimType Mode, int Width, int Height, bool Dialog)
{
    FHide = false;
    FCleared = false;
    FTarget = Target;
    AnimType = Mode;
    StepCount = std::max(Time, 0) / AnimStepMs;
    Trans = 0;
    // No steps: the one frame shows the target at once.
    p = Dialog ? double(Target) / (StepCount + 1) : StepCount > 0 ? double(Target) / StepCount : Target;
    if (Mode == atAero && StepCount > 0) {
        dx = double(Width) / (StepCount * 8);
        dy = double(Height) / (StepCount * 8);
        l = Width / 8.0;
        t = Height / 8.0;
        r = Width - Width / 8.0;
        b = Height - Height / 8.0;
    } else {
        dx = dy = l = t = r = b = 0;
    }
}

void TacAnimStepper::InitHide(int Time, uint8_t Start, TacAnimType Mode, int Width, int Height)
{
    FHide = true;
    FCleared = false;
    FTarget = 0;
    AnimType = Mode;
    StepCount = std::max(Time, 0) / AnimStepMs;
    Trans = Start;
    p = StepCount > 0 ? double(Start) / StepCount : Start;
    if (Mode == atAero && StepCount > 0) {
        dx = -double(Width) / (StepCount * 8);
        dy = -double(Height) / (StepCount * 8);
        l = t = 0;
        r = Width;
        b = Height;
    } else {
        dx = dy = l = t = r = b = 0;
    }
}

uint8_t TacAnimStepper::Alpha() const
{
    return uint8_t(std::clamp(RoundEven(Trans), 0, 255));
}

void TacAnimStepper::Next(TBitmap* Src, TBitmap* Dst)
{
    Trans = FHide ? std::max(Trans - p, 0.0) : std::min(Trans + p, FTarget);
    if (!Src || !Dst)
        return;
    if (AnimType == atFading) {
        // The picture is the same in every frame: only the alpha changes after the first copy.
        if (l != 1) {
            BitBlt(Dst->Canvas()->Handle(), 0, 0, Src->Width(), Src->Height(), Src->Canvas()->Handle(), 0, 0,
                   SRCCOPY);
            GdiFlush();
            l = 1;
        }
        return;
    }
    HDC dc = Dst->Canvas()->Handle();
    if (FHide || !FCleared) {
        TacRows rows(Dst);
        for (int y = 0; rows && y < rows.H; ++y)
            std::fill_n(rows.Row(y), rows.W, 0u);
        FCleared = true;
    }
    if (l >= 0 && t >= 0) {
        int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
        int x0 = RoundEven(l), y0 = RoundEven(t), x1 = RoundEven(r), y1 = RoundEven(b);
        StretchBlt(dc, x0, y0, x1 - x0, y1 - y0, Src->Canvas()->Handle(), 0, 0, Src->Width(), Src->Height(),
                   SRCCOPY);
        SetStretchBltMode(dc, oldMode);
    } else {
        BitBlt(dc, 0, 0, Src->Width(), Src->Height(), Src->Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    GdiFlush();
}

void TacAnimStepper::Advance()
{
    if (AnimType != atAero)
        return;
    l -= dx;
    t -= dy;
    r += dx;
    b += dy;
}

// --- cover window
// -------------------------------------------------------------------------------------------

TacCoverWindow::TacCoverWindow(const TRect& ScreenRect, bool TopMost, HWND InsertAfter)
{
    RegisterCoverClass();
    DWORD ex = WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW | (TopMost ? WS_EX_TOPMOST : 0);
    FHandle = CreateWindowExW(ex, CoverClassName, L"", WS_POPUP, ScreenRect.left, ScreenRect.top,
                              ScreenRect.Width(), ScreenRect.Height(),
                              Application ? Application->Handle() : nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    if (FHandle && !TopMost && InsertAfter)
        SetWindowPos(FHandle, InsertAfter, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
}

TacCoverWindow::TacCoverWindow(TForm* Adopted) : FAdopted(Adopted)
{
    if (Adopted)
        FHandle = Adopted->Handle();
}

TacCoverWindow::~TacCoverWindow()
{
    if (FAdopted)
        FAdopted.reset();
    else if (FHandle)
        DestroyWindow(FHandle);
}

void TacCoverWindow::Show()
{
    if (FHandle)
        SetWindowPos(FHandle, nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW |
                         SWP_NOOWNERZORDER | SWP_NOCOPYBITS);
}

// --- hide timer
// ---------------------------------------------------------------------------------------------

TacHideTimer::TacHideTimer(TComponent* AOwner) : TacThreadedTimer(AOwner, false) {}

TacHideTimer::~TacHideTimer()
{
    if (SharedHideTimer == this)
        SharedHideTimer = nullptr;
    SetEnabled(false);
    FreeObjects();
}

void TacHideTimer::FreeObjects()
{
    Form.reset();
    SrcBmp.reset();
    DstBmp.reset();
}

void TacHideTimer::Anim_Init()
{
    int w = SrcBmp ? SrcBmp->Width() : 0, h = SrcBmp ? SrcBmp->Height() : 0;
    Steps.InitHide(StepCount * AnimStepMs, uint8_t(StartBlendValue), AnimType, w, h);
}

void TacHideTimer::Anim_DoNext()
{
    Steps.Next(SrcBmp.get(), DstBmp.get());
}

void TacHideTimer::Anim_GoToNext()
{
    Steps.Advance();
}

void TacHideTimer::OnTimerProc(TObject*)
{
    if (!Form)
        return;
    if (i > StepCount) {
        // Paused rather than stopped: the worker stays for the next hide.
        SetInterval(65535);
        SetOnTimer(nullptr);
        SetEnabled(false);
        FreeObjects();
        return;
    }
    Anim_DoNext();
    AnimationPush(Form->Handle(), DstBmp.get(), Steps.Alpha());
    Anim_GoToNext();
    ++i;
}

void StartHideAnimation(std::unique_ptr<TacCoverWindow> Cover, std::unique_ptr<TBitmap> Snapshot, int Time,
                        TacAnimType Mode, uint8_t BlendValue)
{
    if (SharedHideTimer) {
        SharedHideTimer->SetEnabled(false);
        SharedHideTimer->FreeObjects();
    }
    const int stepCount = std::max(Time, 0) / AnimStepMs;
    if (stepCount == 0 || !Cover || !Snapshot || Snapshot->Empty())
        return; // both are freed here: nothing is shown
    if (!SharedHideTimer)
        SharedHideTimer = new TacHideTimer(Application);
    TacHideTimer* t = SharedHideTimer;
    t->i = 0;
    t->SrcBmp = std::move(Snapshot);
    t->StartBlendValue = BlendValue;
    t->Form = std::move(Cover);
    t->AnimType = Mode;
    t->SetInterval(AnimStepMs);
    t->StepCount = stepCount;
    AnimationPush(t->Form->Handle(), t->SrcBmp.get(), BlendValue);
    SetWindowPos(t->Form->Handle(), HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER | SWP_NOCOPYBITS |
                     SWP_NOACTIVATE | SWP_NOREDRAW);
    t->DstBmp = std::make_unique<TBitmap>(t->SrcBmp->Width(), t->SrcBmp->Height(), pf32bit);
    t->Anim_Init();
    if (Application && Application->Terminated()) {
        while (t->Running()) {
            t->OnTimerProc(t);
            if (t->Running())
                AnimationPause(AnimStepMs);
        }
        return;
    }
    t->SetOnTimer([t](TObject* Sender) { t->OnTimerProc(Sender); });
    t->OnTimerProc(t);
    t->SetEnabled(true);
}

// --- form animations
// ----------------------------------------------------------------------------------------

void AnimShowForm(TCustomForm* Form, TBitmap* Snapshot, int Time, uint8_t BlendValue, TacAnimType Mode)
{
    if (!Form || !Snapshot || Snapshot->Empty())
        return;
    AnimationInProgress = true;
    TFreeWatch watch(Form);
    // A form hidden while it fades in (closed from a handler run meanwhile) stays hidden.
    const bool wasVisible = Form->Visible();
    auto closed = [&] { return watch.Gone() || (wasVisible && !Form->Visible()); };
    HWND formWnd = Form->Handle();
    auto snap = OpaqueCopy(Snapshot);
    TacAnimStepper steps;
    steps.InitShow(Time, BlendValue, Mode, snap->Width(), snap->Height());
    const TRect bounds =
        Bounds(WindowRectOf(formWnd).left, WindowRectOf(formWnd).top, snap->Width(), snap->Height());
    const bool topMost = IsTopMost(formWnd);
    auto cover = std::make_unique<TacCoverWindow>(bounds, topMost,
                                                  topMost ? nullptr : GetWindow(formWnd, GW_HWNDPREV));
    AnimationPush(cover->Handle(), snap.get(), steps.StepCount == 0 ? BlendValue : 0);
    cover->Show();
    TBitmap frame(snap->Width(), snap->Height(), pf32bit);
    // Without steps the first push already showed the final image.
    for (int i = 0; steps.StepCount > 0 && i <= steps.StepCount; ++i) {
        steps.Next(snap.get(), &frame);
        AnimationPush(cover->Handle(), &frame, steps.Alpha());
        steps.Advance();
        AnimationPause(AnimStepMs);
        if (closed())
            break;
    }
    if (closed()) {
        // The form went while it was shown: its animation ends with it.
        AnimationInProgress = false;
        return;
    }
    AnimationPush(cover->Handle(), snap.get(), BlendValue);
    // The form takes the cover's place, shown and redrawn at once, before the cover goes.
    SetWindowPos(formWnd, cover->Handle(), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_SHOWWINDOW);
    AnimationInProgress = false;
    FinishForm(Form, BlendValue);
    if (DwmCompositionActive())
        AnimationPause(AnimStepMs);
}

void AnimHideForm(TCustomForm* Form, const TBitmap* Snapshot, int Time, TacAnimType Mode)
{
    if (!Form || !Snapshot || Snapshot->Empty() || Form->FormStyle() == fsMDIChild ||
        !Form->HandleAllocated())
        return;
    AnimationInProgress = true;
    HWND formWnd = Form->Handle();
    auto cover = std::make_unique<TacCoverWindow>(WindowRectOf(formWnd), true, nullptr);
    StartHideAnimation(std::move(cover), OpaqueCopy(Snapshot), Time, Mode, 255);
    AnimationInProgress = false;
}

void AnimChangeSkin(TCustomForm* Form, TBitmap* NewLook, int Time, uint8_t BlendValue, TacAnimType Mode)
{
    if (!Form)
        return;
    AnimationInProgress = true;
    TFreeWatch watch(Form);
    HWND formWnd = Form->Handle();
    if (NewLook && !NewLook->Empty() && LayeredWindowsSupported()) {
        auto snap = OpaqueCopy(NewLook);
        TacAnimStepper steps;
        steps.InitShow(Time, BlendValue, Mode, snap->Width(), snap->Height());
        const bool topMost = IsTopMost(formWnd);
        auto cover = std::make_unique<TacCoverWindow>(
            Bounds(WindowRectOf(formWnd).left, WindowRectOf(formWnd).top, snap->Width(), snap->Height()),
            topMost, topMost ? nullptr : GetWindow(formWnd, GW_HWNDPREV));
        AnimationPush(cover->Handle(), snap.get(), steps.StepCount == 0 ? BlendValue : 0);
        cover->Show();
        TBitmap frame(snap->Width(), snap->Height(), pf32bit);
        for (int i = 0; steps.StepCount > 0 && i <= steps.StepCount && !watch.Gone(); ++i) {
            steps.Next(snap.get(), &frame);
            AnimationPush(cover->Handle(), &frame, steps.Alpha());
            steps.Advance();
            AnimationPause(AnimStepMs);
        }
    }
    AnimationInProgress = false;
    if (!watch.Gone())
        FinishForm(Form, BlendValue);
}

namespace {

// The MDI children of an MDI parent form, the lowest first, each where it lies in the form's client area
// (whose origin is at X, Y in the bitmap): they live in the MDI client, not among the form's controls.
void PaintMDIChildren(TBitmap* Bitmap, TCustomForm* Form, int X, int Y)
{
    const std::vector<HWND> children = MDIChildrenOf(Form);
    HDC dc = Bitmap->Canvas()->Handle();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        const HWND child = *it;
        if (!IsWindowVisible(child) || IsIconic(child))
            continue;
        // Where the child is seen in the client (a mirrored form's own client origin is at its right edge).
        const TRect r = WindowRectOf(child);
        const POINT seen = SeenClientPoint(Form->Handle(), POINT{r.left, r.top});
        const int x = X + seen.x, y = Y + seen.y;
        if (TWinControl* c = TWinControl::FindControl(child)) {
            PaintControlToBitmap(Bitmap, c, x, y, nullptr);
            continue;
        }
        const int saved = SaveDC(dc);
        POINT old;
        OffsetViewportOrgEx(dc, x, y, &old);
        IntersectClipRect(dc, 0, 0, r.Width(), r.Height());
        SendMessageW(child, WM_PRINT, WPARAM(dc), PRF_NONCLIENT | PRF_CLIENT | PRF_CHILDREN | PRF_ERASEBKGND);
        RestoreDC(dc, saved);
    }
}

} // namespace

void PaintControlToBitmap(TBitmap* Bitmap, TControl* Control, int X, int Y, TsSkinProvider* Provider)
{
    if (!Bitmap || !Control || Bitmap->Empty())
        return;
    HDC dc = Bitmap->Canvas()->Handle();
    if (!Provider && !Control->Visible() && Control->Parent()) {
        TacBackgroundInfo info;
        QueryControlBackground(info, Control->Parent(), false);
        const TRect place = Bounds(X, Y, Control->Width(), Control->Height());
        if (info.BgType == btCache && info.Bmp)
            BitBlt(dc, X, Y, place.Width(), place.Height(), info.Bmp->Canvas()->Handle(),
                   info.Offset.x + Control->Left(), info.Offset.y + Control->Top(), SRCCOPY);
        else
            FillRectColor(dc, place, info.Color);
        GdiFlush();
        return;
    }
    auto* win = dynamic_cast<TWinControl*>(Control);
    const int saved = SaveDC(dc);
    if (!win) {
        POINT old;
        OffsetViewportOrgEx(dc, X, Y, &old);
        IntersectClipRect(dc, 0, 0, Control->Width(), Control->Height());
        Control->Perform(SM_ALPHACMD, MakeSkinWParam(scSetPrintDC), LPARAM(dc));
        Control->Perform(WM_PRINT, WPARAM(dc), PRF_CLIENT | PRF_ERASEBKGND);
        Control->Perform(SM_ALPHACMD, MakeSkinWParam(scSetPrintDC), 0);
    } else if (win->HandleAllocated() && QueryWindowSkinFlag(win->Handle(), scIsHandled)) {
        POINT old;
        OffsetViewportOrgEx(dc, X, Y, &old);
        IntersectClipRect(dc, 0, 0, Control->Width(), Control->Height());
        SendSkinMessage(win->Handle(), MakeSkinWParam(scSetPrintDC), LPARAM(dc));
        SendMessageW(win->Handle(), WM_PRINT, WPARAM(dc), PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
        SendSkinMessage(win->Handle(), MakeSkinWParam(scSetPrintDC), 0);
        RestoreDC(dc, saved);
        // Children in the control's own coordinates: a top-level form's origin is its client area.
        for (int i = 0; i < win->ControlCount(); ++i)
            if (auto* child = dynamic_cast<TWinControl*>(win->Controls(i)); child && child->Visible()) {
                const TPoint at = ChildInPicture(win, child, X, Y);
                PaintControlToBitmap(Bitmap, child, at.x, at.y, nullptr);
            }
        if (auto* form = dynamic_cast<TCustomForm*>(win); form && form->FormStyle() == fsMDIForm)
            PaintMDIChildren(Bitmap, form, X, Y);
        GdiFlush();
        return;
    } else {
        win->PaintTo(dc, X, Y);
    }
    RestoreDC(dc, saved);
    GdiFlush();
}

TPoint ChildInPicture(TWinControl* Parent, TControl* Child, int X, int Y)
{
    const TRect own = Bounds(Child->Left(), Child->Top(), Child->Width(), Child->Height());
    if (!Parent->HandleAllocated())
        return TPoint(X + own.left, Y + own.top);
    RECT c{};
    GetClientRect(Parent->Handle(), &c);
    const TRect seen = SeenRect(Parent->Handle(), own, c.right);
    return TPoint(X + seen.left, Y + seen.top);
}

// The form's whole window as its provider prints it (frame and client, each at its place in the window),
// with the form's windowed controls painted in at their places in the client area.
static void PaintFormPicture(TBitmap* Snap, TsSkinProvider* Provider)
{
    TForm* form = Provider->Form;
    const HWND h = form->Handle();
    const HDC dc = Snap->Canvas()->Handle();
    SendSkinMessage(h, MakeSkinWParam(scSetPrintDC), LPARAM(dc));
    SendMessageW(h, WM_PRINT, WPARAM(dc), PRF_CLIENT | PRF_NONCLIENT | PRF_ERASEBKGND);
    SendSkinMessage(h, MakeSkinWParam(scSetPrintDC), 0);
    TRect client;
    ClientRectInWindow(h, client);
    for (int i = 0; i < form->ControlCount(); ++i)
        if (auto* child = dynamic_cast<TWinControl*>(form->Controls(i)); child && child->Visible()) {
            const TPoint at = ChildInPicture(form, child, client.left, client.top);
            PaintControlToBitmap(Snap, child, at.x, at.y, nullptr);
        }
    if (form->FormStyle() == fsMDIForm)
        PaintMDIChildren(Snap, form, client.left, client.top);
    GdiFlush();
}

namespace {

// The provider's whole window as it looks now: the frame from its cache with the form's client painted in.
std::unique_ptr<TBitmap> ProviderWindowImage(TsSkinProvider* Provider)
{
    TForm* form = Provider->Form;
    RECT wr{};
    GetWindowRect(form->Handle(), &wr);
    auto snap = NewBitmap32(std::max<int>(1, wr.right - wr.left), std::max<int>(1, wr.bottom - wr.top));
    if (TBitmap* cache = Provider->FCommonData->FCacheBmp; cache && !cache->Empty())
        BitBlt(snap->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0,
               0, SRCCOPY);
    PaintFormPicture(snap.get(), Provider);
    return snap;
}

} // namespace

namespace {

// How far above the form's window the border window's picture starts while the form shows: a maximized form
// that keeps the system's caption height lies lower in it.
int ShowCoverOffsetY(TsSkinProvider* P)
{
    TacBorderForm* border = P->BorderForm;
    if (!P->FSysExHeight)
        return border->OffsetY();
    return WindowBorderWidth(P->Form->Handle(), nullptr, false) + border->ShadowSize().top +
           BorderFormCaptionOffset(border);
}

// The same for the new border window of a skin change. A maximized form that keeps the system's caption lies
// right under the shadow; one whose skin has a maximized title of its own is shifted by the difference of
// the two titles.
int ChangeCoverOffsetY(TsSkinProvider* P)
{
    TacBorderForm* border = P->BorderForm;
    const int shadowTop = border->ShadowSize().top;
    if (P->FSysExHeight)
        return shadowTop;
    const HWND h = P->Form->Handle();
    const int title = SkinExTitleHeight(border);
    const int maxTitle = DefaultSkinManager ? DefaultSkinManager->SkinData->ExMaxHeight : 0;
    if (IsZoomed(h) && maxTitle && maxTitle != title)
        return shadowTop + 2 * title - SysCaptionHeight(P->Form) - WindowBorderWidth(h, nullptr, false) -
               maxTitle;
    return border->OffsetY();
}

// The show animation of a form with an extended-border window: that window is the cover, without its region
// while the whole look steps in, and stays as the border afterwards.
void ShowInBorderWindow(TsSkinProvider* P, int Time, uint8_t BlendValue, TacAnimType Mode, TFreeWatch& Watch)
{
    TacBorderForm* border = P->BorderForm;
    TForm* form = P->Form;
    border->CreateNewForm();
    const HWND cover = border->AForm->Handle();
    // Painting and showing the form run the provider, which may drop its border window (extended borders
    // switched off meanwhile): nothing of it is touched once it is gone.
    const auto borderStays = [&] {
        return !Watch.Gone() && P->BorderForm == border && border->AForm &&
               border->AForm->HandleAllocated() && border->AForm->Handle() == cover;
    };
    // Whether a maximized form keeps the system's caption height decides both its painted frame and where
    // the picture lies over it.
    P->UpdateSysExHeight();
    SetWindowRgn(cover, nullptr, FALSE);
    border->PaintAll();
    TBitmap* cache = P->FCommonData->FCacheBmp;
    if (!borderStays() || !cache || cache->Empty())
        return;
    auto snap = NewBitmap32(cache->Width(), cache->Height());
    PaintFormContent(snap.get(), P);
    const HWND formWnd = form->Handle();
    const TRect fr = WindowRectOf(formWnd);
    const bool topMost = IsTopMost(formWnd);
    HWND above = GetWindow(formWnd, GW_HWNDPREV);
    SetWindowPos(cover, topMost ? HWND_TOPMOST : (above ? above : HWND_TOP), fr.left - border->OffsetX(),
                 fr.top - ShowCoverOffsetY(P), snap->Width(), snap->Height(),
                 SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS | SWP_NOOWNERZORDER);
    TacAnimStepper steps;
    steps.InitShow(Time, BlendValue, Mode, snap->Width(), snap->Height());
    AnimationPush(cover, snap.get(), steps.StepCount == 0 ? BlendValue : 0);
    SetWindowPos(cover, nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW |
                     SWP_NOOWNERZORDER | SWP_NOCOPYBITS);
    TBitmap frame(snap->Width(), snap->Height(), pf32bit);
    for (int i = 0; steps.StepCount > 0 && i <= steps.StepCount && !Watch.Gone(); ++i) {
        steps.Next(snap.get(), &frame);
        AnimationPush(cover, &frame, steps.Alpha());
        steps.Advance();
        AnimationPause(AnimStepMs);
    }
    if (Watch.Gone())
        return;
    // Without its border window any more the form is still shown, only not placed under it.
    const bool stays = borderStays();
    if (stays)
        AnimationPush(cover, snap.get(), BlendValue);
    P->FInAnimation = false;
    SetWindowPos(formWnd, stays ? cover : nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_SHOWWINDOW |
                     (stays ? 0 : SWP_NOZORDER));
    AnimationInProgress = false;
    FinishForm(form, BlendValue);
    if (DwmCompositionActive())
        AnimationPause(AnimStepMs);
    if (!borderStays())
        return;
    SetWindowPos(cover, formWnd, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    if (HRGN rgn = border->MakeRgn())
        SetWindowRgn(cover, rgn, TRUE);
}

} // namespace

void AnimShowForm(TsSkinProvider* Provider, int Time, uint8_t BlendValue, TacAnimType Mode)
{
    if (!Provider || !Provider->FCommonData || !Provider->Form)
        return;
    // The provider goes with its form: a form freed during the animation leaves nothing to touch after it.
    TFreeWatch watch(Provider->Form);
    if (Provider->BorderForm) {
        AnimationInProgress = true;
        ShowInBorderWindow(Provider, Time, BlendValue, Mode, watch);
        AnimationInProgress = false;
    } else {
        PaintFormFrame(Provider);
        auto snap = ProviderWindowImage(Provider);
        AnimShowForm(Provider->Form, snap.get(), Time, BlendValue, Mode);
    }
    if (watch.Gone())
        return;
    Provider->FInAnimation = false;
    THandlerEntry::Fire(TStandsOn{Provider, Provider->Form}, Provider->FOnAfterAnimation, aeShowing);
}

void AnimHideForm(TsSkinProvider* Provider)
{
    FreeAllGlowEffects(true);
    if (!Provider || !Provider->FCommonData || !Provider->Form || Provider->Form->FormStyle() == fsMDIChild)
        return;
    TsSkinManager* m = Provider->FCommonData->SkinManager();
    if (!m)
        return;
    AnimationInProgress = true;
    if (!(Provider->FormState & 0x200))
        PaintFormFrame(Provider);
    const TacFormAnimation& hide = m->AnimEffects()->FormHide;
    const int time = hide.Active ? hide.Time : 0;
    if (TacBorderForm* border = Provider->BorderForm) {
        TBitmap* cache = Provider->FCommonData->FCacheBmp;
        if (!cache || cache->Empty()) {
            AnimationInProgress = false;
            return;
        }
        // The border window becomes the animation's: back with its own owner and procedure, so it neither
        // goes with the form nor calls into a border form that may be freed before it ends.
        border->CreateNewForm();
        TForm* wnd = std::exchange(border->AForm, nullptr);
        wnd->WindowProc = border->OldBorderProc;
        const HWND h = wnd->Handle();
        SetWindowLongPtrW(h, GWLP_HWNDPARENT, LONG_PTR(border->ParentHandle));
        SetWindowRgn(h, nullptr, FALSE);
        auto snap = std::make_unique<TBitmap>();
        snap->Assign(cache);
        snap->SetPixelFormat(pf32bit);
        StartHideAnimation(std::make_unique<TacCoverWindow>(wnd), std::move(snap), time, hide.Mode, 255);
        if (Application && Application->Terminated()) {
            delete Provider->BorderForm;
            Provider->BorderForm = nullptr;
        } else if (Provider->BorderForm == border && border->AForm) {
            delete border->AForm;
            border->AForm = nullptr;
        }
        AnimationInProgress = false;
        return;
    }
    auto snap = ProviderWindowImage(Provider);
    if (TForm* prepared = std::exchange(Provider->CoverForm, nullptr)) {
        StartHideAnimation(std::make_unique<TacCoverWindow>(prepared), OpaqueCopy(snap.get()), time,
                           hide.Mode, 255);
        AnimationInProgress = false;
        return;
    }
    AnimHideForm(Provider->Form, snap.get(), time, hide.Mode);
}

namespace {

// The skin change of a form with an extended-border window: a new border window with the new look steps in
// while the old one, with the old look, fades out three times as fast.
void ChangeSkinInBorderWindow(TsSkinProvider* P, int Time, uint8_t BlendValue, TacAnimType Mode)
{
    TacBorderForm* border = P->BorderForm;
    TForm* form = P->Form;
    AnimationInProgress = true;
    TFreeWatch watch(form);
    // The old look: the picture prepared before the load, or the frame as it still is.
    std::unique_ptr<TBitmap> oldLook(std::exchange(P->CoverBmp, nullptr));
    if (!oldLook)
        oldLook = OpaqueCopy(P->FCommonData->FCacheBmp);
    PaintFormFrame(P);
    TBitmap* cache = P->FCommonData->FCacheBmp;
    if (P->BorderForm != border || !border->AForm || !cache || cache->Empty()) {
        AnimationInProgress = false;
        FinishForm(form, BlendValue);
        return;
    }
    auto snap = NewBitmap32(cache->Width(), cache->Height());
    PaintFormContent(snap.get(), P);
    // The old window is the animation's now: its own owner and procedure back, freed at the end.
    TForm* oldWnd = std::exchange(border->AForm, nullptr);
    oldWnd->WindowProc = border->OldBorderProc;
    const HWND oldH = oldWnd->Handle();
    SetWindowLongPtrW(oldH, GWLP_HWNDPARENT, LONG_PTR(border->ParentHandle));
    TacCoverWindow oldCover(oldWnd);
    border->CreateNewForm();
    const HWND newH = border->AForm->Handle();
    const HWND formWnd = form->Handle();
    const TRect fr = WindowRectOf(formWnd);
    HWND above = GetWindow(formWnd, GW_HWNDPREV);
    SetWindowPos(newH, above ? above : HWND_TOP, fr.left - border->OffsetX(), fr.top - ChangeCoverOffsetY(P),
                 snap->Width(), snap->Height(), SWP_NOACTIVATE | SWP_NOREDRAW | SWP_NOCOPYBITS);
    TacAnimStepper steps;
    steps.InitShow(Time, BlendValue, Mode, snap->Width(), snap->Height());
    AnimationPush(newH, snap.get(), steps.StepCount == 0 ? BlendValue : 0);
    SetWindowPos(newH, nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW |
                     SWP_NOOWNERZORDER | SWP_NOCOPYBITS);
    TBitmap frame(snap->Width(), snap->Height(), pf32bit);
    for (int i = 0; steps.StepCount > 0 && i <= steps.StepCount && !watch.Gone(); ++i) {
        steps.Next(snap.get(), &frame);
        const int alpha = steps.Alpha();
        AnimationPush(newH, &frame, uint8_t(alpha));
        AnimationPush(oldH, oldLook.get(), uint8_t(std::clamp((int(BlendValue) - alpha) * 3, 0, 255)));
        steps.Advance();
        AnimationPause(AnimStepMs);
    }
    AnimationInProgress = false;
    if (watch.Gone())
        return;
    if (P->BorderForm == border)
        border->UpdateExBordersPos(false, 255);
    FinishForm(form, BlendValue);
}

} // namespace

namespace {

// The skin change without layered windows: the old screen image blends into the new look on the output
// window, whose window DC is painted directly.
void ChangeSkinOnOutputWindow(TCustomForm* Form, TsSkinProvider* P, int Time, uint8_t BlendValue)
{
    AnimationInProgress = true;
    TFreeWatch watch(Form);
    ShowOutputWindow(Form);
    std::unique_ptr<TBitmap> look;
    if (P) {
        PaintFormFrame(P);
        look = ProviderWindowImage(P);
        if (!P->BorderForm && SharedOutputWindow && SharedOutputWindow->HandleAllocated())
            if (HRGN rgn = P->CreateWindowRegion(P, 0, 0))
                SetWindowRgn(SharedOutputWindow->Handle(), rgn, FALSE);
    } else {
        const TRect wr = WindowRectOf(Form->Handle());
        look = NewBitmap32(std::max<int>(1, wr.Width()), std::max<int>(1, wr.Height()));
        TRect client;
        ClientRectInWindow(Form->Handle(), client);
        PaintControlToBitmap(look.get(), Form, client.left, client.top, nullptr);
    }
    HWND out =
        SharedOutputWindow && SharedOutputWindow->HandleAllocated() ? SharedOutputWindow->Handle() : nullptr;
    TBitmap* old = SharedSnapshot.get();
    const int stepCount = std::max(Time, 0) / AnimStepMs;
    auto show = [&](TBitmap* Frame) {
        if (!out || !Frame)
            return;
        HDC dc = GetWindowDC(out);
        BitBlt(dc, 0, 0, Frame->Width(), Frame->Height(), Frame->Canvas()->Handle(), 0, 0, SRCCOPY);
        ReleaseDC(out, dc);
    };
    if (old && look && old->Width() == look->Width() && old->Height() == look->Height() && stepCount > 0) {
        TBitmap frame(look->Width(), look->Height(), pf32bit);
        int weight = 255;
        for (int i = 0; i < stepCount && !watch.Gone(); ++i) {
            weight = std::max(0, weight - 255 / stepCount);
            BlendBitmapsByMask(&frame, old, look.get(), uint16_t(weight), nullptr);
            show(&frame);
            AnimationPause(AnimStepMs);
        }
    }
    if (!watch.Gone())
        show(look.get());
    AnimationInProgress = false;
    if (!watch.Gone() && Form->HandleAllocated() && IsWindowVisible(Form->Handle())) {
        SendMessageW(Form->Handle(), WM_SETREDRAW, 1, 0);
        if (IsWindowsVistaOrGreater())
            RedrawWindow(Form->Handle(), nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    }
    // The output window belongs to the form: a form freed meanwhile took it along.
    TOutputWindow* done = std::exchange(SharedOutputWindow, nullptr);
    if (!watch.Gone())
        delete done;
    SharedSnapshot.reset();
}

} // namespace

void AnimChangeSkin(TCustomForm* Form, int Time, uint8_t BlendValue, TacAnimType Mode)
{
    if (!Form || !Form->HandleAllocated())
        return;
    auto* p =
        reinterpret_cast<TsSkinProvider*>(SendSkinMessage(Form->Handle(), MakeSkinWParam(scGetProvider), 0));
    if (p && p->Form == Form && p->FCommonData && LayeredWindowsSupported()) {
        if (p->BorderForm && p->BorderForm->AForm && p->FCommonData->FCacheBmp &&
            !p->FCommonData->FCacheBmp->Empty()) {
            ChangeSkinInBorderWindow(p, Time, BlendValue, Mode);
            return;
        }
        // The frame in the new skin first: the cover shows the form as it is about to look.
        PaintFormFrame(p);
        auto snap = ProviderWindowImage(p);
        AnimChangeSkin(Form, snap.get(), Time, BlendValue, Mode);
        return;
    }
    ChangeSkinOnOutputWindow(Form, p && p->Form == Form && p->FCommonData ? p : nullptr, Time, BlendValue);
}

// --- dialog animations
// --------------------------------------------------------------------------------------

void PaintDialogToBitmap(TacDialogWnd* Dialog, TBitmap* Bitmap, bool FromScreen)
{
    if (!Dialog || !Bitmap || Bitmap->Empty() || Dialog->Destroyed || !IsWindow(Dialog->CtrlHandle))
        return;
    HWND wnd = Dialog->CtrlHandle;
    RECT c{};
    GetClientRect(wnd, &c);
    const int x = Dialog->OffsetX(), y = Dialog->OffsetY();
    HDC dc = Bitmap->Canvas()->Handle();
    if (FromScreen) {
        HDC src = GetDC(wnd);
        BitBlt(dc, x, y, c.right, c.bottom, src, 0, 0, SRCCOPY);
        ReleaseDC(wnd, src);
        GdiFlush();
        SetRectAlpha(Bitmap, TRect(x, y, x + c.right, y + c.bottom), 255, false);
        return;
    }
    const int saved = SaveDC(dc);
    SetWindowOrgEx(dc, -x, -y, nullptr);
    IntersectClipRect(dc, 0, 0, c.right, c.bottom);
    TacProvider::PrintHwndControls(wnd, dc);
    RestoreDC(dc, saved);
    GdiFlush();
}

namespace {

// A copy of the dialog's image Src made opaque where the dialog itself lies: with extended borders only
// its client area (the frame is opaque already, the shadow keeps its own alpha), else all of it.
std::unique_ptr<TBitmap> DialogImageCopy(TacDialogWnd* Dialog, TBitmap* Src)
{
    auto copy = NewBitmap32(Src->Width(), Src->Height());
    BitBlt(copy->Canvas()->Handle(), 0, 0, Src->Width(), Src->Height(), Src->Canvas()->Handle(), 0, 0,
           SRCCOPY);
    GdiFlush();
    RECT c{};
    if (Dialog->BorderForm && IsWindow(Dialog->CtrlHandle) && GetClientRect(Dialog->CtrlHandle, &c)) {
        const int x = Dialog->OffsetX(), y = Dialog->OffsetY();
        SetRectAlpha(copy.get(), TRect(x, y, x + c.right, y + c.bottom), 255, false);
    } else {
        SetRectAlpha(copy.get(), TRect(0, 0, copy->Width(), copy->Height()), 255, false);
    }
    return copy;
}

// The dialog's whole window as the skin shows it: the frame cache with its child windows painted in.
std::unique_ptr<TBitmap> DialogSnapshot(TacDialogWnd* Dialog)
{
    TBitmap* cache = Dialog->SkinData ? Dialog->SkinData->FCacheBmp : nullptr;
    if (!cache || cache->Empty())
        return nullptr;
    auto snap = NewBitmap32(cache->Width(), cache->Height());
    BitBlt(snap->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0,
           SRCCOPY);
    GdiFlush();
    PaintDialogToBitmap(Dialog, snap.get(), false);
    return DialogImageCopy(Dialog, snap.get());
}

} // namespace

void AnimShowDialog(TacDialogWnd* Dialog, int Time, uint8_t BlendValue, TacAnimType Mode)
{
    if (!Dialog || !Dialog->SkinData || Dialog->Destroyed || !IsWindow(Dialog->CtrlHandle))
        return;
    HWND wnd = Dialog->CtrlHandle;
    AnimationInProgress = true;
    // A dialog closed meanwhile keeps its adapter until this returns; it is freed with the next window.
    ++Dialog->Busy;
    auto gone = [&] { return Dialog->Destroyed || !IsWindow(wnd); };
    Dialog->SkinData->BGChanged = true;
    Dialog->PaintAll();
    if (auto snap = DialogSnapshot(Dialog)) {
        TacAnimStepper steps;
        steps.InitShow(Time, BlendValue, Mode, snap->Width(), snap->Height(), true);
        const bool topMost = IsTopMost(wnd);
        // With extended borders the border window plays the animation where it shows the dialog's image;
        // it belongs to its border form, which the dialog may drop meanwhile: it is looked up each time.
        const bool onBorder = Dialog->BorderForm && Dialog->BorderForm->AForm;
        std::unique_ptr<TacCoverWindow> cover;
        HWND out = nullptr;
        if (onBorder) {
            const TRect ir = Dialog->ImageScreenRect();
            out = Dialog->BorderForm->AForm->Handle();
            SetWindowRgn(out, nullptr, FALSE);
            AnimationPush(out, snap.get(), steps.StepCount == 0 ? BlendValue : 0);
            SetWindowPos(out, topMost ? HWND_TOPMOST : HWND_TOP, ir.left, ir.top, snap->Width(),
                         snap->Height(), SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOREDRAW);
        } else {
            const TRect wr = WindowRectOf(wnd);
            cover =
                std::make_unique<TacCoverWindow>(Bounds(wr.left, wr.top, snap->Width(), snap->Height()),
                                                 topMost, topMost ? nullptr : GetWindow(wnd, GW_HWNDPREV));
            out = cover->Handle();
        }
        auto borderGone = [&] { return onBorder && (!Dialog->BorderForm || !Dialog->BorderForm->AForm); };
        if (cover) {
            AnimationPush(out, snap.get(), steps.StepCount == 0 ? BlendValue : 0);
            cover->Show();
        }
        TBitmap frame(snap->Width(), snap->Height(), pf32bit);
        for (int i = 0; steps.StepCount > 0 && i <= steps.StepCount && !gone() && !borderGone(); ++i) {
            steps.Next(snap.get(), &frame);
            AnimationPush(out, &frame, steps.Alpha());
            steps.Advance();
            AnimationPause(AnimStepMs);
        }
        if (!gone() && !borderGone()) {
            AnimationPush(out, snap.get(), BlendValue);
            AnimationInProgress = false;
            // The border window keeps the finished picture while the dialog paints; its own image with
            // the region around the client comes back at its next placing.
            if (onBorder)
                Dialog->BorderForm->ExBorderShowing = true;
            RedrawWindow(wnd, nullptr, nullptr,
                         RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_ERASENOW |
                             RDW_FRAME);
            if (onBorder && Dialog->BorderForm) {
                Dialog->BorderForm->ExBorderShowing = false;
                Dialog->RgnChanged = true;
                Dialog->SkinData->BGChanged = true;
            }
        }
    }
    AnimationInProgress = false;
    --Dialog->Busy;
}

void AnimHideDialog(TacDialogWnd* Dialog)
{
    FreeAllGlowEffects(false);
    // The cover prepared while the dialog was closing is taken over, so it never outlives the animation.
    std::unique_ptr<TacCoverWindow> cover(Dialog ? std::exchange(Dialog->CoverForm, nullptr) : nullptr);
    TsSkinManager* m = Dialog && Dialog->SkinData ? Dialog->SkinData->SkinManager() : nullptr;
    // A dialog that never painted its frame (or must repaint it) has it painted now; a frame prepared
    // with its controls stays as it is.
    if (m && !Dialog->Destroyed && IsWindow(Dialog->CtrlHandle))
        Dialog->PaintAll();
    TBitmap* cache = m ? Dialog->SkinData->FCacheBmp : nullptr;
    if (!cache || cache->Empty())
        return;
    AnimationInProgress = true;
    // Without a prepared picture the cache holds only the frame and background: the controls are painted
    // in here, so the dialog does not fade out empty. A shadow fades out as the shadow it was.
    std::unique_ptr<TBitmap> snap;
    if (cover) {
        snap = DialogImageCopy(Dialog, cache);
    } else {
        auto painted = NewBitmap32(cache->Width(), cache->Height());
        BitBlt(painted->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(),
               0, 0, SRCCOPY);
        GdiFlush();
        PaintDialogToBitmap(Dialog, painted.get(), false);
        snap = DialogImageCopy(Dialog, painted.get());
        const TRect wr = Dialog->BorderForm ? Dialog->ImageScreenRect() : WindowRectOf(Dialog->CtrlHandle);
        cover = std::make_unique<TacCoverWindow>(Bounds(wr.left, wr.top, snap->Width(), snap->Height()), true,
                                                 nullptr);
    }
    const TacFormAnimation& hide = m->AnimEffects()->DialogHide;
    StartHideAnimation(std::move(cover), std::move(snap), hide.Active ? hide.Time : 0, hide.Mode, 255);
    AnimationInProgress = false;
}

// --- output window
// -----------------------------------------------------------------------------------------

TOutputWindow::TOutputWindow(TComponent* AOwner) : TCustomControl(AOwner)
{
    SetCaption(L"acOutputWindow");
    SetVisible(false);
    SetColor(TColor(0xFF00FF));
    Tag = -98;
}

void TOutputWindow::CreateParams(TCreateParams& Params)
{
    TCustomControl::CreateParams(Params);
    if (!Parent() && !ParentWindow()) {
        Params.Style = WS_POPUP;
        Params.ExStyle = 0;
        if (auto* owner = dynamic_cast<TWinControl*>(Owner());
            owner && owner->HandleAllocated() && IsTopMost(owner->Handle()))
            Params.ExStyle |= WS_EX_TOPMOST;
        Params.WndParent = Application ? Application->Handle() : nullptr;
    }
}

void TOutputWindow::WndProc(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_ERASEBKGND:
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        Message.Result = 0;
        return;
    default:
        TCustomControl::WndProc(Message);
    }
}

void ShowOutputWindow(TCustomForm* Form)
{
    if (!Form || !Form->HandleAllocated())
        return;
    const TRect wr = WindowRectOf(Form->Handle());
    const int w = std::max<int>(1, wr.Width()), h = std::max<int>(1, wr.Height());
    if (!SharedSnapshot)
        SharedSnapshot = NewBitmap32(w, h);
    HDC screen = GetDC(nullptr);
    BitBlt(SharedSnapshot->Canvas()->Handle(), 0, 0, w, h, screen, wr.left, wr.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    GdiFlush();
    if (!SharedOutputWindow)
        SharedOutputWindow = new TOutputWindow(Form);
    TOutputWindow* out = SharedOutputWindow;
    if (TWinControl* parent = Form->Parent()) {
        out->SetParent(parent);
        PlaceAfterSibling(out, Form);
        out->SetBounds(Form->Left(), Form->Top(), Form->Width(), Form->Height());
        SetWindowPos(out->Handle(), nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    } else {
        out->SetBounds(wr.left, wr.top, w, h);
        SetWindowPos(out->Handle(), nullptr, 0, 0, 0, 0,
                     SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
    }
}

void PlaceAfterSibling(TControl* Control, TControl* Sibling)
{
    TWinControl* parent = Control ? Control->Parent() : nullptr;
    if (!parent || !Sibling || Sibling == Control || Sibling->Parent() != parent)
        return;
    // The controls after the sibling come to the front one by one, behind Control brought there first.
    std::vector<TControl*> after;
    bool seen = false;
    for (int i = 0; i < parent->ControlCount(); ++i) {
        TControl* c = parent->Controls(i);
        if (seen && c != Control)
            after.push_back(c);
        if (c == Sibling)
            seen = true;
    }
    Control->BringToFront();
    for (TControl* c : after)
        c->BringToFront();
}

// --- helpers
// ------------------------------------------------------------------------------------------------

void GetMouseCursorPos(TPoint& Point)
{
    POINT p{0, 0};
    GetCursorPos(&p);
    Point = p;
}

TCustomForm* OwnerFormOf(TComponent* Component)
{
    for (TComponent* c = Component; c; c = c->Owner())
        if (auto* f = dynamic_cast<TCustomForm*>(c))
            return f;
    return nullptr;
}

UINT AlignedTextFlags(TControl* Control, int Alignment)
{
    // Left and right are a control's leading and trailing edges: in a window laid out right to left (for a
    // windowless control, its parent's) they stand at the other sides as the control is seen.
    HWND wnd = nullptr;
    if (auto* w = dynamic_cast<TWinControl*>(Control); w && w->HandleAllocated())
        wnd = w->Handle();
    else if (Control && Control->Parent() && Control->Parent()->HandleAllocated())
        wnd = Control->Parent()->Handle();
    UINT align = Alignment == 1 ? DT_RIGHT : Alignment == 2 ? DT_CENTER : DT_LEFT;
    if (align != DT_CENTER && MirroredLayout(wnd))
        align = align == DT_LEFT ? DT_RIGHT : DT_LEFT;
    return align | DT_EXPANDTABS | DT_VCENTER;
}

void ClientRectInWindow(HWND Wnd, TRect& Rect)
{
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    GetWindowInfo(Wnd, &info);
    Rect = TRect(info.rcClient);
    Rect.Offset(-info.rcWindow.left, -info.rcWindow.top);
}

int SumAlignedChildSizes(TWinControl* Parent, TAlign Align, bool IncludeGraphic)
{
    if (!Parent)
        return 0;
    const bool vertical = Align == alTop || Align == alBottom;
    if (!vertical && Align != alLeft && Align != alRight)
        return 0;
    int sum = 0;
    for (int i = 0; i < Parent->ControlCount(); ++i) {
        TControl* c = Parent->Controls(i);
        if (!c->Visible() || c->Align() != Align)
            continue;
        if (!IncludeGraphic && !dynamic_cast<TWinControl*>(c))
            continue;
        sum += vertical ? c->Height() : c->Width();
    }
    return sum;
}
