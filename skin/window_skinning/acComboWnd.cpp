// The combo box adapters (TacComboBoxWnd, TacComboListWnd): list discovery on the first colour request,
// the skinned frame and bars of the drop-down list, the dropped-down flag, and the combo box's offered
// button and text painting.

#include "skin/window_skinning/acComboWnd.h"

#include <windowsx.h>

#include <algorithm>

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "skin/engine/acntUtils.h"
#include "skin/engine/sAlphaGraph.h"
#include "skin/engine/sBorders.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sCommonDataAnswers.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/engine/sSectionPaint.h"
#include "skin/engine/sSkinData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acButtonWnd.h"

// Hooks a combo box and its list window so both are drawn from the skin. Messages enter through
// acWndProc; the first WM_CTLCOLORLISTBOX of a skinned box reveals the list's handle, and
// DiscoverList puts a TacComboListWnd in front of it. From then on that adapter paints the list's
// frame and bars and sorts mouse releases between bars and items. The combo adapter owns the list
// adapter and drops it when the skin goes, when another list appears, or in its own destructor.
// The drop-down and close-up notifications set and clear the flag below, which the combo box
// adapters share.
bool ComboDroppedDown = false;

namespace {

// List-box messages a combo box sends its list when tracking starts and ends.
constexpr UINT LbTrackStart = 0x1AE;
constexpr UINT LbTrackEnd = 0x1AF;

} // namespace

// ---------------------------------------------------------------------------------------------- combo box

TacComboBoxWnd::TacComboBoxWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                               const String& SkinSection, bool Repaint)
    : TacComboBoxWnd(AHandle, ASkinData, ASkinManager, SkinSection, TacDeferAttach{})
{
    // Start runs in this body, once the delegated constructor has finished, so virtual calls made
    // from it already reach this class's overrides.
    Start(Repaint);
}

TacComboBoxWnd::TacComboBoxWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                               const String& SkinSection, TacDeferAttach Defer)
    : TacEditWnd(AHandle, ASkinData, ASkinManager, SkinSection, Defer)
{
    // Owned by this adapter and freed in the destructor.
    LBSkinData = new TsCommonData(nullptr, true);
}

// The list adapter goes first, while this adapter is still attached. DetachOnDestroy is called
// here rather than left to the base class, because once this body ends virtual calls no longer
// reach this class.
TacComboBoxWnd::~TacComboBoxWnd()
{
    DropListAdapter();
    DetachOnDestroy();
    delete LBSkinData;
    LBSkinData = nullptr;
}

// Detaches and forgets the list adapter. Both ListSW and FListHandle end up null, which is the
// state DiscoverList needs to take up a list again; leaving the handle set would keep a new
// adapter from being made.
void TacComboBoxWnd::DropListAdapter()
{
    if (ListSW) {
        TacScrollWnd* list = ListSW;
        DetachScrollWnd(FListHandle, true, false, list);
        ListSW = nullptr;
    }
    FListHandle = nullptr;
}

// Gives the drop-down button's place in window coordinates, two pixels in from the edges. A box
// 200 wide with a 17-pixel scroll bar width gets left 181 and right 198; with right-to-left
// reading the button starts at 2 instead.
TRect TacComboBoxWnd::ButtonRect()
{
    RECT wr{};
    GetWindowRect(CtrlHandle, &wr);
    const LONG style = GetWindowLongW(CtrlHandle, GWL_STYLE);
    // CBS_DROPDOWN is 2 and CBS_DROPDOWNLIST is 3, so both pass this bit test. CBS_SIMPLE is 1 and
    // gets a button of zero width.
    const int w = (style & CBS_DROPDOWN) ? GetSystemMetrics(SM_CXVSCROLL) : 0;
    TRect r;
    r.left = (GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_RTLREADING) ? 2 : (wr.right - wr.left) - w - 2;
    r.top = 2;
    r.right = r.left + w;
    r.bottom = (wr.bottom - wr.top) - 2;
    return r;
}

