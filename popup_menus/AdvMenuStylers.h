/*
 * Declares the style objects and the styler that owns them. TGradientBar is the base for parts
 * with a two-colour gradient and TBarCaption the base for the side bar's text; each keeps its own
 * pointer to the served menu. Accessors hand out the owned part itself, while the matching setters
 * copy from the argument and leave it with the caller. Setters written inline only store their
 * value, whereas several of those defined elsewhere also ask the menu to refresh, so a change made
 * through the first kind shows when the menu is next painted or measured.
 */
#pragma once
// The menu styler: every visual setting of a styled pop-up menu (colours, gradients, fonts, glyphs, side
// bar, frame), grouped in style objects. The styler paints nothing; the item painter reads it. A change
// asks the served menu to refresh, re-measuring its items when sizes may have changed.

#include <memory>

#include "framework/Component.h"
#include "framework/Graphics.h"
#include "framework/StdCtrls.h"
#include "popup_menus/AdvMenuUtil.h"
#include "popup_menus/gdiplus/GdipObjects.h"

// A forward declaration is enough, as the menu is only held and passed by pointer here.
class TMenu;

enum TSideBarPosition { spLeft = 0, spRight = 1 };
enum TSideBarVisibleIn { viFirstVisible = 0, viFirstLevel = 1, viAnyLevel = 2 };
enum TDirection { dDownToUp = 0, dUpToDown = 1 };
// CalcPicturePosition places the corner, edge and centre values. For bpTiled, bpStretched and bpXY
// it gives just the area's corner, so whoever draws has to treat those separately.
enum TBackgroundPosition {
    bpTopLeft = 0,
    bpTopRight,
    bpBottomLeft,
    bpBottomRight,
    bpTopCenter,
    bpBottomCenter,
    bpTiled,
    bpStretched,
    bpCenter,
    bpXY
};
enum TGlyphPosition { gpLeft = 0, gpRight = 1 };

// Starting value of the styler's FMenuBorderColor, kept as a named constant so that other code can
// compare with the default.
constexpr TColor DefaultMenuBorderColor = 0x7C7C94;

// Base of the style objects that carry a two-colour gradient. Color and ColorTo are one indexed pair.
class TGradientBar : public TPersistent {
public:
    TGradientBar();
    void Assign(TPersistent* Source) override;

    // Index 0 is the colour and 1 the end of the gradient; any other index raises, in reading as
    // in writing.
    TColor GetColor(int Index) const;
    // Stores only. Callers that want the change shown at once have to cause the repaint themselves
    // or go through a setter of the styler that refreshes.
    void SetColor(int Index, TColor Value);
    TColor Color() const { return GetColor(0); }
    void SetColor(TColor Value) { SetColor(0, Value); }
    TColor ColorTo() const { return GetColor(1); }
    void SetColorTo(TColor Value) { SetColor(1, Value); }
    AdvMenuUtil::TGradientDirection GradientDirection() const { return FGradientDirection; }
    void SetGradientDirection(AdvMenuUtil::TGradientDirection Value) { FGradientDirection = Value; }

    TMenu* Menu() const { return FMenu; }
    // Stores the pointer without taking ownership and without a refresh. The styler calls it on
    // its parts from SetMenu and passes nullptr when the menu is destroyed.
    virtual void SetMenu(TMenu* Value) { FMenu = Value; }

protected:
    // Asks the served menu to show the change; Sizes says whether its items must be measured again.
    void Refresh(bool Sizes);
    // The derived constructors replace the direction and the colour pair below where they need
    // other defaults.
    AdvMenuUtil::TGradientDirection FGradientDirection = gdVertical;
    // Not owned; nullptr while the styler serves no menu.
    TMenu* FMenu = nullptr;
    TColor FColor = 0xD8BDAF;
    TColor FColorTo = clNone;
};

