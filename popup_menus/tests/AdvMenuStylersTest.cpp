/*
 * Checks the objects that make up a menu's look: their default values, the limits on indexes and
 * sizes, what a copy takes over, and where a background picture is placed. A styler holds the
 * style objects and passes some of their changes on to the menu attached to it. TCountingMenu
 * counts the resulting updates, which separates changes that need a new measure from those that do
 * not. The tests share no state: each builds its own styler, background or button appearance.
 */
#include "popup_menus/AdvMenuStylers.h"

#include <gtest/gtest.h>

#include <functional>

#include "framework/Forms.h"
#include "popup_menus/tests/MenuTestHost.h"

// The expected colours are written out as numbers with blue in the high byte. The menu fonts are
// compared with the screen's menu font instead, because that depends on the system the test runs
// on.
TEST(MenuStyler, StartsWithTheDefaultLook)
{
    TAdvMenuStyler s(nullptr);
    EXPECT_TRUE(s.UseSystemFont());
    EXPECT_EQ(s.MenuBorderColor(), 0x7C7C94);
    EXPECT_EQ(s.AntiAlias(), aaNone);
    EXPECT_EQ(s.Font()->Name(), Screen->MenuFont()->Name());
    // The notes font follows the menu font and is two points smaller, whatever size the system
    // uses.
    EXPECT_EQ(s.NotesFont()->Size(), Screen->MenuFont()->Size() - 2);
    EXPECT_EQ(s.NotesFont()->Color(), 0x808080);

    EXPECT_EQ(s.IconBar()->Color(), 0xFFF9F9);
    EXPECT_EQ(s.IconBar()->ColorTo(), 0xBBA0A1);
    EXPECT_EQ(s.IconBar()->GradientDirection(), gdHorizontal);
    EXPECT_EQ(s.IconBar()->Size(), 24);
    EXPECT_EQ(s.IconBar()->GetCheckColor(0), 0x6FC0FF);
    EXPECT_EQ(s.IconBar()->SeparatorColor(), clNone);

    EXPECT_EQ(s.SelectedItem()->Color(), 0xC2EEFF);
    EXPECT_EQ(s.SelectedItem()->ColorMirror(), clNone);
    EXPECT_EQ(s.SelectedItem()->BorderColor(), 0x6F4B4B);
    EXPECT_EQ(s.SelectedItem()->GetCheckColor(0), 0x3E80FE);
    EXPECT_EQ(s.SelectedItem()->Font()->Color(), clWindowText);
    EXPECT_EQ(s.SelectedItem()->NotesFont()->Color(), clWindowText);

    EXPECT_EQ(s.RootItem()->Color(), 0xE5D7D7);
    EXPECT_EQ(s.RootItem()->GetHoverColor(1), 0x9DD8FF);
    EXPECT_EQ(s.RootItem()->GetSelectedColor(3), clNone);

    EXPECT_EQ(s.Background()->Color(), 0xFFFAFD);
    EXPECT_EQ(s.Background()->ColorTo(), clNone);
    EXPECT_EQ(s.Background()->Position(), bpCenter);
    EXPECT_EQ(s.Background()->ImageOrNull(), nullptr);

    EXPECT_EQ(s.Separator()->Color(), 0x8F6D6E);
    EXPECT_EQ(s.Separator()->Width(), 1);
    EXPECT_EQ(s.Separator()->Margin(), 2);
    EXPECT_EQ(s.Separator()->GradientType(), gtBoth);
    EXPECT_EQ(s.Separator()->GradientDirection(), gdHorizontal);

    EXPECT_FALSE(s.SideBar()->Visible());
    EXPECT_EQ(s.SideBar()->VisibleIn(), viFirstVisible);
    EXPECT_EQ(s.SideBar()->Size(), 24);
    EXPECT_EQ(s.SideBar()->SplitterColorTo(), clBlack);
    EXPECT_EQ(s.SideBar()->BorderColor(), 0xA19D9D);
    EXPECT_EQ(s.SideBar()->Font()->Name(), L"Tahoma");
    EXPECT_EQ(s.SideBar()->Font()->Size(), 14);
    // The styles are combined as bit flags. The cast gives both sides of the comparison the same
    // unsigned type.
    EXPECT_EQ(s.SideBar()->Font()->Style(), unsigned(fsBold | fsItalic));
    EXPECT_EQ(s.SideBar()->OffsetY(), 6);

    EXPECT_EQ(s.ButtonAppearance()->DownColor(), 0xB59285);
    EXPECT_EQ(s.ButtonAppearance()->HoverBorderColor(), 0x6A240A);
    // Wine's kernel32 carries the Vista locale function.
    EXPECT_EQ(s.ButtonAppearance()->CaptionFont()->Name(), L"Segoe UI");
}

