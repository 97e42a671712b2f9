// Tests of the menu line: presence, wrapped lines and height of a form's menu bar, the form's menus hooked
// for skinned drawing with the skin, the MDI parent's window list and pop-ups handed on to the form, the
// cover over the MDI buttons during a menu loop, and the size of the MDI buttons.

#include <gtest/gtest.h>

#include <set>

#include "framework/Menus.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acMDI.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSkinMenus.h"
#include "skin/window_skinning/tests/MDITestKit.h"
#include "skin/window_skinning/tests/MenuTestSkin.h"

namespace {

// Exercises the menu-line functions on real windows and menus: helpers build a plain form or an
// MDI parent with a menu, a test sends the messages Windows would send, and the result is read
// from the menu items, from MenuLineState or from globals such as ActiveChildProvider and
// MDIIconsForm. The cached line count is shared by many of these paths, with -1 meaning that it
// must be counted again. Tests often set a flag or the cache to a wrong value first, so that a
// change can only come from the call under test. Items made here belong to an owner and are not
// deleted by the tests.
TMenuItem* AddItem(TMenuItem* Parent, const String& Caption, TComponent* Owner)
{
    auto* item = new TMenuItem(Owner);
    item->SetCaption(Caption);
    Parent->Add(item);
    return item;
}

// A form with a main menu of the given top-level items (each with one sub-item).
struct TMenuForm {
    std::unique_ptr<TForm> Form;
    TMainMenu* Menu = nullptr;
    TsSkinProvider* Provider = nullptr;
    TMenuForm(std::initializer_list<const wchar_t*> Items, TFormBorderStyle Border = bsSizeable, int W = 300)
    {
        // The menu is attached before the handle is made, so the window starts with its bar, and
        // the provider comes last, on a form that already has both.
        Form = OffScreenForm(Border, W, 200);
        Menu = new TMainMenu(Form.get());
        // The inner call adds the top-level item and returns it; the outer one then hangs "Sub"
        // below it.
        for (const wchar_t* c : Items)
            AddItem(AddItem(Menu->Items(), c, Form.get()), L"Sub", Form.get());
        Form->SetMenu(Menu);
        Form->HandleNeeded();
        Provider = new TsSkinProvider(Form.get());
    }
    ~TMenuForm()
    {
        // The provider is deleted first, while its form is still there.
        delete Provider;
        Form.reset();
    }
};

class MenuLineTest : public ::testing::Test {
protected:
    TFormSkin Skin;
};

TEST_F(MenuLineTest, PresenceAndHeightFollowTheVisibleTopItemsAndTheBorder)
{
    // With SM_CYMENU at 20 a single line is expected to measure 19.
    const int line = GetSystemMetrics(SM_CYMENU) - 1;
    {
        TMenuForm f({L"&File", L"&Edit"});
        EXPECT_TRUE(MenuPresent(f.Provider));
        EXPECT_EQ(MenuHeight(f.Provider), line);
        for (int i = 0; i < 2; ++i)
            f.Menu->Items()->Items(i)->SetVisible(false);
        // Presence and height part ways here: presence needs a visible top-level item, while the
        // height stays as long as the menu is attached.
        EXPECT_FALSE(MenuPresent(f.Provider)) << "every top-level item hidden";
        EXPECT_EQ(MenuHeight(f.Provider), line) << "the line still stands";
        f.Form->SetMenu(nullptr);
        EXPECT_FALSE(MenuPresent(f.Provider));
        EXPECT_EQ(MenuHeight(f.Provider), 0);
    }
    {
        // The same kind of menu on a dialog border counts as no menu at all, so both answers
        // follow the border and not only the menu.
        TMenuForm f({L"&File"}, bsDialog);
        EXPECT_FALSE(MenuPresent(f.Provider));
        EXPECT_EQ(MenuHeight(f.Provider), 0);
    }
}

TEST_F(MenuLineTest, LinesAreCountedFromTheBarsGeometryCachedAndNotForAMinimizedForm)
{
    TMenuForm wide({L"&File", L"&Edit"});
    // The form is shown first because the count comes from the bar as the system has laid it out.
    wide.Form->Show();
    EXPECT_EQ(LinesCount(wide.Provider), 1);
    EXPECT_EQ(MenuLineState(wide.Provider).FLinesCount, 1);

    // At 110 pixels six captions do not fit side by side, which forces the bar to wrap.
    TMenuForm narrow({L"First", L"Second", L"Third", L"Fourth", L"Fifth", L"Sixth"}, bsSizeable, 110);
    narrow.Form->Show();
    // Items in one row share their top edge, so the number of different tops is the number of
    // rows: tops 30, 30 and 49 make 2.
    std::set<LONG> rows;
    for (int i = 0; i < 6; ++i) {
        RECT r{};
        ASSERT_TRUE(GetMenuItemRect(narrow.Form->Handle(), GetMenu(narrow.Form->Handle()), UINT(i), &r));
        rows.insert(r.top);
    }
    ASSERT_GT(rows.size(), 1u) << "the bar did not wrap";
    EXPECT_EQ(LinesCount(narrow.Provider), int(rows.size()));

    // Cached until something resets it; a minimized form has no line and leaves the cache alone.
    MenuLineState(narrow.Provider).FLinesCount = 5;
    // The made-up 5 comes back, so the count was read from the cache and not taken from the bar
    // again.
    EXPECT_EQ(LinesCount(narrow.Provider), 5);
    // Resizing can wrap the bar differently, so it only drops the cached count; the next
    // LinesCount call works it out.
    SendMessageW(narrow.Form->Handle(), WM_SIZE, 0, 0);
    EXPECT_EQ(MenuLineState(narrow.Provider).FLinesCount, -1);
    ShowWindow(narrow.Form->Handle(), SW_MINIMIZE);
    // Emptied again, so that LinesCount has to decide for itself. It answers 0 but must not store
    // it, or the form would keep a count of 0 after it is restored.
    MenuLineState(narrow.Provider).FLinesCount = -1;
    EXPECT_EQ(LinesCount(narrow.Provider), 0);
    EXPECT_EQ(MenuLineState(narrow.Provider).FLinesCount, -1);
    ShowWindow(narrow.Form->Handle(), SW_RESTORE);
}

TEST(MenuLineSkin, FormMenusAreHookedForSkinnedDrawingWithTheSkinAndLetGoWithoutIt)
{
    menuskin::TMenuSkinFixture skin;
    // The menu skin with a form section, so the form is skinned too.
    skin.Skins.Folder(L"Form", menuskin::Options(true) + "[FORM]\r\nCOLOR=255\r\n", menuskin::Master());
    skin.M->SetSkinName(L"Form");
    TsSkinManager* old = DefaultSkinManager;
    // The global manager is swapped for the test's own. The inner block ends before it is put
    // back, so the form is also destroyed while the global still names the manager that skinned
    // it.
    DefaultSkinManager = skin.M.get();
    {
        auto form = OffScreenForm(bsSizeable, 200, 120);
        auto* menu = new TMainMenu(form.get());
        TMenuItem* file = AddItem(menu->Items(), L"&File", form.get());
        TMenuItem* open = AddItem(file, L"Open", form.get());
        // This menu is not attached to the form, only owned by it; its item must be hooked all the
        // same.
        auto* popup = new TPopupMenu(form.get());
        TMenuItem* copy = AddItem(popup->Items(), L"Copy", form.get());
        form->SetMenu(menu);
        form->HandleNeeded();
        auto* p = new TsSkinProvider(form.get());
        AnnounceSkin(form.get(), skin.M.get());
        TsSkinableMenus* menus = skin.M->SkinableMenus();
        EXPECT_TRUE(menu->OwnerDraw());
        EXPECT_TRUE(menus->IsOwnHandler(file->OnAdvancedDrawItem)) << "the menu line's item";
        EXPECT_TRUE(menus->IsOwnHandler(open->OnAdvancedDrawItem));
        EXPECT_TRUE(menus->IsOwnHandler(copy->OnAdvancedDrawItem));

        // The message names the manager that is going. The items had no handlers of their own
        // before, so letting go has to leave these empty.
        SendMessageW(form->Handle(), SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(skin.M.get()));
        EXPECT_FALSE(menu->OwnerDraw());
        EXPECT_FALSE(file->OnAdvancedDrawItem);
        EXPECT_FALSE(copy->OnAdvancedDrawItem);
        delete p;
    }
    DefaultSkinManager = old;
}

// An MDI parent with a main menu "&File" and "&Window" (one item of its own), the window menu named.
struct TMDIMenuParent : TMDIParent {
    TMainMenu* Menu = nullptr;
    TMenuItem* File = nullptr;
    TMenuItem* Window = nullptr;
    int FilePopups = 0, WindowPopups = 0;
    explicit TMDIMenuParent(TFormSkin& Skin) : TMDIParent(Skin, WS_EX_CLIENTEDGE, L"FORM")
    {
        Menu = new TMainMenu(Form.get());
        File = AddItem(Menu->Items(), L"&File", Form.get());
        AddItem(File, L"Open", Form.get());
        Window = AddItem(Menu->Items(), L"&Window", Form.get());
        AddItem(Window, L"Tile", Form.get());
        // The handlers capture this, so the object has to stay where it was built for as long as
        // its menu lives.
        File->OnClick = [this](TObject*) { ++FilePopups; };
        Window->OnClick = [this](TObject*) { ++WindowPopups; };
        Form->SetMenu(Menu);
        // Registers the item under which the list of children is built; the destructor takes it
        // back while the form still exists, since the base class is destroyed after this body.
        SetMDIWindowMenu(Form.get(), Window);
    }
    ~TMDIMenuParent() { SetMDIWindowMenu(Form.get(), nullptr); }
    LRESULT Popup(TMenuItem* Item)
    {
        // Called for its effect: the system menu is built before the handle of one of its pop-ups
        // is sent. The final 1 is the item's position in the low word; the high word is 0, so this
        // is not taken for the window's system menu.
        Menu->Handle();
        return SendMessageW(Form->Handle(), WM_INITMENUPOPUP, WPARAM(Item->Handle()), 1);
    }
};

TEST_F(MenuLineTest, WindowMenuListsTheChildrenOnceWithTheActiveOneChecked)
{
    TMDIMenuParent p(Skin);
    const HWND one = p.AddChild(L"One");
    const HWND two = p.AddChild(L"Two");
    p.AddChild(L"Three");
    SendMessageW(p.Client, WM_MDIACTIVATE, WPARAM(two), 0);
    // Opened twice to show that the list is replaced, not added to: both times there are 5 items,
    // "Tile", a separator and the three children.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(p.Popup(p.Window), 0);
        ASSERT_EQ(p.Window->Count(), 5);
        EXPECT_EQ(p.Window->Items(0)->Caption(), L"Tile");
        EXPECT_TRUE(p.Window->Items(1)->IsLine());
        // Collected in a set because the test does not fix the order in which the children are
        // listed.
        std::set<String> captions;
        for (int i = 2; i < 5; ++i) {
            TMenuItem* item = p.Window->Items(i);
            captions.insert(item->Caption());
            // The flag in Tag tells a generated item from the form's own, such as "Tile".
            EXPECT_TRUE(item->Tag & WindowListItemFlag);
            EXPECT_EQ(item->Checked(), item->Caption() == L"Two") << item->Caption();
        }
        EXPECT_EQ(captions, (std::set<String>{L"One", L"Two", L"Three"}));
    }
    // A generated item brings its child to the front.
    for (int i = 2; i < 5; ++i)
        if (p.Window->Items(i)->Caption() == L"One")
            p.Window->Items(i)->Click();
    // "Two" was the active child until the click, so this result can only come from it.
    EXPECT_EQ(ActiveMDIChildOf(p.Form.get()), one);
}

