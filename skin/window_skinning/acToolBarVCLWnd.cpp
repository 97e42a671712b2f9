// The framework tool bar adapter. Stands on the adapter base, the framework tool bar's custom-draw events
// and the skin engine's section painting, text and blending; buttons are painted with the same section
// painting as the system tool bar adapter's.

#include "skin/window_skinning/acToolBarVCLWnd.h"

#include <commctrl.h>

#include "framework/ImageList.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sGraphicChildren.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinText.h"
#include "skin/engine/sVclUtils.h"

namespace {

// The control recorded in the skin data wins; the window handle is looked up only when there is
// none. The cast gives nullptr both for a missing control and for one that isn't a framework tool
// bar, so callers test a single result.
TToolBar* ToolBarOf(TsCommonData* Data, HWND Handle)
{
    TControl* c = Data && Data->FOwnerControl ? Data->FOwnerControl : TWinControl::FindControl(Handle);
    return dynamic_cast<TToolBar*>(c);
}

} // namespace

// Hears when the tool bar is freed before the adapter, so the adapter never reaches a freed bar.
class TacToolBarWatch : public TComponent {
public:
    explicit TacToolBarWatch(TacToolBarVCLWnd* AAdapter) : TComponent(nullptr), Adapter(AAdapter) {}
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        TComponent::Notification(AComponent, Operation);
        // A null ToolBar is what the adapter's other methods test before touching the bar, and it
        // also makes the destructor skip ClearEvents. DroppedButton is dropped with it because it
        // points at a button of the same bar.
        if (Operation == opRemove && AComponent == Adapter->ToolBar) {
            Adapter->ToolBar = nullptr;
            Adapter->DroppedButton = nullptr;
        }
    }
    TacToolBarVCLWnd* Adapter;
};

namespace {
// One watch per adapter, kept outside the class so the header needs no framework component type.
std::vector<std::pair<TacToolBarVCLWnd*, std::unique_ptr<TacToolBarWatch>>> Watches;
} // namespace

// The section falls back to TOOLBAR only when the caller named none and a framework tool bar is
// found. That lookup uses the constructor arguments, since the members aren't set until the base
// has been built. Without a tool bar the adapter stays a plain TacMainWnd: no watch, no events, no
// repaint.
TacToolBarVCLWnd::TacToolBarVCLWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                                   const String& SkinSection, bool Repaint)
    : TacMainWnd(AHandle, ASkinData, ASkinManager,
                 SkinSection.empty() && ToolBarOf(ASkinData, AHandle) ? String(L"TOOLBAR") : SkinSection,
                 Repaint)
{
    HotButtonIndex = -1;
    ToolBar = ToolBarOf(SkinData, AHandle);
    if (!ToolBar)
        return;
    auto watch = std::make_unique<TacToolBarWatch>(this);
    // Registering the watch is what makes the framework call its Notification with opRemove when
    // the bar is freed. The watch is then kept in Watches, so it lives until the adapter's
    // destructor erases its entry.
    ToolBar->FreeNotification(watch.get());
    Watches.emplace_back(this, std::move(watch));
    SetEvents();
    if (!Destroyed)
        RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

TacToolBarVCLWnd::~TacToolBarVCLWnd()
{
    // The event handlers capture this adapter, so a bar that outlives it must lose them first. If
    // the watch has already cleared ToolBar there is nothing left to detach.
    if (ToolBar)
        ClearEvents();
    std::erase_if(Watches, [this](const auto& W) { return W.first == this; });
}

void TacToolBarVCLWnd::SetEvents()
{
    if (!ToolBar)
        return;
    // Whatever the application had set on these events is replaced while the skin is active.
    ToolBar->OnAdvancedCustomDraw = [this](TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage,
                                           bool& DefaultDraw) {
        OurAdvancedCustomDraw(Sender, ARect, Stage, DefaultDraw);
    };
    ToolBar->OnAdvancedCustomDrawButton = [this](TToolBar* Sender, TToolButton* Button,
                                                 TCustomDrawState State, TCustomDrawStage Stage,
                                                 TTBCustomDrawFlags& Flags, bool& DefaultDraw) {
        OurAdvancedCustomDrawButton(Sender, Button, State, Stage, Flags, DefaultDraw);
    };
}

// Leaves both events empty rather than putting back earlier handlers, as SetEvents keeps no copy
// of them.
void TacToolBarVCLWnd::ClearEvents()
{
    if (!ToolBar)
        return;
    ToolBar->OnAdvancedCustomDraw = nullptr;
    ToolBar->OnAdvancedCustomDrawButton = nullptr;
}

bool TacToolBarVCLWnd::Skinned()
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    return m && m->Active() && SkinData->Skinned();
}

