// Tests of the MDI support: the MDI client's adapter painting the client from the parent form's cache
// (probed in bitmaps), a maximized child covering it, and the provider's companion made, replaced and
// dropped with the skin.

#include <gtest/gtest.h>

#include "skin/engine/sCommonData.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/window_skinning/acMDI.h"
#include "skin/window_skinning/sMenuLine.h"
#include "skin/window_skinning/sSysMenu.h"
#include "skin/window_skinning/tests/MDITestKit.h"

namespace {

// The client's background as WM_ERASEBKGND paints it into a bitmap the size of its client area.
std::unique_ptr<TBitmap> Erased(HWND Client, uint32_t Fill = 0xFF123456)
{
    RECT c{};
    GetClientRect(Client, &c);
    auto b = Bitmap32(c.right, c.bottom, Fill);
    SendMessageW(Client, WM_ERASEBKGND, WPARAM(b->Canvas()->Handle()), 0);
    // GDI may queue drawing calls for the thread, so they are flushed before the caller reads the
    // pixels. Whatever the client left unpainted still shows Fill, which is how the tests tell
    // painted from untouched.
    GdiFlush();
    return b;
}

// Skin is built anew for each test and, as a member, outlives the TMDIParent that a test keeps on
// its stack, so forms and providers go away while their skin still exists.
class MDITest : public ::testing::Test {
protected:
    TFormSkin Skin;
};

TEST_F(MDITest, ClientIsAdoptedAndErasedFromItsPlaceInTheFormCache)
{
    // The client edge moves the origin of the client area but not that of the window, so the same
    // probes run with and without it to catch a mix-up of the two.
    for (DWORD ex : {DWORD(0), DWORD(WS_EX_CLIENTEDGE)}) {
        SCOPED_TRACE(ex ? "client edge" : "no edge");
        TMDIParent p(Skin, ex, L"FORM");
        TsMDIForm* f = MDIFormOf(p.Provider);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(MDIParentProvider, p.Provider);
        ASSERT_NE(f->ListSW, nullptr);
        EXPECT_TRUE(QueryWindowSkinFlag(p.Client, scIsHandled));

        // The marks give each probed place a colour worked out from its cache position, so a
        // background copied from the wrong offset fails instead of looking plausible.
        MarkCache(p.Provider);
        RECT fw{}, cw{};
        GetWindowRect(p.Form->Handle(), &fw);
        GetWindowRect(p.Client, &cw);
        // The cache is addressed from the top left of the form's window, caption and border
        // included, so the offset is taken between two window rectangles and not from client
        // coordinates.
        const int x0 = cw.left - fw.left, y0 = cw.top - fw.top;
        // WS_EX_CLIENTEDGE takes two pixels on each side, and erasing starts inside them: with the
        // edge, bitmap point (7, 3) must show the cache at (x0 + 9, y0 + 5).
        const int inset = ex ? 2 : 0;
        auto erased = Erased(p.Client);
        for (POINT pt : {POINT{0, 0}, POINT{7, 3}, POINT{30, 20}})
            EXPECT_EQ(Rgb(Px(*erased, pt.x, pt.y)), CacheMark(x0 + inset + pt.x, y0 + inset + pt.y))
                << pt.x << "," << pt.y;

        // Printing covers the whole window, edge included: no inset.
        RECT w{};
        GetWindowRect(p.Client, &w);
        auto printed = Bitmap32(w.right - w.left, w.bottom - w.top, 0xFF123456);
        EXPECT_EQ(SendMessageW(p.Client, WM_PRINT, WPARAM(printed->Canvas()->Handle()), PRF_CLIENT), 0);
        GdiFlush();
        EXPECT_EQ(Rgb(Px(*printed, 5, 4)), CacheMark(x0 + 5, y0 + 4));
    }
}

TEST_F(MDITest, ParentSkinnedBeforeItsClientExistedAdoptsItWhenItFirstShows)
{
    for (bool animated : {false, true}) {
        SCOPED_TRACE(animated ? "animated show" : "plain show");
        Skin.M->AnimEffects()->FormShow.Active = animated;
        Skin.M->AnimEffects()->FormShow.Time = 0;
        // The order matters: the handle, the provider and the skin announcement all come before
        // the client window, so none of them can adopt it. The flag checked before and after Show
        // then proves that showing does the adoption, with and without animation.
        auto form = OffScreenForm(bsSizeable, 300, 220);
        form->SetFormStyle(fsMDIForm);
        form->HandleNeeded();
        auto* provider = new TsSkinProvider(form.get());
        provider->FCommonData->SetSkinSection(L"FORM");
        AnnounceSkin(form.get(), Skin.M.get());
        // The MDICLIENT class takes this structure as its creation parameter: no window menu, and
        // child identifiers counted from 0xFF00.
        CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
        const HWND client =
            CreateWindowExW(0, L"MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 200, 150,
                            form->Handle(), nullptr, GetModuleHandleW(nullptr), &ccs);
        ASSERT_NE(client, nullptr);
        EXPECT_FALSE(QueryWindowSkinFlag(client, scIsHandled));

        form->Show();
        EXPECT_TRUE(QueryWindowSkinFlag(client, scIsHandled)) << "adopted as the form shows";
        // The marks go in after the show, so painting done while the form appears cannot replace
        // them before the probe.
        MarkCache(provider);
        RECT fw{}, cw{};
        GetWindowRect(form->Handle(), &fw);
        GetWindowRect(client, &cw);
        auto erased = Erased(client);
        // This client has no edge, so its client area and its window share an origin and no inset
        // is added.
        EXPECT_EQ(Rgb(Px(*erased, 9, 6)), CacheMark(cw.left - fw.left + 9, cw.top - fw.top + 6));
        form->Hide();
        // Each round deletes its provider by hand while the form it was built on is still alive.
        delete provider;
    }
    Skin.M->AnimEffects()->FormShow.Active = true;
}

TEST_F(MDITest, ClientEdgeIsCopiedFromTheCacheRing)
{
    TMDIParent p(Skin, WS_EX_CLIENTEDGE, L"FORM");
    // PaintEdge is called on the concrete adapter, so the companion's ListSW is cast first; a null
    // result would mean the client got another kind of adapter.
    auto* sw = dynamic_cast<TacMDIWnd*>(MDIFormOf(p.Provider)->ListSW);
    ASSERT_NE(sw, nullptr);
    MarkCache(p.Provider);
    RECT fw{}, cw{};
    GetWindowRect(p.Form->Handle(), &fw);
    GetWindowRect(p.Client, &cw);
    const int w = cw.right - cw.left, h = cw.bottom - cw.top;
    auto b = Bitmap32(w, h, 0xFF123456);
    // The edge is drawn in window coordinates, so the bitmap has the size of the whole window and
    // the probes need no inset.
    sw->PaintEdge(b->Canvas()->Handle());
    GdiFlush();
    const int x0 = cw.left - fw.left, y0 = cw.top - fw.top;
    // The probes take the outer corner, the right column and, at (1, h - 2), the inner of the two
    // edge pixels, so a ring only one pixel wide would fail. The centre must keep the fill.
    EXPECT_EQ(Rgb(Px(*b, 0, 0)), CacheMark(x0, y0));
    EXPECT_EQ(Rgb(Px(*b, w - 1, h / 2)), CacheMark(x0 + w - 1, y0 + h / 2));
    EXPECT_EQ(Rgb(Px(*b, 1, h - 2)), CacheMark(x0 + 1, y0 + h - 2));
    EXPECT_EQ(Px(*b, w / 2, h / 2), 0xFF123456u) << "the inside is the children's";
}

TEST_F(MDITest, PlainSectionFillsTheClientWithTheFormColour)
{
    // No marks are set here: this section is expected to give one flat colour, so two distant
    // probes must agree, where a copy of marked cache would differ from place to place.
    TMDIParent p(Skin, WS_EX_CLIENTEDGE, L"PLAINFORM");
    ASSERT_NE(MDIFormOf(p.Provider)->ListSW, nullptr);
    auto erased = Erased(p.Client);
    EXPECT_EQ(Rgb(Px(*erased, 3, 3)), 0xFF0000u);
    EXPECT_EQ(Rgb(Px(*erased, 40, 30)), 0xFF0000u);
}

TEST_F(MDITest, MaximizedChildLeavesTheClientUnpainted)
{
    TMDIParent p(Skin, WS_EX_CLIENTEDGE, L"FORM");
    const HWND child = p.AddChild(L"One");
    ASSERT_NE(child, nullptr);
    SendMessageW(p.Client, WM_MDIMAXIMIZE, WPARAM(child), 0);
    ASSERT_TRUE(ActiveMDIChildMaximized(p.Form.get()));
    MarkCache(p.Provider);
    auto erased = Erased(p.Client);
    // The fill colour surviving means that nothing was drawn at all, neither on erasing nor,
    // below, on printing.
    EXPECT_EQ(Px(*erased, 5, 5), 0xFF123456u);
    auto printed = Bitmap32(50, 50, 0xFF123456);
    SendMessageW(p.Client, WM_PRINT, WPARAM(printed->Canvas()->Handle()), PRF_CLIENT);
    GdiFlush();
    EXPECT_EQ(Px(*printed, 5, 5), 0xFF123456u);

    SendMessageW(p.Client, WM_MDIRESTORE, WPARAM(child), 0);
    MarkCache(p.Provider);
    // The earlier bitmap is replaced by a fresh one, so a pixel that differs from the fill can
    // only come from this erase.
    erased = Erased(p.Client);
    EXPECT_NE(Px(*erased, 5, 5), 0xFF123456u) << "painted again once the child is restored";
}

TEST_F(MDITest, ThumbDragScrollsTheChildrenOnceByTheDistanceTravelled)
{
    TMDIParent p(Skin, 0, L"FORM");
    p.Form->Show(); // a hidden client keeps no scroll range
    // A child far right of the client gives the client a horizontal range in pixels.
    const HWND child = p.AddChild(L"Far", 600, 0, 80, 40);
    ASSERT_NE(child, nullptr);
    SendMessageW(p.Client, 0x3F, 0, 0); // the client works out its scroll range
    SCROLLINFO si{};
    si.cbSize = sizeof si;
    si.fMask = SIF_ALL;
    // Whether the client gets a range is up to the system, so the test is skipped rather than
    // failed when there is nothing to scroll.
    if (!GetScrollInfo(p.Client, SB_HORZ, &si) || si.nMax <= si.nMin)
        GTEST_SKIP() << "this system gave the MDI client no scroll range";
    RECT before{};
    GetWindowRect(child, &before);
    // The low word carries the scroll code and the high word the target position, here 50 pixels
    // past the current one.
    SendMessageW(p.Client, WM_HSCROLL, MAKEWPARAM(SB_THUMBTRACK, si.nPos + 50), 0);
    RECT during{};
    GetWindowRect(child, &during);
    EXPECT_EQ(during.left, before.left) << "a drag in progress moves nothing";
    SendMessageW(p.Client, WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, si.nPos + 50), 0);
    RECT after{};
    GetWindowRect(child, &after);
    // Scrolling right by 50 moves the child left by 50. Were the distance applied twice, once by
    // the adapter and once by the client's own procedure, the child would end 100 pixels away.
    EXPECT_EQ(after.left, before.left - 50);
    EXPECT_EQ(GetScrollPos(p.Client, SB_HORZ), si.nPos + 50);
}