// The form's own handling of a pop-up (here: the item whose submenu opens hears of it) runs for every
// pop-up of the skinned MDI parent, the window menu included.
TEST_F(MenuLineTest, PopupsOfAnMDIParentReachTheFormAfterTheSkinsHandling)
{
    TMDIMenuParent p(Skin);
    p.AddChild(L"One");
    p.Popup(p.File);
    EXPECT_EQ(p.FilePopups, 1);
    p.Popup(p.Window);
    EXPECT_EQ(p.WindowPopups, 1);
    // "Tile", the separator and the one child make 3.
    EXPECT_EQ(p.Window->Count(), 3) << "the list was built before the form heard of it";
}

TEST_F(MenuLineTest, SystemMenuLosesItsSizeCommandWhenItOpens)
{
    TMenuForm f({L"&File"});
    const HMENU sys = GetSystemMenu(f.Form->Handle(), FALSE);
    ASSERT_NE(sys, nullptr);
    // Enabled first, so that the grey state found afterwards must come from the message.
    EnableMenuItem(sys, SC_SIZE, MF_BYCOMMAND | MF_ENABLED);
    // The 1 in the high word marks the pop-up as the window's system menu.
    SendMessageW(f.Form->Handle(), WM_INITMENUPOPUP, WPARAM(sys), MAKELPARAM(0, 1));
    EXPECT_TRUE(GetMenuState(sys, SC_SIZE, MF_BYCOMMAND) & MF_GRAYED);
}

