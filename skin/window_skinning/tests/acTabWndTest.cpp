// Tests of the tab and page control adapters on the system's SysTabControl32 and the framework's page
// control: the page area's section by tab position, unselected and selected tabs from the tab sections,
// a control without tabs, pages shown as their parent's background, and the windows handed back.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include "framework/ComCtrls.h"
#include "framework/Forms.h"
#include "skin/window_skinning/acTabWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

// These are 0xRRGGBB, as Rgb returns them, while the section colours below are COLORREF order,
// 0xBBGGRR: yellow is 0x00FFFF there and 0xFFFF00 here.
constexpr uint32_t PxCyan = 0x00FFFF, PxYellow = 0xFFFF00, PxGrey = 0x808080;

// Each section gets its own colour, so one printed pixel tells which section painted it. TearDown
// runs before the members are destroyed, so page adapters go while the skin still exists.
class TabAdapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_TAB_CLASSES};
        InitCommonControlsEx(&icc);
        Skin.Section(L"PAGECONTROL", 0x0000FF, 0);       // red
        Skin.Section(L"PAGECONTROLBOTTOM", 0xFF0000, 0); // blue
        Skin.Section(L"PAGECONTROLLEFT", 0x00FFFF, 0);   // yellow
        // The only grey section in this skin; the case without tabs expects its page area from
        // here.
        Skin.Section(L"CHECKBOX", 0x808080, 0);          // grey
        for (const wchar_t* name : {L"TABTOP", L"TABBOTTOM", L"TABLEFT", L"TABRIGHT"}) {
            // Green normally, cyan when selected.
            TsGeneralData& g = Skin.Section(name, 0x00FF00, 0);
            g.States = 3;
            g.Props[1].Color = g.HotColor = 0xFFFF00;
            // Strip colours are ARGB, so the cyan set as 0xFFFF00 above is 0xFF00FFFF here. The
            // three frames match the three states.
            const int mask = Skin.Strip(name, L"BORDERSMASK", {0xFF00FF00, 0xFF00FFFF, 0xFF00FFFF}, 3, 3);
            TsMaskData& m = Skin.M->ma[size_t(mask)];
            m.WL = m.WT = m.WR = m.WB = 1;
        }
        // Stays after the last section and strip, so that the indexes are taken from the complete
        // skin.
        Skin.M->InitConstantIndexes();
    }
    void TearDown() override { FreePageAdapters(); }
    TAdapterSkin Skin;
    TBackgroundParent Parent;
};