// The client area in window coordinates. The cache covers the whole window while buttons and
// custom-draw rectangles count from the client corner, so the painting code adds this rectangle's
// left and top when it reads the cache. With a 2-pixel border, client x 10 is cache x 12.
TRect TacToolBarVCLWnd::DisplayRect()
{
    TRect c;
    ClientRectInWindow(CtrlHandle, c);
    return c;
}

// In client coordinates. An empty rectangle is returned when the system bar refuses the index,
// which the button painter takes as nothing to draw.
TRect TacToolBarVCLWnd::GetButtonRect(int Index)
{
    RECT r{};
    if (!SendMessageW(CtrlHandle, TB_GETITEMRECT, WPARAM(Index), LPARAM(&r)))
        return TRect();
    return TRect(r);
}

// Gives the index of the push, check or drop-down button under a client point. The first item
// whose rectangle holds the point decides: if it is of another style, or has no framework button
// behind it, the answer is -1 just as for a point over no item.
int TacToolBarVCLWnd::IndexByMouse(TPoint MousePos)
{
    const int n = int(SendMessageW(CtrlHandle, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        const TRect r = GetButtonRect(i);
        const POINT p{MousePos.x, MousePos.y};
        if (!PtInRect(&r, p))
            continue;
        TBBUTTON b{};
        SendMessageW(CtrlHandle, TB_GETBUTTON, WPARAM(i), LPARAM(&b));
        TToolButton* tb = ToolBar ? ToolBar->ButtonOfData(b.dwData) : nullptr;
        if (tb && (tb->Style() == tbsButton || tb->Style() == tbsCheck || tb->Style() == tbsDropDown))
            return i;
        return -1;
    }
    return -1;
}

// Paints the bar's skin for the whole window, frame included, into the cache bitmap. The geometry
// must be read first because the bitmap size and the offset into the parent's background come from
// it. BGChanged is cleared last, which lets the painters reuse the bitmap until something sets it
// again.
void TacToolBarVCLWnd::PrepareCache()
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    PrepareCacheBitmap(SkinData);
    TBitmap* cache = SkinData->FCacheBmp;
    cache->SetSize(WndSize.cx, WndSize.cy);
    PaintControlFromSkin(SkinData, GetParentCacheInfo(SkinData), cache, TPoint(WndPos.x, WndPos.y),
                         TRect(0, 0, WndSize.cx, WndSize.cy), 0, true);
    SkinData->BGChanged = false;
}

// Copies the four strips around client rectangle C from the cache to the same places in a window
// DC. The top and bottom strips run the full width and the side strips only the client height. For
// a 100 by 30 window with C from (2,2) to (98,28), each strip is 2 pixels thick: at the right, 100
// - 2 - 96 = 2.
void TacToolBarVCLWnd::CopyFrameStrips(HDC DC, const TRect& C)
{
    const HDC src = SkinData->FCacheBmp->Canvas()->Handle();
    const int w = WndSize.cx, h = WndSize.cy, cw = C.Width(), ch = C.Height();
    BitBlt(DC, 0, 0, w, C.top, src, 0, 0, SRCCOPY);
    BitBlt(DC, 0, C.top, C.left, ch, src, 0, C.top, SRCCOPY);
    BitBlt(DC, 0, C.bottom, w, h - ch - C.top, src, 0, C.bottom, SRCCOPY);
    BitBlt(DC, C.right, C.top, w - C.left - cw, ch, src, C.right, C.top, SRCCOPY);
}

