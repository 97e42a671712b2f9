// The bitmap-framed IPv4 address edit: four octet edits on a panel and the keys that cross between them.

#include "firewall_ui/FwBmpEditIP.h"

#include "firewall_ui/FwBmpEdit.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Messages.h"
#include "framework/StdCtrls.h"
#include "styled_controls/RzEdit.h"

namespace {

constexpr int OctetWidth = 28;
constexpr int DotTop = 3;
constexpr int OctetMax = 255;

// A focus change that the system refuses (hidden or disabled window) leaves the focus where it was.
void TryFocus(TWinControl* Control)
{
    try {
        if (Control->CanFocus())
            Control->SetFocus();
    } catch (const Exception&) {
    }
}

} // namespace

TFwBmpEditIP::TFwBmpEditIP(TComponent* AOwner) : TFwBevelFrame(AOwner)
{
    SetColor(clWhite);
    SetBounds(0, 0, 140, 37);
    BuildOctets();
}

TFwBmpEditIP::~TFwBmpEditIP()
{
    for (size_t i = 0; i < FEditIP.size(); ++i) {
        FEditIP[i]->WindowProc = FOldWindowProcEdit[i];
        delete FEditIP[i];
    }
    for (TLabel* lb : FLb)
        delete lb;
}

void TFwBmpEditIP::BuildOctets()
{
    FPanelIP = new TPanel(this);
    FPanelIP->SetParent(this);
    FPanelIP->SetBounds(0, 0, 125, 21);
    FPanelIP->SetParentColor(false);
    FPanelIP->SetColor(clWhite);
    FPanelIP->SetBevelInner(bvNone);
    FPanelIP->SetBevelOuter(bvNone);
    FPanelIP->SetBorderWidth(0);
    FPanelIP->DoubleBuffered = true;
    FPanelIP->SetTabStop(false);
    int left = 0;
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            auto* lb = FLb[size_t(i - 1)] = new TLabel(nullptr);
            lb->SetParent(FPanelIP);
            lb->SetTransparent(true);
            lb->SetAutoSize(true);
            lb->SetCaption(L".");
            lb->SetFont(Font());
            lb->SetBounds(left, DotTop, lb->Width(), lb->Height());
            lb->OnMouseDown = [this](TObject*, TMouseButton, TShiftState, int, int) {
                if (!IsActive())
                    FocusFirst();
            };
            left += lb->Width();
        }
        auto* e = FEditIP[size_t(i)] = new TRzNumericEdit(nullptr);
        e->SetParent(FPanelIP);
        e->SetFont(Font());
        e->SetBounds(left, 0, OctetWidth, e->Height());
        e->SetColor(clWhite);
        e->SetAlignment(taCenter);
        e->SetText(L"");
        e->SetAllowBlank(true);
        // No range of the numeric edit: it would turn "300" into "255" when the octet is left, and the
        // dialog would store an address the user never typed. The typed text stays; the dialog refuses it
        // with a reason.
        e->SetCheckRange(false);
        e->SetMaxLength(3);
        e->OnKeyDown = [this](TObject* S, WORD& K, TShiftState Sh) { OctetKeyDown(S, K, Sh); };
        e->OnKeyPress = [this](TObject* S, wchar_t& K) { OctetKeyPress(S, K); };
        e->OnChange = [](TObject*) {};
        FOldWindowProcEdit[size_t(i)] = e->WindowProc;
        e->WindowProc = [this, e, i](TMessage& M) {
            FOldWindowProcEdit[size_t(i)](M);
            // Three digits need the whole narrow field: the system's font margins would cut the last one.
            if (M.Msg == WM_SETFONT && e->HandleAllocated())
                SendMessageW(e->Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELONG(1, 1));
            if (M.Msg == WM_SETFOCUS || M.Msg == WM_KILLFOCUS)
                Invalidate();
            if (M.Msg == WM_NCLBUTTONDOWN && !e->Focused())
                TryFocus(e);
        };
        left += OctetWidth;
    }
    AdjustInnerBounds();
}

bool TFwBmpEditIP::IsActive() const
{
    for (TRzNumericEdit* e : FEditIP)
        if (IsInnerActive(this, e))
            return true;
    return false;
}

void TFwBmpEditIP::AdjustInnerBounds()
{
    if (!FPanelIP || !FEditIP[3])
        return; // sized before the octets exist
    const int h = FEditIP[0]->Height();
    const int w = FEditIP[3]->Left() + FEditIP[3]->Width();
    FPanelIP->SetBounds((Width() - w) / 2, (Height() - h) / 2, w, h);
}