// A check or radio background: colour pair (indexed 0, 1), border and direction.
struct TGlyphBackground {
    // The order of these four members matters: Check() and Radio() fill the struct from a brace
    // list by position, and swapping two colours would still compile.
    TColor Color;
    TColor ColorTo;
    TColor Border;
    AdvMenuUtil::TGradientDirection Direction;
};

// Look of the strip that holds an item's image or its check and radio marks. The inherited
// gradient paints the strip, and two further colour sets serve the marks.
class TIconBar : public TGradientBar {
public:
    TIconBar();
    void Assign(TPersistent* Source) override;

    // Indexes work as in GetColor: 0 for the colour, 1 for the gradient's end, anything else
    // raises.
    TColor GetCheckColor(int Index) const;
    void SetCheckColor(int Index, TColor Value);
    TColor GetRadioColor(int Index) const;
    void SetRadioColor(int Index, TColor Value);
    TColor CheckBorder() const { return FCheckBorder; }
    // Stores without a refresh, unlike SetCheckColor, which asks for a repaint.
    void SetCheckBorder(TColor Value) { FCheckBorder = Value; }
    TColor RadioBorder() const { return FRadioBorder; }
    void SetRadioBorder(TColor Value) { FRadioBorder = Value; }
    AdvMenuUtil::TGradientDirection CheckGradientDirection() const { return FCheckGradientDirection; }
    void SetCheckGradientDirection(AdvMenuUtil::TGradientDirection Value) { FCheckGradientDirection = Value; }
    AdvMenuUtil::TGradientDirection RadioGradientDirection() const { return FRadioGradientDirection; }
    void SetRadioGradientDirection(AdvMenuUtil::TGradientDirection Value) { FRadioGradientDirection = Value; }
    TColor SeparatorColor() const { return FSeparatorColor; }
    void SetSeparatorColor(TColor Value) { FSeparatorColor = Value; }
    int Size() const { return FSize; }
    // The bar is never narrower than 16 pixels.
    void SetSize(int Value);

    // Bundles the four check settings by value, so the result is a snapshot that later setter
    // calls do not change.
    TGlyphBackground Check() const
    {
        return {FCheckColor, FCheckColorTo, FCheckBorder, FCheckGradientDirection};
    }
    TGlyphBackground Radio() const
    {
        return {FRadioColor, FRadioColorTo, FRadioBorder, FRadioGradientDirection};
    }

private:
    TColor FRadioBorder = 0x6F4B4B;
    TColor FCheckBorder = 0x6F4B4B;
    TColor FRadioColor = 0x6FC0FF;
    TColor FRadioColorTo = clNone;
    TColor FCheckColor = 0x6FC0FF;
    TColor FCheckColorTo = clNone;
    AdvMenuUtil::TGradientDirection FCheckGradientDirection = gdVertical;
    AdvMenuUtil::TGradientDirection FRadioGradientDirection = gdVertical;
    bool FDrawn = false;
    // The default lies above the 16 pixel limit of SetSize. Writing this field directly would
    // bypass both the limit and the re-measuring.
    int FSize = 24;
    TColor FSeparatorColor = clNone;
};

// Look of the highlighted item, with its own fonts and mark colours. Check() and Radio() have the
// same form as those of TIconBar, so drawing code can take either set according to the item's
// state.
class TSelectedItem : public TGradientBar {
public:
    TSelectedItem();
    ~TSelectedItem() override;
    void Assign(TPersistent* Source) override;