TEST_F(MDITest, CompanionIsReplacedWhenTheClientLostItsAdapterAndDroppedWithTheSkin)
{
    TMDIParent p(Skin, 0, L"FORM");
    TsMDIForm* first = MDIFormOf(p.Provider);
    ASSERT_NE(first, nullptr);
    // Hooking again must change nothing while the companion is still connected to the client.
    HookMDI(p.Provider, true);
    EXPECT_EQ(MDIFormOf(p.Provider), first) << "a connected companion stays";

    // This takes the adapter off the client but leaves the companion in place, so the next hook
    // has to notice the lost connection and not merely that a companion exists.
    first->DestroyScrolls();
    EXPECT_FALSE(QueryWindowSkinFlag(p.Client, scIsHandled));
    HookMDI(p.Provider, true);
    // The result is not compared with the first pointer, since a replacement may be allocated at
    // the same address.
    ASSERT_NE(MDIFormOf(p.Provider), nullptr);
    EXPECT_TRUE(QueryWindowSkinFlag(p.Client, scIsHandled));

    // The client window is made again: the next hook adopts the new one.
    DestroyWindow(p.Client);
    CLIENTCREATESTRUCT ccs{nullptr, 0xFF00};
    p.Client = CreateWindowExW(0, L"MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 100,
                               80, p.Form->Handle(), nullptr, GetModuleHandleW(nullptr), &ccs);
    HookMDI(p.Provider, true);
    EXPECT_TRUE(QueryWindowSkinFlag(p.Client, scIsHandled));

    // The message is sent, not posted, so the removal is complete when the checks below run.
    SendMessageW(p.Form->Handle(), SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(Skin.M.get()));
    EXPECT_EQ(MDIFormOf(p.Provider), nullptr);
    EXPECT_FALSE(QueryWindowSkinFlag(p.Client, scIsHandled));
    EXPECT_EQ(MDIParentProvider, p.Provider) << "the parent stays known after the skin is removed";
    delete p.Provider;
    // Cleared so that p does not keep a pointer to the deleted provider.
    p.Provider = nullptr;
    EXPECT_EQ(MDIParentProvider, nullptr);
}

