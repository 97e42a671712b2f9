// The standard controls: the label painted on its parent, and the system's button, edit, memo and combo box
// windows subclassed under the control model (Controls.h).

#include "framework/StdCtrls.h"

#include "framework/ComponentRef.h"
#include "framework/Forms.h"
#include "framework/WindowParking.h"

#include <commctrl.h>
#include <windowsx.h>

#include <climits>
#include <vector>

// ---------------------------------------------------------------------------------------------------------
// TLabel

namespace {

// The text a line shows: the accelerator's ampersands are not drawn ("&&" is one ampersand, "&x" underlines
// x, whose index goes to Underline).
String ShownText(const String& Text, UINT Flags, int& Underline)
{
    Underline = -1;
    if (Flags & DT_NOPREFIX)
        return Text;
    String shown;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (Text[i] == L'&' && i + 1 < Text.size()) {
            ++i;
            if (Text[i] != L'&')
                Underline = int(shown.size());
        }
        shown += Text[i];
    }
    return shown;
}

// The advance of each character as the glyphs are drawn. Wine draws text given without advances at the
// advances of its glyph bitmaps, while its measuring calls report others, up to a pixel per character
// more or less (bold Tahoma -11 "1.12.5.0": measured 44 px, inked to 49; regular "Kostenlos herunterladen":
// 131 measured, 116 inked), so a label sized or right-aligned by the measure lost its last letters or
// stood apart from its neighbours. The glyphs' own advances are those the drawing uses on Windows too; the
// measure is taken where a glyph has none (bitmap fonts, characters beyond the basic plane).
bool LineAdvances(HDC Dc, const String& Text, std::vector<int>& Advances)
{
    const int n = int(Text.size());
    Advances.assign(size_t(n), 0);
    static const MAT2 identity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};
    bool glyphs = true;
    for (int i = 0; i < n && glyphs; ++i) {
        GLYPHMETRICS gm{};
        const wchar_t ch = Text[size_t(i)];
        glyphs = (ch < 0xD800 || ch > 0xDFFF) &&
                 GetGlyphOutlineW(Dc, ch, GGO_BITMAP, &gm, 0, nullptr, &identity) != GDI_ERROR;
        Advances[size_t(i)] = gm.gmCellIncX;
    }
    if (glyphs)
        return true;
    std::vector<int> ends(size_t(n), 0);
    SIZE size{};
    int fit = 0;
    if (!GetTextExtentExPointW(Dc, Text.c_str(), n, INT_MAX, &fit, ends.data(), &size))
        return false;
    for (int i = 0; i < n; ++i)
        Advances[size_t(i)] = ends[size_t(i)] - (i ? ends[size_t(i - 1)] : 0);
    return true;
}

int Sum(const std::vector<int>& Advances, size_t Count)
{
    int w = 0;
    for (size_t i = 0; i < Count && i < Advances.size(); ++i)
        w += Advances[i];
    return w;
}

} // namespace

int TextLineWidth(HDC Dc, const String& Text, UINT Flags)
{
    int underline;
    const String shown = ShownText(Text, Flags, underline);
    std::vector<int> advances;
    if (!LineAdvances(Dc, shown, advances)) {
        SIZE size{};
        GetTextExtentPoint32W(Dc, shown.c_str(), int(shown.size()), &size);
        return size.cx;
    }
    return Sum(advances, advances.size());
}

