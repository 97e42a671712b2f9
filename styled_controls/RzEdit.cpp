// The framed edit: state colours, the non-client frame, the drop-down button strip, the cue banner and the
// keys it adds to the framework's edit.

#include "styled_controls/RzEdit.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>
#include <windowsx.h>

// Extends a single-line edit with a frame and a drop-down strip, both living outside the client
// area. WM_NCCALCSIZE reserves the strip, WM_NCHITTEST notes whether the mouse is over it and
// WM_NCPAINT draws it, so the three must agree on its width and side. A click or key on the strip
// runs the drop-down between a pressed and a released button state. Hover and focus flags feed the
// colours and the frame. Handlers may free the edit, so code that calls them checks a free watch
// before touching fields again.
TRzCustomEdit::TRzCustomEdit(TComponent* AOwner)
    : TRzFramedControl(AOwner), FCanvas(std::make_unique<TCanvas>())
{
    ControlStyle &= ~csSetCaption;
    ControlStyle |= csCaptureMouse;
}

// --- window -----------------------------------------------------------------------------------------------

void TRzCustomEdit::CreateParams(TCreateParams& P)
{
    // The alignment goes to the base property before the base fills in the parameters;
    // SetAlignment recreates the window so that this runs again.
    TCustomEdit::Alignment = FAlignment;
    TRzFramedControl::CreateParams(P);
    P.Style |= WS_CLIPCHILDREN;
    P.Style &= ~DWORD(ES_MULTILINE);
}

void TRzCustomEdit::CreateWnd()
{
    // The cue banner belongs to the window handle, so each recreated window has to be given the
    // stored hint again.
    TRzFramedControl::CreateWnd();
    if (!FTextHint.empty())
        DoSetTextHint(FTextHint);
}

bool TRzCustomEdit::UseRightToLeftLayout() const
{
    // Reads the live window's extended style, so without a handle the button counts as being on
    // the right.
    return FHandle && (GetWindowLongW(FHandle, GWL_EXSTYLE) & (WS_EX_LAYOUTRTL | WS_EX_RTLREADING)) != 0;
}

// --- colours ----------------------------------------------------------------------------------------------

void TRzCustomEdit::CMColorChanged(TMessage& M)
{
    TRzFramedControl::CMColorChanged(M);
    if (FHandle)
        InvalidateRect(FHandle, nullptr, TRUE);
    // InvalidateRect reaches the client area only; the custom frame is painted with Color() too
    // and needs its own repaint.
    if (FFrameVisible && !UseThemes())
        RepaintFrame();
}

void TRzCustomEdit::CMEnabledChanged(TMessage& M)
{
    TRzFramedControl::CMEnabledChanged(M);
    RepaintNonClient();
}

void TRzCustomEdit::SetReadOnly(bool Value)
{
    if (Value == ReadOnly())
        return;
    TRzFramedControl::SetReadOnly(Value);
    ReadOnlyChanged();
}

void TRzCustomEdit::ReadOnlyChanged()
{
    // Read-only hides the button but leaves FDropButtonVisible alone, which is how the button
    // comes back when the edit is writable again.
    if (IsReadOnly())
        HideDropButton();
    else if (FDropButtonVisible)
        RestoreDropButton();
    UpdateColors();
    RepaintNonClient();
}

// --- frame ------------------------------------------------------------------------------------------------

void TRzCustomEdit::UpdateFrame(bool ViaMouse, bool Value)
{
    (ViaMouse ? FOverControl : FInControl) = Value;
    // With a button, only its end of the client area is invalidated unless hot tracking needs it
    // all: a client 100 wide and a 17-pixel scroll bar give 81 to 100. A pressed button is left as
    // drawn.
    if (FShowDropButton) {
        if ((FFlatButtons || FFrameHotTrack || ThemesActive()) && FButtonState != bsDown && FHandle) {
            RECT r;
            GetClientRect(FHandle, &r);
            if (!FFrameHotTrack) {
                if (UseRightToLeftLayout())
                    r.right = r.left + GetSystemMetrics(SM_CXVSCROLL) + 2;
                else
                    r.left = r.right - GetSystemMetrics(SM_CXVSCROLL) - 2;
            }
            RedrawWindow(FHandle, &r, nullptr, RDW_FRAME | RDW_NOERASE | RDW_INVALIDATE);
        }
    } else if (FFrameHotTrack) {
        RepaintFrame();
    }
    UpdateColors();
}

