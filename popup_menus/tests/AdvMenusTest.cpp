/*
 * Checks the styled pop-up menu through its public calls: which styler is current, which items
 * receive handlers, where the menu would open, and what survives when a handler frees objects
 * halfway through. Two subclasses override ShowAt, so Popup does its measuring and positioning but
 * ends in a recorded point instead of a window. Tests that free objects from a measure handler run
 * under OnBothHeaps, with a pass that frees nothing as the control. The last test drives the menu
 * animation switch through a fake reader and writer, so the system setting stays untouched.
 */
#include "popup_menus/AdvMenus.h"

#include <gtest/gtest.h>

#include <vector>

#include "framework/Forms.h"
#include "framework/testing/BothHeaps.h"
#include "popup_menus/AdvMenuPaint.h"

namespace {

// Records where the menu would open instead of opening it.
class TRecordingMenu : public TAdvPopupMenu {
public:
    TRecordingMenu() : TAdvPopupMenu(nullptr) {}
    std::vector<TPoint> Shown;

protected:
    // Receives the position after Popup has adjusted it, so tests can compare it with the point
    // they passed in.
    void ShowAt(int X, int Y) override { Shown.push_back(TPoint(X, Y)); }
};

// Records, outside itself, where it would open.
class TOpeningMenu : public TAdvPopupMenu {
public:
    TOpeningMenu(TComponent* AOwner, std::vector<TPoint>& AShown) : TAdvPopupMenu(AOwner), Shown(AShown) {}
    // Must outlive the menu: a test reads it after Popup returns, when the menu itself may already
    // be deleted.
    std::vector<TPoint>& Shown;

protected:
    void ShowAt(int X, int Y) override { Shown.push_back(TPoint(X, Y)); }
};

TMenuItem* AddItem(TMenu& Menu, const String& Caption)
{
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(Caption);
    // Unless the menu is loading or updating, the tests expect the item to have its handlers once
    // this returns.
    Menu.Items()->Add(item);
    return item;
}

} // namespace

TEST(StyledPopupMenu, StartsOwnerDrawnWithItsInternalStyler)
{
    TAdvPopupMenu menu(nullptr);
    EXPECT_TRUE(menu.OwnerDraw());
    EXPECT_EQ(menu.GetOpacity(), 255);
    EXPECT_TRUE(menu.ShowNotes());
    EXPECT_FALSE(menu.IntlKeybShortCuts());
    // MenuStyler gives only what the user assigned, while CurrentMenuStyler falls back to the
    // internal one and is therefore expected non-null.
    EXPECT_EQ(menu.MenuStyler(), nullptr);
    ASSERT_NE(menu.CurrentMenuStyler(), nullptr);
    EXPECT_EQ(menu.CurrentMenuStyler()->Name(), L"InternalMenuStyler");
    EXPECT_EQ(menu.CurrentMenuStyler()->Menu(), &menu);
    // The cast matters because the interface part of the menu may lie at another address than the
    // menu object itself.
    EXPECT_EQ(MenuStyleHost(&menu), static_cast<IMenuStyleHost*>(&menu));
    TPopupMenu plain(nullptr);
    EXPECT_EQ(MenuStyleHost(&plain), nullptr);
}

TEST(StyledPopupMenu, ExternalStylerReplacesTheInternalOneAndClearingMakesAFreshOne)
{
    TAdvPopupMenu menu(nullptr);
    TAdvMenuStyler external(nullptr);
    menu.SetMenuStyler(&external);
    EXPECT_EQ(menu.MenuStyler(), &external);
    EXPECT_EQ(menu.CurrentMenuStyler(), &external);
    EXPECT_EQ(external.Menu(), &menu);
    // Searching the menu's own components shows that the internal styler is gone, not merely set
    // aside.
    EXPECT_EQ(menu.FindComponent(L"InternalMenuStyler"), nullptr);

    menu.SetMenuStyler(nullptr);
    EXPECT_EQ(menu.MenuStyler(), nullptr);
    ASSERT_NE(menu.CurrentMenuStyler(), nullptr);
    EXPECT_EQ(menu.CurrentMenuStyler()->Name(), L"InternalMenuStyler");
    // Ownership by the menu is what ends the fresh styler's life, since the test never deletes it.
    EXPECT_EQ(menu.CurrentMenuStyler()->Owner(), &menu);
}

