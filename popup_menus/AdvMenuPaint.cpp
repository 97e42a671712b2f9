// The styled menus' owner-draw engine: measuring items, and painting the side bar, icon bar, background,
// selection, glyphs, images, texts and shortcuts of each item.
#include "popup_menus/AdvMenuPaint.h"

#include <algorithm>
#include <cmath>

#include "framework/ActnList.h"
#include "framework/Forms.h"
#include "framework/ImageList.h"
#include "framework/StdCtrls.h"
#include "popup_menus/AdvMenus.h"
#include "popup_menus/gdiplus/GdipObjects.h"

namespace {

// A bit above the key's low byte. It is cut off before ShortCutToText is called, and the "Win+"
// prefix is put on by hand.
constexpr TShortCut scWinKey = 0x0200;

// A null host gives a null styler, so callers test just this result: without a styler nothing is
// measured, drawn or shown.
TCustomAdvMenuStyler* StylerOf(IMenuStyleHost* Host)
{
    return Host ? Host->GetCurrentMenuStyler() : nullptr;
}

bool Contains(const String& Text, const String& Part)
{
    return Text.find(Part) != String::npos;
}

// DrawText with the canvas's font and colour on a transparent background. A single line (no breaks or
// tabs, left to right) is measured and drawn at the advances it is inked with (see TextLineWidth), so an
// item sized by its measure holds its caption and a right-aligned shortcut ends where it was placed.
int CanvasDrawText(TCanvas* Canvas, const String& Text, TRect& R, UINT Flags)
{
    HDC dc = Canvas->Handle();
    HGDIOBJ old = SelectObject(dc, Canvas->Font()->Handle());
    SetTextColor(dc, ColorToColorRef(Canvas->Font()->Color()));
    int oldMode = SetBkMode(dc, TRANSPARENT);
    const bool line =
        !(Flags & (DT_RTLREADING | DT_WORDBREAK)) && Text.find_first_of(L"\t\r\n") == String::npos;
    // DrawText lays out an unbroken text the same with or without the single-line flag, except that it
    // centres vertically only with it.
    const UINT lineFlags =
        (Flags & DT_SINGLELINE) ? Flags : (Flags & ~UINT(DT_VCENTER | DT_BOTTOM)) | DT_SINGLELINE;
    int h;
    // DrawTextLine may decline by returning false, and then DrawTextW below still draws the text
    // with the caller's unchanged Flags.
    if (line && !(Flags & DT_CALCRECT) && DrawTextLine(dc, Text, R, lineFlags)) {
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        // This path bypasses DrawTextW, whose return value is the text height, so the height is
        // taken from the selected font instead.
        h = tm.tmHeight;
    } else {
        h = ::DrawTextW(dc, Text.c_str(), int(Text.size()), &R, Flags);
        // Only the right edge is replaced; the height stays DrawTextW's. With R.left 40 and an
        // inked width of 62, R.right becomes 102. An empty text keeps the rectangle DrawTextW
        // gave.
        if (line && (Flags & DT_CALCRECT) && !Text.empty())
            R.right = R.left + TextLineWidth(dc, Text, Flags);
    }
    SetBkMode(dc, oldMode);
    SelectObject(dc, old);
    return h;
}

// A line's width with the canvas's font, as CanvasDrawText inks it.
int CanvasLineWidth(TCanvas* Canvas, const String& Text)
{
    HDC dc = Canvas->Handle();
    HGDIOBJ old = SelectObject(dc, Canvas->Font()->Handle());
    const int w = TextLineWidth(dc, Text, 0);
    SelectObject(dc, old);
    return w;
}

// An item sits in a later column when it, or a visible item before it, starts a break.
bool IsAfterBreak(TMenuItem* Item)
{
    TMenuItem* parent = Item->Parent();
    if (!parent)
        return Item->Break() != mbNone;
    for (int i = 0; i < parent->Count(); ++i) {
        TMenuItem* it = parent->Items(i);
        // The item's own break counts even while it is hidden; a hidden item before it is passed
        // over. With a break on the second of three visible items, the first gives false, the
        // second and third true.
        if ((it == Item || it->Visible()) && it->Break() != mbNone)
            return true;
        if (it == Item)
            break;
    }
    return false;
}

// Picks the one item of a level that paints the side bar for the whole menu. A level with no
// visible item gives false; an item without a parent counts as first.
bool IsFirstVisible(TMenuItem* Item)
{
    TMenuItem* parent = Item->Parent();
    if (!parent)
        return true;
    for (int i = 0; i < parent->Count(); ++i)
        if (parent->Items(i)->Visible())
            return parent->Items(i) == Item;
    return false;
}

// A menu that is not a pop-up has no alignment to ask for and is treated as left-aligned.
TPopupAlignment AlignmentOf(TMenuItem* Item)
{
    auto* popup = dynamic_cast<TPopupMenu*>(Item->GetParentMenu());
    return popup ? popup->Alignment : paLeft;
}

// The union of the screen rectangles of the item's menu level, moved to (0, 0), strip taken off. When the
// level is not on screen (painting into a bitmap, say) the item's own rectangle stands in for it, so the
// icon bar and background still cover the item.
TRect MenuRectangle(TMenuItem* Item, TCanvas* Canvas, const TRect& ItemRect)
{
    TMenuItem* parent = Item->Parent();
    HMENU menu = parent ? parent->Handle() : nullptr;
    HWND wnd = WindowFromDC(Canvas->Handle());
    TRect u;
    bool any = false;
    if (menu) {
        int count = GetMenuItemCount(menu);
        for (int i = 0; i < count; ++i) {
            RECT r;
            // An item whose rectangle cannot be had, or is empty, adds nothing to the union. If
            // that holds for the whole level, any stays false and ItemRect is the answer.
            if (!GetMenuItemRect(wnd, menu, UINT(i), &r) || IsRectEmpty(&r))
                continue;
            if (!any) {
                u = TRect(r);
                any = true;
            } else {
                UnionRect(&u, &u, &r);
            }
        }
    }
    if (!any)
        return ItemRect;
    // Screen positions become menu positions. Two items at (500,300)-(700,322) and
    // (500,322)-(700,344) unite to that block and end as (0,0)-(200,44), less the strip on the
    // right that MeasureStyledItem added to the width.
    u.Offset(-u.left, -u.top);
    u.right -= MenuWindowStrip;
    return u;
}

// Normal and selected items each have their own switch between the system menu font and a styler
// font. The canvas font is replaced as a whole, so bold and the disabled colour must be set after
// this call, as DrawStyledItemText does.
void ApplyItemFont(TCanvas* Canvas, TCustomAdvMenuStyler* Styler, bool Selected)
{
    TFont* font;
    if (Selected)
        font = Styler->SelectedItem()->UseSystemFont() ? Screen->MenuFont() : Styler->SelectedItem()->Font();
    else
        font = Styler->UseSystemFont() ? Screen->MenuFont() : Styler->Font();
    Canvas->Font()->Assign(font);
}

TColor DisabledColor(bool Selected)
{
    if (!Selected)
        return clBtnShadow;
    // On a selected item the shadow colour vanishes if the scheme's highlight is the same colour.
    // The comparison is made on resolved RGB values, because two different system colour names can
    // stand for one colour.
    return ColorToRGB(clHighlight) == ColorToRGB(clBtnShadow) ? clBtnHighlight : clBtnShadow;
}

// Draws a glyph with its key colour left out. A monochrome glyph is a shape: its black pixels take Color
// and its white ones are background, whatever pixel happens to sit in its corner.
void DrawGlyph(TCanvas* Canvas, int X, int Y, TBitmap* Glyph, TColor Color)
{
    if (!Glyph || Glyph->Empty())
        return;
    TColor key = Glyph->Monochrome() ? clWhite : Glyph->TransparentColor();
    TCanvas* src = Glyph->Canvas();
    HDC dc = Canvas->Handle();
    COLORREF mono = ColorToColorRef(Color);
    for (int y = 0; y < Glyph->Height(); ++y)
        for (int x = 0; x < Glyph->Width(); ++x) {
            TColor c = src->Pixels(x, y);
            // A pixel of the key colour is skipped rather than painted, so the icon bar or
            // selection already drawn beneath shows through.
            if (c == key)
                continue;
            SetPixelV(dc, X + x, Y + y, Glyph->Monochrome() ? mono : ColorToColorRef(c));
        }
    Glyph->FreeContext();
}

// Under the default rounding mode a half goes to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
// Adding 0.5 and truncating would move such positions by a pixel.
int RoundHalfEven(double V)
{
    return int(std::nearbyint(V));
}

String KeyLayoutName(WORD Key)
{
    // GetKeyNameTextW takes the scan code in bits 16 to 23 of its argument, hence the shift.
    UINT scan = MapVirtualKeyW(Key, 0) << 16;
    // Bit 24 marks an extended key. Delete, for one, shares its scan code with a keypad key and
    // needs the bit to get its own name. The five keys left out here are named as the main ones,
    // not as the keypad Enter or the right-hand Ctrl and Alt.
    if (Key != VK_BACK && Key != VK_RETURN && Key != VK_SHIFT && Key != VK_CONTROL && Key != VK_MENU)
        scan |= 0x1000000;
    wchar_t buf[256] = {};
    int n = GetKeyNameTextW(LONG(scan), buf, 255);
    // A failed lookup returns 0 and gives an empty name.
    String name(buf, size_t(std::max(n, 0)));
    // The first letter stays as the layout gives it and the rest go to lower case, except a letter
    // right after an opening bracket: "PAGE DOWN" becomes "Page down", "DEL (NUM)" becomes "Del
    // (Num)".
    for (size_t i = 1; i < name.size(); ++i)
        name[i] = name[i - 1] == L'(' ? wchar_t(towupper(name[i])) : wchar_t(towlower(name[i]));
    return name;
}

// A GDI+ font of the framework font's name and size, regular; "Arial" when GDI+ does not know the name.
TGPFont* MakeRegularFont(TFont* Font)
{
    auto* family = new TGPFontFamily(Font->Name().c_str());
    if (family->lastResult == FontFamilyNotFound || family->lastResult == FontStyleNotFound) {
        delete family;
        family = new TGPFontFamily(L"Arial");
    }
    auto* font = new TGPFont(family, float(Font->Size()), FontStyleRegular, UnitPoint);
    delete family;
    return font;
}

// Paints from back to front: background, picture layer, caption, border, splitter. S covers the
// full height of the menu, since one item paints the bar for the whole level.
void PaintSideBar(TCanvas* Canvas, TCustomAdvMenuStyler* Styler, const TRect& S)
{
    TSideBar* sb = Styler->SideBar();
    PaintBackgroundStyle(Canvas, S, sb->Background(), true);
    if (sb->Image()->Color() != clNone && sb->Image()->HasPicture())
        PaintBackgroundStyle(Canvas, S, sb->Image(), true);

    if (!sb->Caption().empty()) {
        Canvas->Font()->Assign(sb->Font());
        HFONT rotated = AdvMenuUtil::CreateRotatedFont(sb->Font(), sb->Direction() == dUpToDown ? -90 : 90);
        HDC dc = Canvas->Handle();
        HGDIOBJ old = SelectObject(dc, rotated);
        const String& caption = sb->Caption();
        // The extent ignores the font's rotation: cx is the caption's length, which runs along the
        // bar, and cy its line height, which lies across it.
        SIZE ext{};
        GetTextExtentPoint32W(dc, caption.c_str(), int(caption.size()), &ext);
        int cx = ext.cx, cy = ext.cy;
        // Counted from the band's own corner, so the caption follows the band to either side.
        int x = S.left + RoundHalfEven((sb->Size() - cy) / 2.0 - 0.5);
        int oldMode = SetBkMode(dc, TRANSPARENT);
        RECT clip{S.left, S.top, S.right, S.bottom + 1};
        bool down = sb->Direction() == dUpToDown;
        // Until the direction is dealt with below, y is the lower end of the caption, counted from
        // the top of the bar; upward text starts there and climbs cx pixels.
        int y;
        if (sb->Alignment() == taCenter) {
            // With a bar 200 high and a caption 80 long this is 139.5, rounded to 140, so the
            // caption spans 60 to 140.
            y = RoundHalfEven((RectHeight(S) + cx) / 2.0 - 0.5);
        } else if ((sb->Alignment() == taRightJustify) != down) {
            // Right-justified text running up and left-justified text running down both belong at
            // the top: the caption's upper end lands on OffsetY.
            y = sb->OffsetY() + cx;
        } else {
            // The remaining cases sit at the bottom, OffsetY above the edge, and are lifted by the
            // picture's height when the picture occupies a bottom corner.
            y = RectHeight(S) - sb->OffsetY();
            TBackground* image = sb->Image();
            if (image->HasPicture() &&
                (image->Position() == bpBottomLeft || image->Position() == bpBottomRight))
                y -= image->ImageOrNull()->Height();
        }
        y += S.top;
        // Downward text begins at its upper end, so y goes back by the length. Its letters have
        // their tops to the right and extend leftwards from the drawing point, so x moves over by
        // the line height.
        if (down) {
            y -= cx;
            x += cy + 1;
        }
        int d = sb->Depth();
        auto out = [&](int X, int Y, TColor C) {
            SetTextColor(dc, ColorToColorRef(C));
            ExtTextOutW(dc, X, Y, ETO_CLIPPED, &clip, caption.c_str(), UINT(caption.size()), nullptr);
        };
        // The highlight copy goes down and left by the depth, the shadow copy up and right, and
        // the caption comes last so that it lies over both.
        if (sb->HighlightColor() != clNone)
            out(x - d, y + d, sb->HighlightColor());
        if (sb->ShadowColor() != clNone)
            out(x + d, y - d, sb->ShadowColor());
        out(x, y, sb->Font()->Color());
        // The rotated font has to leave the device context before it is deleted, as GDI does not
        // delete a font that is still selected.
        SelectObject(dc, old);
        DeleteObject(rotated);
        SetBkMode(dc, oldMode);
    }

    int sw = sb->SplitterWidth();
    bool left = sb->Position() == spLeft;
    // The frame leaves out the splitter, which lies on the side facing the items. For a left bar
    // from 0 to 28 with a splitter of 4, the frame covers 0 to 24 and the splitter 24 to 28.
    if (sb->BorderColor() != clNone) {
        TRect b = S;
        if (left)
            b.right -= sw;
        else
            b.left += sw;
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(sb->BorderColor());
        Canvas->FrameRect(b);
    }
    if (sb->SplitterColor() != clNone) {
        TRect strip = left ? TRect(S.right - sw, S.top, S.right, S.bottom)
                           : TRect(S.left, S.top, S.left + sw, S.bottom);
        DrawGradientLine(nullptr, Canvas, strip, sb->SplitterMargin(), sb->SplitterGradientWidth(),
                         sb->SplitterGradientType(), gdVertical, sb->SplitterColor(), sb->SplitterColorTo());
    }
}

void PaintSeparator(TCanvas* Canvas, TCustomAdvMenuStyler* Styler, TRect R)
{
    TSeparator* sep = Styler->Separator();
    R.left += Styler->IconBar()->Size();
    // For a width of 3 MeasureStyledItem makes the item 5 high. With R from 10 to 15 the middle is
    // 12 and the line runs from 11 to 14, which leaves one pixel free above and below.
    int mid = R.top + RectHeight(R) / 2;
    int w = sep->Width();
    TRect line(R.left, mid - w / 2, R.right, mid + (w + 1) / 2);
    DrawGradientLine(nullptr, Canvas, line, sep->Margin(), sep->GradientWidth(), sep->GradientType(),
                     sep->GradientDirection(), sep->Color(), sep->ColorTo());
}

// R arrives without the side bar's band. The selection is drawn first, then the check box and
// picture, the sub-menu arrow, the caption and the shortcut, each over what came before.
void PaintItemContent(TMenuItem* Item, TCanvas* Canvas, TCustomAdvMenuStyler* Styler, IMenuStyleHost* Host,
                      TRect R, TOwnerDrawState State)
{
    TSelectedItem* sel = Styler->SelectedItem();
    TIconBar* ib = Styler->IconBar();
    bool selected = (State & odSelected) != 0;
    if (selected)
        DrawMirrorGradientBox(nullptr, Canvas, R, true, sel->BorderColor(), sel->GradientDirection(),
                              sel->Color(), sel->ColorTo(), sel->ColorMirror(), sel->ColorMirrorTo());

    TPopupAlignment alignment = AlignmentOf(Item);
    unsigned alignFlag = alignment == paRight ? DT_RIGHT : alignment == paCenter ? DT_CENTER : DT_LEFT;

    // The glyph cell spans the icon bar, one pixel short at top and bottom, and is then reduced to
    // a square of its shorter side: an icon bar of 24 and an item 22 high give a square of 20.
    TRect g0(R.left, R.top + 1, R.left + ib->Size(), R.bottom - 1);
    int s = std::min(RectWidth(g0), RectHeight(g0));
    CenterSizeInRect(g0, s, s);

    const int index = Item->ImageIndex();
    TCustomImageList* images = Item->GetImageList();
    // The picture sources exclude each other in a fixed order: an image from the menu's or the
    // action's list, then the item's bitmap, then the check or radio glyph. The index is checked
    // against the list's count, so a stale index falls through to the next source.
    bool hasImage = images && index >= 0 && index < images->Count();
    auto* action = dynamic_cast<TCustomAction*>(Item->Action());
    TCustomActionList* actions = action ? action->ActionList() : nullptr;
    bool hasActionImage = actions && actions->Images() && index != -1 && index < actions->Images()->Count();
    bool hasBitmap = !hasImage && !hasActionImage && Item->HasBitmap();
    bool hasCheck = Item->Checked() && !hasImage && !hasActionImage && !hasBitmap;
    auto* adv = dynamic_cast<TAdvPopupMenu*>(Item->GetParentMenu());
    TCustomImageList* disabledImages = adv ? adv->DisabledImages() : nullptr;

    if (hasImage || hasActionImage || hasBitmap || hasCheck) {
        TRect g = g0;
        TGlyphBackground check = selected ? sel->Check() : ib->Check();
        // A checked item that has a picture gets no tick; the box behind the picture is what shows
        // its state.
        if (Item->Checked())
            DrawGradientBox(nullptr, Canvas, g0, !(State & odDisabled), check.Border, check.Direction,
                            check.Color, check.ColorTo);
        if (hasImage || hasActionImage) {
            // A disabled item shows the images made for disabled commands, drawn as they are.
            TCustomImageList* list = images;
            bool enabled = Item->Enabled();
            auto* manager = dynamic_cast<TActionManager*>(actions);
            TCustomImageList* disabledList =
                hasActionImage ? (manager ? manager->DisabledImages() : nullptr) : disabledImages;
            if (!enabled && disabledList) {
                list = disabledList;
                enabled = true;
            } else if (hasActionImage) {
                list = actions->Images();
            }
            CenterSizeInRect(g, list->Width(), list->Height());
            // The list may have been swapped since the index was checked, and a list of disabled
            // images can be shorter than the normal one, so the index is tested again on the list
            // that will draw.
            if (index >= 0 && index < list->Count())
                list->Draw(Canvas, g.left, g.top, index, enabled);
        } else if (hasCheck) {
            TBitmap* glyph = Item->RadioItem() ? Styler->Glyphs()->Radio() : Styler->Glyphs()->Check();
            CenterSizeInRect(g, glyph->Width(), glyph->Height());
            TGlyphBackground bg = Item->RadioItem() ? (selected ? sel->Radio() : ib->Radio())
                                                    : (selected ? sel->Check() : ib->Check());
            DrawGradientBox(nullptr, Canvas, g0, !(State & odDisabled), bg.Border, bg.Direction, bg.Color,
                            bg.ColorTo);
            // The box just drawn can reach the item's left edge when the icon bar is narrower than
            // the item is high, so the selection's border is drawn again over it.
            if (selected && sel->BorderColor() != clNone) {
                Canvas->Brush()->SetStyle(bsSolid);
                Canvas->Brush()->SetColor(sel->BorderColor());
                Canvas->FrameRect(R);
            }
            DrawGlyph(Canvas, g.left, g.top, glyph, clBtnText);
        } else {
            TBitmap* bmp = Item->Bitmap();
            CenterSizeInRect(g, bmp->Width(), bmp->Height());
            bmp->SetTransparent(true);
            bmp->SetTransparentMode(tmAuto);
            Canvas->Draw(g.left, g.top, bmp);
        }
    }

    // A right-to-left menu on a system that shows such languages opens its sub-menus to the left; the
    // right-pointing arrow would mislead there.
    TMenu* menu = Item->GetParentMenu();
    bool mirrored = SysLocale.MiddleEast && menu && menu->BiDiMode() == bdRightToLeft;
    if (Item->Count() > 0 && !mirrored) {
        TBitmap* arrow = Styler->Glyphs()->SubMenu();
        // The arrow gets a box 3 wide and 6 high, centred vertically. In an item from 0 to 22 y is
        // 8; with the right edge at 200 the box runs from 192 to 195. A right-aligned menu has it
        // at the left edge instead.
        int y = (R.top + R.bottom - 5) / 2;
        TRect box = alignment == paRight ? TRect(R.left + 5, y, R.left + 8, y + 6)
                                         : TRect(R.right - 8, y, R.right - 5, y + 6);
        CenterSizeInRect(box, arrow->Width(), arrow->Height());
        DrawGlyph(Canvas, box.left, box.top, arrow, clBlack);
    }

    R.left += ib->Size() + 8;
    unsigned format = alignFlag | DT_SINGLELINE | DT_EXPANDTABS;
    TRect saved = R;
    // The first call shrinks R to the text's size, the offset centres it in the saved height, and
    // the second call draws. An item 22 high with text 15 high moves down by 3. When the text
    // cannot be measured R is unchanged and the offset is 0.
    DrawStyledItemText(Item, Canvas, Item->Caption(), R, State, format | DT_CALCRECT | DT_NOCLIP);
    R.Offset(0, (RectHeight(saved) - RectHeight(R)) / 2);
    DrawStyledItemText(Item, Canvas, Item->Caption(), R, State, format);

    if (Item->ShortCut() != 0) {
        // The shortcut shares the caption's vertical place; just the right edge goes back to the
        // item's, 10 pixels in, and the text is aligned against it.
        R.right = saved.right - 10;
        DrawStyledItemText(Item, Canvas, ShortCutDisplayText(Item->ShortCut(), Host->GetIntlKeybShortCuts()),
                           R, State, DT_RIGHT);
    }
}

} // namespace

