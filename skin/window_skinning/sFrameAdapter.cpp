// The frame adapter: the frame's skinned background (through its cache bitmap or as a plain colour with a
// skinned border), its answers to the skin commands and its part in passing them to the frame's controls.

#include "skin/window_skinning/sFrameAdapter.h"

#include <algorithm>

#include "framework/Menus.h"
#include "framework/Messages.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSkinProviderHook.h"

namespace {

// Runs in the constructor's initializer list, so a wrong owner raises before the TComponent base
// is built and before anything is hooked. A null owner fails the cast and raises as well, which is
// what lets the constructor use a plain static_cast.
TComponent* FrameOwnerOrRaise(TComponent* AOwner)
{
    if (!dynamic_cast<TFrame*>(AOwner))
        throw Exception(acCaption(acsFrameAdapterError));
    return AOwner;
}

// Null counts as going, so one call serves as both the null test and the destruction test.
bool IsGoing(const TComponent* C)
{
    return !C || (C->ComponentState() & csDestroying);
}

} // namespace

// FCommonData is filled in before the hook is installed: from then on the frame's messages reach
// NewWndProc, which uses FCommonData without a null test.
TsFrameAdapter::TsFrameAdapter(TComponent* AOwner) : TComponent(FrameOwnerOrRaise(AOwner))
{
    Frame = static_cast<TFrame*>(AOwner);
    FCommonData = new TsCommonData(this, true);
    FCommonData->SetSkinSection(L"GROUPBOX");
    FCommonData->COC = COC_TsFrameAdapter;
    FCommonData->FOwnerControl = Frame;
    FLink = InstallMethodHook(this, Frame);
    OldWndProc = FLink->Old;
    AfterConstruction();
}

void TsFrameAdapter::AfterConstruction()
{
    // A frame that has a window is asked first. The 1 comes back from NewWndProc's scIsHandled
    // case, so it shows that the message chain reaches a skin handler; at design time NewWndProc
    // passes the question on instead.
    if (Frame &&
        (!Frame->HandleAllocated() || Frame->Perform(SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0) == 1))
        FCommonData->UpdateIndexes();
}

TsFrameAdapter::~TsFrameAdapter()
{
    // The hook comes out before FCommonData is deleted, since a message arriving in between would
    // still use it.
    RemoveMethodHook(FLink);
    OldWndProc = nullptr;
    Frame = nullptr;
    delete FCommonData;
    FCommonData = nullptr;
}

bool TsFrameAdapter::HooksFrame() const
{
    // The link is shared, so holding one is not enough: its Owner must still be this adapter.
    return FLink && FLink->Owner == this;
}

void TsFrameAdapter::CallOld(TMessage& Message)
{
    // Without a link or an earlier handler the message is dropped and its Result stays as it was.
    if (FLink && FLink->Old)
        FLink->Old(Message);
}

void TsFrameAdapter::PassToChildren(TMessage& Message)
{
    if (Frame)
        BroadcastToControls(Frame, Message);
}

void TsFrameAdapter::Loaded()
{
    TComponent::Loaded();
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    if (!Frame || !m || Frame->Perform(SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0) != 1)
        return;
    // The section may no longer be the constructor's GROUPBOX once the properties are loaded, so
    // the indexes are looked up again.
    FCommonData->UpdateIndexes();
    if (!m->SkinData->Active || (ComponentState() & csDesigning))
        return;
    if (m->SkinnedPopups() && m->SkinableMenus())
        for (int i = 0; i < Frame->ComponentCount(); ++i)
            if (auto* p = dynamic_cast<TPopupMenu*>(Frame->Components(i)))
                m->SkinableMenus()->HookPopupMenu(p, true);
    if (FCommonData->Skinned() && (m->SkinningRules() & srThirdParty))
        NotifyParentForm(Frame);
}

// The gate in NewWndProc between passing messages through and handling them as a skinned frame.
// Past it the manager is known to be non-null, which the later cases rely on.
bool TsFrameAdapter::Skinned() const
{
    TsSkinManager* m = FCommonData ? FCommonData->SkinManager() : nullptr;
    return !IsGoing(this) && !IsGoing(Frame) && m && m->SkinData->Active && FCommonData->Skinned();
}