    TColor GetCheckColor(int Index) const;
    void SetCheckColor(int Index, TColor Value);
    TColor GetRadioColor(int Index) const;
    void SetRadioColor(int Index, TColor Value);
    TColor CheckBorder() const { return FCheckBorder; }
    void SetCheckBorder(TColor Value) { FCheckBorder = Value; }
    TColor RadioBorder() const { return FRadioBorder; }
    void SetRadioBorder(TColor Value) { FRadioBorder = Value; }
    AdvMenuUtil::TGradientDirection CheckGradientDirection() const { return FCheckGradientDirection; }
    void SetCheckGradientDirection(AdvMenuUtil::TGradientDirection Value) { FCheckGradientDirection = Value; }
    AdvMenuUtil::TGradientDirection RadioGradientDirection() const { return FRadioGradientDirection; }
    void SetRadioGradientDirection(AdvMenuUtil::TGradientDirection Value) { FRadioGradientDirection = Value; }
    TColor BorderColor() const { return FBorderColor; }
    // Stores the colour alone; a border colour does not move the item's layout, and no repaint is
    // requested.
    void SetBorderColor(TColor Value) { FBorderColor = Value; }
    TColor ColorMirror() const { return FColorMirror; }
    void SetColorMirror(TColor Value) { FColorMirror = Value; }
    TColor ColorMirrorTo() const { return FColorMirrorTo; }
    void SetColorMirrorTo(TColor Value) { FColorMirrorTo = Value; }
    // The font belongs to this object and exists from construction on. Editing it through this
    // pointer asks for no refresh; SetFont does.
    TFont* Font() const { return FFont.get(); }
    void SetFont(TFont* Value);
    TFont* NotesFont() const { return FNotesFont.get(); }
    void SetNotesFont(TFont* Value);
    bool UseSystemFont() const { return FUseSystemFont; }
    // Asks for re-measuring on each call, even when the value is the one already set.
    void SetUseSystemFont(bool Value);

    // A copy of the marks' settings for the selected state, filled in the member order of
    // TGlyphBackground.
    TGlyphBackground Check() const
    {
        return {FCheckColor, FCheckColorTo, FCheckBorder, FCheckGradientDirection};
    }
    TGlyphBackground Radio() const
    {
        return {FRadioColor, FRadioColorTo, FRadioBorder, FRadioGradientDirection};
    }

private:
    TColor FRadioBorder = 0x6F4B4B;
    TColor FCheckBorder = 0x6F4B4B;
    TColor FRadioColor = 0x3E80FE;
    TColor FRadioColorTo = clNone;
    TColor FCheckColor = 0x3E80FE;
    TColor FCheckColorTo = clNone;
    AdvMenuUtil::TGradientDirection FCheckGradientDirection = gdVertical;
    AdvMenuUtil::TGradientDirection FRadioGradientDirection = gdVertical;
    TColor FBorderColor = 0x6F4B4B;
    // Made in the constructor from the screen's menu font, which is why Font() needs no null test.
    std::unique_ptr<TFont> FFont;
    bool FUseSystemFont = true;
    TColor FColorMirror = clNone;
    TColor FColorMirrorTo = clNone;
    // Starts two points smaller than the menu font, in the window text colour, so notes stay
    // readable on the highlight.
    std::unique_ptr<TFont> FNotesFont;
};

// Top-level items of a menu bar. Kept and assignable; no pop-up menu paints with it.
class TRootItem : public TGradientBar {
public:
    TRootItem();
    ~TRootItem() override;
    void Assign(TPersistent* Source) override;

