// Tests of the skinned menus: hooking and unhooking items, measuring them, painting items, separators and
// caption items from the skin into bitmaps, the menu background cache and the menu window's shape.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <type_traits>
#include <vector>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/testing/BothHeaps.h"
#include "skin/engine/sGraphUtils.h"
#include "skin/engine/sMessages.h"
#include "skin/window_skinning/sSkinMenus.h"
#include "skin/window_skinning/tests/MenuTestSkin.h"

using namespace menuskin;

// The skinned menus' events can be set by anyone but called only through the handler entry.
static_assert(!std::is_invocable_v<const TsMenuManagerDrawItemEvent&, TObject*, TCanvas*, TRect,
                                   TOwnerDrawState, TsMenuItemType>);
// The argument list matches the extra-line handlers assigned in the tests below, so the false
// result comes from the event refusing a direct call and not from arguments that don't fit.
static_assert(
    !std::is_invocable_v<const TacGetExtraLineData&, TMenuItem*, String&, String&, TBitmap*&, bool&>);

namespace {

// The returned pointer is only borrowed: no test deletes an item made here by itself, and it must
// not be used once its menu is gone. Tests that build their menus on a form pass that form as
// Owner.
TMenuItem* AddItem(TMenuItem* Parent, const String& Caption, TComponent* Owner = nullptr)
{
    auto* item = new TMenuItem(Owner);
    item->SetCaption(Caption);
    Parent->Add(item);
    return item;
}

// GetPixel returns CLR_INVALID (0xFFFFFFFF) for a point outside the bitmap, which the mask turns
// into 0xFFFFFF, plain white. Keep the probed points inside Bmp, or a miss reads as a white pixel.
COLORREF PixelAt(TBitmap* Bmp, int X, int Y)
{
    return GetPixel(Bmp->Canvas()->Handle(), X, Y) & 0xFFFFFF;
}

// R is half-open like any GDI rectangle: right and bottom are not counted. Only exact matches of C
// count, so smoothed edges of text are left out, which is why the tests ask for a minimum number
// of caption pixels and not an exact one.
int CountPixels(TBitmap* Bmp, TRect R, COLORREF C)
{
    int n = 0;
    for (int y = R.top; y < R.bottom; ++y)
        for (int x = R.left; x < R.right; ++x)
            n += PixelAt(Bmp, x, y) == C;
    return n;
}

// Compares channel by channel, so that the rounding of a blend may differ by a few steps without
// failing a test. The BYTE channels are promoted to int before the subtraction, so a negative
// difference is handled by abs.
bool Near(COLORREF A, COLORREF B, int Tolerance = 3)
{
    return std::abs(GetRValue(A) - GetRValue(B)) <= Tolerance &&
           std::abs(GetGValue(A) - GetGValue(B)) <= Tolerance &&
           std::abs(GetBValue(A) - GetBValue(B)) <= Tolerance;
}

// Ratio is the share of Keep, the rest is Other. A channel of 200 kept at 0.4 over 100 gives 200 *
// 0.4 + 100 * 0.6 = 140.
COLORREF Mix(COLORREF Keep, COLORREF Other, double Ratio)
{
    auto ch = [&](int a, int b) { return int(std::lround(a * Ratio + b * (1 - Ratio))); };
    return RGB(ch(GetRValue(Keep), GetRValue(Other)), ch(GetGValue(Keep), GetGValue(Other)),
               ch(GetBValue(Keep), GetBValue(Other)));
}

// The menu backgrounds are cached in a global array, so they are cleared on both sides of each
// test: a background left by one menu must not be found by the next test. TearDown runs before the
// Skin member is destroyed.
class SkinnedMenus : public ::testing::Test {
protected:
    void SetUp() override { ClearMenuBackgrounds(); }
    void TearDown() override { ClearMenuBackgrounds(); }
    // Goes through Skin.M at each call, so it must not be used after a test has reset the manager.
    TsSkinableMenus* Menus() { return Skin.M->SkinableMenus(); }

    // Draws Item through its hooked handler into Bmp at R, as the menu window's DC would get it.
    void Draw(TMenuItem* Item, TBitmap* Bmp, TRect R, TOwnerDrawState State = 0)
    {
        // A failing ASSERT leaves only this helper; the calling test runs on and its pixel checks
        // then see whatever the bitmap held before.
        ASSERT_TRUE(Item->OnAdvancedDrawItem);
        THandlerEntry::Call(Item->OnAdvancedDrawItem, Item, Bmp->Canvas(), R, State);
    }
    // W and H start at zero, so what comes back was set by the handler and a missing handler
    // leaves both at 0. The one-pixel bitmap is there only to supply a canvas for measuring text.
    void Measure(TMenuItem* Item, int& W, int& H)
    {
        TBitmap probe(1, 1, pf32bit);
        W = H = 0;
        ASSERT_TRUE(Item->OnMeasureItem);
        THandlerEntry::Call(Item->OnMeasureItem, Item, probe.Canvas(), W, H);
    }

