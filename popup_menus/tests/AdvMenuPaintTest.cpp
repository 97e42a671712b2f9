// The styled menus' item engine measured and painted into bitmaps: sizes by rule, and the pixels of
// backgrounds, selections, glyphs, images, separators, side bars and texts.
#include "popup_menus/AdvMenuPaint.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "framework/ActnList.h"
#include "framework/Forms.h"
#include "framework/ImageList.h"
#include "framework/StdCtrls.h"
#include "popup_menus/AdvMenus.h"

namespace {

// A white 32-bit bitmap whose canvas already carries the menu font. Because every pixel starts as
// clWhite, a later non-white pixel proves that something was painted there.
struct TSurface {
    TSurface(int W, int H) : Bitmap(W, H, pf32bit)
    {
        Bitmap.Canvas()->Brush()->SetColor(clWhite);
        Bitmap.Canvas()->FillRect(TRect(0, 0, W, H));
        Bitmap.Canvas()->Font()->Assign(Screen->MenuFont());
    }
    TCanvas* Canvas() { return Bitmap.Canvas(); }
    // The mask leaves the 24 colour bits, with blue highest and red lowest, so 0xFFF9F9 is full
    // blue with slightly less green and red. System colours such as clBtnText are symbolic values
    // and have to pass through ColorToRGB before they can match a pixel.
    TColor At(int X, int Y) { return Bitmap.Canvas()->Pixels(X, Y) & 0xFFFFFF; }
    // Rectangles are half-open: the right column and the bottom row are not read. TRect(183, 0,
    // 200, 22) therefore covers columns 183 to 199, and an empty rectangle counts 0.
    int Count(const TRect& R, TColor C)
    {
        int n = 0;
        for (int y = R.top; y < R.bottom; ++y)
            for (int x = R.left; x < R.right; ++x)
                n += At(x, y) == C;
        return n;
    }
    bool AllOf(const TRect& R, TColor C) { return Count(R, C) == R.Width() * R.Height(); }
    TBitmap Bitmap;
};

// Gives the tests the text size they build their expected item sizes from. The height comes from
// DrawTextW, which with DT_CALCRECT only measures, so a 1 x 1 bitmap is enough to supply the
// device context.
TSize TextSize(TFont* Font, const String& Text)
{
    TBitmap b(1, 1, pf32bit);
    b.Canvas()->Font()->Assign(Font);
    HDC dc = b.Canvas()->Handle();
    HGDIOBJ old = SelectObject(dc, b.Canvas()->Font()->Handle());
    RECT r{0, 0, 0, 0};
    DrawTextW(dc, Text.c_str(), int(Text.size()), &r, DT_CALCRECT | DT_SINGLELINE);
    // As wide as the line is inked.
    const int width = TextLineWidth(dc, Text, 0);
    // The earlier font goes back before the bitmap and its font are destroyed, since GDI objects
    // should not be deleted while they are selected into a device context.
    SelectObject(dc, old);
    return TSize(width, r.bottom - r.top);
}

// A styled menu with one item of each kind the tests need.
struct TMenuFixture : ::testing::Test {
    TMenuFixture()
    {
        // The loop runs over the addresses of the pointers, because it is what gives them their
        // first value. No item may be used before it.
        for (TMenuItem** i : {&Plain, &Line, &Checked, &Hidden, &Parent, &Child}) {
            *i = new TMenuItem(nullptr);
        }
        Plain->SetCaption(L"Exit");
        Line->SetCaption(L"-");
        Checked->SetCaption(L"Training");
        Checked->SetChecked(true);
        Hidden->SetCaption(L"Hidden");
        Hidden->SetVisible(false);
        Parent->SetCaption(L"Mode");
        Child->SetCaption(L"Block all");
        // Child hangs under Parent and is not added to the menu itself, which makes it the one
        // item below the top level. Plain is added first and so is the first visible item, the one
        // that paints the side bar.
        Parent->Add(Child);
        for (TMenuItem* i : {Plain, Line, Checked, Hidden, Parent})
            Menu.Items()->Add(i);
    }
    TCustomAdvMenuStyler* Styler() { return Menu.CurrentMenuStyler(); }
    // W and H go in as the proposed size and come back as the measured one, so the values a test
    // sets beforehand matter. Whether room for the side bar is added follows the styler's current
    // settings through IsSideBarShown.
    void Measure(TMenuItem* Item, int& W, int& H)
    {
        TSurface s(1, 1);
        MeasureStyledItem(Item, s.Canvas(), W, H, IsSideBarShown(Item));
    }

