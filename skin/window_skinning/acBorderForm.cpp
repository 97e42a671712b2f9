// The extended-border window: a layered tool window that lies behind a skinned form and shows the form's
// window image with the skin's wider frame and its shadow, leaving a hole where the form's client shows.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

#include <windowsx.h>

#include "skin/engine/acPixels.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinProps.h"
#include "skin/engine/sStyleSimply.h"
#include "skin/engine/sVclUtils.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSysMenu.h"

namespace {

// How the border window is shown or stacked without being moved, sized, redrawn or activated.
constexpr UINT BorderShowFlags = SWP_NOSIZE | SWP_NOMOVE | SWP_NOREDRAW | SWP_NOACTIVATE | SWP_SHOWWINDOW |
                                 SWP_NOOWNERZORDER | SWP_NOSENDCHANGING;

bool OwnerZoomed(HWND Owner)
{
    return Owner && IsZoomed(Owner);
}

// The sizing border of a sizeable owner that is not maximized, in a W x H picture around it with the shadow
// Sh: the hit code at (X, Y), or -1 off the border (or for an owner that cannot be sized there).
int SizingBorderHit(HWND Owner, int X, int Y, int W, int H, const TRect& Sh)
{
    if (OwnerZoomed(Owner) || !(GetWindowLongW(Owner, GWL_STYLE) & WS_THICKFRAME))
        return -1;
    const int frame = WindowBorderWidth(Owner, nullptr, false);
    int code = -1;
    if (Y >= Sh.top && Y <= Sh.top + 4)
        code = HTTOP;
    if (Y >= H - frame - Sh.bottom && Y <= H - Sh.bottom)
        code = HTBOTTOM;
    if (X >= Sh.left && X <= Sh.left + frame)
        code = code == HTTOP ? HTTOPLEFT : code == HTBOTTOM ? HTBOTTOMLEFT : HTLEFT;
    else if (X >= W - frame - Sh.right && X <= W - Sh.right)
        code = code == HTTOP ? HTTOPRIGHT : code == HTBOTTOM ? HTBOTTOMRIGHT : HTRIGHT;
    return code;
}

// The owner's caption height as the system frame gives it, without the skin's own title.
int PlainCaptionHeight(TacBorderForm* B, HWND Owner)
{
    if (B->sp)
        return B->sp->CaptionHeight(false);
    if (B->Dlg)
        return B->Dlg->CaptionHeight(false);
    return Owner && (GetWindowLongW(Owner, GWL_STYLE) & WS_CAPTION) == WS_CAPTION ? SysCaptionHeight(nullptr)
                                                                                  : 0;
}

// Pushes Picture to the layered window Wnd, clear wherever the window's region leaves it out. Some displays
// stack the border window above its owner and draw its picture whatever its region (Wine without a window
// manager does): only a clear picture lets the owner's client and controls show through the hole.
void PushWithinRegion(HWND Wnd, TBitmap* Picture, uint8_t Alpha, const POINT* At)
{
    using TRgnOwner = std::unique_ptr<std::remove_pointer_t<HRGN>, decltype([](HRGN R) { DeleteObject(R); })>;
    const int w = Picture->Width(), h = Picture->Height();
    TRgnOwner kept(CreateRectRgn(0, 0, 0, 0)), outside(CreateRectRgn(0, 0, w, h));
    if (GetWindowRgn(Wnd, kept.get()) == ERROR ||
        CombineRgn(outside.get(), outside.get(), kept.get(), RGN_DIFF) <= NULLREGION) {
        UpdateLayeredBitmap(Wnd, Picture, Alpha, At);
        return;
    }
    std::vector<char> data(GetRegionData(outside.get(), 0, nullptr));
    auto* rects = reinterpret_cast<RGNDATA*>(data.data());
    if (data.empty() || !GetRegionData(outside.get(), DWORD(data.size()), rects)) {
        UpdateLayeredBitmap(Wnd, Picture, Alpha, At);
        return;
    }
    TBitmap shown(w, h, pf32bit);
    BitBlt(shown.Canvas()->Handle(), 0, 0, w, h, Picture->Canvas()->Handle(), 0, 0, SRCCOPY);
    GdiFlush();
    TacRows px(&shown);
    const auto* r = reinterpret_cast<const RECT*>(rects->Buffer);
    for (DWORD i = 0; px && i < rects->rdh.nCount; ++i)
        for (int y = std::max<LONG>(0, r[i].top); y < std::min<LONG>(px.H, r[i].bottom); ++y)
            for (int x = std::max<LONG>(0, r[i].left); x < std::min<LONG>(px.W, r[i].right); ++x)
                px.At(x, y) = 0;
    UpdateLayeredBitmap(Wnd, &shown, Alpha, At);
}

} // namespace

TacBorderForm::TacBorderForm(TsSkinProvider* Owner) : sp(Owner)
{
    SkinData = Owner ? Owner->FCommonData : nullptr;
    CreateNewForm();
}