    // Made with the fixture's default skin. Tests that need another skin are plain TESTs that
    // build their own TMenuSkinFixture by name and clear the background cache themselves.
    TMenuSkinFixture Skin;
};

// --- hooking
// ------------------------------------------------------------------------------------------------------

TEST_F(SkinnedMenus, PopupKeepsItsOwnHandlersAndUnhooksToNothing)
{
    TPopupMenu menu(nullptr);
    TMenuItem* open = AddItem(menu.Items(), L"Open");
    TMenuItem* own = AddItem(menu.Items(), L"Own");
    TMenuItem* sub = AddItem(menu.Items(), L"More");
    TMenuItem* deep = AddItem(sub, L"Deep");
    int ownCalls = 0;
    // Set before hooking, because the test is about a handler that is already there when the menu
    // gets hooked.
    own->OnAdvancedDrawItem = [&](TObject*, TCanvas*, TRect, TOwnerDrawState) { ++ownCalls; };

    Menus()->HookPopupMenu(&menu, true);
    EXPECT_TRUE(menu.OwnerDraw());
    EXPECT_TRUE(menu.MenuAnimation & maNone);
    // The item inside the submenu is checked along with the top level: hooking has to reach the
    // whole tree below the menu's items.
    for (TMenuItem* i : {open, sub, deep}) {
        EXPECT_TRUE(Menus()->IsOwnHandler(i->OnAdvancedDrawItem)) << i->Caption();
        EXPECT_TRUE(Menus()->IsOwnHandler(i->OnMeasureItem)) << i->Caption();
    }
    // Hooking decides event by event: an item with its own drawing handler keeps it, yet still
    // gets the skin's measuring handler because that event was empty.
    EXPECT_FALSE(Menus()->IsOwnHandler(own->OnAdvancedDrawItem));
    EXPECT_TRUE(Menus()->IsOwnHandler(own->OnMeasureItem));
    // Hooking twice must change nothing; the item's own handler is then called to prove it is
    // still the one that answers.
    Menus()->HookPopupMenu(&menu, true);
    TBitmap bmp(10, 10, pf32bit);
    THandlerEntry::Call(own->OnAdvancedDrawItem, own, bmp.Canvas(), TRect(0, 0, 10, 10), 0);
    EXPECT_EQ(1, ownCalls);

    Menus()->HookPopupMenu(&menu, false);
    EXPECT_FALSE(menu.OwnerDraw());
    EXPECT_FALSE(menu.MenuAnimation & maNone);
    for (TMenuItem* i : {open, sub, deep}) {
        EXPECT_FALSE(i->OnAdvancedDrawItem) << i->Caption();
        EXPECT_FALSE(i->OnMeasureItem) << i->Caption();
    }
    // Unhooking takes away only the skin's handlers, so the one set by the test survives it.
    EXPECT_TRUE(own->OnAdvancedDrawItem);
}

TEST_F(SkinnedMenus, WithoutSkinnedPopupsNoPopupItemIsTouched)
{
    // Has to come before the hooking call, which reads the switch and then leaves both the menu
    // and its items alone.
    Skin.M->SetSkinnedPopups(false);
    TPopupMenu menu(nullptr);
    TMenuItem* open = AddItem(menu.Items(), L"Open");
    Menus()->HookPopupMenu(&menu, true);
    EXPECT_FALSE(menu.OwnerDraw());
    EXPECT_FALSE(open->OnAdvancedDrawItem);
    EXPECT_FALSE(open->IsOwnerDraw());
}

TEST_F(SkinnedMenus, ApplicationMenusAreHookedAndMenuLineItemsGetOnlyLineHandlers)
{
    // The form belongs to Application and the menus to the form. InitItems gets no menu as an
    // argument, so this chain of owners is what lets it reach them. The unique_ptr deletes the
    // form when the test ends, ahead of the fixture's manager.
    auto* form = new TForm(Application);
    std::unique_ptr<TForm> formOwner(form);
    auto* main = new TMainMenu(form);
    TMenuItem* file = AddItem(main->Items(), L"&File", form);
    TMenuItem* save = AddItem(file, L"Save", form);
    auto* popup = new TPopupMenu(form);
    TMenuItem* copy = AddItem(popup->Items(), L"Copy", form);

    Menus()->InitItems(true);
    EXPECT_TRUE(Menus()->Active());
    EXPECT_TRUE(main->OwnerDraw());
    EXPECT_TRUE(popup->OwnerDraw());
    EXPECT_TRUE(Menus()->IsOwnHandler(save->OnAdvancedDrawItem));
    EXPECT_TRUE(Menus()->IsOwnHandler(copy->OnAdvancedDrawItem));
    // The menu-line item is measured as a line item: one system menu row high.
    int w = 0, h = 0;
    // The height tells which pair of handlers the item got: a pop-up item would be measured from
    // the menu font and the margin instead.
    Measure(file, w, h);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU) - 1, h);
    EXPECT_GT(w, 0);

    Menus()->InitItems(false);
    EXPECT_FALSE(main->OwnerDraw());
    EXPECT_FALSE(popup->OwnerDraw());
    for (TMenuItem* i : {file, save, copy}) {
        EXPECT_FALSE(i->OnAdvancedDrawItem) << i->Caption();
        EXPECT_FALSE(i->OnMeasureItem) << i->Caption();
    }
}