// The result has at least one part, so callers may use front() and back() unchecked. Empty parts
// are kept: a caption ending in the separator has an empty last part. The loop moves on by the
// separator's length, which therefore must not be zero.
std::vector<String> SplitNotes(const String& Caption)
{
    std::vector<String> parts;
    size_t start = 0;
    for (;;) {
        size_t at = Caption.find(NoteSeparator, start);
        if (at == String::npos) {
            parts.push_back(Caption.substr(start));
            return parts;
        }
        parts.push_back(Caption.substr(start, at - start));
        start = at + NoteSeparator.size();
    }
}

bool IsSideBarShown(TMenuItem* Item)
{
    TCustomAdvMenuStyler* styler = StylerOf(ItemStyleHost(Item));
    if (!styler || !styler->SideBar()->Visible())
        return false;
    if (!dynamic_cast<TPopupMenu*>(Item->GetParentMenu()))
        return false;
    switch (styler->SideBar()->VisibleIn()) {
    case viFirstLevel:
        // The parent of a first-level item is the menu's root item, which has no parent itself; an
        // item of a sub-menu has a grandparent and is refused.
        return Item->Parent() && !Item->Parent()->Parent();
    case viAnyLevel:
        return true;
    default:
        // The first visible drop-down of a menu bar: a pop-up menu has none.
        return false;
    }
}