TEST_F(MDITest, TilingArrangesTheChildrenAndMarksTheParentForRepainting)
{
    TMDIParent p(Skin, 0, L"FORM");
    const HWND a = p.AddChild(L"A", 0, 0, 40, 30);
    const HWND b = p.AddChild(L"B", 0, 0, 40, 30);
    p.Form->Show(); // only visible children are tiled
    // Both values are set to what the arrangement must change: the line count goes from 2 to -1
    // and BGChanged from false to true.
    MenuLineState(p.Provider).FLinesCount = 2;
    p.Provider->FCommonData->BGChanged = false;
    SendMessageW(p.Client, WM_MDITILE, MDITILE_VERTICAL, 0);
    RECT ra{}, rb{};
    GetWindowRect(a, &ra);
    GetWindowRect(b, &rb);
    // Both children were created with the same rectangle, so different ones afterwards show that
    // the message still reached the client's own procedure.
    EXPECT_FALSE(EqualRect(&ra, &rb)) << "the client's own procedure tiled them";
    EXPECT_TRUE(p.Provider->FCommonData->BGChanged);
    EXPECT_EQ(MenuLineState(p.Provider).FLinesCount, -1);
    // The skinned system menu follows the arrangement.
    if (!p.Provider->SystemMenu)
        p.Provider->SystemMenu = new TsSystemMenu(p.Provider);
    TsSystemMenu* menu = p.Provider->SystemMenu;
    menu->UpdateItems();
    // UpdateItems has just set the right visibility. It is remembered and then inverted, so only a
    // fresh update caused by the cascade can bring it back.
    const bool closeShown = menu->ItemClose->Visible(), minShown = menu->ItemMinimize->Visible();
    menu->ItemClose->SetVisible(!closeShown);
    menu->ItemMinimize->SetVisible(!minShown);
    SendMessageW(p.Client, WM_MDICASCADE, 0, 0);
    EXPECT_EQ(menu->ItemClose->Visible(), closeShown);
    EXPECT_EQ(menu->ItemMinimize->Visible(), minShown);
}