TacBorderForm::TacBorderForm(TacDialogWnd* Owner) : Dlg(Owner)
{
    SkinData = Owner ? Owner->SkinData : nullptr;
    CreateNewForm();
}

TacBorderForm::~TacBorderForm()
{
    // The fades stand over the image this window shows.
    if (sp)
        StopButtonAnimations(sp);
    delete AForm;
}

HWND TacBorderForm::OwnerHandle() const
{
    if (Dlg)
        return Dlg->CtrlHandle && IsWindow(Dlg->CtrlHandle) ? Dlg->CtrlHandle : nullptr;
    return sp && sp->Form && sp->Form->HandleAllocated() ? sp->Form->Handle() : nullptr;
}

TRect TacBorderForm::ShadowSize() const
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : DefaultSkinManager;
    return m ? m->FormShadowSize : TRect(0, 0, 0, 0);
}

void TacBorderForm::CreateNewForm()
{
    if (AForm)
        return;
    AForm = new TForm(nullptr);
    AForm->Tag = -98;
    AForm->SetVisible(false);
    AForm->SetBorderStyle(bsNone);
    OldBorderProc = AForm->WindowProc;
    AForm->WindowProc = [this](TMessage& Message) { BorderProc(Message); };
    const HWND h = AForm->Handle();
    SetWindowLongW(h, GWL_EXSTYLE, WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW);
    // Owned by the form, the border window follows it when minimized and never sits above it.
    if (const HWND owner = OwnerHandle())
        ParentHandle = reinterpret_cast<HWND>(SetWindowLongPtrW(h, GWLP_HWNDPARENT, LONG_PTR(owner)));
}

void TacBorderForm::PaintAll()
{
    if (sp)
        PaintFormFrame(sp);
    if (Dlg)
        Dlg->PaintAll();
}

int TacBorderForm::OffsetX()
{
    const HWND owner = OwnerHandle();
    return SkinExBorderWidth(this) + ShadowSize().left - WindowBorderWidth(owner, nullptr, false);
}

int TacBorderForm::OffsetY()
{
    const HWND owner = OwnerHandle();
    const int caption = PlainCaptionHeight(this, owner);
    return ShadowSize().top + (caption != 0 ? SkinExTitleHeight(this) : 0) -
           WindowBorderWidth(owner, nullptr, false) - caption;
}

TPoint TacBorderForm::ImageOrigin()
{
    const HWND owner = OwnerHandle();
    RECT orc{};
    if (!owner || !GetWindowRect(owner, &orc))
        return TPoint(0, 0);
    const int dx = OffsetX();
    const int dy = sp && sp->FSysExHeight ? ShadowSize().top + BorderFormCaptionOffset(this) + 4 : OffsetY();
    return TPoint(orc.left - dx, orc.top - dy);
}

HRGN TacBorderForm::MakeRgn(int NewWidth, int NewHeight)
{
    if (Dlg)
        return MakeDialogRgn(NewWidth, NewHeight);
    if (!AForm || !AForm->HandleAllocated())
        return nullptr;
    RECT wr{};
    GetWindowRect(AForm->Handle(), &wr);
    const int w = NewWidth > 0 ? NewWidth : wr.right - wr.left,
              h = NewHeight > 0 ? NewHeight : wr.bottom - wr.top;
    const HWND owner = OwnerHandle();
    const TRect sh = ShadowSize();
    const bool zoomed = OwnerZoomed(owner);
    HRGN rgn = nullptr;
    if (zoomed) {
        const int frame = WindowBorderWidth(owner, nullptr, false), extra = BorderFormExtraWidth(this);
        rgn = CreateRectRgn(frame + extra + sh.left, sh.top + 4, w - frame - extra - sh.right,
                            h - frame - extra - sh.bottom);
    }
    const unsigned state = sp ? sp->FormState : 0;
    if (state & (0x80 | 0x100 | 0x1000 | 0x200))
        return rgn;
    if (!rgn)
        rgn = CreateRectRgn(0, 0, w, h);
    if (!owner)
        return rgn;
    RECT cr{}, orc{};
    GetClientRect(owner, &cr);
    GetWindowRect(owner, &orc);
    int cw = cr.right, ch = cr.bottom;
    if (sp && (state & 0x1) && !IsWindowVisible(owner)) {
        // While the form is being laid out hidden its client size still lags behind: take what is known.
        const TRect& last = sp->LastClientRect;
        if (last.Width() > 0 && last.Width() < cw && last.Height() < ch) {
            cw = last.Width();
            ch = last.Height();
        } else {
            const int minW = sp->Form ? sp->Form->Constraints.MinWidth : 0;
            const int minH = sp->Form ? sp->Form->Constraints.MinHeight : 0;
            if (NewWidth > minW && NewWidth > 0)
                cw += NewWidth - (orc.right - orc.left);
            if (NewHeight > minH && NewHeight > 0)
                ch += NewHeight - (orc.bottom - orc.top);
        }
    }
    // The owner's client where the image shows it: the owner window's place in the image plus the client's
    // place in the owner window, as the window is seen (a mirrored form's own client origin is at its right
    // edge). The menu bar is the form's own too.
    const POINT corner = SeenClientPoint(owner, POINT{orc.left, orc.top});
    const int ox = OffsetX() - corner.x, oy = OffsetY() - corner.y;
    const int menu = sp ? LinesCount(sp) * MenuHeight(sp) : 0;
    const HRGN hole = CreateRectRgn(ox, oy - menu, ox + std::max(0, cw), oy + std::max(0, ch));
    CombineRgn(rgn, rgn, hole, RGN_XOR);
    DeleteObject(hole);
    return rgn;
}