    // Index 0 Color, 1 ColorTo, 2 ColorMirror, 3 ColorMirrorTo.
    TColor GetSelectedColor(int Index) const;
    // Accepts 0 to 3 and raises for other values; a stored colour is followed by a refresh
    // request.
    void SetSelectedColor(int Index, TColor Value);
    TColor GetHoverColor(int Index) const;
    void SetHoverColor(int Index, TColor Value);
    TFont* Font() const { return FFont.get(); }
    void SetFont(TFont* Value);
    bool UseSystemFont() const { return FUseSystemFont; }
    void SetUseSystemFont(bool Value);
    TColor SelectedBorderColor() const { return FSelectedBorderColor; }
    // The border and text colours lie outside the indexed array and are stored without a refresh.
    void SetSelectedBorderColor(TColor Value) { FSelectedBorderColor = Value; }
    TColor SelectedTextColor() const { return FSelectedTextColor; }
    void SetSelectedTextColor(TColor Value) { FSelectedTextColor = Value; }
    TColor HoverTextColor() const { return FHoverTextColor; }
    void SetHoverTextColor(TColor Value) { FHoverTextColor = Value; }
    TColor HoverBorderColor() const { return FHoverBorderColor; }
    void SetHoverBorderColor(TColor Value) { FHoverBorderColor = Value; }
    AdvMenuUtil::TGradientDirection HoverGradientDirection() const { return FHoverGradientDirection; }
    void SetHoverGradientDirection(AdvMenuUtil::TGradientDirection Value) { FHoverGradientDirection = Value; }
    AdvMenuUtil::TGradientDirection SelectedGradientDirection() const { return FSelectedGradientDirection; }
    void SetSelectedGradientDirection(AdvMenuUtil::TGradientDirection Value)
    {
        FSelectedGradientDirection = Value;
    }

private:
    std::unique_ptr<TFont> FFont;
    TColor FSelectedBorderColor = 0x947C7C;
    TColor FSelectedTextColor = clWindowText;
    bool FUseSystemFont = true;
    TColor FHoverTextColor = clWindowText;
    TColor FHoverBorderColor = 0x6F4B4B;
    // Positions follow the index order given above, and the bounds checks in the indexed methods
    // assume exactly four entries. The two mirror colours start unset as clNone.
    TColor FSelected[4] = {0xF2E8E8, 0xCDB8B9, clNone, clNone};
    TColor FHover[4] = {0xCFF6FF, 0x9DD8FF, clNone, clNone};
    AdvMenuUtil::TGradientDirection FHoverGradientDirection = gdVertical;
    AdvMenuUtil::TGradientDirection FSelectedGradientDirection = gdVertical;
};

// A gradient with an optional picture over it. The picture and the work bitmap are both created on
// demand, so a background that shows only colours carries neither.
class TBackground : public TGradientBar {
public:
    TBackground();
    ~TBackground() override;
    void Assign(TPersistent* Source) override;

    // Reading creates the picture; a bitmap in it is made transparent (automatic key colour) on each read.
    TPicture* Image();
    // The picture without creating it (nullptr when none was made).
    TPicture* ImageOrNull() const { return FImage.get(); }
    // Copies Value into the own picture; nullptr clears the picture and frees it.
    void SetImage(TPicture* Value);
    // True when there is a picture with a non-empty graphic.
    bool HasPicture() const;
    int OffsetX() const { return FOffsetX; }
    // A positive offset moves the picture to the right in every placement that uses it,
    // right-aligned ones included; to move a picture in from the right edge the value must be
    // negative.
    void SetOffsetX(int Value) { FOffsetX = Value; }
    int OffsetY() const { return FOffsetY; }
    // Positive values move the picture down, for bottom placements too.
    void SetOffsetY(int Value) { FOffsetY = Value; }
    TBackgroundPosition Position() const { return FPosition; }
    void SetPosition(TBackgroundPosition Value) { FPosition = Value; }
    int MarginX() const { return FMarginX; }
    // CalcPicturePosition works from the offsets alone; the margins do not enter its result.
    void SetMarginX(int Value) { FMarginX = Value; }
    int MarginY() const { return FMarginY; }
    void SetMarginY(int Value) { FMarginY = Value; }
    // The work bitmap the painter renders into, made on first use.
    TBitmap* WorkBitmap();

    // Where the picture goes inside ARect.
    void CalcPicturePosition(const TRect& ARect, int& X, int& Y) const;

private:
    // Stays nullptr until Image() or SetImage needs it. Test with HasPicture before drawing,
    // because a picture that exists can still be empty.
    std::unique_ptr<TPicture> FImage;
    int FOffsetX = 0;
    int FOffsetY = 0;
    // By default the picture is centred: 50 pixels wide in an area of 200, it starts 75 from the
    // left edge.
    TBackgroundPosition FPosition = bpCenter;
    int FMarginX = 0;
    int FMarginY = 0;
    // Scratch space, not a setting: it is left out of Assign and filled again by whoever renders
    // into it.
    std::unique_ptr<TBitmap> FBitmap;
};