TEST_F(MenuLineTest, RefreshingTheMDIParentMarksItsMenuLineAndBackground)
{
    TMDIParent p(Skin, 0, L"FORM");
    ASSERT_EQ(MDIParentProvider, p.Provider);
    // Each value is set to the opposite of what the refresh should leave, starting from a default
    // state.
    MenuLineState(p.Provider) = TacMenuLineState();
    MenuLineState(p.Provider).FLinesCount = 2;
    p.Provider->FCommonData->BGChanged = false;
    RefreshMDIParent(false);
    EXPECT_TRUE(MenuLineState(p.Provider).MenuChanged);
    EXPECT_EQ(MenuLineState(p.Provider).FLinesCount, -1);
    EXPECT_TRUE(p.Provider->FCommonData->BGChanged);
}

TEST_F(MenuLineTest, MenuLoopOfAnMDIParentCoversTheMaximizedChildsButtons)
{
    TMDIMenuParent p(Skin);
    const HWND child = p.AddChild(L"One");
    // With no maximized child there are no buttons to cover, so the loop neither makes a cover nor
    // sets InMenu.
    SendMessageW(p.Form->Handle(), WM_ENTERMENULOOP, 0, 0);
    EXPECT_EQ(MDIIconsForm, nullptr) << "no maximized child";
    EXPECT_FALSE(MenuLineState(p.Provider).InMenu);
    SendMessageW(p.Form->Handle(), WM_EXITMENULOOP, 0, 0);

    SendMessageW(p.Client, WM_MDIMAXIMIZE, WPARAM(child), 0);
    SendMessageW(p.Form->Handle(), WM_ENTERMENULOOP, 0, 0);
    ASSERT_NE(MDIIconsForm, nullptr);
    // Kept so that a second start of the loop can be shown to leave the same cover in place.
    TForm* cover = MDIIconsForm;
    EXPECT_TRUE(MenuLineState(p.Provider).InMenu);
    EXPECT_EQ(cover->Tag, -98);
    RECT form{}, r{};
    GetWindowRect(p.Form->Handle(), &form);
    GetWindowRect(cover->Handle(), &r);
    // The cover is 60 pixels wide and ends at the inner edge of the right border: with the form's
    // right at 500 and a border of 8 it runs from 432 to 492. It starts right below the caption
    // and is 3 pixels taller than the menu line.
    const int border = WindowBorderWidth(p.Form->Handle(), nullptr, false);
    EXPECT_EQ(r.right, form.right - border);
    EXPECT_EQ(r.right - r.left, 60);
    EXPECT_EQ(r.top, form.top + SysCaptionHeight(p.Form.get()) + border);
    EXPECT_EQ(r.bottom - r.top, GetSystemMetrics(SM_CYMENU) + 3);
    SendMessageW(p.Form->Handle(), WM_ENTERMENULOOP, 0, 0);
    EXPECT_EQ(MDIIconsForm, cover) << "one cover per loop";
    SendMessageW(p.Form->Handle(), WM_EXITMENULOOP, 0, 0);
    EXPECT_EQ(MDIIconsForm, nullptr);
    EXPECT_FALSE(MenuLineState(p.Provider).InMenu);
}