void TacBorderForm::UpdateExBordersPos(bool Redraw, uint8_t Blend)
{
    const HWND owner = OwnerHandle();
    RECT orc{};
    if ((Application && Application->Terminated()) || ExBorderShowing || !owner ||
        !GetWindowRect(owner, &orc) || (SkinData && SkinData->PrintDC) || SkinAnimationRunning())
        return;
    if (!AForm)
        CreateNewForm();
    if (Dlg) {
        PlaceAroundDialog(Redraw, Blend);
        return;
    }
    if (!sp || !SkinData)
        return;
    if ((SkinData->CtrlSkinState & 0x800) || sp->FInAnimation || SkinData->Updating() ||
        !sp->FDrawNonClientArea)
        return;
    if (!IsWindowVisible(owner) && (sp->FormState == 0 || sp->FormState == 0x8000)) {
        // A hidden form shows no border: the window comes back with the next update.
        delete AForm;
        AForm = nullptr;
        SkinData->BGChanged = true;
        return;
    }
    ExBorderShowing = true;
    const bool minimized = IsIconic(owner) != 0;
    HWND after = owner;
    if (sp->Form && sp->Form->FormStyle() == fsStayOnTop) {
        if (GetActiveWindow() == owner)
            SetWindowPos(owner, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    } else if (GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST) {
        after = HWND_TOPMOST;
    }
    if (after == owner && (minimized || (sp->FormState & 0x1)))
        after = GetWindow(owner, GW_HWNDPREV);
    if (!after)
        after = HWND_TOP;

    if (SkinData->BGChanged || sp->CacheSizeWrong()) {
        SkinData->BGChanged = true;
        PaintAll();
        Redraw = true;
    }
    TBitmap* cache = SkinData->FCacheBmp;
    // While the form moves blended, minimizes or changes skin the border window shows the whole form.
    const bool whole = (sp->FormState & (0x80 | 0x100 | 0x1000)) || SkinLoading;
    if (whole && cache && !cache->Empty()) {
        Redraw = true;
        PaintFormContent(cache, sp);
    }
    if (!cache || cache->Empty()) {
        ExBorderShowing = false;
        return;
    }
    const TPoint origin = ImageOrigin();
    const int x = origin.x, y = origin.y;
    const HWND h = AForm->Handle();
    RECT ar{};
    GetWindowRect(h, &ar);
    const bool sized = ar.right - ar.left != cache->Width() || ar.bottom - ar.top != cache->Height();
    UINT flags = SWP_NOSENDCHANGING | SWP_NOOWNERZORDER | SWP_NOACTIVATE;
    if (!Redraw && !sized)
        flags |= SWP_NOSIZE;
    if (!Redraw)
        flags |= SWP_NOREDRAW;
    if ((Redraw || sized) && !acInMouseMsg) {
        if (sized)
            SetWindowPos(h, nullptr, 0, 0, cache->Width(), cache->Height(),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        SetWindowRgn(h, MakeRgn(cache->Width(), cache->Height()), FALSE); // the window owns the region now
        const uint8_t alpha = sp->Form && sp->Form->AlphaBlend() ? sp->Form->AlphaBlendValue() : Blend;
        const POINT at{x, y};
        PushWithinRegion(h, cache, alpha, &at);
        if (IsWindowVisible(h)) {
            SetWindowPos(h, after, x, y, 0, 0, flags | SWP_NOSIZE);
        } else {
            // Shown with a blend of 0 the form must not be repainted for it: it is hidden from the call.
            const LONG style = GetWindowLongW(owner, GWL_STYLE);
            if (Blend == 0)
                SetWindowLongW(owner, GWL_STYLE, style & ~WS_VISIBLE);
            SetWindowPos(h, after, x, y, 0, 0,
                         SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSIZE);
            if (Blend == 0)
                SetWindowLongW(owner, GWL_STYLE, style);
        }
    } else {
        SetWindowPos(h, after, x, y, 0, 0, flags | SWP_NOSIZE);
    }
    ExBorderShowing = false;
}

bool TacBorderForm::MouseAboveTheShadow(UINT Msg, TPoint Pt)
{
    if ((Application && Application->Terminated()) || !SkinData || !AForm || !AForm->HandleAllocated() ||
        !SkinData->SkinManager() || !SkinData->SkinManager()->SkinData->Active || OwnerZoomed(OwnerHandle()))
        return false;
    const RECT r = [this] {
        RECT w{};
        GetWindowRect(AForm->Handle(), &w);
        return w;
    }();
    // Client mouse messages carry window coordinates (the border window has no frame); the non-client
    // ones and hit tests carry screen coordinates.
    if (Msg < WM_MOUSEFIRST || Msg > WM_MOUSELAST) {
        Pt.x -= r.left;
        Pt.y -= r.top;
    }
    const TRect sh = ShadowSize();
    const int w = r.right - r.left, h = r.bottom - r.top;
    const bool inside = Pt.x >= sh.left && Pt.y >= sh.top && Pt.x <= w - sh.right && Pt.y <= h - sh.bottom;
    if (inside)
        return false;
    if (sp)
        sp->SetHotButton(-1, true);
    if (Dlg)
        Dlg->SetHotHT(0, true);
    return true;
}

// The caption button under a point of the border window (whose image lays the buttons out), -1 for none.
int TacBorderForm::ButtonHit(int X, int Y)
{
    if (!sp || !sp->Form || !sp->SystemMenu)
        return -1;
    TsSystemMenu* s = sp->SystemMenu;
    const HWND owner = OwnerHandle();
    const bool iconic = owner && IsIconic(owner);
    const bool help = owner && (GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_CONTEXTHELP);
    const auto inside = [&](const TsCaptionButton& b) {
        return b.Rect.left >= 0 && X >= b.Rect.left && X < b.Rect.right && Y >= b.Rect.top &&
               Y < b.Rect.bottom;
    };
    // Buttons counted as the frame lays them out from the right; only those that exist count.
    int ordinal = 0, n = 0;
    if (s->VisibleClose()) {
        ++n;
        if (inside(sp->ButtonClose))
            ordinal = n;
        if (s->VisibleMax()) {
            ++n;
            if (!ordinal && inside(sp->ButtonMax))
                ordinal = n;
        }
        if (s->VisibleMin() || iconic) {
            ++n;
            if (!ordinal && inside(sp->ButtonMin))
                ordinal = n;
        }
        if (help) {
            ++n;
            if (!ordinal && inside(sp->ButtonHelp))
                ordinal = n;
        }
    }
    if (!ordinal) {
        for (int i = 0; i < sp->TitleButtons->Count(); ++i) {
            TsTitleButton* b = sp->TitleButtons->Items(i);
            if (b->Visible() && inside(b->BtnData))
                return b->Enabled ? 1000 + i : -1;
        }
        return -1;
    }
    switch (ordinal) {
    case 1:
        return HTCLOSE;
    case 2:
        if (s->VisibleMax())
            return s->EnabledMax() ? HTMAXBUTTON : (!s->EnabledRestore() || iconic) ? HTCAPTION : HTMAXBUTTON;
        if (s->VisibleMin() || iconic)
            return s->EnabledMin() ? HTMINBUTTON : HTCAPTION;
        return help ? HTHELP : -1;
    case 3:
        if (s->VisibleMin() || iconic)
            return iconic || s->EnabledMin() ? HTMINBUTTON : HTCAPTION;
        return help ? HTHELP : -1;
    default:
        return help && s->VisibleMax() ? HTHELP : -1;
    }
}

int TacBorderForm::Ex_WMNCHitTest(TPoint ScreenPt)
{
    if (Dlg)
        return DialogHitTest(ScreenPt);
    const HWND owner = OwnerHandle();
    if (!AForm || !owner || !IsWindowEnabled(owner))
        return -1;
    RECT r{};
    GetWindowRect(AForm->Handle(), &r);
    const int x = ScreenPt.x - r.left, y = ScreenPt.y - r.top, w = r.right - r.left, h = r.bottom - r.top;
    const TRect sh = ShadowSize();
    if (sp && sp->OnExtHitTest) {
        TMessage m{WM_NCHITTEST, 0, MAKELPARAM(ScreenPt.x, ScreenPt.y), 0};
        // A handler that raises or frees the provider or its form leaves the point to the system.
        if (!THandlerEntry::Fire(TStandsOn{sp, AForm}, sp->OnExtHitTest, m))
            return -1;
        if (m.Result != 0)
            return int(m.Result);
    }
    if (const int code = ButtonHit(x, y); code != -1) {
        sp->SetHotButton(code, true);
        return code;
    }
    if (const int code = SizingBorderHit(owner, x, y, w, h, sh); code != -1) {
        if (sp)
            sp->SetHotButton(-1, true);
        return code;
    }
    if (sp)
        sp->SetHotButton(-1, true);
    const int caption = WindowBorderHeight(owner, this, true) + (sp ? sp->CaptionHeight(true) : 0) + sh.top;
    if (y >= 0 && y <= caption) {
        if (sp) {
            const TRect icon = TitleIconRect(sp);
            if (x >= icon.left && x < icon.right && y >= icon.top && y < icon.bottom)
                return HTSYSMENU;
        }
        return HTCAPTION;
    }
    if (sp && y <= caption - sh.top + MenuHeight(sp))
        return HTMENU;
    // The skin's size grip in the client's corner sizes the form like its corner.
    int code = -1;
    if (sp)
        if (const int grip = sp->GripHit(TPoint(x, y)))
            code = grip;
    if (sp)
        sp->SetHotButton(code == -1 ? 0 : code, true);
    return code;
}

bool TacBorderForm::Ex_WMSetCursor()
{
    POINT pt{};
    GetCursorPos(&pt);
    if (MouseAboveTheShadow(WM_NCMOUSEMOVE, TPoint(pt.x, pt.y)))
        return false;
    LPCWSTR cursor = nullptr;
    switch (Ex_WMNCHitTest(TPoint(pt.x, pt.y))) {
    case HTCAPTION:
    case HTMENU:
        cursor = IDC_ARROW;
        break;
    case HTLEFT:
    case HTRIGHT:
        cursor = IDC_SIZEWE;
        break;
    case HTTOP:
    case HTBOTTOM:
        cursor = IDC_SIZENS;
        break;
    case HTTOPLEFT:
    case HTBOTTOMRIGHT:
        cursor = IDC_SIZENWSE;
        break;
    case HTTOPRIGHT:
    case HTBOTTOMLEFT:
        cursor = IDC_SIZENESW;
        break;
    default:
        return false;
    }
    SetCursor(LoadCursorW(nullptr, cursor));
    return true;
}

void TacBorderForm::BorderProc(TMessage& Message)
{
    const HWND owner = OwnerHandle();
    const TPoint pt(GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam));
    switch (Message.Msg) {
    case WM_ERASEBKGND:
    case WM_NCPAINT:
        return; // the layered image is all there is to see
    case WM_SETCURSOR:
        if (Ex_WMSetCursor()) {
            Message.Result = TRUE;
            return;
        }
        break;
    case WM_MOUSEACTIVATE:
        Message.Result = MA_NOACTIVATE;
        if (owner && IsWindowEnabled(owner))
            SetForegroundWindow(owner);
        return;
    case WM_SHOWWINDOW:
        if (Message.WParam == 0 && HideSnapshot(Message))
            return;
        break;
    case WM_WINDOWPOSCHANGING:
        if (auto* wp = reinterpret_cast<WINDOWPOS*>(Message.LParam))
            SnapWhileBlending(*wp);
        break;
    case WM_WINDOWPOSCHANGED:
        // The fade windows stand over the buttons' old place.
        if (const auto* wp = reinterpret_cast<const WINDOWPOS*>(Message.LParam);
            sp && wp && !(wp->flags & SWP_NOMOVE))
            StopButtonAnimations(sp);
        if (OldBorderProc)
            OldBorderProc(Message);
        // A stay-on-top form keeps its border right behind it, whatever moved the border window.
        if (sp && sp->Form && owner && sp->Form->FormStyle() == fsStayOnTop &&
            !(sp->Form->ComponentState() & csDestroying) && AForm)
            SetWindowPos(AForm->Handle(), owner, 0, 0, 0, 0, BorderShowFlags);
        return;
    case WM_NCHITTEST:
        // The shadow lets the mouse through; the frame takes non-client mouse messages to pass on.
        Message.Result = MouseAboveTheShadow(Message.Msg, pt) ? HTTRANSPARENT : HTBORDER;
        return;
    case WM_NCLBUTTONDOWN:
        if (MouseAboveTheShadow(Message.Msg, pt) || !owner)
            return;
        ExBorderShowing = false;
        SendMessageW(owner, WM_NCLBUTTONDOWN, Ex_WMNCHitTest(pt) == HTSYSMENU ? HTSYSMENU : WPARAM(-1),
                     Message.LParam);
        return;
    case WM_NCLBUTTONUP:
    case WM_NCRBUTTONUP:
        if (!MouseAboveTheShadow(Message.Msg, pt) && owner)
            SendMessageW(owner, Message.Msg, WPARAM(-1), Message.LParam);
        return;
    case WM_NCRBUTTONDOWN:
        if (!MouseAboveTheShadow(Message.Msg, pt) && owner)
            SendMessageW(owner, Message.Msg, WPARAM(Ex_WMNCHitTest(pt)), Message.LParam);
        return;
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
        if (MouseAboveTheShadow(Message.Msg, pt)) {
            PassToWindowBelow(Message, pt);
            return;
        }
        break;
    case WM_NCLBUTTONDBLCLK:
        DoubleClick(Ex_WMNCHitTest(pt));
        return;
    case WM_MOUSELEAVE:
        // Posted here by a finished fade of a dialog's title button once the mouse has left it.
        if (Dlg)
            Dlg->SetHotHT(0, true);
        break;
    default:
        break;
    }
    if (OldBorderProc)
        OldBorderProc(Message);
}

// While a form hides with the skin's hide animation the border window shows the whole form, controls and
// all, so that the animation works on that picture; true when the message is answered.
bool TacBorderForm::HideSnapshot(TMessage& Message)
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    if (!sp || !m || !LayeredWindowsSupported() || SkinAnimationRunning() || !sp->FDrawNonClientArea ||
        Message.LParam > 1)
        return false;
    if (sp->FormState & 0x100) {
        Message.Result = 0;
        return true;
    }
    if (sp->FormState & 0x200)
        return true;
    const TacFormAnimation& hide = m->AnimEffects()->FormHide;
    TBitmap* cache = SkinData->FCacheBmp;
    if (!hide.Active || hide.Time == 0 || m->ShowState == saMinimize || !cache || cache->Empty() || !AForm)
        return false;
    sp->FormState |= 0x200;
    PaintFormContent(cache, sp);
    ShowSnapshot();
    return true;
}