// Look of a separator line, adding thickness, margin and the way its gradient runs to the
// inherited colours.
class TSeparator : public TGradientBar {
public:
    TSeparator();
    void Assign(TPersistent* Source) override;

    int Width() const { return FWidth; }
    // Kept as given, without limits or a refresh, so it takes effect when the menu is next
    // measured or painted.
    void SetWidth(int Value) { FWidth = Value; }
    TGradientType GradientType() const { return FGradientType; }
    void SetGradientType(TGradientType Value) { FGradientType = Value; }
    int GradientWidth() const { return FGradientWidth; }
    void SetGradientWidth(int Value) { FGradientWidth = Value; }
    int Margin() const { return FMargin; }
    void SetMargin(int Value) { FMargin = Value; }

private:
    TGradientType FGradientType = gtBoth;
    int FGradientWidth = 0;
    int FMargin = 2;
    int FWidth = 1;
};

// Holds the three marks a menu draws: sub-menu arrow, check and radio. It has no gradient and so
// stands beside the TGradientBar classes, with a menu pointer of its own.
class TMenuGlyphs : public TPersistent {
public:
    TMenuGlyphs();
    ~TMenuGlyphs() override;
    void Assign(TPersistent* Source) override;

    // The bitmap is there from construction on but can be empty when the program lacks the
    // resource, so test for content before using its size.
    TBitmap* SubMenu() const { return FSubMenu.get(); }
    void SetSubMenu(TBitmap* Value);
    TBitmap* Check() const { return FCheck.get(); }
    void SetCheck(TBitmap* Value);
    TBitmap* Radio() const { return FRadio.get(); }
    void SetRadio(TBitmap* Value);
    TMenu* Menu() const { return FMenu; }
    void SetMenu(TMenu* Value) { FMenu = Value; }

private:
    // Target must be one of the three bitmaps below; it is overwritten in place, which keeps
    // pointers from the accessors valid.
    void SetGlyph(TBitmap* Target, TBitmap* Value);
    std::unique_ptr<TBitmap> FSubMenu;
    std::unique_ptr<TBitmap> FCheck;
    std::unique_ptr<TBitmap> FRadio;
    TMenu* FMenu = nullptr;
};

// Text settings of a bar caption, kept apart from the bar itself. TSideBar adds the geometry, the
// backgrounds and the splitter.
class TBarCaption : public TPersistent {
public:
    TBarCaption();
    ~TBarCaption() override;
    void Assign(TPersistent* Source) override;

    const String& Caption() const { return FCaption; }
    // Copies the text and makes no refresh request; the caller decides when the bar is painted
    // again.
    void SetCaption(const String& Value) { FCaption = Value; }
    TFont* Font() const { return FFont.get(); }
    // Copies Value into the font owned here and asks for re-measuring.
    void SetFont(TFont* Value);
    int OffsetY() const { return FOffsetY; }
    void SetOffsetY(int Value) { FOffsetY = Value; }
    TDirection Direction() const { return FDirection; }
    void SetDirection(TDirection Value) { FDirection = Value; }
    TColor ShadowColor() const { return FShadowColor; }
    void SetShadowColor(TColor Value) { FShadowColor = Value; }
    TColor HighlightColor() const { return FHighlightColor; }
    void SetHighlightColor(TColor Value) { FHighlightColor = Value; }
    int Depth() const { return FDepth; }
    void SetDepth(int Value) { FDepth = Value; }
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value) { FAlignment = Value; }
    TMenu* Menu() const { return FMenu; }
    // TSideBar does not override this, so its two inner backgrounds keep a nullptr menu and the
    // bar's own Refresh speaks for them.
    virtual void SetMenu(TMenu* Value) { FMenu = Value; }