void TRzCustomEdit::RepaintFrame()
{
    if (!FHandle)
        return;
    // The whole window in client coordinates, so the invalidation reaches every side of the frame.
    RECT w, c;
    GetWindowRect(FHandle, &w);
    POINT origin{0, 0};
    ::ClientToScreen(FHandle, &origin);
    // Sides outside the client area come out negative or beyond its size: a window at x 200 whose
    // client area starts at 202 gets left = -2.
    c = {w.left - origin.x, w.top - origin.y, w.right - origin.x, w.bottom - origin.y};
    RedrawFrameIfVisible(FHandle, TRect(c));
}

void TRzCustomEdit::RepaintNonClient()
{
    // A WParam of 1 stands for the whole window rather than a region; being sent, not posted, it
    // reaches WMNCPaint before this returns.
    if (FHandle)
        SendMessageW(FHandle, WM_NCPAINT, 1, 0);
}

void TRzCustomEdit::SetFrameVisible(bool Value)
{
    if (!Store(FFrameVisible, Value))
        return;
    // The frame covers the 2-pixel client edge, so the window must have one.
    if (Value)
        BorderStyleSingle = true;
    RecreateWnd();
}

void TRzCustomEdit::SetAlignment(TAlignment Value)
{
    if (Store(FAlignment, Value))
        RecreateWnd();
}

void TRzCustomEdit::WMNCPaint(TMessage& M)
{
    // The standard border is painted first, so that the custom frame and the button land on top of
    // it.
    DefaultHandler(M);
    HDC dc = GetWindowDC(FHandle);
    if (!dc)
        return;
    // The canvas only borrows this DC. Both the normal and the exception path detach it before
    // ReleaseDC, or the canvas would keep a dead handle.
    FCanvas->SetHandle(dc);
    try {
        if (FFrameVisible && !UseThemes()) {
            bool hot = FFrameHotTrack && Hot();
            PaintControlFrame(FCanvas.get(), Width(), Height(), hot ? FFrameHotStyle : FFrameStyle, Color(),
                              hot ? FFrameHotColor : FFrameColor, FFrameSides, false);
            M.Result = 0;
        }
        if (FShowDropButton) {
            RECT w;
            GetWindowRect(FHandle, &w);
            TRect r(0, 0, w.right - w.left, w.bottom - w.top);
            if (BorderStyleSingle) {
                // Keeps the strip inside the border, 1 pixel themed and 2 otherwise. Unthemed, a
                // 100 by 22 window gives 2 to 98 across, and a 17-pixel strip then covers 81 to
                // 98.
                int by = ThemesActive() ? -1 : -2;
                InflateRect(&r, by, by);
                IntersectClipRect(dc, r.left, r.top, r.right, r.bottom);
            }
            TRect strip = r;
            if (UseRightToLeftLayout())
                strip.right = strip.left + GetSystemMetrics(SM_CXVSCROLL);
            else
                strip.left = strip.right - GetSystemMetrics(SM_CXVSCROLL);
            TRect button = strip;
            DrawDropButton(button);
            // DrawDropButton may have enlarged the rectangle; excluding the result keeps the fill
            // below from painting over the button.
            ExcludeClipRect(dc, button.left, button.top, button.right, button.bottom);
            FCanvas->FillRect(strip);
            M.Result = 0;
        }
    } catch (...) {
        FCanvas->SetHandle(nullptr);
        ReleaseDC(FHandle, dc);
        throw;
    }
    FCanvas->SetHandle(nullptr);
    ReleaseDC(FHandle, dc);
}

// --- drop-down button -------------------------------------------------------------------------------------

int TRzCustomEdit::ButtonWidth() const
{
    // The layout and the hit test both use this width, so a change here moves the reserved space
    // and the clickable area together.
    return GetSystemMetrics(SM_CXVSCROLL) - (ThemesActive() ? 1 : 0);
}

