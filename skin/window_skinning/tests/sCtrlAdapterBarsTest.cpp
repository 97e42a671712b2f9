// Tests of a form's control adapter with the framework's bars and speed buttons: a tool bar named in the
// tool-bar list gets the framework tool bar adapter, a status bar in its list the status bar adapter, and
// a speed button named in any list a speed-button handler in the section its Flat property chooses.

#include <gtest/gtest.h>

#include <stdexcept>

#include "framework/Buttons.h"
#include "framework/ComCtrlsBars.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acSpeedButton.h"
#include "skin/window_skinning/acStatusBarWnd.h"
#include "skin/window_skinning/acToolBarVCLWnd.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/SkinnedFormKit.h"

namespace {

class CtrlAdapterBars : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (auto& l : Skin.M->ThirdLists)
            l->SetText(L" ");
        Skin.M->ThirdLists[tpToolBar]->SetText(L" \r\nTToolBar");
        Skin.M->ThirdLists[tpStatusBar]->SetText(L" \r\nTStatusBar");
        Skin.M->ThirdLists[tpSpeedButton]->SetText(L" \r\nTSpeedButton");
        Form = OffScreenForm(bsNone, 300, 200);
        Provider = new TsSkinProvider(Form.get());
        Provider->FCommonData->SetSkinSection(L"PLAINFORM");
        Form->HandleNeeded();
        Tools = new TToolBar(Form.get());
        Tools->SetParent(Form.get());
        Tools->SetBounds(0, 0, 300, 30);
        (new TToolButton(Form.get()))->SetToolBar(Tools);
        Status = new TStatusBar(Form.get());
        Status->SetParent(Form.get());
        Status->SetBounds(0, 170, 300, 24);
        Plain = new TSpeedButton(Form.get());
        Plain->SetParent(Form.get());
        Plain->SetBounds(10, 40, 60, 24);
        Flat = new TSpeedButton(Form.get());
        Flat->SetParent(Form.get());
        Flat->SetBounds(80, 40, 60, 24);
        Flat->SetFlat(true);
        Tools->HandleNeeded();
        Status->HandleNeeded();
    }
    void TearDown() override
    {
        delete Provider;
        Form.reset();
    }
    void BecomeSkinned()
    {
        AnnounceSkin(Form.get(), Skin.M.get());
        if (!Provider->Adapter)
            throw std::runtime_error("the provider made no control adapter");
    }

    TFormSkin Skin;
    std::unique_ptr<TForm> Form;
    TsSkinProvider* Provider = nullptr;
    TToolBar* Tools = nullptr;
    TStatusBar* Status = nullptr;
    TSpeedButton* Plain = nullptr;
    TSpeedButton* Flat = nullptr;
};

TEST_F(CtrlAdapterBars, BarsGetTheirAdaptersAndSpeedButtonsTheirHandlers)
{
    BecomeSkinned();
    TacCtrlAdapter* a = Provider->Adapter;
    const int tools = a->IndexOf(Tools), status = a->IndexOf(Status);
    ASSERT_GE(tools, 0);
    ASSERT_GE(status, 0);
    EXPECT_NE(dynamic_cast<TacToolBarVCLWnd*>(a->GetItem(tools)->ScrollWnd), nullptr);
    EXPECT_NE(dynamic_cast<TacStatusBarWnd*>(a->GetItem(status)->ScrollWnd), nullptr);
    EXPECT_TRUE(Tools->OnAdvancedCustomDraw);

    ASSERT_EQ(a->GraphItems.size(), 2u);
    for (TacGraphItem* g : a->GraphItems) {
        ASSERT_NE(g->Handler, nullptr);
        EXPECT_EQ(g->SkinData->SkinSection(), g->Ctrl == Flat ? L"SPEEDBUTTON_SMALL" : L"SPEEDBUTTON");
        EXPECT_EQ(g->Ctrl->Perform(SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0), 1);
    }
    // A second walk adopts nothing twice.
    a->AddAllItems();
    EXPECT_EQ(a->GraphItems.size(), 2u);
    EXPECT_EQ(a->Count(), 2);
}

TEST_F(CtrlAdapterBars, VetoedOrUnlistedSpeedButtonsAreLeftAlone)
{
    Provider->OnSkinItem = [&](TComponent* Item, bool& CanBeAdded, String& Section) {
        if (Item == Flat)
            CanBeAdded = false;
        Section = L"IGNORED";
    };
    BecomeSkinned();
    TacCtrlAdapter* a = Provider->Adapter;
    ASSERT_EQ(a->GraphItems.size(), 1u);
    EXPECT_EQ(a->GraphItems[0]->Ctrl, Plain);
    // The section OnSkinItem returns is not used for speed buttons.
    EXPECT_EQ(a->GraphItems[0]->SkinData->SkinSection(), L"SPEEDBUTTON");
    EXPECT_EQ(Flat->Perform(SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0), 0);

    Skin.M->ThirdLists[tpSpeedButton]->SetText(L" ");
    EXPECT_FALSE(a->IsControlSupported(Flat));
}

TEST_F(CtrlAdapterBars, FreeingTheAdapterGivesTheSpeedButtonsTheirWindowProcBack)
{
    BecomeSkinned();
    ASSERT_EQ(Plain->Perform(SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0), 1);
    Provider->Adapter->RemoveAllItems();
    EXPECT_TRUE(Provider->Adapter->GraphItems.empty());
    EXPECT_EQ(Plain->Perform(SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0), 0);
    EXPECT_FALSE(Tools->OnAdvancedCustomDraw);
}

} // namespace