// Paints only the frame. A null aDC means the window's own DC is fetched and released here; a DC
// passed in remains the caller's. The saved state is restored either way, so the clipping does not
// leak out.
void TacToolBarVCLWnd::WMNCPaint(HDC aDC)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    const TRect c = DisplayRect();
    // The client area fills the window, so there is no frame to paint.
    if (c.left <= 0 && c.top <= 0 && c.Width() >= WndSize.cx && c.Height() >= WndSize.cy)
        return;
    if (SkinData->BGChanged || !SkinData->FCacheBmp || SkinData->FCacheBmp->Width() != WndSize.cx)
        PrepareCache();
    const HDC dc = aDC ? aDC : GetWindowDC(CtrlHandle);
    const int saved = SaveDC(dc);
    // Keeps the frame painting off the client area, where the buttons are.
    ExcludeClipRect(dc, c.left, c.top, c.right, c.bottom);
    CopyFrameStrips(dc, c);
    RestoreDC(dc, saved);
    if (!aDC)
        ReleaseDC(CtrlHandle, dc);
}

// Paints the bar's background at the pre-paint stage and suppresses the default drawing at the
// later ones. Buttons come separately through OurAdvancedCustomDrawButton, which reads the same
// cache. When the skin is off, drawing is handed back to the system bar.
void TacToolBarVCLWnd::OurAdvancedCustomDraw(TToolBar* Sender, const TRect& ARect, TCustomDrawStage Stage,
                                             bool& DefaultDraw)
{
    if (!Skinned()) {
        DefaultDraw = true;
        return;
    }
    if (Stage != cdPrePaint) {
        DefaultDraw = false;
        return;
    }
    if (SkinData->Updating())
        return;
    TBitmap* cache = SkinData->FCacheBmp;
    if (SkinData->BGChanged || !cache || cache->Width() == 0) {
        PrepareCache();
        cache = SkinData->FCacheBmp;
    }
    cache->Canvas()->Font()->Assign(Sender->Font());
    const TRect c = DisplayRect();
    const HDC dc = Sender->Canvas()->Handle();
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, ARect.left, ARect.top, ARect.right, ARect.bottom);
    FillBorderCornersFromParent(SkinData, 0);
    for (int i = 0; i < Sender->ControlCount(); ++i) {
        TControl* child = Sender->Controls(i);
        RECT r = child->BoundsRect(), common{};
        // Graphic children and opaque windowed ones are cut out of the background copy so it does
        // not paint over them. The graphic ones have no window to paint themselves, so
        // PaintGraphicChildren draws them once the clipping is undone.
        const bool graphic = dynamic_cast<TWinControl*>(child) == nullptr;
        if (child->Visible() && IntersectRect(&common, &r, &ARect) &&
            ((child->ControlStyle & csOpaque) || graphic))
            ExcludeClipRect(dc, r.left, r.top, r.right, r.bottom);
    }
    BitBlt(dc, ARect.left, ARect.top, ARect.Width(), ARect.Height(), cache->Canvas()->Handle(),
           c.left + ARect.left, c.top + ARect.top, SRCCOPY);
    RestoreDC(dc, saved);
    PaintGraphicChildren(dc, Sender, false, TPoint(0, 0));
    NotifyChildrenParentUpdated(Sender);
    DefaultDraw = false;
    // If the bar has a frame, it is repainted too so that it matches the background just drawn.
    // The 1 stands for the whole frame, and the message comes back through acWndProc to WMNCPaint.
    if (c.left > 0 || c.top > 0 || c.Width() < WndSize.cx || c.Height() < WndSize.cy)
        SendMessageW(CtrlHandle, WM_NCPAINT, 1, 0);
}