bool DrawTextLine(HDC Dc, const String& Text, const RECT& R, UINT Flags)
{
    if (!(Flags & DT_SINGLELINE) || (Flags & DT_CALCRECT) || Text.find(L'\t') != String::npos)
        return false;
    int underline;
    const String shown = ShownText(Text, Flags, underline);
    const int n = int(shown.size());
    if (n == 0)
        return true;
    std::vector<int> advances;
    if (!LineAdvances(Dc, shown, advances))
        return false;
    const int width = Sum(advances, advances.size());
    if ((Flags & DT_END_ELLIPSIS) && width > R.right - R.left) {
        // As many letters as leave room for the ellipsis, without the spaces before it; the shortened
        // line is drawn without an accelerator's underline.
        std::vector<int> dots;
        LineAdvances(Dc, L"\x2026", dots);
        int keep = n;
        while (keep > 0 && (Sum(advances, size_t(keep)) + Sum(dots, 1) > R.right - R.left ||
                            shown[size_t(keep - 1)] == L' '))
            --keep;
        return DrawTextLine(Dc, shown.substr(0, size_t(keep)) + L"\x2026", R,
                            (Flags & ~UINT(DT_END_ELLIPSIS)) | DT_NOPREFIX);
    }
    int x = R.left;
    if (Flags & DT_RIGHT)
        x = R.right - width;
    else if (Flags & DT_CENTER)
        x = R.left + (R.right - R.left - width) / 2;
    TEXTMETRICW tm{};
    GetTextMetricsW(Dc, &tm);
    int y = R.top;
    if (Flags & DT_VCENTER)
        y = R.top + (R.bottom - R.top - tm.tmHeight) / 2;
    else if (Flags & DT_BOTTOM)
        y = R.bottom - tm.tmHeight;
    const UINT oldAlign = SetTextAlign(Dc, TA_LEFT | TA_TOP | TA_NOUPDATECP);
    ExtTextOutW(Dc, x, y, ETO_CLIPPED, &R, shown.c_str(), UINT(n), advances.data());
    SetTextAlign(Dc, oldAlign);
    if (underline >= 0) {
        const int from = x + Sum(advances, size_t(underline));
        RECT line{from, y + tm.tmAscent + 1, from + advances[size_t(underline)], y + tm.tmAscent + 2};
        IntersectRect(&line, &line, &R);
        HBRUSH brush = CreateSolidBrush(GetTextColor(Dc));
        FillRect(Dc, &line, brush);
        DeleteObject(brush);
    }
    return true;
}

TLabel::TLabel(TComponent* AOwner) : TGraphicControl(AOwner)
{
    ControlStyle |= csReplicatable;
    ControlStyle &= ~csCaptureMouse;
    FWidth = 65;
    FHeight = 17;
}

UINT TLabel::DrawTextFlags() const
{
    UINT flags = DT_EXPANDTABS;
    flags |= FAlignment == taCenter ? DT_CENTER : FAlignment == taRightJustify ? DT_RIGHT : DT_LEFT;
    if (FWordWrap)
        flags |= DT_WORDBREAK;
    else
        flags |= DT_SINGLELINE | (EndEllipsis ? DT_END_ELLIPSIS : 0);
    if (!FShowAccelChar)
        flags |= DT_NOPREFIX;
    return flags;
}

void TLabel::Paint()
{
    TCanvas* c = Canvas();
    TRect r = ClientRect();
    if (!FTransparent) {
        c->Brush()->SetColor(FColor);
        c->Brush()->SetStyle(bsSolid);
        c->FillRect(r);
    }
    c->Brush()->SetStyle(bsClear);
    String text = FText;
    if (text.empty())
        return;
    HDC dc = c->Handle();
    c->Font()->Assign(Font());
    // The canvas selects its font into the DC on its first drawing call; TextExtent does that.
    c->TextExtent(L"W");
    SetBkMode(dc, TRANSPARENT);
    UINT flags = DrawTextFlags();
    RECT calc = r;
    if (FLayout != tlTop) {
        DrawTextW(dc, text.c_str(), int(text.size()), &calc, flags | DT_CALCRECT);
        int h = calc.bottom - calc.top;
        int offset = FLayout == tlCenter ? (r.Height() - h) / 2 : r.Height() - h;
        r.top += offset;
    }
    if (!FEnabled) {
        RECT shifted = r;
        OffsetRect(&shifted, 1, 1);
        SetTextColor(dc, ColorToColorRef(clBtnHighlight));
        if (!DrawTextLine(dc, text, shifted, flags))
            DrawTextW(dc, text.c_str(), int(text.size()), &shifted, flags);
        SetTextColor(dc, ColorToColorRef(clBtnShadow));
    } else {
        SetTextColor(dc, ColorToColorRef(Font()->Color()));
    }
    RECT draw = r;
    if (!DrawTextLine(dc, text, draw, flags))
        DrawTextW(dc, text.c_str(), int(text.size()), &draw, flags);
}

