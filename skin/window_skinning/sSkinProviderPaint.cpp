// The form skin provider's painting: the geometry of its cache bitmap (the whole window image with the
// client at OffsetX, OffsetY), the client background painted from the form's skin section, the answer to
// the controls' background queries, and the erase, paint, print and size messages.

#include <algorithm>

#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sGraphicChildren.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSkinProvider.h"

namespace {

bool FormDestroying(TCustomForm* Form)
{
    return !Form || (Form->ComponentState() & csDestroying);
}

struct TWindowMetrics {
    int Width = 0, Height = 0, ClientWidth = 0, ClientHeight = 0;
    LONG Style = 0;
};

TWindowMetrics MetricsOf(TCustomForm* Form)
{
    TWindowMetrics m;
    if (!Form)
        return m;
    if (!Form->HandleAllocated()) {
        m.Width = m.ClientWidth = Form->Width();
        m.Height = m.ClientHeight = Form->Height();
        return m;
    }
    RECT w{}, c{};
    GetWindowRect(Form->Handle(), &w);
    GetClientRect(Form->Handle(), &c);
    m.Width = w.right - w.left;
    m.Height = w.bottom - w.top;
    m.ClientWidth = c.right;
    m.ClientHeight = c.bottom;
    m.Style = GetWindowLongW(Form->Handle(), GWL_STYLE);
    return m;
}

// The section state the form is drawn in: active or not, limited to the states the section has.
int DrawState(TsSkinProvider* P)
{
    TsSkinManager* m = P->FCommonData->SkinManager();
    if (!m || !m->IsValidSkinIndex(P->FCommonData->SkinIndex))
        return 0;
    const int states = m->gd[size_t(P->FCommonData->SkinIndex)].States;
    return std::clamp(P->FormActive ? 1 : 0, 0, std::max(0, states - 1));
}

} // namespace

int TsSkinProvider::OffsetX()
{
    if (BorderForm)
        return BorderWidth(true) + ShadowSize().left;
    const TWindowMetrics m = MetricsOf(Form);
    return (m.Width - m.ClientWidth) / 2;
}

int TsSkinProvider::OffsetY()
{
    if (BorderForm) {
        const int menu = MenuHeight(this);
        return CaptionHeight(true) + LinesCount(this) * menu + ShadowSize().top + (menu != 0 ? 1 : 0);
    }
    const TWindowMetrics m = MetricsOf(Form);
    const int border = (m.Style & WS_BORDER) && Form ? WindowBorderWidth(Form->Handle(), nullptr, false) : 0;
    return std::max(0, m.Height - m.ClientHeight - border);
}

TRect TsSkinProvider::ShadowSize()
{
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    return BorderForm && m ? m->FormShadowSize : TRect(0, 0, 0, 0);
}

int TsSkinProvider::HeaderHeight()
{
    const TWindowMetrics m = MetricsOf(Form);
    if (BorderForm && Form && Form->HandleAllocated())
        return WindowBorderHeight(Form->Handle(), nullptr, false) + CaptionHeight(true);
    const int border = (m.Style & WS_BORDER) && Form ? WindowBorderWidth(Form->Handle(), nullptr, false) : 0;
    return std::max(0, m.Height - m.ClientHeight - border);
}

int TsSkinProvider::CaptionWidth()
{
    const TRect sh = ShadowSize();
    return MetricsOf(Form).Width + sh.left + sh.right + 2 * BorderFormExtraWidth(BorderForm);
}

int TsSkinProvider::CacheHeight()
{
    const TWindowMetrics wm = MetricsOf(Form);
    if (!BorderForm)
        return wm.Height;
    const TRect sh = ShadowSize();
    return wm.Height + BorderFormExtraWidth(BorderForm) + BorderFormCaptionOffset(BorderForm) + sh.top +
           sh.bottom + (MenuHeight(this) != 0 ? 1 : 0);
}

// The cache holds the image the window shows; with the extended border it is larger than the window by the
// wider frame and the shadow, and its height is compared with what the painting makes of it.
bool TsSkinProvider::CacheSizeWrong()
{
    TBitmap* c = FCommonData ? FCommonData->FCacheBmp : nullptr;
    return !c || c->Width() != CaptionWidth() || c->Height() != CacheHeight();
}

