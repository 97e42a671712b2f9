// The edit and memo adapter (TacEditWnd) and the plain scroll adapter under it (TacBaseWnd): skin colours
// swapped with the control's own, hot look on focus and hover, the background cache and frame, and the
// skinned scroll bars brought up to date after everything that scrolls text.

#include "skin/window_skinning/acEditWnd.h"

#include <cwctype>

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "framework/StdCtrls.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acAdapters.h"
#include "skin/window_skinning/sSkinProvider.h"

// ---------------------------------------------------------------------------------------------- TacBaseWnd

TacBaseWnd::TacBaseWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                       const String& SkinSection, bool Repaint)
    : TacBaseWnd(AHandle, ASkinData, ASkinManager, SkinSection, TacDeferAttach{})
{
    // Runs once the delegated constructor has finished, when the object already counts as a
    // TacBaseWnd and virtual calls reach its overrides. Descendants build on the protected
    // constructor instead, so attaching is left to their own call of Start.
    Start(Repaint);
}

TacBaseWnd::TacBaseWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                       const String& SkinSection, TacDeferAttach Defer)
    : TacScrollWnd(AHandle, ASkinData, ASkinManager, SkinSection, Defer)
{
}

void TacBaseWnd::acWndProc(TMessage& Message)
{
    TacScrollWnd::acWndProc(Message);
}

// ---------------------------------------------------------------------------------------------- TacEditWnd

namespace {

// The edit section of this program's skins when none is named.
const wchar_t* const EditSection = L"EDIT";

} // namespace

// The flag handed on is TacDeferAttach's ThemeOff. It is false, keeping the window's visual
// styles, only when skin data is given, its COC is 10 and desktop composition is active; a null
// ASkinData gives true.
TacEditWnd::TacEditWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                       const String& SkinSection, bool Repaint)
    : TacEditWnd(AHandle, ASkinData, ASkinManager, SkinSection,
                 TacDeferAttach{!(ASkinData && ASkinData->COC == 10 && DwmCompositionActive())})
{
    Start(Repaint);
}

TacEditWnd::TacEditWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                       const String& SkinSection, TacDeferAttach Defer)
    : TacBaseWnd(AHandle, ASkinData, ASkinManager, SkinSection.empty() ? String(EditSection) : SkinSection,
                 Defer)
{
    // Unlike the base, the edit adapter always names its section.
    if (SkinData)
        SkinData->SetSkinSection(SkinSection.empty() ? String(EditSection) : SkinSection);
}

TacEditWnd::~TacEditWnd()
{
    // Called in this body because virtual calls still reach TacEditWnd's overrides here, and no
    // longer do once the base destructor runs. For a grid adapter this is the second call, after
    // the one in ~TacGridWnd.
    DetachOnDestroy();
    delete Brush;
    Brush = nullptr;
}

// Takes the colours RestoreStdParams gives back, so it has to read them before SetSkinParams
// writes the skin's over them. Without an owner control nothing is saved, and FocusColor stays
// clNone when the control has no such property.
void TacEditWnd::SaveStdParams()
{
    TControl* c = SkinData ? SkinData->FOwnerControl : nullptr;
    if (!c)
        return;
    StdColor = c->Color();
    StdFontColor = c->Font()->Color();
    if (PropertyExists(c, L"FocusColor"))
        FocusColor = TColor(ReadOrdProperty(c, L"FocusColor"));
}

void TacEditWnd::RestoreStdParams()
{
    TacBaseWnd::RestoreStdParams();
    // SWP_FRAMECHANGED makes the system work out the non-client area again although neither size
    // nor position changes, so the window gets its ordinary frame back.
    if (CtrlHandle && IsWindowVisible(CtrlHandle))
        SetWindowPos(CtrlHandle, nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);
    TControl* c = SkinData ? SkinData->FOwnerControl : nullptr;
    // A control already being destroyed gets no property writes, since each could set off
    // repainting in a half-dismantled object.
    if (!c || (c->ComponentState() & csDestroying))
        return;
    c->SetColor(StdColor);
    c->Font()->SetColor(StdFontColor);
    if (PropertyExists(c, L"FocusColor"))
        WriteOrdProperty(c, L"FocusColor", FocusColor);
}