void TLabel::AdjustBounds()
{
    if (!FAutoSize || (ComponentState() & csLoading))
        return;
    HDC dc = MeasuringDC();
    HGDIOBJ old = SelectObject(dc, Font()->Handle());
    String text = FText.empty() ? String(L" ") : FText;
    RECT r{0, 0, FWordWrap ? FWidth : 0, 0};
    DrawTextW(dc, text.c_str(), int(text.size()), &r, DrawTextFlags() | DT_CALCRECT);
    // One line is as wide as it is drawn (see LineAdvances).
    if (!FWordWrap && text.find(L'\t') == String::npos)
        r.right = TextLineWidth(dc, text, DrawTextFlags());
    SelectObject(dc, old);
    int w = FWordWrap ? FWidth : int(r.right);
    int left = FLeft;
    if (!FWordWrap && FAlignment == taRightJustify)
        left = FLeft + FWidth - w;
    else if (!FWordWrap && FAlignment == taCenter)
        left = FLeft + (FWidth - w) / 2;
    SetBounds(left, FTop, w, r.bottom);
}

void TLabel::SetFocusControl(TWinControl* Value)
{
    FFocusControl = Value;
}

void TLabel::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case CM_TEXTCHANGED:
    case CM_FONTCHANGED:
        AdjustBounds();
        Invalidate();
        return;
    case CM_DIALOGCHAR: {
        // Alt plus the label's accelerator focuses the control it labels.
        wchar_t key = wchar_t(M.WParam);
        size_t amp = FText.find(L'&');
        if (FShowAccelChar && FFocusControl && amp != String::npos && amp + 1 < FText.size() &&
            towupper(FText[amp + 1]) == towupper(key) && FFocusControl->CanFocus()) {
            FFocusControl->SetFocus();
            M.Result = 1;
        }
        return;
    }
    default:
        TGraphicControl::Dispatch(M);
        return;
    }
}

void TLabel::Loaded()
{
    TGraphicControl::Loaded();
    AdjustBounds();
}

void TLabel::SetAlignment(TAlignment Value)
{
    FAlignment = Value;
    Invalidate();
}

void TLabel::SetLayout(TTextLayout Value)
{
    FLayout = Value;
    Invalidate();
}

void TLabel::SetAutoSize(bool Value)
{
    FAutoSize = Value;
    AdjustBounds();
}

void TLabel::SetWordWrap(bool Value)
{
    FWordWrap = Value;
    AdjustBounds();
    Invalidate();
}

void TLabel::SetTransparent(bool Value)
{
    FTransparent = Value;
    if (Value)
        ControlStyle &= ~csOpaque;
    else
        ControlStyle |= csOpaque;
    Invalidate();
}

void TLabel::SetShowAccelChar(bool Value)
{
    FShowAccelChar = Value;
    AdjustBounds();
    Invalidate();
}

// ---------------------------------------------------------------------------------------------------------
// TButton

TButtonControl::TButtonControl(TComponent* AOwner) : TWinControl(AOwner)
{
    ControlStyle = csSetCaption | csDoubleClicks;
    FTabStop = true;
}

TButton::TButton(TComponent* AOwner) : TButtonControl(AOwner)
{
    FWidth = 75;
    FHeight = 25;
    FColor = clBtnFace;
}