TEST(StyledPopupMenu, DestroyedStylerLeavesTheMenuWithAFreshInternalOne)
{
    TAdvPopupMenu menu(nullptr);
    {
        TAdvMenuStyler external(nullptr);
        // The styler dies at the closing brace while the menu still refers to it, so the menu has
        // to drop the pointer and make a replacement.
        menu.SetMenuStyler(&external);
    }
    EXPECT_EQ(menu.MenuStyler(), nullptr);
    ASSERT_NE(menu.CurrentMenuStyler(), nullptr);
    EXPECT_EQ(menu.CurrentMenuStyler()->Name(), L"InternalMenuStyler");
}

TEST(StyledPopupMenu, SharedStylerServesTheLastMenuAndOutlivesOrPrecedesEither)
{
    auto* shared = new TAdvMenuStyler(nullptr);
    TAdvPopupMenu first(nullptr), second(nullptr);
    first.SetMenuStyler(shared);
    second.SetMenuStyler(shared);
    // A styler keeps a single menu pointer and the last assignment wins, yet the first menu goes
    // on using the same styler.
    EXPECT_EQ(shared->Menu(), &second);
    EXPECT_EQ(first.CurrentMenuStyler(), shared);
    // Both menus hear that it goes.
    delete shared;
    EXPECT_EQ(first.CurrentMenuStyler()->Name(), L"InternalMenuStyler");
    EXPECT_EQ(second.CurrentMenuStyler()->Name(), L"InternalMenuStyler");

    // Declared outside the block so that it outlives the menu and can be used once the menu is
    // gone.
    TAdvMenuStyler dropped(nullptr);
    {
        TAdvPopupMenu menu(nullptr);
        menu.SetMenuStyler(&dropped);
        menu.SetMenuStyler(nullptr);
        // Clearing must cut the link from the styler's side too, or the size change below would
        // reach a destroyed menu.
        EXPECT_EQ(dropped.Menu(), nullptr);
    }
    dropped.IconBar()->SetSize(30); // no menu to reach
}

TEST(StyledPopupMenu, MenuGoingFirstLeavesTheStylerDetached)
{
    // Declared before the block, so the menu is destroyed first, with the styler still assigned to
    // it.
    TAdvMenuStyler external(nullptr);
    {
        TAdvPopupMenu menu(nullptr);
        menu.SetMenuStyler(&external);
    }
    EXPECT_EQ(external.Menu(), nullptr);
}