protected:
    // Same contract as TGradientBar::Refresh; it is repeated here because the two bases have no
    // common styled ancestor.
    void Refresh(bool Sizes);

private:
    String FCaption;
    std::unique_ptr<TFont> FFont;
    int FOffsetY = 6;
    TDirection FDirection = dDownToUp;
    TColor FShadowColor = clNone;
    TColor FHighlightColor = clNone;
    int FDepth = 1;
    TAlignment FAlignment = taLeftJustify;
    TMenu* FMenu = nullptr;
};

// The bar along one side of the pop-up. It owns two TBackground objects, one for the surface and
// one for the image, each with its own picture, offsets and placement.
class TSideBar : public TBarCaption {
public:
    TSideBar();
    ~TSideBar() override;
    void Assign(TPersistent* Source) override;

    bool Visible() const { return FVisible; }
    // Stores the flag only. Showing or hiding the bar changes the width of the items, so the menu
    // has to be measured again before the change fits.
    void SetVisible(bool Value) { FVisible = Value; }
    TSideBarVisibleIn VisibleIn() const { return FVisibleIn; }
    void SetVisibleIn(TSideBarVisibleIn Value) { FVisibleIn = Value; }
    TBackground* Background() const { return FBackground.get(); }
    // Copies Value, then asks for re-measuring on the bar's menu.
    void SetBackground(TBackground* Value);
    TBackground* Image() const { return FImage.get(); }
    void SetImage(TBackground* Value);
    int Size() const { return FSize; }
    // Takes the value as it is, without the lower limit that TIconBar::SetSize applies.
    void SetSize(int Value) { FSize = Value; }
    TColor SplitterColor() const { return FSplitterColor; }
    void SetSplitterColor(TColor Value) { FSplitterColor = Value; }
    TColor SplitterColorTo() const { return FSplitterColorTo; }
    void SetSplitterColorTo(TColor Value) { FSplitterColorTo = Value; }
    int SplitterWidth() const { return FSplitterWidth; }
    void SetSplitterWidth(int Value) { FSplitterWidth = Value; }
    int SplitterMargin() const { return FSplitterMargin; }
    void SetSplitterMargin(int Value) { FSplitterMargin = Value; }
    int SplitterGradientWidth() const { return FSplitterGradientWidth; }
    void SetSplitterGradientWidth(int Value) { FSplitterGradientWidth = Value; }
    TGradientType SplitterGradientType() const { return FSplitterGradientType; }
    void SetSplitterGradientType(TGradientType Value) { FSplitterGradientType = Value; }
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value) { FBorderColor = Value; }
    TSideBarPosition Position() const { return FPosition; }
    void SetPosition(TSideBarPosition Value) { FPosition = Value; }
    // The height of the pop-up the bar was last painted on.
    int PopupHeight() const { return FPopupHeight; }
    // Written while painting, not by the user of the styler; for that reason it is state of one
    // pop-up and is not copied by Assign.
    void SetPopupHeight(int Value) { FPopupHeight = Value; }

private:
    bool FVisible = false;
    // Both backgrounds are made in the constructor, so Background() and Image() need no null test.
    std::unique_ptr<TBackground> FBackground;
    std::unique_ptr<TBackground> FImage;
    int FSplitterWidth = 1;
    TSideBarPosition FPosition = spLeft;
    int FSize = 24;
    int FSplitterMargin = 0;
    int FSplitterGradientWidth = 0;
    TGradientType FSplitterGradientType = gtBoth;
    TColor FBorderColor = 0xA19D9D;
    TColor FSplitterColor = 0x808080;
    TColor FSplitterColorTo = clBlack;
    TSideBarVisibleIn FVisibleIn = viFirstVisible;
    // Remains 0 until SetPopupHeight is first called, so do not divide by it untested.
    int FPopupHeight = 0;
};

