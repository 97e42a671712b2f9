// The drop-shadow window: its picture from the PNG's corners and edges, and how it follows its target.

#include "firewall_ui/uFrmShaddow.h"

#include "service_link/LayeredBitmap.h"
#include "framework/Imaging.h"

TFrmShaddow::TFrmShaddow(TForm* AFrm, const String& ApngRes, bool AUsePaintAsFirstShow, bool ADeskTopParent)
    : TForm(AFrm), FWorkBMP(std::make_unique<TBitmap>())
{
    FDesktopParent = ADeskTopParent;
    FTargetFrm = AFrm;
    // Stacked right behind its target by hand (see TargetWndProc), so no form style keeps it on top.
    SetBorderStyle(bsNone);
    UsePaintAsFirstShow = AUsePaintAsFirstShow;
    FPngRes = ApngRes;
    if (FTargetFrm) {
        // The target's own resize handler would fire for every move of ours; the shadow needs none.
        FTargetFrm->OnResize = [](TObject*) {};
        SetBounds(FTargetFrm->Left() - ShadowMarginSide, FTargetFrm->Top() - ShadowMarginTop,
                  FTargetFrm->Width() + 2 * ShadowMarginSide,
                  FTargetFrm->Height() + ShadowMarginTop + ShadowMarginBottom);
    }
    // The picture is built when the shadow is first pushed: a shadow whose window is never opened (the main
    // window's, while the program sits in the tray) holds no window-sized bitmap.
    if (FTargetFrm) {
        FOldWindowProc = FTargetFrm->WindowProc;
        // The hook asks whether we still live: a target that frees its components early (the main window
        // does) still gets its last messages, its window's destruction among them, through it.
        FAlive = std::make_shared<TFrmShaddow*>(this);
        FTargetFrm->WindowProc = [alive = FAlive, old = FOldWindowProc](TMessage& M) {
            if (*alive)
                (*alive)->TargetWndProc(M);
            else if (old)
                old(M);
        };
    }
}

TFrmShaddow::~TFrmShaddow()
{
    if (FAlive)
        *FAlive = nullptr;
    // A target that is being destroyed may free us from its base destructor, when its own members (the
    // window procedure among them) are already gone: the hook then stays, and passes everything on.
    if (FTargetFrm && !(FTargetFrm->ComponentState() & csDestroying) && FOldWindowProc)
        FTargetFrm->WindowProc = FOldWindowProc;
}

// Layered, never activated, and transparent to the mouse: wherever the shadow happens to lie in the z-order,
// clicks and drags reach the window below it (its target above all) instead of being eaten by the shadow.
static constexpr DWORD ShadowExStyle = WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT;

// While the shadow shows, it checks now and then that it still stands right behind its target.
static constexpr UINT_PTR RestackTimerId = 0x5AD0;
static constexpr UINT RestackTimerMs = 200;
// How many of its first ticks push the picture again after a showing (see Show_).
static constexpr int RepushTicks = 5;

void TFrmShaddow::CreateParams(TCreateParams& Params)
{
    TForm::CreateParams(Params);
    if (FDesktopParent && FTargetFrm) {
        Params.WndParent = nullptr;
        Params.ExStyle |= WS_EX_TOOLWINDOW;
    } else if (FTargetFrm) {
        // An owned window always stays above its owner, so the shadow of the main form cannot belong to
        // it: it belongs to the application window like the main form itself.
        Params.WndParent = Application ? Application->Handle() : nullptr;
    }
    Params.ExStyle |= ShadowExStyle;
}

void TFrmShaddow::CreateWnd()
{
    TForm::CreateWnd();
    // The form's own layering follows AlphaBlend, which the shadow does not use: set the styles again.
    SetWindowLongPtrW(FHandle, GWL_EXSTYLE, ShadowExStyle | (FDesktopParent ? WS_EX_TOOLWINDOW : 0));
}

void TFrmShaddow::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_MOUSEACTIVATE:
        Message.Result = MA_NOACTIVATEANDEAT;
        return;
    case WM_SETFOCUS:
        if (FTargetFrm && FTargetFrm->HandleAllocated())
            ::SetFocus(FTargetFrm->Handle());
        return;
    case WM_TIMER:
        if (Message.WParam != RestackTimerId) {
            TForm::Dispatch(Message);
            return;
        }
        if (!Visible() || !FTargetFrm || !FTargetFrm->HandleAllocated()) {
            KillTimer(Handle(), RestackTimerId);
            return;
        }
        if (GetWindow(FTargetFrm->Handle(), GW_HWNDNEXT) != Handle())
            SetWindowPos(Handle(), FTargetFrm->Handle(), 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        if (FRepushTicks > 0) {
            --FRepushTicks;
            UpdateWindow(255);
            FWorkBMP->Assign(nullptr);
        }
        return;
    default:
        TForm::Dispatch(Message);
    }
}

