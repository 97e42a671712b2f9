// The framed edit: state colours, the non-client frame, the drop-down button strip, the cue banner and the
// keys it adds to the framework's edit.

#include "styled_controls/RzEdit.h"

#include <commctrl.h>
#include <uxtheme.h>
#include <vssym32.h>
#include <windowsx.h>

#include "framework/TypInfo.h"

namespace {

template <class T> bool Store(T& Field, T Value)
{
    if (Field == Value)
        return false;
    Field = Value;
    return true;
}

// The frame controller writes the settings by name; only those the edit publishes are listed.
void RegisterEditProperties()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    using E = TRzCustomEdit;
    const std::vector<String> boolNames{L"False", L"True"};
    RegisterOrdProperty<E>(
        L"FrameControllerNotifications", tkSet,
        [](E* C) { return int64_t(C->FrameControllerNotifications()); },
        [](E* C, int64_t V) { C->SetFrameControllerNotifications(TRzFrameControllerNotifications(V)); });
    RegisterOrdProperty<E>(
        L"FocusColor", tkInteger, [](E* C) { return int64_t(C->FocusColor()); },
        [](E* C, int64_t V) { C->SetFocusColor(TColor(V)); });
    RegisterOrdProperty<E>(
        L"DisabledColor", tkInteger, [](E* C) { return int64_t(C->DisabledColor()); },
        [](E* C, int64_t V) { C->SetDisabledColor(TColor(V)); });
    RegisterOrdProperty<E>(
        L"ReadOnlyColor", tkInteger, [](E* C) { return int64_t(C->ReadOnlyColor()); },
        [](E* C, int64_t V) { C->SetReadOnlyColor(TColor(V)); });
    RegisterOrdProperty<E>(
        L"ReadOnlyColorOnFocus", tkEnumeration, [](E* C) { return int64_t(C->ReadOnlyColorOnFocus()); },
        [](E* C, int64_t V) { C->SetReadOnlyColorOnFocus(V != 0); }, boolNames);
    RegisterOrdProperty<E>(
        L"FrameColor", tkInteger, [](E* C) { return int64_t(C->FrameColor()); },
        [](E* C, int64_t V) { C->SetFrameColor(TColor(V)); });
    RegisterOrdProperty<E>(
        L"FrameHotColor", tkInteger, [](E* C) { return int64_t(C->FrameHotColor()); },
        [](E* C, int64_t V) { C->SetFrameHotColor(TColor(V)); });
    RegisterOrdProperty<E>(
        L"FrameHotTrack", tkEnumeration, [](E* C) { return int64_t(C->FrameHotTrack()); },
        [](E* C, int64_t V) { C->SetFrameHotTrack(V != 0); }, boolNames);
    RegisterOrdProperty<E>(
        L"FrameHotStyle", tkEnumeration, [](E* C) { return int64_t(C->FrameHotStyle()); },
        [](E* C, int64_t V) { C->SetFrameHotStyle(TFrameStyle(V)); });
    RegisterOrdProperty<E>(
        L"FrameSides", tkSet, [](E* C) { return int64_t(C->FrameSides()); },
        [](E* C, int64_t V) { C->SetFrameSides(TSides(V)); });
    RegisterOrdProperty<E>(
        L"FrameStyle", tkEnumeration, [](E* C) { return int64_t(C->FrameStyle()); },
        [](E* C, int64_t V) { C->SetFrameStyle(TFrameStyle(V)); });
    RegisterOrdProperty<E>(
        L"FrameVisible", tkEnumeration, [](E* C) { return int64_t(C->FrameVisible()); },
        [](E* C, int64_t V) { C->SetFrameVisible(V != 0); }, boolNames);
    RegisterOrdProperty<E>(
        L"FramingPreference", tkEnumeration, [](E* C) { return int64_t(C->FramingPreference()); },
        [](E* C, int64_t V) { C->SetFramingPreference(TFramingPreference(V)); });
}

class TFlagScope {
public:
    explicit TFlagScope(bool& Flag) : FFlag(Flag) { FFlag = true; }
    ~TFlagScope() { FFlag = false; }
    TFlagScope(const TFlagScope&) = delete;
    TFlagScope& operator=(const TFlagScope&) = delete;

private:
    bool& FFlag;
};

} // namespace

TRzCustomEdit::TRzCustomEdit(TComponent* AOwner) : TCustomEdit(AOwner), FCanvas(std::make_unique<TCanvas>())
{
    RegisterEditProperties();
    ControlStyle &= ~csSetCaption;
    ControlStyle |= csCaptureMouse;
}

TRzCustomEdit::~TRzCustomEdit()
{
    if (FFrameController)
        FFrameController->RemoveControl(this);
}

// --- window -----------------------------------------------------------------------------------------------

void TRzCustomEdit::CreateParams(TCreateParams& P)
{
    TCustomEdit::Alignment = FAlignment;
    TCustomEdit::CreateParams(P);
    P.Style |= WS_CLIPCHILDREN;
    P.Style &= ~DWORD(ES_MULTILINE);
}

