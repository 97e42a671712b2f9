// Tests of the main window's skin manager with the program's stored skin: what switching it on loads, and
// that the skin paints the frames, size grip and track bar the program's windows and dialogs show.

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <cstdlib>
#include <memory>

#include "firewall_ui/FwSkin1.h"
#include "framework/Files.h"
#include "framework/Forms.h"
#include "framework/Imaging.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acTrackBarWnd.h"
#include "skin/window_skinning/sSkinProvider.h"

// Each test switches a manager on with the stored skin inside an inner block, so the manager is
// destroyed before the message handler is reset. The first test checks the loaded tables and the
// dialog hook. The other two print windows into 32-bit bitmaps through WM_PRINT and compare single
// pixels with skin colours or with the master bitmap, using PixelOf, PixelAt and Printed to bring
// both sides to one form. The message handler, hook handle and default manager are globals, so a
// test must not leave its own values in them.
TEST(MainSkin, SwitchingOnLoadsTheStoredSkinOnce)
{
    std::vector<String> messages;
    SkinMessageBox = [&](const String& T) { messages.push_back(T); };
    {
        TsSkinManager m(nullptr);
        SetUpMainSkinManager(&m);
        ASSERT_FALSE(m.Active());
        // With no such folder on disk, the skin loaded below cannot have come from there.
        ASSERT_FALSE(DirectoryExists(L"c:\\Skins\\FwSkin1 (internal)"));
        m.SetActive(true);
        // The streamed text is evaluated only when the check fails, so front() is not called on an
        // empty vector.
        EXPECT_TRUE(messages.empty()) << WideToAnsi(messages.front());
        EXPECT_EQ(m.SkinName(), L"FwSkin1 (internal)");
        EXPECT_TRUE(m.SkinIsPacked);
        EXPECT_TRUE(m.SkinData->SkinPath.empty());
        EXPECT_TRUE(m.SkinData->Active);
        EXPECT_EQ(m.SkinInfo(), L"7.5");
        EXPECT_TRUE(m.GlobalHookInstalled);
        // Kept to compare after UpdateSkin: a second installation would give another handle.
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
        // A TColor holds blue in the high byte: 0xC07C3A is red 3A, green 7C, blue C0.
        EXPECT_EQ(m.GetHighLightColor(true), 0xC07C3A) << "the program's light blue";
        m.UpdateSkin();
        EXPECT_EQ(CbtHookHandle, hook) << "the dialog hook is installed once";
    }
    // The manager's destructor has run by now, so these two checks show that it removes the hook
    // and clears the default manager.
    EXPECT_EQ(CbtHookHandle, nullptr);
    EXPECT_EQ(DefaultSkinManager, nullptr);
    // The handler holds a reference to the local vector and must not outlive it.
    SkinMessageBox = nullptr;
}

namespace {

// A skin colour as the pixel a 32-bit bitmap holds for it.
uint32_t PixelOf(TColor C)
{
    // ColorToRGB resolves system colours first; then red and blue change places, so 0xC07C3A
    // becomes 0x3A7CC0.
    const uint32_t c = uint32_t(ColorToRGB(C));
    return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}

uint32_t PixelAt(TBitmap& B, int X, int Y)
{
    // The top byte is masked off, so alpha has no part in comparisons. The bitmap must be 32-bit,
    // as the row is read as uint32_t.
    return static_cast<uint32_t*>(B.ScanLine(Y))[X] & 0xFFFFFF;
}

} // namespace