void TButton::CreateParams(TCreateParams& P)
{
    TButtonControl::CreateParams(P);
    P.SubclassOf = L"BUTTON";
    P.WinClassName = L"TButton";
    P.Style |= FActive ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

namespace {

// The focus is on a push button of Control's form: the window says so, as a button answers a dialog.
bool FocusOnPushButton(TControl* Control)
{
    const HWND focus = GetFocus();
    TWinControl* holder = TWinControl::FindControlHolding(focus);
    return holder && GetParentForm(holder) == GetParentForm(Control) &&
           (SendMessageW(focus, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON));
}

} // namespace

void TButton::SetDefault(bool Value)
{
    FDefault = Value;
    if (!Focused())
        SetActive(Value && !FocusOnPushButton(this));
}

void TButton::SetActive(bool Value)
{
    if (Value == FActive)
        return;
    FActive = Value;
    if (HandleAllocated())
        SendMessageW(FHandle, BM_SETSTYLE, Value ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, TRUE);
}

void TButton::Click()
{
    TCustomForm* form = GetParentForm(this);
    if (!form) {
        TButtonControl::Click();
        return;
    }
    // Set before OnClick, which may still change it. A handler that refuses by raising (a validation)
    // keeps the dialog open: the button's result was never the user's answer.
    const TModalResult before = form->ModalResult();
    form->SetModalResult(ModalResult);
    TFreeWatch formWatch(form);
    try {
        TButtonControl::Click();
    } catch (...) {
        if (!formWatch.Gone())
            form->SetModalResult(before);
        throw;
    }
}

void TButton::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case CN_COMMAND:
        if (HIWORD(M.WParam) == BN_CLICKED)
            Click();
        return;
    case CM_DIALOGKEY:
        if ((M.WParam == VK_RETURN && FActive) || (M.WParam == VK_ESCAPE && Cancel)) {
            if (FEnabled && Showing()) {
                M.Result = 1;
                Click();
            }
        }
        return;
    case CM_FOCUSCHANGED:
        // WParam: the focus went to a push button; LParam: the control that has it.
        SetActive(M.LParam == LPARAM(this) || (FDefault && !M.WParam));
        return;
    case CM_DIALOGCHAR: {
        size_t amp = FText.find(L'&');
        if (amp != String::npos && amp + 1 < FText.size() &&
            towupper(FText[amp + 1]) == towupper(wchar_t(M.WParam)) && FEnabled && Showing()) {
            Click();
            M.Result = 1;
        }
        return;
    }
    default:
        TButtonControl::Dispatch(M);
        return;
    }
}

// ---------------------------------------------------------------------------------------------------------
// TCustomEdit, TEdit, TMemo

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner)
{
    ControlStyle = csClickEvents | csSetCaption | csDoubleClicks;
    FWidth = 121;
    FHeight = 21;
    FTabStop = true;
    FParentColor = false;
    FColor = clWindow;
}

void TCustomEdit::CreateParams(TCreateParams& P)
{
    TWinControl::CreateParams(P);
    P.SubclassOf = L"EDIT";
    P.WinClassName = L"TEdit";
    P.Style |= ES_AUTOHSCROLL;
    if (BorderStyleSingle)
        P.ExStyle |= WS_EX_CLIENTEDGE;
    if (FReadOnly)
        P.Style |= ES_READONLY;
    if (FPasswordChar)
        P.Style |= ES_PASSWORD;
    if (CharCase == ecUpperCase)
        P.Style |= ES_UPPERCASE;
    else if (CharCase == ecLowerCase)
        P.Style |= ES_LOWERCASE;
    P.Style |= Alignment == taCenter ? ES_CENTER : Alignment == taRightJustify ? ES_RIGHT : ES_LEFT;
}

void TCustomEdit::CreateWnd()
{
    TWinControl::CreateWnd();
    SendMessageW(FHandle, EM_LIMITTEXT, WPARAM(FMaxLength), 0);
    if (FPasswordChar)
        SendMessageW(FHandle, EM_SETPASSWORDCHAR, WPARAM(FPasswordChar), 0);
}

void TCustomEdit::SetMaxLength(int Value)
{
    FMaxLength = Value;
    if (HandleAllocated())
        SendMessageW(FHandle, EM_LIMITTEXT, WPARAM(Value), 0);
}

void TCustomEdit::SetReadOnly(bool Value)
{
    FReadOnly = Value;
    if (HandleAllocated())
        SendMessageW(FHandle, EM_SETREADONLY, Value, 0);
}

void TCustomEdit::SetPasswordChar(wchar_t Value)
{
    FPasswordChar = Value;
    if (HandleAllocated()) {
        SendMessageW(FHandle, EM_SETPASSWORDCHAR, WPARAM(Value), 0);
        InvalidateRect(FHandle, nullptr, TRUE);
    }
}

int TCustomEdit::SelStart()
{
    DWORD start = 0;
    SendMessageW(Handle(), EM_GETSEL, WPARAM(&start), 0);
    return int(start);
}

void TCustomEdit::SetSelStart(int Value)
{
    SendMessageW(Handle(), EM_SETSEL, WPARAM(Value), LPARAM(Value));
}

