// A demo form on the real display: the screen is captured and pixels are probed where the form, its
// controls and a half-transparent layered form must have put them. The capture is saved as
// gui_demo_form.bmp in the working folder (the build folder under CTest) for a person to look at.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdlib>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "framework/StdCtrls.h"
#include "framework/tests/gui/GuiWait.h"

namespace {

// The screen as the display shows it, in a 32-bit bitmap.
std::unique_ptr<TBitmap> CaptureScreen()
{
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    auto bmp = std::make_unique<TBitmap>(w, h, pf32bit);
    HDC screen = GetDC(nullptr);
    BitBlt(bmp->Canvas()->Handle(), 0, 0, w, h, screen, 0, 0, SRCCOPY);
    ReleaseDC(nullptr, screen);
    return bmp;
}

COLORREF PixelAt(TBitmap& Bmp, int X, int Y)
{
    return GetPixel(Bmp.Canvas()->Handle(), X, Y) & 0xFFFFFF;
}

bool Near(COLORREF Actual, COLORREF Expected, int Tolerance)
{
    for (int shift : {0, 8, 16}) {
        int a = int((Actual >> shift) & 0xFF), e = int((Expected >> shift) & 0xFF);
        if (std::abs(a - e) > Tolerance)
            return false;
    }
    return true;
}

} // namespace

TEST(GuiScreenshot, DemoFormControlsAndLayeredBlendAppearOnScreen)
{
    Application->OnException = [](TObject*, const Exception& E) { ADD_FAILURE() << WideToUtf8(E.Message); };
    auto* form = new TForm(nullptr);
    form->SetBorderStyle(bsNone);
    form->SetFormStyle(fsStayOnTop);
    form->SetBounds(40, 40, 320, 200);
    form->SetColor(clBlack);
    auto* panel = new TPanel(form);
    panel->SetParent(form);
    panel->SetBevelOuter(bvNone);
    panel->SetBounds(10, 10, 100, 60);
    panel->SetColor(clBlue);
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetAutoSize(false);
    label->SetBounds(150, 10, 80, 40);
    label->SetColor(clLime);
    label->SetCaption(L"");
    auto* painted = new TPanel(form);
    painted->SetParent(form);
    painted->SetBevelOuter(bvNone);
    painted->SetBounds(10, 100, 100, 60);
    painted->OnPaint = [painted](TObject*) {
        painted->Canvas()->Brush()->SetColor(clYellow);
        painted->Canvas()->FillRect(TRect(0, 0, 50, 60));
    };
    form->Show();

    // A white form at half opacity over the right half of the black one.
    auto* veil = new TForm(nullptr);
    veil->SetBorderStyle(bsNone);
    veil->SetFormStyle(fsStayOnTop);
    veil->SetBounds(240, 140, 80, 80);
    veil->SetColor(clWhite);
    veil->SetAlphaBlendValue(128);
    veil->SetAlphaBlend(true);
    veil->Show();

    // The display shows the windows a moment after they are drawn (the blend last, by the compositor).
    std::unique_ptr<TBitmap> shot;
    auto shown = [&] {
        shot = CaptureScreen();
        return PixelAt(*shot, 40 + 5, 40 + 5) == 0x000000u && PixelAt(*shot, 40 + 60, 40 + 40) == 0xFF0000u &&
               PixelAt(*shot, 40 + 190, 40 + 30) == 0x00FF00u &&
               PixelAt(*shot, 40 + 20, 40 + 130) == 0x00FFFFu &&
               PixelAt(*shot, 40 + 80, 40 + 130) == ColorToColorRef(clBtnFace) &&
               Near(PixelAt(*shot, 250, 170), 0x808080, 12);
    };
    EXPECT_TRUE(guiwait::PumpUntil(shown)) << "the form and the veil on the screen";
    shot->SetPixelFormat(pf24bit); // no alpha byte, so viewers show it opaque
    shot->SaveToFile(L"gui_demo_form.bmp");
    EXPECT_EQ(PixelAt(*shot, 40 + 5, 40 + 5), 0x000000u);                     // form background
    EXPECT_EQ(PixelAt(*shot, 40 + 60, 40 + 40), 0xFF0000u);                   // blue panel (COLORREF is BGR)
    EXPECT_EQ(PixelAt(*shot, 40 + 190, 40 + 30), 0x00FF00u);                  // label painted on its parent
    EXPECT_EQ(PixelAt(*shot, 40 + 20, 40 + 130), 0x00FFFFu);                  // OnPaint of a custom control
    EXPECT_EQ(PixelAt(*shot, 40 + 80, 40 + 130), ColorToColorRef(clBtnFace)); // rest of that panel
    COLORREF blended = PixelAt(*shot, 250, 170);                              // veil over the black form
    EXPECT_TRUE(Near(blended, 0x808080, 12)) << std::hex << blended;
    delete veil;
    delete form;
    Application->OnException = nullptr;
}
