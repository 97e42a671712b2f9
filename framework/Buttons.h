#pragma once
// The speed button (TSpeedButton): a windowless push button painted by its parent, with an optional glyph
// strip laid out beside the caption, a flat look, and a down state that a group can keep (GroupIndex).
// It stands on TGraphicControl and publishes its look properties for property access by name.

#include <memory>

#include "framework/Controls.h"

class TSpeedButton : public TGraphicControl {
public:
    // Where the glyph stands against the caption.
    enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
    // The button's drawing state: bsDown while the mouse holds it, bsExclusive while its group keeps it down.
    enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

    explicit TSpeedButton(TComponent* AOwner);
    ~TSpeedButton() override;

    TBitmap* Glyph() const { return FGlyph.get(); }
    int NumGlyphs() const { return FNumGlyphs; }
    void SetNumGlyphs(int Value);
    TButtonLayout Layout() const { return FLayout; }
    void SetLayout(TButtonLayout Value);
    // -1 centres glyph and caption together.
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int Value);
    bool Flat() const { return FFlat; }
    void SetFlat(bool Value);
    // Buttons of one non-zero GroupIndex on one parent act as radio buttons; Down keeps one of them down.
    int GroupIndex() const { return FGroupIndex; }
    void SetGroupIndex(int Value);
    bool AllowAllUp() const { return FAllowAllUp; }
    void SetAllowAllUp(bool Value) { FAllowAllUp = Value; }
    bool Down() const { return FDown; }
    void SetDown(bool Value);

    TButtonState FState = bsUp;

    void Click() override;

protected:
    void Paint() override;
    void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
    void MouseMove(TShiftState Shift, int X, int Y) override;
    void CMMouseEnter(TMessage& Message) override;
    void CMMouseLeave(TMessage& Message) override;
    void CMEnabledChanged(TMessage& Message) override;

private:
    void UpdateExclusive();
    std::unique_ptr<TBitmap> FGlyph;
    int FNumGlyphs = 1;
    TButtonLayout FLayout = blGlyphLeft;
    int FMargin = -1;
    int FSpacing = 4;
    bool FFlat = false;
    int FGroupIndex = 0;
    bool FAllowAllUp = false;
    bool FDown = false;
    bool FDragging = false;
};
