// The speed button. Stands on the windowless control of Controls.h; its look properties are published
// once through TypInfo so that code knowing only their names can read them.

#include "framework/Buttons.h"

#include "framework/TypInfo.h"

namespace {

void PublishSpeedButton()
{
    // The initialiser of a function-local static runs once, at the first button constructed; later
    // constructions skip the registration.
    static const bool done = [] {
        using B = TSpeedButton;
        RegisterObjectProperty<B>(L"Glyph", [](B* b) -> TObject* { return b->Glyph(); });
        RegisterOrdProperty<B>(
            L"NumGlyphs", tkInteger, [](B* b) { return int64_t(b->NumGlyphs()); },
            [](B* b, int64_t v) { b->SetNumGlyphs(int(v)); });
        RegisterOrdProperty<B>(
            L"Layout", tkEnumeration, [](B* b) { return int64_t(b->Layout()); },
            [](B* b, int64_t v) { b->SetLayout(B::TButtonLayout(v)); },
            {L"blGlyphLeft", L"blGlyphRight", L"blGlyphTop", L"blGlyphBottom"});
        RegisterOrdProperty<B>(
            L"Margin", tkInteger, [](B* b) { return int64_t(b->Margin()); },
            [](B* b, int64_t v) { b->SetMargin(int(v)); });
        RegisterOrdProperty<B>(
            L"Spacing", tkInteger, [](B* b) { return int64_t(b->Spacing()); },
            [](B* b, int64_t v) { b->SetSpacing(int(v)); });
        // Booleans are published as enumerations: the value 0 or 1 indexes the names, and the
        // setter takes any nonzero value as true.
        RegisterOrdProperty<B>(
            L"Flat", tkEnumeration, [](B* b) { return int64_t(b->Flat()); },
            [](B* b, int64_t v) { b->SetFlat(v != 0); }, {L"False", L"True"});
        RegisterOrdProperty<B>(
            L"Down", tkEnumeration, [](B* b) { return int64_t(b->Down()); },
            [](B* b, int64_t v) { b->SetDown(v != 0); }, {L"False", L"True"});
        return true;
    }();
    (void)done;
}

} // namespace

TSpeedButton::TSpeedButton(TComponent* AOwner) : TGraphicControl(AOwner), FGlyph(std::make_unique<TBitmap>())
{
    PublishSpeedButton();
    // Capture keeps mouse moves and the release coming after the pointer leaves a pressed button;
    // MouseMove and MouseUp rely on that.
    ControlStyle = csCaptureMouse | csDoubleClicks;
    FWidth = 23;
    FHeight = 22;
    FParentColor = false;
    FColor = clBtnFace;
}

TSpeedButton::~TSpeedButton() = default;

void TSpeedButton::SetNumGlyphs(int Value)
{
    // Clamped to 1..4 (0 becomes 1, 9 becomes 4), because Paint divides the glyph's width by it.
    Value = Value < 1 ? 1 : Value > 4 ? 4 : Value;
    if (Value != FNumGlyphs) {
        FNumGlyphs = Value;
        Invalidate();
    }
}

void TSpeedButton::SetLayout(TButtonLayout Value)
{
    if (Value != FLayout) {
        FLayout = Value;
        Invalidate();
    }
}

void TSpeedButton::SetMargin(int Value)
{
    // -1 makes Paint centre the glyph; anything lower is ignored and the old margin stays.
    if (Value != FMargin && Value >= -1) {
        FMargin = Value;
        Invalidate();
    }
}

void TSpeedButton::SetSpacing(int Value)
{
    if (Value != FSpacing) {
        FSpacing = Value;
        Invalidate();
    }
}

void TSpeedButton::SetFlat(bool Value)
{
    if (Value != FFlat) {
        FFlat = Value;
        Invalidate();
    }
}

void TSpeedButton::SetGroupIndex(int Value)
{
    if (Value != FGroupIndex) {
        FGroupIndex = Value;
        // A button that is already down lifts the others of the group it joins; one that is up
        // changes nothing there.
        UpdateExclusive();
    }
}

void TSpeedButton::SetDown(bool Value)
{
    // Only a grouped button stays down; the last one of a group stays down unless AllowAllUp.
    if (FGroupIndex == 0)
        Value = false;
    if (Value == FDown || (FDown && !Value && !FAllowAllUp))
        return;
    FDown = Value;
    if (Value) {
        // Coming from bsDown needs no repaint, since Paint draws bsDown and bsExclusive alike.
        if (FState == bsUp)
            Invalidate();
        FState = bsExclusive;
    } else {
        FState = bsUp;
        Invalidate();
    }
    // Runs after FDown is set, as UpdateExclusive does nothing for a button that is up.
    if (Value)
        UpdateExclusive();
}

// Lifts the other buttons of the group on the same parent.
void TSpeedButton::UpdateExclusive()
{
    if (FGroupIndex == 0 || !FParent || !FDown)
        return;
    for (int i = 0; i < FParent->ControlCount(); ++i) {
        auto* b = dynamic_cast<TSpeedButton*>(FParent->Controls(i));
        if (b && b != this && b->FGroupIndex == FGroupIndex && b->FDown) {
            // Written directly, because SetDown(false) would refuse to lift a down button without
            // AllowAllUp.
            b->FDown = false;
            b->FState = bsUp;
            b->Invalidate();
        }
    }
}