TEST_F(MenuLineTest, ActivatedChildIsRememberedAndMarksTheParentsMenuLine)
{
    TMDIParent parent(Skin, 0, L"FORM");
    ASSERT_EQ(MDIParentProvider, parent.Provider);
    auto child = OffScreenForm(bsSizeable);
    child->SetFormStyle(fsMDIChild);
    child->HandleNeeded();
    auto* cp = new TsSkinProvider(child.get());
    AnnounceSkin(child.get(), Skin.M.get());
    MenuLineState(parent.Provider) = TacMenuLineState();
    MenuLineState(parent.Provider).FLinesCount = 3;
    // Set to true so that the reset on activation can be seen; the form's menus then have to be
    // prepared again.
    cp->MenusInitialized = true;
    SendMessageW(child->Handle(), WM_MDIACTIVATE, 0, 0);
    EXPECT_EQ(ActiveChildProvider, cp);
    EXPECT_FALSE(cp->MenusInitialized);
    EXPECT_TRUE(MenuLineState(parent.Provider).MenuChanged);
    EXPECT_EQ(MenuLineState(parent.Provider).FLinesCount, -1);
    // Deleting the provider must also clear the global, or it would point to freed memory.
    delete cp;
    EXPECT_EQ(ActiveChildProvider, nullptr) << "forgotten with its provider";
}