// SkinIndex goes into gd unchecked, so the caller must already know that the frame is skinned;
// NewWndProc asks only after its Skinned test.
TColor TsFrameAdapter::FrameColor()
{
    if (UsesCacheBitmap(FCommonData))
        return TransparentKeyColor;
    TsSkinManager* m = FCommonData->SkinManager();
    const TsGeneralData& g = m->gd[size_t(FCommonData->SkinIndex)];
    const int t = std::clamp(int(g.Transparency), 0, 100);
    const TColor s = g.Color;
    if (t == 0)
        return s;
    TColor p;
    TWinControl* parent = Frame->Parent();
    if (parent) {
        // A parent without a window is asked through Perform, so that the question does not depend
        // on a handle.
        p = TColor(parent->HandleAllocated()
                       ? SendSkinMessage(parent->Handle(), MakeSkinWParam(scGetColor), 0)
                       : parent->Perform(SM_ALPHACMD, MakeSkinWParam(scGetColor), 0));
        // A fully transparent section would pass on the parent's key colour, which marks a cached
        // background and is no colour to fill with; the parent's plain Color stands in.
        if (t == 100 && p == TransparentKeyColor)
            p = ColorToRGB(parent->Color());
    } else {
        p = ColorToRGB(Frame->Color());
    }
    // Full transparency needs its own exit, because the mix below would go just 100/256 of the
    // way.
    if (t == 100)
        return p;
    // Each channel moves from the section's colour toward the parent's by T/256 of the way: the colour
    // other skinned windows answer for the same section and parent. A negative sum wraps in the unsigned
    // shift and clamps to 255, as the 32-bit arithmetic gives it.
    uint32_t r = uint32_t(p) & 0xFF000000u;
    for (int sh = 0; sh < 24; sh += 8) {
        const int32_t sc = int32_t((uint32_t(s) >> sh) & 0xFF), pc = int32_t((uint32_t(p) >> sh) & 0xFF);
        // With t 50, a section channel of 200 and a parent channel of 100, the sum is 50 * -100 +
        // 51200 = 46200, and shifting by 8 gives 180.
        const uint32_t v = uint32_t(t * (pc - sc) + sc * 256) >> 8;
        r |= std::min<uint32_t>(v, 255) << sh;
    }
    return TColor(r);
}

void TsFrameAdapter::RebuildCache()
{
    if (UsesCacheBitmap(FCommonData) && Frame) {
        PrepareCacheBitmap(FCommonData);
        FCommonData->FCacheBmp->Canvas()->Font()->Assign(Frame->Font());
        const TCacheInfo ci = GetParentCacheInfo(FCommonData);
        PaintControlFromSkin(FCommonData, ci, FCommonData->FCacheBmp, TPoint(Frame->Left(), Frame->Top()),
                             TRect(0, 0, Frame->Width(), Frame->Height()), 0, true);
    }
    // Cleared without a cache bitmap too, where there is no image to rebuild.
    FCommonData->BGChanged = false;
}