TEST(MenuStyler, GlyphsComeFromTheProgramsBitmapResources)
{
    TAdvMenuStyler s(nullptr);
    // Each row pairs a glyph with its expected size. The painting code's arrow position depends on
    // the 4 x 7 of the sub-menu glyph, and the check square on the 16 x 16 of the other two.
    struct {
        TBitmap* Glyph;
        int W, H;
    } glyphs[] = {
        {s.Glyphs()->SubMenu(), 4, 7}, {s.Glyphs()->Check(), 16, 16}, {s.Glyphs()->Radio(), 16, 16}};
    for (auto& g : glyphs) {
        // An empty glyph ends the test here, since the checks that follow would say nothing about
        // a bitmap that was not loaded.
        ASSERT_FALSE(g.Glyph->Empty());
        EXPECT_EQ(g.Glyph->Width(), g.W);
        EXPECT_EQ(g.Glyph->Height(), g.H);
        EXPECT_TRUE(g.Glyph->Monochrome());
        EXPECT_TRUE(g.Glyph->Transparent());
    }
}

TEST(MenuStyler, IndexedColoursRejectIndexesOutsideTheirRange)
{
    TAdvMenuStyler s(nullptr);
    // The calls use an index just outside the range on either side. Start and end colours have
    // indexes 0 and 1, so 2 is already too high; the root item's hover and selected colours go
    // from 0 to 3, so 4 is. Getters and setters both have to throw.
    std::function<void()> bad[] = {
        [&] { s.Background()->GetColor(2); },
        [&] { s.Background()->SetColor(-1, clRed); },
        [&] { s.IconBar()->GetCheckColor(2); },
        [&] { s.IconBar()->SetRadioColor(5, clRed); },
        [&] { s.SelectedItem()->SetCheckColor(2, clRed); },
        [&] { s.RootItem()->GetSelectedColor(4); },
        [&] { s.RootItem()->SetHoverColor(-1, clRed); },
    };
    for (auto& call : bad)
        EXPECT_THROW(call(), EInvalidPropertyIndex);
    // Index 3 is the last valid one and must be stored. For the separator, index 1 is another way
    // to reach ColorTo.
    s.RootItem()->SetHoverColor(3, clRed);
    EXPECT_EQ(s.RootItem()->GetHoverColor(3), clRed);
    s.Separator()->SetColor(1, clLime);
    EXPECT_EQ(s.Separator()->ColorTo(), clLime);
}

// A smaller size is raised to 16 without an error, so the value read back can differ from the
// value set. Sizes above the limit are kept as given.
TEST(MenuStyler, IconBarIsNeverNarrowerThanSixteen)
{
    TAdvMenuStyler s(nullptr);
    s.IconBar()->SetSize(10);
    EXPECT_EQ(s.IconBar()->Size(), 16);
    s.IconBar()->SetSize(30);
    EXPECT_EQ(s.IconBar()->Size(), 30);
}