TEST_F(SkinnedMenus, SingleItemsAndTheManagersSwitchFollowTheSameRules)
{
    TMainMenu main(nullptr);
    TMenuItem* top = AddItem(main.Items(), L"View");
    TMenuItem* sub = AddItem(top, L"Zoom");
    // Hooking a single item also switches its whole menu to owner drawing, since the item's
    // handlers would otherwise not be asked.
    Menus()->InitItem(top, true);
    EXPECT_TRUE(main.OwnerDraw());
    int w, h;
    Measure(top, w, h);
    EXPECT_EQ(GetSystemMetrics(SM_CYMENU) - 1, h) << "a menu-line item gets the line handlers";
    Menus()->InitItem(sub, true);
    EXPECT_TRUE(Menus()->IsOwnHandler(sub->OnAdvancedDrawItem));
    // Unhooking the submenu item turns owner drawing off for the whole main menu, although the top
    // item was not unhooked by itself.
    Menus()->InitItem(sub, false);
    EXPECT_FALSE(sub->OnAdvancedDrawItem);
    EXPECT_FALSE(main.OwnerDraw());

    // Switching the manager's skinned pop-ups on hooks the application's pop-ups at once.
    auto* form = new TForm(Application);
    std::unique_ptr<TForm> owner(form);
    auto* popup = new TPopupMenu(form);
    TMenuItem* copy = AddItem(popup->Items(), L"Copy", form);
    // Both switches are turned off first, so that the hooked item and the active state checked
    // below can only come from turning the pop-ups on again.
    Skin.M->SetSkinnedPopups(false);
    Menus()->SetActive(false);
    Skin.M->SetSkinnedPopups(true);
    EXPECT_TRUE(Menus()->Active());
    EXPECT_TRUE(Menus()->IsOwnHandler(copy->OnAdvancedDrawItem));
    Menus()->SetActive(false);
    EXPECT_FALSE(copy->OnAdvancedDrawItem);
}

TEST_F(SkinnedMenus, HandlersLeftOnItemsOutlivingTheManagerDoNothing)
{
    TPopupMenu menu(nullptr);
    TMenuItem* open = AddItem(menu.Items(), L"Open");
    Menus()->HookPopupMenu(&menu, true);
    // Destroys the manager while the menu still carries its handlers. From here on Menus() can't
    // be called.
    Skin.M.reset();
    // Arbitrary starting sizes that must come back unchanged. The handlers are called directly
    // because Measure would set both to zero first. For the drawing call it is enough that it
    // returns.
    int w = 7, h = 9;
    TBitmap probe(20, 20, pf32bit);
    THandlerEntry::Call(open->OnMeasureItem, open, probe.Canvas(), w, h);
    THandlerEntry::Call(open->OnAdvancedDrawItem, open, probe.Canvas(), TRect(0, 0, 20, 20), 0);
    EXPECT_EQ(7, w);
    EXPECT_EQ(9, h);
}

// --- measuring
// -------------------------------------------------------------------------------------------------------

TEST_F(SkinnedMenus, ItemKindsAreMeasuredByTheirText)
{
    TPopupMenu menu(nullptr);
    TMenuItem* plain = AddItem(menu.Items(), L"Settings");
    TMenuItem* line = AddItem(menu.Items(), L"-");
    // Text between two dashes makes a caption item, while a lone dash is a separator; each kind
    // has its own height rule below.
    TMenuItem* caption = AddItem(menu.Items(), L"-Group-");
    TMenuItem* shortcut = AddItem(menu.Items(), L"Settings");
    shortcut->SetShortCut(ShortCut('S', ssCtrl));
    Menus()->HookPopupMenu(&menu, true);

    TBitmap probe(1, 1, pf32bit);
    // The expected sizes are worked out from this canvas, so it needs the menu font before any
    // text is measured.
    probe.Canvas()->Font()->Assign(Screen->MenuFont());
    const int textH = probe.Canvas()->TextHeight(L"W");
    // A row is 1.25 text heights, but at least 16 pixels, plus the margin above and below. With a
    // text height of 15 that is 18.75, rounded to 19, plus two margins. By default nearbyint
    // rounds halves to even: a height of 18 gives 22.5 and so 22, where lround would give 23.
    const int rowH = std::max(int(std::nearbyint(1.25 * textH)), 16) + 2 * Menus()->Margin;
    int w, h;
    Measure(plain, w, h);
    EXPECT_EQ(rowH, h);
    const int plainW = w;
    // The text's own width plus a fixed 46 pixels (32 + 6 + 8).
    EXPECT_EQ(2 * 16 + probe.Canvas()->TextWidth(L"Settings") + 3 * 2 + 8, plainW);
    Measure(line, w, h);
    EXPECT_EQ(2, h);
    Measure(caption, w, h);
    // Same formula as for a plain row but without the 16-pixel minimum, so with a small menu font
    // a caption can be lower than the items around it.
    EXPECT_EQ(int(std::nearbyint(1.25 * textH)) + 2 * Menus()->Margin, h);
    Measure(shortcut, w, h);
    // Both items have the same caption, so the additional width can only come from the shortcut.
    EXPECT_GT(w, plainW);
}

