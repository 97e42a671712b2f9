// Tests of the skinned form's system menu: items taken from the window's own system menu with its extra
// commands, which commands each border style and window state allows, and the skin list that switches skins.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/Forms.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSysMenu.h"
#include "skin/window_skinning/tests/MenuTestSkin.h"

using namespace menuskin;

namespace {

// Each test gets a real but off-screen form with a skin provider on it. The provider is given the
// form as its owner and each menu the provider, so no test deletes either; dropping Form is the
// only cleanup.
class SystemMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        Form = std::make_unique<TForm>(nullptr);
        Form->SetBounds(-2000, -2000, 300, 200);
        // Wraps the form's own window procedure to record application commands. Windows'
        // predefined SC_ commands start at 0xF000, so the bound keeps them out, and passing every
        // message on to the old procedure leaves the form working as usual.
        Form->WindowProc = [this, old = Form->WindowProc](TMessage& M) {
            if (M.Msg == WM_SYSCOMMAND && M.WParam < 0xF000)
                Commands.push_back(M.WParam);
            old(M);
        };
        Provider = new TsSkinProvider(Form.get());
        Provider->FCommonData->SetSkinManager(Skin.M.get());
    }
    void TearDown() override { Form.reset(); }
    TsSystemMenu* NewMenu() { return new TsSystemMenu(Provider); }
    // Lists the direct children of Parent in order, with "-" for any separator whatever its name,
    // so that order and grouping can be compared in one step.
    std::vector<String> Names(TMenuItem* Parent)
    {
        std::vector<String> names;
        for (int i = 0; i < Parent->Count(); ++i)
            names.push_back(Parent->Items(i)->IsLine() ? L"-" : Parent->Items(i)->Name());
        return names;
    }

    // Declared before Form so that it is destroyed after it: the provider holds a pointer to this
    // skin's manager.
    TMenuSkinFixture Skin;
    std::unique_ptr<TForm> Form;
    TsSkinProvider* Provider = nullptr;
    std::vector<WPARAM> Commands;
};

TEST_F(SystemMenu, StandardItemsTakeTheWindowsOwnTexts)
{
    TsSystemMenu* menu = NewMenu();
    EXPECT_EQ(L"SysMenu", menu->Name());
    EXPECT_EQ(Provider, menu->Owner());
    EXPECT_EQ((std::vector<String>{L"acIR", L"acIM", L"acIS", L"acIN", L"acIX", L"-", L"acIC"}),
              Names(menu->Items()));
    EXPECT_EQ(0, menu->ExtItemsCount);

    // The expected texts are read from the window at run time because Windows words them in its
    // own language.
    HMENU system = GetSystemMenu(Form->Handle(), FALSE);
    const struct {
        TMenuItem* Item;
        UINT Command;
    } standard[] = {{menu->ItemRestore, SC_RESTORE},   {menu->ItemMove, SC_MOVE},
                    {menu->ItemSize, SC_SIZE},         {menu->ItemMinimize, SC_MINIMIZE},
                    {menu->ItemMaximize, SC_MAXIMIZE}, {menu->ItemClose, SC_CLOSE}};
    for (const auto& s : standard) {
        wchar_t text[256] = {};
        GetMenuStringW(system, s.Command, text, 256, MF_BYCOMMAND);
        String caption = text;
        // A system menu text carries its shortcut after a tab: "&Close\tAlt+F4" should give the
        // caption "&Close" and the shortcut "Alt+F4". Without a tab, find gives npos and substr
        // keeps the whole text.
        const bool hasShortCut = caption.find(L'\t') != String::npos;
        caption = caption.substr(0, caption.find(L'\t'));
        EXPECT_EQ(caption, s.Item->Caption());
        EXPECT_EQ(intptr_t(s.Command), s.Item->Tag);
        if (hasShortCut) {
            EXPECT_EQ(ShortCutToText(s.Item->ShortCut()), String(text).substr(String(text).find(L'\t') + 1));
        }
    }
}