void TFwBmpEditIP::Loaded()
{
    TFwBevelFrame::Loaded();
    for (TLabel* lb : FLb)
        lb->SetTop(DotTop);
}

void TFwBmpEditIP::CreateWnd()
{
    TFwBevelFrame::CreateWnd();
    for (TRzNumericEdit* e : FEditIP) {
        e->SetFrameVisible(true);
        e->SetFrameSides(0);
        e->SetFrameStyle(fsNone);
        e->SetFramingPreference(fpCustomFraming);
    }
}

void TFwBmpEditIP::Paint()
{
    TFwBevelFrame::Paint();
    FirstPaint = false;
    for (TRzNumericEdit* e : FEditIP)
        e->Invalidate();
}

void TFwBmpEditIP::FocusFirst()
{
    if (FEditIP[0]->HandleAllocated() && IsWindowVisible(FEditIP[0]->Handle()))
        TryFocus(FEditIP[0]);
}

void TFwBmpEditIP::DoEnter()
{
    TFwBevelFrame::DoEnter();
    if (!IsActive())
        FocusFirst();
    Invalidate();
}

void TFwBmpEditIP::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case CM_FONTCHANGED:
        TFwBevelFrame::Dispatch(Message);
        if (!(ComponentState() & csLoading)) {
            for (TRzNumericEdit* e : FEditIP)
                e->SetFont(Font());
            for (TLabel* lb : FLb)
                lb->SetFont(Font());
        }
        return;
    case WM_LBUTTONDOWN:
        TFwBevelFrame::Dispatch(Message);
        if (!IsActive())
            FocusFirst();
        return;
    case WM_SIZE:
        TFwBevelFrame::Dispatch(Message);
        AdjustInnerBounds();
        return;
    default:
        TFwBevelFrame::Dispatch(Message);
    }
}

int TFwBmpEditIP::OctetIndex(TObject* Sender) const
{
    for (size_t i = 0; i < FEditIP.size(); ++i)
        if (FEditIP[i] == Sender)
            return int(i);
    return -1;
}

void TFwBmpEditIP::FocusOctet(int Index, bool CaretAtEnd)
{
    TRzNumericEdit* e = FEditIP.at(size_t(Index));
    TryFocus(e);
    if (e->HandleAllocated()) {
        e->SetSelStart(CaretAtEnd ? int(e->Text().size()) : 0);
        e->SetSelLength(0);
    }
}

void TFwBmpEditIP::OctetKeyDown(TObject* Sender, WORD& Key, TShiftState Shift)
{
    const int i = OctetIndex(Sender);
    if (i < 0)
        return;
    TRzNumericEdit* e = FEditIP[size_t(i)];
    const int caret = e->SelStart();
    const int length = int(e->Text().size());
    if (Key == VK_LEFT && caret == 0 && e->SelLength() == 0 && i > 0) {
        FocusOctet(i - 1, true);
        Key = 0;
    } else if (Key == VK_RIGHT && caret >= length && i < 3) {
        FocusOctet(i + 1, false);
        Key = 0;
    } else if (Key == VK_BACK && caret == 0 && e->SelLength() == 0 && i > 0) {
        FocusOctet(i - 1, true);
        TRzNumericEdit* prev = FEditIP[size_t(i - 1)];
        const int prevLength = int(prev->Text().size());
        if (prevLength > 0 && prev->HandleAllocated()) {
            prev->SetSelStart(prevLength - 1);
            prev->SetSelLength(1);
            prev->Perform(EM_REPLACESEL, TRUE, LPARAM(L""));
        }
    }
}

void TFwBmpEditIP::OctetKeyPress(TObject* Sender, wchar_t& Key)
{
    const int i = OctetIndex(Sender);
    if (i < 0 || Key < L' ')
        return; // Backspace and the other editing keys work as in any edit
    // An octet is a number: signs and brackets the numeric edit would take have no place.
    if (Key < L'0' || Key > L'9') {
        Key = 0;
        return;
    }
    TRzNumericEdit* e = FEditIP[size_t(i)];
    const String text = e->Text();
    const int start = e->SelStart(), selLength = e->SelLength();
    if (text.size() < 2 || selLength > 1)
        return;
    const String t = text.substr(0, size_t(start)) + Key + text.substr(size_t(start + selLength));
    int v = 0;
    if (!TryStrToInt(t, v))
        v = 0;
    // A full octet moves on to the next one; one out of range ("300") keeps the caret where the user can
    // correct it. Its text stays as typed: the dialog says why it refuses it.
    const bool atEnd = start + selLength >= int(text.size());
    if (atEnd && t.size() == 3 && i < 3 && v >= 0 && v <= OctetMax)
        FocusOctet(i + 1, false);
}