void TFrmShaddow::Init2(const String& AShadRes)
{
    if (HandleAllocated())
        SetWindowLongPtrW(Handle(), GWL_EXSTYLE, ShadowExStyle | (FDesktopParent ? WS_EX_TOOLWINDOW : 0));
    if (!AShadRes.empty())
        FPngRes = AShadRes;
    int W = Width(), H = Height();
    layered::Clear(*FWorkBMP, W, H);
    TPngImage png;
    try {
        LoadPngResource(png, FPngRes);
    } catch (const Exception&) {
        // Without its picture the shadow stays fully transparent; the window it belongs to works on.
        return;
    }
    const int pw = png.Width(), ph = png.Height(), c = ShadowCorner;
    // Copying and clearing premultiplied pixels gives what premultiplying the copied straight ones would.
    layered::CopyBlockPremultiplied(png, 0, 0, c, c, *FWorkBMP, 0, 0);
    layered::CopyBlockPremultiplied(png, 0, ph - c, c, c, *FWorkBMP, 0, H - c);
    layered::CopyBlockPremultiplied(png, pw - c, 0, c, c, *FWorkBMP, W - c, 0);
    layered::CopyBlockPremultiplied(png, pw - c, ph - c, c, c, *FWorkBMP, W - c, H - c);
    StretchShadowEdges(W, H);
    ClearUnderTarget(W, H);
}

// Where the system stacks the shadow behind its target nothing of it shows through the window; but a
// display may stack the two the other way round (Wine without a window manager does), and then the corner
// pieces, which reach into the target's rectangle, would cover the window's corners. So the picture keeps
// nothing under the target: under its region, where it has one (the rounded corners outside it keep their
// shadow), else under its whole rectangle.
void TFrmShaddow::ClearUnderTarget(int W, int H)
{
    const int left = ShadowMarginSide, top = ShadowMarginTop;
    const int right = W - ShadowMarginSide, bottom = H - ShadowMarginBottom;
    if (right <= left || bottom <= top)
        return;
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    const bool shaped = rgn && FTargetFrm && FTargetFrm->HandleAllocated() &&
                        GetWindowRgn(FTargetFrm->Handle(), rgn) != ERROR;
    GdiFlush();
    for (int y = top; y < bottom; ++y) {
        uint32_t* row = layered::Row(*FWorkBMP, y);
        for (int x = left; x < right; ++x)
            if (row[x] && (!shaped || PtInRegion(rgn, x - left, y - top)))
                row[x] = 0;
    }
    if (rgn)
        DeleteObject(rgn);
}

// The edges repeat the corners' innermost row (left, right) or column (top, bottom), so the shadow keeps
// its fall-off along any length.
void TFrmShaddow::StretchShadowEdges(int W, int H)
{
    const int c = ShadowCorner;
    if (W < 2 * c || H < 2 * c)
        return;
    GdiFlush();
    TBitmap& bmp = *FWorkBMP;
    const uint32_t* leftSrc = layered::Row(bmp, c - 1);
    for (int y = c; y <= H - c - 1; ++y) {
        uint32_t* row = layered::Row(bmp, y);
        for (int x = 0; x < ShadowMarginSide; ++x)
            row[x] = leftSrc[x];
        for (int x = W - ShadowMarginSide; x < W; ++x)
            row[x] = leftSrc[x];
    }
    for (int y = 0; y < H; ++y) {
        if (y >= ShadowMarginTop && y < H - ShadowMarginBottom)
            continue;
        uint32_t* row = layered::Row(bmp, y);
        for (int x = c; x <= W - c - 1; ++x)
            row[x] = row[c - 1];
    }
}

void TFrmShaddow::ClearBitmap()
{
    // The finished picture is the one pushed: Init2 builds it premultiplied in place, so pushing it again
    // and again never multiplies its colours twice.
}

void TFrmShaddow::UpdateWindow(uint8_t bb)
{
    if (FWorkBMP->Empty())
        Init2(L"");
    FTopLeft = TPoint(Left(), Top());
    layered::Push(Handle(), *FWorkBMP, &FTopLeft, bb);
}