int TacComboBoxWnd::ButtonHeight()
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    // Without a manager or a valid glyph the height falls back to 16, so callers can centre with
    // it either way.
    if (!m || !m->IsValidImgIndex(m->ConstData.ComboGlyph))
        return 16;
    const TsMaskData& g = m->ma[size_t(m->ConstData.ComboGlyph)];
    // The glyph's rectangle holds MaskType + 1 equal parts one above the other: a rectangle 32
    // high with MaskType 1 gives a height of 16.
    return g.R.Height() / (g.MaskType + 1);
}

// Repaints at once instead of waiting for the next WM_PAINT, and does so just for a box that has
// an owner control.
void TacComboBoxWnd::Invalidate()
{
    if (SkinData && SkinData->FOwnerControl) {
        InvalidateRect(CtrlHandle, nullptr, TRUE);
        UpdateWindow(CtrlHandle);
    }
}

// Composes the button on a copy of the cached face and copies just the button's rectangle to DC.
// The cache itself stays without a button, so a later call in another state starts from a clean
// background. With no manager or an empty cache nothing is drawn.
void TacComboBoxWnd::PaintButton(HDC DC)
{
    TsSkinManager* m = SkinData ? SkinData->SkinManager() : nullptr;
    if (!m || !SkinData->FCacheBmp || SkinData->FCacheBmp->Empty())
        return;
    // State 2 is pressed, taken from the list being visible right now; 1 is the active or hot look
    // and 0 the normal one. An open list wins over activity.
    int state = 0;
    if (FListHandle && IsWindowVisible(FListHandle))
        state = 2;
    else if (ControlIsActive(SkinData) ||
             (DefaultSkinManager && DefaultSkinManager->ActiveControl() == CtrlHandle))
        state = 1;
    TBitmap* cache = SkinData->FCacheBmp;
    auto copy = NewBitmapLike(cache);
    BitBlt(copy->Canvas()->Handle(), 0, 0, cache->Width(), cache->Height(), cache->Canvas()->Handle(), 0, 0,
           SRCCOPY);
    const TRect br = ButtonRect();
    TCacheInfo ci;
    // The background is taken from the untouched cache, not from the copy being drawn on.
    MakeCacheInfo(cache, 0, 0, ci);
    const TConstantSkinData& c = m->ConstData;
    if (c.ComboBtnIndex >= 0)
        PaintSectionItem(c.ComboBtnIndex, L"COMBOBTN", ci, c.ComboBtnBGHot, c.ComboBtnBG, m, copy.get(),
                         TPoint(br.left, br.top), br, state);
    if (m->IsValidImgIndex(c.ComboGlyph)) {
        const TsMaskData& g = m->ma[size_t(c.ComboGlyph)];
        RECT wr{};
        GetWindowRect(CtrlHandle, &wr);
        const int fw = MaskFrameWidth(g);
        // The glyph is centred in the button across and in the whole window down: with the button
        // at 181, 17 wide, and a 9-pixel frame, it starts at 181 + 4 = 185.
        DrawMaskImage(copy.get(),
                      TPoint(br.left + (br.Width() - fw) / 2, ((wr.bottom - wr.top) - ButtonHeight()) / 2),
                      state, 1, g, ci);
    }
    BitBlt(DC, br.left, br.top, br.Width(), br.Height(), copy->Canvas()->Handle(), br.left, br.top, SRCCOPY);
}

