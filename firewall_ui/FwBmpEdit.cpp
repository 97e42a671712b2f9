// The bitmap-framed one-line edit of the dialog host and the bevel fitting both framed edits draw with.

#include "firewall_ui/FwBmpEdit.h"

#include <algorithm>

#include "framework/Forms.h"
#include "framework/Messages.h"
#include "styled_controls/RzEdit.h"

namespace {

// Keeps the framework's HDC out of reach of StretchBlt's own mode only for the time of one fit.
struct TStretchMode {
    HDC DC;
    int Old;
    TStretchMode(HDC ADC, int Mode) : DC(ADC), Old(SetStretchBltMode(ADC, Mode)) {}
    ~TStretchMode() { SetStretchBltMode(DC, Old); }
};

} // namespace

void DrawBevelBitmap(TCanvas* Canvas, TBitmap* Bitmap, const TRect& Rect)
{
    const int bw = Bitmap->Width(), bh = Bitmap->Height();
    const int W = Rect.Width(), H = Rect.Height();
    if (bw <= 0 || bh <= 0 || W <= 0 || H <= 0)
        return;
    HDC src = Bitmap->Canvas()->Handle();
    if (W == bw && H == bh) {
        BitBlt(Canvas->Handle(), Rect.left, Rect.top, W, H, src, 0, 0, SRCCOPY);
        return;
    }
    TBitmap work(W, H, pf32bit);
    HDC dst = work.Canvas()->Handle();
    TStretchMode mode(dst, COLORONCOLOR);
    const int minW = std::min(W, bw), minH = std::min(H, bh);
    const int c = std::max(1, minW >= 20 ? 10 : minW / 2);
    const int e = std::max(1, minH >= 12 ? 6 : minH / 2);
    auto copy = [&](int X, int Y, int CX, int CY, int SX, int SY) {
        BitBlt(dst, X, Y, CX, CY, src, SX, SY, SRCCOPY);
    };
    auto stretch = [&](int X, int Y, int CX, int CY, int SX, int SY, int SCX, int SCY) {
        if (CX > 0 && CY > 0 && SCX > 0 && SCY > 0)
            StretchBlt(dst, X, Y, CX, CY, src, SX, SY, SCX, SCY, SRCCOPY);
    };
    if (H == bh) {
        copy(0, 0, c, H, 0, 0);
        copy(W - c, 0, c, H, bw - c, 0);
    } else {
        const int h = minH / 2;
        copy(0, 0, c, h, 0, 0);
        copy(0, H - h, c, h, 0, bh - h);
        copy(W - c, 0, c, h, bw - c, 0);
        copy(W - c, H - h, c, h, bw - c, bh - h);
        stretch(0, e, c, H - 2 * e, 0, e, c, bh - 2 * e);
        stretch(W - c, e, c, H - 2 * e, bw - c, e, c, bh - 2 * e);
    }
    // Top and bottom edges repeat one source column, so a bevel's gradient along its length stays flat.
    stretch(c, 0, W - 2 * c, e, c, 0, 1, e);
    stretch(c, H - e, W - 2 * c, e, c, bh - e, 1, e);
    stretch(c, e, W - 2 * c, H - 2 * e, c, e, bw - 2 * c, bh - 2 * e);
    BitBlt(Canvas->Handle(), Rect.left, Rect.top, W, H, dst, 0, 0, SRCCOPY);
}

bool IsInnerActive(const TControl* Owner, const TWinControl* Inner)
{
    if (!Inner)
        return false;
    if (TCustomForm* form = GetParentForm(const_cast<TControl*>(Owner)))
        return form->ActiveControl() == Inner;
    return const_cast<TWinControl*>(Inner)->Focused();
}

TFwBevelFrame::TFwBevelFrame(TComponent* AOwner)
    : TCustomControl(AOwner), FBmpBevel(std::make_unique<TBitmap>()),
      FBmpBevelFocused(std::make_unique<TBitmap>())
{
    ControlStyle = csOpaque;
    DoubleBuffered = true;
    SetTabStop(false);
    FBmpBevel->OnChange = [this](TObject*) { Invalidate(); };
    FBmpBevelFocused->OnChange = [this](TObject*) { Invalidate(); };
}

void TFwBevelFrame::SetUnFocusMargin(int Value)
{
    if (FUnFocusMargin != Value) {
        FUnFocusMargin = Value;
        Invalidate();
    }
}

void TFwBevelFrame::SetBmpBevel(TGraphic* Value)
{
    FBmpBevel->Assign(Value);
}

void TFwBevelFrame::SetBmpBevelFocused(TGraphic* Value)
{
    FBmpBevelFocused->Assign(Value);
}

void TFwBevelFrame::AssignBevel(bool Focused, TGraphic* Picture)
{
    (Focused ? FBmpBevelFocused : FBmpBevel)->Assign(Picture);
    Invalidate();
}

void TFwBevelFrame::Resize()
{
    TCustomControl::Resize();
    AdjustInnerBounds();
}

