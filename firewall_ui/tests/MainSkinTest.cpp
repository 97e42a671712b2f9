// Tests of the main window's skin manager with the program's stored skin: what switching it on loads.

#include <gtest/gtest.h>

#include "firewall_ui/FwSkin1.h"
#include "framework/Files.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/sSkinProvider.h"

TEST(MainSkin, SwitchingOnLoadsTheStoredSkinOnce)
{
    std::vector<String> messages;
    SkinMessageBox = [&](const String& T) { messages.push_back(T); };
    {
        TsSkinManager m(nullptr);
        SetUpMainSkinManager(&m);
        ASSERT_FALSE(m.Active());
        ASSERT_FALSE(DirectoryExists(L"c:\\Skins\\FwSkin1 (internal)"));
        m.SetActive(true);
        EXPECT_TRUE(messages.empty()) << WideToAnsi(messages.front());
        EXPECT_EQ(m.SkinName(), L"FwSkin1 (internal)");
        EXPECT_TRUE(m.SkinIsPacked);
        EXPECT_TRUE(m.SkinData->SkinPath.empty());
        EXPECT_TRUE(m.SkinData->Active);
        EXPECT_EQ(m.SkinInfo(), L"7.5");
        EXPECT_TRUE(m.GlobalHookInstalled);
        HHOOK hook = CbtHookHandle;
        EXPECT_NE(hook, nullptr);
        ASSERT_EQ(m.MasterBitmap->Width(), 160);
        // What the firewall's windows and the window skinning look up in the skin.
        for (const wchar_t* s : {L"FORM", L"PANEL", L"EDIT", L"COMBOBOX", L"BUTTON", L"CHECKBOX", L"MENUITEM",
                                 L"SELECTION", L"TABTOP", L"SCROLLSLIDERV", L"ICOLINE", L"HINT"})
            EXPECT_GE(m.GetSkinIndex(s), 0) << WideToAnsi(s);
        const TConstantSkinData& c = m.ConstData;
        for (int i :
             {int(c.CheckBoxChecked), int(c.CheckBoxUnChecked), int(c.RadioButtonChecked),
              int(c.SmallCheckBoxChecked), int(c.MaskTabTop), int(c.MaskTabBottom), int(c.MaskScrollTop),
              int(c.MaskArrowLeft), int(c.MaskSliderHorz), c.ComboBtnBorder, c.ComboBtnBG, c.ComboGlyph})
            EXPECT_TRUE(m.IsValidImgIndex(i)) << i;
        const int edit = m.GetSkinIndex(L"EDIT");
        EXPECT_TRUE(m.IsValidImgIndex(m.gd[size_t(edit)].BorderIndex));
        EXPECT_EQ(m.MaskWidthLeft(m.gd[size_t(edit)].BorderIndex), 3);
        EXPECT_EQ(m.GetHighLightColor(true), 0xC07C3A) << "the program's light blue";
        m.UpdateSkin();
        EXPECT_EQ(CbtHookHandle, hook) << "the dialog hook is installed once";
    }
    EXPECT_EQ(CbtHookHandle, nullptr);
    EXPECT_EQ(DefaultSkinManager, nullptr);
    SkinMessageBox = nullptr;
}