void TacBorderForm::ShowSnapshot()
{
    TBitmap* cache = SkinData ? SkinData->FCacheBmp : nullptr;
    if (!AForm || !cache || cache->Empty())
        return;
    ExBorderShowing = true;
    const HWND h = AForm->Handle();
    SetWindowRgn(h, MakeRgn(), FALSE);
    const uint8_t alpha = sp && sp->Form && sp->Form->AlphaBlend() ? sp->Form->AlphaBlendValue() : 255;
    PushWithinRegion(h, cache, alpha, nullptr);
    SetWindowPos(h, nullptr, 0, 0, 0, 0, BorderShowFlags);
}

// The border window is what moves while the form is dragged blended: it is snapped to the work area of its
// monitor as the form would be, its shadow left outside.
void TacBorderForm::SnapWhileBlending(WINDOWPOS& Pos)
{
    if (!sp || !(sp->FormState & 0x80) || !sp->ScreenSnap || (Pos.flags & SWP_NOMOVE) ||
        (Pos.x == 0 && Pos.y == 0) || !AForm)
        return;
    const HWND owner = OwnerHandle();
    if (!owner || IsZoomed(owner))
        return;
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (!GetMonitorInfoW(MonitorFromWindow(AForm->Handle(), MONITOR_DEFAULTTONEAREST), &mi))
        return;
    RECT r{};
    GetWindowRect(AForm->Handle(), &r);
    const int w = (Pos.flags & SWP_NOSIZE) ? r.right - r.left : Pos.cx;
    const int h = (Pos.flags & SWP_NOSIZE) ? r.bottom - r.top : Pos.cy;
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    const int offs = m ? m->SkinData->ExShadowOffs : 0;
    const TRect sh = ShadowSize();
    const RECT& work = mi.rcWork;
    const auto snap = [this](int& Coord, int Size, int Edge) {
        if (std::abs(Coord + Size - Edge) < sp->SnapBuffer)
            Coord = Edge - Size;
    };
    snap(Pos.x, w + offs - sh.right, work.right);
    snap(Pos.y, h + offs - sh.bottom, work.bottom);
    snap(Pos.x, sh.left - offs, work.left);
    snap(Pos.y, sh.top - offs, work.top);
}

