// Glow windows around hovered controls and title buttons: the global glow list, and each glow's layered
// window cut from the skin's glow image. Stands on the skin manager's masks and the framework's forms.

#include "skin/window_skinning/acGlow.h"

#include "framework/Forms.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinManager.h"

TacGlowEffects GlowEffects;

namespace {

// Keeps no skinning code from adopting a window of our own.
constexpr intptr_t InternalWindowTag = -98;
constexpr DWORD GlowExStyle = WS_EX_LAYERED | WS_EX_NOACTIVATE | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW;

BLENDFUNCTION GlowBlend()
{
    BLENDFUNCTION b{};
    b.BlendOp = AC_SRC_OVER;
    b.BlendFlags = 0;
    b.SourceConstantAlpha = 255;
    b.AlphaFormat = AC_SRC_ALPHA;
    return b;
}

struct TGlowMethod {
    TacGlowEffect* Effect;
    void operator()(TMessage& Message) const { Effect->NewWndProc(Message); }
};

} // namespace

TacGlowEffect::TacGlowEffect(TsSkinManager* ASkinManager)
    : SkinManager(ASkinManager ? ASkinManager : DefaultSkinManager)
{
}

TacGlowEffect::~TacGlowEffect()
{
    FreeWindow();
    delete AlphaBmp;
    AlphaBmp = nullptr;
}

// The window is freed at once, never released for later: a glow handles no input, so no message of its
// own is ever on the stack here, and a release left pending at shut-down or skin removal would keep the
// halo on the screen with nobody left to take it away.
void TacGlowEffect::FreeWindow()
{
    if (!Wnd)
        return;
    Wnd->WindowProc = OldWndProc;
    delete Wnd;
    Wnd = nullptr;
}

void TacGlowEffect::CreateAlphaBmp(int Width, int Height)
{
    delete AlphaBmp;
    AlphaBmp = new TBitmap(Width > 0 ? Width : 0, Height > 0 ? Height : 0, pf32bit);
    TacFast32 f;
    if (Width > 0 && Height > 0 && f.Attach(AlphaBmp))
        for (int y = 0; y < Height; ++y)
            FillDWords(f.Row(y), Width, 0);
    if (SkinManager && SkinManager->IsValidImgIndex(MaskIndex))
        DrawMaskRect(AlphaBmp, TRect(0, 0, Width, Height), EmptyCacheInfo, SkinManager->ma[size_t(MaskIndex)],
                     0, false);
}