// Composes one button in a bitmap of its own (background, caption, picture, drop-down arrow,
// disabled look) and copies it to the bar's canvas in one step, so no half-drawn button shows. It
// is called by the bar's custom-draw event and by RepaintButton, and draws to whatever DC the
// canvas holds at the time.
void TacToolBarVCLWnd::OurAdvancedCustomDrawButton(TToolBar* Sender, TToolButton* Button,
                                                   TCustomDrawState State, TCustomDrawStage Stage,
                                                   TTBCustomDrawFlags& Flags, bool& DefaultDraw)
{
    if (!Skinned()) {
        DefaultDraw = true;
        return;
    }
    DefaultDraw = false;
    if (Stage != cdPrePaint || !Button)
        return;
    TsSkinManager* m = SkinData->SkinManager();
    const int index = Button->Index();
    // On a bar that isn't flat the adapter does its own hot tracking, so the hot flag is added
    // here from HotButtonIndex. On flat bars the State passed in is used as it is.
    if (!Sender->Flat() && index == HotButtonIndex)
        State |= cdsHot;
    Flags |= tbNoEdges | tbNoEtchedEffect;
    const TRect r = GetButtonRect(index);
    const int w = r.Width(), h = r.Height();
    if (w <= 0 || h <= 0)
        return;
    if (SkinData->BGChanged || !SkinData->FCacheBmp || SkinData->FCacheBmp->Width() == 0)
        PrepareCache();
    auto b = NewBitmap32(w, h);
    b->Canvas()->Font()->Assign(Sender->Font());

    // The picture row of the skin section: 2 for pressed, checked, marked or indeterminate, 1 for
    // other states such as hot, 0 for normal. A button whose only flag is disabled also gets 0 and
    // is altered by ApplyDisabledLook at the end.
    int s = 0;
    if (Button->Marked() || Button->Indeterminate() || (State & (cdsSelected | cdsChecked)))
        s = 2;
    else if (State != 0 && State != cdsDisabled)
        s = 1;

    // The buttons lie on the client area, which starts at the display rectangle's corner in the cache.
    const TRect c = DisplayRect();
    TCacheInfo ci;
    ci.Bmp = SkinData->FCacheBmp;
    ci.X = c.left;
    ci.Y = c.top;
    ci.Ready = true;
    const int section = m->GetSkinIndex(L"TOOLBUTTON");
    PaintSectionItem(section, L"TOOLBUTTON", ci, -1, -1, m, b.get(), TPoint(r.left, r.top), TRect(0, 0, w, h),
                     s);

    // Width of the arrow part, taken off the right side of a drop-down button. With a 17-pixel
    // scroll bar it is 15, so a 60-pixel button keeps bw = 45 for its picture and caption.
    const int aw = Button->Style() == tbsDropDown ? GetSystemMetrics(SM_CXVSCROLL) - 2 : 0;
    const int bw = w - aw;
    TCustomImageList* images = Sender->Images();
    const bool image = images && Button->ImageIndex() >= 0 && Button->ImageIndex() < images->Count();
    // Pressed content moves one pixel right and down; caption and picture both use this shift.
    const int p = s == 2 ? 1 : 0;
    const String caption = Button->Caption();
    if (Sender->ShowCaptions() && !caption.empty()) {
        TCanvas* bc = b->Canvas();
        bc->Brush()->SetStyle(bsClear);
        TRect t;
        if (Sender->List()) {
            // Beside a picture, the caption starts 6 pixels after the picture's width. The picture
            // is drawn at x = 3, so a 16-pixel one ends at 19 and the text begins at 22.
            t = TRect(image ? images->Width() + 6 : 1, 2, bw - 2, h - 2);
        } else {
            const int tw = CanvasTextWidth(bc, caption), th = bc->TextHeight(L"A");
            const int d = (bw - tw) / 2;
            int m0 = 0, top = 0;
            // Picture, a 3-pixel gap and one text line are centred as a block. With h = 40,
            // pictures 16 high and text 13 high, m0 = (40 - 16 - 13 - 3) / 2 = 4, the caption runs
            // from 23 to 36, and the picture code below arrives at the same y = 4. The test is on
            // the bar's image list, not on this button's picture, so a button without one keeps
            // its caption level with the others.
            if (images) {
                m0 = (h - images->Height() - th - 3) / 2;
                top = m0 + images->Height() + 3;
            } else {
                m0 = (h - th) / 2;
                top = m0;
            }
            t = TRect(d - 1, top, bw - d + 2, h - m0);
        }
        t.Offset(p, p);
        // The button's picture goes to the bar's device context, which a mirrored bar shows turned.
        WriteShownTurned(b.get(), t, DT_CENTER | DT_VCENTER | DT_SINGLELINE,
                         MirroredDC(Sender->Canvas()->Handle()), [&](TBitmap* B, const TRect& At, UINT F) {
                             WriteSectionText(B->Canvas(), caption, Button->Enabled(), m, s > 0 ? 1 : 0,
                                              section, F, At);
                         });
    }
    if (image) {
        const int iw = images->Width(), ih = images->Height();
        int x = (bw - iw) / 2, y = (h - ih) / 2;
        if (Sender->List())
            x = 3;
        else if (Sender->ShowCaptions() && !caption.empty())
            y = (h - ih - b->Canvas()->TextHeight(L"A") - 3) / 2;
        ImageList_Draw(images->Handle(), Button->ImageIndex(), b->Canvas()->Handle(), x + p, y + p,
                       ILD_NORMAL);
    }
    if (Button->Style() == tbsDropDown && m->IsValidImgIndex(m->ConstData.MaskArrowBottom)) {
        // The arrow has a state separate from the button's: pressed while its menu is open or the
        // button is down, hot under the mouse. That is why the border around the arrow part is
        // drawn with this state and not with s.
        int as = 0;
        if ((Button == DroppedButton && Button->DropdownMenu()) || Button->Down())
            as = 2;
        else if (State & cdsHot)
            as = 1;
        const int border = m->GetMaskIndex(section, L"TOOLBUTTON", L"BORDERSMASK");
        if (m->IsValidImgIndex(border)) {
            TCacheInfo none;
            DrawMaskRect(b.get(), TRect(bw, 0, w, h), none, m->ma[size_t(border)], as, false);
        }
        const TsMaskData& arrow = m->ma[size_t(m->ConstData.MaskArrowBottom)];
        // The mask rectangle holds its states side by side, and MaskType + 1 layers stacked in
        // height. One glyph is therefore the width divided by ImageCount: 48 pixels with 3 images
        // gives 16.
        const int gw = arrow.ImageCount > 0 ? arrow.R.Width() / arrow.ImageCount : arrow.R.Width();
        const int gh = arrow.R.Height() / (arrow.MaskType + 1);
        // The bitmap being composed serves as its own background, so the arrow blends over the
        // section and border already painted in it.
        TCacheInfo over;
        over.Bmp = b.get();
        over.Ready = true;
        DrawMaskImage(b.get(), TPoint(bw + (aw - gw - 3) / 2 + 2, (Sender->ButtonHeight() - gh) / 2), as, 1,
                      arrow, over);
    }
    // Applied after everything else so that it covers caption, picture and arrow alike; ci gives
    // it the bar's background behind the button.
    if (!Button->Enabled() || Button->Indeterminate())
        ApplyDisabledLook(b.get(), 1, Sender, ci, TPoint(r.left, r.top));
    BitBlt(Sender->Canvas()->Handle(), r.left, r.top, w, h, b->Canvas()->Handle(), 0, 0, SRCCOPY);
}