int TCustomEdit::SelLength()
{
    DWORD start = 0, end = 0;
    SendMessageW(Handle(), EM_GETSEL, WPARAM(&start), LPARAM(&end));
    return int(end - start);
}

void TCustomEdit::SetSelLength(int Value)
{
    int start = SelStart();
    SendMessageW(Handle(), EM_SETSEL, WPARAM(start), LPARAM(start + Value));
}

void TCustomEdit::SelectAll()
{
    SendMessageW(Handle(), EM_SETSEL, 0, -1);
}

void TCustomEdit::Change()
{
    THandlerEntry::Call(OnChange, this);
}

namespace {
// The character Ctrl+A types.
constexpr wchar_t CtrlA = 1;
} // namespace

void TCustomEdit::Dispatch(TMessage& M)
{
    if (M.Msg == WM_CHAR && M.WParam == CtrlA) {
        // Ctrl+A selects the whole text, as the system's newer edits do; this window class's own edit
        // takes the character for nothing. OnKeyPress hears it first and may take it or change it; a
        // shortcut of the form's menu on Ctrl+A never gets here.
        TFreeWatch self(this);
        wchar_t key = CtrlA;
        KeyPress(key);
        if (self.Gone() || key == 0)
            return;
        if (key == CtrlA) {
            SelectAll();
            return;
        }
        M.WParam = key;
        DefaultHandler(M);
        return;
    }
    if (M.Msg == CN_COMMAND) {
        if (HIWORD(M.WParam) == EN_CHANGE) {
            TFreeWatch self(this);
            Perform(CM_TEXTCHANGED);
            if (!self.Gone())
                Change();
        }
        return;
    }
    TWinControl::Dispatch(M);
}

TEdit::TEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

TMemo::TMemo(TComponent* AOwner) : TCustomEdit(AOwner), FLines(std::make_unique<TStringList>())
{
    FWidth = 185;
    FHeight = 89;
    FLines->OnChange = [this](TObject*) {
        if (!FSyncing)
            SetText(FLines->Text());
    };
}

TMemo::~TMemo() = default;

TStrings* TMemo::Lines()
{
    // The user edits the window's text; the list catches up whenever someone looks at it.
    FSyncing = true;
    String text = GetText();
    if (text != FLines->Text())
        FLines->SetText(text);
    FSyncing = false;
    return FLines.get();
}

void TMemo::Dispatch(TMessage& M)
{
    if (M.Msg != WM_GETDLGCODE) {
        TCustomEdit::Dispatch(M);
        return;
    }
    // The system's multi-line edit answers "all keys" whatever the key, and once asked with a message it
    // takes itself to be inside a dialog, where it hands Tab and Enter to its parent window, which is no
    // dialog and drops them. So it is asked without the message, and Tab and Enter are answered here, key by
    // key, from WantTabs and WantReturns.
    const auto* msg = reinterpret_cast<const MSG*>(M.LParam);
    M.LParam = 0;
    TCustomEdit::Dispatch(M);
    M.Result &= ~LRESULT(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    if (WantTabs)
        M.Result |= DLGC_WANTTAB;
    const bool enter = msg && msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN;
    if ((enter && (WantReturns || GetKeyState(VK_CONTROL) < 0)) || (!msg && WantReturns))
        M.Result |= DLGC_WANTALLKEYS;
}

void TMemo::KeyPress(wchar_t& Key)
{
    TCustomEdit::KeyPress(Key);
    // What the form did not take of these keys is not typed either (Ctrl+Enter types a line feed).
    if ((Key == L'\r' && !WantReturns) || (Key == L'\t' && !WantTabs))
        Key = 0;
}

void TMemo::CreateParams(TCreateParams& P)
{
    TCustomEdit::CreateParams(P);
    P.WinClassName = L"TMemo";
    P.Style &= ~ES_AUTOHSCROLL;
    P.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
    if (!WordWrap)
        P.Style |= ES_AUTOHSCROLL;
    if (WantReturns)
        P.Style |= ES_WANTRETURN;
    if (ScrollBars == ssVertical || ScrollBars == ssBoth)
        P.Style |= WS_VSCROLL;
    if (ScrollBars == ssHorizontal || ScrollBars == ssBoth)
        P.Style |= WS_HSCROLL;
}

// ---------------------------------------------------------------------------------------------------------
// TComboBox

namespace {
constexpr UINT_PTR EditSubclassId = 0x5A434245; // marks the box's subclass of its edit part
} // namespace

TComboBox::TComboBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TStringList>()), FCanvas(std::make_unique<TCanvas>())
{
    ControlStyle = csSetCaption | csDoubleClicks;
    FWidth = 145;
    FHeight = 21;
    FTabStop = true;
    FParentColor = false;
    FColor = clWindow;
    FItems->OnChange = [this](TObject*) { ItemsChanged(); };
}