TEST(StyledPopupMenu, ItemsGetTheMeasureAndDrawHandlersUnlessTheyHaveTheirOwn)
{
    TAdvPopupMenu menu(nullptr);
    int ownDraws = 0, ownMeasures = 0;
    // This item brings its own drawing and lacks only measuring; the next one is the reverse. Each
    // should be given just the missing half.
    auto* drawn = new TMenuItem(nullptr);
    drawn->SetCaption(L"Own drawing");
    drawn->OnDrawItem = [&](TObject*, TCanvas*, TRect, bool) { ++ownDraws; };
    auto* measured = new TMenuItem(nullptr);
    measured->SetCaption(L"Own measuring");
    measured->OnMeasureItem = [&](TObject*, TCanvas*, int&, int&) { ++ownMeasures; };
    menu.Items()->Add(drawn);
    menu.Items()->Add(measured);
    TMenuItem* plain = AddItem(menu, L"Plain");
    auto* child = new TMenuItem(nullptr);
    child->SetCaption(L"Child");
    // Added beneath an item that is already in the menu, to show that handlers reach submenus as
    // well as the top level.
    plain->Add(child);

    EXPECT_TRUE(drawn->OnMeasureItem);
    EXPECT_FALSE(drawn->OnAdvancedDrawItem);
    EXPECT_TRUE(measured->OnAdvancedDrawItem);
    EXPECT_TRUE(plain->OnMeasureItem && plain->OnAdvancedDrawItem);
    EXPECT_TRUE(child->OnMeasureItem && child->OnAdvancedDrawItem);

    // Only lends a canvas to measure on; nothing is drawn, so one pixel is enough.
    TBitmap b(1, 1, pf32bit);
    int w = 0, h = 17;
    THandlerEntry::Call(measured->OnMeasureItem, measured, b.Canvas(), w, h);
    EXPECT_EQ(ownMeasures, 1);
    // The installed measure handler is the styled one.
    w = 0, h = 17;
    THandlerEntry::Call(drawn->OnMeasureItem, drawn, b.Canvas(), w, h);
    int ew = 0, eh = 17;
    // Starts from the same 0 and 17 as the handler call above, so equal widths mean that both took
    // the same route.
    MeasureStyledItem(drawn, b.Canvas(), ew, eh, false);
    EXPECT_EQ(w, ew);
}

TEST(StyledPopupMenu, LoadingDefersHandlersAndTheInternalStylersEndToLoaded)
{
    TComponent form(nullptr);
    auto* menu = new TAdvPopupMenu(&form);
    auto* styler = new TAdvMenuStyler(&form);
    // Loading is begun on the form, and the menu it owns is expected to hold back its work as
    // well.
    TComponentLoader::BeginLoading(&form);
    TMenuItem* item = AddItem(*menu, L"Loaded later");
    menu->SetMenuStyler(styler);
    EXPECT_FALSE(item->OnMeasureItem);
    // Assigning a styler during loading does not yet free the internal one; that waits for
    // EndLoading.
    EXPECT_NE(menu->FindComponent(L"InternalMenuStyler"), nullptr);
    // Clearing the styler while loading brings the kept internal one back rather than a second one.
    menu->SetMenuStyler(nullptr);
    EXPECT_EQ(menu->CurrentMenuStyler(), menu->FindComponent(L"InternalMenuStyler"));
    menu->SetMenuStyler(styler);
    TComponentLoader::EndLoading(&form);
    EXPECT_TRUE(item->OnMeasureItem && item->OnAdvancedDrawItem);
    EXPECT_EQ(menu->FindComponent(L"InternalMenuStyler"), nullptr);
    EXPECT_EQ(menu->CurrentMenuStyler(), styler);
}

TEST(StyledPopupMenu, UpdatingHoldsBackTheHandlersUntilTheOutermostEnd)
{
    TAdvPopupMenu menu(nullptr);
    menu.BeginUpdate();
    menu.BeginUpdate();
    TMenuItem* item = AddItem(menu, L"Late");
    // Two BeginUpdate calls are open. The first EndUpdate leaves one, so the item stays bare; the
    // second leaves none and the handlers arrive.
    EXPECT_FALSE(item->OnMeasureItem);
    menu.EndUpdate();
    EXPECT_FALSE(item->OnMeasureItem);
    menu.EndUpdate();
    EXPECT_TRUE(item->OnMeasureItem);
    menu.EndUpdate(); // unbalanced: harmless
}

TEST(StyledPopupMenu, VersionIsFixedWhateverIsStored)
{
    TAdvPopupMenu menu(nullptr);
    menu.SetVersion(L"1.0.0.0");
    EXPECT_EQ(menu.Version(), L"2.5.3.4");
    // One byte per part: 02, 05, 03 and 04 stand for 2.5.3.4.
    EXPECT_EQ(menu.GetVersionNumber(), 0x02050304);
}