TEST(MenuLineButtons, MDIButtonSizeComesFromTheCloseImage)
{
    TTestSkin skin;
    const int strip = skin.AddImage(L"FORM", L"BORDERICONCLOSE", TRect(0, 0, 60, 20), 0);
    // Three states side by side make 60 / 3 = 20 pixels of width, and the mask below the picture
    // halves the height: 20 / (1 + 1) = 10.
    skin.M->ma[size_t(strip)].ImageCount = 3;
    skin.M->ma[size_t(strip)].MaskType = 1;
    const int own = skin.AddImage(L"FORM", L"OWN", TRect(0, 0, 1, 1), 0);
    TBitmap bmp(48, 32, pf32bit);
    skin.M->ma[size_t(own)].Bmp = &bmp;
    // An index below the list (-1) or past its end (9999) must not be looked up; it gives the
    // fixed size of 16 by 16.
    const struct {
        int Index, W, H;
    } cases[] = {{-1, 16, 16}, {9999, 16, 16}, {strip, 20, 10}, {own, 16, 16}};
    for (const auto& c : cases) {
        EXPECT_EQ(MDIButtonWidth(skin.M.get(), c.Index), c.W) << c.Index;
        EXPECT_EQ(MDIButtonHeight(skin.M.get(), c.Index), c.H) << c.Index;
    }
    // bmp is a local that is destroyed before the skin, so the pointer to it is taken out first.
    skin.M->ma[size_t(own)].Bmp = nullptr;
}