TEST_F(SystemMenu, ApplicationCommandsComeBetweenTwoSeparatorsAndArePosted)
{
    HMENU system = GetSystemMenu(Form->Handle(), FALSE);
    // Both entries must be appended before the menu is built. The plain command is taken over,
    // while the entry with a submenu is not, hence a count of one.
    AppendMenuW(system, MF_STRING, 0x0100, L"About Zorvane\tCtrl+B");
    AppendMenuW(system, MF_POPUP, UINT_PTR(CreatePopupMenu()), L"Nested");
    TsSystemMenu* menu = NewMenu();
    EXPECT_EQ(1, menu->ExtItemsCount);
    const auto names = Names(menu->Items());
    // The seven standard entries plus the command and one more separator: the command stands at 6
    // between the separators at 5 and 7, which leaves 8 for the last standard item.
    ASSERT_EQ(9u, names.size());
    EXPECT_EQ(L"-", names[5]);
    EXPECT_EQ(L"-", names[7]);
    TMenuItem* about = menu->Items()->Items(6);
    EXPECT_EQ(L"About Zorvane", about->Caption());
    EXPECT_EQ(0x0100, about->Tag);
    EXPECT_EQ(ShortCut('B', ssCtrl), about->ShortCut());

    about->Click();
    EXPECT_TRUE(Commands.empty()) << "posted, not sent";
    // Pumping the queue delivers the posted WM_SYSCOMMAND to the hook from SetUp.
    Application->ProcessMessages();
    EXPECT_EQ(std::vector<WPARAM>{0x0100}, Commands);
}

TEST_F(SystemMenu, MissingSystemMenuGivesAnEmptyMenu)
{
    Form->SetBorderIcons(0);
    TsSystemMenu* menu = NewMenu();
    if (GetSystemMenu(Form->Handle(), FALSE))
        GTEST_SKIP() << "this system gives every window a system menu";
    EXPECT_EQ(0, menu->Items()->Count());
    // Updating without a system menu must neither fail nor invent standard items, so the item
    // pointers stay null.
    menu->UpdateItems(false);
    EXPECT_EQ(nullptr, menu->ItemClose);
}

TEST_F(SystemMenu, BorderStyleAndWindowStateDecideWhatIsOffered)
{
    struct TCase {
        const char* Name;
        TFormBorderStyle Style;
        TWindowState State;
        // Restore, Move, Size, Minimize, Maximize, Close: visible, then enabled.
        bool Visible[6];
        bool Enabled[6];
    };
    // Visible and enabled are checked separately because they differ: a dialog hides Size and
    // Minimize yet leaves them enabled, while a maximized window shows Move but disables it.
    const TCase cases[] = {
        {"dialog",
         bsDialog,
         wsNormal,
         {false, true, false, false, false, true},
         {false, true, true, true, false, true}},
        {"sizeable",
         bsSizeable,
         wsNormal,
         {true, true, true, true, true, true},
         {false, true, true, true, true, true}},
        {"maximized",
         bsSizeable,
         wsMaximized,
         {true, true, true, true, true, true},
         {true, false, true, true, false, true}},
        {"minimized",
         bsSizeable,
         wsMinimized,
         {true, true, true, true, true, true},
         {true, true, false, false, true, true}},
        {"single",
         bsSingle,
         wsNormal,
         {true, true, true, true, true, true},
         {false, true, false, true, true, true}},
    };
    for (const TCase& c : cases) {
        // Every case needs a fresh form. The first call replaces the one the framework made, and
        // the framework's own TearDown after the last case just resets an already empty pointer.
        SetUp();
        Form->SetBorderStyle(c.Style);
        Form->SetBorderIcons(biSystemMenu | biMinimize | biMaximize);
        Form->Show();
        Form->SetWindowState(c.State);
        // The state change must have gone through the message queue before UpdateItems reads it.
        Application->ProcessMessages();
        TsSystemMenu* menu = NewMenu();
        menu->UpdateItems(false);
        TMenuItem* items[] = {menu->ItemRestore,  menu->ItemMove,     menu->ItemSize,
                              menu->ItemMinimize, menu->ItemMaximize, menu->ItemClose};
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(c.Visible[i], items[i]->Visible()) << c.Name << " visible " << i;
            EXPECT_EQ(c.Enabled[i], items[i]->Enabled()) << c.Name << " enabled " << i;
        }
        TearDown();
    }
}