String ShortCutDisplayText(TShortCut ShortCut, bool International)
{
    if (!International) {
        String text = ShortCutToText(TShortCut(ShortCut & ~scWinKey));
        return (ShortCut & scWinKey) ? L"Win+" + text : text;
    }
    // The low byte is the virtual key, the modifiers are bits above it. Function keys are named by
    // number, as VK_F1 is 112 and 112 - 111 gives "F1"; other keys take their name from the
    // keyboard layout.
    WORD key = ShortCut & 0xFF;
    String text = key >= VK_F1 && key <= VK_F24 ? L"F" + IntToStr(key - 111) : KeyLayoutName(key);
    // Each modifier is put in front of the text so far, so the reading order is the reverse of the
    // tests: Alt, Ctrl, Shift, key.
    if (ShortCut & scShift)
        text = KeyLayoutName(VK_SHIFT) + L"+" + text;
    if (ShortCut & scCtrl)
        text = KeyLayoutName(VK_CONTROL) + L"+" + text;
    if (ShortCut & scAlt)
        text = KeyLayoutName(VK_MENU) + L"+" + text;
    return text;
}

// Width and Height go in as well as out: the incoming Height is the starting point, and both are
// left alone when there is no styler. SideBarShown must match what PaintStyledItem gets, or the
// room reserved here and the shift made there disagree.
void MeasureStyledItem(TMenuItem* Item, TCanvas* Canvas, int& Width, int& Height, bool SideBarShown)
{
    if (!Item->Visible()) {
        Width = 0;
        Height = 0;
        return;
    }
    IMenuStyleHost* host = ItemStyleHost(Item);
    TCustomAdvMenuStyler* styler = StylerOf(host);
    if (!styler)
        return;
    if (Item->IsLine()) {
        Width = -2;
        Height = styler->Separator()->Width() + 2;
        return;
    }
    TIconBar* ib = styler->IconBar();
    Width = ib->Size();
    // An image list sets the least height even for an item that shows no image of its own, which
    // keeps the items of such a menu equally high.
    if (TCustomImageList* images = Item->GetImageList())
        Height = std::max(Height, images->Height());
    else if (Item->HasBitmap())
        Height = std::max(Height, Item->Bitmap()->Height());
    else
        Height -= 3;
    Width += 15;
    Height += 2;

    bool showNotes = host->GetShowNotes();
    const String& caption = Item->Caption();
    // With notes on, just the first part shares a line with the shortcut; the notes are measured
    // further down in their own font.
    String text = showNotes ? SplitNotes(caption).front() : caption;
    if (Item->ShortCut() != 0)
        text += ShortCutDisplayText(Item->ShortCut(), host->GetIntlKeybShortCuts());

    if (!styler->UseSystemFont())
        Canvas->Font()->Assign(styler->Font());
    else if (!styler->SelectedItem()->UseSystemFont())
        Canvas->Font()->Assign(styler->SelectedItem()->Font());

    TRect r;
    CanvasDrawText(Canvas, text, r, DT_CALCRECT | DT_SINGLELINE);
    Width += RectWidth(r) + 7;
    int textHeight = RectHeight(r) + 6;

    if (Item->ShortCut() & scWinKey)
        Width += CanvasLineWidth(Canvas, L"Win+");
    // The bar stands beside the first column only, so items in later columns reserve no room for
    // it. PaintStyledItem applies the same test.
    if (SideBarShown && !IsAfterBreak(Item))
        Width += styler->SideBar()->Size() + styler->SideBar()->SplitterWidth();
    // Rounds up to an even number, 17 to 18. The text height is compared afterwards, so the final
    // height can still be odd.
    Height = ((Height + 1) / 2) * 2;
    Width += MenuWindowStrip;

    if (showNotes && Contains(caption, NoteSeparator)) {
        Canvas->Font()->Assign(styler->NotesFont());
        int line = Canvas->TextHeight(L"gh");
        std::vector<String> parts = SplitNotes(caption);
        int widest = 0;
        // The loop stops before the last part but adds a line per round, which is one line per
        // note, because the caption's own line is already in textHeight: a caption with two notes
        // has three parts and adds two lines.
        for (size_t i = 0; i + 1 < parts.size(); ++i) {
            widest = std::max(widest, CanvasLineWidth(Canvas, parts[i]));
            textHeight += line;
        }
        if (!parts.back().empty())
            widest = std::max(widest, CanvasLineWidth(Canvas, parts.back()));
        if (widest > 0)
            Width = std::max(Width, widest + ib->Size() + 25);
    }
    Height = std::max(Height, textHeight);
}