void TSpeedButton::Click()
{
    TGraphicControl::Click();
}

void TSpeedButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    // OnMouseDown, OnMouseMove, OnMouseUp and OnMouseEnter may free the button.
    TFreeWatch self(this);
    TGraphicControl::MouseDown(Button, Shift, X, Y);
    // Gone() is tested first, so no member is read once a handler has freed the button.
    if (self.Gone() || Button != mbLeft || !FEnabled)
        return;
    // A button already down keeps its look, but the drag still starts so that the release can
    // toggle it.
    if (!FDown) {
        FState = bsDown;
        Invalidate();
    }
    FDragging = true;
}

void TSpeedButton::MouseMove(TShiftState Shift, int X, int Y)
{
    TFreeWatch self(this);
    TGraphicControl::MouseMove(Shift, X, Y);
    if (self.Gone() || !FDragging)
        return;
    // Dragged off the button it shows up again, dragged back it shows down.
    const bool inside = X >= 0 && X < FWidth && Y >= 0 && Y < FHeight;
    // Off the button a grouped one that was down returns to bsExclusive, not bsUp. The right and
    // bottom edges are outside: at width 23, X = 22 is inside and 23 is not.
    const TButtonState s = inside ? bsDown : FDown ? bsExclusive : bsUp;
    if (s != FState) {
        FState = s;
        Invalidate();
    }
}

void TSpeedButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
    TFreeWatch self(this);
    TGraphicControl::MouseUp(Button, Shift, X, Y);
    if (self.Gone() || Button != mbLeft || !FDragging)
        return;
    FDragging = false;
    const bool inside = X >= 0 && X < FWidth && Y >= 0 && Y < FHeight;
    if (FGroupIndex == 0) {
        FState = bsUp;
        Invalidate();
    } else if (inside) {
        SetDown(!FDown);
        // SetDown may return early and leave the bsDown of the press in place, as for the group's
        // last down button without AllowAllUp; the state is therefore taken again from FDown.
        FState = FDown ? bsExclusive : bsUp;
        Invalidate();
    } else {
        FState = FDown ? bsExclusive : bsUp;
        Invalidate();
    }
    // Click comes last: its handler sees the finished state, and no member is touched afterwards
    // should it free the button.
    if (inside)
        Click();
}

void TSpeedButton::CMMouseEnter(TMessage& Message)
{
    TFreeWatch self(this);
    TGraphicControl::CMMouseEnter(Message);
    // Hovering changes the look of an enabled button only, through the raised edge of the flat
    // style.
    if (!self.Gone() && FEnabled)
        Invalidate();
}

void TSpeedButton::CMMouseLeave(TMessage& Message)
{
    TFreeWatch self(this);
    TGraphicControl::CMMouseLeave(Message);
    if (!self.Gone() && FEnabled)
        Invalidate();
}

void TSpeedButton::CMEnabledChanged(TMessage& Message)
{
    // FDown survives disabling, so a grouped button that was down is bsExclusive again when
    // enabled. The state is set before the inherited handler runs, so whatever that triggers finds
    // it current.
    FState = !FEnabled ? bsDisabled : FDown ? bsExclusive : bsUp;
    TGraphicControl::CMEnabledChanged(Message);
}

void TSpeedButton::Paint()
{
    TCanvas* c = Canvas();
    RECT r{0, 0, FWidth, FHeight};
    HDC dc = c->Handle();
    const bool down = FState == bsDown || FState == bsExclusive;
    if (FFlat) {
        FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
        if (down)
            DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT);
        else if (FMouseInControl && FEnabled)
            DrawEdge(dc, &r, BDR_RAISEDINNER, BF_RECT);
    } else {
        DrawFrameControl(dc, &r, DFC_BUTTON, DFCS_BUTTONPUSH | (down ? DFCS_PUSHED : 0));
    }
    // Pressed content moves one pixel right and down.
    const int p = down ? 1 : 0;
    int x = p, textLeft = 0;
    if (!FGlyph->Empty() && FGlyph->Width() > 0) {
        // The first frame of the strip is the up image.
        const int gw = FGlyph->Width() / FNumGlyphs, gh = FGlyph->Height();
        // For example, a 64 x 16 strip of 4 frames gives gw = 16; with margin -1 on a 23 x 22
        // button the glyph lands at (3, 3), or (4, 4) when pressed.
        x = FMargin >= 0 ? FMargin : (FWidth - gw) / 2;
        BitBlt(dc, x + p, (FHeight - gh) / 2 + p, gw, gh, FGlyph->Canvas()->Handle(), 0, 0, SRCCOPY);
        textLeft = x + gw + FSpacing;
    }
    const String text = Caption();
    if (text.empty())
        return;
    c->Brush()->SetStyle(bsClear);
    c->Font()->Assign(Font());
    SetTextColor(dc, GetSysColor(FEnabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    // The caption is centred in what the glyph leaves free, from textLeft to the right edge, or
    // across the whole button without a glyph. DT_VCENTER works only together with DT_SINGLELINE.
    RECT t{textLeft + p, p, FWidth + p, FHeight + p};
    DrawTextW(dc, text.c_str(), int(text.size()), &t, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}