// Paints one button at once, outside the system's paint cycle, by lending the bar's canvas a
// window DC and calling the custom-draw handler directly. State is passed as 0, so hot and dropped
// looks come from HotButtonIndex and DroppedButton: callers must update those first. An index out
// of range or a hidden button is ignored.
void TacToolBarVCLWnd::RepaintButton(int Index)
{
    if (!ToolBar || Index < 0 || Index >= ToolBar->ButtonCount() || !ToolBar->Buttons(Index)->Visible())
        return;
    const TRect c = DisplayRect();
    const HDC dc = GetWindowDC(CtrlHandle);
    POINT old{};
    GetWindowOrgEx(dc, &old);
    // A window DC starts at the window corner, but the handler draws in client coordinates. With
    // c.left = 2 the origin becomes -2, so client x 0 lands on window x 2.
    SetWindowOrgEx(dc, old.x - c.left, old.y - c.top, nullptr);
    TCanvas* canvas = ToolBar->Canvas();
    const HDC own = canvas->HandleAllocated() ? canvas->Handle() : nullptr;
    canvas->SetHandle(dc);
    TTBCustomDrawFlags flags = tbNoEdges | tbNoEtchedEffect;
    bool defaultDraw = false;
    OurAdvancedCustomDrawButton(ToolBar, ToolBar->Buttons(Index), 0, cdPrePaint, flags, defaultDraw);
    // The canvas gets its former handle back before the DC is released; otherwise it would go on
    // holding a DC that is no longer valid.
    canvas->SetHandle(own);
    SetWindowOrgEx(dc, old.x, old.y, nullptr);
    ReleaseDC(CtrlHandle, dc);
}

