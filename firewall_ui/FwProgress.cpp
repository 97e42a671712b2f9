// The animated progress bar: its line built from the pattern, the scroll tick and the painting.

#include "firewall_ui/FwProgress.h"

#include <algorithm>
#include <cmath>

#include "framework/ExtCtrls.h"

// Draws a progress bar whose filled part shows a pattern scrolling to the right. The pattern is
// repeated into a line at least as wide as the bar; a timer advances FLineOffset, and Paint
// rotates the line by that offset and copies as much of it as FilledWidth allows over the
// background picture. Changes of picture or bounds lead back to RebuildLine, so the line follows
// them. While the control is loading these reactions are held back, and Loaded builds the line
// once at the end.
TFwProgress::TFwProgress(TComponent* AOwner)
    : TGraphicControl(AOwner), FBmpClient(std::make_unique<TBitmap>()),
      FBmpLinePattern(std::make_unique<TBitmap>()), FBmpLine(std::make_unique<TBitmap>())
{
    FBmpClient->OnChange = [this](TObject* S) { BitmapChanged(S); };
    FBmpLinePattern->OnChange = [this](TObject* S) { BitmapChanged(S); };
    FBmpLine->SetPixelFormat(pf32bit);
    SetBounds(Left(), Top(), 92, 10);
    FTimer = std::make_unique<TTimer>(nullptr);
    FTimer->SetEnabled(false);
    FTimer->SetInterval(100);
    FTimer->SetOnTimer([this](TObject* S) { Tick(S); });
    FTimer->SetEnabled(!Designing() && FAnimated);
}

TFwProgress::~TFwProgress()
{
    // The tick handler uses this object, so the timer goes before any other member is destroyed.
    FTimer.reset();
}

void TFwProgress::Loaded()
{
    TGraphicControl::Loaded();
    RebuildLine();
    if (!Designing())
        FTimer->SetEnabled(FAnimated);
}

void TFwProgress::SetPos(int Value)
{
    // The clamp needs FMin <= FMax, which SetMin and SetMax maintain.
    FPos = std::clamp(Value, FMin, FMax);
    if (!Loading())
        Invalidate();
}

void TFwProgress::SetMin(int Value)
{
    if (Value == FMin)
        return;
    // A minimum above the maximum is cut down to it. To move a range from 0-100 to 200-300, set
    // the maximum first, or the minimum stops at 100.
    FMin = std::min(Value, FMax);
    FPos = std::max(FPos, FMin);
    if (!Loading())
        Invalidate();
}

void TFwProgress::SetMax(int Value)
{
    if (Value == FMax)
        return;
    // The mirror case: a maximum below the minimum is raised to it, so a range moving down needs
    // its minimum set first.
    FMax = std::max(Value, FMin);
    FPos = std::min(FPos, FMax);
    if (!Loading())
        Invalidate();
}

void TFwProgress::SetAnimated(bool Value)
{
    if (Value == FAnimated)
        return;
    FAnimated = Value;
    if (!Designing())
        FTimer->SetEnabled(Value);
    FLineOffset = 0;
    Invalidate();
}

// The bar's pictures are only ever drawn from, so they are kept packed (see TBitmap::SetHandleType).
void TFwProgress::SetBmpLinePattern(TBitmap* Value)
{
    FBmpLinePattern->Assign(Value);
    FBmpLinePattern->SetHandleType(bmDDB);
}

void TFwProgress::SetBmpClient(TBitmap* Value)
{
    FBmpClient->Assign(Value);
    FBmpClient->SetHandleType(bmDDB);
}

void TFwProgress::BitmapChanged(TObject* Sender)
{
    if (Loading())
        return;
    WMWindowPosChanged();
    if (Sender == FBmpClient.get() && !FBmpClient->Empty())
        SetWidth(FBmpClient->Width());
    // Needed even when the widths already agree: a new pattern may differ only in its pixels,
    // which the width test in WMWindowPosChanged would miss.
    RebuildLine();
    Invalidate();
}

void TFwProgress::Dispatch(TMessage& Message)
{
    switch (Message.Msg) {
    case WM_SIZE:
        return;
    case WM_WINDOWPOSCHANGED:
        TGraphicControl::Dispatch(Message);
        if (!Loading())
            WMWindowPosChanged();
        return;
    default:
        TGraphicControl::Dispatch(Message);
    }
}