// A double click on the caption maximizes or restores; on a side border of a sizeable form it stretches
// the form over the work area that way, and a second one puts it back.
void TacBorderForm::DoubleClick(int HitCode)
{
    const HWND owner = OwnerHandle();
    // A dialog handles double clicks on its title itself, as it does on its own frame.
    if (Dlg) {
        if (owner)
            SendMessageW(owner, WM_NCLBUTTONDBLCLK, WPARAM(HitCode), 0);
        return;
    }
    if (!sp || !owner)
        return;
    TForm* f = sp->Form;
    const bool iconic = IsIconic(owner) != 0, zoomed = IsZoomed(owner) != 0;
    switch (HitCode) {
    case HTCAPTION: {
        TsSystemMenu* s = sp->SystemMenu;
        if (s && s->VisibleClose() &&
            (s->EnabledMax() || s->EnabledRestore() || (!IsFramedForm(sp) && iconic))) {
            SendMessageW(owner, WM_SYSCOMMAND, zoomed || iconic ? SC_RESTORE : SC_MAXIMIZE, 0);
            if (sp->SystemMenu)
                sp->SystemMenu->UpdateItems();
        } else if (iconic) {
            SendMessageW(owner, WM_SYSCOMMAND, SC_RESTORE, 0);
        }
        return;
    }
    case HTSYSMENU:
        SendMessageW(owner, WM_SYSCOMMAND, SC_CLOSE, 0);
        return;
    default:
        break;
    }
    if (f->BorderStyle() != bsSizeable)
        return;
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(MonitorFromWindow(owner, MONITOR_DEFAULTTONEAREST), &mi);
    const RECT wa = mi.rcWork;
    if (HitCode == HTLEFT || HitCode == HTRIGHT) {
        if (sp->FormState & 0x4000) {
            f->SetBounds(sp->NormalBounds.left, f->Top(), sp->NormalBounds.right, f->Height());
            sp->FormState &= ~0x4000u;
        } else {
            sp->NormalBounds.left = f->Left();
            sp->NormalBounds.right = f->Width();
            const int extra = BorderFormExtraWidth(this);
            f->SetBounds(wa.left + extra, f->Top(), wa.right - wa.left - 2 * extra, f->Height());
            sp->FormState |= 0x4000;
        }
    } else if (HitCode == HTTOP || HitCode == HTBOTTOM) {
        if (sp->FormState & 0x2000) {
            f->SetBounds(f->Left(), sp->NormalBounds.top, f->Width(), sp->NormalBounds.bottom);
            sp->FormState &= ~0x2000u;
        } else {
            sp->NormalBounds.top = f->Top();
            sp->NormalBounds.bottom = f->Height();
            const int offset = BorderFormCaptionOffset(this);
            f->SetBounds(f->Left(), wa.top + offset, f->Width(),
                         wa.bottom - wa.top - offset - BorderFormExtraWidth(this));
            sp->FormState |= 0x2000;
        }
    }
}

