/*
 * Carries the working part of the style objects: setters that change a look, Assign methods that
 * copy one, and the default colours, fonts and glyphs put in place at construction. Setters that
 * ask for a refresh store the value first and then go through Refresh to RefreshStyledMenu, with a
 * flag telling whether item sizes may have moved. The styler creates its parts in its constructor
 * and hands them the served menu in SetMenu; until then a part has no menu to refresh. Copying a
 * look leaves the target attached to its own menu.
 */
#include "popup_menus/AdvMenuStylers.h"

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "popup_menus/AdvMenuStyleHost.h"

namespace {

// The colour an indexed colour property reaches: 0 the colour, 1 the end of its gradient; other indexes
// raise.
template <class TColorField> TColorField& ColorOfIndex(TColorField& Color, TColorField& ColorTo, int Index)
{
    // Handing back a reference lets one helper serve both ways: the const getters deduce a const
    // colour type and read through it, the setters deduce a plain one and write through it.
    if (Index == 0)
        return Color;
    if (Index == 1)
        return ColorTo;
    // This call has to leave by raising, because no return follows it; an index of 2 or -1 ends
    // here.
    RaiseInvalidPropertyIndex(Index);
}

// Makes a separate font owned by the caller, so that later size and colour changes do not touch
// the screen's own menu font.
std::unique_ptr<TFont> MenuFontCopy()
{
    auto f = std::make_unique<TFont>();
    f->Assign(Screen->MenuFont());
    return f;
}

// The screen's menu font two points smaller, as note lines are written.
std::unique_ptr<TFont> NotesFontOf(TColor Color)
{
    auto f = MenuFontCopy();
    // The size is taken from the copy itself, so notes follow the menu font: a 9 point menu font
    // gives 7 point notes.
    f->SetSize(f->Size() - 2);
    f->SetColor(Color);
    return f;
}

// Vista and later have "Segoe UI"; the locale function that came with it tells them apart.
String ButtonCaptionFontName()
{
    // GetModuleHandleW adds no reference to the module, so there is nothing to release; a null
    // handle is tested before the lookup and leads to Tahoma.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    return kernel && GetProcAddress(kernel, "GetLocaleInfoEx") ? L"Segoe UI" : L"Tahoma";
}

// Fills Target from a bitmap resource of the running program; Target must exist already and stays
// the caller's.
void LoadGlyph(TBitmap* Target, const wchar_t* Name)
{
    // A program without the glyph resources still gets a working menu: the glyph stays empty and the
    // painter skips it.
    HMODULE module = GetModuleHandleW(nullptr);
    // Type 2 is the platform's RT_BITMAP. Looking the resource up first means the load below is
    // tried only for a name that exists.
    if (!FindResourceW(module, Name, MAKEINTRESOURCEW(2)))
        return;
    Target->LoadFromResourceName(module, Name);
    Target->SetTransparent(true);
}

// Gives nullptr for a null Source or another class, but descendants pass too. The derived Assign
// methods rely on that: they hand the same Source to their base, which accepts it and copies the
// inherited fields.
template <class T> T* SameClass(TPersistent* Source)
{
    return dynamic_cast<T*>(Source);
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// TGradientBar

TGradientBar::TGradientBar() = default;

// The host is looked up again on each call rather than kept, so a part follows FMenu as soon as
// SetMenu changes it.
void TGradientBar::Refresh(bool Sizes)
{
    RefreshStyledMenu(MenuStyleHost(FMenu), Sizes);
}

TColor TGradientBar::GetColor(int Index) const
{
    return ColorOfIndex(FColor, FColorTo, Index);
}

// Stores the colour without a refresh; code that sets several colours in a row causes no repaint
// requests from here.
void TGradientBar::SetColor(int Index, TColor Value)
{
    ColorOfIndex(FColor, FColorTo, Index) = Value;
}

// FMenu is left out of the copy: the target goes on serving its own menu. No refresh is asked for,
// which leaves that to the derived Assign or to the setter that called it.
void TGradientBar::Assign(TPersistent* Source)
{
    if (auto* s = SameClass<TGradientBar>(Source)) {
        FColor = s->FColor;
        FColorTo = s->FColorTo;
        FGradientDirection = s->FGradientDirection;
        return;
    }
    TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------------------------------------
// TIconBar

TIconBar::TIconBar()
{
    // These fields belong to the base class, so they cannot stand in an initialiser list and are
    // overwritten here after the base has set its own defaults.
    FColor = 0xFFF9F9;
    FColorTo = 0xBBA0A1;
    FGradientDirection = gdHorizontal;
}

TColor TIconBar::GetCheckColor(int Index) const
{
    return ColorOfIndex(FCheckColor, FCheckColorTo, Index);
}

// Colours do not change an item's size, hence the refresh without measuring.
void TIconBar::SetCheckColor(int Index, TColor Value)
{
    ColorOfIndex(FCheckColor, FCheckColorTo, Index) = Value;
    Refresh(false);
}

TColor TIconBar::GetRadioColor(int Index) const
{
    return ColorOfIndex(FRadioColor, FRadioColorTo, Index);
}

void TIconBar::SetRadioColor(int Index, TColor Value)
{
    ColorOfIndex(FRadioColor, FRadioColorTo, Index) = Value;
    Refresh(false);
}

// Values under 16 are raised to it: 10 is stored as 16, while 24 stays 24. The refresh asks for
// measuring because the bar's width is part of the item's width.
void TIconBar::SetSize(int Value)
{
    FSize = std::max(Value, 16);
    Refresh(true);
}

void TIconBar::Assign(TPersistent* Source)
{
    auto* s = SameClass<TIconBar>(Source);
    if (!s) {
        // A source that is some other gradient bar, say a TSelectedItem, still gives its colour
        // pair and direction; the check and radio settings then stay as they were.
        TGradientBar::Assign(Source);
        return;
    }
    // The bar's own gradient is part of its look: a copy without it would keep the old colours.
    TGradientBar::Assign(Source);
    FCheckColor = s->FCheckColor;
    FCheckColorTo = s->FCheckColorTo;
    FCheckBorder = s->FCheckBorder;
    FCheckGradientDirection = s->FCheckGradientDirection;
    FRadioColor = s->FRadioColor;
    FRadioColorTo = s->FRadioColorTo;
    FRadioBorder = s->FRadioBorder;
    FRadioGradientDirection = s->FRadioGradientDirection;
    // Going through the setter applies the lower limit again and makes the one refresh request of
    // the whole copy.
    SetSize(s->FSize);
    FSeparatorColor = s->FSeparatorColor;
}

// ---------------------------------------------------------------------------------------------------------
// TSelectedItem

TSelectedItem::TSelectedItem() : FFont(MenuFontCopy()), FNotesFont(NotesFontOf(clWindowText))
{
    FColor = 0xC2EEFF;
    FColorTo = clNone;
    FGradientDirection = gdVertical;
    // The copied menu font brings its own colour, which is replaced so that selected text starts
    // in the system's window text colour.
    FFont->SetColor(clWindowText);
}

TSelectedItem::~TSelectedItem() = default;

TColor TSelectedItem::GetCheckColor(int Index) const
{
    return ColorOfIndex(FCheckColor, FCheckColorTo, Index);
}

void TSelectedItem::SetCheckColor(int Index, TColor Value)
{
    ColorOfIndex(FCheckColor, FCheckColorTo, Index) = Value;
    Refresh(false);
}

TColor TSelectedItem::GetRadioColor(int Index) const
{
    return ColorOfIndex(FRadioColor, FRadioColorTo, Index);
}

void TSelectedItem::SetRadioColor(int Index, TColor Value)
{
    ColorOfIndex(FRadioColor, FRadioColorTo, Index) = Value;
    Refresh(false);
}

// Copies into the font owned here, so pointers obtained from Font() stay valid and Value remains
// the caller's. Changes made directly on the font from Font() do not pass through this refresh.
void TSelectedItem::SetFont(TFont* Value)
{
    FFont->Assign(Value);
    Refresh(true);
}

void TSelectedItem::SetNotesFont(TFont* Value)
{
    FNotesFont->Assign(Value);
    Refresh(true);
}

// Only the flag changes; FFont keeps its content, so switching the flag back brings the former
// font into use again.
void TSelectedItem::SetUseSystemFont(bool Value)
{
    FUseSystemFont = Value;
    Refresh(true);
}

void TSelectedItem::Assign(TPersistent* Source)
{
    auto* s = SameClass<TSelectedItem>(Source);
    if (!s) {
        TGradientBar::Assign(Source);
        return;
    }
    TGradientBar::Assign(Source);
    FColorMirror = s->FColorMirror;
    FColorMirrorTo = s->FColorMirrorTo;
    FBorderColor = s->FBorderColor;
    FFont->Assign(s->FFont.get());
    // The setter is used for its refresh with measuring. It comes after the font has been copied,
    // so a host that measures at once already sees the new one.
    SetUseSystemFont(s->FUseSystemFont);
    FCheckColor = s->FCheckColor;
    FCheckColorTo = s->FCheckColorTo;
    FCheckBorder = s->FCheckBorder;
    FCheckGradientDirection = s->FCheckGradientDirection;
    FRadioColor = s->FRadioColor;
    FRadioColorTo = s->FRadioColorTo;
    FRadioBorder = s->FRadioBorder;
    FRadioGradientDirection = s->FRadioGradientDirection;
}

// ---------------------------------------------------------------------------------------------------------
// TRootItem

TRootItem::TRootItem() : FFont(MenuFontCopy())
{
    FColor = 0xE5D7D7;
    FColorTo = 0xF7F2F2;
    FGradientDirection = gdHorizontal;
}

TRootItem::~TRootItem() = default;

TColor TRootItem::GetSelectedColor(int Index) const
{
    // The index goes straight into an array of four, so anything outside 0 to 3 must be stopped
    // before the access.
    if (Index < 0 || Index > 3)
        RaiseInvalidPropertyIndex(Index);
    return FSelected[Index];
}

void TRootItem::SetSelectedColor(int Index, TColor Value)
{
    if (Index < 0 || Index > 3)
        RaiseInvalidPropertyIndex(Index);
    FSelected[Index] = Value;
    Refresh(true);
}

TColor TRootItem::GetHoverColor(int Index) const
{
    if (Index < 0 || Index > 3)
        RaiseInvalidPropertyIndex(Index);
    return FHover[Index];
}

void TRootItem::SetHoverColor(int Index, TColor Value)
{
    if (Index < 0 || Index > 3)
        RaiseInvalidPropertyIndex(Index);
    FHover[Index] = Value;
    Refresh(true);
}

void TRootItem::SetFont(TFont* Value)
{
    FFont->Assign(Value);
    Refresh(true);
}

void TRootItem::SetUseSystemFont(bool Value)
{
    FUseSystemFont = Value;
    Refresh(true);
}

void TRootItem::Assign(TPersistent* Source)
{
    auto* s = SameClass<TRootItem>(Source);
    if (!s) {
        TGradientBar::Assign(Source);
        return;
    }
    TGradientBar::Assign(Source);
    FFont->Assign(s->FFont.get());
    SetUseSystemFont(s->FUseSystemFont);
    // Four is the length of both arrays and matches the 0 to 3 check in the indexed getters and
    // setters; all of these have to change together.
    for (int i = 0; i < 4; ++i) {
        FSelected[i] = s->FSelected[i];
        FHover[i] = s->FHover[i];
    }
    FSelectedGradientDirection = s->FSelectedGradientDirection;
    FSelectedBorderColor = s->FSelectedBorderColor;
    FSelectedTextColor = s->FSelectedTextColor;
    FHoverGradientDirection = s->FHoverGradientDirection;
    FHoverBorderColor = s->FHoverBorderColor;
    FHoverTextColor = s->FHoverTextColor;
}

// ---------------------------------------------------------------------------------------------------------
// TBackground

TBackground::TBackground()
{
    FColor = 0xFFFAFD;
    FColorTo = clNone;
    FGradientDirection = gdVertical;
}

TBackground::~TBackground() = default;

// Does not return nullptr, which is why SetImage can assign through it even when no picture has
// been made yet.
TPicture* TBackground::Image()
{
    if (!FImage)
        FImage = std::make_unique<TPicture>();
    // The cast also covers a new picture without a graphic and pictures of another kind: both give
    // nullptr and are left as they are.
    if (auto* b = dynamic_cast<TBitmap*>(FImage->Graphic())) {
        b->SetTransparent(true);
        b->SetTransparentMode(tmAuto);
    }
    return FImage.get();
}

void TBackground::SetImage(TPicture* Value)
{
    if (Value) {
        Image()->Assign(Value);
    } else if (FImage) {
        FImage->SetGraphic(static_cast<TGraphic*>(nullptr));
        // Freeing the picture makes ImageOrNull return nullptr again. Pointers taken earlier from
        // Image() are invalid from here on, so callers should ask anew after SetImage.
        FImage.reset();
    }
    Refresh(false);
}

// The tests run from the outside in, so a missing picture or graphic is not dereferenced. A
// picture that a mere call of Image() created has no graphic yet and counts as none.
bool TBackground::HasPicture() const
{
    return FImage && FImage->Graphic() && !FImage->Graphic()->Empty();
}

// One bitmap is reused for the life of the object, so it still holds the last rendering when asked
// for again. It is not part of what Assign copies.
TBitmap* TBackground::WorkBitmap()
{
    if (!FBitmap)
        FBitmap = std::make_unique<TBitmap>();
    return FBitmap.get();
}

// Works out each axis in its own switch. With a left edge of 10, a width of 100, a picture 40 wide
// and an offset of 5, X becomes 15 on the left, 75 on the right and 45 in the centre. A picture
// wider than the area gives a centred X before the left edge.
void TBackground::CalcPicturePosition(const TRect& ARect, int& X, int& Y) const
{
    X = ARect.left;
    Y = ARect.top;
    // Without a picture the answer is the area's top left corner; the return also protects the use
    // of FImage below.
    if (!HasPicture())
        return;
    int pw = FImage->Width(), ph = FImage->Height();
    int w = RectWidth(ARect), h = RectHeight(ARect);
    switch (FPosition) {
    case bpTopLeft:
    case bpBottomLeft:
        X += FOffsetX;
        break;
    case bpTopRight:
    case bpBottomRight:
        X += w + FOffsetX - pw;
        break;
    case bpTopCenter:
    case bpBottomCenter:
    case bpCenter:
        X += (w - pw) / 2 + FOffsetX;
        break;
    // Tiled, stretched and bpXY placements end here and keep the area's corner, with no offset
    // added.
    default:
        break;
    }
    switch (FPosition) {
    case bpTopLeft:
    case bpTopRight:
    case bpTopCenter:
        Y += FOffsetY;
        break;
    case bpBottomLeft:
    case bpBottomRight:
    case bpBottomCenter:
        // The offset is added here as well, so a positive one pushes the picture below the bottom
        // edge and a negative one lifts it.
        Y += h + FOffsetY - ph;
        break;
    case bpCenter:
        Y += (h - ph) / 2 + FOffsetY;
        break;
    default:
        break;
    }
}

void TBackground::Assign(TPersistent* Source)
{
    // Copying onto itself would send the own picture through SetImage, which assigns it to itself
    // or, when it is empty, frees it.
    if (Source == this)
        return;
    auto* s = SameClass<TBackground>(Source);
    if (!s) {
        TGradientBar::Assign(Source);
        return;
    }
    // A source picture without content is passed as nullptr, so the target drops its picture
    // instead of keeping an empty one.
    SetImage(s->HasPicture() ? s->FImage.get() : nullptr);
    FOffsetX = s->FOffsetX;
    FOffsetY = s->FOffsetY;
    FPosition = s->FPosition;
    FColor = s->FColor;
    FColorTo = s->FColorTo;
    FGradientDirection = s->FGradientDirection;
}

// ---------------------------------------------------------------------------------------------------------
// TSeparator

TSeparator::TSeparator()
{
    FColor = 0x8F6D6E;
    FColorTo = clNone;
    FGradientDirection = gdHorizontal;
}

// There is no early return: the base call at the end copies the gradient of a separator and also
// deals with a source of another class.
void TSeparator::Assign(TPersistent* Source)
{
    if (auto* s = SameClass<TSeparator>(Source)) {
        FWidth = s->FWidth;
        FGradientType = s->FGradientType;
        FGradientWidth = s->FGradientWidth;
        FMargin = s->FMargin;
    }
    TGradientBar::Assign(Source);
}

// ---------------------------------------------------------------------------------------------------------
// TMenuGlyphs

TMenuGlyphs::TMenuGlyphs()
    : FSubMenu(std::make_unique<TBitmap>()), FCheck(std::make_unique<TBitmap>()),
      FRadio(std::make_unique<TBitmap>())
{
    LoadGlyph(FSubMenu.get(), L"ADVSUBMENUITEM");
    LoadGlyph(FCheck.get(), L"ADVCHECKITEM");
    LoadGlyph(FRadio.get(), L"ADVRADIOITEM");
}

TMenuGlyphs::~TMenuGlyphs() = default;

// Common path of the three glyph setters. The content is copied into the bitmap owned here, and
// transparency is set again afterwards so that it does not depend on the source.
void TMenuGlyphs::SetGlyph(TBitmap* Target, TBitmap* Value)
{
    Target->Assign(Value);
    Target->SetTransparent(true);
    RefreshStyledMenu(MenuStyleHost(FMenu), false);
}

void TMenuGlyphs::SetSubMenu(TBitmap* Value)
{
    SetGlyph(FSubMenu.get(), Value);
}

void TMenuGlyphs::SetCheck(TBitmap* Value)
{
    SetGlyph(FCheck.get(), Value);
}

void TMenuGlyphs::SetRadio(TBitmap* Value)
{
    SetGlyph(FRadio.get(), Value);
}

void TMenuGlyphs::Assign(TPersistent* Source)
{
    if (auto* s = SameClass<TMenuGlyphs>(Source)) {
        // Each of these setters asks for its own refresh, so one copy makes three requests, none
        // of them with measuring.
        SetSubMenu(s->FSubMenu.get());
        SetCheck(s->FCheck.get());
        SetRadio(s->FRadio.get());
        return;
    }
    TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------------------------------------
// TBarCaption, TSideBar

TBarCaption::TBarCaption() : FFont(std::make_unique<TFont>())
{
    FFont->SetName(L"Tahoma");
    FFont->SetSize(14);
    FFont->SetColor(clWhite);
    FFont->SetStyle(fsBold | fsItalic);
}

TBarCaption::~TBarCaption() = default;

void TBarCaption::Refresh(bool Sizes)
{
    RefreshStyledMenu(MenuStyleHost(FMenu), Sizes);
}

void TBarCaption::SetFont(TFont* Value)
{
    FFont->Assign(Value);
    Refresh(true);
}

// Makes no refresh request; SetSideBar of the styler asks once, after the whole bar has been
// copied.
void TBarCaption::Assign(TPersistent* Source)
{
    if (auto* s = SameClass<TBarCaption>(Source)) {
        FOffsetY = s->FOffsetY;
        FAlignment = s->FAlignment;
        FCaption = s->FCaption;
        FFont->Assign(s->FFont.get());
        FShadowColor = s->FShadowColor;
        FHighlightColor = s->FHighlightColor;
        FDepth = s->FDepth;
        FDirection = s->FDirection;
        return;
    }
    TPersistent::Assign(Source);
}

TSideBar::TSideBar() : FBackground(std::make_unique<TBackground>()), FImage(std::make_unique<TBackground>())
{
}

TSideBar::~TSideBar() = default;

void TSideBar::SetBackground(TBackground* Value)
{
    FBackground->Assign(Value);
    // ImageOrNull keeps this test from creating a picture. When the background is a bitmap, the
    // work bitmap it is rendered into has to be transparent too.
    if (FBackground->ImageOrNull() && dynamic_cast<TBitmap*>(FBackground->ImageOrNull()->Graphic()))
        FBackground->WorkBitmap()->SetTransparent(true);
    // The bar's two backgrounds are not given the menu, so the request must come from the bar
    // itself.
    Refresh(true);
}

void TSideBar::SetImage(TBackground* Value)
{
    FImage->Assign(Value);
    Refresh(true);
}

void TSideBar::Assign(TPersistent* Source)
{
    auto* s = SameClass<TSideBar>(Source);
    if (!s) {
        TBarCaption::Assign(Source);
        return;
    }
    SetVisible(s->FVisible);
    // Assigning to the parts directly, not through SetImage and SetBackground, spares the menu a
    // re-measuring for each of them.
    FImage->Assign(s->FImage.get());
    FBackground->Assign(s->FBackground.get());
    FPosition = s->FPosition;
    FSize = s->FSize;
    FSplitterWidth = s->FSplitterWidth;
    FSplitterMargin = s->FSplitterMargin;
    FSplitterGradientWidth = s->FSplitterGradientWidth;
    FSplitterGradientType = s->FSplitterGradientType;
    FBorderColor = s->FBorderColor;
    // Source is a side bar and therefore also a bar caption, so the base takes the text settings
    // from the same object.
    TBarCaption::Assign(Source);
}

// ---------------------------------------------------------------------------------------------------------
// TButtonAppearance

TButtonAppearance::TButtonAppearance() : FCaptionFont(std::make_unique<TFont>())
{
    FCaptionFont->SetName(ButtonCaptionFontName());
}

TButtonAppearance::~TButtonAppearance() = default;

void TButtonAppearance::Changed()
{
    THandlerEntry::Call(OnChange, this);
}

// Field is one of this object's own colours. An equal value returns early, so OnChange is raised
// only for a real change.
void TButtonAppearance::Store(TColor& Field, TColor Value)
{
    if (Field == Value)
        return;
    Field = Value;
    Changed();
}

void TButtonAppearance::SetGradientDirection(AdvMenuUtil::TGradientDirection Value)
{
    if (FGradientDirection == Value)
        return;
    FGradientDirection = Value;
    Changed();
}

void TButtonAppearance::SetCaptionFont(TFont* Value)
{
    FCaptionFont->Assign(Value);
    Changed();
}

void TButtonAppearance::SetUseSystemFont(bool Value)
{
    if (FUseSystemFont == Value)
        return;
    FUseSystemFont = Value;
    // Switching on replaces the face name alone, leaving size and style; switching off keeps
    // whatever name the font has.
    if (Value)
        FCaptionFont->SetName(ButtonCaptionFontName());
}

// Writes the fields directly instead of through Store, so copying an appearance does not raise
// OnChange.
void TButtonAppearance::Assign(TPersistent* Source)
{
    if (auto* s = SameClass<TButtonAppearance>(Source)) {
        FColor = s->FColor;
        FColorTo = s->FColorTo;
        FHoverColor = s->FHoverColor;
        FHoverColorTo = s->FHoverColorTo;
        FDownColor = s->FDownColor;
        FDownColorTo = s->FDownColorTo;
        FGradientDirection = s->FGradientDirection;
        FBorderColor = s->FBorderColor;
        FHoverBorderColor = s->FHoverBorderColor;
        FDownBorderColor = s->FDownBorderColor;
        return;
    }
    TPersistent::Assign(Source);
}

// ---------------------------------------------------------------------------------------------------------
// TCustomAdvMenuStyler

TCustomAdvMenuStyler::TCustomAdvMenuStyler(TComponent* AOwner)
    : TComponent(AOwner), FSeparator(nullptr), FBackgroundBitmap(std::make_unique<TBitmap>())
{
    // The parts live as long as the styler and their setters copy into them, so pointers handed
    // out by the accessors stay valid and are not nullptr.
    FSideBar = std::make_unique<TSideBar>();
    FBackground = std::make_unique<TBackground>();
    FIconBar = std::make_unique<TIconBar>();
    FSelectedItem = std::make_unique<TSelectedItem>();
    FRootItem = std::make_unique<TRootItem>();
    FGlyphs = std::make_unique<TMenuGlyphs>();
    FSeparator = std::make_unique<TSeparator>();
    FFont = MenuFontCopy();
    FNotesFont = NotesFontOf(0x808080);
    FButtonAppearance = std::make_unique<TButtonAppearance>();
}

TCustomAdvMenuStyler::~TCustomAdvMenuStyler()
{
    // The component base tells the served menu that this styler goes.
    Destroying();
}

void TCustomAdvMenuStyler::Refresh(bool Sizes)
{
    RefreshStyledMenu(MenuStyleHost(FMenu), Sizes);
}

void TCustomAdvMenuStyler::SetMenu(TMenu* Value)
{
    // The link to a previous menu stays: that menu may still use this styler and must hear when it goes.
    FMenu = Value;
    // Asks the menu to report its own destruction; Notification then clears FMenu, which would
    // otherwise point to a freed menu.
    if (Value)
        Value->FreeNotification(this);
    FSideBar->SetMenu(Value);
    FBackground->SetMenu(Value);
    FIconBar->SetMenu(Value);
    FSelectedItem->SetMenu(Value);
    FRootItem->SetMenu(Value);
    FGlyphs->SetMenu(Value);
    FSeparator->SetMenu(Value);
    // After a detach FMenu is already nullptr, so this does not reach the menu that was let go.
    Refresh(false);
}

void TCustomAdvMenuStyler::Notification(TComponent* AComponent, TOperation Operation)
{
    TComponent::Notification(AComponent, Operation);
    // Only the removal of the menu now served matters; an earlier menu going away leaves the link
    // untouched. SetMenu clears the pointer in the parts as well.
    if (Operation == opRemove && AComponent && AComponent == FMenu)
        SetMenu(nullptr);
}

void TCustomAdvMenuStyler::SetBackground(TBackground* Value)
{
    FBackground->Assign(Value);
    Refresh(false);
}

void TCustomAdvMenuStyler::SetIconBar(TIconBar* Value)
{
    FIconBar->Assign(Value);
    // No measuring is asked for here because the bar's Assign has already requested it through
    // SetSize.
    Refresh(false);
}

void TCustomAdvMenuStyler::SetSelectedItem(TSelectedItem* Value)
{
    FSelectedItem->Assign(Value);
    Refresh(false);
}

void TCustomAdvMenuStyler::SetRootItem(TRootItem* Value)
{
    FRootItem->Assign(Value);
    Refresh(false);
}

void TCustomAdvMenuStyler::SetGlyphs(TMenuGlyphs* Value)
{
    FGlyphs->Assign(Value);
    Refresh(false);
}

void TCustomAdvMenuStyler::SetSideBar(TSideBar* Value)
{
    FSideBar->Assign(Value);
    // The bar's Assign makes no request on its menu, and the bar takes width from the items, so
    // measuring is asked for here.
    Refresh(true);
}

void TCustomAdvMenuStyler::SetSeparator(TSeparator* Value)
{
    FSeparator->Assign(Value);
    Refresh(false);
}

void TCustomAdvMenuStyler::SetFont(TFont* Value)
{
    FFont->Assign(Value);
    Refresh(true);
}

void TCustomAdvMenuStyler::SetNotesFont(TFont* Value)
{
    FNotesFont->Assign(Value);
    Refresh(true);
}

void TCustomAdvMenuStyler::SetUseSystemFont(bool Value)
{
    FUseSystemFont = Value;
    Refresh(true);
}

// Counted as a size change, since text can take a different width under another smoothing mode.
void TCustomAdvMenuStyler::SetAntiAlias(TAntiAlias Value)
{
    FAntiAlias = Value;
    Refresh(true);
}

void TCustomAdvMenuStyler::SetButtonAppearance(TButtonAppearance* Value)
{
    FButtonAppearance->Assign(Value);
}

void TCustomAdvMenuStyler::Assign(TPersistent* Source)
{
    // The source must be a TAdvMenuStyler; a plain TCustomAdvMenuStyler goes on to the component
    // base.
    if (auto* s = dynamic_cast<TAdvMenuStyler*>(Source)) {
        SetBackground(s->Background());
        SetIconBar(s->IconBar());
        SetSelectedItem(s->SelectedItem());
        SetRootItem(s->RootItem());
        SetGlyphs(s->Glyphs());
        SetSideBar(s->SideBar());
        SetSeparator(s->Separator());
        FFont->Assign(s->Font());
        // Comes after the font has been copied, so the re-measuring it requests works with the new
        // font.
        SetUseSystemFont(s->UseSystemFont());
        return;
    }
    TComponent::Assign(Source);
}
