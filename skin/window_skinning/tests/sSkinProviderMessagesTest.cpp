// Tests of the skinned form's answers to window messages beyond painting and the frame's mouse: the system
// menu style and items, menus hooked on measuring and on the context menu, the taskbar's picture requests,
// and the provider's properties that change the frame's look (probed in the form's frame image).

#include <gtest/gtest.h>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sConst.h"
#include "skin/engine/sGradient.h"
#include "skin/engine/sSkinManager.h"
#include "skin/engine/sSkinProps.h"
#include "skin/engine/tests/Bitmaps32.h"
#include "skin/window_skinning/acScrollWnd.h"
#include "skin/window_skinning/sFormEffects.h"
#include "skin/window_skinning/sSkinMenus.h"
#include "skin/window_skinning/sSkinProvider.h"
#include "skin/window_skinning/sSysMenu.h"
#include "skin/window_skinning/tests/FrameTestSkin.h"

namespace {

// Counts the messages of one number that reach the form's procedure below the provider.
struct TMessageCounter {
    // The procedure that was installed before. It is called for each message, counted or not, so
    // the form behaves as it would without the counter.
    TWndMethod Inner;
    UINT Msg;
    // Points at a variable of the test, which can read the number while the counter itself sits
    // inside the form's window procedure.
    int* Count;
    void operator()(TMessage& M) const
    {
        if (M.Msg == Msg)
            ++*Count;
        Inner(M);
    }
};

// SetUp makes only a bare form. Each test calls Skin_ itself, so it can first add menus, wrap the
// window procedure or change the border style, and have the provider find all that when it is
// attached. H and P are null until then.
class ProviderMessages : public ::testing::Test {
protected:
    void SetUp() override
    {
        Skin.M->SetAllowGlowing(false);
        F = OffScreenForm(bsSizeable, 220, 140);
        F->SetCaption(L"Messages");
    }
    // The provider and its section are in place before the window is created, and the skin is
    // announced before the form is shown. The handle is stored last, from the window that is then
    // on show.
    void Skin_(const String& Section = L"FRAMEFORM")
    {
        P = new TsSkinProvider(F.get());
        P->FCommonData->SetSkinSection(Section);
        F->HandleNeeded();
        AnnounceSkin(F.get(), Skin.M.get());
        F->SetVisible(true);
        H = F->Handle();
        // Puts the frame into its active look without activating the form; the tests that probe
        // the title bar compare it with TitleActive.
        SendMessageW(H, WM_NCACTIVATE, TRUE, 0);
    }
    void TearDown() override
    {
        if (F->HandleAllocated())
            F->Hide();
        // The provider goes while its form still exists, since F is released only with the
        // fixture. A test that deletes the provider itself must set P to null, or it would be
        // deleted twice here.
        delete P;
    }
    bool HasSysMenuStyle() const { return (GetWindowLongW(H, GWL_STYLE) & WS_SYSMENU) != 0; }
    // The frame image as the provider keeps it, read without asking the form to paint.
    uint32_t CacheAt(int X, int Y) const { return Rgb(Px(*P->FCommonData->FCacheBmp, X, Y)); }
    TsSkinableMenus* Menus() const { return Skin.M->SkinableMenus(); }
    // An item counts as hooked when its measuring handler is one that the menus object recognises
    // as its own.
    bool Hooked(TMenuItem* Item) const { return Menus()->IsOwnHandler(Item->OnMeasureItem); }