// Composes the background in the object's work bitmap and copies it to the canvas in one step. The
// bitmap covers Rect less the margins, so positions inside it count from that reduced corner.
void PaintBackgroundStyle(TCanvas* Canvas, const TRect& Rect, TBackground* Background, bool Fill)
{
    TRect b(Rect.left + Background->MarginX(), Rect.top + Background->MarginY(),
            Rect.right - Background->MarginX(), Rect.bottom - Background->MarginY());
    if (b.IsEmpty())
        return;
    TBitmap* work = Background->WorkBitmap();
    work->SetPixelFormat(pf32bit);
    work->SetSize(RectWidth(b), RectHeight(b));
    bool picture = Background->HasPicture();
    TGraphic* graphic = picture ? Background->Image()->Graphic() : nullptr;
    TBackgroundPosition pos = Background->Position();
    TRect bounds = BitmapBounds(work);
    // The gradient is skipped when an opaque picture is tiled or stretched, as it would cover the
    // whole area anyway. In other cases the gradient shows around or through the picture.
    if (Fill && (!picture || (pos != bpTiled && pos != bpStretched) || graphic->Transparent()))
        FillGradient(work, work->Canvas(), bounds, Background->GradientDirection(), Background->Color(),
                     Background->ColorTo());
    if (picture) {
        TCanvas* wc = work->Canvas();
        int pw = graphic->Width(), ph = graphic->Height();
        switch (pos) {
        case bpTiled:
            // The picture's size is the step of both loops, so a size of zero would never let them
            // end.
            if (pw >= 1 && ph >= 1)
                for (int y = 0; y < work->Height(); y += ph)
                    for (int x = 0; x < work->Width(); x += pw)
                        wc->Draw(x, y, graphic);
            break;
        case bpStretched:
            wc->StretchDraw(bounds, graphic);
            break;
        case bpXY:
            // The offset counts from inside the margins: with Rect.left 100, a horizontal margin
            // of 4 and an offset of 10 the picture starts at 114.
            wc->Draw(Background->OffsetX(), Background->OffsetY(), graphic);
            break;
        default: {
            int x, y;
            Background->CalcPicturePosition(bounds, x, y);
            wc->Draw(x, y, graphic);
            break;
        }
        }
    }
    Canvas->Draw(b.left, b.top, work);
}