TEST_F(SkinnedMenus, ExtraLineWidensOnlyFirstColumnItemsOfMenusThatWantIt)
{
    int asked = 0;
    // Counts its calls, so that the end of the test can show that the skin list's menu never asks
    // for the data.
    Skin.M->OnGetMenuExtraLineData = [&](TMenuItem*, String&, String& Caption, TBitmap*&, bool& Visible) {
        ++asked;
        Caption = L"&Zorvane";
        Visible = true;
    };
    const int width = Skin.M->MenuSupport()->ExtraLineWidth;
    auto build = [&](TPopupMenu& menu, const String& firstName) {
        TMenuItem* first = AddItem(menu.Items(), L"First");
        first->SetName(firstName);
        // The break starts a new column, which makes this the one item of the menu that is outside
        // the first column.
        AddItem(menu.Items(), L"Second")->SetBreak(mbBreak);
        Menus()->HookPopupMenu(&menu, true);
    };
    TPopupMenu plain(nullptr), skinList(nullptr);
    build(plain, L"");
    // The name of the first item is what marks a menu as the skin list; the caption plays no part
    // here.
    build(skinList, L"SkinSelectItem");
    int w0, w1, h;

    Measure(plain.Items()->Items(0), w0, h);
    Skin.M->MenuSupport()->UseExtraLine = true;
    // Empties the cache between the two measurements, so that nothing kept from the one without
    // the extra line can answer the one with it.
    ClearMenuBackgrounds();
    Measure(plain.Items()->Items(0), w1, h);
    EXPECT_EQ(width, w1 - w0) << "first column";
    // The handler supplied "&Zorvane"; the accelerator mark is stripped before the caption is
    // stored.
    EXPECT_EQ(L"Zorvane", ExtraLineCaption);
    int second0, second1;
    Skin.M->MenuSupport()->UseExtraLine = false;
    Measure(plain.Items()->Items(1), second0, h);
    Skin.M->MenuSupport()->UseExtraLine = true;
    Measure(plain.Items()->Items(1), second1, h);
    EXPECT_EQ(second0, second1) << "second column";

    // The earlier measurements have already raised the count, so only its change from here on says
    // anything about the skin list.
    const int before = asked;
    Measure(skinList.Items()->Items(0), w1, h);
    Skin.M->MenuSupport()->UseExtraLine = false;
    Measure(skinList.Items()->Items(0), w0, h);
    EXPECT_EQ(w0, w1) << "the skin list never has an extra line";
    EXPECT_EQ(before, asked) << "and is not asked for one";
}

// --- painting items
// --------------------------------------------------------------------------------------------------

struct TPaintedMenu {
    TPopupMenu Menu{nullptr};
    TMenuItem* Open;
    TMenuItem* Checked;
    TMenuItem* Line;
    TMenuItem* Caption;
    TMenuItem* Gone;
    // Builds one item of each kind but hooks nothing: each test hooks the menu through its own
    // skin's manager.
    TPaintedMenu()
    {
        Open = AddItem(Menu.Items(), L"Open");
        Checked = AddItem(Menu.Items(), L"Check");
        Checked->SetChecked(true);
        Line = AddItem(Menu.Items(), L"-");
        Caption = AddItem(Menu.Items(), L"-Group-");
        Gone = AddItem(Menu.Items(), L"Gone");
        Gone->SetEnabled(false);
    }
};

TEST_F(SkinnedMenus, ItemIsPaintedFromTheSkinInItsState)
{
    TPaintedMenu m;
    Menus()->HookPopupMenu(&m.Menu, true);
    TBitmap bmp(160, 24, pf32bit);
    // The probe at x = 150 lies to the right of the caption, so it reads the item's own colour and
    // no text.
    Draw(m.Open, &bmp, TRect(0, 0, 160, 24));
    EXPECT_EQ(Item, PixelAt(&bmp, 150, 2));
    EXPECT_GT(CountPixels(&bmp, TRect(20, 0, 110, 24), Font), 8) << "caption in the font colour";

    Draw(m.Open, &bmp, TRect(0, 0, 160, 24), odSelected);
    EXPECT_EQ(HotItem, PixelAt(&bmp, 150, 2));
    EXPECT_GT(CountPixels(&bmp, TRect(20, 0, 110, 24), HotFont), 8);
    // The bitmap was not cleared between the two drawings, so a leftover pixel of the normal
    // caption would show that the selected item failed to cover the old one.
    EXPECT_EQ(0, CountPixels(&bmp, TRect(0, 0, 160, 24), Font));
    bmp.SaveToFile(L"skinned_menu_item_hot.bmp");
}