TEST(MenuStyler, ChangesThatMayResizeItemsMakeTheMenuMeasureAgain)
{
    TAdvMenuStyler s(nullptr);
    TCountingMenu menu(&s);
    s.SetMenu(&menu);
    EXPECT_EQ(s.Menu(), &menu);
    // Attaching the menu does not count as a change, so the counter starts from zero.
    EXPECT_EQ(menu.Updates, 0);

    TFont f;
    // Each of these has to cause exactly one update. Some hand a styler its own object back, as
    // with the side bar, and still count. The root item's selected colour belongs to this group
    // although it is only a colour.
    std::function<void()> resizing[] = {
        [&] { s.IconBar()->SetSize(30); },
        [&] { s.SetFont(&f); },
        [&] { s.SetNotesFont(&f); },
        [&] { s.SetAntiAlias(aaAntiAlias); },
        [&] { s.SetUseSystemFont(false); },
        [&] { s.SetSideBar(s.SideBar()); },
        [&] { s.SelectedItem()->SetFont(&f); },
        [&] { s.SelectedItem()->SetUseSystemFont(false); },
        [&] { s.RootItem()->SetSelectedColor(0, clRed); },
        [&] { s.SideBar()->SetFont(&f); },
    };
    for (auto& change : resizing) {
        int before = menu.Updates;
        change();
        EXPECT_EQ(menu.Updates, before + 1);
    }

    // These changes leave item sizes as they are and must not cause a new measure. Making the side
    // bar visible is among them, although a shown bar widens the items measured afterwards.
    std::function<void()> repaintOnly[] = {
        [&] { s.Background()->SetColor(clRed); },
        [&] { s.SetBackground(s.Background()); },
        [&] { s.IconBar()->SetCheckColor(0, clRed); },
        [&] { s.SetMenuBorderColor(clGray); },
        [&] { s.Glyphs()->SetCheck(s.Glyphs()->Radio()); },
        [&] { s.SideBar()->SetVisible(true); },
        [&] { s.SetSeparator(s.Separator()); },
    };
    // The count is taken after the first group has run, so a difference at the end can only come
    // from the second group.
    int before = menu.Updates;
    for (auto& change : repaintOnly)
        change();
    EXPECT_EQ(menu.Updates, before);
}

// The menu lives in an inner block and is destroyed before its styler. The styler and its icon bar
// then both have to answer null for the menu, and a later size change is stored without reaching
// for it.
TEST(MenuStyler, RemovedMenuIsForgottenAndChangesRefreshNothing)
{
    TAdvMenuStyler s(nullptr);
    {
        TCountingMenu menu(&s);
        s.SetMenu(&menu);
    }
    EXPECT_EQ(s.Menu(), nullptr);
    EXPECT_EQ(s.IconBar()->Menu(), nullptr);
    s.IconBar()->SetSize(40); // nothing to refresh, nothing dangling
    EXPECT_EQ(s.IconBar()->Size(), 40);
}

TEST(MenuStyler, AssignCopiesTheStyleObjectsAndFontButKeepsItsOwnFrameAndNotes)
{
    TAdvMenuStyler source(nullptr), target(nullptr);
    source.IconBar()->SetColor(clRed);
    source.IconBar()->SetSize(40);
    source.IconBar()->SetCheckColor(1, clLime);
    source.SelectedItem()->SetBorderColor(clBlue);
    source.SelectedItem()->SetColor(clYellow);
    source.Separator()->SetMargin(7);
    source.Separator()->SetColor(clGreen);
    source.SideBar()->SetVisible(true);
    source.SideBar()->SetCaption(L"Zorvane");
    source.SideBar()->SetSplitterColor(clRed);
    source.Background()->SetColor(clSilver);
    source.Background()->SetMarginX(5);
    source.Font()->SetName(L"Courier New");
    source.NotesFont()->SetName(L"Courier New");
    source.SetMenuBorderColor(clGray);
    source.SetAntiAlias(aaClearType);

    // Every property set above differs from its default, so each value found in the target shows
    // whether it was copied. Copying is selective even within one object: the side bar's caption
    // goes across and its splitter colour does not.
    target.Assign(&source);
    EXPECT_EQ(target.IconBar()->Color(), clRed);
    EXPECT_EQ(target.IconBar()->Size(), 40);
    EXPECT_EQ(target.IconBar()->GetCheckColor(1), clLime);
    EXPECT_EQ(target.SelectedItem()->BorderColor(), clBlue);
    EXPECT_EQ(target.SelectedItem()->Color(), clYellow);
    EXPECT_EQ(target.Separator()->Margin(), 7);
    EXPECT_EQ(target.Separator()->Color(), clGreen);
    EXPECT_TRUE(target.SideBar()->Visible());
    EXPECT_EQ(target.SideBar()->Caption(), L"Zorvane");
    EXPECT_EQ(target.Background()->Color(), clSilver);
    EXPECT_EQ(target.Font()->Name(), L"Courier New");
    // Not part of a styler's copy.
    EXPECT_EQ(target.SideBar()->SplitterColor(), 0x808080);
    EXPECT_EQ(target.Background()->MarginX(), 0);
    EXPECT_NE(target.NotesFont()->Name(), L"Courier New");
    EXPECT_EQ(target.MenuBorderColor(), DefaultMenuBorderColor);
    EXPECT_EQ(target.AntiAlias(), aaNone);

    // A plain styler is no source of its own kind: the framework's conversion error.
    TCustomAdvMenuStyler plain(nullptr);
    // The source must be of the styler's own kind; an object of the base class is refused with an
    // exception. The icon bar refuses a font in the same way.
    EXPECT_THROW(target.Assign(&plain), EConvertError);
    TFont font;
    EXPECT_THROW(target.IconBar()->Assign(&font), EConvertError);
}