TComboBox::~TComboBox()
{
    // The base class destroys the window without calling our DestroyWnd.
    UnhookEdit();
    FItems->OnChange = nullptr;
}

void TComboBox::CreateParams(TCreateParams& P)
{
    TWinControl::CreateParams(P);
    P.SubclassOf = L"COMBOBOX";
    P.WinClassName = L"TComboBox";
    P.Style |= WS_VSCROLL | CBS_AUTOHSCROLL;
    switch (FStyle) {
    case csDropDown:
        P.Style |= CBS_DROPDOWN;
        break;
    case csSimple:
        P.Style |= CBS_SIMPLE;
        break;
    case csDropDownList:
        P.Style |= CBS_DROPDOWNLIST;
        break;
    case csOwnerDrawFixed:
        P.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS;
        break;
    case csOwnerDrawVariable:
        P.Style |= CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS;
        break;
    }
    // The drop-down list's height comes from the window's height at creation.
    P.Height = FHeight + DropDownCount * ItemHeight + 4;
}

void TComboBox::CreateWnd()
{
    TWinControl::CreateWnd();
    ItemsChanged();
    if (FSavedIndex >= 0)
        SendMessageW(FHandle, CB_SETCURSEL, WPARAM(FSavedIndex), 0);
    // The system's combo box takes no text at creation: an editable box gets back the text it had before
    // its window was made or remade, item or not.
    if (Editable() && TWinControl::GetText() != FText)
        SetWindowTextW(FHandle, FText.c_str());
    COMBOBOXINFO info{};
    info.cbSize = sizeof(info);
    if (Editable() && GetComboBoxInfo(FHandle, &info) && info.hwndItem && info.hwndItem != FHandle) {
        FEditHandle = info.hwndItem;
        SetWindowSubclass(FEditHandle, EditSubclassProc, EditSubclassId, DWORD_PTR(this));
    }
}

void TComboBox::DestroyWnd()
{
    FSavedIndex = HandleAllocated() ? int(SendMessageW(FHandle, CB_GETCURSEL, 0, 0)) : FSavedIndex;
    UnhookEdit();
    TWinControl::DestroyWnd();
}

void TComboBox::UnhookEdit()
{
    if (FEditHandle && IsWindow(FEditHandle))
        RemoveWindowSubclass(FEditHandle, EditSubclassProc, EditSubclassId);
    FEditHandle = nullptr;
}

LRESULT CALLBACK TComboBox::EditSubclassProc(HWND Wnd, UINT Msg, WPARAM WParam, LPARAM LParam, UINT_PTR,
                                             DWORD_PTR Data)
{
    auto* self = reinterpret_cast<TComboBox*>(Data);
    TMessage m{Msg, WParam, LParam, 0};
    // The edit part's handlers are the box's: they pass the one entry, which names the box to OnException
    // only while it lives. Exceptions must never unwind through the system's callers.
    TFreeWatch box(self);
    THandlerEntry::Run({self}, [&] {
        if (self->EditMouse(m))
            self->EditWndProc(m);
    });
    // The edit part went with a window the system destroyed without us: the records go with it.
    if (Msg == WM_NCDESTROY) {
        RemoveWindowSubclass(Wnd, EditSubclassProc, EditSubclassId);
        if (!box.Gone())
            self->FEditHandle = nullptr;
    }
    return m.Result;
}