// The manager's OnDrawItem draws over a skinned item before it reaches the menu. A handler that raises
// reaches OnException once, naming the item, and one that frees the item's menu ends the drawing with
// nothing of the item touched after it; neither item reaches the menu's DC. Both heaps.
TEST_F(SkinnedMenus, DrawItemHandlerDrawsOverTheItemOrRaisesOrFreesItsMenu)
{
    constexpr COLORREF Mark = RGB(10, 200, 30);
    OnBothHeaps([&] {
        for (int does : {0, 1, 2}) { // draws, raises, frees the menu
            SCOPED_TRACE(does == 0 ? "drawing" : does == 1 ? "raising" : "freeing the menu");
            // A raw pointer, because in one round the handler deletes the menu. It then sets the
            // pointer to null, which turns the delete at the end of the round into a no-op.
            auto* menu = new TPopupMenu(nullptr);
            TMenuItem* open = AddItem(menu->Items(), L"Open");
            AddItem(menu->Items(), L"Save");
            Menus()->HookPopupMenu(menu, true);
            std::vector<TObject*> senders;
            // Collects the sender of each reported exception; comparing the whole list checks both
            // the item named and that it was reported once, or not at all in the other rounds.
            Application->OnException = [&](TObject* Sender, const Exception&) { senders.push_back(Sender); };
            Menus()->OnDrawItem = [&menu, does](TObject*, TCanvas* C, TRect R, TOwnerDrawState,
                                                TsMenuItemType) {
                if (does == 2) {
                    delete menu;
                    menu = nullptr;
                    return;
                }
                // Painted before the throw, so the raising round also shows that marks already
                // made are dropped along with the item.
                FillRectColor(C->Handle(), TRect(R.right - 10, R.top, R.right, R.bottom), TColor(Mark));
                if (does == 1)
                    throw Exception(L"no pen");
            };
            TBitmap bmp(160, 24, pf32bit);
            Menus()->sAdvancedDrawItem(open, bmp.Canvas(), TRect(0, 0, 160, 24), 0);
            // Both handlers refer to locals of this round and must be removed before those go out
            // of scope.
            Menus()->OnDrawItem = nullptr;
            Application->OnException = nullptr;
            EXPECT_EQ(senders, does == 1 ? std::vector<TObject*>{open} : std::vector<TObject*>{});
            EXPECT_EQ(CountPixels(&bmp, TRect(0, 0, 160, 24), Mark) > 0, does == 0);
            delete menu;
            // Drops what was cached for the deleted menu, since the next round's menu may be
            // allocated at the same address.
            ClearMenuBackgrounds();
        }
    });
}

TEST_F(SkinnedMenus, CheckMarkSeparatorCaptionAndDisabledItemFollowTheSkin)
{
    TPaintedMenu m;
    Menus()->HookPopupMenu(&m.Menu, true);
    TBitmap bmp(160, 24, pf32bit);

    Draw(m.Checked, &bmp, TRect(0, 0, 160, 24));
    EXPECT_EQ(Check, PixelAt(&bmp, Menus()->Margin + 2, 12)) << "the skin's check mark at the margin";
    // Only the kind of mark changes: the item stays checked, and the mark is looked for at the
    // same spot.
    m.Checked->SetRadioItem(true);
    Draw(m.Checked, &bmp, TRect(0, 0, 160, 24));
    EXPECT_EQ(Radio, PixelAt(&bmp, Menus()->Margin + 2, 12));

    // Without a divider mask: the menu background and a line in the skin's border colour.
    FillRectColor(bmp.Canvas()->Handle(), TRect(0, 0, 160, 24), clWhite);
    // The rectangle covers rows 10 and 11 only. The bitmap was filled white before, so row 12
    // still being white shows that the drawing stayed inside.
    Draw(m.Line, &bmp, TRect(0, 10, 160, 12));
    EXPECT_EQ(BorderLine, PixelAt(&bmp, 80, 10));
    EXPECT_EQ(MainMenu, PixelAt(&bmp, 80, 11));
    EXPECT_EQ(RGB(255, 255, 255), PixelAt(&bmp, 80, 12)) << "nothing below the separator's two rows";

    Draw(m.Caption, &bmp, TRect(0, 0, 160, 24));
    EXPECT_EQ(Toolbar, PixelAt(&bmp, 3, 3));
    EXPECT_GT(CountPixels(&bmp, TRect(1, 1, 159, 23), Font), 8) << "the word between the dashes";
    TMenuItem* plain = AddItem(m.Menu.Items(), L"Group");
    // The new item was added after the first hooking and has no handlers yet, so the menu is
    // hooked once more.
    Menus()->HookPopupMenu(&m.Menu, true);
    EXPECT_TRUE(Menus()->IsCaptionItem(m.Caption));
    EXPECT_FALSE(Menus()->IsCaptionItem(plain));
    EXPECT_FALSE(Menus()->IsCaptionItem(m.Line));

    // Disabled: 40 % of the item over 60 % of the menu background behind it.
    Draw(m.Gone, &bmp, TRect(0, 0, 160, 24));
    // No size is needed here: the drawing above has already put this menu's background in the
    // cache, and this call only fetches it.
    TBitmap* bg = Menus()->GetMenuInfo(m.Gone, 0, 0, nullptr).Bmp;
    ASSERT_NE(nullptr, bg);
    // The background bitmap includes the window border, so an item's pixel lies 3 further right
    // and down in it: (10, 2) in the item is (13, 5) here.
    const COLORREF behind = PixelAt(bg, 10 + 3, 2 + 3);
    // If the two colours were equal, every blend of them would be the same and the next check
    // would prove nothing.
    EXPECT_NE(Item, behind);
    EXPECT_TRUE(Near(Mix(Item, behind, 0.4), PixelAt(&bmp, 10, 2))) << std::hex << PixelAt(&bmp, 10, 2);
}