// Paints in one of two ways. A cached frame copies its image, rebuilding it first when stale; an
// uncached one fills with a plain colour and lays the border strips over it. Both end by handing
// the DC to the frame's earlier handler as WM_PAINT.
void TsFrameAdapter::PaintFrame(HDC DC)
{
    // While a skin animation runs, only a print gets through.
    if (!DC || !Frame || (SkinAnimationRunning() && DC != FCommonData->PrintDC))
        return;
    if (UsesCacheBitmap(FCommonData)) {
        const int saved = SaveDC(DC);
        // A frame still updating draws nothing here; scParentUpdated later ends that state and
        // redraws it.
        if (FCommonData->Updating()) {
            RestoreDC(DC, saved);
            return;
        }
        // An image last used while the frame was partly outside its parent counts as stale and is
        // rebuilt.
        FCommonData->BGChanged = FCommonData->BGChanged || FCommonData->HalfVisible;
        FCommonData->HalfVisible = false;
        if (FCommonData->RepaintIfMoved() && Frame->Parent()) {
            const TRect pr = Frame->Parent()->ClientRect();
            const POINT a{Frame->Left() + 1, Frame->Top() + 1};
            const POINT b{Frame->Left() + Frame->Width() - 1, Frame->Top() + Frame->Height() - 1};
            // PtInRect leaves out the right and bottom edges. In a parent 100 wide, a frame 100
            // wide at Left 0 tests x = 99 and is inside; at Left 1 it tests 100 and is half
            // visible.
            FCommonData->HalfVisible = !PtInRect(&pr, a) || !PtInRect(&pr, b);
        }
        // Under UrgentPainting the old image is copied and BGChanged stays set, so a later paint
        // does the rebuild.
        if (FCommonData->BGChanged && !FCommonData->UrgentPainting)
            RebuildCache();
        const TRect r(0, 0, Frame->Width(), Frame->Height());
        CopyCacheExcludingGraphics(Frame, FCommonData, r, r, DC, false, 0, 0);
        // The frame's own painting puts its graphic controls over the background copied above.
        TMessage m{WM_PAINT, WPARAM(DC), 0, 0};
        CallOld(m);
        NotifyChildrenParentUpdated(Frame);
        RestoreDC(DC, saved);
        return;
    }
    FCommonData->SetUpdating(false);
    const int w = MaxBorderWidth(FCommonData);
    const TRect r(0, 0, Frame->Width(), Frame->Height());
    // A print, or a frame without a window, draws into the DC given. Otherwise the window's client
    // DC is fetched and used instead, and only that one is released at the end.
    const bool own = DC == FCommonData->PrintDC || !Frame->HandleAllocated();
    const HDC dc = own ? DC : GetDC(Frame->Handle());
    const int saved = SaveDC(dc);
    // Graphic controls are cut out of the clip so the fill does not cover them. The RestoreDC
    // after the fill lifts this clip before the border strips are copied.
    ExcludeGraphicChildren(dc, Frame, 0, 0);
    TRect inner;
    // The border is drawn into the cache bitmap first and its strips are copied after the fill,
    // which covers the whole rectangle and would otherwise wipe them out.
    if (w > 0) {
        PrepareCacheBitmap(FCommonData);
        PaintSkinnedBorder(FCommonData->FCacheBmp->Canvas()->Handle(), r, w, inner, 0, FCommonData);
    }
    FillRectColor(dc, r, GetControlColor(FCommonData, 0, nullptr));
    RestoreDC(dc, saved);
    if (w > 0 && FCommonData->FCacheBmp)
        CopyBorderStrips(dc, 0, 0, r.Width(), r.Height(), FCommonData->FCacheBmp->Canvas()->Handle(), 0, 0,
                         w);
    TMessage m{WM_PAINT, WPARAM(dc), 0, 0};
    CallOld(m);
    if (!own)
        ReleaseDC(Frame->Handle(), dc);
}

void TsFrameAdapter::PaintMessage(TMessage& Message)
{
    const HWND h = Frame->Handle();
    // Invalidating with erase makes BeginPaint send WM_ERASEBKGND, and that handler paints an
    // uncached frame. This is why PaintFrame is called below for cached frames alone.
    if (!IsGoing(Frame) && Frame->Parent() && !UsesCacheBitmap(FCommonData))
        InvalidateRect(h, nullptr, TRUE);
    PAINTSTRUCT ps{};
    const HDC given = HDC(Message.WParam);
    // BeginPaint and EndPaint run even when the message brings its own DC: they validate the
    // update region, without which WM_PAINT would keep coming.
    const HDC painted = BeginPaint(h, &ps);
    const HDC dc = given ? given : painted;
    const int saved = SaveDC(dc);
    if (UsesCacheBitmap(FCommonData) && !FCommonData->Updating())
        PaintFrame(dc);
    RestoreDC(dc, saved);
    EndPaint(h, &ps);
}