String TacComboBoxWnd::SelectedText()
{
    const LRESULT sel = SendMessageW(CtrlHandle, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL answers CB_ERR, which is -1, when nothing is selected; the window text is read
    // instead. A failed length query ends up there too.
    if (sel >= 0) {
        // The buffer comes from the item's own length: items may be of any length.
        const LRESULT len = SendMessageW(CtrlHandle, CB_GETLBTEXTLEN, WPARAM(sel), 0);
        if (len >= 0) {
            // CB_GETLBTEXT writes a terminating null as well, hence the extra character; the
            // resize below removes it again.
            String text(size_t(len) + 1, L'\0');
            const LRESULT got = SendMessageW(CtrlHandle, CB_GETLBTEXT, WPARAM(sel), LPARAM(text.data()));
            // A failed read gives an empty string, and the length is never taken beyond what was
            // allocated.
            text.resize(got >= 0 ? std::min(size_t(got), size_t(len)) : 0);
            return text;
        }
    }
    const LRESULT len = SendMessageW(CtrlHandle, WM_GETTEXTLENGTH, 0, 0);
    String text(size_t(std::max<LRESULT>(len, 0)) + 1, L'\0');
    // WM_GETTEXT counts the terminating null in the size it is given but not in its answer, so a
    // five-letter text needs 6 here and returns 5.
    const LRESULT got = SendMessageW(CtrlHandle, WM_GETTEXT, WPARAM(text.size()), LPARAM(text.data()));
    text.resize(size_t(std::clamp<LRESULT>(got, 0, std::max<LRESULT>(len, 0))));
    return text;
}

// Writes the selected text into the cached face, not to the screen, so the cache must have been
// prepared before; with an empty cache the method does nothing.
void TacComboBoxWnd::PaintText()
{
    if (!SkinData || !SkinData->FCacheBmp || SkinData->FCacheBmp->Empty())
        return;
    TCanvas* canvas = SkinData->FCacheBmp->Canvas();
    if (SkinData->FOwnerControl)
        CanvasTakeControlFont(canvas, CtrlHandle, SkinData->FOwnerControl);
    RECT wr{};
    GetWindowRect(CtrlHandle, &wr);
    const int h = wr.bottom - wr.top;
    const TRect br = ButtonRect();
    // The text gets what the button leaves free, with a three-pixel margin at the outer edges: to
    // the right of the button with right-to-left reading, otherwise to the left of it.
    const TRect r = (GetWindowLongW(CtrlHandle, GWL_EXSTYLE) & WS_EX_RTLREADING)
                        ? TRect(br.right, 3, WndSize.cx - 3, h - 3)
                        : TRect(3, 3, br.left, h - 3);
    const String text = SelectedText();
    const LONG style = GetWindowLongW(CtrlHandle, GWL_STYLE);
    // The two low style bits hold the combo box kind. A drop-down list has no edit field to show
    // the focus, so its text area is highlighted here; the other kinds, and a box without focus,
    // get plain text over the existing background.
    if ((style & 3) == CBS_DROPDOWNLIST && GetFocus() == CtrlHandle) {
        canvas->Brush()->SetColor(clHighlight);
        canvas->FillRect(r);
        canvas->Font()->SetColor(clHighlightText);
        canvas->TextRect(r, r.left + 1, r.top + 1, text);
        RECT fr = r;
        DrawFocusRect(canvas->Handle(), &fr);
    } else {
        canvas->Brush()->SetStyle(bsClear);
        canvas->TextRect(r, r.left, r.top, text);
    }
}

// Fills the cache for the edit part of a box and not for the list below it, so its height comes
// from the item height and not from the window.
void TacComboBoxWnd::PrepareSimple()
{
    if (!SkinData)
        return;
    PrepareCacheBitmap(SkinData);
    // Index 0 asks for the height of a list item. With items 16 high the face becomes 16 + 8 = 24
    // pixels high.
    const int h = int(SendMessageW(CtrlHandle, CB_GETITEMHEIGHT, 0, 0)) + 8;
    SkinData->FCacheBmp->SetSize(WndSize.cx, h);
    const TColor border = DefaultSkinManager && DefaultSkinManager->SkinData
                              ? DefaultSkinManager->SkinData->BorderColor
                              : TColor(TransparentKeyColor);
    // In dialog mode with a real border colour the face is a plain window-coloured box with a
    // one-pixel border. TransparentKeyColor serves as the mark for no border colour and leads to
    // the section painting below.
    if (DlgMode && border != TransparentKeyColor) {
        FillRect32(SkinData->FCacheBmp, TRect(0, 0, WndSize.cx, h), ColorToRGB(clWindow));
        FillBorder32(SkinData->FCacheBmp, TRect(0, 0, WndSize.cx, h), 1, 1, 1, 1, ColorToRGB(border));
    } else {
        PaintControlFromSkin(SkinData, GetParentCacheInfo(SkinData), SkinData->FCacheBmp, TPoint(0, 0),
                             TRect(0, 0, WndSize.cx, h), ControlIsActive(SkinData) ? 1 : 0, true);
    }
}

// Answers the list's colour request and, on the way, adopts the list window it comes from.
// Message.LParam carries the list's handle and Message.WParam its device context.
void TacComboBoxWnd::DiscoverList(TMessage& Message)
{
    // Creating the list adapter can make the list ask for its colours again. Such a nested request
    // is answered with 0 here, so a second adapter is not started while the first is under
    // construction.
    if (LBoxOpening) {
        Message.Result = 0;
        return;
    }
    LBoxOpening = true;
    // The base handler goes first, so its answer stands wherever the skin has none to give further
    // down.
    TacEditWnd::acWndProc(Message);
    // A re-created combo box comes with a new list: the adapter of the old one is dropped and the new one
    // skinned like the first.
    const HWND list = reinterpret_cast<HWND>(Message.LParam);
    if (FListHandle && list && list != FListHandle && IsWindow(list))
        DropListAdapter();
    if (!FListHandle) {
        FListHandle = reinterpret_cast<HWND>(Message.LParam);
        if (!ListSW && FListHandle) {
            const bool simple = (GetWindowLongW(CtrlHandle, GWL_STYLE) & 3) == CBS_SIMPLE;
            // Used as the Repaint argument below: an empty list is attached without asking for a
            // repaint.
            const bool hasItems = SendMessageW(CtrlHandle, CB_GETCOUNT, 0, 0) > 0;
            const bool plain = !SkinData->FOwnerControl;
            const bool savedMode = AdapterDialogMode;
            // A box without an owner control lends its own dialog mode to the list adapter through
            // AdapterDialogMode. The value is needed just during construction and is put back
            // right after, so adapters made later are not affected.
            if (plain)
                AdapterDialogMode = DlgMode;
            ListSW =
                new TacComboListWnd(FListHandle, nullptr, SkinData->SkinManager(), L"EDIT", hasItems, simple);
            if (plain)
                AdapterDialogMode = savedMode;
        }
    }
    // Every colour request of a skinned list is answered from its section: the framework's combo box would
    // answer later ones with the system's window colour, and the list would lose the skin's look.
    if (ListSW && FListHandle && reinterpret_cast<HWND>(Message.LParam) == FListHandle) {
        // The index stays -1 if the list does not answer the query; the base handler's result is
        // then kept.
        int index = -1;
        SendSkinMessage(FListHandle, MakeSkinWParam(scGetSkinIndex), LPARAM(&index));
        TsSkinManager* m = SkinData->SkinManager();
        if (index >= 0 && !DlgMode && m && m->IsValidSkinIndex(index)) {
            const TsGeneralData& g = m->gd[size_t(index)];
            HDC dc = reinterpret_cast<HDC>(Message.WParam);
            // A negative font colour means the section sets none, and the text colour already in
            // the device context is left alone.
            if (g.FontColor.Color >= 0)
                SetTextColor(dc, ColorToRGB(g.FontColor.Color));
            SetBkColor(dc, ColorToRGB(g.Color));
            // The adapter owns the brush it answers with, and frees it with itself.
            if (!Brush)
                Brush = new TBrush();
            // The colour is assigned just when it differs, so repeated requests go on using the
            // same brush.
            if (Brush->Color() != g.Color)
                Brush->SetColor(g.Color);
            Message.Result = LRESULT(Brush->Handle());
        }
    }
    LBoxOpening = false;
}

void TacComboBoxWnd::acWndProc(TMessage& Message)
{
    if (OldWndProc)
        FollowWindow();
    // Read before the base handler runs, so the comparison in scSkinRemoved does not depend on
    // what that handler does to SkinData.
    TsSkinManager* manager = SkinData ? SkinData->SkinManager() : nullptr;
    if (Message.Msg == SM_ALPHACMD) {
        switch (SkinCommandOf(Message.WParam)) {
        case scSkinRemoved:
            TacEditWnd::acWndProc(Message);
            // Message.LParam names the manager whose skin is going; removal of another manager's
            // skin leaves the list adapter in place.
            if (Message.LParam == LPARAM(manager) && FListHandle) {
                if (IsWindow(FListHandle)) {
                    const LONG style = GetWindowLongW(FListHandle, GWL_STYLE);
                    // Swaps the sizing frame for a plain thin border while the handle is still
                    // known, since DropListAdapter clears it.
                    SetWindowLongW(FListHandle, GWL_STYLE, (style & ~WS_THICKFRAME) | WS_BORDER);
                }
                DropListAdapter();
            }
            return;
        case scActivated:
        case scDeactivated:
            TacEditWnd::acWndProc(Message);
            RepaintButton();
            return;
        default:
            TacEditWnd::acWndProc(Message);
            return;
        }
    }
    switch (Message.Msg) {
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_LBUTTONUP:
        TacEditWnd::acWndProc(Message);
        RepaintButton();
        return;
    case WM_ERASEBKGND:
        // The control paints its whole face; erasing first only flickers.
        Message.Result = 0;
        return;
    case WM_DRAWITEM:
        PassOn(Message);
        Invalidate();
        return;
    case WM_NCCALCSIZE:
        TacEditWnd::acWndProc(Message);
        // Set after the base handler, so that this is the value that remains.
        cxLeftEdge = 3;
        return;
    case WM_COMMAND:
        // The low bit is set in CBS_SIMPLE (1) and CBS_DROPDOWNLIST (3), so this branch acts for
        // CBS_DROPDOWN (2). CN_COMMAND below follows the notifications without looking at the
        // style.
        if (!(GetWindowLongW(CtrlHandle, GWL_STYLE) & 1)) {
            if (HIWORD(Message.WParam) == CBN_CLOSEUP) {
                // The face was last drawn for an open list, so the cached background is marked
                // stale on closing.
                if (SkinData)
                    SkinData->BGChanged = true;
                ComboDroppedDown = false;
                RepaintButton();
            } else if (HIWORD(Message.WParam) == CBN_DROPDOWN) {
                ComboDroppedDown = true;
            }
        }
        TacEditWnd::acWndProc(Message);
        return;
    case CN_COMMAND:
        if (HIWORD(Message.WParam) == CBN_DROPDOWN) {
            ComboDroppedDown = true;
        } else if (HIWORD(Message.WParam) == CBN_CLOSEUP) {
            ComboDroppedDown = false;
            if (SkinData)
                SkinData->BGChanged = true;
            RepaintButton();
        }
        TacEditWnd::acWndProc(Message);
        return;
    case WM_CTLCOLORLISTBOX:
        // DiscoverList uses SkinData without checking it, so the tests here are its precondition.
        if (SkinData && !Destroyed && SkinData->Skinned())
            DiscoverList(Message);
        else
            TacEditWnd::acWndProc(Message);
        return;
    case CM_MOUSEENTER:
    case CM_MOUSELEAVE:
        if (SkinData) {
            // Hover state and the stale mark are set before the base handler and the immediate
            // repaint, so both see the new state.
            SkinData->FMouseAbove = Message.Msg == CM_MOUSEENTER;
            SkinData->BGChanged = true;
        }
        TacEditWnd::acWndProc(Message);
        Invalidate();
        return;
    default:
        TacEditWnd::acWndProc(Message);
        return;
    }
}

// ---------------------------------------------------------------------------------------------- list

TacComboListWnd::TacComboListWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                                 const String& SkinSection, bool Repaint)
    : TacComboListWnd(AHandle, ASkinData, ASkinManager, SkinSection, Repaint, TacDeferAttach{Repaint})
{
    Start(Repaint);
    RECT r{};
    GetWindowRect(CtrlHandle, &r);
    WndRect = TRect(r.left, r.top, r.right, r.bottom);
}