void TRzCustomEdit::CreateWnd()
{
    TCustomEdit::CreateWnd();
    if (!FTextHint.empty())
        DoSetTextHint(FTextHint);
}

bool TRzCustomEdit::UseThemes() const
{
    return FFramingPreference == fpXPThemes && ThemesActive();
}

bool TRzCustomEdit::UseRightToLeftLayout() const
{
    return FHandle && (GetWindowLongW(FHandle, GWL_EXSTYLE) & (WS_EX_LAYOUTRTL | WS_EX_RTLREADING)) != 0;
}

void TRzCustomEdit::Loaded()
{
    TCustomEdit::Loaded();
    UpdateColors();
    UpdateFrame(false, false);
}

void TRzCustomEdit::Notification(TComponent* AComponent, TOperation Operation)
{
    TCustomEdit::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == FFrameController)
        FFrameController = nullptr;
}

// --- colours ----------------------------------------------------------------------------------------------

TColor TRzCustomEdit::StateColor() const
{
    if (!Enabled())
        return FDisabledColor;
    if (FInControl)
        return IsReadOnly() && FReadOnlyColorOnFocus ? FReadOnlyColor : FFocusColor;
    if (IsReadOnly())
        return FReadOnlyColor;
    return FNormalColor;
}

void TRzCustomEdit::UpdateColors()
{
    if (Loading())
        return;
    TFlagScope updating(FUpdatingColor);
    SetColor(StateColor());
}

void TRzCustomEdit::CMColorChanged(TMessage& M)
{
    if (!FUpdatingColor) {
        // The user (or the parent's colour) set it: that is the colour of the normal state from now on.
        if (FFocusColor == FNormalColor)
            FFocusColor = Color();
        FNormalColor = Color();
    }
    TCustomEdit::CMColorChanged(M);
    if (FHandle)
        InvalidateRect(FHandle, nullptr, TRUE);
    if (FFrameVisible && !UseThemes())
        RepaintFrame();
}

void TRzCustomEdit::CMEnabledChanged(TMessage& M)
{
    TCustomEdit::CMEnabledChanged(M);
    UpdateColors();
    RepaintNonClient();
}

void TRzCustomEdit::SetDisabledColor(TColor Value)
{
    FDisabledColor = Value;
    if (!Enabled())
        UpdateColors();
}

void TRzCustomEdit::SetFocusColor(TColor Value)
{
    FFocusColor = Value;
    if (FInControl)
        UpdateColors();
}

void TRzCustomEdit::SetReadOnlyColor(TColor Value)
{
    FReadOnlyColor = Value;
    if (IsReadOnly())
        UpdateColors();
}

void TRzCustomEdit::SetReadOnlyColorOnFocus(bool Value)
{
    if (Store(FReadOnlyColorOnFocus, Value))
        UpdateColors();
}

void TRzCustomEdit::SetReadOnly(bool Value)
{
    if (Value == ReadOnly())
        return;
    TCustomEdit::SetReadOnly(Value);
    ReadOnlyChanged();
}

void TRzCustomEdit::ReadOnlyChanged()
{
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
    c = {w.left - origin.x, w.top - origin.y, w.right - origin.x, w.bottom - origin.y};
    RedrawFrameIfVisible(FHandle, TRect(c));
}