// A form built after the skin was switched on takes it up when it shows: its provider paints the client
// from the program's own skin (a gradient band here) and a frame on it gets the group box's border. The
// picture goes to screens/ for a person to look at.
TEST(MainSkin, ProviderAndFrameAdapterPaintFromTheProgramsSkin)
{
    SkinMessageBox = [](const String&) {};
    {
        TsSkinManager m(nullptr);
        SetUpMainSkinManager(&m);
        m.SetActive(true);
        // Declared after the manager, so the form is destroyed first, while the manager still
        // exists.
        TForm form(nullptr);
        form.SetBorderStyle(bsNone);
        form.SetBounds(-3000, -3000, 240, 140);
        // Owned by the form, which frees it; the same goes for the frame below.
        auto* provider = new TsSkinProvider(&form);
        provider->SkinData()->SetSkinSection(L"BARTITLE");
        auto* frame = new TFrame(&form);
        frame->SetParent(&form);
        frame->SetBounds(20, 40, 200, 80);
        form.Show();
        ASSERT_TRUE(provider->FCommonData->Skinned(true)) << "the form took the skin up when it showed";
        ASSERT_NE(provider->Adapter, nullptr);
        TsFrameAdapter* frameAdapter = nullptr;
        // The adapter is looked for among the frame's own components; the pointer stays null if
        // the frame was given none.
        for (int i = 0; i < frame->ComponentCount(); ++i)
            if (auto* a = dynamic_cast<TsFrameAdapter*>(frame->Components(i)))
                frameAdapter = a;
        ASSERT_NE(frameAdapter, nullptr) << "the control adapter gave the frame its adapter";
        EXPECT_EQ(frameAdapter->SkinData()->SkinSection(), L"GROUPBOX");

        TBitmap picture(240, 140, pf32bit);
        const HDC dc = picture.Canvas()->Handle();
        // PRF_CLIENT without PRF_CHILDREN leaves the frame out, so it is printed separately
        // afterwards, over the form's picture.
        SendMessageW(form.Handle(), WM_PRINT, WPARAM(dc), PRF_CLIENT);
        POINT old;
        // The frame paints from its own 0,0; moving the origin to its position puts it where it
        // stands on the form.
        SetViewportOrgEx(dc, 20, 40, &old);
        SendMessageW(frame->Handle(), WM_PRINT, WPARAM(dc), PRF_CLIENT);
        SetViewportOrgEx(dc, 0, 0, nullptr);
        // GDI may still hold batched drawing; it must be finished before ScanLine reads the pixels
        // directly.
        GdiFlush();

        const TsGeneralData& band = m.gd[size_t(m.GetSkinIndex(L"BARTITLE"))];
        ASSERT_FALSE(band.GradientArray.empty());
        // Column 5 lies left of the frame, which starts at x 20, so both pixels belong to the
        // form.
        EXPECT_NE(PixelAt(picture, 5, 2), PixelAt(picture, 5, 137)) << "a vertical gradient";
        EXPECT_NE(PixelAt(picture, 5, 2), 0xFF00FFu);
        const TColor panel = m.gd[size_t(m.GetSkinIndex(L"PANEL"))].Color;
        // The frame covers x 20 to 219 and y 40 to 119, so this is its centre, row 40 its top line
        // and row 42 two rows further in.
        EXPECT_EQ(PixelAt(picture, 120, 80), PixelOf(panel)) << "the frame's inside in the panel colour";
        EXPECT_EQ(PixelAt(picture, 120, 40), PixelOf(m.SkinData->BorderColor)) << "the group box's line";
        EXPECT_EQ(PixelAt(picture, 120, 42), PixelOf(panel)) << "inside the line, no key colour";

        TPngImage png;
        png.Assign(&picture);
        ForceDirectories(L"screens");
        png.SaveToFile(L"screens\\skinned_form_fwskin1.png");
        form.Hide();
    }
    SkinMessageBox = nullptr;
}

namespace {

// Compares the three colour bytes separately and ignores alpha. With the default tolerance
// 0x102030 and 0x182030 match (a difference of 8), while 0x192030 does not.
bool NearPixel(uint32_t A, uint32_t B, int Tolerance = 8)
{
    for (int s = 0; s < 24; s += 8)
        if (std::abs(int((A >> s) & 0xFF) - int((B >> s) & 0xFF)) > Tolerance)
            return false;
    return true;
}

// The bitmap has the size of the whole window, not only the client area, because the non-client
// part is printed too. Coordinates in it count from the window's top left corner.
std::unique_ptr<TBitmap> Printed(HWND Wnd)
{
    RECT r{};
    GetWindowRect(Wnd, &r);
    auto b = std::make_unique<TBitmap>(r.right - r.left, r.bottom - r.top, pf32bit);
    SendMessageW(Wnd, WM_PRINT, WPARAM(b->Canvas()->Handle()), PRF_CLIENT | PRF_NONCLIENT);
    GdiFlush();
    return b;
}

} // namespace

