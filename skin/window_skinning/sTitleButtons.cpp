// The title buttons, title icon and added title of a skinned caption: their properties and the rule that a
// change which shows at once repaints the frame.

#include "skin/window_skinning/sTitleButtons.h"

#include "framework/Exceptions.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sSkinProvider.h"

// Holds the state of the extra caption buttons and the added title, and shows or removes a
// button's hint window. A button reaches the skin provider through its collection, while the added
// title keeps its own pointer to it. Changes to a button's visibility or to the added title end in
// the provider's RepaintFrame.
TsTitleButton::TsTitleButton(TCollection* Collection)
    : TCollectionItem(Collection), FGlyph(std::make_unique<TBitmap>())
{
}

void TsTitleButton::SetGlyph(TBitmap* Value)
{
    FGlyph->Assign(Value);
    delete BtnData.Timer; // clears the button's reference
}

TsSkinProvider* TsTitleButton::Provider() const
{
    // Null when the button sits in no TsTitleButtons collection, so callers must check the result.
    auto* c = dynamic_cast<TsTitleButtons*>(Collection());
    return c ? c->FOwner : nullptr;
}

void TsTitleButton::AssignTo(TPersistent* Dest) const
{
    auto* d = dynamic_cast<TsTitleButton*>(Dest);
    // A null Dest also fails the cast and ends here, reported as "nil".
    if (!d)
        throw EConvertError(L"Cannot assign a TsTitleButton to " +
                            (Dest ? Dest->ClassName() : String(L"nil")));
    d->Enabled = Enabled;
    // Going through SetGlyph leaves the target its own bitmap object and ends a fade still running
    // on it.
    d->SetGlyph(FGlyph.get());
    d->Hint = Hint;
    d->FName = FName;
    d->UseSkinData = UseSkinData;
    d->OnMouseDown = OnMouseDown;
    d->OnMouseUp = OnMouseUp;
}

void TsTitleButton::SetName(const String& Value)
{
    FName = Value.empty() ? String(L"TsTitleButton") : Value;
}

void TsTitleButton::SetVisible(bool Value)
{
    if (Value == FVisible)
        return;
    FVisible = Value;
    if (TsSkinProvider* p = Provider())
        p->RepaintFrame();
}

TsTitleButtons::TsTitleButtons(TsSkinProvider* AOwner)
    : TCollection(CollectionItemClass<TsTitleButton>), FOwner(AOwner)
{
}

TPersistent* TsTitleButtons::GetOwner() const
{
    return FOwner;
}

TacAddedTitle::TacAddedTitle(TsSkinProvider* AOwner) : FOwner(AOwner), FFont(std::make_unique<TFont>())
{
    FFont->SetColor(clNone);
}

void TacAddedTitle::Repaint()
{
    // While the owner is still loading, its properties are set without a repaint for each.
    if (FOwner && !(FOwner->ComponentState() & csLoading))
        FOwner->RepaintFrame();
}

void TacAddedTitle::SetFont(TFont* Value)
{
    // Unlike the other setters this one makes no comparison, so assigning an equal font repaints
    // too.
    FFont->Assign(Value);
    Repaint();
}

void TacAddedTitle::SetText(const String& Value)
{
    if (Value == FText)
        return;
    FText = Value;
    Repaint();
}

void TacAddedTitle::SetShowMainCaption(bool Value)
{
    if (Value == FShowMainCaption)
        return;
    FShowMainCaption = Value;
    Repaint();
}

void ShowTitleButtonHint(TsTitleButton* Button)
{
    if (!Button || Button->Hint.empty())
        return;
    if (!Button->HintWnd)
        Button->HintWnd = std::make_unique<THintWindow>(nullptr);
    THintWindow* w = Button->HintWnd.get();
    w->SetColor(clInfoBk);
    TRect r = w->CalcHintRect(800, Button->Hint);
    POINT cursor{};
    GetCursorPos(&cursor);
    // Subtracting r.left and r.top makes the offset absolute, whatever origin the calculated
    // rectangle has.
    r.Offset(cursor.x + 8 - r.left, cursor.y + 16 - r.top);
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (GetMonitorInfoW(MonitorFromPoint(cursor, MONITOR_DEFAULTTONEAREST), &mi)) {
        const RECT& work = mi.rcWork;
        // With a work area ending at 1920 and the cursor at x = 1900, a hint 200 wide spans 1908
        // to 2108 and moves left by 188, to 1720.
        if (r.right > work.right)
            r.Offset(work.right - r.right, 0);
        if (r.bottom > work.bottom)
            r.Offset(0, work.bottom - r.bottom);
        // Left and top are corrected last, so a hint larger than the work area keeps its beginning
        // visible.
        if (r.left < work.left)
            r.Offset(work.left - r.left, 0);
        if (r.top < work.top)
            r.Offset(0, work.top - r.top);
    }
    const HWND h = w->Handle();
    // Owned by the application window, the hint stays with the program and off the taskbar.
    if (Application && Application->Handle())
        SetWindowLongPtrW(h, GWLP_HWNDPARENT, LONG_PTR(Application->Handle()));
    BOOL animation = FALSE, fade = FALSE;
    SystemParametersInfoW(SPI_GETTOOLTIPANIMATION, 0, &animation, 0);
    SystemParametersInfoW(SPI_GETTOOLTIPFADE, 0, &fade, 0);
    if (Button->Hint.size() < 100 && animation && fade) {
        // Faded in where it will stand, as the system fades its own tooltips; never activated.
        w->SetCaption(Button->Hint);
        SetWindowPos(h, HWND_TOPMOST, r.left, r.top, r.Width(), r.Height(), SWP_NOACTIVATE);
        // AnimateWindow returns only when the 200 ms blend is over, so the calling thread waits
        // that long.
        AnimateWindow(h, 200, AW_BLEND);
    }
    w->ActivateHint(r, Button->Hint);
}

void HideTitleButtonHint(TsTitleButton* Button)
{
    // Destroys the window rather than hiding it; the next show creates a new one.
    if (Button)
        Button->HintWnd.reset();
}