void TacEditWnd::SetSkinParams()
{
    // bPreventStyleChange keeps this method from entering itself through messages that the colour
    // changes below send. While it is set, acWndProc also leaves WM_PAINT to the common path
    // instead of drawing the bars after it.
    if (bPreventStyleChange || !SkinData)
        return;
    SkinData->SetUpdating(true);
    bPreventStyleChange = true;
    TacBaseWnd::SetSkinParams();
    TsSkinManager* m = SkinData->SkinManager();
    const bool valid = m && m->IsValidSkinIndex(SkinData->SkinIndex);
    if (TControl* c = SkinData->FOwnerControl) {
        if (valid) {
            const TsGeneralData& g = m->gd[size_t(SkinData->SkinIndex)];
            // The hot look needs an active control and a section with more than one state; with
            // States at 1 the normal colours are used even under focus.
            const bool hot = ControlIsActive(SkinData) && g.States > 1;
            if (!SkinData->CustomColor()) {
                const TColor color = GetControlColor(SkinData, hot ? 1 : 0, nullptr);
                // A control with its own focus colour gets the same skin colour in both
                // properties, otherwise it would switch to its own colour on receiving focus.
                // Comparing first spares a change notification when the colour is already right.
                if (PropertyExists(c, L"FocusColor")) {
                    if (c->Color() != color)
                        c->SetColor(color);
                    WriteOrdProperty(c, L"FocusColor", color);
                } else if (c->Color() != color) {
                    c->SetColor(color);
                }
            }
            // Background and font are decided separately: a control with a custom font colour
            // keeps it while its background still follows the skin, and the other way round.
            if (!SkinData->CustomFont()) {
                const TColor font = hot ? g.HotFontColor.Color : g.FontColor.Color;
                if (c->Font()->Color() != font)
                    c->Font()->SetColor(font);
                if (Destroyed)
                    return;
            }
        }
    } else {
        // A window without a framework control has no properties to set, so its colour is kept in
        // this adapter. Dialog mode or an invalid skin index gives the system's window colour.
        Color = !DlgMode && valid ? m->gd[size_t(SkinData->SkinIndex)].Color : clWindow;
        FrameColor = 0;
    }
    // Marks the cached picture as stale; the next WM_NCPAINT then has it rebuilt through
    // scUpdateScrolls before the border is copied.
    SkinData->BGChanged = true;
    bPreventStyleChange = false;
    SkinData->SetUpdating(false);
}

// Copies four strips from the cache into a window DC, whose origin is the window's corner, so
// source and target coordinates are the same. WM_NCPAINT refreshes geometry and cache before
// calling this.
void TacEditWnd::PaintBorderFromCache(HDC DC)
{
    const TacDrawnAsSeen asSeen(DC);
    TBitmap* cache = SkinData ? SkinData->FCacheBmp : nullptr;
    if (!cache || cache->Empty() || DlgMode || !FramedFromSkin())
        return;
    // Limited to the smaller of cache and window, so no strip is read from outside the bitmap
    // while the two sizes differ.
    const int w = std::min(cache->Width(), int(WndSize.cx)), h = std::min(cache->Height(), int(WndSize.cy));
    // Only the window's own border takes the frame: what a control keeps between its border and its client
    // area besides the bars (a tree grid's header) it paints itself.
    const LONG style = GetWindowLongW(CtrlHandle, GWL_STYLE), ex = GetWindowLongW(CtrlHandle, GWL_EXSTYLE);
    // The widths follow the window styles, a client edge taking precedence over a static edge or
    // plain border. With none of these styles both stay 0 and the strips below are empty.
    int bx = 0, by = 0;
    if (ex & WS_EX_CLIENTEDGE) {
        bx = GetSystemMetrics(SM_CXEDGE);
        by = GetSystemMetrics(SM_CYEDGE);
    } else if ((ex & WS_EX_STATICEDGE) || (style & WS_BORDER)) {
        bx = GetSystemMetrics(SM_CXBORDER);
        by = GetSystemMetrics(SM_CYBORDER);
    }
    // The smaller value wins. With a 20 pixel top edge that includes a header and a 2 pixel system
    // border, only 2 rows are copied and the header is left alone.
    const int top = std::min(cyTopEdge, by), bottom = std::min(cyBottomEdge, by);
    const int left = std::min(cxLeftEdge, bx), right = std::min(cxRightEdge, bx);
    HDC src = cache->Canvas()->Handle();
    BitBlt(DC, 0, 0, w, top, src, 0, 0, SRCCOPY);
    BitBlt(DC, 0, h - bottom, w, bottom, src, 0, h - bottom, SRCCOPY);
    BitBlt(DC, 0, 0, left, h, src, 0, 0, SRCCOPY);
    BitBlt(DC, w - right, 0, right, h, src, w - right, 0, SRCCOPY);
}