void TFrmShaddow::UpdatePos()
{
    if (FTargetFrm)
        UpdatePos(FTargetFrm->Left(), FTargetFrm->Top(), FTargetFrm->Width(), FTargetFrm->Height());
}

void TFrmShaddow::UpdatePos(int ALeft, int ATop, int AWidth, int AHeight)
{
    SetBounds(ALeft - ShadowMarginSide, ATop - ShadowMarginTop, AWidth + 2 * ShadowMarginSide,
              AHeight + ShadowMarginTop + ShadowMarginBottom);
}

void TFrmShaddow::UpdateSize_(int AWidth, int AHeight)
{
    if (FFirstFlag)
        return;
    SetBounds(Left(), Top(), AWidth + 2 * ShadowMarginSide, AHeight + ShadowMarginTop + ShadowMarginBottom);
    UpdateSize_();
}

void TFrmShaddow::UpdateSize_()
{
    Init2(L"");
    ClearBitmap();
    UpdateWindow(255);
    FWorkBMP->Assign(nullptr);
    if (HandleAllocated())
        RedrawWindow(Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
}

void TFrmShaddow::Show_()
{
    if (!FTargetFrm || !FTargetFrm->HandleAllocated() || !IsWindowVisible(FTargetFrm->Handle()))
        return;
    if (Visible() || FFirstFlag)
        return;
    UpdatePos();
    Init2(L"");
    ClearBitmap();
    UpdateWindow(255);
    // Shown without taking the activation from the target: the form's own showing would activate it.
    SetWindowPos(Handle(), FTargetFrm->Handle(), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    FVisible = true;
    UpdateShowing();
    // Pushed before the showing, so its first look is the new picture, and again on the first ticks of the
    // restack timer: Wine draws a layered window's picture and maps the window over two connections to the
    // display, and a picture that reaches the display before the window is mapped is lost (under load a
    // shadow was seen mapped with nothing in it); a layered window is drawn only when it is pushed.
    FRepushTicks = RepushTicks;
    // Wine maps the shadow's display window only now, on top of the others, and some time later, while
    // it handles what the display reports, it may take the shadow above its target without telling either
    // window (no message arrives): so the shadow checks its place while it shows.
    SetTimer(Handle(), RestackTimerId, RestackTimerMs, nullptr);
    // The layered window keeps what it was given: the picture is built again for each later push, and the
    // window's own first paint, which comes next, does not find it still held.
    FWorkBMP->Assign(nullptr);
}

// Showing again builds and pushes a new picture, so a hidden shadow holds none: neither its own bitmap nor
// the window-sized copy the system keeps of the last push.
void TFrmShaddow::DoHide()
{
    TForm::DoHide();
    FWorkBMP->Assign(nullptr);
    if (HandleAllocated())
        layered::LetPictureGo(Handle());
}

void TFrmShaddow::TargetWndProc(TMessage& Message)
{
    if (Message.Msg == WM_ACTIVATE && !UsePaintAsFirstShow)
        FFirstFlag = false;
    else if (Message.Msg == WM_PAINT && UsePaintAsFirstShow)
        FFirstFlag = false;
    if (Message.Msg == WM_WINDOWPOSCHANGED) {
        auto* pos = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
        RECT r;
        // The message's own fields are not filled for what did not change (SWP_NOMOVE, SWP_NOSIZE).
        if (HandleAllocated() && FTargetFrm->HandleAllocated() && GetWindowRect(FTargetFrm->Handle(), &r)) {
            const int w = r.right - r.left + 2 * ShadowMarginSide;
            const int h = r.bottom - r.top + ShadowMarginTop + ShadowMarginBottom;
            const bool resized = w != Width() || h != Height();
            SetWindowPos(Handle(), FTargetFrm->Handle(), r.left - ShadowMarginSide, r.top - ShadowMarginTop,
                         w, h, SWP_NOACTIVATE);
            // A layered window keeps the picture it was given: a new size needs a new picture.
            if (resized && Visible())
                UpdateSize_();
        }
        if (pos && (pos->flags & SWP_HIDEWINDOW) && Visible())
            Hide();
        else
            Show_();
    }
    if (FOldWindowProc)
        FOldWindowProc(Message);
    // The first activation or paint shows the shadow at once: a window that is not moved or restacked
    // afterwards would otherwise stay without it.
    if ((Message.Msg == WM_PAINT && UsePaintAsFirstShow) || (Message.Msg == WM_ACTIVATE && !UsePaintAsFirstShow))
        Show_();
}
