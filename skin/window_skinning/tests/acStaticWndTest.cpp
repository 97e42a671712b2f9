// Tests of the static, link, icon and edge adapters on the system's STATIC and SysLink windows: text over
// the skin section, labels left alone, link tags, icons and bitmaps (which stay the window's), and the
// edge that alone takes the skin.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <functional>

#include "skin/window_skinning/acStaticWnd.h"
#include "skin/window_skinning/tests/AdapterTestKit.h"

namespace {

class StaticAdapters : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        INITCOMMONCONTROLSEX icc{sizeof icc, ICC_LINK_CLASS | ICC_STANDARD_CLASSES};
        InitCommonControlsEx(&icc);
        Skin.TwoState(L"CHECKBOX");
    }
    TAdapterSkin Skin;
    TBackgroundParent Parent;
};

TEST_F(StaticAdapters, EachKindPaintsOverItsSectionAndGivesTheWindowBack)
{
    enum Kind { Label, Icon, Edge };
    struct Case {
        const char* Name;
        Kind K;
        DWORD Style, Ex;
        const wchar_t* Text;
        std::function<void(HWND)> Setup;
        bool Skinned; // the section's red shows at (3, 3)
        int Ink;      // white text shows (1) or not (0); -1 where the window paints itself
    };
    const Case cases[] = {
        {"label", Label, SS_LEFT, 0, L"Hello", [](HWND) {}, true, true},
        {"label with a tab stop", Label, SS_LEFT | WS_TABSTOP, 0, L"Hello", [](HWND) {}, false, -1},
        {"icon", Icon, SS_ICON, 0, L"",
         [](HWND w) { SendMessageW(w, STM_SETICON, WPARAM(LoadIconW(nullptr, IDI_APPLICATION)), 0); }, false,
         -1},
        // Without an icon the window is not overpainted at all: the print stays black.
        {"icon window without icon", Icon, SS_ICON, 0, L"", [](HWND) {}, false, 0},
        {"edge", Edge, SS_LEFT, WS_EX_STATICEDGE, L"", [](HWND) {}, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        HWND w = Parent.Child(L"STATIC", c.Text, c.Style, 10, 10, 60, 40, c.Ex);
        c.Setup(w);
        SetWindowPos(w, nullptr, 0, 0, 60, 40, SWP_NOMOVE | SWP_NOZORDER);
        const WNDPROC first = ProcOf(w);
        TacMainWnd* a = nullptr;
        if (c.K == Label)
            a = new TacStaticWnd(w, nullptr, Skin.M.get(), L"CHECKBOX");
        else if (c.K == Icon)
            a = new TacIconWnd(w, nullptr, Skin.M.get(), L"CHECKBOX");
        else
            a = new TacEdgeWnd(w, nullptr, Skin.M.get(), L"CHECKBOX");
        auto img = PrintWindowImage(w);
        EXPECT_EQ(Near(Rgb(*img, 3, 3), PxRed), c.Skinned) << std::hex << Rgb(*img, 3, 3);
        if (c.Ink >= 0) {
            EXPECT_EQ(InkBox(*img, PxWhite, 10).Width() > 0, c.Ink == 1);
        }
        if (c.K == Edge) {
            // Exactly two pixels of edge are the skin's; the inside is the window's own painting.
            EXPECT_TRUE(Near(Rgb(*img, 1, 20), PxRed));
            EXPECT_TRUE(Near(Rgb(*img, 58, 38), PxRed));
            EXPECT_FALSE(Near(Rgb(*img, 2, 20), PxRed)) << std::hex << Rgb(*img, 2, 20);
            EXPECT_FALSE(Near(Rgb(*img, 30, 20), PxRed));
        }
        if (c.K == Icon && SendMessageW(w, STM_GETICON, 0, 0)) {
            int notRed = 0;
            for (int y = 0; y < 32; ++y)
                for (int x = 0; x < 32; ++x)
                    notRed += !Near(Rgb(*img, x, y), PxRed);
            EXPECT_GT(notRed, 50);
            EXPECT_TRUE(Near(Rgb(*img, 50, 35), PxRed)); // the section beside the icon
        }
        if (std::string(c.Name) == "icon window without icon") {
            EXPECT_EQ(Rgb(*img, 30, 20), PxBlack);
        }
        delete a;
        EXPECT_EQ(ProcOf(w), first);
        EXPECT_EQ(GetPropW(w, AdapterProp), nullptr);
        DestroyWindow(w);
    }
}

TEST_F(StaticAdapters, ABorrowedBitmapIsCutToTheWindowAndStaysTheWindows)
{
    auto green = Bitmap32(50, 50, 0xFF00FF00);
    HBITMAP hbm = static_cast<HBITMAP>(CopyImage(green->Handle(), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    HWND w = Parent.Child(L"STATIC", L"", SS_BITMAP, 10, 10, 30, 20);
    SendMessageW(w, STM_SETIMAGE, IMAGE_BITMAP, LPARAM(hbm));
    SetWindowPos(w, nullptr, 0, 0, 30, 20, SWP_NOMOVE | SWP_NOZORDER);
    auto* a = new TacIconWnd(w, nullptr, Skin.M.get(), L"CHECKBOX");
    EXPECT_TRUE(a->IsBmp);
    auto img = PrintWindowImage(w);
    EXPECT_EQ(img->Width(), 30);
    EXPECT_TRUE(Near(Rgb(*img, 0, 0), PxGreen));
    EXPECT_TRUE(Near(Rgb(*img, 29, 19), PxGreen));
    delete a;
    // The window's bitmap is still alive and still the window's.
    BITMAP bm{};
    EXPECT_EQ(GetObjectW(hbm, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 50);
    EXPECT_EQ(HBITMAP(SendMessageW(w, STM_GETIMAGE, IMAGE_BITMAP, 0)), hbm);
    DestroyWindow(w);
    DeleteObject(hbm);
}

TEST_F(StaticAdapters, LabelPrefixesAndLinkTags)
{
    auto inkWidth = [&](const wchar_t* Class, const wchar_t* Text, DWORD Style, bool Link) {
        HWND w = Parent.Child(Class, Text, Style, 10, 10, 200, 30);
        TacMainWnd* a = Link ? static_cast<TacMainWnd*>(new TacLinkWnd(w, nullptr, Skin.M.get(), L"CHECKBOX"))
                             : new TacStaticWnd(w, nullptr, Skin.M.get(), L"CHECKBOX");
        auto img = PrintWindowImage(w);
        delete a;
        DestroyWindow(w);
        return InkBox(*img, PxWhite, 10).Width();
    };
    // A single ampersand is hidden (it underlines the next letter) unless the label has SS_NOPREFIX.
    EXPECT_GT(inkWidth(L"STATIC", L"A&&&B", SS_LEFT | SS_NOPREFIX, false),
              inkWidth(L"STATIC", L"A&&&B", SS_LEFT, false));
    // Link tags in capitals are taken out; written in lower case they stay in the text.
    const wchar_t* linkClass = L"STATIC";
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    if (GetClassInfoExW(nullptr, WC_LINK, &wc))
        linkClass = WC_LINK;
    const int plain = inkWidth(L"STATIC", L"Go here now", SS_LEFT, true);
    EXPECT_GT(plain, 0);
    EXPECT_EQ(inkWidth(linkClass, L"Go <A>here</A> now", 0, true), plain);
    EXPECT_GT(inkWidth(L"STATIC", L"Go <a>here</a> now", SS_LEFT, true), plain);
    EXPECT_EQ(LinkDisplayText(L"<A>x</A><B>y</B><a>z</a>"), L"x<B>y</B><a>z</a>");
}

} // namespace