// Skin commands come first, then the messages a skinned bar answers itself, then the shared
// handler and the base. Hot tracking runs last, after the framework has processed the message.
// Cases that break instead of returning still reach the later steps.
void TacToolBarVCLWnd::acWndProc(TMessage& Message)
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    if (Message.Msg == SM_ALPHACMD && m) {
        // Skin commands carry the sending manager in LParam, so removal and refresh act only for
        // this adapter's own manager. For scGetBackground the same parameter is a pointer to the
        // request instead.
        const bool mine = Message.LParam == LPARAM(m);
        switch (SkinCommandOf(Message.WParam)) {
        case scSkinChanged:
            SetEvents();
            break;
        case scSkinRemoved:
            if (mine) {
                ClearEvents();
                DroppedButton = nullptr;
            }
            break;
        case scRefresh:
            if (mine)
                DroppedButton = nullptr;
            break;
        case scGetBackground:
            if (auto* info = reinterpret_cast<TacBackgroundInfo*>(Message.LParam)) {
                ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
                GetControlBackground(SkinData, info, 0, CtrlHandle);
                const TRect c = DisplayRect();
                // The offset is moved from the window corner to the client corner, because the
                // asker positions itself within the client area.
                info->Offset.x += c.left;
                info->Offset.y += c.top;
            }
            return;
        default:
            break;
        }
    }
    const bool skinned = Skinned();
    if (skinned) {
        switch (Message.Msg) {
        case WM_ERASEBKGND:
            // Reports the background as erased without painting it; the pre-paint custom draw
            // supplies it, which avoids a flash of the system colour.
            Message.Result = 1;
            return;
        case WM_NCPAINT:
            if (!AnimationInProgress)
                WMNCPaint(nullptr);
            return;
        case WM_PRINT: {
            const HDC dc = reinterpret_cast<HDC>(Message.WParam);
            if (!dc)
                return;
            ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
            const TRect c = DisplayRect();
            if (SkinData->BGChanged || !SkinData->FCacheBmp || SkinData->FCacheBmp->Width() != WndSize.cx)
                PrepareCache();
            // The frame strips need window coordinates, so they are copied before the origin is
            // moved to the client corner for the background and buttons.
            CopyFrameStrips(dc, c);
            const int saved = SaveDC(dc);
            POINT old{};
            GetWindowOrgEx(dc, &old);
            SetWindowOrgEx(dc, old.x - c.left, old.y - c.top, nullptr);
            IntersectClipRect(dc, 0, 0, c.Width(), c.Height());
            // The system bar asks for its background only as far as its buttons reach when it paints into
            // a given device context: the rest of the client area comes from the cache first.
            BitBlt(dc, 0, 0, c.Width(), c.Height(), SkinData->FCacheBmp->Canvas()->Handle(), c.left, c.top,
                   SRCCOPY);
            // The system bar paints into the DC given in WParam and raises the custom-draw events
            // on the way, so printed buttons come from the same painter as those on screen.
            // RestoreDC then takes back the shifted origin and the clipping.
            SendMessageW(CtrlHandle, WM_PAINT, Message.WParam, 0);
            RestoreDC(dc, saved);
            return;
        }
        case CN_NOTIFY: {
            auto* hdr = reinterpret_cast<NMHDR*>(Message.LParam);
            const int count = int(SendMessageW(CtrlHandle, TB_BUTTONCOUNT, 0, 0));
            if (hdr->code == TBN_DELETINGBUTTON && HotButtonIndex >= count)
                HotButtonIndex = -1;
            if (hdr->code == TBN_DROPDOWN && ToolBar) {
                const int id = reinterpret_cast<NMTOOLBARW*>(Message.LParam)->iItem;
                // The notification carries the button's command id, while the rectangle and button
                // calls work by index, so it is converted first; -1 means no such button.
                const int i = int(SendMessageW(CtrlHandle, TB_COMMANDTOINDEX, WPARAM(id), 0));
                TBBUTTON b{};
                if (i >= 0 && SendMessageW(CtrlHandle, TB_GETBUTTON, WPARAM(i), LPARAM(&b))) {
                    // Set before the repaint, as the painter compares against it to show the arrow
                    // pressed. The notification then goes on to the common handler and the base.
                    DroppedButton = ToolBar->ButtonOfData(b.dwData);
                    RepaintButton(i);
                }
            }
            break;
        }
        default:
            break;
        }
    }
    if (SkinData && HandleCommonMessage(Message, SkinData))
        return;
    TacMainWnd::acWndProc(Message);
    // ToolBar and Destroyed are tested after the base call because handling the message may itself
    // have ended the window or freed the bar.
    if (!skinned || !ToolBar || Destroyed)
        return;
    switch (Message.Msg) {
    case WM_SIZE:
        RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_INVALIDATE);
        break;
    case WM_MOUSEMOVE: {
        if (ToolBar->Flat())
            break;
        // The casts to short keep the sign: with the mouse captured, positions left of or above
        // the bar are negative.
        const int i = IndexByMouse(TPoint(short(LOWORD(Message.LParam)), short(HIWORD(Message.LParam))));
        if (i == HotButtonIndex || (i >= 0 && !ToolBar->Buttons(i)->Enabled()))
            break;
        const int previous = HotButtonIndex;
        HotButtonIndex = i;
        // A button that is down is skipped here and below: RepaintButton passes no checked flag,
        // so it could be drawn as if it were up.
        if (previous >= 0 && previous < ToolBar->ButtonCount() && !ToolBar->Buttons(previous)->Down())
            RepaintButton(previous);
        if (i >= 0 && !ToolBar->Buttons(i)->Down())
            RepaintButton(i);
        break;
    }
    case CN_DROPDOWNCLOSED:
        if (DroppedButton) {
            HotButtonIndex = -1;
            // Both fields are cleared before the repaint so the arrow is drawn released; the local
            // copy keeps the button long enough to ask its index.
            TToolButton* b = DroppedButton;
            DroppedButton = nullptr;
            RepaintButton(b->Index());
        }
        break;
    case CM_MOUSELEAVE: {
        // Flat bars don't use HotButtonIndex. A nonzero LParam other than this bar means a
        // different control was left, so the hot button stays.
        if (ToolBar->Flat() || (Message.LParam != 0 && Message.LParam != LPARAM(ToolBar)))
            break;
        const int previous = HotButtonIndex;
        HotButtonIndex = -1;
        if (previous >= 0 && previous < ToolBar->ButtonCount() && !ToolBar->Buttons(previous)->Down())
            RepaintButton(previous);
        break;
    }
    default:
        break;
    }
}