// Borders whose transparent pixels are key-coloured, on their sides too: the item and the separator show
// the menu behind them there, never the key colour.
TEST(SkinnedMenusFramed, KeyPixelsOfItemAndSeparatorBordersShowTheMenuBehind)
{
    ClearMenuBackgrounds();
    TMenuSkinFixture skin(L"Framed");
    TsSkinableMenus* menus = skin.M->SkinableMenus();
    TPaintedMenu m;
    menus->HookPopupMenu(&m.Menu, true);
    constexpr COLORREF Key = RGB(0xFF, 0x00, 0xFF);
    TBitmap bmp(160, 24, pf32bit);
    THandlerEntry::Call(m.Open->OnAdvancedDrawItem, m.Open, bmp.Canvas(), TRect(0, 0, 40, 24),
                        0); // builds the menu's background
    // Its width was not known before the first drawing, which is why the item is drawn again below
    // at the width it really spans.
    TBitmap* bg = menus->GetMenuInfo(m.Open, 0, 0, nullptr).Bmp;
    ASSERT_NE(bg, nullptr);
    // Items span the menu inside its 3-pixel window border, whose background lies 3 pixels in.
    const int w = std::min(160, bg->Width() - 6);
    // The points probed below are derived from w, so a menu too narrow to keep them apart ends the
    // test here.
    ASSERT_GT(w, 40);
    THandlerEntry::Call(m.Open->OnAdvancedDrawItem, m.Open, bmp.Canvas(), TRect(0, 0, w, 24), 0);
    EXPECT_EQ(0, CountPixels(&bmp, TRect(0, 0, w, 24), Key));
    // The frame's top, right and bottom sides.
    for (POINT p : {POINT{w / 2, 0}, POINT{w - 1, 12}, POINT{w / 2, 23}})
        EXPECT_EQ(PixelAt(bg, p.x + 3, p.y + 3), PixelAt(&bmp, p.x, p.y)) << p.x << "," << p.y;
    EXPECT_EQ(Item, PixelAt(&bmp, w - 10, 12)) << "inside the frame, the item";

    FillRectColor(bmp.Canvas()->Handle(), TRect(0, 0, 160, 24), clWhite);
    THandlerEntry::Call(m.Line->OnAdvancedDrawItem, m.Line, bmp.Canvas(), TRect(0, 10, w, 12), 0);
    EXPECT_EQ(BorderLine, PixelAt(&bmp, w / 2, 10)) << "the divider's line";
    // Row 11 of the item's area is row 11 + 3 = 14 of the background. The white fill above rules
    // out that a pixel left from the Open item matches by chance.
    EXPECT_EQ(PixelAt(bg, w / 2 + 3, 14), PixelAt(&bmp, w / 2, 11)) << "below it, the menu";
    EXPECT_EQ(0, CountPixels(&bmp, TRect(0, 10, w, 12), Key));
    ClearMenuBackgrounds();
}

TEST_F(SkinnedMenus, SecondColumnKeepsItsGapAndTheColumnBelowShowsTheMenu)
{
    // One item in the first column, three in the second.
    TPopupMenu menu(nullptr);
    TMenuItem* a = AddItem(menu.Items(), L"One");
    TMenuItem* b = AddItem(menu.Items(), L"Two");
    AddItem(menu.Items(), L"Three");
    AddItem(menu.Items(), L"Four");
    b->SetBreak(mbBreak);
    Menus()->HookPopupMenu(&menu, true);
    int w, row;
    // The row height depends on the menu font, so it is measured and the bitmap is sized to hold
    // the second column's three rows with one to spare.
    Measure(a, w, row);
    TBitmap bmp(300, 4 * row, pf32bit);
    FillRectColor(bmp.Canvas()->Handle(), TRect(0, 0, 300, 4 * row), clWhite);
    Draw(a, &bmp, TRect(0, 0, 100, row));
    // Starts at 104 while the first column ends at 100, leaving a gap of 4 pixels. The two probes
    // in the second row lie outside both rectangles drawn, so they lose the white fill only if
    // drawing an item also fills the space around its column.
    Draw(b, &bmp, TRect(104, 0, 204, row));
    EXPECT_EQ(MainMenu, PixelAt(&bmp, 50, row + 5)) << "below the last item of the first column";
    EXPECT_EQ(MainMenu, PixelAt(&bmp, 101, row + 5)) << "the gap before the second column";
    EXPECT_EQ(Item, PixelAt(&bmp, 200, 2));
}

// --- the menu background
// ----------------------------------------------------------------------------------------------