void TacEditWnd::AfterBase(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_SIZE:
        if (IsWindowVisible(CtrlHandle))
            SendMessageW(CtrlHandle, WM_NCPAINT, 0, 0);
        break;
    // Keys, clicks and a new font can move the caret or change the line height, and so scroll the
    // text without any scroll message. The bars are therefore read again afterwards, unless
    // DontRepaint holds them back.
    case WM_SETFONT:
    case WM_KEYDOWN:
    case WM_KEYUP:
    case WM_LBUTTONDOWN:
    case CN_KEYDOWN:
    case CN_KEYUP:
        if (!DontRepaint)
            ReloadScrollBars(this, true);
        break;
    // These messages change the text, the items or the position from code. They refresh the bars
    // even while DontRepaint is set, unlike the input messages above.
    case EM_REPLACESEL:
    case LB_ADDSTRING:
    case LB_INSERTSTRING:
    case LB_SETCURSEL:
    case LB_SETTOPINDEX:
        ReloadScrollBars(this, true);
        break;
    case LB_GETTOPINDEX:
        // An empty list box has no top item.
        if (Message.Result == 0 && SkinData &&
            IsListBoxControl(dynamic_cast<TWinControl*>(SkinData->FOwnerControl)) &&
            SendMessageW(CtrlHandle, LB_GETCOUNT, 0, 0) == 0)
            Message.Result = -1;
        break;
    case WM_MOUSEMOVE:
        if (DefaultSkinManager && !(DefaultSkinManager->ComponentState() & csDesigning) &&
            IsWindowEnabled(CtrlHandle) && DefaultSkinManager->ActiveControl() != CtrlHandle)
            DefaultSkinManager->SetActiveControl(CtrlHandle);
        // With the mouse captured, dragging a selection past the edge scrolls the text, so the
        // bars have to follow each move.
        if (SkinData && !SkinData->Updating() && GetCapture())
            ReloadScrollBars(this, true);
        break;
    default:
        break;
    }
}