// The shadow is not there for the mouse: the message goes to the window under it, and a one-pixel hole at
// the point lets the next ones reach that window directly.
void TacBorderForm::PassToWindowBelow(TMessage& Message, TPoint Pt)
{
    const HWND w = AForm->Handle(), owner = OwnerHandle();
    acInMouseMsg = true;
    RECT r{};
    GetWindowRect(w, &r);
    HRGN rgn = MakeRgn();
    if (!rgn)
        rgn = CreateRectRgn(0, 0, r.right - r.left, r.bottom - r.top);
    const HRGN dot = CreateRectRgn(Pt.x, Pt.y, Pt.x + 1, Pt.y + 1);
    CombineRgn(rgn, rgn, dot, RGN_DIFF);
    DeleteObject(dot);
    if (sp && sp->Form && !(sp->Form->FormState() & fsModal))
        SetWindowRgn(w, rgn, FALSE); // the window owns it now
    else
        DeleteObject(rgn);
    const POINT screen{r.left + Pt.x, r.top + Pt.y};
    const HWND below = WindowFromPoint(screen);
    if (below && below != w && below != owner) {
        LPARAM lp = Message.LParam;
        if (Message.Msg == WM_MOUSEMOVE) {
            RECT br{};
            GetWindowRect(below, &br);
            lp = MAKELPARAM(screen.x - br.left, screen.y - br.top);
        }
        SendMessageW(below, Message.Msg, Message.WParam, lp);
    }
    acInMouseMsg = false;
}

