// Tests of a form's control adapter with the framework's bars and speed buttons: a tool bar named in the
// tool-bar list gets the framework tool bar adapter, a status bar in its list the status bar adapter, and
// a speed button named in any list a speed-button handler in the section its Flat property chooses; an
// adopted status bar whose owner-drawn panel's handler frees the bar or the form (the adapter with it).

#include <gtest/gtest.h>

#include <stdexcept>

#include <windows.h>

#include <commctrl.h>

#include "framework/Buttons.h"
#include "framework/ComCtrlsBars.h"
#include "framework/testing/BothHeaps.h"
#include "framework/tests/FreedInEvent.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acSpeedButton.h"
#include "skin/window_skinning/acStatusBarWnd.h"
#include "skin/window_skinning/acToolBarVCLWnd.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"
#include "skin/window_skinning/tests/GuiCounts.h"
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

// One skinned form with every bar kind, painted and hovered, then freed.
void BarsFormCycle(TsSkinManager* M)
{
    auto form = OffScreenForm(bsNone, 300, 200);
    auto* provider = new TsSkinProvider(form.get());
    provider->FCommonData->SetSkinSection(L"PLAINFORM");
    form->HandleNeeded();
    auto* tools = new TToolBar(form.get());
    tools->SetParent(form.get());
    tools->SetBounds(0, 0, 300, 30);
    tools->SetShowCaptions(true);
    for (int i = 0; i < 3; ++i) {
        auto* b = new TToolButton(form.get());
        b->SetCaption(L"Go");
        b->SetToolBar(tools);
    }
    auto* status = new TStatusBar(form.get());
    status->SetParent(form.get());
    status->SetBounds(0, 170, 300, 24);
    status->SetBorderWidth(2);
    status->Panels()->Add()->SetText(L"One");
    status->Panels()->Add()->SetText(L"Two");
    auto* speed = new TSpeedButton(form.get());
    speed->SetParent(form.get());
    speed->SetBounds(10, 40, 60, 24);
    speed->SetCaption(L"Speed");
    tools->HandleNeeded();
    status->HandleNeeded();
    AnnounceSkin(form.get(), M);
    ASSERT_NE(provider->Adapter, nullptr);
    EXPECT_EQ(provider->Adapter->Count(), 2);
    EXPECT_EQ(provider->Adapter->GraphItems.size(), 1u);
    PrintWindowImage(tools->Handle());
    PrintWindowImage(status->Handle());
    SendMessageW(tools->Handle(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
    tools->Perform(CM_MOUSELEAVE, 0, 0);
    auto shot = Bitmap32(60, 24, 0);
    speed->Perform(WM_PAINT, WPARAM(shot->Canvas()->Handle()), 0);
    delete provider;
}

TEST_F(CtrlAdapterBars, SkinnedBarsFormsLeaveNoGdiObjectsOrWindowsBehind)
{
    Skin.Section(L"TOOLBUTTON", 0x0000FF, 0);
    Skin.Section(L"STATUSBAR", 0x0000FF, 0);
    Skin.Section(L"SPEEDBUTTON", 0x0000FF, 0);
    BarsFormCycle(Skin.M.get()); // what is made once is made now
    const int gdi = GdiObjectCount(), windows = ThreadWindowCount();
    ASSERT_GT(gdi, 0);
    for (int i = 0; i < 100; ++i)
        BarsFormCycle(Skin.M.get());
    EXPECT_LE(GdiObjectCount(), gdi + 8) << "GDI objects at the start: " << gdi;
    EXPECT_EQ(ThreadWindowCount(), windows);
}

// The adopted bar paints its image through its status bar adapter, which the form's provider owns. The
// first owner-drawn panel's handler draws, frees the bar, frees the form (the provider, its control adapter
// and the bar's adapter go with it) or raises: nothing freed is touched and no later panel is asked for,
// and a raise reaches OnException once while the bar paints its next panel. Both heaps.
TEST_F(CtrlAdapterBars, AdoptedStatusBarsPanelHandlerMayFreeTheBarOrTheFormOrRaise)
{
    OnBothHeaps([&] {
        for (int does : {0, 1, 2, 3}) { // draws, frees the bar, frees the form, raises
            SCOPED_TRACE(does == 0   ? "draws"
                         : does == 1 ? "frees the bar"
                         : does == 2 ? "frees the form"
                                     : "raises");
            TearDown();
            SetUp();
            freedinevent::TNewFaults faults;
            int exceptions = 0;
            Application->OnException = [&](TObject*, const Exception&) { ++exceptions; };
            Skin.Section(L"STATUSBAR", 0x808080, 0);
            for (int i = 0; i < 3; ++i)
                Status->Panels()->Add()->SetWidth(100);
            Status->Panels()->Items(0)->SetStyle(psOwnerDraw);
            Status->Panels()->Items(1)->SetStyle(psOwnerDraw);
            BecomeSkinned();
            ASSERT_GE(Provider->Adapter->IndexOf(Status), 0);
            const HWND h = Status->Handle();
            TFreeWatch barWatch(Status);
            int drawn = 0;
            Status->OnDrawPanel = [this, &drawn, does](TStatusBar* Sender, TStatusPanel*, const TRect& R) {
                HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
                FillRect(Sender->Canvas()->Handle(), &R, b);
                DeleteObject(b);
                if (++drawn > 1)
                    return;
                // Freeing the bar frees this handler too: nothing of it is read after the delete.
                if (does == 1) {
                    delete Status;
                } else if (does == 2) {
                    Provider = nullptr;
                    Form.reset();
                } else if (does == 3) {
                    throw Exception(L"no ink");
                }
            };
            auto img = PrintWindowImage(h);
            EXPECT_EQ(faults.Count(), 0);
            EXPECT_EQ(barWatch.Gone(), does == 1 || does == 2);
            EXPECT_EQ(drawn, barWatch.Gone() ? 1 : 2);
            EXPECT_EQ(exceptions, does == 3 ? 1 : 0);
            if (!barWatch.Gone()) {
                RECT second{};
                SendMessageW(h, SB_GETRECT, 1, LPARAM(&second));
                EXPECT_EQ(Rgb(*img, int(second.left) + 10, int(second.top + second.bottom) / 2), PxBlue)
                    << "the panel after a raise is painted too";
            }
            if (does == 1)
                Provider->Adapter->AddAllItems(nullptr); // drops the gone bar's item
            Application->OnException = nullptr;
        }
    });
}

} // namespace