TColor TsSkinProvider::FormColor()
{
    TsSkinManager* m = FCommonData->SkinManager();
    if (FCommonData->Skinned() && !FCommonData->CustomColor() && m) {
        const TsGeneralData& g = m->gd[size_t(FCommonData->SkinIndex)];
        return FormActive && g.States > 1 ? g.HotColor : g.Color;
    }
    return Form ? ColorToRGB(Form->Color()) : ColorToRGB(clBtnFace);
}

void TsSkinProvider::AnswerBackground(TacBackgroundInfo* Info)
{
    if (!Info)
        return;
    Info->Offset = POINT{0, 0};
    if (FCommonData->BGChanged && (!FCommonData->Updating() || FInAnimation) && UsesCacheBitmap(FCommonData))
        PaintFormFrame(this);
    const int ox = OffsetX(), oy = OffsetY();
    if (Info->PleaseDraw)
        Info->Offset = POINT{ox, oy};
    const HWND wnd = Form && Form->HandleAllocated() ? Form->Handle() : nullptr;
    GetControlBackground(FCommonData, Info, DrawState(this), wnd);
    if (Info->BgType == btCache && !Info->PleaseDraw && !Info->Bmp) {
        PaintFormFrame(this);
        Info->Bmp = FCommonData->FCacheBmp;
    }
    // The asker adds its own place in the client area to what is returned: the client's place in the cache.
    if (Info->PleaseDraw)
        Info->Offset = POINT{ox, oy};
    else
        Info->Offset = POINT{Info->Offset.x + ox, Info->Offset.y + oy};
}

void TsSkinProvider::PaintClient(HDC DC, bool NotifyChildren)
{
    const TacDrawnAsSeen asSeen(DC);
    const TWindowMetrics wm = MetricsOf(Form);
    const TRect client(0, 0, wm.ClientWidth, wm.ClientHeight);
    if (FCommonData->CtrlSkinState & cssSimpleBackground) {
        if (Form->FormStyle() != fsMDIForm)
            FillRectColor(DC, client, FormColor());
    } else {
        if (!FCommonData->UrgentPainting && (FCommonData->BGChanged || CacheSizeWrong()))
            PaintFormFrame(this);
        if (Form->FormStyle() != fsMDIForm && FCommonData->FCacheBmp && !FCommonData->FCacheBmp->Empty())
            BitBlt(DC, 0, 0, client.Width(), client.Height(), FCommonData->FCacheBmp->Canvas()->Handle(),
                   OffsetX(), OffsetY(), SRCCOPY);
    }
    if (FDrawNonClientArea && GripVisible()) {
        // The size grip lies in the client's corner: it is copied over the client's background.
        if (FCommonData->BGChanged || CacheSizeWrong())
            PaintFormFrame(this);
        const TPoint g = GripPosition();
        if (g.x >= 0 && FCommonData->FCacheBmp)
            BitBlt(DC, g.x - OffsetX(), g.y - OffsetY(), client.right - (g.x - OffsetX()),
                   client.bottom - (g.y - OffsetY()), FCommonData->FCacheBmp->Canvas()->Handle(), g.x, g.y,
                   SRCCOPY);
    }
    if (NotifyChildren) {
        NotifyChildrenParentUpdated(Form);
        TMessage m{SM_ALPHACMD, MakeSkinWParam(scParentUpdated), 0, 0};
        SendToAdapter(m);
    }
    ControlsChanged = false;
}

void TsSkinProvider::EraseClient(HDC DC)
{
    FCommonData->SetUpdating(false);
    if (fAnimating || FormDestroying(Form) || !DC)
        return;
    const int saved = SaveDC(DC);
    PaintClient(DC, true);
    RestoreDC(DC, saved);
}

// The form's own painting (its OnPaint) and its graphic children go over the background, neither touching
// it.
void TsSkinProvider::PaintGraphicChildren(HDC DC)
{
    Form->PaintOwnWindow(DC);
    ::PaintGraphicChildren(DC, Form, false, TPoint(0, 0));
}