TEST_F(SkinnedMenus, BackgroundHoldsBorderIconColumnAndExtraLine)
{
    Skin.M->MenuSupport()->UseExtraLine = true;
    Skin.M->OnGetMenuExtraLineData = [](TMenuItem*, String&, String& Caption, TBitmap*& Glyph,
                                        bool& Visible) {
        Caption = L"Zorvane";
        Glyph = new TBitmap(8, 8, pf24bit);
        FillRectColor(Glyph->Canvas()->Handle(), TRect(0, 0, 8, 8), TColor(Check));
        Visible = true;
    };
    TPopupMenu menu(nullptr);
    TMenuItem* first = AddItem(menu.Items(), L"Open");
    // The result carries the cached bitmap itself and not a copy, as the equal pointer further
    // down shows, so it is read only before the cache is cleared.
    const TacMenuInfo mi = Menus()->GetMenuInfo(first, 200, 120, nullptr);
    ASSERT_NE(nullptr, mi.Bmp);
    EXPECT_TRUE(mi.HaveExtraLine);
    EXPECT_EQ(1, Menus()->SkinBorderWidth());
    // Across the bitmap this gives: border at x = 0, extra line from 1 to 32, and the icon column
    // from 33 on, which is probed at 35.
    const int ew = Menus()->ExtraWidth(mi);
    EXPECT_EQ(32, ew);
    EXPECT_EQ(MenuBorder, PixelAt(mi.Bmp, 100, 0)) << "border mask on top";
    EXPECT_EQ(MenuBorder, PixelAt(mi.Bmp, 0, 60)) << "and on the left";
    EXPECT_EQ(ExtraLine, PixelAt(mi.Bmp, 3, 5)) << "extra line inside the border";
    EXPECT_GT(CountPixels(mi.Bmp, TRect(1, 1, 1 + ew, 119), HotFont), 10) << "its caption";
    // The glyph sits centred 12 pixels above the line's bottom, the caption above it.
    EXPECT_EQ(Check, PixelAt(mi.Bmp, 1 + 12 + 2, 1 + 118 - 12 - 8 + 2));
    // From the glyph's top row, 99, down to the border there must be no caption pixel, so text and
    // glyph don't overlap.
    EXPECT_EQ(0, CountPixels(mi.Bmp, TRect(1, 119 - 12 - 8, 1 + ew, 119), HotFont));
    EXPECT_EQ(IcoLine, PixelAt(mi.Bmp, ew + 1 + 2, 60)) << "icon column after the extra line";
    EXPECT_EQ(MainMenu, PixelAt(mi.Bmp, 150, 60));
    mi.Bmp->SaveToFile(L"skinned_menu_background.bmp");

    // The same menu is served from the cache; the window is found again by its handle once known.
    EXPECT_EQ(mi.Bmp, Menus()->GetMenuInfo(first, 10, 10, nullptr).Bmp);
    // Without an item the lookup goes by window handle alone, and a handle that belongs to no
    // cached menu yields no bitmap.
    EXPECT_EQ(nullptr, Menus()->GetMenuInfo(nullptr, 0, 0, HWND(1)).Bmp);
    TPopupMenu other(nullptr);
    // A menu that is not cached, asked for with a size of zero, has nothing to build a background
    // from.
    EXPECT_EQ(nullptr, Menus()->GetMenuInfo(AddItem(other.Items(), L"x"), 0, 0, nullptr).Bmp);
    ClearMenuBackgrounds();
    EXPECT_TRUE(MenuInfoArray.empty());
}

// An extra-line handler that raises reaches OnException once, naming the menu's first item, and the menu
// shows no extra line.
TEST_F(SkinnedMenus, ExtraLineHandlerThatRaisesLeavesTheMenuWithoutOne)
{
    Skin.M->MenuSupport()->UseExtraLine = true;
    std::vector<TObject*> senders;
    Application->OnException = [&](TObject* Sender, const Exception&) { senders.push_back(Sender); };
    Skin.M->OnGetMenuExtraLineData = [](TMenuItem*, String&, String&, TBitmap*& Glyph, bool& Visible) {
        // Glyph and Visible are set before the throw on purpose: what a handler filled in before
        // it failed must not be used either.
        Glyph = new TBitmap(8, 8, pf24bit);
        Visible = true;
        throw Exception(L"no data");
    };
    TPopupMenu menu(nullptr);
    TMenuItem* first = AddItem(menu.Items(), L"Open");
    const TacMenuInfo mi = Menus()->GetMenuInfo(first, 200, 120, nullptr);
    // The handler refers to the local list, so it is taken off before the checks, where a failing
    // ASSERT could leave the test early.
    Application->OnException = nullptr;
    Skin.M->OnGetMenuExtraLineData = nullptr;
    ASSERT_NE(nullptr, mi.Bmp);
    EXPECT_FALSE(mi.HaveExtraLine);
    EXPECT_EQ(senders, std::vector<TObject*>{first});
}

// --- the menu window's shape
// ---------------------------------------------------------------------------------------------

// A window that reports itself as updating.
LRESULT CALLBACK BusyWindowProc(HWND W, UINT Msg, WPARAM WP, LPARAM LP)
{
    // Every SM_ALPHACMD gets the answer 1, whatever is asked, so any state queried through that
    // message reads as true.
    return Msg == SM_ALPHACMD ? 1 : DefWindowProcW(W, Msg, WP, LP);
}

