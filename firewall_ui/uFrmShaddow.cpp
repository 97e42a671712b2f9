// The drop-shadow window: its picture from the PNG's corners and edges, and how it follows its target.

#include "firewall_ui/uFrmShaddow.h"

#include <algorithm>
#include <vector>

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
            if (!PushBands())
                PushWhole();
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
    TPngImage png;
    LoadPicture(png);
    DrawPart(png, EdgeRows(png), *FWorkBMP, RECT{0, 0, Width(), Height()});
}

void TFrmShaddow::LoadPicture(TPngImage& Png) const
{
    try {
        LoadPngResource(Png, FPngRes);
    } catch (const Exception&) {
        // Without its picture the shadow stays fully transparent; the window it belongs to works on.
        Png.SetSize(0, 0);
    }
}

// The edges repeat the corners' innermost row (left, right) or column (top, bottom), so the shadow keeps its
// fall-off along any length. They are taken apart from the parts drawn, as a part may hold neither.
TFrmShaddow::TEdgeRows TFrmShaddow::EdgeRows(const TPngImage& Png) const
{
    const int W = Width(), H = Height(), c = ShadowCorner;
    TEdgeRows rows;
    if (W < 2 * c || H < 2 * c)
        return rows;
    TBitmap edge;
    DrawCorners(Png, edge, RECT{0, c - 1, W, c}, W, H);
    GdiFlush();
    rows.Across.assign(layered::Row(edge, 0), layered::Row(edge, 0) + W);
    DrawCorners(Png, edge, RECT{c - 1, 0, c, H}, W, H);
    GdiFlush();
    rows.Down.resize(size_t(H));
    for (int y = 0; y < H; ++y)
        rows.Down[size_t(y)] = layered::Row(edge, y)[0];
    return rows;
}

// The picture is the corners of the PNG, the edges (Edges, taken once for all the parts of one picture),
// and nothing under the target. Any part of it is drawn alone, so a push of a few bands needs no
// window-sized bitmap.
void TFrmShaddow::DrawPart(const TPngImage& Png, const TEdgeRows& Edges, TBitmap& Target, const RECT& Part)
{
    const int W = Width(), H = Height(), c = ShadowCorner;
    DrawCorners(Png, Target, Part, W, H);
    if (!Edges.Across.empty()) {
        auto fill = [&](int Top, int Bottom, int Left, int Right, bool Across) {
            for (int y = std::max(Top, int(Part.top)); y < std::min(Bottom, int(Part.bottom)); ++y) {
                uint32_t* row = layered::Row(Target, y - Part.top);
                for (int x = std::max(Left, int(Part.left)); x < std::min(Right, int(Part.right)); ++x)
                    row[x - Part.left] = Across ? Edges.Across[size_t(x)] : Edges.Down[size_t(y)];
            }
        };
        fill(c, H - c, 0, ShadowMarginSide, true);
        fill(c, H - c, W - ShadowMarginSide, W, true);
        fill(0, ShadowMarginTop, c, W - c, false);
        fill(H - ShadowMarginBottom, H, c, W - c, false);
    }
    ClearUnderTarget(Target, Part, W, H);
}

void TFrmShaddow::DrawCorners(const TPngImage& Png, TBitmap& Target, const RECT& Part, int W, int H)
{
    layered::Clear(Target, Part.right - Part.left, Part.bottom - Part.top);
    const int pw = Png.Width(), ph = Png.Height(), c = ShadowCorner;
    const int dx = -Part.left, dy = -Part.top;
    // Copying and clearing premultiplied pixels gives what premultiplying the copied straight ones would.
    layered::CopyBlockPremultiplied(Png, 0, 0, c, c, Target, dx, dy);
    layered::CopyBlockPremultiplied(Png, 0, ph - c, c, c, Target, dx, H - c + dy);
    layered::CopyBlockPremultiplied(Png, pw - c, 0, c, c, Target, W - c + dx, dy);
    layered::CopyBlockPremultiplied(Png, pw - c, ph - c, c, c, Target, W - c + dx, H - c + dy);
}