TEST(StyledPopupMenu, PopupPositionForTheNarrowerWindow)
{
    // A width of 200 counts as 217. Left at 1700 gives 1700 + 217 + 34 = 1951, which reaches 1920,
    // so X moves by 17 to 1717; at 100 the sum is 351 and X stays. Right at 200 gives 200 - 17 -
    // 217 = -34, below zero, so X stays too. Centred moves by 8, and no result passes 1919, the
    // last column.
    struct Case {
        TPopupAlignment Align;
        int X, Width, Desktop, Expected;
    } cases[] = {
        {paLeft, 1700, 200, 1920, 1717},                                   // 1920 <= 1700 + 217 + 34
        {paLeft, 100, 200, 1920, 100},     {paRight, 300, 200, 1920, 317}, // 300 - 17 - 217 >= 0
        {paRight, 200, 200, 1920, 200},    {paCenter, 500, 200, 1920, 508},
        {paCenter, 1919, 200, 1920, 1919}, // 1927 clamped
        {paLeft, 2500, 10, 1920, 1919},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AdjustedPopupX(c.Align, c.X, c.Width, c.Desktop), c.Expected) << c.Align << " " << c.X;
}

TEST(StyledPopupMenu, PopupMeasuresTheFirstItemBeforeOpening)
{
    TRecordingMenu empty;
    empty.Popup(1919, 40);
    ASSERT_EQ(empty.Shown.size(), 1u);
    EXPECT_EQ(empty.Shown[0], TPoint(1919, 40)); // no items: unchanged

    TRecordingMenu menu;
    TMenuItem* first = AddItem(menu, L"First");
    AddItem(menu, L"Second");
    // Stays at -1 if Popup never asks the first item for its size.
    int measuredWidth = -1;
    first->OnMeasureItem = [&](TObject*, TCanvas*, int& W, int&) {
        W = 200;
        measuredWidth = W;
    };
    menu.Alignment = paLeft;
    int desktop = Screen->DesktopWidth();
    // With width 200 the sum is desktop - 220 + 217 + 34 = desktop + 31, past the edge, so X moves
    // by 17 to desktop - 203.
    menu.Popup(desktop - 220, 40);
    EXPECT_EQ(measuredWidth, 200);
    ASSERT_EQ(menu.Shown.size(), 1u);
    EXPECT_EQ(menu.Shown[0], TPoint(AdjustedPopupX(paLeft, desktop - 220, 200, desktop), 40));
    // Repeats the check with a plain number, so that an error inside AdjustedPopupX cannot hide on
    // both sides of the comparison.
    EXPECT_EQ(menu.Shown[0].x, desktop - 203);
}

TEST(StyledPopupMenu, MenuFreedByTheMeasuringOfItsFirstItemDoesNotOpen)
{
    enum TVictim { Nothing, Menu, Owner };
    for (TVictim victim : {Nothing, Menu, Owner}) {
        SCOPED_TRACE(victim == Nothing ? "nothing freed"
                     : victim == Menu  ? "the menu freed"
                                       : "its owner freed");
        OnBothHeaps([&] {
            std::vector<TPoint> shown;
            auto* owner = new TComponent(nullptr);
            auto* menu = new TOpeningMenu(owner, shown);
            TMenuItem* first = AddItem(*menu, L"First");
            AddItem(*menu, L"Second");
            first->OnMeasureItem = [&](TObject*, TCanvas*, int& W, int&) {
                W = 100;
                if (victim == Menu) {
                    delete menu;
                    menu = nullptr;
                } else if (victim == Owner) {
                    // Deleting the owner deletes the menu with it, so both pointers are cleared to
                    // keep the deletes at the end from freeing them twice.
                    delete owner;
                    owner = nullptr;
                    menu = nullptr;
                }
            };
            menu->Popup(40, 40);
            // Popup has to notice that its menu is gone and return without reaching ShowAt.
            EXPECT_EQ(shown.size(), victim == Nothing ? 1u : 0u);
            // Whatever was freed is null by now, and deleting null does nothing. A surviving menu
            // goes before its owner, which would otherwise delete it first.
            delete menu;
            delete owner;
        });
    }
}