TacComboListWnd::TacComboListWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                                 const String& SkinSection, bool Repaint, bool Simply)
    : TacComboListWnd(AHandle, ASkinData, ASkinManager, SkinSection, Repaint, TacDeferAttach{Repaint})
{
    // Must be set before Start: messages handled while attaching already depend on SimplyBox.
    SimplyBox = Simply;
    Start(Repaint);
    RECT r{};
    GetWindowRect(CtrlHandle, &r);
    WndRect = TRect(r.left, r.top, r.right, r.bottom);
    WndSize = SIZE{r.right - r.left, r.bottom - r.top};
    if (!SimplyBox && CtrlHandle)
        SetWindowPos(CtrlHandle, nullptr, 0, 0, WndSize.cx + 1, WndSize.cy,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOCOPYBITS | SWP_NOOWNERZORDER |
                         SWP_NOSENDCHANGING);
}

TacComboListWnd::TacComboListWnd(HWND AHandle, TsCommonData* ASkinData, TsSkinManager* ASkinManager,
                                 const String& SkinSection, bool, TacDeferAttach Defer)
    : TacEditWnd(AHandle, ASkinData, ASkinManager, SkinSection, Defer)
{
}

// Passing null for both names gives the window its standard system theme back. That happens after
// detaching, and just if the theme function was found and the window still exists.
TacComboListWnd::~TacComboListWnd()
{
    DetachOnDestroy();
    if (AdapterFunctions.SetWindowTheme && CtrlHandle && IsWindow(CtrlHandle))
        AdapterFunctions.SetWindowTheme(CtrlHandle, nullptr, nullptr);
}