    TFrameSkin Skin;
    std::unique_ptr<TForm> F;
    TsSkinProvider* P = nullptr;
    HWND H = nullptr;
};

// The style bit is read from the window after each step: gone once skinned, back when the provider
// stops drawing the frame, gone when it draws again, and back when the skin is removed with the
// provider still attached.
TEST_F(ProviderMessages, SkinnedFrameTakesTheSystemMenuStyleAndEveryWayOutGivesItBack)
{
    Skin_();
    EXPECT_FALSE(HasSysMenuStyle()) << "the skin draws the caption: the system must not draw its buttons";
    ASSERT_NE(P->SystemMenu, nullptr);
    EXPECT_NE(P->SystemMenu->ItemClose, nullptr) << "the items were read while the window still had them";
    P->SetDrawNonClientArea(false);
    EXPECT_TRUE(HasSysMenuStyle());
    P->SetDrawNonClientArea(true);
    EXPECT_FALSE(HasSysMenuStyle());
    SendMessageW(H, SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(Skin.M.get()));
    EXPECT_TRUE(HasSysMenuStyle());
}

TEST_F(ProviderMessages, ActivationBringsTheSystemMenuItemsUpToDate)
{
    Skin_();
    ASSERT_TRUE(P->SystemMenu->ItemMaximize->Enabled());
    F->SetBorderIcons(biSystemMenu | biMinimize);
    F->Hide();
    F->SetVisible(true);
    // Read again in case the form has a new window after the change of its border icons.
    H = F->Handle();
    // The items as they were read before the change.
    P->SystemMenu->ItemMaximize->SetEnabled(true);
    P->SystemMenu->ItemMaximize->SetVisible(true);
    // Both flags were just set to true by hand, so only this message can turn them off. Minimize
    // is still among the border icons and must stay enabled.
    SendMessageW(H, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_FALSE(P->SystemMenu->ItemMaximize->Enabled());
    EXPECT_FALSE(P->SystemMenu->ItemMaximize->Visible());
    EXPECT_TRUE(P->SystemMenu->ItemMinimize->Enabled());
}

TEST_F(ProviderMessages, FormsPopupMenuIsHookedWhenTheContextMenuIsAskedFor)
{
    Skin.M->SetSkinnedPopups(true);
    Skin_();
    auto* popup = new TPopupMenu(F.get());
    // The test must not wait in a menu loop: the form says it showed its menu itself.
    F->OnContextPopup = [](TObject*, TPoint, bool& Handled) { Handled = true; };
    auto* item = new TMenuItem(popup);
    item->SetCaption(L"Item");
    popup->Items()->Add(item);
    F->SetPopupMenu(popup);
    ASSERT_FALSE(Hooked(item));
    // The position -1, -1 is what Windows sends when the menu is asked for from the keyboard, so
    // no mouse point is involved.
    SendMessageW(H, WM_CONTEXTMENU, WPARAM(H), MAKELPARAM(-1, -1));
    EXPECT_TRUE(Hooked(item));
    Skin.M->SetSkinnedPopups(false);
    SendMessageW(H, WM_CONTEXTMENU, WPARAM(H), MAKELPARAM(-1, -1));
    EXPECT_FALSE(Hooked(item)) << "without skinned pop-ups the menu is drawn by the system again";
}

// The first item is in the menu before the skin arrives; the second is added afterwards and so has
// missed the hooking, which the ASSERT confirms. Only the measuring request can then hook it.
TEST_F(ProviderMessages, MenuLineItemMeasuredBeforeItWasHookedIsHookedFirst)
{
    auto* menu = new TMainMenu(F.get());
    auto* first = new TMenuItem(menu);
    first->SetCaption(L"File");
    menu->Items()->Add(first);
    F->SetMenu(menu);
    Skin_();
    auto* later = new TMenuItem(menu);
    later->SetCaption(L"Edit");
    menu->Items()->Add(later);
    ASSERT_FALSE(Hooked(later));
    MEASUREITEMSTRUCT mi{};
    mi.CtlType = ODT_MENU;
    // The command number is the only thing in the request that tells which item is meant.
    mi.itemID = later->Command();
    SendMessageW(H, WM_MEASUREITEM, 0, LPARAM(&mi));
    EXPECT_TRUE(Hooked(later));
}

TEST_F(ProviderMessages, TaskbarPictureRequestsAreAnsweredByTheFormOnlyWhenItDrawsThemItself)
{
    int thumbs = 0, previews = 0;
    // Both counters are installed before Skin_, so the provider's handling comes first and they
    // see only what it passes on. The second wraps the first, and each lets the other's message
    // through.
    F->WindowProc = TMessageCounter{F->WindowProc, 0x323, &thumbs};
    F->WindowProc = TMessageCounter{F->WindowProc, 0x326, &previews};
    Skin_();
    // The switch is global, so its value is put back at the end. The checks in between are
    // EXPECTs, which do not leave the test early and skip that.
    const bool saved = acTaskbarThumbnails;
    acTaskbarThumbnails = true;
    // No desktop composition here: the answer is the failure, and the request goes no further.
    EXPECT_EQ(SendMessageW(H, 0x323, 0, MAKELPARAM(80, 100)), 0);
    EXPECT_EQ(SendMessageW(H, 0x326, 0, 0), 0);
    EXPECT_EQ(thumbs, 0);
    EXPECT_EQ(previews, 0);
    // The low word is 0 and the high word 100: one missing dimension is enough for the request to
    // be passed on.
    SendMessageW(H, 0x323, 0, MAKELPARAM(0, 100));
    EXPECT_EQ(thumbs, 1) << "a request without a size is the form's own business";
    acTaskbarThumbnails = false;
    SendMessageW(H, 0x323, 0, MAKELPARAM(80, 100));
    SendMessageW(H, 0x326, 0, 0);
    EXPECT_EQ(thumbs, 2);
    EXPECT_EQ(previews, 1);
    acTaskbarThumbnails = saved;
    delete P;
    P = nullptr;
}

TEST_F(ProviderMessages, TitleSkinRepaintsTheCaptionWithTheNamedSection)
{
    constexpr uint32_t Other = 0x2080E0;
    // TColor keeps red in its lowest byte while the probes read red in the highest, so the outer
    // bytes are swapped: 0x2080E0 becomes 0xE08020.
    Skin.Section(L"OTHERTITLE", TColor(((Other & 0xFF) << 16) | (Other & 0xFF00) | (Other >> 16)), 0);
    Skin_();
    const int f = WindowBorderWidth(H, nullptr, false);
    // A column three pixels left of the minimize button, where the title bar shows its bare
    // colour; the ASSERT below makes sure of that.
    const int x = P->ButtonMin.Rect.left - 3;
    ASSERT_EQ(CacheAt(x, f + 1), TFrameSkin::TitleActive);
    P->SetTitleSkin(L"OTHERTITLE");
    EXPECT_EQ(CacheAt(x, f + 1), Other) << "repainted at once, without waiting for a paint";
    P->SetTitleSkin(L"");
    EXPECT_EQ(CacheAt(x, f + 1), TFrameSkin::TitleActive);
}

TEST_F(ProviderMessages, CaptionAlignmentAndAppIconMoveWhatTheCaptionShows)
{
    Skin_();
    const int f = WindowBorderWidth(H, nullptr, false), c = P->CaptionHeight(true);
    // The leftmost white (caption text) pixel of the title bar.
    const auto textLeft = [&] {
        // Goes column by column, so the first hit is the leftmost. The search starts right of the
        // icon, whose own white pixels would otherwise count, and stops before the buttons.
        // Without any text the result is -1, which the ASSERT below catches.
        for (int x = TitleIconRect(P).right; x < P->ButtonMin.Rect.left; ++x)
            for (int y = f; y < f + c; ++y)
                if (CacheAt(x, y) == 0xFFFFFFu)
                    return x;
        return -1;
    };
    const int left = textLeft();
    ASSERT_GT(left, 0);
    P->SetCaptionAlignment(taCenter);
    EXPECT_GT(textLeft(), left + 20);
    P->SetCaptionAlignment(taLeftJustify);
    EXPECT_EQ(textLeft(), left);

    F->SetCaption(L"");
    // Taken once, while the icon is shown, so that the same pixels are examined after it is
    // switched off.
    const TRect icon = TitleIconRect(P);
    const auto iconPixels = [&] {
        int n = 0;
        // Each pixel that differs from the plain title colour adds one.
        for (int y = icon.top; y < icon.bottom; ++y)
            for (int x = icon.left; x < icon.right; ++x)
                n += CacheAt(x, y) != TFrameSkin::TitleActive;
        return n;
    };
    ASSERT_GT(iconPixels(), 10);
    P->SetShowAppIcon(false);
    EXPECT_EQ(iconPixels(), 0);
    P->SetShowAppIcon(true);
    EXPECT_GT(iconPixels(), 10);
}

TEST_F(ProviderMessages, BlendWhileMovingIsLeftOutWhenTheProviderDoesNotAllowIt)
{
    // The manager's setting asks for blending, so the provider's own flag is the only thing here
    // that says no.
    auto& blend = Skin.M->AnimEffects()->BlendOnMoving;
    blend.Active = true;
    blend.BlendValue = 128;
    Skin_();
    P->AllowBlendOnMoving = false;
    // Should the drag start anyway, the button's release ends it at once.
    PostMessageW(H, WM_LBUTTONUP, 0, 0);
    EXPECT_FALSE(StartBlendOnMoving(P));
    EXPECT_FALSE(GetWindowLongW(H, GWL_EXSTYLE) & WS_EX_LAYERED);
    EXPECT_FALSE(P->FormState & 0x80);
    MSG msg;
    // With no drag to consume it, the posted button release is still queued; it is taken out here.
    while (PeekMessageW(&msg, H, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE)) {
    }
    blend.Active = false;
}

TEST_F(ProviderMessages, FormThatShowsScrollBarsGetsSkinnedOnesWhileSkinned)
{
    Skin_();
    EXPECT_EQ(ScrollBarOfWindow(H, SB_VERT), nullptr) << "a form without scroll bars has none to skin";
    SetWindowLongW(H, GWL_STYLE, GetWindowLongW(H, GWL_STYLE) | WS_VSCROLL);
    // Windows applies a changed style to the frame only with SWP_FRAMECHANGED; the other flags
    // keep position, size, order and activation as they are.
    SetWindowPos(H, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    SendMessageW(H, SM_ALPHACMD, MakeSkinWParam(scRefresh), LPARAM(Skin.M.get()));
    ASSERT_NE(ScrollBarOfWindow(H, SB_VERT), nullptr);
    SendMessageW(H, SM_ALPHACMD, MakeSkinWParam(scSkinRemoved), LPARAM(Skin.M.get()));
    EXPECT_EQ(ScrollBarOfWindow(H, SB_VERT), nullptr) << "the system's own bars are back";
}

// A skinned control (it says so when asked) counting the background-changed commands that reach it.
struct TBackgroundChanges {
    TWndMethod Inner;
    int* Count;
    void operator()(TMessage& M) const
    {
        // Answered here without asking Inner, so the panel passes for a skinned control whatever
        // its own procedure would say.
        if (M.Msg == SM_ALPHACMD && SkinCommandOf(M.WParam) == scIsHandled) {
            M.Result = 1;
            return;
        }
        if (M.Msg == SM_ALPHACMD && SkinCommandOf(M.WParam) == scBGChanged)
            ++*Count;
        Inner(M);
    }
};

TEST_F(ProviderMessages, ChildrenHearOfANewBackgroundOnlyWhenItRunsWithTheChangedSize)
{
    // A vertical gradient: the picture behind the children depends on the height alone.
    auto& grad = Skin.Section(L"GRADFORM", TColor(0x808080), 0);
    grad.GradientPercent = 100;
    grad.GradientArray = {TsGradPie{TColor(0x000000), TColor(0xFFFFFF), 100, 0, 0}};
    int changes = 0;
    F->SetBorderStyle(bsNone);
    auto* panel = new TPanel(F.get());
    panel->SetParent(F.get());
    panel->SetBounds(10, 10, 40, 30);
    // Wrapped before Skin_, so the panel already answers as skinned when the skin is announced.
    panel->WindowProc = TBackgroundChanges{panel->WindowProc, &changes};
    Skin_(L"GRADFORM");
    // Drops whatever was counted while the skin was being applied.
    changes = 0;
    // The form starts at 220 by 140. This step changes only the width, to 260; the next keeps 260
    // and changes only the height, from 140 to 170.
    F->SetBounds(-3000, -3000, 260, 140);
    EXPECT_EQ(changes, 0) << "wider only";
    F->SetBounds(-3000, -3000, 260, 170);
    EXPECT_EQ(changes, 1) << "taller";
}

} // namespace