TEST(StyledPopupMenu, StylerFreedWhileTheMenuOpensLeavesItPaintingWithItsOwn)
{
    for (bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "the user's styler freed by the measuring" : "nothing freed");
        OnBothHeaps([&] {
            std::vector<TPoint> shown;
            auto* menu = new TOpeningMenu(nullptr, shown);
            // Has no owner, so either the handler or the end of the test has to delete it.
            auto* styler = new TAdvMenuStyler(nullptr);
            menu->SetMenuStyler(styler);
            TMenuItem* first = AddItem(*menu, L"First");
            AddItem(*menu, L"Second");
            first->OnMeasureItem = [&](TObject*, TCanvas*, int& W, int&) {
                W = 100;
                if (freed) {
                    delete styler;
                    styler = nullptr;
                }
            };
            menu->Popup(40, 40);
            EXPECT_EQ(shown.size(), 1u);
            // One check serves both passes: the handler sets styler to null when it frees it, and
            // the menu must then report null as well.
            EXPECT_EQ(menu->MenuStyler(), styler);
            ASSERT_NE(menu->CurrentMenuStyler(), nullptr);
            if (freed)
                EXPECT_EQ(menu->CurrentMenuStyler()->Name(), L"InternalMenuStyler");
            else
                EXPECT_EQ(menu->CurrentMenuStyler(), styler);
            delete menu;
            delete styler;
        });
    }
}

TEST(StyledPopupMenu, FramingAnythingButAnOpenMenuWindowDoesNothing)
{
    TAdvPopupMenu menu(nullptr);
    // The item belongs to a menu that was never opened, so there is no menu window to frame.
    TMenuItem* item = AddItem(menu, L"Item");
    TBitmap b(50, 20, pf32bit);
    b.Canvas()->Brush()->SetColor(clWhite);
    b.Canvas()->FillRect(TRect(0, 0, 50, 20));
    PaintMenuWindowFrame(item, b.Canvas());
    PaintMenuWindowFrame(nullptr, b.Canvas());
    // The canvas was filled with white, so a frame drawn at the corner would show here. The mask
    // leaves only the colour bits.
    EXPECT_EQ(b.Canvas()->Pixels(0, 0) & 0xFFFFFF, clWhite);
}

TEST(MenuAnimation, SwitchedOffWhileHeldAndRestoredAfter)
{
    struct Call {
        BOOL Value;
        UINT Flags;
    };
    std::vector<Call> sets;
    BOOL current = TRUE;
    // The reader and writer share one variable, so the switch sees its own change just as it would
    // with the system setting.
    TMenuAnimationAccess fake{[&](BOOL& V) {
                                  V = current;
                                  return true;
                              },
                              [&](BOOL V, UINT F) {
                                  current = V;
                                  sets.push_back({V, F});
                              }};
    {
        // The constructor reads the setting and turns it off; the destructor puts it back at the
        // closing brace.
        TMenuAnimationSwitch hold(fake);
        EXPECT_TRUE(hold.SavedSetting());
        EXPECT_FALSE(current);
    }
    EXPECT_TRUE(current);
    // One write turns the animation off and one restores it.
    ASSERT_EQ(sets.size(), 2u);
    for (const Call& c : sets) {
        EXPECT_TRUE(c.Flags & SPIF_SENDCHANGE);
        EXPECT_FALSE(c.Flags & SPIF_UPDATEINIFILE); // never written to the user's profile
    }

    // Without a reading nothing is put back.
    sets.clear();
    {
        // The reader reports failure, so there is no saved value to restore.
        TMenuAnimationSwitch hold({[](BOOL&) { return false; },
                                   [&](BOOL V, UINT F) {
                                       sets.push_back({V, F});
                                   }});
    }
    // The single write is the switching off; the destructor adds none.
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_FALSE(sets[0].Value);
}