// Button colours; stored and assignable, not painted by the menus.
class TButtonAppearance : public TPersistent {
public:
    TButtonAppearance();
    ~TButtonAppearance() override;
    void Assign(TPersistent* Source) override;

    // Raised by Changed with this object as the sender, after the new value has been stored, so a
    // handler already reads the new setting.
    TNotifyEvent OnChange;
    TColor Color() const { return FColor; }
    // Goes through Store, as the other colour setters do, so setting the same colour twice raises
    // OnChange once.
    void SetColor(TColor Value) { Store(FColor, Value); }
    TColor ColorTo() const { return FColorTo; }
    void SetColorTo(TColor Value) { Store(FColorTo, Value); }
    TColor DownColor() const { return FDownColor; }
    void SetDownColor(TColor Value) { Store(FDownColor, Value); }
    TColor DownColorTo() const { return FDownColorTo; }
    void SetDownColorTo(TColor Value) { Store(FDownColorTo, Value); }
    TColor HoverColor() const { return FHoverColor; }
    void SetHoverColor(TColor Value) { Store(FHoverColor, Value); }
    TColor HoverColorTo() const { return FHoverColorTo; }
    void SetHoverColorTo(TColor Value) { Store(FHoverColorTo, Value); }
    AdvMenuUtil::TGradientDirection GradientDirection() const { return FGradientDirection; }
    void SetGradientDirection(AdvMenuUtil::TGradientDirection Value);
    TColor BorderColor() const { return FBorderColor; }
    void SetBorderColor(TColor Value) { Store(FBorderColor, Value); }
    TColor DownBorderColor() const { return FDownBorderColor; }
    void SetDownBorderColor(TColor Value) { Store(FDownBorderColor, Value); }
    TColor HoverBorderColor() const { return FHoverBorderColor; }
    void SetHoverBorderColor(TColor Value) { Store(FHoverBorderColor, Value); }
    TFont* CaptionFont() const { return FCaptionFont.get(); }
    void SetCaptionFont(TFont* Value);
    TGlyphPosition GlyphPosition() const { return FGlyphPosition; }
    void SetGlyphPosition(TGlyphPosition Value) { FGlyphPosition = Value; }
    bool UseSystemFont() const { return FUseSystemFont; }
    void SetUseSystemFont(bool Value);

private:
    // Takes the field by reference so that one compare, store and notify sequence serves all the
    // colours; pass only members of this object.
    void Store(TColor& Field, TColor Value);
    // The object knows no menu, so raising OnChange is its only way of telling others about a
    // change.
    void Changed();
    TColor FHoverColor = 0xD2BDB6;
    TColor FColorTo = clNone;
    TColor FColor = clNone;
    TColor FHoverColorTo = clNone;
    TColor FDownColorTo = clNone;
    TColor FDownColor = 0xB59285;
    TColor FDownBorderColor = 0x6A240A;
    TColor FBorderColor = clNone;
    TColor FHoverBorderColor = 0x6A240A;
    AdvMenuUtil::TGradientDirection FGradientDirection = gdVertical;
    std::unique_ptr<TFont> FCaptionFont;
    TGlyphPosition FGlyphPosition = gpLeft;
    bool FUseSystemFont = true;
};

// Owns one object of each style part and ties them to a single menu. The setters copy a whole part
// and then refresh, so a caller may free or reuse the object it passed in.
class TCustomAdvMenuStyler : public TComponent {
public:
    // Following the component model, AOwner frees the styler along with itself; with nullptr the
    // creator has to delete it.
    explicit TCustomAdvMenuStyler(TComponent* AOwner);
    ~TCustomAdvMenuStyler() override;
    void Assign(TPersistent* Source) override;