void TacGlowEffect::Show(const TRect& R, const TRect& RealRect, int Alpha, HWND WndHandle)
{
    if (Wnd || !SkinManager)
        return;
    (void)Alpha; // every glow is drawn at full constant alpha; its image carries the fading
    Wnd = new TForm(nullptr);
    Wnd->Tag = InternalWindowTag;
    OldWndProc = Wnd->WindowProc;
    Wnd->WindowProc = TGlowMethod{this};
    Wnd->ControlStyle &= ~csCaptureMouse;
    Wnd->SetBorderStyle(bsNone);
    Wnd->SetVisible(false);

    const int ml = SkinManager->MaskWidthLeft(MaskIndex), mt = SkinManager->MaskWidthTop(MaskIndex);
    const int mr = SkinManager->MaskWidthRight(MaskIndex), mb = SkinManager->MaskWidthBottom(MaskIndex);
    int w = R.Width() + ml + mr - 2 * Margin;
    int h = R.Height() + mt + mb - 2 * Margin;
    CreateAlphaBmp(w, h);

    int l = 0, t = 0, rc = 0, bc = 0;
    if (RealRect.Width() != R.Width() || RealRect.Height() != R.Height()) {
        l = RealRect.left != 0 ? ml + RealRect.left - Margin : 0;
        t = RealRect.top != 0 ? mt + RealRect.top - Margin : 0;
        if (RealRect.right != R.Width())
            rc = l != 0 ? w - l - RealRect.Width() : R.Width() + mr - RealRect.Width() - Margin;
        if (RealRect.bottom != R.Height())
            bc = t != 0 ? h - t - RealRect.Height() : R.Height() + mb - RealRect.Height() - Margin;
        w -= l + rc;
        h -= t + bc;
        if ((l != 0 || t != 0) && w > 0 && h > 0) {
            auto* part = new TBitmap(w, h, pf32bit);
            BitBlt(part->Canvas()->Handle(), 0, 0, w, h, AlphaBmp->Canvas()->Handle(), l, t, SRCCOPY);
            delete AlphaBmp;
            AlphaBmp = part;
        }
    }
    if (w <= 0 || h <= 0) {
        delete AlphaBmp;
        AlphaBmp = nullptr;
        return;
    }
    Wnd->SetBounds(0, 0, w, h);

    HWND insertAfter = WndHandle;
    const bool topMost = WndHandle && (GetWindowLongW(WndHandle, GWL_EXSTYLE) & WS_EX_TOPMOST);
    if (topMost) {
        Wnd->SetFormStyle(fsStayOnTop);
        insertAfter = HWND_TOPMOST;
    } else if (WndHandle) {
        if (HWND prev = GetWindow(WndHandle, GW_HWNDPREV))
            insertAfter = prev;
    }
    HWND glow = Wnd->Handle();
    // Owned by the window it belongs to, so the system takes the halo away with that window.
    if (WndHandle)
        SetWindowLongPtrW(glow, GWLP_HWNDPARENT, LONG_PTR(GetAncestor(WndHandle, GA_ROOT)));
    SetWindowLongW(glow, GWL_EXSTYLE, GetWindowLongW(glow, GWL_EXSTYLE) | GlowExStyle);
    const UINT flags = SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSENDCHANGING;
    // Placed first and stacked apart: the window above the target may belong to another program and be gone
    // by now, and a failed stacking must not leave the glow where it was made.
    SetWindowPos(glow, nullptr, R.left + Margin - ml + l, R.top + Margin - mt + t, 0, 0, flags | SWP_NOZORDER);
    // The glow may already stand right above its window; it cannot be placed after itself.
    if (insertAfter != glow)
        SetWindowPos(glow, insertAfter, 0, 0, 0, 0, flags | SWP_NOMOVE);

    HDC screen = GetDC(nullptr);
    SIZE size{w, h};
    POINT src{0, 0};
    BLENDFUNCTION blend = GlowBlend();
    UpdateLayeredWindow(glow, screen, nullptr, &size, AlphaBmp->Canvas()->Handle(), &src, 0, &blend,
                        ULW_ALPHA);
    ShowWindow(glow, SW_SHOWNOACTIVATE);
    ReleaseDC(nullptr, screen);
    delete AlphaBmp;
    AlphaBmp = nullptr;
}

void TacGlowEffect::NewWndProc(TMessage& Message)
{
    if (Message.Msg == WM_NCHITTEST) {
        Message.Result = HTTRANSPARENT;
        return;
    }
    if (OldWndProc)
        OldWndProc(Message);
}

int AddGlowEffect(TRect R, TRect RealRect, const String& SkinSection, TsSkinManager* SkinManager,
                  HWND WndHandle, uint8_t Alpha, int Margin, const String& GlowName)
{
    if (!LayeredWindowsSupported())
        return -1;
    auto* e = new TacGlowEffect(SkinManager);
    e->MaskIndex = e->SkinManager ? e->SkinManager->GetMaskIndex(SkinSection, GlowName + L"0") : -1;
    if (e->MaskIndex < 0) {
        delete e;
        return -1;
    }
    GlowEffects.push_back(e);
    const int index = int(GlowEffects.size()) - 1;
    e->Margin = Margin;
    e->Show(R, RealRect, Alpha, WndHandle);
    return index;
}

void RemoveGlowEffect(int Index)
{
    if (Index < 0 || Index >= int(GlowEffects.size()))
        return;
    delete GlowEffects[size_t(Index)];
    GlowEffects[size_t(Index)] = nullptr;
}

void FreeAllGlowEffects(bool DestroyWindows)
{
    // Every glow's window goes with it whatever DestroyWindows says: see TacGlowEffect::FreeWindow.
    (void)DestroyWindows;
    TacGlowEffects all;
    all.swap(GlowEffects);
    for (TacGlowEffect* e : all)
        delete e;
}