void TsSkinProvider::WMEraseBkgnd(TMessage& Message)
{
    if (!Form->Showing()) {
        CallOld(Message);
        return;
    }
    if ((FCommonData->CtrlSkinState & cssInUpdate) || FCommonData->Updating())
        return;
    const HDC dc = HDC(Message.WParam);
    if (Message.WParam == WPARAM(Message.LParam) || (Form->ControlState & csPaintCopy)) {
        // A child asks for the form's background in its own DC, already placed at the form's client origin.
        if (dc) {
            if (UsesCacheBitmap(FCommonData)) {
                if (FCommonData->BGChanged || CacheSizeWrong())
                    PaintFormFrame(this);
                if (FCommonData->FCacheBmp)
                    BitBlt(dc, 0, 0, Form->Width(), Form->Height(),
                           FCommonData->FCacheBmp->Canvas()->Handle(), OffsetX(), OffsetY(), SRCCOPY);
            } else {
                FillRectColor(dc, TRect(0, 0, Form->Width(), Form->Height()),
                              GetControlColor(FCommonData, 0, Form->Handle()));
            }
        }
        Message.Result = 1;
        return;
    }
    if (UsesCacheBitmap(FCommonData)) {
        // The cached image is copied in one piece at WM_PAINT; erasing first would only flicker.
        RECT clip{};
        const int kind = dc ? GetClipBox(dc, &clip) : NULLREGION;
        if (kind == NULLREGION || clip.right <= clip.left || clip.bottom <= clip.top) {
            NotifyChildrenParentUpdated(Form);
            return;
        }
        Message.Result = 1;
        return;
    }
    EraseClient(dc);
    Message.Result = 1;
}

void TsSkinProvider::WMPaint(TMessage& Message)
{
    if (Form->ControlState & csPaintCopy) {
        // A copy of the window into the DC it brings (TWinControl::PaintTo, the DC at the client's origin):
        // the client as a print draws it, the skin's background and the graphic children over it. The
        // framework leaves those children to this paint; unanswered, a copy came without the form's
        // pictures and lines. The windowed children are copied after it, each by itself.
        const HDC dc = HDC(Message.WParam);
        if (dc && !FormDestroying(Form)) {
            const int saved = SaveDC(dc);
            PaintClient(dc, false);
            RestoreDC(dc, saved);
            PaintGraphicChildren(dc);
        }
        return;
    }
    if (!Form->Showing()) {
        CallOld(Message);
        return;
    }
    PaintForm(Message);
    Message.Result = 0;
}

void TsSkinProvider::PaintForm(TMessage& Message)
{
    const HWND h = Form->Handle();
    const HDC given = HDC(Message.WParam);
    PAINTSTRUCT ps{};
    const HDC dc = given ? given : BeginPaint(h, &ps);
    if (!fAnimating && !FormDestroying(Form) && dc) {
        FCommonData->SetUpdating(Form->Parent() ? FCommonData->Updating() : false);
        if (UsesCacheBitmap(FCommonData)) {
            const int saved = SaveDC(dc);
            PaintClient(dc, true);
            RestoreDC(dc, saved);
        }
        PaintGraphicChildren(dc);
    }
    if (!given)
        EndPaint(h, &ps);
}