// The text part of an editable box is the box to the user: a press or release there fires the box's mouse
// events, at the box's own coordinates, and a right click opens the box's own pop-up menu (when it has
// none, the edit's standard menu).
bool TComboBox::EditMouse(TMessage& M)
{
    const HWND edit = FEditHandle;
    TFreeWatch self(this);
    TMouseButton button = mbLeft;
    TShiftState doubled = 0;
    bool down = true;
    switch (M.Msg) {
    case WM_LBUTTONDBLCLK:
        doubled = ssDouble;
        [[fallthrough]];
    case WM_LBUTTONDOWN:
        break;
    case WM_RBUTTONDBLCLK:
        doubled = ssDouble;
        [[fallthrough]];
    case WM_RBUTTONDOWN:
        button = mbRight;
        break;
    case WM_LBUTTONUP:
        down = false;
        break;
    case WM_RBUTTONUP:
        button = mbRight;
        down = false;
        break;
    case WM_CONTEXTMENU: {
        if (!PopupMenu() && !OnContextPopup)
            return true;
        M.Result = Perform(WM_CONTEXTMENU, WPARAM(FHandle), M.LParam);
        return false;
    }
    default:
        return true;
    }
    POINT p{GET_X_LPARAM(M.LParam), GET_Y_LPARAM(M.LParam)};
    MapWindowPoints(edit, FHandle, &p, 1);
    const TShiftState shift = KeysToShiftState(M.WParam) | doubled;
    if (down)
        MouseDown(button, shift, p.x, p.y);
    else
        MouseUp(button, shift, p.x, p.y);
    return !self.Gone() && FEditHandle == edit;
}

void TComboBox::EditWndProc(TMessage& M)
{
    if (EditKey(M))
        DefaultEditHandler(M);
}

void TComboBox::DefaultEditHandler(TMessage& M)
{
    // The edit part's own code notifies the box, whose handlers may free it (see TSystemCall).
    TSystemCall call(FEditHandle);
    M.Result = DefSubclassProc(FEditHandle, M.Msg, M.WParam, M.LParam);
}

bool TComboBox::EditKey(TMessage& M)
{
    const HWND edit = FEditHandle;
    TFreeWatch self(this);
    switch (M.Msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
        // The box's keys, its form's first when it previews them.
        WORD key = WORD(M.WParam);
        if (M.Msg == WM_KEYDOWN || M.Msg == WM_SYSKEYDOWN)
            DoKeyDown(key, KeyDataToShiftState(M.LParam));
        else
            DoKeyUp(key, KeyDataToShiftState(M.LParam));
        M.WParam = key;
        break;
    }
    case WM_CHAR: {
        wchar_t ch = wchar_t(M.WParam);
        DoKeyPress(ch);
        M.WParam = ch;
        // Ctrl+A selects the whole text of the edit part, as in an edit of the form.
        if (ch == CtrlA && !self.Gone() && FEditHandle == edit) {
            SendMessageW(edit, EM_SETSEL, 0, -1);
            return false;
        }
        break;
    }
    default:
        return true;
    }
    // A handler that freed the box, or remade its window, took the edit part this key was meant for. The
    // window itself may live on a while, parked (see TSystemCall): the box's own record answers.
    return !self.Gone() && FEditHandle == edit && M.WParam != 0;
}

void TComboBox::ItemsChanged()
{
    if (!HandleAllocated())
        return;
    FFilling = true;
    String text = GetText();
    int index = int(SendMessageW(FHandle, CB_GETCURSEL, 0, 0));
    SendMessageW(FHandle, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < FItems->Count(); ++i)
        SendMessageW(FHandle, CB_ADDSTRING, 0, LPARAM(FItems->Get(i).c_str()));
    if (index >= 0 && index < FItems->Count())
        SendMessageW(FHandle, CB_SETCURSEL, WPARAM(index), 0);
    else if (FStyle == csDropDown || FStyle == csSimple)
        SetWindowTextW(FHandle, text.c_str());
    FFilling = false;
}

int TComboBox::ItemIndex()
{
    if (!HandleAllocated())
        return FSavedIndex;
    return int(SendMessageW(FHandle, CB_GETCURSEL, 0, 0));
}

void TComboBox::SetItemIndex(int Value)
{
    if (Value < -1 || Value >= FItems->Count())
        Value = -1;
    FSavedIndex = Value;
    if (HandleAllocated())
        SendMessageW(FHandle, CB_SETCURSEL, WPARAM(Value), 0);
    else // as the window would, the choice shows its item's text, or none
        FText = Value >= 0 ? FItems->Get(Value) : String();
}