void TRzCustomEdit::RepaintNonClient()
{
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

void TRzCustomEdit::SetFrameHotTrack(bool Value)
{
    FFrameHotTrack = Value;
    if (Value) {
        SetFrameVisible(true);
        if (!Loading())
            SetFrameSides(sdAllSides);
    }
    RepaintFrame();
    Invalidate();
}

void TRzCustomEdit::SetFrameColor(TColor Value)
{
    if (Store(FFrameColor, Value))
        RepaintFrame();
}

void TRzCustomEdit::SetFrameHotColor(TColor Value)
{
    if (Store(FFrameHotColor, Value))
        RepaintFrame();
}

void TRzCustomEdit::SetFrameHotStyle(TFrameStyle Value)
{
    if (Store(FFrameHotStyle, Value))
        RepaintFrame();
}

void TRzCustomEdit::SetFrameSides(TSides Value)
{
    if (Store(FFrameSides, Value))
        RepaintFrame();
}

void TRzCustomEdit::SetFrameStyle(TFrameStyle Value)
{
    if (Store(FFrameStyle, Value))
        RepaintFrame();
}

void TRzCustomEdit::SetFramingPreference(TFramingPreference Value)
{
    if (Store(FFramingPreference, Value) && Value == fpCustomFraming)
        RepaintFrame();
}

void TRzCustomEdit::SetFrameController(TRzFrameController* Value)
{
    RelinkFrameController(FFrameController, Value, this);
}

void TRzCustomEdit::SetAlignment(TAlignment Value)
{
    if (Store(FAlignment, Value))
        RecreateWnd();
}

void TRzCustomEdit::SetFlatButtons(bool Value)
{
    if (Store(FFlatButtons, Value))
        RepaintNonClient();
}

void TRzCustomEdit::SetFlatButtonColor(TColor Value)
{
    if (Store(FFlatButtonColor, Value))
        RepaintNonClient();
}

void TRzCustomEdit::WMNCPaint(TMessage& M)
{
    DefaultHandler(M);
    HDC dc = GetWindowDC(FHandle);
    if (!dc)
        return;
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
    return GetSystemMetrics(SM_CXVSCROLL) - (ThemesActive() ? 1 : 0);
}

void TRzCustomEdit::SetDropButtonVisible(bool Value)
{
    if (Store(FDropButtonVisible, Value))
        SetShowDropButton(Value);
}

void TRzCustomEdit::SetShowDropButton(bool Value)
{
    if (!Store(FShowDropButton, Value))
        return;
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
    if (OnDropDown)
        OnDropDown(this);
}

void TRzCustomEdit::CloseUp()
{
    if (OnCloseUp)
        OnCloseUp(this);
}

void TRzCustomEdit::DropDownClick()
{
    if (!FShowDropButton)
        return;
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
        if (!FFlatButtons || hot) {
            if (HTHEME theme = OpenThemeData(FHandle, L"COMBOBOX")) {
                int state = !Enabled()               ? CBXS_DISABLED
                            : FButtonState == bsDown ? CBXS_PRESSED
                            : hot                    ? CBXS_HOT
                                                     : CBXS_NORMAL;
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
    TCustomEdit::Dispatch(M);
}

void TRzCustomEdit::WMLButtonDown(TMessage& M)
{
    TFreeWatch self(this);
    if (FShowDropButton && FMouseOverButton) {
        if (!Focused())
            SetFocus();
        if (!self.Gone())
            DropDownClick();
        return;
    }
    TCustomEdit::Dispatch(M);
    if (!self.Gone() && !Focused())
        ReleaseDropButton();
}

void TRzCustomEdit::WMLButtonUp(TMessage& M)
{
    ReleaseDropButton();
    TCustomEdit::Dispatch(M);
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
    if (IsWindowsVersionOrLater(5) && ThemesActive() && FHandle)
        SendMessageW(FHandle, EM_SETCUEBANNER, WPARAM(FTextHintVisibleOnFocus), LPARAM(Value.c_str()));
}

void TRzCustomEdit::ValidateError()
{
    if (!OnValidateError)
        return;
    String msg;
    OnValidateError(this, msg);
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
    TCustomEdit::KeyDown(Key, Shift);
    if (self.Gone() || !FShowDropButton || Key == 0)
        return;
    TShiftState mods = Shift & (ssShift | ssAlt | ssCtrl);
    if ((Key == VK_DOWN && mods == ssAlt) || (Key == VK_F4 && mods == 0)) {
        Key = 0;
        DropDownClick();
    }
}

void TRzCustomEdit::KeyPress(wchar_t& Key)
{
    if (FTabOnEnter && Key == L'\r') {
        Key = 0;
        PostMessageW(FHandle, WM_KEYDOWN, VK_TAB, 0);
        return;
    }
    if (Key == L'\r' && FAlignment == taRightJustify && IsWindowsVersion(1)) {
        Key = 0;
        return;
    }
    TCustomEdit::KeyPress(Key);
}

void TRzCustomEdit::CMEnter(TMessage& M)
{
    if (IsWindowsVersion(1) && GetKeyState(VK_LBUTTON) >= 0)
        SelectAll();
    UpdateFrame(false, true);
    TCustomEdit::CMEnter(M);
}

// OnExit, OnMouseEnter and OnMouseLeave may free the edit: its frame is then nobody's business.
void TRzCustomEdit::CMExit(TMessage& M)
{
    TFreeWatch self(this);
    TCustomEdit::CMExit(M);
    if (!self.Gone())
        UpdateFrame(false, false);
}

void TRzCustomEdit::CMMouseEnter(TMessage& M)
{
    TFreeWatch self(this);
    TCustomEdit::CMMouseEnter(M);
    if (!self.Gone() && (M.LParam == 0 || M.LParam == LPARAM(this)))
        UpdateFrame(true, true);
}

void TRzCustomEdit::CMMouseLeave(TMessage& M)
{
    TFreeWatch self(this);
    TCustomEdit::CMMouseLeave(M);
    if (!self.Gone() && (M.LParam == 0 || M.LParam == LPARAM(this)))
        UpdateFrame(true, false);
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
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        WMLButtonDown(M);
        return;
    case WM_LBUTTONUP:
        WMLButtonUp(M);
        return;
    case WM_RBUTTONDOWN:
        if (FShowDropButton && FMouseOverButton)
            return;
        break;
    case WM_KILLFOCUS: {
        TFreeWatch self(this);
        TCustomEdit::Dispatch(M);
        if (!self.Gone())
            ReleaseDropButton();
        return;
    }
    case WM_SIZE:
        TCustomEdit::Dispatch(M);
        if (FFrameVisible && !UseThemes())
            RepaintFrame();
        return;
    default:
        break;
    }
    TCustomEdit::Dispatch(M);
}

TRzEdit::TRzEdit(TComponent* AOwner) : TRzCustomEdit(AOwner) {}