// --- the skin list
// ---------------------------------------------------------------------------------------------------

TEST_F(SystemMenu, SkinListNamesEverySkinAndSwitchesToTheChosenOne)
{
    TsSystemMenu* menu = NewMenu();
    menu->MakeSkinItems();
    TMenuItem* list = menu->Items()->Items(0);
    EXPECT_EQ(L"SkinSelectItem", list->Name());
    EXPECT_EQ(acCaption(acsAvailSkins), list->Caption());
    EXPECT_TRUE(menu->Items()->Items(1)->IsLine());
    ASSERT_EQ(3, list->Count());
    std::vector<String> captions;
    for (int i = 0; i < list->Count(); ++i) {
        TMenuItem* item = list->Items(i);
        captions.push_back(item->Caption());
        EXPECT_EQ(L"SkinSelectItem" + IntToStr(i), item->Name());
        EXPECT_TRUE(item->RadioItem());
        EXPECT_EQ(item->Caption() == L"Menus", item->Checked()) << item->Caption();
    }
    // Only a copy is sorted, since the order of the skins is not fixed here; the click below needs
    // the position in the unsorted list.
    std::vector<String> sorted = captions;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ((std::vector<String>{L"Menus", L"Other", L"Plain"}), sorted);
    const int other = int(std::find(captions.begin(), captions.end(), L"Other") - captions.begin());

    // A reference into the manager's data, so it is read before the click. After the switch the
    // entry is looked up afresh, as its index may differ in another skin.
    const TsGeneralData& before = Skin.M->gd[size_t(Skin.M->GetSkinIndex(L"MENUITEM"))];
    EXPECT_EQ(TColor(Item), before.Color);
    list->Items(other)->Click();
    EXPECT_EQ(L"Other", Skin.M->SkinName());
    EXPECT_EQ(TColor(RGB(0x11, 0x22, 0x33)), Skin.M->gd[size_t(Skin.M->GetSkinIndex(L"MENUITEM"))].Color);

    // Asked again, the list is rebuilt rather than doubled, with the new skin checked.
    menu->MakeSkinItems();
    EXPECT_EQ(L"SkinSelectItem", menu->Items()->Items(0)->Name());
    EXPECT_FALSE(menu->Items()->Items(2)->IsLine());
    EXPECT_TRUE(menu->Items()->Items(0)->Items(other)->Checked());
    // The next build of the menu drops it.
    menu->UpdateItems(true);
    EXPECT_EQ(L"acIR", menu->Items()->Items(0)->Name());
}

TEST_F(SystemMenu, ManySkinsSpreadOverColumnsOfTwenty)
{
    // 42 extra folders and the fixture's three skins make 45 entries, in columns 0 to 19, 20 to 39
    // and 40 to 44. The items that open a new column, 20 and 40, carry the break.
    for (int i = 0; i < 42; ++i)
        Skin.Skins.Folder(L"Extra" + IntToStr(100 + i), Options(false), Master());
    TsSystemMenu* menu = NewMenu();
    menu->MakeSkinItems();
    TMenuItem* list = menu->Items()->Items(0);
    ASSERT_EQ(45, list->Count());
    for (int i = 0; i < 45; ++i)
        EXPECT_EQ(i == 20 || i == 40, list->Items(i)->Break() == mbBreak) << i;
}

TEST(SystemMenuNames, CaptionsGiveTheSkinNameWithoutAcceleratorsAndAfterTheStoredMark)
{
    // A single "&" is dropped and a double one becomes one. Text after "(internal)" is cut off, so
    // "Fw&Skin (internal) copy" gives "FwSkin (internal)".
    const struct {
        const wchar_t* Caption;
        const wchar_t* Name;
    } cases[] = {
        {L"&Blue", L"Blue"},
        {L"R&&B", L"R&B"},
        {L"FwSkin1 (internal)", L"FwSkin1 (internal)"},
        {L"Fw&Skin (internal) copy", L"FwSkin (internal)"},
        {L"Plain", L"Plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(String(c.Name), SkinNameOfCaption(c.Caption)) << c.Caption;
}

} // namespace