TEST(MenuStyler, PicturePositionInsideARectangle)
{
    TBackground bg;
    // Both start at -1, which no expected position equals, so an output that was never written
    // would be noticed.
    int x = -1, y = -1;
    bg.CalcPicturePosition(TRect(10, 20, 110, 70), x, y);
    EXPECT_EQ(x, 10); // no picture: the corner
    EXPECT_EQ(y, 20);

    TBitmap pic(20, 10, pf32bit);
    TPicture holder;
    holder.SetGraphic(&pic);
    bg.SetImage(&holder);
    ASSERT_TRUE(bg.HasPicture());
    bg.SetOffsetX(3);
    bg.SetOffsetY(4);
    // The rectangle is 100 x 50, the picture 20 x 10, and the offsets are 3 and 4. Centred, x is
    // 10 + (100 - 20) / 2 + 3 = 53 and y is 20 + (50 - 10) / 2 + 4 = 44. The offsets are added at
    // the right and bottom as well, so the picture can pass the edge there: 93 + 20 = 113, beyond
    // 110. Tiled, stretched and bpXY return the plain corner without offsets.
    struct Case {
        TBackgroundPosition Pos;
        int X, Y;
    } cases[] = {
        {bpTopLeft, 13, 24},
        {bpTopRight, 10 + 100 + 3 - 20, 24},
        {bpBottomLeft, 13, 20 + 50 + 4 - 10},
        {bpBottomRight, 93, 64},
        {bpTopCenter, 10 + 40 + 3, 24},
        {bpBottomCenter, 53, 64},
        {bpCenter, 53, 20 + 20 + 4},
        {bpTiled, 10, 20},
        {bpStretched, 10, 20},
        {bpXY, 10, 20},
    };
    for (const Case& c : cases) {
        bg.SetPosition(c.Pos);
        bg.CalcPicturePosition(TRect(10, 20, 110, 70), x, y);
        EXPECT_EQ(x, c.X) << c.Pos;
        EXPECT_EQ(y, c.Y) << c.Pos;
    }
    // Reading the picture makes its bitmap transparent; clearing it frees it.
    EXPECT_TRUE(bg.Image()->Graphic()->Transparent());
    bg.SetImage(nullptr);
    EXPECT_EQ(bg.ImageOrNull(), nullptr);
}

TEST(MenuStyler, ButtonAppearanceSignalsOnlyRealChanges)
{
    TButtonAppearance b;
    int changes = 0;
    b.OnChange = [&](TObject*) { ++changes; };
    b.SetColor(clNone); // unchanged
    b.SetColor(clRed);
    b.SetGradientDirection(gdHorizontal);
    b.SetGradientDirection(gdHorizontal);
    // Of the four calls only two change anything: the red colour and the first change of
    // direction. Setting a value that is already there stays silent.
    EXPECT_EQ(changes, 2);
    b.CaptionFont()->SetName(L"Arial");
    // Switching the system font off and on again puts the caption font's name back. Neither this
    // nor the renaming of the font raises OnChange, so the count stays at 2.
    b.SetUseSystemFont(false);
    b.SetUseSystemFont(true);
    EXPECT_EQ(b.CaptionFont()->Name(), L"Segoe UI");
    EXPECT_EQ(changes, 2);
}