// Draws one item as its slice of a menu-wide picture: gradients and background are laid out over
// the rectangle m of the whole level and cut to this item, so neighbouring items join without a
// seam. SideBarShown must be the value used for measuring.
void PaintStyledItem(TMenuItem* Item, TCanvas* Canvas, TRect Rect, TOwnerDrawState State, bool SideBarShown)
{
    IMenuStyleHost* host = ItemStyleHost(Item);
    TCustomAdvMenuStyler* styler = StylerOf(host);
    if (!styler)
        return;
    TSideBar* sb = styler->SideBar();
    bool sideBar = SideBarShown && !IsAfterBreak(Item);
    int band = sb->Size() + sb->SplitterWidth();
    TRect r = Rect;
    // Either way the item loses the band's width. With Rect from 0 to 200 and a band of 28, a left
    // bar leaves 28 to 200 and a right bar 0 to 172.
    if (sideBar) {
        r.left += band;
        if (sb->Position() == spRight)
            r.Offset(-band, 0);
    }
    TRect m = MenuRectangle(Item, Canvas, Rect);

    // One item paints the bar over the full menu height; the others just keep out of its band.
    if (sideBar && IsFirstVisible(Item)) {
        TRect s = m;
        sb->SetPopupHeight(RectHeight(s));
        if (sb->Position() == spLeft)
            s.right = s.left + band;
        else
            s.left = s.right - band;
        PaintSideBar(Canvas, styler, s);
    }

    TIconBar* ib = styler->IconBar();
    // The bar is as high as the menu but is clipped to r, so each item shows its own part of a
    // single gradient.
    TRect bar(r.left, m.top, r.left + ib->Size(), m.bottom);
    FillGradientClipped(nullptr, Canvas, bar, ib->GradientDirection(), ib->Color(), ib->ColorTo(), r);
    if (ib->SeparatorColor() != clNone) {
        Canvas->Pen()->SetColor(ib->SeparatorColor());
        Canvas->Pen()->SetWidth(1);
        Canvas->MoveTo(bar.right - 1, bar.top);
        Canvas->LineTo(bar.right - 1, bar.bottom);
    }

    TBackground* bg = styler->Background();
    TRect d = r;
    d.left = bar.right;
    TRect area(bar.right, m.top, r.right, m.bottom);
    // The margin is filled with the plain colour first, then d shrinks, so the gradient and
    // picture below stay inside it. This happens per item, not once around the menu.
    if (bg->MarginX() > 0 || bg->MarginY() > 0) {
        Canvas->Brush()->SetStyle(bsSolid);
        Canvas->Brush()->SetColor(bg->Color());
        Canvas->FillRect(d);
        d = TRect(d.left + bg->MarginX(), d.top + bg->MarginY(), d.right - bg->MarginX(),
                  d.bottom - bg->MarginY());
    }
    FillGradientClipped(nullptr, Canvas, area, bg->GradientDirection(), bg->Color(), bg->ColorTo(), d);
    if (bg->HasPicture() && !d.IsEmpty()) {
        TBitmap* cache = styler->BackgroundBitmap();
        // The picture is rendered once for a given menu size and shared by the items; a new width
        // or height is what triggers rendering here.
        if (cache->Width() != RectWidth(m) || cache->Height() != RectHeight(m)) {
            cache->SetPixelFormat(pf32bit);
            cache->SetSize(RectWidth(m), RectHeight(m));
            // Rendered over the background colours, so a picture that does not cover the menu (or has
            // see-through parts) shows them around it instead of a blank cache.
            PaintBackgroundStyle(cache->Canvas(), m, bg, true);
        }
        Canvas->CopyMode = cmSrcCopy;
        // Source and target are the same rectangle because the cache is laid out like the menu
        // itself, from (0, 0), so each item copies the part that lies behind it.
        Canvas->CopyRect(d, cache->Canvas(), d);
    }

    if (Item->IsLine())
        PaintSeparator(Canvas, styler, r);
    else
        PaintItemContent(Item, Canvas, styler, host, r, State);

    // Comes last so that what it draws lies over the item's own painting.
    PaintMenuWindowFrame(Item, Canvas);
}