TEST(MenuLineMerge, ActiveChildsGroupsReplaceTheParentsAndFallIntoPlace)
{
    // Items as "caption:group"; a trailing "~" marks an invisible item.
    const struct {
        // In the second case CEdit takes the place of Edit, both in group 1, and Tools (3) falls
        // between it and Window (5). In the third, one child item replaces both parent items of
        // group 0. In the fourth, Last (12) goes behind Help (9) and the invisible item is left
        // out.
        std::vector<const wchar_t*> Parent, Child;
        const wchar_t* Merged;
    } cases[] = {
        {{L"File:0", L"Hidden:0~", L"Help:9"}, {}, L"File Help"},
        {{L"File:0", L"Edit:1", L"Window:5", L"Help:9"},
         {L"CEdit:1", L"Tools:3"},
         L"File CEdit Tools Window Help"},
        {{L"File:0", L"Open:0", L"Help:9"}, {L"CFile:0"}, L"CFile Help"},
        {{L"File:0", L"Help:9"}, {L"Last:12", L"Gone:4~"}, L"File Help Last"},
        {{L"File:2", L"Help:9"}, {L"First:0", L"Second:1"}, L"First Second File Help"},
    };
    for (const auto& c : cases) {
        // Made anew for each case, so that the menus and items it owns go with it at the end of
        // the round.
        TComponent owner(nullptr);
        const auto build = [&owner](const std::vector<const wchar_t*>& Items) {
            auto* menu = new TMainMenu(&owner);
            for (String text : Items) {
                // The mark is cut off before the text is split at the colon: "Gone:4~" becomes an
                // invisible item "Gone" in group 4. The loop variable is a copy, so the case table
                // is not changed.
                const bool hidden = text.back() == L'~';
                if (hidden)
                    text.pop_back();
                const size_t colon = text.find(L':');
                TMenuItem* item = AddItem(menu->Items(), text.substr(0, colon), &owner);
                item->SetGroupIndex(std::stoi(text.substr(colon + 1)));
                item->SetVisible(!hidden);
            }
            return menu;
        };
        TMainMenu* parent = build(c.Parent);
        // No child items means no child menu at all, so the null argument is tested too.
        TMainMenu* child = c.Child.empty() ? nullptr : build(c.Child);
        String merged;
        for (TMenuItem* i : MergedLineItems(parent, child))
            merged += (merged.empty() ? L"" : L" ") + i->Caption();
        EXPECT_EQ(merged, String(c.Merged));
    }
}

TEST_F(MenuLineTest, PreparingTheFormRebuildsItsBarOnce)
{
    TMenuForm f({L"&File", L"&Edit"});
    AnnounceSkin(f.Form.get(), Skin.M.get());
    // The bar is rebuilt on behalf of its first item; other changes (owner drawing switched) name none.
    int rebuilds = 0;
    TMenuItem* first = f.Menu->Items()->Items(0);
    f.Menu->OnChange = [&rebuilds, first](TObject*, TMenuItem* Source, bool Rebuild) {
        rebuilds += Rebuild && Source == first;
    };
    // Announcing the skin may already have prepared the form, so the flag is cleared to make the
    // next call do the work again.
    f.Provider->MenusInitialized = false;
    f.Provider->PrepareForm();
    EXPECT_TRUE(f.Provider->MenusInitialized);
    EXPECT_EQ(rebuilds, 1);
    f.Provider->PrepareForm();
    EXPECT_EQ(rebuilds, 1) << "once per form";
    // The handler refers to rebuilds, which is destroyed before f; it is taken off so that nothing
    // done to the menu during f's destruction can reach it.
    f.Menu->OnChange = nullptr;
}

TEST_F(MenuLineTest, ActivatedChildTakesItsSystemMenuOverUnlessTheActiveChildIsMaximized)
{
    TMDIParent parent(Skin, 0, L"FORM");
    ASSERT_EQ(MDIParentProvider, parent.Provider);
    const HWND active = parent.AddChild(L"Active");
    auto child = OffScreenForm(bsSizeable);
    child->SetFormStyle(fsMDIChild);
    child->HandleNeeded();
    auto* cp = new TsSkinProvider(child.get());
    AnnounceSkin(child.get(), Skin.M.get());
    const HWND h = child->Handle();
    for (const bool maximized : {false, true}) {
        SendMessageW(parent.Client, maximized ? WM_MDIMAXIMIZE : WM_MDIRESTORE, WPARAM(active), 0);
        // Both the style bit and the flag are put back each round, since the round before may have
        // changed them.
        SetWindowLongW(h, GWL_STYLE, GetWindowLongW(h, GWL_STYLE) | WS_SYSMENU);
        cp->HaveSysMenu = false;
        SendMessageW(h, WM_CHILDACTIVATE, 0, 0);
        // With the active child not maximized the bit is removed from the window and remembered in
        // HaveSysMenu; with it maximized the bit stays and the flag is left false. So the two
        // values are opposite in either round.
        EXPECT_EQ((GetWindowLongW(h, GWL_STYLE) & WS_SYSMENU) != 0, maximized) << "maximized " << maximized;
        EXPECT_EQ(cp->HaveSysMenu, !maximized);
    }
    delete cp;
}

} // namespace