void TRzCustomEdit::SetDropButtonVisible(bool Value)
{
    // FDropButtonVisible is the lasting wish, FShowDropButton what the window has now;
    // HideDropButton and RestoreDropButton change only the second.
    if (Store(FDropButtonVisible, Value))
        SetShowDropButton(Value);
}

void TRzCustomEdit::SetShowDropButton(bool Value)
{
    if (!Store(FShowDropButton, Value))
        return;
    // The strip's space is taken in WM_NCCALCSIZE, so the window is rebuilt to be measured anew.
    RecreateWnd();
}

void TRzCustomEdit::HideDropButton()
{
    SetShowDropButton(false);
}

void TRzCustomEdit::RestoreDropButton()
{
    if (FDropButtonVisible)
        SetShowDropButton(true);
}

void TRzCustomEdit::SetButtonState(TButtonState Value)
{
    if (!FShowDropButton)
        return;
    if (Store(FButtonState, Value))
        RepaintNonClient();
}

void TRzCustomEdit::DropDown()
{
    THandlerEntry::Call(OnDropDown, this);
}

void TRzCustomEdit::CloseUp()
{
    THandlerEntry::Call(OnCloseUp, this);
}

void TRzCustomEdit::DropDownClick()
{
    if (!FShowDropButton)
        return;
    // While this is set, ReleaseDropButton gives up the capture but leaves the button drawn
    // pressed, so a mouse-up or lost focus during the drop-down does not let it up early.
    FDroppedDown = true;
    // The drop-down runs a loop of its own, in which a timer may free the edit, or a handler of
    // OnDropDown or OnCloseUp may: the button is then nobody's to let up.
    TFreeWatch self(this);
    try {
        SetCapture(FHandle);
        SetButtonState(bsDown);
        DropDown();
        if (self.Gone())
            return;
        CloseUp();
        if (self.Gone())
            return;
        SetButtonState(bsUp);
    } catch (...) {
        if (!self.Gone())
            FDroppedDown = false;
        throw;
    }
    FDroppedDown = false;
}

void TRzCustomEdit::ReleaseDropButton()
{
    if (!FDroppedDown)
        SetButtonState(bsUp);
    if (FHandle && GetCapture() == FHandle)
        ReleaseCapture();
}

void TRzCustomEdit::DrawDropButton(TRect& R)
{
    bool hot = Hot();
    if (ThemesActive()) {
        // Flat buttons get the theme's part only while hot; otherwise, or when no theme data
        // opens, a plain face with a chevron is drawn.
        if (!FFlatButtons || hot) {
            if (HTHEME theme = OpenThemeData(FHandle, L"COMBOBOX")) {
                int state = !Enabled()               ? CBXS_DISABLED
                            : FButtonState == bsDown ? CBXS_PRESSED
                            : hot                    ? CBXS_HOT
                                                     : CBXS_NORMAL;
                // From Vista on the button grows by a pixel at the top, bottom and right. With a
                // border, the clip set in WMNCPaint cuts that extra pixel off.
                if (IsWindowsVersionOrLater(7)) {
                    R.top -= 1;
                    R.bottom += 1;
                    R.right += 1;
                }
                DrawThemeBackground(theme, FCanvas->Handle(), CP_DROPDOWNBUTTON, state, &R, nullptr);
                CloseThemeData(theme);
                return;
            }
        }
        FCanvas->Brush()->SetColor(Color());
        FCanvas->FillRect(R);
        PaintDropDownArrow(FCanvas.get(), R, 1, Enabled());
        return;
    }
    FCanvas->Brush()->SetColor(clBtnFace);
    bool down = FButtonState == bsDown;
    if (!FFlatButtons) {
        RECT r = R;
        UINT state =
            DFCS_SCROLLCOMBOBOX | (down ? DFCS_PUSHED | DFCS_FLAT : 0) | (Enabled() ? 0 : DFCS_INACTIVE);
        DrawFrameControl(FCanvas->Handle(), &r, DFC_SCROLL, state);
        return;
    }
    // The fill and the arrow use what the bevel leaves inside, so they do not cover its edges.
    TRect inner = R;
    if (hot) {
        FCanvas->Brush()->SetColor(FFlatButtonColor);
        if (FFlatButtonColor == clBtnFace)
            inner = down ? PaintBevel(FCanvas.get(), R, clBtnShadow, clBtnHighlight, 1)
                         : PaintBevel(FCanvas.get(), R, clBtnHighlight, clBtnShadow, 1);
        else
            inner = PaintColorFrameBorder(FCanvas.get(), R, FFlatButtonColor, down ? fsStatus : fsPopup);
        FCanvas->Brush()->SetColor(FFlatButtonColor);
    } else {
        FCanvas->Brush()->SetColor(StateColor());
    }
    FCanvas->FillRect(inner);
    PaintDropDownArrow(FCanvas.get(), inner, 0, Enabled());
}