// True for a drop-down list without an owner control, unless Tag is -1. An open drop-down list
// relies on holding the mouse capture to notice clicks outside it, while a simple list is always
// visible and does not need it.
bool TacComboListWnd::KeepsCaptureOnRelease() const
{
    return SkinData && !SkinData->FOwnerControl && !SimplyBox && Tag != -1;
}

// Brings the cached frame up to date, then copies its border strips and the scroll bars to the
// window. The geometry is read first because the cache size and both drawing steps use WndSize. A
// simple list refreshes through scUpdateScrolls; a drop-down list gets a flat frame drawn here.
void TacComboListWnd::PaintFrame(TMessage& Message)
{
    ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
    if (SimplyBox) {
        SkinData->BGChanged = true;
        SendSkinMessage(CtrlHandle, MakeSkinWParam(scUpdateScrolls), 0);
    } else {
        SkinData->UpdateIndexes();
        SetSkinParams();
        PrepareCacheBitmap(SkinData);
        TBitmap* cache = SkinData->FCacheBmp;
        cache->SetSize(WndSize.cx, WndSize.cy);
        TCanvas* c = cache->Canvas();
        c->Brush()->SetStyle(bsSolid);
        c->Brush()->SetColor(Color);
        c->Pen()->SetStyle(psSolid);
        c->Pen()->SetColor(TColor(FrameColor));
        // One call draws the one-pixel frame with the pen and fills the inside with the brush, so
        // both must be set beforehand.
        c->Rectangle(0, 0, WndSize.cx, WndSize.cy);
        SkinData->BGChanged = false;
    }
    if (!DlgMode)
        FillBorderCorners(SkinData, 0, this);
    // A window device context includes the border and the bars, which a client one would clip
    // away.
    HDC dc = GetWindowDC(CtrlHandle);
    if (!dc)
        return;
    const int saved = SaveDC(dc);
    // Strips two pixels wide are copied and not the whole cache, which would cover the items with
    // the flat fill.
    if (SkinData->FCacheBmp && !SkinData->FCacheBmp->Empty())
        CopyBorderStrips(dc, 0, 0, WndSize.cx, WndSize.cy, SkinData->FCacheBmp->Canvas()->Handle(), 0, 0, 2);
    Message.Result = PaintScrollBars(this, CtrlHandle, 0, dc, -1);
    RestoreDC(dc, saved);
    ReleaseDC(CtrlHandle, dc);
}