TEST_F(MDITest, ButtonClicksGoToTheActiveChild)
{
    TMDIParent p(Skin, 0, L"FORM");
    const HWND a = p.AddChild(L"A");
    const HWND b = p.AddChild(L"B");
    // The clicks below act on whichever child is active, so the test first makes sure that it is
    // the one added last.
    ASSERT_EQ(ActiveMDIChildOf(p.Form.get()), b);
    TsMDIForm* f = MDIFormOf(p.Provider);
    SendMessageW(p.Client, WM_MDIMAXIMIZE, WPARAM(b), 0);
    ASSERT_TRUE(IsZoomed(b));
    f->RestoreClick(nullptr);
    EXPECT_FALSE(IsZoomed(b));
    f->MinClick(nullptr);
    EXPECT_TRUE(IsIconic(b));
    // Minimizing can hand the activation to the other child, so b is activated again before the
    // close click.
    SendMessageW(p.Client, WM_MDIACTIVATE, WPARAM(b), 0);
    ASSERT_EQ(ActiveMDIChildOf(p.Form.get()), b);
    f->CloseClick(nullptr);
    EXPECT_FALSE(IsWindow(b));
    // The other child surviving shows that only the active one was closed.
    EXPECT_TRUE(IsWindow(a));
}

} // namespace