    TAdvPopupMenu Menu{nullptr};
    TMenuItem *Plain, *Line, *Checked, *Hidden, *Parent, *Child;
};

} // namespace

// The sizes start at 50 and 17 to show that a hidden item overwrites the proposal with zeros. A
// separator ignores the proposed height as well and takes its line width plus 2: 1 + 2 = 3 by
// default, then 4 + 2 = 6.
TEST_F(TMenuFixture, HiddenItemsAndSeparatorsMeasureByRule)
{
    int w = 50, h = 17;
    Measure(Hidden, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    w = 50, h = 17;
    Measure(Line, w, h);
    EXPECT_EQ(h, 3);
    Styler()->Separator()->SetWidth(4);
    Measure(Line, w, h);
    EXPECT_EQ(h, 6);
}

// The sum is the icon bar of 24, 15 before the text, the text, 7 after it, and the strip of 17 at
// the right. The paint tests use the same strip: their items end at column 183 of a surface 200
// wide.
TEST_F(TMenuFixture, ItemWidthAddsIconBarTextAndTheWindowStrip)
{
    TSize text = TextSize(Screen->MenuFont(), L"Exit");
    int w = 0, h = 17;
    Measure(Plain, w, h);
    EXPECT_EQ(w, 24 + 15 + text.cx + 7 + 17);
    // 17 without image: 14 + 2 = 16, then the text's height + 6 when that is larger.
    EXPECT_EQ(h, std::max(16, int(text.cy) + 6));

    Styler()->IconBar()->SetSize(40);
    // An assignment yields the variable itself, so this resets the proposals and passes them by
    // reference in one step. Without the reset the results of the previous measure would go in as
    // the new proposal.
    Measure(Plain, w = 0, h = 17);
    EXPECT_EQ(w, 40 + 15 + text.cx + 7 + 17);
}

TEST_F(TMenuFixture, StylerFontReplacesTheSystemFontWhenAskedTo)
{
    TFont big;
    big.SetName(L"Tahoma");
    big.SetHeight(-16);
    Styler()->SetFont(&big);
    Styler()->SetUseSystemFont(false);
    // The expected size is measured with the test's own font instead of the screen's menu font, so
    // the test fails if the item is still measured with the system font.
    TSize text = TextSize(&big, L"Exit");
    int w = 0, h = 17;
    Measure(Plain, w, h);
    EXPECT_EQ(w, 24 + 15 + text.cx + 7 + 17);
    EXPECT_EQ(h, std::max(16, int(text.cy) + 6));
}

TEST_F(TMenuFixture, HeightIsRoundedUpToEvenBeforeTheTextHeightCounts)
{
    // A proposal of 40 without an image: 37 + 2 = 39, rounded up to 40 (more than any text line here).
    int w = 0, h = 40;
    Measure(Plain, w, h);
    EXPECT_EQ(h, 40);
    // The picture is taller than the proposal of 10 and decides the height. The 3 pixels that come
    // off for an item without a picture do not come off here; otherwise 45 - 3 + 2 would give 44.
    TBitmap glyph(16, 45, pf32bit);
    Plain->Bitmap()->Assign(&glyph);
    Measure(Plain, w = 0, h = 10);
    EXPECT_EQ(h, 48); // max(10, 45) + 2 = 47, made even
}

TEST_F(TMenuFixture, NoteLinesAddTheirHeightAndMayWidenTheItem)
{
    // The caption holds a backslash and the letter n as two characters, not a line feed. The text
    // before them is the item's text and the text after them is a note line in the notes font.
    Plain->SetCaption(L"Open\\nthe window that lists every application");
    TSize first = TextSize(Screen->MenuFont(), L"Open");
    TFont* notes = Styler()->NotesFont();
    TSize note = TextSize(notes, L"the window that lists every application");
    int lineH = TextSize(notes, L"gh").cy;
    int w = 0, h = 17;
    Measure(Plain, w, h);
    // The item is as wide as its wider line. The first line carries 24 + 15 + 7 + 17 = 63 pixels
    // of surroundings and the note 24 + 25 = 49, so a note decides the width only when it is more
    // than 14 pixels wider than the first line.
    EXPECT_EQ(w, std::max(24 + 15 + int(first.cx) + 7 + 17, int(note.cx) + 24 + 25));
    EXPECT_EQ(h, std::max(16, int(first.cy) + 6 + lineH));

    // Without notes the whole caption is one line, backslash and all.
    Menu.SetShowNotes(false);
    TSize whole = TextSize(Screen->MenuFont(), Plain->Caption());
    Measure(Plain, w = 0, h = 17);
    EXPECT_EQ(w, 24 + 15 + whole.cx + 7 + 17);
}

TEST_F(TMenuFixture, ShortcutAndSideBarWidenTheItem)
{
    Plain->SetShortCut(ShortCut('X', ssCtrl));
    // The shortcut text is measured joined to the caption, with no gap between the two, so the
    // expected width comes from one combined string.
    TSize text = TextSize(Screen->MenuFont(), L"ExitCtrl+X");
    int w = 0, h = 17;
    Measure(Plain, w, h);
    EXPECT_EQ(w, 24 + 15 + text.cx + 7 + 17);

    Styler()->SideBar()->SetVisible(true);
    // Visible alone is not enough here: under the default viFirstVisible, IsSideBarShown still
    // answers false. With viAnyLevel the item grows by the band of 24 and a splitter of 1.
    Styler()->SideBar()->SetVisibleIn(viAnyLevel);
    Measure(Plain, w = 0, h = 17);
    EXPECT_EQ(w, 24 + 15 + text.cx + 7 + 24 + 1 + 17);

    // An item after a column break carries no side bar.
    Plain->SetBreak(mbBreak);
    Measure(Plain, w = 0, h = 17);
    EXPECT_EQ(w, 24 + 15 + text.cx + 7 + 17);
}

TEST_F(TMenuFixture, SideBarVisibilityByLevel)
{
    TSideBar* sb = Styler()->SideBar();
    EXPECT_FALSE(IsSideBarShown(Plain));
    sb->SetVisible(true);
    // Each row gives a setting and whether a top-level item and a sub-menu item show the bar.
    // Plain stands for the top level and Child for the level below it.
    struct Case {
        TSideBarVisibleIn In;
        bool Top, Sub;
    } cases[] = {{viFirstVisible, false, false}, {viFirstLevel, true, false}, {viAnyLevel, true, true}};
    for (const Case& c : cases) {
        sb->SetVisibleIn(c.In);
        EXPECT_EQ(IsSideBarShown(Plain), c.Top) << c.In;
        EXPECT_EQ(IsSideBarShown(Child), c.Sub) << c.In;
    }
}

// The second argument chooses the source of the key names: false takes the framework's fixed text,
// true the names of the active keyboard layout. Layout names vary with the language, so those
// checks look at the shape of the text and not at the modifier words.
TEST(MenuShortcuts, FrameworkTextOrKeyboardLayoutNames)
{
    EXPECT_EQ(ShortCutDisplayText(ShortCut('S', ssCtrl), false), L"Ctrl+S");
    EXPECT_EQ(ShortCutDisplayText(TShortCut(ShortCut('S', ssCtrl) | 0x0200), false), L"Win+Ctrl+S");

    String f5 = ShortCutDisplayText(ShortCut(VK_F5, ssCtrl | ssShift), true);
    // The check below takes the last three characters, and a shorter string would make size() - 3
    // wrap around. Four is the least for a modifier of one letter followed by +F5.
    ASSERT_GE(f5.size(), 4u);
    EXPECT_EQ(f5.substr(f5.size() - 3), L"+F5");
    // Two modifiers and one key need exactly two plus signs. Together with the check on the first
    // character this shows that the first modifier's name did not come out empty.
    EXPECT_EQ(std::count(f5.begin(), f5.end(), L'+'), 2);
    EXPECT_NE(f5.front(), L'+');
    EXPECT_EQ(ShortCutDisplayText(VK_F12, true), L"F12");

    // Layout names keep their first letter and lower-case the rest.
    String pageUp = ShortCutDisplayText(ShortCut(VK_PRIOR, ssCtrl), true);
    // If there were no plus sign, rfind would return npos, and npos + 1 wraps to 0, so the whole
    // text would be taken as the key name.
    String key = pageUp.substr(pageUp.rfind(L'+') + 1);
    ASSERT_FALSE(key.empty());
    // The loop starts at the second letter because the first may be a capital. A letter right
    // after an opening bracket is left out of the check for the same reason.
    for (size_t i = 1; i < key.size(); ++i)
        if (key[i - 1] != L'(') {
            EXPECT_FALSE(iswupper(key[i])) << key;
        }
    // The Windows-key flag is not shown with layout names.
    String plain = ShortCutDisplayText(TShortCut(ShortCut('S', ssAlt) | 0x0200), true);
    EXPECT_EQ(plain.find(L"Win"), String::npos);
}

TEST_F(TMenuFixture, PaintedItemShowsIconBarBackgroundAndNothingBeyond)
{
    TSurface s(200, 22);
    PaintStyledItem(Plain, s.Canvas(), TRect(0, 0, 183, 22), 0, false);
    // The colours are the styler's defaults. The icon bar fills columns 0 to 23 with a horizontal
    // gradient, so column 0 holds the exact start colour, while column 22 can only be tested for
    // having moved away from it.
    EXPECT_EQ(s.At(0, 10), 0xFFF9F9);                      // icon bar starts at its colour
    EXPECT_NE(s.At(22, 10), 0xFFF9F9);                     // and changes towards its end colour
    EXPECT_EQ(s.At(150, 2), 0xFFFAFD);                     // background
    EXPECT_TRUE(s.AllOf(TRect(183, 0, 200, 22), clWhite)); // the strip is not painted
}

TEST_F(TMenuFixture, SelectedItemIsFramedAndFilled)
{
    TSurface s(200, 22);
    PaintStyledItem(Plain, s.Canvas(), TRect(0, 0, 183, 22), odSelected, false);
    // The frame is checked at two opposite corners; (182, 21) is the last pixel inside the
    // half-open rectangle. The fill is checked at column 150 and at column 10, which shows that
    // the selection covers the icon bar too.
    EXPECT_EQ(s.At(0, 0), 0x6F4B4B);
    EXPECT_EQ(s.At(182, 21), 0x6F4B4B);
    EXPECT_EQ(s.At(150, 3), 0xC2EEFF);
    EXPECT_EQ(s.At(10, 3), 0xC2EEFF);
}

TEST_F(TMenuFixture, CheckedItemShowsItsGlyphOnTheCheckColours)
{
    TSurface s(200, 22);
    PaintStyledItem(Checked, s.Canvas(), TRect(0, 0, 183, 22), 0, false);
    // Glyph square (2, 1)-(22, 21): framed in the check border, filled with the check colour.
    EXPECT_EQ(s.At(2, 1), 0x6F4B4B);
    EXPECT_EQ(s.At(21, 20), 0x6F4B4B);
    EXPECT_EQ(s.At(5, 4), 0x6FC0FF);
    // The 16 x 16 glyph lies centred in its square of 20, from (4, 3) to (20, 19). The exact shape
    // is left open; more than 10 pixels in the button text colour are enough to show that the mark
    // was drawn.
    EXPECT_GT(s.Count(TRect(4, 3, 20, 19), ColorToRGB(clBtnText)), 10);

    Checked->SetRadioItem(true);
    // Lime differs from the check colour, so the fill proves that a radio item reads its own
    // colour. A new surface is used below because ink from the check mark would otherwise be
    // counted as the radio mark's.
    Styler()->IconBar()->SetRadioColor(0, clLime);
    TSurface r(200, 22);
    PaintStyledItem(Checked, r.Canvas(), TRect(0, 0, 183, 22), 0, false);
    EXPECT_EQ(r.At(5, 4), clLime);
    EXPECT_GT(r.Count(TRect(4, 3, 20, 19), ColorToRGB(clBtnText)), 10);
}

TEST_F(TMenuFixture, ImageWinsOverTheCheckMarkButKeepsTheCheckColours)
{
    TCustomImageList images(nullptr, 16, 16);
    TBitmap red(16, 16, pf32bit);
    red.Canvas()->Brush()->SetColor(clRed);
    red.Canvas()->FillRect(TRect(0, 0, 16, 16));
    images.Add(&red, nullptr);
    Menu.SetImages(&images);
    Checked->SetImageIndex(0);
    TSurface s(200, 22);
    PaintStyledItem(Checked, s.Canvas(), TRect(0, 0, 183, 22), 0, false);
    EXPECT_EQ(s.At(2, 1), 0x6F4B4B);
    // The image takes the place of the glyph from (4, 3), so (12, 11) is near its middle. The
    // frame of the square remains, and no pixel in the button text colour may be left inside.
    EXPECT_EQ(s.At(12, 11), clRed);
    EXPECT_EQ(s.Count(TRect(4, 3, 20, 19), ColorToRGB(clBtnText)), 0);
    // The image list is a local and is destroyed before the fixture's menu, so the menu has to let
    // go of it first.
    Menu.SetImages(nullptr);
}

TEST_F(TMenuFixture, ActionImageComesFromTheActionsListAndItsDisabledImages)
{
    auto solid = [](TCustomImageList& List, TColor Colour) {
        TBitmap b(16, 16, pf32bit);
        b.Canvas()->Brush()->SetColor(Colour);
        b.Canvas()->FillRect(TRect(0, 0, 16, 16));
        List.Add(&b, nullptr);
    };
    // Each list holds a single picture in its own colour. Index 0 is valid in all three, and the
    // colour found in the item tells which list was used.
    TCustomImageList own(nullptr, 16, 16), shown(nullptr, 16, 16), disabled(nullptr, 16, 16);
    solid(own, clRed);
    solid(shown, clBlue);
    solid(disabled, clOlive);
    // The manager is created on the heap so that the test can delete it halfway while the action
    // and the item live on.
    auto* manager = new TActionManager(nullptr);
    manager->SetImages(&shown);
    manager->SetDisabledImages(&disabled);
    TCustomAction action(nullptr);
    action.ImageIndex = 0;
    action.SetActionList(manager);
    Plain->SetAction(&action);
    EXPECT_EQ(Plain->ImageIndex(), 0);
    // Paints the item on a fresh surface at each call, so no colour from an earlier state can
    // remain, and reads one pixel inside the picture.
    auto glyphCentre = [this] {
        TSurface s(200, 22);
        PaintStyledItem(Plain, s.Canvas(), TRect(0, 0, 183, 22), 0, false);
        return s.At(12, 11);
    };

    EXPECT_EQ(glyphCentre(), clBlue);
    Menu.SetImages(&own); // the action's picture wins over the menu's
    EXPECT_EQ(glyphCentre(), clBlue);
    // Disabling the item makes it take its picture from the manager's disabled list, still by the
    // same index.
    Plain->SetEnabled(false);
    EXPECT_EQ(glyphCentre(), clOlive);

    // A list that goes is forgotten by its actions: the item falls back to the menu's images.
    Plain->SetEnabled(true);
    delete manager;
    EXPECT_EQ(action.ActionList(), nullptr);
    EXPECT_EQ(glyphCentre(), clRed);
    Menu.SetImages(nullptr);
}

TEST_F(TMenuFixture, SeparatorIsALineRightOfTheIconBar)
{
    TSurface s(200, 3);
    PaintStyledItem(Line, s.Canvas(), TRect(0, 0, 183, 3), 0, false);
    // The surface is 3 high, the height a separator measures at its default width, and the line
    // runs through the middle row. The icon bar ends at column 24 and the margin follows it, so
    // column 25 still shows the background while 27 is already line.
    EXPECT_EQ(s.At(100, 1), 0x8F6D6E);
    EXPECT_EQ(s.At(27, 1), 0x8F6D6E);
    EXPECT_EQ(s.At(25, 1), 0xFFFAFD); // inside the margin
    EXPECT_EQ(s.At(100, 0), 0xFFFAFD);
}

TEST_F(TMenuFixture, SubMenuArrowSitsAtTheRightEdge)
{
    TSurface s(200, 22);
    PaintStyledItem(Parent, s.Canvas(), TRect(0, 0, 183, 22), 0, false);
    // Reference box (175, 8)-(178, 14); the 4 x 7 arrow centred on it at (174, 7): a triangle of 16 pixels
    // whose point is at the right.
    EXPECT_EQ(s.Count(TRect(170, 4, 182, 18), clBlack), 16);
    // The arrow's seven rows are 1, 2, 3, 4, 3, 2 and 1 pixels wide, which makes 16. The left edge
    // is therefore black from top to bottom, and column 177 only in the middle row, 10.
    EXPECT_EQ(s.At(174, 7), clBlack);
    EXPECT_EQ(s.At(174, 13), clBlack);
    EXPECT_EQ(s.At(177, 10), clBlack);
    EXPECT_NE(s.At(177, 7), clBlack);
}

TEST_F(TMenuFixture, SideBarBandWithBorderSplitterAndCaption)
{
    TSideBar* sb = Styler()->SideBar();
    sb->SetVisible(true);
    sb->SetVisibleIn(viAnyLevel);
    sb->SetCaption(L"Zorvane");
    // A dark band lets the white caption be found by counting white pixels. The counted area
    // leaves out the edges, where the border is drawn.
    sb->Background()->SetColor(clNavy);
    TSurface s(200, 120);
    // The first visible item paints the band down the whole pop-up.
    PaintStyledItem(Plain, s.Canvas(), TRect(0, 0, 183, 120), 0, true);
    EXPECT_EQ(s.At(0, 60), 0xA19D9D);                      // border
    EXPECT_EQ(s.At(24, 60), 0x808080);                     // splitter
    EXPECT_EQ(s.At(25, 60), 0xFFF9F9);                     // the icon bar follows the band
    EXPECT_GT(s.Count(TRect(1, 1, 23, 119), clWhite), 20); // the caption in white on navy
    // Painting the band also leaves the pop-up's height in the side bar, here that of the 120
    // pixel surface.
    EXPECT_EQ(sb->PopupHeight(), 120);

    // Later items leave the band alone.
    TSurface later(200, 22);
    // The side bar argument is still true, but Checked is not the first visible item. It keeps its
    // place to the right of the band and leaves the band's columns as they were.
    PaintStyledItem(Checked, later.Canvas(), TRect(0, 0, 183, 22), 0, true);
    EXPECT_EQ(later.At(0, 10), clWhite);
}

TEST_F(TMenuFixture, BackgroundPictureIsCopiedIntoTheItem)
{
    TBitmap pic(4, 4, pf32bit);
    pic.Canvas()->Brush()->SetColor(clRed);
    pic.Canvas()->FillRect(TRect(0, 0, 4, 4));
    pic.Canvas()->SetPixels(0, 3, clBlue); // the key colour of an automatic transparent bitmap
    TPicture holder;
    holder.SetGraphic(&pic);
    TBackground* bg = Styler()->Background();
    bg->SetImage(&holder);
    bg->SetPosition(bpTopRight);
    TSurface s(200, 22);
    PaintStyledItem(Plain, s.Canvas(), TRect(0, 0, 183, 22), 0, false);
    // At the top right the 4 x 4 picture covers columns 179 to 182 and rows 0 to 3. (181, 1) is a
    // red pixel of it, and (179, 3) is its bottom left corner, whose colour is the transparent
    // one.
    EXPECT_EQ(s.At(181, 1), clRed);
    EXPECT_EQ(s.At(179, 3), 0xFFFAFD); // transparent corner shows the background
    EXPECT_EQ(Styler()->BackgroundBitmap()->Width(), 183);
}

TEST_F(TMenuFixture, DisabledTextTakesTheButtonShadowColour)
{
    Plain->SetEnabled(false);
    TSurface s(200, 22);
    TRect r(30, 0, 180, 22);
    DrawStyledItemText(Plain, s.Canvas(), L"Exit", r, 0, DT_LEFT | DT_SINGLELINE);
    // The drawing leaves its font settings on the canvas, so the test can read them there. The
    // colour is compared in its symbolic form, before it is resolved to RGB.
    EXPECT_EQ(s.Canvas()->Font()->Color(), clBtnShadow);
    Plain->SetEnabled(true);
    Plain->SetDefault(true);
    DrawStyledItemText(Plain, s.Canvas(), L"Exit", r, 0, DT_LEFT | DT_SINGLELINE);
    EXPECT_TRUE(s.Canvas()->Font()->Style() & fsBold);
}

// The item's text is drawn in the rectangle its measure gave: measured one way and inked another, a
// default (bold) item lost its last letters and a regular one stood in too much room.
TEST_F(TMenuFixture, MeasuredTextRectangleHoldsTheInkedText)
{
    TFont font;
    font.SetName(L"Tahoma");
    font.SetHeight(-11);
    font.SetColor(clBlack);
    Styler()->SetFont(&font);
    Styler()->SetUseSystemFont(false);
    for (bool bold : {false, true}) {
        SCOPED_TRACE(bold ? "default item" : "plain item");
        Plain->SetDefault(bold);
        TSurface s(300, 22);
        // The rectangle starts with no width. The first call, with DT_CALCRECT, widens it to the
        // text, and the second draws into the result, so both have to agree on how wide the line
        // is.
        TRect r(30, 0, 30, 22);
        const String text = L"Kostenlos herunterladen 1.12.5.0";
        DrawStyledItemText(Plain, s.Canvas(), text, r, 0, DT_LEFT | DT_SINGLELINE | DT_CALCRECT | DT_NOCLIP);
        DrawStyledItemText(Plain, s.Canvas(), text, r, 0, DT_LEFT | DT_SINGLELINE);
        int right = -1;
        for (int x = 0; x < 300; ++x)
            if (s.Count(TRect(x, 0, x + 1, 22), clBlack) > 0)
                right = x;
        // r.right is exclusive, so the last inked column may be r.right - 1 at most. The lower
        // bound allows two blank columns, and it also fails if nothing was drawn, because right is
        // then still -1.
        EXPECT_LE(right, r.right - 1);
        EXPECT_GE(right, r.right - 3);
    }
}

TEST_F(TMenuFixture, PlainTextMeasuresWhileOtherPathsDrawOnceAndLeaveTheRectangle)
{
    TSurface s(200, 40);
    TRect r(30, 0, 180, 22);
    DrawStyledItemText(Plain, s.Canvas(), L"", r, 0, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
    // An empty text is measured as one space, which keeps the height above zero.
    EXPECT_EQ(r.Width(), TextSize(Screen->MenuFont(), L" ").cx);
    EXPECT_GT(r.Height(), 0);

    for (TAntiAlias aa : {aaNone, aaAntiAlias}) {
        Styler()->SetAntiAlias(aa);
        for (const String& text : {String(L"Open\\nnotes"), String(L"Open")}) {
            if (aa == aaNone && text == L"Open")
                continue; // the plain path, above
            TSurface t(200, 60);
            TRect m(30, 2, 180, 22);
            DrawStyledItemText(Plain, t.Canvas(), text, m, 0, DT_LEFT | DT_SINGLELINE | DT_CALCRECT);
            // With notes or anti-aliasing a DT_CALCRECT call neither changes the rectangle nor
            // draws. A caller cannot get a size from it on these paths.
            EXPECT_EQ(m, TRect(30, 2, 180, 22));
            EXPECT_TRUE(t.AllOf(TRect(0, 0, 200, 60), clWhite));
            DrawStyledItemText(Plain, t.Canvas(), text, m, 0, DT_LEFT | DT_SINGLELINE);
            // 150 * 20 is the area of the rectangle, so fewer white pixels than that means the
            // second call did draw.
            EXPECT_LT(t.Count(TRect(30, 2, 180, 22), clWhite), 150 * 20);
        }
    }
}

TEST_F(TMenuFixture, NoteLinesAreDrawnBelowTheItemText)
{
    TSurface s(200, 60);
    TRect r(30, 2, 180, 60);
    Styler()->NotesFont()->SetColor(clRed);
    DrawStyledItemText(Plain, s.Canvas(), L"Open\\nnote line", r, 0, DT_LEFT | DT_SINGLELINE);
    // The height of the first line divides the area. No red may appear above that boundary, and
    // the note's red ink has to appear below it.
    int first = TextSize(Screen->MenuFont(), L"gh").cy;
    EXPECT_EQ(s.Count(TRect(30, 2, 180, 2 + first), clRed), 0);
    EXPECT_GT(s.Count(TRect(30, 2 + first, 180, 60), clRed), 5);
}

TEST_F(TMenuFixture, RightToLeftMenuReadsFromTheRightAndDropsTheSubMenuArrow)
{
    Styler()->SetAntiAlias(aaNone);
    // Returns the leftmost and rightmost columns that are not white. If nothing was drawn it
    // returns 200 and -1.
    auto textColumns = [&](TMenuItem* Item) {
        TSurface s(200, 22);
        TRect r(30, 0, 180, 22);
        DrawStyledItemText(Item, s.Canvas(), Item->Caption(), r, 0, DT_LEFT | DT_SINGLELINE);
        int left = 200, right = -1;
        for (int y = 0; y < 22; ++y)
            for (int x = 0; x < 200; ++x)
                if (s.At(x, y) != clWhite) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        return std::pair(left, right);
    };
    // SysLocale is shared by the whole program, so its value is kept and put back at the end. The
    // checks in between are EXPECTs, which do not leave the test early and so cannot skip the
    // restoring.
    const bool saved = SysLocale.MiddleEast;
    SysLocale.MiddleEast = true;
    auto [ltrLeft, ltrRight] = textColumns(Plain);
    EXPECT_LT(ltrRight, 100);
    Menu.SetBiDiMode(bdRightToLeft);
    auto [rtlLeft, rtlRight] = textColumns(Plain);
    EXPECT_GT(rtlLeft, 100) << "the text stands at the right end";
    EXPECT_LE(rtlRight, 180);
    {
        TSurface s(200, 22);
        PaintStyledItem(Parent, s.Canvas(), TRect(0, 0, 183, 22), 0, false);
        EXPECT_EQ(s.Count(TRect(170, 4, 182, 18), clBlack), 0) << "no arrow pointing the wrong way";
    }
    // Without the system's support for such languages the menu reads left to right.
    SysLocale.MiddleEast = false;
    auto [plainLeft, plainRight] = textColumns(Plain);
    EXPECT_EQ(plainLeft, ltrLeft);
    {
        TSurface s(200, 22);
        PaintStyledItem(Parent, s.Canvas(), TRect(0, 0, 183, 22), 0, false);
        EXPECT_EQ(s.Count(TRect(170, 4, 182, 18), clBlack), 16);
    }
    SysLocale.MiddleEast = saved;
    Menu.SetBiDiMode(bdLeftToRight);
}