void TacComboListWnd::acWndProc(TMessage& Message)
{
    // The cases below use SkinData unchecked, so an unskinned or finished adapter leaves through
    // the base class here.
    if (!SkinData || Destroyed || !SkinData->Skinned()) {
        TacEditWnd::acWndProc(Message);
        return;
    }
    switch (Message.Msg) {
    case WM_ERASEBKGND:
    case WM_HSCROLL:
    case WM_VSCROLL:
        // Goes on without the edit adapter's own handling of these messages.
        PassOn(Message);
        return;
    case WM_NCCALCSIZE:
        NcCalcSize(Message);
        return;
    case WM_NCPAINT:
        if (!DontRepaint)
            PaintFrame(Message);
        return;
    case WM_NCLBUTTONDOWN:
    case WM_NCLBUTTONDBLCLK: {
        const LRESULT hit = NcHitTest(POINT{GET_X_LPARAM(Message.LParam), GET_Y_LPARAM(Message.LParam)});
        // NcHitTest answers -2 when the adapter has no opinion, and HTNOWHERE replaces it. Presses
        // on a scroll bar go on to the bar handling; others end here.
        Message.WParam = WPARAM(hit == -2 ? HTNOWHERE : hit);
        if (Message.WParam == HTHSCROLL || Message.WParam == HTVSCROLL)
            NcLButtonDown(Message);
        return;
    }
    case LbTrackStart:
        Showed = true;
        TacEditWnd::acWndProc(Message);
        return;
    case LbTrackEnd:
        Showed = false;
        SkinData->BGChanged = true;
        TacEditWnd::acWndProc(Message);
        return;
    case WM_LBUTTONUP: {
        ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
        const LPARAM client = Message.LParam;
        // The coordinates are signed: on a monitor left of the main one, x can be negative. A
        // button-up carries client coordinates while NcHitTest takes screen ones, hence the
        // conversion.
        POINT p{GET_X_LPARAM(client), GET_Y_LPARAM(client)};
        ClientToScreen(CtrlHandle, &p);
        LRESULT hit = NcHitTest(p);
        if (hit == -2) {
            LPARAM lp = MAKELPARAM(p.x, p.y);
            // With no answer from the adapter, the window's previous procedure decides where the
            // point lies.
            hit = CallPrevWndProc(CtrlHandle, WM_NCHITTEST, 0, lp);
        }
        Message.WParam = WPARAM(hit);
        // Released over the frame or a bar: the bar code finishes the press with screen
        // coordinates, and the list does not take it as a choice of an item.
        if (hit != HTNOWHERE && hit != HTCLIENT) {
            Message.LParam = MAKELPARAM(p.x, p.y);
            LButtonUp(Message);
            if (SimplyBox)
                ReleaseCapture();
            return;
        }
        // Released over the items or outside: the message gets its client coordinates back, since
        // WParam was overwritten with the hit code above.
        Message.LParam = client;
        Message.WParam = 0;
        if (ScrollTracking.PressedPart != sbpNone && ScrollTracking.TrackedWnd == CtrlHandle) {
            // Ends a press on the bars (auto-repeat, a thumb drag) without handing the button-up on: the
            // list's own procedure gets it once, below.
            TMessage up{WM_LBUTTONUP, 0, client, 0};
            // Makes SwallowsButtonUp answer true for a simple list as well; without it LButtonUp
            // could pass the release on and the list would get it twice.
            FReleaseOnly = true;
            LButtonUp(up);
            FReleaseOnly = false;
        }
        PassOn(Message);
        return;
    }
    case WM_PRINT:
    case WM_PRINTCLIENT: {
        HDC dc = reinterpret_cast<HDC>(Message.WParam);
        // A hidden list or a missing device context prints nothing.
        if (!dc || !IsWindowVisible(CtrlHandle))
            return;
        ReadWindowGeometry(CtrlHandle, ParentWnd, WndRect, ParentRect, WndSize, WndPos);
        SkinData->BGChanged = true;
        PassOn(Message);
        // WM_PRINT covers the whole window, WM_PRINTCLIENT just the client area, so bars are added
        // for the first. An empty list gets none.
        if (Message.Msg == WM_PRINT && SendMessageW(CtrlHandle, LB_GETCOUNT, 0, 0) >= 1)
            PaintScrollBars(this, CtrlHandle, 0, dc, -1);
        return;
    }
    default:
        TacEditWnd::acWndProc(Message);
        // Done after the base handler, so the bars are reloaded for the new size and position.
        if (Message.Msg == WM_WINDOWPOSCHANGED)
            ReloadScrollBars(this, true);
        return;
    }
}