// Serves two kinds of call: with DT_CALCRECT it may resize Rect and draws nothing, without it the
// text is drawn. PaintItemContent makes both calls for a caption, the measuring one first.
void DrawStyledItemText(TMenuItem* Item, TCanvas* Canvas, const String& Text, TRect& Rect,
                        TOwnerDrawState State, unsigned Format)
{
    IMenuStyleHost* host = ItemStyleHost(Item);
    TCustomAdvMenuStyler* styler = StylerOf(host);
    if (!styler)
        return;
    if (TMenu* menu = Item->GetParentMenu(); menu && menu->IsRightToLeft())
        Format |= DT_RIGHT | DT_RTLREADING;
    bool calc = (Format & DT_CALCRECT) != 0;
    String text = Text;
    // An empty caption, or a lone ampersand that merely marks a hotkey, has nothing to measure;
    // the added space gives the rectangle a line's height.
    if (calc && (text.empty() || text == L"&"))
        text += L" ";
    bool selected = (State & odSelected) != 0;
    Canvas->Brush()->SetStyle(bsClear);
    ApplyItemFont(Canvas, styler, selected);
    if (Item->Default())
        Canvas->Font()->SetStyle(Canvas->Font()->Style() | fsBold);
    bool disabled = !Item->Enabled();
    TColor disabledColor = DisabledColor(selected);
    TAntiAlias aa = styler->AntiAlias();
    bool notes = host->GetShowNotes() && Contains(text, NoteSeparator);

    // Plain GDI text without notes is the one case that can be measured, so this test must come
    // before the early return for measuring calls.
    if (!notes && aa == aaNone) {
        if (disabled)
            Canvas->Font()->SetColor(disabledColor);
        CanvasDrawText(Canvas, text, Rect, Format);
        return;
    }
    // These paths cannot measure; on the measuring call they leave Rect as it is and draw nothing, so the
    // text is drawn once, by the drawing call, at the same place.
    if (calc)
        return;

    TFont* noteFont = selected ? styler->SelectedItem()->NotesFont() : styler->NotesFont();
    std::vector<String> parts = notes ? SplitNotes(text) : std::vector<String>{text};

    if (aa != aaNone) {
        TGPGraphics g(Canvas->Handle());
        g.SetTextRenderingHint(aa == aaClearType ? TextRenderingHintClearTypeGridFit
                                                 : TextRenderingHintAntiAlias);
        TGPStringFormat format(StringFormatFlagsNoWrap |
                                   ((Format & DT_RTLREADING) ? StringFormatFlagsDirectionRightToLeft : 0),
                               0);
        format.SetHotkeyPrefix(HotkeyPrefixShow);
        // A single line is centred in the layout rectangle. With notes the caption has to start at
        // the top, since the note lines follow below it.
        if (!notes) {
            format.SetLineAlignment(StringAlignmentCenter);
            format.SetAlignment((Format & DT_RIGHT) ? StringAlignmentFar : StringAlignmentNear);
        }
        TGPRectF layout =
            BuildRectF(float(Rect.left), float(Rect.top), float(RectWidth(Rect)), float(RectHeight(Rect)));
        TGPFont* font = MakeRegularFont(Canvas->Font());
        TGPSolidBrush brush(ColorToOpaqueARGB(disabled ? disabledColor : Canvas->Font()->Color()));
        g.DrawString(parts[0], -1, font, layout, &format, &brush);
        delete font;
        if (notes) {
            TGPFont* nf = MakeRegularFont(noteFont);
            TGPSolidBrush noteBrush(ColorToOpaqueARGB(disabled ? disabledColor : noteFont->Color()));
            // The notes start 20 units below the caption's top, and each following one is a
            // measured note line lower.
            layout.Y += 20;
            TGPRectF box;
            // "gh" has both an ascender and a descender, so its height suits any note line. It is
            // rounded to whole pixels to keep the steps even: 13.5 gives 14.
            g.MeasureString(L"gh", -1, nf, layout, &format, box);
            int line = RoundHalfEven(box.Height);
            for (size_t i = 1; i < parts.size(); ++i) {
                g.DrawString(parts[i], -1, nf, layout, &format, &noteBrush);
                layout.Y += float(line);
            }
            delete nf;
        }
        return;
    }

    if (disabled)
        Canvas->Font()->SetColor(disabledColor);
    TRect first = Rect;
    // Masking the format leaves at most the single-line flag, so the caption and its notes are
    // drawn from the left and top whatever alignment was asked for.
    CanvasDrawText(Canvas, parts[0], first, Format & DT_SINGLELINE);
    TRect next = Rect;
    // The caption's line height must be read before the note font is assigned on the next line, or
    // the first note would be placed by the wrong font.
    next.top += Canvas->TextHeight(L"gh");
    Canvas->Font()->Assign(noteFont);
    // Assigning the note font also replaced the colour, so the disabled colour has to be set a
    // second time.
    if (disabled)
        Canvas->Font()->SetColor(disabledColor);
    int line = Canvas->TextHeight(L"gh");
    for (size_t i = 1; i < parts.size(); ++i) {
        TRect r = next;
        CanvasDrawText(Canvas, parts[i], r, Format & DT_SINGLELINE);
        next.top += line;
    }
}