// ---- dialog owners ----

void TacBorderForm::PlaceAroundDialog(bool Redraw, uint8_t Blend)
{
    const HWND owner = Dlg->CtrlHandle;
    if (!SkinData || !IsWindowVisible(owner))
        return;
    ExBorderShowing = true;
    HWND after = owner;
    if (GetWindowLongW(owner, GWL_EXSTYLE) & WS_EX_TOPMOST) {
        if (GetActiveWindow() == owner)
            SetWindowPos(owner, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        after = HWND_TOPMOST;
    } else if (IsIconic(owner) || (Dlg->FormState & 0x1)) {
        after = GetWindow(owner, GW_HWNDPREV);
        if (!after)
            after = HWND_TOP;
    }
    if (SkinData->BGChanged) {
        Dlg->PaintAll();
        Redraw = true;
    }
    TBitmap* cache = SkinData->FCacheBmp;
    if (!cache || cache->Empty()) {
        ExBorderShowing = false;
        return;
    }
    // While the dialog moves blended or changes skin the border window shows it whole, client included.
    // Its controls are printed rather than copied from the screen, where the dialog may be covered or
    // partly off it.
    if ((Dlg->FormState & (0x80 | 0x100 | 0x1000)) || SkinLoading) {
        Redraw = true;
        PaintDialogToBitmap(Dlg, cache, false);
        RECT cr{};
        GetClientRect(owner, &cr);
        SetRectAlpha(
            cache,
            TRect(Dlg->OffsetX(), Dlg->OffsetY(), Dlg->OffsetX() + cr.right, Dlg->OffsetY() + cr.bottom), 255,
            false);
    }
    // Where the image lies is where the title buttons' fades place their pictures too.
    const TPoint origin = ImageOrigin();
    const int x = origin.x, y = origin.y;
    const HWND h = AForm->Handle();
    RECT ar{};
    GetWindowRect(h, &ar);
    const bool sized = ar.right - ar.left != cache->Width() || ar.bottom - ar.top != cache->Height();
    UINT flags = SWP_NOSENDCHANGING | SWP_NOOWNERZORDER | SWP_NOACTIVATE | SWP_NOSIZE;
    if (!Redraw)
        flags |= SWP_NOREDRAW;
    if ((Redraw || sized) && !acInMouseMsg) {
        if (sized)
            SetWindowPos(h, nullptr, 0, 0, cache->Width(), cache->Height(),
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        SetWindowRgn(h, MakeRgn(cache->Width(), cache->Height()), FALSE); // the window owns the region now
        const POINT at{x, y};
        PushWithinRegion(h, cache, Blend, &at);
        if (IsWindowVisible(h)) {
            SetWindowPos(h, after, x, y, 0, 0, flags);
        } else {
            // Shown with a blend of 0 the dialog must not be repainted for it: it is hidden from the call.
            const LONG style = GetWindowLongW(owner, GWL_STYLE);
            if (Blend == 0)
                SetWindowLongW(owner, GWL_STYLE, style & ~WS_VISIBLE);
            SetWindowPos(h, after, x, y, 0, 0,
                         SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOOWNERZORDER | SWP_NOSIZE);
            if (Blend == 0)
                SetWindowLongW(owner, GWL_STYLE, style);
        }
    } else {
        SetWindowPos(h, after, x, y, 0, 0, flags);
    }
    ExBorderShowing = false;
}

HRGN TacBorderForm::MakeDialogRgn(int NewWidth, int NewHeight)
{
    if (!AForm || !AForm->HandleAllocated())
        return nullptr;
    RECT wr{};
    GetWindowRect(AForm->Handle(), &wr);
    const int w = NewWidth > 0 ? NewWidth : wr.right - wr.left,
              h = NewHeight > 0 ? NewHeight : wr.bottom - wr.top;
    const HWND owner = OwnerHandle();
    const TRect sh = ShadowSize();
    HRGN rgn = nullptr;
    if (OwnerZoomed(owner)) {
        const int frame = WindowBorderWidth(owner, nullptr, false), extra = BorderFormExtraWidth(this);
        rgn = CreateRectRgn(frame + extra + sh.left, sh.top + 4, w - frame - extra - sh.right,
                            h - frame - extra - sh.bottom);
    }
    if (Dlg->FormState & (0x80 | 0x100 | 0x1000 | 0x200))
        return rgn;
    if (!rgn)
        rgn = CreateRectRgn(0, 0, w, h);
    if (!owner)
        return rgn;
    // The dialog's client lies at its offsets in the window image; the dialog window shows it itself.
    RECT cr{};
    GetClientRect(owner, &cr);
    const int left = Dlg->OffsetX(), top = Dlg->OffsetY();
    const HRGN hole = CreateRectRgn(left, top, left + cr.right, top + cr.bottom);
    CombineRgn(rgn, rgn, hole, RGN_XOR);
    DeleteObject(hole);
    return rgn;
}

// The title button under a point of the border window, counted from the right as the dialog lays its
// buttons out; -1 for none.
int TacBorderForm::DialogButtonHit(int X, int Y)
{
    const HWND owner = Dlg->CtrlHandle;
    const bool iconic = IsIconic(owner) != 0;
    const auto inside = [&](const TsCaptionButton& b) {
        return b.Rect.Width() > 0 && X >= b.Rect.left && X < b.Rect.right && Y >= b.Rect.top &&
               Y < b.Rect.bottom;
    };
    int ordinal = 0, n = 0;
    for (const TsCaptionButton* b :
         {Dlg->VisibleClose() ? &Dlg->ButtonClose : nullptr, Dlg->VisibleMax() ? &Dlg->ButtonMax : nullptr,
          Dlg->VisibleMin() || iconic ? &Dlg->ButtonMin : nullptr,
          Dlg->VisibleHelp() ? &Dlg->ButtonHelp : nullptr})
        if (b) {
            ++n;
            if (!ordinal && inside(*b))
                ordinal = n;
        }
    switch (ordinal) {
    case 0:
        return -1;
    case 1:
        return HTCLOSE;
    case 2:
        if (Dlg->VisibleMax())
            return Dlg->EnabledMax()                    ? HTMAXBUTTON
                   : (!Dlg->EnabledRestore() || iconic) ? HTCAPTION
                                                        : HTMAXBUTTON;
        if (Dlg->VisibleMin() || iconic)
            return Dlg->EnabledMin() ? HTMINBUTTON : HTCAPTION;
        return Dlg->VisibleHelp() ? HTHELP : -1;
    case 3:
        if (Dlg->VisibleMin() || iconic)
            return iconic || Dlg->EnabledMin() ? HTMINBUTTON : HTCAPTION;
        return Dlg->VisibleHelp() ? HTHELP : -1;
    default:
        return Dlg->VisibleHelp() && Dlg->VisibleMax() ? HTHELP : -1;
    }
}

int TacBorderForm::DialogHitTest(TPoint ScreenPt)
{
    const HWND owner = OwnerHandle();
    if (!AForm || !owner || !IsWindowEnabled(owner))
        return -1;
    RECT r{};
    GetWindowRect(AForm->Handle(), &r);
    const int x = ScreenPt.x - r.left, y = ScreenPt.y - r.top, w = r.right - r.left, h = r.bottom - r.top;
    const TRect sh = ShadowSize();
    if (const int code = DialogButtonHit(x, y); code != -1) {
        Dlg->SetHotHT(code, true);
        return code;
    }
    if (const int code = SizingBorderHit(owner, x, y, w, h, sh); code != -1) {
        Dlg->SetHotHT(0, true);
        return code;
    }
    Dlg->SetHotHT(0, true);
    if (y >= 0 && y <= WindowBorderHeight(owner, this, true) + Dlg->CaptionHeight(true) + sh.top) {
        const TRect icon = Dlg->IconRect();
        if (x >= icon.left && x < icon.right && y >= icon.top && y < icon.bottom)
            return HTSYSMENU;
        return HTCAPTION;
    }
    return -1;
}