TEST_F(TabAdapters, PageAreaAndTabsComeFromTheSectionsOfTheTabPosition)
{
    struct Case {
        const char* Name;
        DWORD Style;
        int Tabs;
        uint32_t Page;
    };
    // TCS_BOTTOM and TCS_RIGHT are the same bit, so TCS_VERTICAL without it puts the tabs on the
    // left.
    const Case cases[] = {
        {"top", 0, 3, PxRed},
        {"bottom", TCS_BOTTOM, 3, PxBlue},
        {"left", TCS_VERTICAL | TCS_MULTILINE, 3, PxYellow},
        {"no tabs", 0, 0, PxGrey},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HWND t = Parent.Child(WC_TABCONTROLW, L"", c.Style, 10, 10, 260, 160);
        const wchar_t* names[] = {L"One", L"Two", L"Three"};
        for (int i = 0; i < c.Tabs; ++i) {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<wchar_t*>(names[i]);
            // The system control selects the first tab inserted, which is why tab 0 is the
            // selected one below.
            SendMessageW(t, TCM_INSERTITEMW, WPARAM(i), LPARAM(&item));
        }
        const WNDPROC first = ProcOf(t);
        auto* a = new TacTabControlWnd(t, nullptr, Skin.M.get(), L"");
        // The adapter's own section is the same in all cases; only the section painted in the page
        // area follows the tab position.
        EXPECT_EQ(a->SkinData->SkinSection(), L"PAGECONTROL");
        auto img = PrintWindowImage(t, PRF_CLIENT);
        const TRect page = a->PageRect();
        const POINT mid{(page.left + page.right) / 2, (page.top + page.bottom) / 2};
        EXPECT_TRUE(Near(Rgb(*img, mid.x, mid.y), c.Page)) << std::hex << Rgb(*img, mid.x, mid.y);
        if (c.Tabs) {
            // Item rectangles are in client coordinates, like the PRF_CLIENT image. Selected tab 0
            // grows by two pixels, so where tab 1 starts at r0.right, r1.left + 2 is the first
            // column it leaves uncovered.
            RECT r0{}, r1{};
            SendMessageW(t, TCM_GETITEMRECT, 0, LPARAM(&r0));
            SendMessageW(t, TCM_GETITEMRECT, 1, LPARAM(&r1));
            // Tab 1 is not selected: the tab section's normal look.
            EXPECT_TRUE(Near(Rgb(*img, r1.left + 2, r1.top + 2), PxGreen))
                << std::hex << Rgb(*img, r1.left + 2, r1.top + 2);
            // Tab 0 is: its selected look, grown over its neighbours' edges.
            EXPECT_TRUE(Near(Rgb(*img, r0.left, r0.top), PxCyan)) << std::hex << Rgb(*img, r0.left, r0.top);
            const TRect grown = a->SkinTabRect(0, true);
            if (!(c.Style & TCS_VERTICAL) && !(c.Style & TCS_BOTTOM)) {
                EXPECT_EQ(grown, TRect(r0.left - 2, r0.top - 2, r0.right + 2, r0.bottom + 2));
            }
        }
        // Deleted while the window still lives, so that the restored procedure and the removed
        // property can be checked.
        delete a;
        EXPECT_EQ(ProcOf(t), first);
        EXPECT_EQ(GetPropW(t, AdapterProp), nullptr);
        DestroyWindow(t);
    }
}

TEST_F(TabAdapters, PagesOfAPageControlShowThePageAreaBehindThem)
{
    TForm form(nullptr);
    form.SetBounds(-3000, -3000, 300, 200);
    auto* pc = new TPageControl(&form);
    pc->SetParent(&form);
    pc->SetBounds(10, 10, 260, 160);
    for (const wchar_t* caption : {L"First", L"Second"}) {
        auto* sheet = new TTabSheet(&form);
        sheet->SetPageControl(pc);
        sheet->SetText(caption);
    }
    pc->SetActivePageIndex(0);
    pc->HandleNeeded();
    {
        // Declared before the adapter, which keeps a pointer to it, and so destroyed after it.
        TsCommonData data(pc, true);
        TacPageControlWnd a(pc->Handle(), &data, Skin.M.get(), L"");
        // Both pages are adopted on construction, the inactive one too.
        EXPECT_EQ(PageAdapterCount(), 2);
        HWND sheet = pc->Pages(0)->Handle();
        EXPECT_EQ(SendMessageW(sheet, SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0), 1);
        auto img = PrintWindowImage(pc->Handle(), PRF_CLIENT);
        const TRect page = a.PageRect();
        EXPECT_TRUE(Near(Rgb(*img, page.right - 5, page.bottom - 5), PxRed));
        auto sheetImg = PrintWindowImage(sheet, PRF_CLIENT);
        EXPECT_TRUE(Near(Rgb(*sheetImg, 20, 20), PxRed)) << std::hex << Rgb(*sheetImg, 20, 20);
        // Pages already adopted are not adopted twice.
        a.InitPages(true);
        EXPECT_EQ(PageAdapterCount(), 2);
    }
    FreePageAdapters();
    EXPECT_EQ(PageAdapterCount(), 0);
    // The sheet's window outlives its adapter, and 0 instead of the earlier 1 shows that nothing
    // answers skin messages there now.
    EXPECT_EQ(SendMessageW(pc->Pages(0)->Handle(), SM_ALPHACMD, MakeSkinWParam(scIsHandled), 0), 0);
}

} // namespace