// Works in stages: design time passes everything on, the first switch answers commands whether or
// not the frame is skinned, an unskinned frame then goes to the old handler, and the rest serves a
// skinned one. A break in the first switch continues with the later stages, while a return ends
// the message.
void TsFrameAdapter::NewWndProc(TMessage& Message)
{
    if (ComponentState() & csDesigning) {
        CallOld(Message);
        return;
    }
    TsSkinManager* m = FCommonData->SkinManager();
    // Skin change, removal and refresh carry their manager in LParam; those of another manager are
    // not acted on in the first switch.
    const bool own = m && Message.LParam == LPARAM(m);
    if (Message.Msg == SM_ALPHACMD) {
        switch (SkinCommandOf(Message.WParam)) {
        case scSkinChanged:
            if (!own)
                break;
            // On a change the controls are told before the frame updates its own state; on a
            // removal the frame goes first.
            PassToChildren(Message);
            HandleCommonMessage(Message, FCommonData);
            if (m->SkinnedPopups() && m->SkinableMenus())
                for (int i = 0; i < Frame->ComponentCount(); ++i)
                    if (auto* p = dynamic_cast<TPopupMenu*>(Frame->Components(i)))
                        m->SkinableMenus()->HookPopupMenu(p, true);
            return;
        case scSkinRemoved:
            if (!own)
                break;
            HandleCommonMessage(Message, FCommonData);
            PassToChildren(Message);
            if (Frame->HandleAllocated()) {
                // Nothing moves or resizes here: SWP_FRAMECHANGED makes the system work out the
                // non-client area again.
                SetWindowPos(Frame->Handle(), nullptr, 0, 0, 0, 0,
                             SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
                RedrawWindow(Frame->Handle(), nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
            }
            return;
        case scRefresh:
            if (!own)
                break;
            HandleCommonMessage(Message, FCommonData);
            FCommonData->UpdateIndexes();
            PassToChildren(Message);
            if (Frame->HandleAllocated())
                RedrawWindow(Frame->Handle(), nullptr, nullptr,
                             RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
            return;
        case scIsHandled:
            Message.Result = 1;
            return;
        case scBeforeRefresh:
            PassToChildren(Message);
            break;
        case scGetSkinIndex:
            // LParam is the address of the sender's int, and may be null.
            if (Message.LParam)
                *reinterpret_cast<int*>(Message.LParam) = FCommonData->SkinIndex;
            return;
        case scBeforeScroll:
        case scAfterScroll: {
            // This Perform comes back into NewWndProc, where a skinned frame answers from its
            // section's gradient and image.
            const bool positional = Frame->Perform(SM_ALPHACMD, MakeSkinWParam(scQueryPositional), 0) != 0 ||
                                    FCommonData->RepaintIfMoved();
            if (positional && Frame->HandleAllocated()) {
                const bool after = SkinCommandOf(Message.WParam) == scAfterScroll;
                // Drawing is off during the scroll so a position-dependent background is not seen
                // half moved. The two commands must come in pairs, or the frame stays without
                // redraw; turning it on paints nothing by itself, hence the RedrawWindow.
                SendMessageW(Frame->Handle(), WM_SETREDRAW, after ? 1 : 0, 0);
                if (after)
                    RedrawWindow(Frame->Handle(), nullptr, nullptr,
                                 RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
            }
            break;
        }
        case scGetApplication:
            Message.Result = LRESULT(Application);
            return;
        default:
            break;
        }
    }

    if (!Skinned()) {
        // A frame shown while the skin is active but not yet skinned looks up its section again
        // and has its controls do the same through scSkinChanged.
        if (m && m->SkinData->Active &&
            (Message.Msg == CM_VISIBLECHANGED || Message.Msg == CM_SHOWINGCHANGED) &&
            Frame->HandleAllocated()) {
            FCommonData->UpdateIndexes();
            TMessage changed{SM_ALPHACMD, MakeSkinWParam(scSkinChanged, 1), LPARAM(m), 0};
            PassToChildren(changed);
        }
        CallOld(Message);
        return;
    }

    if (Message.Msg == SM_ALPHACMD) {
        switch (SkinCommandOf(Message.WParam)) {
        case scParentUpdated:
            // During alignment the updating state is kept, so this notice neither clears it nor
            // redraws.
            if (FCommonData->Updating() && !(Frame->ControlState & csAligning)) {
                FCommonData->SetUpdating(false);
                if (Frame->HandleAllocated())
                    RedrawWindow(Frame->Handle(), nullptr, nullptr,
                                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
            }
            return;
        case scSetUpdating:
            // The low word holds the new state: 1 starts updating, any other value ends it.
            FCommonData->SetUpdating((Message.WParam & 0xFFFF) == 1);
            for (int i = 0; i < Frame->ControlCount(); ++i)
                Frame->Controls(i)->Perform(Message.Msg, Message.WParam, Message.LParam);
            return;
        case scQueryUpdating:
            Message.Result = FCommonData->Updating() && !(FCommonData->CtrlSkinState & cssSimpleBackground);
            return;
        case scQueryPositional: {
            const TsGeneralData& g = m->gd[size_t(FCommonData->SkinIndex)];
            const bool answer = g.GradientPercent + g.ImagePercent > 0 || FCommonData->RepaintIfMoved();
            // A sent message brings back just Result; LParam serves a caller that holds the
            // TMessage itself.
            Message.LParam = answer;
            Message.Result = answer;
            return;
        }
        case scGetColor:
            Message.Result = LRESULT(FrameColor());
            return;
        default:
            HandleCommonMessage(Message, FCommonData);
            return;
        }
    }

    switch (Message.Msg) {
    case WM_MOVE:
    case WM_SIZE:
        // A new size makes the image stale in every case, a move only when the background depends
        // on position.
        FCommonData->BGChanged =
            FCommonData->BGChanged || Message.Msg == WM_SIZE || FCommonData->RepaintIfMoved();
        if (FCommonData->BGChanged) {
            TMessage mark{SM_ALPHACMD, MakeSkinWParam(scMarkBGChanged, 1), 0, 0};
            Frame->Broadcast(mark);
            if (Message.Msg == WM_SIZE && Frame->HandleAllocated())
                InvalidateRect(Frame->Handle(), nullptr, TRUE);
        }
        CallOld(Message);
        return;
    case WM_PAINT:
        if (!Frame->Parent() || IsGoing(this)) {
            CallOld(Message);
            return;
        }
        PaintMessage(Message);
        Message.Result = 0;
        return;
    case WM_ERASEBKGND:
        if (!Frame->Showing()) {
            CallOld(Message);
            return;
        }
        if (SkinAnimationRunning())
            return;
        // A cached frame with a stale image is left to WM_PAINT, which rebuilds it. Result is
        // still 1, so the system takes the background as erased.
        if (!FCommonData->Updating() && (!UsesCacheBitmap(FCommonData) || !FCommonData->BGChanged))
            PaintFrame(HDC(Message.WParam));
        Message.Result = 1;
        return;
    case WM_NCPAINT:
        // The skinned border is drawn inside the client area by PaintFrame, so the system's
        // non-client painting is swallowed.
        Message.Result = 0;
        return;
    case WM_PARENTNOTIFY:
        if ((LOWORD(Message.WParam) == WM_CREATE || LOWORD(Message.WParam) == WM_DESTROY) &&
            !(ComponentState() & csLoading)) {
            // A new child window has to pick up the skin, so the controls are told of it again.
            // Destruction just goes on to the old handler.
            if (LOWORD(Message.WParam) == WM_CREATE && Frame->HandleAllocated()) {
                FCommonData->UpdateIndexes();
                TMessage changed{SM_ALPHACMD, MakeSkinWParam(scSkinChanged), LPARAM(m), 0};
                PassToChildren(changed);
                if (m->SkinningRules() & srThirdParty)
                    NotifyParentForm(Frame);
            }
        }
        CallOld(Message);
        return;
    case WM_PRINT: {
        // A print goes into the DC it brings, never to the screen.
        FCommonData->SetUpdating(false);
        // PrintDC makes PaintFrame draw into this DC, even during a skin animation. The earlier
        // value is put back afterwards, so a nested print does not disturb an outer one.
        const HDC kept = FCommonData->PrintDC;
        FCommonData->PrintDC = HDC(Message.WParam);
        if (ControlIsReady(Frame))
            PaintFrame(HDC(Message.WParam));
        FCommonData->PrintDC = kept;
        return;
    }
    case CM_VISIBLECHANGED:
        FCommonData->BGChanged = true;
        CallOld(Message);
        // Sent after the old handler has run, with the manager in LParam so that the scRefresh
        // case takes it as its own.
        if (Frame->HandleAllocated())
            SendSkinMessage(Frame->Handle(), MakeSkinWParam(scRefresh), LPARAM(m));
        return;
    case CM_MOUSEENTER:
        CallOld(Message);
        if (DefaultSkinManager && Frame->HandleAllocated())
            DefaultSkinManager->SetActiveControl(Frame->Handle());
        return;
    case CM_SHOWINGCHANGED:
        CallOld(Message);
        if (m->SkinningRules() & srThirdParty)
            NotifyParentForm(Frame);
        return;
    default:
        CallOld(Message);
        return;
    }
}