void TRzCustomEdit::WMNCCalcSize(TMessage& M)
{
    // LParam starts with the proposed window rectangle in both forms of this message. Shrinking it
    // before the default handler lets the border come off the rest: 100 wide less 17 is 83, and a
    // 2-pixel edge puts the client's right side at 81, where the strip begins.
    if (FShowDropButton) {
        auto* r = reinterpret_cast<RECT*>(M.LParam);
        if (UseRightToLeftLayout())
            r->left += ButtonWidth();
        else
            r->right -= ButtonWidth();
    }
    DefaultHandler(M);
}

void TRzCustomEdit::WMNCHitTest(TMessage& M)
{
    DefaultHandler(M);
    if (!FShowDropButton) {
        FMouseOverButton = false;
        return;
    }
    // The strip lies between the client area and the window's edge on the button side.
    POINT p{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
    ::ScreenToClient(FHandle, &p);
    RECT c;
    GetClientRect(FHandle, &c);
    bool inStrip = p.y >= c.top && p.y < c.bottom &&
                   (UseRightToLeftLayout() ? p.x < c.left && p.x >= c.left - ButtonWidth()
                                           : p.x >= c.right && p.x < c.right + ButtonWidth());
    // Reporting the strip as client area makes its clicks arrive as ordinary button messages; the
    // flag then tells the cursor and button handlers to treat them apart.
    FMouseOverButton = M.Result == HTNOWHERE || inStrip;
    if (FMouseOverButton)
        M.Result = HTCLIENT;
}

void TRzCustomEdit::WMSetCursor(TMessage& M)
{
    if (FMouseOverButton && LOWORD(M.LParam) == HTCLIENT) {
        ::SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        M.Result = 1;
        return;
    }
    TRzFramedControl::Dispatch(M);
}

void TRzCustomEdit::WMLButtonDown(TMessage& M)
{
    TFreeWatch self(this);
    // A press on the strip never reaches the base, so it does not move the caret. Focus is taken
    // first, and its handlers may already free the edit.
    if (FShowDropButton && FMouseOverButton) {
        if (!Focused())
            SetFocus();
        if (!self.Gone())
            DropDownClick();
        return;
    }
    TRzFramedControl::Dispatch(M);
    if (!self.Gone() && !Focused())
        ReleaseDropButton();
}

void TRzCustomEdit::WMLButtonUp(TMessage& M)
{
    ReleaseDropButton();
    TRzFramedControl::Dispatch(M);
}

// --- text hint and validation -----------------------------------------------------------------------------

void TRzCustomEdit::SetTextHint(const String& Value)
{
    FTextHint = Value;
    DoSetTextHint(Value);
}

void TRzCustomEdit::SetTextHintVisibleOnFocus(bool Value)
{
    if (Store(FTextHintVisibleOnFocus, Value) && !Loading())
        DoSetTextHint(FTextHint);
}

void TRzCustomEdit::DoSetTextHint(const String& Value)
{
    // Needs Windows XP or later, themes and a window; otherwise the hint just stays stored until
    // CreateWnd sends it.
    if (IsWindowsVersionOrLater(5) && ThemesActive() && FHandle)
        SendMessageW(FHandle, EM_SETCUEBANNER, WPARAM(FTextHintVisibleOnFocus), LPARAM(Value.c_str()));
}

void TRzCustomEdit::ValidateError()
{
    if (!OnValidateError)
        return;
    String msg;
    // The message the handler supplies, or its own exception, is a refusal its caller handles.
    THandlerEntry::Call(OnValidateError, this, msg);
    // An empty message means the value is accepted.
    if (!msg.empty())
        throw EDBEditError(msg);
}

// --- keys, focus, mouse -----------------------------------------------------------------------------------

void TRzCustomEdit::InvalidKeyBeep()
{
    if (FBeepOnInvalidKey)
        MessageBeep(0);
}

void TRzCustomEdit::KeyDown(WORD& Key, TShiftState Shift)
{
    TFreeWatch self(this);
    TRzFramedControl::KeyDown(Key, Shift);
    // The base runs first, so a key handler can cancel the shortcut by setting Key to 0.
    if (self.Gone() || !FShowDropButton || Key == 0)
        return;
    // The mask drops mouse-button bits. Alt+F4 leaves mods at ssAlt, fails the F4 test and still
    // closes the window.
    TShiftState mods = Shift & (ssShift | ssAlt | ssCtrl);
    if ((Key == VK_DOWN && mods == ssAlt) || (Key == VK_F4 && mods == 0)) {
        Key = 0;
        DropDownClick();
    }
}

void TRzCustomEdit::KeyPress(wchar_t& Key)
{
    // Enter is swallowed and a Tab key-down posted in its place, so the focus moves after this key
    // has been dealt with.
    if (FTabOnEnter && Key == L'\r') {
        Key = 0;
        PostMessageW(FHandle, WM_KEYDOWN, VK_TAB, 0);
        return;
    }
    if (Key == L'\r' && FAlignment == taRightJustify && IsWindowsVersion(1)) {
        Key = 0;
        return;
    }
    TRzFramedControl::KeyPress(Key);
}

void TRzCustomEdit::CMEnter(TMessage& M)
{
    // GetKeyState is negative while the button is held, so entering by a click does not select
    // everything.
    if (IsWindowsVersion(1) && GetKeyState(VK_LBUTTON) >= 0)
        SelectAll();
    UpdateFrame(false, true);
    TRzFramedControl::CMEnter(M);
}

// OnExit, OnMouseEnter and OnMouseLeave may free the edit: its frame is then nobody's business.
void TRzCustomEdit::CMExit(TMessage& M)
{
    TFreeWatch self(this);
    TRzFramedControl::CMExit(M);
    if (!self.Gone())
        UpdateFrame(false, false);
}

void TRzCustomEdit::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case WM_NCPAINT:
        WMNCPaint(M);
        return;
    case WM_NCCALCSIZE:
        WMNCCalcSize(M);
        return;
    case WM_NCHITTEST:
        WMNCHitTest(M);
        return;
    case WM_SETCURSOR:
        WMSetCursor(M);
        return;
    case WM_GETDLGCODE:
        // With TabOnEnter the edit takes Enter itself, so the form's default button does not.
        TRzFramedControl::Dispatch(M);
        if (FTabOnEnter && AskedAboutEnter(M))
            M.Result |= DLGC_WANTALLKEYS;
        return;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        WMLButtonDown(M);
        return;
    case WM_LBUTTONUP:
        WMLButtonUp(M);
        return;
    case WM_RBUTTONDOWN:
        // Swallows a right press on the strip, which WMNCHitTest has passed off as client area.
        if (FShowDropButton && FMouseOverButton)
            return;
        break;
    case WM_KILLFOCUS: {
        TFreeWatch self(this);
        TRzFramedControl::Dispatch(M);
        if (!self.Gone())
            ReleaseDropButton();
        return;
    }
    case WM_SIZE:
        TRzFramedControl::Dispatch(M);
        // The frame is drawn to the window's width and height, so a new size needs it painted
        // again.
        if (FFrameVisible && !UseThemes())
            RepaintFrame();
        return;
    default:
        break;
    }
    TRzFramedControl::Dispatch(M);
}

TRzEdit::TRzEdit(TComponent* AOwner) : TRzCustomEdit(AOwner) {}