// A window-less control hears of no window position change, so its own bounds change stands in for it.
void TFwProgress::SetBounds(int ALeft, int ATop, int AWidth, int AHeight)
{
    TGraphicControl::SetBounds(ALeft, ATop, AWidth, AHeight);
    if (!Loading() && FBmpClient)
        WMWindowPosChanged();
}

// The bar takes its picture's height, and the line the bar's width.
void TFwProgress::WMWindowPosChanged()
{
    // The comparison also ends any recursion, should setting the height lead back here through
    // SetBounds.
    if (!FBmpClient->Empty() && Height() != FBmpClient->Height())
        SetHeight(FBmpClient->Height());
    if (!FBmpLinePattern->Empty() && FBmpLine->Width() != Width())
        RebuildLine();
}

void TFwProgress::RebuildLine()
{
    if (FBmpLinePattern->Empty())
        return;
    const int pw = FBmpLinePattern->Width(), ph = FBmpLinePattern->Height();
    // Rounded up to whole patterns so that the end joins the start without a seam when the line is
    // rotated: a bar of 92 with a pattern of 8 gets a line of 96. The max below keeps one pattern
    // for a bar of zero width.
    const int w = (Width() + pw - 1) / pw * pw;
    FBmpLine->SetPixelFormat(pf32bit);
    FBmpLine->SetSize(std::max(w, pw), ph);
    for (int x = 0; x < FBmpLine->Width(); x += pw)
        FBmpLine->Canvas()->Draw(x, 0, FBmpLinePattern.get());
    FBmpLine->SetHandleType(bmDDB);
}

void TFwProgress::Tick(TObject*)
{
    ++FLineOffset;
    if (FLineOffset >= FBmpLine->Width())
        FLineOffset = 0;
    Invalidate();
}

int TFwProgress::FilledWidth() const
{
    if (FMax - FMin < 1)
        return 0;
    // The product is taken in floating point, so large positions cannot overflow it. At width 92,
    // position 50 of 0-100 fills 46 pixels; 999 of 0-1000 rounds to 92 and is then held at 91.
    int f = int(std::lrint(double(Width()) * (FPos - FMin) / (FMax - FMin)));
    // An unfinished download never looks finished.
    if (FPos < FMax && f >= Width())
        f = Width() - 1;
    // At zero width the step above yields -1 for an unfinished bar.
    return std::max(f, 0);
}

void TFwProgress::Paint()
{
    TGraphicControl::Paint();
    const int w = Width(), h = Height();
    if (w <= 0 || h <= 0)
        return;
    // Everything is composed off screen and reaches the control in one copy, so no half-drawn
    // state shows.
    TBitmap a(w, h, pf32bit);
    TCanvas* ac = a.Canvas();
    ac->Brush()->SetColor(clWhite);
    ac->Pen()->SetColor(clBlack);
    ac->Rectangle(0, 0, w, h);
    if (!FBmpClient->Empty())
        ac->Draw(0, 0, FBmpClient.get());
    if (!FBmpLinePattern->Empty() && !FBmpLine->Empty()) {
        // The line may have been rebuilt narrower since the last tick, and an offset beyond its
        // end would give the copy below a negative width.
        if (FLineOffset >= FBmpLine->Width())
            FLineOffset = 0;
        const int f = FilledWidth();
        const int lw = FBmpLine->Width(), lh = FBmpLine->Height();
        TBitmap b(lw, lh, pf32bit);
        HDC line = FBmpLine->Canvas()->Handle();
        // The line rotated right by the offset: its last columns come round to the start.
        BitBlt(b.Canvas()->Handle(), FLineOffset, 0, lw - FLineOffset, lh, line, 0, 0, SRCCOPY);
        if (FLineOffset > 0)
            BitBlt(b.Canvas()->Handle(), 0, 0, FLineOffset, lh, line, lw - FLineOffset, 0, SRCCOPY);
        // Only the pattern's height is covered, from the top; below it the background stays
        // visible.
        if (f > 0)
            BitBlt(ac->Handle(), 0, 0, f, lh, b.Canvas()->Handle(), 0, 0, SRCCOPY);
    }
    BitBlt(Canvas()->Handle(), 0, 0, w, h, ac->Handle(), 0, 0, SRCCOPY);
}
