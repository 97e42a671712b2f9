// The title buttons, title icon and added title of a skinned caption: their properties and the rule that a
// change which shows at once repaints the frame.

#include "skin/window_skinning/sTitleButtons.h"

#include "framework/Exceptions.h"
#include "skin/window_skinning/sSkinProvider.h"

TsTitleButton::TsTitleButton(TCollection* Collection)
    : TCollectionItem(Collection), FGlyph(std::make_unique<TBitmap>())
{
}

TsSkinProvider* TsTitleButton::Provider() const
{
    auto* c = dynamic_cast<TsTitleButtons*>(Collection());
    return c ? c->FOwner : nullptr;
}

void TsTitleButton::AssignTo(TPersistent* Dest) const
{
    auto* d = dynamic_cast<TsTitleButton*>(Dest);
    if (!d)
        throw EConvertError(L"Cannot assign a TsTitleButton to " +
                            (Dest ? Dest->ClassName() : String(L"nil")));
    d->Enabled = Enabled;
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
    if (FOwner && !(FOwner->ComponentState() & csLoading))
        FOwner->RepaintFrame();
}

void TacAddedTitle::SetFont(TFont* Value)
{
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