void TComboBox::SetTextBuf(const String& Value)
{
    // Before the window exists, a text other than the chosen item's ends the choice, as typing it would.
    if (!FHandle && Editable() && FSavedIndex >= 0 &&
        (FSavedIndex >= FItems->Count() || FItems->Get(FSavedIndex) != Value))
        FSavedIndex = -1;
    TWinControl::SetTextBuf(Value);
}

void TComboBox::SetStyle(TComboBoxStyle Value)
{
    if (Value == FStyle)
        return;
    FStyle = Value;
    RecreateWnd();
}

bool TComboBox::DroppedDown()
{
    return HandleAllocated() && SendMessageW(FHandle, CB_GETDROPPEDSTATE, 0, 0);
}

void TComboBox::SetDroppedDown(bool Value)
{
    SendMessageW(Handle(), CB_SHOWDROPDOWN, Value, 0);
}

String TComboBox::GetText() const
{
    if (!FHandle) {
        if (FSavedIndex >= 0 && FSavedIndex < FItems->Count())
            return FItems->Get(FSavedIndex);
        return FText;
    }
    return TWinControl::GetText();
}

void TComboBox::Change()
{
    THandlerEntry::Call(OnChange, this);
}

void TComboBox::Select()
{
    if (OnSelect)
        THandlerEntry::Call(OnSelect, this);
    else
        Change();
}

void TComboBox::Dispatch(TMessage& M)
{
    switch (M.Msg) {
    case CN_COMMAND:
        if (FFilling)
            return;
        switch (HIWORD(M.WParam)) {
        case CBN_SELCHANGE: {
            FSavedIndex = int(SendMessageW(FHandle, CB_GETCURSEL, 0, 0));
            TFreeWatch self(this);
            Click();
            if (!self.Gone())
                Select();
            break;
        }
        case CBN_EDITCHANGE:
            Change();
            break;
        case CBN_SETFOCUS:
            // The focus is in the combo box's own edit window, which no control of ours stands for.
            if (TCustomForm* form = GetParentForm(this))
                form->FocusChanged(this);
            break;
        case CBN_DROPDOWN:
            THandlerEntry::Call(OnDropDown, this);
            break;
        case CBN_CLOSEUP:
            THandlerEntry::Call(OnCloseUp, this);
            break;
        default:
            break;
        }
        return;
    case CN_MEASUREITEM: {
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(M.LParam);
        int h = ItemHeight;
        // Asked from inside the system's own code: the entry tells an exception; the answer is the system's.
        if (FStyle == csOwnerDrawVariable)
            THandlerEntry::Fire({this, GetParentForm(this)}, OnMeasureItem, this, int(mis->itemID), h);
        mis->itemHeight = UINT(h);
        M.Result = 1;
        return;
    }
    case CN_DRAWITEM: {
        auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(M.LParam);
        FCanvas->SetHandle(dis->hDC);
        FCanvas->Font()->Assign(Font());
        TOwnerDrawState state = TOwnerDrawState(dis->itemState);
        FCanvas->Brush()->SetColor((state & odSelected) ? clHighlight : FColor);
        if (OnDrawItem && int(dis->itemID) >= 0) {
            // The canvas lends the system's context only for the call; the box may go with it.
            TFreeWatch self(this);
            THandlerEntry::Fire({this, GetParentForm(this)}, OnDrawItem, this, int(dis->itemID),
                                TRect(dis->rcItem), state);
            if (self.Gone())
                return;
        } else {
            FCanvas->FillRect(TRect(dis->rcItem));
            if (int(dis->itemID) >= 0 && int(dis->itemID) < FItems->Count()) {
                FCanvas->Font()->SetColor((state & odSelected) ? clHighlightText : Font()->Color());
                FCanvas->TextOut(dis->rcItem.left + 2, dis->rcItem.top, FItems->Get(int(dis->itemID)));
            }
        }
        FCanvas->SetHandle(nullptr);
        M.Result = 1;
        return;
    }
    default:
        TWinControl::Dispatch(M);
        return;
    }
}