// The program's skin has the pictures of the size grip and the track bar its dialogs show: the grip paints
// its dots over what lies behind it (not a black square), the track bar its channel and thumb.
TEST(MainSkin, SizeGripAndTrackBarPaintFromTheProgramsSkin)
{
    SkinMessageBox = [](const String&) {};
    {
        TsSkinManager m(nullptr);
        SetUpMainSkinManager(&m);
        m.SetActive(true);
        const int grip = m.GetMaskIndex(L"GLOBALINFO", L"GRIPIMAGE");
        const int channel = m.GetMaskIndex(L"TRACKBAR", L"SLIDERCHANNEL");
        const int thumb = m.GetMaskIndex(L"TRACKBAR", L"SLIDERMASK");
        // These indexes are cast to size_t and used on the mask array below, so an invalid one has
        // to stop the test here.
        ASSERT_TRUE(m.IsValidImgIndex(grip));
        ASSERT_TRUE(m.IsValidImgIndex(channel));
        ASSERT_TRUE(m.IsValidImgIndex(thumb));
        EXPECT_TRUE(m.IsValidImgIndex(m.GetMaskIndex(L"TRACKBAR", L"SLIDERVMASK")));
        TBitmap& master = *m.MasterBitmap;
        ASSERT_EQ(master.PixelFormat(), pf32bit);

        TForm form(nullptr);
        form.SetBorderStyle(bsNone);
        form.SetBounds(-3000, -3000, 300, 120);
        // White behind the grip lets the later check tell a painted background from black.
        form.SetColor(clWhite);
        // The controls below need the form's window as their parent, though the form is not shown.
        form.HandleNeeded();
        HWND gripWnd = CreateWindowExW(0, L"SCROLLBAR", L"", WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP, 270, 90,
                                       16, 16, form.Handle(), nullptr, nullptr, nullptr);
        HWND trackWnd = CreateWindowExW(0, TRACKBAR_CLASSW, L"", WS_CHILD | WS_VISIBLE | TBS_AUTOTICKS, 10,
                                        10, 220, 44, form.Handle(), nullptr, nullptr, nullptr);
        auto* gripAdapter = new TacSizerWnd(gripWnd, nullptr, &m, L"CHECKBOX", true);
        auto* trackAdapter = new TacTrackWnd(trackWnd, nullptr, &m, L"TRACKBAR", true);

        const TsMaskData& g = m.ma[size_t(grip)];
        const uint32_t dot = PixelAt(master, g.R.left + 8, g.R.top + 8);
        auto gripImage = Printed(gripWnd);
        // The 12-pixel picture sits flush with the bottom right corner of the 16-pixel window, so
        // it starts at 4 and its pixel 8,8 lands on 12,12.
        EXPECT_EQ(PixelAt(*gripImage, 16 - 12 + 8, 16 - 12 + 8), dot) << "the dot nearest the corner";
        // Pixel 1,1 is outside the picture, which starts at 4.
        EXPECT_NE(PixelAt(*gripImage, 1, 1), 0u) << "what lies behind the grip, not black";

        const TsMaskData& c = m.ma[size_t(channel)];
        const TsMaskData& t = m.ma[size_t(thumb)];
        auto trackImage = Printed(trackWnd);
        const TRect ch = trackAdapter->ChannelRect(), th = trackAdapter->ThumbRect();
        // The picture is centred in the channel's height, rounding up, and the sample is taken two
        // rows down in it, matching R.top + 2 in the master. A channel 9 high with a picture 4
        // high would give 3 + 2, row 5 of the channel.
        const int cx = (ch.left + ch.right) / 2 + 30,
                  cy = ch.top + (ch.Height() - MaskFrameHeight(c) + 1) / 2 + 2;
        EXPECT_TRUE(NearPixel(PixelAt(*trackImage, cx, cy), PixelAt(master, c.R.left + 5, c.R.top + 2)))
            << std::hex << PixelAt(*trackImage, cx, cy) << " the channel's inside";
        const int tx = (th.left + th.right) / 2, ty = (th.top + th.bottom) / 2;
        EXPECT_TRUE(NearPixel(PixelAt(*trackImage, tx, ty), PixelAt(master, t.R.left + 5, t.R.top + 10)))
            << std::hex << PixelAt(*trackImage, tx, ty) << " the thumb";

        TPngImage png;
        png.Assign(trackImage.get());
        ForceDirectories(L"screens");
        png.SaveToFile(L"screens\\trackbar_fwskin1.png");
        // The test frees the adapters itself, and does so while the windows they were attached to
        // still exist.
        delete trackAdapter;
        delete gripAdapter;
        DestroyWindow(trackWnd);
        DestroyWindow(gripWnd);
    }
    SkinMessageBox = nullptr;
}