// Where the system stacks the shadow behind its target nothing of it shows through the window; but a
// display may stack the two the other way round (Wine without a window manager does), and then the corner
// pieces, which reach into the target's rectangle, would cover the window's corners. So the picture keeps
// nothing under the target: under its region, where it has one (the rounded corners outside it keep their
// shadow), else under its whole rectangle.
void TFrmShaddow::ClearUnderTarget(TBitmap& Target, const RECT& Part, int W, int H)
{
    const int left = ShadowMarginSide, top = ShadowMarginTop;
    const int right = W - ShadowMarginSide, bottom = H - ShadowMarginBottom;
    if (right <= left || bottom <= top)
        return;
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    const bool shaped = rgn && FTargetFrm && FTargetFrm->HandleAllocated() &&
                        GetWindowRgn(FTargetFrm->Handle(), rgn) != ERROR;
    GdiFlush();
    for (int y = std::max(top, int(Part.top)); y < std::min(bottom, int(Part.bottom)); ++y) {
        uint32_t* row = layered::Row(Target, y - Part.top);
        for (int x = std::max(left, int(Part.left)); x < std::min(right, int(Part.right)); ++x)
            if (row[x - Part.left] && (!shaped || PtInRegion(rgn, x - left, y - top)))
                row[x - Part.left] = 0;
    }
    if (rgn)
        DeleteObject(rgn);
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
    FPushed = layered::Push(Handle(), *FWorkBMP, &FTopLeft, bb) ? SIZE{FWorkBMP->Width(), FWorkBMP->Height()}
                                                                : SIZE{};
}

std::vector<RECT> TFrmShaddow::EdgeBands(int W, int H)
{
    // The corners reach below the top margin and above the bottom one, but no further in than the side bands.
    const int top = ShadowMarginTop, bottom = ShadowMarginBottom;
    const int side = std::max(ShadowCorner, ShadowMarginSide);
    if (W <= 2 * side || H <= top + bottom)
        return {};
    return {
        {0, 0, W, top}, {0, H - bottom, W, H}, {0, top, side, H - bottom}, {W - side, top, W, H - bottom}};
}

void TFrmShaddow::PushWhole()
{
    Init2(L"");
    ClearBitmap();
    UpdateWindow(255);
    // The layered window keeps what it was given: the picture is built again for each later push.
    FWorkBMP->Assign(nullptr);
}

bool TFrmShaddow::PushBands()
{
    const int W = Width(), H = Height();
    const std::vector<RECT> bands = EdgeBands(W, H);
    // The middle stays clear only from a whole picture of this size.
    if (bands.empty() || FPushed.cx != W || FPushed.cy != H)
        return false;
    TPngImage png;
    LoadPicture(png);
    const TEdgeRows edges = EdgeRows(png);
    FTopLeft = TPoint(Left(), Top());
    TBitmap part;
    for (const RECT& r : bands) {
        DrawPart(png, edges, part, r);
        if (!layered::PushPart(Handle(), part, POINT{r.left, r.top}, SIZE{W, H}, &FTopLeft, 255))
            return false;
    }
    return true;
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
    PushWhole();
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
    // Pushed before the showing, so its first look is the new picture, and again on the first ticks of the
    // restack timer: Wine draws a layered window's picture and maps the window over two connections to the
    // display, and a picture that reaches the display before the window is mapped is lost (under load a
    // shadow was seen mapped with nothing in it); a layered window is drawn only when it is pushed. The
    // repushes give only the bands around the clear middle, which the whole push has already cleared.
    FRepushTicks = RepushTicks;
    PushWhole();
    // Shown without taking the activation from the target: the form's own showing would activate it.
    SetWindowPos(Handle(), FTargetFrm->Handle(), 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    FVisible = true;
    UpdateShowing();
    // Wine maps the shadow's display window only now, on top of the others, and some time later, while
    // it handles what the display reports, it may take the shadow above its target without telling either
    // window (no message arrives): so the shadow checks its place while it shows.
    SetTimer(Handle(), RestackTimerId, RestackTimerMs, nullptr);
}

// Showing again builds and pushes a new picture, so a hidden shadow holds none: neither its own bitmap nor
// the window-sized copy the system keeps of the last push.
void TFrmShaddow::DoHide()
{
    TForm::DoHide();
    FWorkBMP->Assign(nullptr);
    FPushed = SIZE{};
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
