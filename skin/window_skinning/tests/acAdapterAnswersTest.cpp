// Tests of the base adapter's answers to what its window's children ask (background, colour, position
// dependence, window cache), of skinning more plain windows than there are entry points, and of a combo box
// whose window is re-created keeping its list skinned.

#include <gtest/gtest.h>

#include <vector>

#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/sOwnCommands.h"
#include "skin/window_skinning/acComboWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

// Sends skin commands to windows that carry adapters and checks the replies, then counts adapters
// taken and given back in bulk and follows a combo box's list through re-creation. The fixture
// binds the adapters' functions before any adapter is made and adds the filled PANEL section that
// its tests name. Answers come back as message results or in a structure passed by address, so
// they can be read as soon as the send returns. The combo box test stands outside the fixture and
// sets up its own skin, form and data.
class BaseAdapterAnswers : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        Skin.Section(L"PANEL", 0x0000FF, 0); // red
    }
    TAdapterSkin Skin;
    TBackgroundParent Parent;
};

TEST_F(BaseAdapterAnswers, ChildrenAskingForTheirBackgroundOrColourGetTheSections)
{
    HWND w = Parent.Child(L"STATIC", L"", 0, 10, 10, 100, 60);
    TacMainWnd a(w, nullptr, Skin.M.get(), L"PANEL");
    ASSERT_TRUE(a.SkinData->Skinned());
    TacBackgroundInfo info;
    info.R = RECT{0, 0, 20, 20};
    SendSkinMessage(w, MakeSkinWParam(scGetBackground), LPARAM(&info));
    EXPECT_NE(info.BgType, btUnknown) << "a background is answered";
    // A colour is compared just for a filled background; another known kind passes with the check
    // above.
    if (info.BgType == btFill)
        EXPECT_EQ(ColorToRGB(info.Color), COLORREF(0x0000FF));
    const LRESULT colour = SendSkinMessage(w, MakeSkinWParam(scGetColor), 0);
    // The mask drops the top byte, so the three colour bytes alone decide.
    EXPECT_EQ(COLORREF(colour) & 0xFFFFFF, COLORREF(0x0000FF));
    // The window cache is painted on request.
    SendSkinMessage(w, MakeSkinWParam(scUpdateScrolls), 0);
    // Asserted rather than expected, because the next line goes through the pointer.
    ASSERT_NE(a.SkinData->FCacheBmp, nullptr);
    EXPECT_FALSE(a.SkinData->FCacheBmp->Empty());
    DestroyWindow(w);
}

TEST_F(BaseAdapterAnswers, AFrameworkControlAnswersWhetherItsLookDependsOnItsPlace)
{
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(-3000, -3000, 200, 100);
    auto* panel = new TEdit(&form);
    panel->SetParent(&form);
    panel->HandleNeeded();
    // Locals are destroyed in reverse order: the adapter declared below goes first, then this
    // data, then the form that owns the edit.
    TsCommonData data(panel, false);
    data.SetSkinSection(L"PANEL");
    TacMainWnd a(panel->Handle(), &data, Skin.M.get(), L"PANEL");
    // Plain colour: the look is the same wherever the control stands; a texture would make it depend.
    const LRESULT plain = SendSkinMessage(panel->Handle(), MakeSkinWParam(scQueryPositional), 0);
    // The section is changed in place with no refresh sent, so the next answer has to come from
    // the value as it stands when asked.
    Skin.M->gd[size_t(data.SkinIndex)].ImagePercent = 100;
    const LRESULT textured = SendSkinMessage(panel->Handle(), MakeSkinWParam(scQueryPositional), 0);
    EXPECT_EQ(plain, 0);
    EXPECT_NE(textured, 0);
}

TEST_F(BaseAdapterAnswers, MorePlainWindowsThanEntryPointsAreAllSkinnedAndAllGiveTheirProceduresBack)
{
    // That is 16 windows more than entry points, so at least 16 adapters have to work without one
    // of their own.
    constexpr int Windows = 1040; // the entry points number 1,024
    std::vector<HWND> wnds;
    std::vector<TacMainWnd*> adapters;
    // The later counts are compared with this one, so entries already in use do not upset them.
    const int before = AdapterEntriesInUse();
    for (int i = 0; i < Windows; ++i) {
        wnds.push_back(
            CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
        adapters.push_back(new TacMainWnd(wnds.back(), nullptr, Skin.M.get(), L"PANEL"));
    }
    int skinned = 0;
    // A window adds 1 when both hold: the lookup finds its own adapter and the window answers as
    // handled.
    for (int i = 0; i < Windows; ++i)
        skinned += AdapterOfWindow(wnds[size_t(i)]) == adapters[size_t(i)] &&
                   SendSkinMessage(wnds[size_t(i)], MakeSkinWParam(scIsHandled), 0) == 1;
    EXPECT_EQ(skinned, Windows);
    EXPECT_EQ(AdapterEntriesInUse(), before + Windows);
    // The adapters go while the windows still live, so that each window can be asked afterwards
    // whether it still answers.
    for (TacMainWnd* a : adapters)
        delete a;
    EXPECT_EQ(AdapterEntriesInUse(), before);
    for (HWND w : wnds) {
        EXPECT_EQ(SendSkinMessage(w, MakeSkinWParam(scIsHandled), 0), 0);
        DestroyWindow(w);
    }
}

TEST(ComboListAfterRecreation, TheNewListIsSkinnedLikeTheFirst)
{
    InitAdapters();
    TAdapterSkin skin;
    skin.Section(L"EDIT", 0xFFFFFF, 0);
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(-3000, -3000, 300, 200);
    auto* combo = new TComboBox(&form);
    combo->SetParent(&form);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(10, 10, 200, 24);
    for (int i = 0; i < 30; ++i)
        combo->Items()->Add(L"item " + std::to_wstring(i));
    form.Show();
    TsCommonData data(combo, false);
    auto* a = new TacComboBoxWnd(combo->Handle(), &data, skin.M.get(), L"EDIT");
    a->SetSkinParams();
    // Asked of Windows on each call, because re-creating the combo box replaces its list. If the
    // call fails, the zeroed structure gives a null handle.
    const auto listOf = [&] {
        COMBOBOXINFO info{sizeof info};
        GetComboBoxInfo(combo->Handle(), &info);
        return info.hwndList;
    };
    // No message loop runs here, so RDW_UPDATENOW makes the list paint before it is closed again.
    const auto dropDown = [&] {
        combo->SetDroppedDown(true);
        RedrawWindow(listOf(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_UPDATENOW);
        combo->SetDroppedDown(false);
    };
    dropDown();
    ASSERT_NE(a->ListSW, nullptr);
    const HWND first = listOf();
    EXPECT_EQ(a->FListHandle, first);

    combo->RecreateWnd();
    // Makes sure the new window exists before its list is asked for.
    combo->HandleNeeded();
    const HWND second = listOf();
    ASSERT_NE(second, nullptr);
    dropDown();
    EXPECT_EQ(a->FListHandle, second);
    ASSERT_NE(a->ListSW, nullptr);
    EXPECT_EQ(AdapterOfWindow(second), a->ListSW) << "the new list has the list adapter";
    // Freed before the data and the form it was given, which go at the end of the scope.
    delete a;
}

} // namespace