void TsSkinProvider::WMPrint(TMessage& Message)
{
    if ((ComponentState() & csLoading) || (Form->FormState() & fsCreating) || FormDestroying(Form))
        return;
    MenusInitialized = true;
    FCommonData->SetUpdating(false);
    const HDC dc = HDC(Message.WParam);
    if (!dc)
        return;
    if (FDrawNonClientArea && (Message.LParam & PRF_NONCLIENT)) {
        if (FCommonData->BGChanged || CacheSizeWrong())
            PaintFormFrame(this);
        if (FCommonData->FCacheBmp)
            BitBlt(dc, 0, 0, FCommonData->FCacheBmp->Width(), FCommonData->FCacheBmp->Height(),
                   FCommonData->FCacheBmp->Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    const TWindowMetrics wm = MetricsOf(Form);
    const int saved = SaveDC(dc);
    POINT old;
    OffsetViewportOrgEx(dc, OffsetX(), OffsetY(), &old);
    IntersectClipRect(dc, 0, 0, wm.ClientWidth, wm.ClientHeight);
    PaintClient(dc, true);
    PaintGraphicChildren(dc);
    RestoreDC(dc, saved);
}

// The skin's corner pictures and the grip stand at the client's bottom-right corner: when the client grows
// or shrinks, whatever they covered or will cover is painted again.
void TsSkinProvider::InvalidateSizeCorners(const TRect& NewClient)
{
    TsSkinManager* m = FCommonData->SkinManager();
    if (!m || !Form->HandleAllocated())
        return;
    const HWND h = Form->Handle();
    const TRect last = LastClientRect;
    const bool viaCache = UsesCacheBitmap(FCommonData);
    const bool lastEmpty = last.Width() <= 0 || last.Height() <= 0;
    const bool grew = NewClient.Width() > last.Width() || NewClient.Height() > last.Height();
    const bool shrank = NewClient.Width() < last.Width() || NewClient.Height() < last.Height();
    const auto invalidateCorner = [&](const TRect& Client, int Mask) {
        const TsMaskData& mk = m->ma[size_t(Mask)];
        const int w = mk.R.Width() / std::max<int>(mk.ImageCount, 1);
        const int ht = mk.R.Height() / (std::max<int>(mk.MaskType, 0) + 1);
        const RECT r{Client.right - w, Client.bottom - ht, Client.right, Client.bottom};
        InvalidateRect(h, &r, viaCache ? FALSE : TRUE);
    };
    if (GripVisible()) {
        const int grip = m->GetMaskIndex(L"GLOBALINFO", L"GRIPIMAGE");
        if (m->IsValidImgIndex(grip)) {
            if (grew && !viaCache && !lastEmpty)
                invalidateCorner(last, grip);
            if (shrank)
                invalidateCorner(NewClient, grip);
        }
    }
    if (shrank || lastEmpty)
        for (const wchar_t* name : {L"IMGTOPRIGHT", L"IMGBTMRIGHT"}) {
            const int i = m->GetMaskIndex(FCommonData->SkinIndex, FCommonData->SkinSection(), name);
            if (m->IsValidImgIndex(i))
                invalidateCorner(last, i);
        }
}

void TsSkinProvider::WMSize(TMessage& Message)
{
    if (FCommonData->Updating()) {
        FCommonData->BGChanged = true;
        CallOld(Message);
        return;
    }
    InvalidateSizeCorners(TRect(0, 0, LOWORD(Message.LParam), HIWORD(Message.LParam)));
    const bool topLevel = !Form->Parent();
    if (topLevel)
        FCommonData->SetUpdating(true);
    CallOld(Message);
    if (topLevel)
        FCommonData->SetUpdating(false);
    const TWindowMetrics wm = MetricsOf(Form);
    if (SkinAnimationRunning()) {
        // Nothing to redraw while the animation shows its own picture.
    } else if (!Form->Showing()) {
        FCommonData->BGChanged = true;
    } else if (CacheSizeWrong()) {
        FCommonData->BGChanged = true;
        // Children over a background that runs with the changed height or width paint theirs again.
        const bool taller = wm.ClientHeight != LastClientRect.Height(),
                   wider = wm.ClientWidth != LastClientRect.Width();
        if (((FCommonData->BGType & 2) && taller) || ((FCommonData->BGType & 1) && wider)) {
            TMessage changed{SM_ALPHACMD, MakeSkinWParam(scBGChanged, 1), 0, 0};
            BroadcastToControls(Form, changed);
        }
        // A background that is not one plain colour depends on the size: the whole client is repainted,
        // not only the parts the resize uncovered.
        if (!(FCommonData->CtrlSkinState & cssSimpleBackground))
            InvalidateRect(Form->Handle(), nullptr, FALSE);
        NotifyChildrenParentUpdated(Form);
    }
    LastClientRect = TRect(0, 0, wm.ClientWidth, wm.ClientHeight);
}