// Skin commands are dealt with first, then the messages that need their own order of steps.
// Whatever breaks out of the switches goes to the inherited handling and then to AfterBase, which
// needs the control's finished state.
void TacEditWnd::acWndProc(TMessage& Message)
{
    if (OldWndProc)
        FollowWindow();
    if (!SkinData || Destroyed || !SkinData->Skinned()) {
        TacBaseWnd::acWndProc(Message);
        return;
    }
    TsSkinManager* manager = SkinData->SkinManager();
    if (Message.Msg == SM_ALPHACMD) {
        switch (SkinCommandOf(Message.WParam)) {
        case scRefresh:
            if (Message.LParam == LPARAM(manager)) {
                TacBaseWnd::acWndProc(Message);
                return;
            }
            break;
        case scParentUpdated:
            if (SkinData->Updating()) {
                SkinData->SetUpdating(false);
                SkinData->SetUpdating(SkinData->Updating());
                // Redraws only when Updating() reads false by now. RDW_UPDATENOW paints the
                // window, its frame and its children before the command returns.
                if (!SkinData->Updating())
                    RedrawWindow(CtrlHandle, nullptr, nullptr,
                                 RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
            }
            break;
        case scIsHandled:
            Message.Result = 1;
            return;
        // Rebuilds the cached picture from fresh window measurements, then the corners on top of
        // it. WM_NCPAINT sends this command when BGChanged is set, and nothing is passed to the
        // inherited handling.
        case scUpdateScrolls:
            ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
            PaintWindowCache(SkinData, CtrlHandle, DlgMode);
            FillBorderCorners(SkinData, 0, this);
            return;
        case scGetSkinIndex:
            // The answer goes through the pointer in LParam rather than Message.Result; a null
            // pointer is ignored.
            if (Message.LParam)
                *reinterpret_cast<int*>(Message.LParam) = SkinData->SkinIndex;
            return;
        case scGetApplication:
            Message.Result = LRESULT(Application);
            return;
        default:
            break;
        }
        TacBaseWnd::acWndProc(Message);
        AfterBase(Message);
        return;
    }
    TControl* owner = SkinData->FOwnerControl;
    switch (Message.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS: {
        TacBaseWnd::acWndProc(Message);
        auto* w = dynamic_cast<TWinControl*>(owner);
        // Destroyed is asked again because the inherited handling has run in between. Only a
        // control that can be focused and is a tab stop changes its look here; others keep the one
        // they have.
        if (!Destroyed && HasHotState(SkinData) && w && w->CanFocus() && w->TabStop()) {
            // Has to be set before WM_NCPAINT is sent, since that handler rebuilds the cache only
            // when it finds the flag.
            SkinData->BGChanged = true;
            SkinData->FFocused = Message.Msg == WM_SETFOCUS;
            SendMessageW(w->Handle(), WM_NCPAINT, 0, 0);
        }
        return;
    }
    case WM_PAINT:
        if (IsWindowVisible(CtrlHandle) && !bPreventStyleChange) {
            HDC dc = reinterpret_cast<HDC>(Message.WParam);
            if (dc && dc != SkinData->PrintDC) {
                // A caller's DC with an empty clip region has nothing to show, so the work is
                // skipped. The DC used for printing is exempt from this test.
                RECT clip{};
                if (GetClipBox(dc, &clip) == NULLREGION)
                    return;
            }
            SkinData->SetUpdating(SkinData->Updating());
            if (SkinData->Updating() || (AnimationInProgress && !SkinData->PrintDC)) {
                // The empty BeginPaint and EndPaint pair validates the update region. Without it
                // the system would keep sending WM_PAINT for as long as painting is held back.
                PAINTSTRUCT ps;
                BeginPaint(CtrlHandle, &ps);
                EndPaint(CtrlHandle, &ps);
                return;
            }
            // After the control's own painting: a control that sets its scroll state while it paints has the
            // system draw its bars, which ours then cover.
            TacBaseWnd::acWndProc(Message);
            AfterBase(Message);
            if (!Destroyed && IsWindowVisible(CtrlHandle))
                PaintScrollBars(this, CtrlHandle, 0, dc, -1);
            return;
        }
        break;
    case WM_NCPAINT:
        TacBaseWnd::acWndProc(Message);
        if (IsWindowVisible(CtrlHandle) && !DontRepaint && !SkinData->Updating()) {
            ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
            if (SkinData->BGChanged)
                SendSkinMessage(CtrlHandle, MakeSkinWParam(scUpdateScrolls), 0);
            // A window DC covers the frame as well as the client area. It can be refused, in which
            // case the border is simply not drawn this time; otherwise it must be released for the
            // same window.
            if (HDC dc = GetWindowDC(CtrlHandle)) {
                PaintBorderFromCache(dc);
                ReleaseDC(CtrlHandle, dc);
            }
        }
        return;
    // Only invalidates, so the repaint comes later, after the inherited handling below has taken
    // in the new font.
    case CM_FONTCHANGED:
        if (!SkinData->Updating())
            RedrawWindow(CtrlHandle, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
        break;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE: {
        // Without a hot state the message ends here and does not reach the inherited handling
        // either.
        if (!HasHotState(SkinData))
            return;
        TacBaseWnd::acWndProc(Message);
        if (Destroyed)
            return;
        const bool enter = Message.Msg == CM_MOUSEENTER;
        // Recorded before WM_NCPAINT is sent, so that the rebuilt picture can take the new hover
        // state into account.
        SkinData->FMouseAbove = enter;
        if (enter && SkinData->COC == COC_TsAdapter)
            UpdateHoverGlow(SkinData, false, nullptr);
        if (auto* w = dynamic_cast<TWinControl*>(owner); w && w->HandleAllocated()) {
            SkinData->BGChanged = true;
            SendMessageW(w->Handle(), WM_NCPAINT, 0, 0);
        }
        // Clears the whole global glow list, not just this control's halo, so indexes returned
        // earlier by AddGlowEffect no longer lead to a glow.
        if (!enter)
            FreeAllGlowEffects(false);
        return;
    }
    default:
        break;
    }
    TacBaseWnd::acWndProc(Message);
    AfterBase(Message);
}

// ---------------------------------------------------------------------------------------------- syncing

void SyncEditWnd(TsCommonData* SkinData, TacEditWnd*& Wnd)
{
    auto* c = SkinData ? dynamic_cast<TWinControl*>(SkinData->FOwnerControl) : nullptr;
    if (c && SkinData->Skinned()) {
        // An adapter marked Destroyed no longer serves a window, so it is deleted and a new one is
        // made on the control's present handle. A live adapter is kept as it is.
        if (Wnd && Wnd->Destroyed) {
            delete Wnd;
            Wnd = nullptr;
        }
        if (!Wnd)
            Wnd =
                new TacEditWnd(c->Handle(), SkinData, SkinData->SkinManager(), SkinData->SkinSection(), true);
    } else {
        // Covers an unskinned control, a missing one and null skin data. Wnd is a reference, so
        // the caller's own pointer becomes null and cannot dangle.
        delete Wnd;
        Wnd = nullptr;
    }
}

void SyncScrollWnd(TsCommonData* SkinData, TacScrollWnd*& Wnd)
{
    auto* c = SkinData ? dynamic_cast<TWinControl*>(SkinData->FOwnerControl) : nullptr;
    // While the control is loading or being designed nothing changes: no adapter is made, and an
    // existing one is not removed.
    if (!c || (c->ComponentState() & (csLoading | csReading | csDesigning)))
        return;
    if (SkinData->Skinned()) {
        // The flat bar functions are optional pointers. The system's flat bars are switched off
        // before the adapter is made, so the two do not draw the same bars.
        if (AdapterFunctions.UninitializeFlatSB)
            AdapterFunctions.UninitializeFlatSB(c->Handle());
        if (Wnd && Wnd->Destroyed) {
            delete Wnd;
            Wnd = nullptr;
        }
        if (!Wnd)
            Wnd = new TacScrollWnd(c->Handle(), SkinData, SkinData->SkinManager(), SkinData->SkinSection(),
                                   true);
    } else {
        // The reverse order of the branch above: the adapter goes first, and only then are the
        // flat bars switched on again.
        delete Wnd;
        Wnd = nullptr;
        if (AdapterFunctions.InitializeFlatSB)
            AdapterFunctions.InitializeFlatSB(c->Handle());
    }
}

bool IsListBoxControl(TWinControl* Control)
{
    if (!Control || !Control->HandleAllocated())
        return false;
    // Holds 63 characters and the terminator; a longer class name is cut, and only the part that
    // fits is searched.
    wchar_t cls[64] = {};
    GetClassNameW(Control->Handle(), cls, 64);
    String name(cls);
    // Lower case makes the search independent of spelling: both "ListBox" and "TCheckListBox"
    // contain "listbox" afterwards.
    for (wchar_t& c : name)
        c = wchar_t(std::towlower(c));
    return name.find(L"listbox") != String::npos;
}