// A hidden pop-up window far off the screen, made from a system class so that none has to be
// registered. Its 200 by 120 pixels match the size passed to GetMenuInfo. It must not be copied,
// because each copy would destroy the same window.
struct TPlainWindow {
    HWND Wnd = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, -2000, -2000, 200, 120, nullptr,
                               nullptr, nullptr, nullptr);
    ~TPlainWindow() { DestroyWindow(Wnd); }
    // GetWindowRgn copies the shape into a region that must already exist and that stays the
    // caller's to delete. It returns ERROR for a window without a region, so such a window reports
    // false for every point.
    bool InRegion(int X, int Y) const
    {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        const bool has = GetWindowRgn(Wnd, rgn) != ERROR;
        const bool in = has && PtInRegion(rgn, X, Y);
        DeleteObject(rgn);
        return in;
    }
    bool HasRegion() const
    {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        const bool has = GetWindowRgn(Wnd, rgn) != ERROR;
        DeleteObject(rgn);
        return has;
    }
};

TEST_F(SkinnedMenus, BorderWidthFollowsTheSkinInAndOut)
{
    EXPECT_EQ(1, Menus()->SkinBorderWidth());
    // The manager stays alive and is only switched off, so the width has to follow its state at
    // each call and can't be a value kept from the first one.
    Skin.M->SetActive(false);
    EXPECT_EQ(0, Menus()->SkinBorderWidth()) << "no skin, no border";
    Skin.M->SetActive(true);
    EXPECT_EQ(1, Menus()->SkinBorderWidth());
}

TEST_F(SkinnedMenus, ShapeRequestForAnItemThatIsGoneIsHarmless)
{
    auto* item = new TMenuItem(nullptr);
    // The message carries the bare address, so by the time it is answered there is no item behind
    // it. It still counts as handled, with a result of 1, but the pointer must not be followed.
    const LPARAM stale = LPARAM(item);
    delete item;
    TMessage msg{};
    msg.Msg = WM_ACMENUITEMSHAPE;
    msg.LParam = stale;
    EXPECT_TRUE(AnswerMenuShapeMessage(Skin.M.get(), msg));
    EXPECT_EQ(1, msg.Result);
}

TEST_F(SkinnedMenus, MenuWindowLosesTheMasksTransparentCorners)
{
    TPopupMenu menu(nullptr);
    TPlainWindow w;
    // Passing a window along with the size makes GetMenuInfo shape it as well as build the
    // background.
    Menus()->GetMenuInfo(AddItem(menu.Items(), L"Open"), 200, 120, w.Wnd);
    EXPECT_FALSE(w.InRegion(0, 0));
    EXPECT_FALSE(w.InRegion(199, 0));
    EXPECT_FALSE(w.InRegion(0, 119));
    EXPECT_FALSE(w.InRegion(199, 119));
    // The direct neighbour of the cut corner stays, so only the mask's transparent pixels are
    // taken away.
    EXPECT_TRUE(w.InRegion(1, 0));
    EXPECT_TRUE(w.InRegion(100, 60));
}

TEST(SkinnedMenusPlain, WithoutBorderMaskOnlyTheOriginPixelIsCut)
{
    ClearMenuBackgrounds();
    TMenuSkinFixture skin(L"Plain");
    TsSkinableMenus* menus = skin.M->SkinableMenus();
    EXPECT_EQ(0, menus->SkinBorderWidth());
    TPopupMenu menu(nullptr);
    TPlainWindow w;
    menus->GetMenuInfo(AddItem(menu.Items(), L"Open"), 200, 120, w.Wnd);
    EXPECT_FALSE(w.InRegion(0, 0));
    EXPECT_TRUE(w.InRegion(1, 0));
    // With a border mask this opposite corner is cut as well; here only (0, 0) is.
    EXPECT_TRUE(w.InRegion(199, 119));
    ClearMenuBackgrounds();
}

TEST_F(SkinnedMenus, WindowThatIsUpdatingKeepsItsShapeAndTheManagerShapesCachedWindows)
{
    TPopupMenu menu(nullptr);
    TMenuItem* first = AddItem(menu.Items(), L"Open");
    const TacMenuInfo mi = Menus()->GetMenuInfo(first, 200, 120, nullptr);
    TPlainWindow busy;
    // Replaces the procedure of this one window, not of its class, so the second window in this
    // test still answers normally.
    SetWindowLongPtrW(busy.Wnd, GWLP_WNDPROC, LONG_PTR(BusyWindowProc));
    Menus()->DrawWndBorder(busy.Wnd, mi.Bmp);
    EXPECT_FALSE(busy.HasRegion());

    // The application window's message by window: a menu window whose background is cached gets its shape.
    TPlainWindow open;
    // SetUp emptied the cache and one menu was added, so the last entry is this menu's. It was
    // built without a window, and the handle is filled in by hand so that the message can find it.
    MenuInfoArray.back().Wnd = open.Wnd;
    TMessage msg{};
    msg.Msg = WM_ACMENUWNDSHAPE;
    msg.LParam = LPARAM(open.Wnd);
    EXPECT_TRUE(AnswerMenuShapeMessage(Skin.M.get(), msg));
    EXPECT_EQ(1, msg.Result);
    EXPECT_TRUE(open.HasRegion());
    Skin.M->SetSkinnedPopups(false);
    // The message before left a 1 here. Cleared, it shows that with skinned pop-ups off the
    // message is neither taken nor given a result.
    msg.Result = 0;
    EXPECT_FALSE(AnswerMenuShapeMessage(Skin.M.get(), msg));
    EXPECT_EQ(0, msg.Result);
}

} // namespace