void TFwBevelFrame::Paint()
{
    Canvas()->Brush()->SetColor(Color());
    Canvas()->Brush()->SetStyle(bsSolid);
    Canvas()->FillRect(ClientRect());
    PaintBevel();
}

void TFwBevelFrame::PaintBevel()
{
    TRect r = ClientRect();
    const bool designing = ComponentState() & csDesigning;
    if (!designing && IsActive() && !FBmpBevelFocused->Empty()) {
        DrawBevelBitmap(Canvas(), FBmpBevelFocused.get(), r);
        return;
    }
    if (FBmpBevel->Empty())
        return;
    InflateRect(&r, -FUnFocusMargin, -FUnFocusMargin);
    DrawBevelBitmap(Canvas(), FBmpBevel.get(), r);
}

void TFwBevelFrame::DoExit()
{
    TCustomControl::DoExit();
    Invalidate();
}

TFwBmpEdit::TFwBmpEdit(TComponent* AOwner) : TFwBevelFrame(AOwner)
{
    SetParentColor(true);
    SetBounds(0, 0, 121, 37);

    // Owned by this control, not by its owner: the destructor frees it.
    FEdit = new TRzEdit(nullptr);
    FEdit->SetParent(this);
    FEdit->SetColor(clWhite);
    FEdit->SetFont(Font());
    FEdit->OnKeyPress = [this](TObject* S, wchar_t& K) { EditKeyPress(S, K); };
    AdjustInnerBounds();
    FOldWindowProcEdit = FEdit->WindowProc;
    FEdit->WindowProc = [this](TMessage& M) { EditWndProc(M); };
}

TFwBmpEdit::~TFwBmpEdit()
{
    if (FEdit) {
        FEdit->WindowProc = FOldWindowProcEdit;
        delete FEdit;
    }
}

void TFwBmpEdit::CreateWnd()
{
    TFwBevelFrame::CreateWnd();
    FEdit->SetFrameVisible(true);
    FEdit->SetFrameSides(0);
    FEdit->SetFrameStyle(fsNone);
    FEdit->SetFramingPreference(fpCustomFraming);
}

bool TFwBmpEdit::IsActive() const
{
    return IsInnerActive(this, FEdit);
}

void TFwBmpEdit::AdjustInnerBounds()
{
    if (!FEdit)
        return; // sized before the inner edit exists
    FEdit->SetBounds(9, (Height() - FEdit->Height()) / 2, Width() - 18, FEdit->Height());
}

void TFwBmpEdit::EditKeyPress(TObject*, wchar_t& Key)
{
    // Control characters (Backspace, Ctrl+C/V/X/A) are editing, not text: a digits-only field must still
    // let the user correct a typo.
    if (!FOnlyDigits || Key < L' ')
        return;
    if (Key < L'0' || Key > L'9') {
        Key = 0;
        return;
    }
    if (FMaxValue <= 0)
        return;
    // The text as it would read with the digit typed over the selection: a number past the limit (a port
    // above 65535) is refused here rather than stored and refused later.
    const String text = FEdit->Text();
    const int start = FEdit->SelStart(), length = FEdit->SelLength();
    const String next = text.substr(0, size_t(start)) + Key + text.substr(size_t(start + length));
    long long v = 0;
    for (wchar_t ch : next)
        if (ch >= L'0' && ch <= L'9' && (v = v * 10 + (ch - L'0')) > FMaxValue)
            break;
    if (v > FMaxValue) {
        Key = 0;
        MessageBeep(MB_OK);
    }
}

void TFwBmpEdit::EditWndProc(TMessage& Message)
{
    FOldWindowProcEdit(Message);
    // The bevel follows the focus of the text inside, which the frame itself never receives.
    if (Message.Msg == WM_SETFOCUS || Message.Msg == WM_KILLFOCUS)
        Invalidate();
    if (Message.Msg == WM_NCLBUTTONDOWN && !FEdit->Focused()) {
        try {
            FEdit->SetFocus();
        } catch (const Exception&) {
            // A hidden or disabled field cannot take the focus; the click then only does what the edit does.
        }
    }
}

void TFwBmpEdit::DoEnter()
{
    TFwBevelFrame::DoEnter();
    if (!FEdit->Focused()) {
        try {
            FEdit->SetFocus();
        } catch (const Exception&) {
            // As above: a field that cannot be focused keeps the focus where the system left it.
        }
    }
    Invalidate();
}

void TFwBmpEdit::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case CM_FONTCHANGED:
        TFwBevelFrame::Dispatch(Message);
        if (!(ComponentState() & csLoading))
            FEdit->SetFont(Font());
        AdjustInnerBounds();
        return;
    case WM_LBUTTONDOWN:
        TFwBevelFrame::Dispatch(Message);
        if (!IsActive() && FEdit->CanFocus())
            FEdit->SetFocus();
        return;
    case WM_SIZE:
        TFwBevelFrame::Dispatch(Message);
        AdjustInnerBounds();
        return;
    default:
        TFwBevelFrame::Dispatch(Message);
    }
}