    // Returns the live part: changes made through it reach this styler directly, and the pointer
    // holds until the styler is destroyed.
    TBackground* Background() const { return FBackground.get(); }
    void SetBackground(TBackground* Value);
    TIconBar* IconBar() const { return FIconBar.get(); }
    void SetIconBar(TIconBar* Value);
    TSelectedItem* SelectedItem() const { return FSelectedItem.get(); }
    void SetSelectedItem(TSelectedItem* Value);
    TRootItem* RootItem() const { return FRootItem.get(); }
    void SetRootItem(TRootItem* Value);
    TMenuGlyphs* Glyphs() const { return FGlyphs.get(); }
    void SetGlyphs(TMenuGlyphs* Value);
    TSideBar* SideBar() const { return FSideBar.get(); }
    void SetSideBar(TSideBar* Value);
    TSeparator* Separator() const { return FSeparator.get(); }
    void SetSeparator(TSeparator* Value);
    TFont* Font() const { return FFont.get(); }
    void SetFont(TFont* Value);
    TFont* NotesFont() const { return FNotesFont.get(); }
    void SetNotesFont(TFont* Value);
    bool UseSystemFont() const { return FUseSystemFont; }
    void SetUseSystemFont(bool Value);
    TColor MenuBorderColor() const { return FMenuBorderColor; }
    // Stored without a refresh; the new frame colour appears when the frame is next painted.
    void SetMenuBorderColor(TColor Value) { FMenuBorderColor = Value; }
    TAntiAlias AntiAlias() const { return FAntiAlias; }
    void SetAntiAlias(TAntiAlias Value);
    TButtonAppearance* ButtonAppearance() const { return FButtonAppearance.get(); }
    // Makes no menu refresh, because the button colours are not painted by the menus.
    void SetButtonAppearance(TButtonAppearance* Value);

    // The menu served (the last one attached), or nullptr.
    TMenu* Menu() const { return FMenu; }
    // Attaches the styler to a menu (nullptr detaches) and refreshes it without re-measuring.
    void SetMenu(TMenu* Value);
    // The background picture rendered at the menu's size, kept between item paints.
    TBitmap* BackgroundBitmap() const { return FBackgroundBitmap.get(); }

protected:
    // Called by the component base when a linked component goes; it drops the link if that
    // component is the served menu.
    void Notification(TComponent* AComponent, TOperation Operation) override;

private:
    // Speaks for the styler's own settings such as fonts and smoothing. The parts use their own
    // Refresh with the same menu pointer.
    void Refresh(bool Sizes);
    bool FUseSystemFont = true;
    std::unique_ptr<TSeparator> FSeparator;
    std::unique_ptr<TBackground> FBackground;
    std::unique_ptr<TFont> FFont;
    std::unique_ptr<TIconBar> FIconBar;
    std::unique_ptr<TMenuGlyphs> FGlyphs;
    std::unique_ptr<TRootItem> FRootItem;
    std::unique_ptr<TSelectedItem> FSelectedItem;
    std::unique_ptr<TSideBar> FSideBar;
    TColor FMenuBorderColor = DefaultMenuBorderColor;
    bool FMenuBarUpdating = false;
    // Not owned. It must be changed through SetMenu, which also updates the parts and registers
    // for the menu's destruction.
    TMenu* FMenu = nullptr;
    // Created empty in the constructor, so it is there before anything has been rendered; having
    // the pointer does not mean it has content.
    std::unique_ptr<TBitmap> FBackgroundBitmap;
    std::unique_ptr<TFont> FNotesFont;
    TAntiAlias FAntiAlias = aaNone;
    // Created like the other parts but left out of SetMenu, since TButtonAppearance has no menu
    // pointer.
    std::unique_ptr<TButtonAppearance> FButtonAppearance;
};

// The styler a form holds; the same as its base (the base already carries everything).
class TAdvMenuStyler : public TCustomAdvMenuStyler {
public:
    // Adds no behaviour, but the type itself counts: TCustomAdvMenuStyler::Assign copies the
    // settings only from a source of this class.
    explicit TAdvMenuStyler(TComponent* AOwner) : TCustomAdvMenuStyler(AOwner) {}
};
