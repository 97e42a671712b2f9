/*
 * Exercises the object layer over GDI+, where wrappers hold a native handle and remember a failed
 * status instead of throwing. Reading GetLastStatus resets it to Ok, so the order of the reads is
 * part of what the tests check. Text and drawing tests pass the canvas handle of a white bitmap to
 * TGPGraphics, then look at the pixels or compare measured widths. Objects returned by Clone,
 * GetBrush, MakeFont and FromImage belong to the caller and go straight into unique_ptr.
 */
#include "popup_menus/gdiplus/GdipObjects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

// A 32-bit white bitmap whose pixels the tests read back.
struct TTestBitmap {
    TTestBitmap(int W, int H) : Bitmap(W, H, pf32bit)
    {
        Bitmap.Canvas()->Brush()->SetColor(clWhite);
        Bitmap.Canvas()->FillRect(TRect(0, 0, W, H));
    }
    // Right and bottom are exclusive. Only the low 24 bits are compared, so the fourth byte of a
    // pixel has no say, and the search stops at the first coloured pixel.
    bool AnyNonWhite(const TRect& R)
    {
        for (int y = R.top; y < R.bottom; ++y)
            for (int x = R.left; x < R.right; ++x)
                if ((Bitmap.Canvas()->Pixels(x, y) & 0xFFFFFF) != 0xFFFFFF)
                    return true;
        return false;
    }
    TBitmap Bitmap;
};

// The caller must keep the returned pointer for as long as it passes the raw font to the graphics
// calls.
std::unique_ptr<TFont> Font(const String& Name, int Size, TFontStyles Style = 0)
{
    auto f = std::make_unique<TFont>();
    f->SetName(Name);
    f->SetSize(Size);
    f->SetStyle(Style);
    return f;
}

} // namespace

TEST(GdipLayer, IsStartedWhenTheProgramStarts)
{
    EXPECT_TRUE(GdiplusStarted());
}

TEST(GdipLayer, FailureStaysRecordedUntilReadOnce)
{
    TGPMatrix m;
    ASSERT_EQ(m.GetLastStatus(), Ok);
    // A zero matrix cannot be inverted: GDI+ reports it, and a later success does not clear it.
    EXPECT_EQ(m.SetElements(0, 0, 0, 0, 0, 0), Ok);
    EXPECT_NE(m.Invert(), Ok);
    EXPECT_EQ(m.Reset(), Ok);
    // Kept in a variable because reading clears the record: the next read already gives Ok.
    Status recorded = m.GetLastStatus();
    EXPECT_NE(recorded, Ok);
    EXPECT_EQ(m.GetLastStatus(), Ok);
}

TEST(GdipLayer, FailingConstructorStillYieldsAnObjectWithItsStatus)
{
    TGPImage image(L"Z:\\no\\such\\picture.png");
    EXPECT_EQ(image.nativeImage, nullptr);
    // This read also clears the constructor's failure, so the status checked after GetWidth can
    // only come from GetWidth.
    EXPECT_NE(image.GetLastStatus(), Ok);
    // Its later calls fail with statuses, not exceptions.
    EXPECT_EQ(image.GetWidth(), 0u);
    EXPECT_NE(image.GetLastStatus(), Ok);
}

TEST(GdipLayer, BrushKindsReportTheirConstructionStatus)
{
    TGPBrush base;
    // The base class creates no native brush of its own and says so through its status, unlike the
    // three kinds below.
    EXPECT_EQ(base.GetLastStatus(), NotImplemented);
    TGPSolidBrush solid;
    TGPHatchBrush hatch;
    TGPTextureBrush texture;
    EXPECT_EQ(solid.GetLastStatus(), Ok);
    EXPECT_EQ(hatch.GetLastStatus(), Ok);
    EXPECT_EQ(texture.GetLastStatus(), Ok);
    TGPSolidBrush red(0xFFFF0000);
    EXPECT_EQ(red.GetLastStatus(), Ok);
    EXPECT_NE(red.nativeBrush, nullptr);
}

TEST(GdipLayer, PenHandsOutABrushOfItsFillType)
{
    TGPPen pen(0xFF00FF00, 2.0f);
    EXPECT_EQ(pen.GetPenType(), PenTypeSolidColor);
    std::unique_ptr<TGPBrush> brush(pen.GetBrush());
    ASSERT_NE(brush, nullptr);
    // The wrapper's class has to follow the pen's type: a solid pen gives a solid brush, not the
    // bare base class.
    EXPECT_NE(dynamic_cast<TGPSolidBrush*>(brush.get()), nullptr);
    EXPECT_NE(brush->nativeBrush, nullptr);
    EXPECT_EQ(pen.GetLastStatus(), Ok);
}

TEST(GdipLayer, InterpolationColorsWithoutColorsAreAnInvalidParameter)
{
    TGPLinearGradientBrush brush(BuildRectF(0, 0, 10, 10), 0xFF000000, 0xFFFFFFFF,
                                 LinearGradientModeHorizontal);
    ASSERT_EQ(brush.GetLastStatus(), Ok);
    ARGB colors[1] = {0xFF000000};
    float positions[1] = {0};
    // Both arrays are valid and only the count is zero, so the count is what gets refused.
    EXPECT_EQ(brush.SetInterpolationColors(colors, positions, 0), InvalidParameter);
    // The failure is recorded as well as returned.
    EXPECT_EQ(brush.GetLastStatus(), InvalidParameter);
}

TEST(GdipLayer, MatrixWithoutHandleAnswersWithDefaultsAndNoClone)
{
    // The cast selects the constructor that wraps a native handle, here a null one.
    TGPMatrix empty(static_cast<void*>(nullptr));
    EXPECT_EQ(empty.OffsetX(), 0.0f);
    EXPECT_EQ(empty.OffsetY(), 0.0f);
    // Zero offsets do not make it an identity: without a handle the answer is false.
    EXPECT_FALSE(empty.IsIdentity());
    EXPECT_EQ(empty.Clone(), nullptr);
}

TEST(GdipLayer, MatrixOffsetsAndRotationAboutAPoint)
{
    // The last two elements are the offsets, and the first four form the identity.
    TGPMatrix m(1, 0, 0, 1, 5, 7);
    EXPECT_EQ(m.OffsetX(), 5.0f);
    EXPECT_EQ(m.OffsetY(), 7.0f);
    std::unique_ptr<TGPMatrix> copy(m.Clone());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->OffsetX(), 5.0f);

    // Turning a point about itself leaves it where it is, in either order.
    for (MatrixOrder order : {MatrixOrderPrepend, MatrixOrderAppend}) {
        TGPMatrix r;
        EXPECT_EQ(r.RotateAt(90, TGPPointF{10, 20}, order), Ok);
        TGPPointF p{10, 20};
        r.TransformPoints(&p);
        // The tolerance is needed because a 90 degree turn in floating point leaves tiny
        // remainders.
        EXPECT_NEAR(p.X, 10, 0.01);
        EXPECT_NEAR(p.Y, 20, 0.01);
    }
}

TEST(GdipLayer, ImageOfThirtyTwoBitsWithAlphaReportsItsFormat)
{
    // The layer has no bitmap class: the image comes from the flat call and is wrapped.
    using CreateFn = Status(WINAPI*)(INT, INT, INT, INT, BYTE*, void**);
    // GetModuleHandleW finds only a library that is already loaded, so this relies on the layer
    // having brought GDI+ in.
    auto create = reinterpret_cast<CreateFn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"gdiplus.dll"), "GdipCreateBitmapFromScan0")));
    ASSERT_NE(create, nullptr);
    void* native = nullptr;
    // With stride 0 and no pixel pointer, GDI+ allocates the 4 by 3 pixels itself.
    ASSERT_EQ(create(4, 3, 0, PixelFormat32bppARGB, nullptr, &native), Ok);
    TGPImage image(native, Ok);
    EXPECT_EQ(image.GetPixelDepth(), 32);
    EXPECT_TRUE(image.HasAlphaChannel());
    EXPECT_FALSE(image.HasPalette());
    EXPECT_EQ(image.GetWidth(), 4u);
    EXPECT_EQ(image.GetHeight(), 3u);
    EXPECT_EQ(image.GetFormat(), ifMemoryBMP);
}

TEST(GdipLayer, ColorToOpaqueARGBSwapsRedAndBlueAndResolvesSystemColours)
{
    EXPECT_EQ(ColorToOpaqueARGB(clRed), 0xFFFF0000u);
    EXPECT_EQ(ColorToOpaqueARGB(clBlue), 0xFF0000FFu);
    // TColor holds blue, green, red from the high byte down: 12 is blue, 34 green and 56 red.
    // Swapped and made opaque, that gives FF 56 34 12.
    EXPECT_EQ(ColorToOpaqueARGB(TColor(0x123456)), 0xFF563412u);
    COLORREF sys = GetSysColor(COLOR_BTNSHADOW);
    // A system colour is an index rather than a colour value, so it has to be looked up before its
    // bytes are swapped.
    EXPECT_EQ(ColorToOpaqueARGB(clBtnShadow),
              0xFF000000u | (GetRValue(sys) << 16) | (GetGValue(sys) << 8) | GetBValue(sys));
}

TEST(GdipLayer, MakeFontFallsBackToArialForUnknownNames)
{
    TTestBitmap b(10, 10);
    TGPGraphics g(b.Bitmap.Canvas()->Handle());
    auto unknown = Font(L"No Such Face Anywhere", 12, fsBold);
    std::unique_ptr<TGPFont> font(g.MakeFont(unknown.get()));
    ASSERT_NE(font->nativeFont, nullptr);
    EXPECT_EQ(font->GetLastStatus(), Ok);
    auto arial = Font(L"Arial", 12, fsBold);
    // Size and style are the same in both fonts, so equal widths point to the same face.
    EXPECT_EQ(g.TextWidth(L"Menu text", unknown.get()), g.TextWidth(L"Menu text", arial.get()));
}

TEST(GdipLayer, DrawTextMeasuresTrailingSpacesAndDrawsNothingWhenMeasuring)
{
    TTestBitmap b(300, 60);
    TGPGraphics g(b.Bitmap.Canvas()->Handle());
    auto font = Font(L"Tahoma", 11);
    // Both start out equal, so any difference in width comes from the trailing space.
    TRect plain(10, 10, 20, 50), spaced(10, 10, 20, 50);
    g.DrawText(L"Open", -1, plain, font.get(), DT_CALCRECT, clNone);
    int h = g.DrawText(L"Open ", -1, spaced, font.get(), DT_CALCRECT, clNone);
    EXPECT_GT(spaced.Width(), plain.Width());
    // When measuring, the return value is the height that was written into the rectangle.
    EXPECT_EQ(h, spaced.Height());
    EXPECT_GT(h, 0);
    EXPECT_FALSE(b.AnyNonWhite(TRect(0, 0, 300, 60)));

    // Neither measuring nor a background: the rectangle stays, only the text is drawn.
    TRect r(10, 10, 20, 20);
    g.DrawText(L"Open", -1, r, font.get(), 0, clNone);
    // GDI+ may hold drawing back, so it is flushed before the pixels are read through the canvas.
    g.Flush();
    EXPECT_EQ(r, TRect(10, 10, 20, 20));
    EXPECT_TRUE(b.AnyNonWhite(TRect(10, 10, 60, 30)));
}

TEST(GdipLayer, DrawTextTrimAllowanceGrowsWithTheFontSize)
{
    // Measured width less the allowance: 2 up to 8 points, then 2 + (size - 8) / 1.5 rounded.
    TTestBitmap b(400, 60);
    TGPGraphics g(b.Bitmap.Canvas()->Handle());
    // Size 9 adds 1 / 1.5 = 0.67, rounded to 1, for 3 in all; size 11 adds 2 for 4; size 14 adds 4
    // for 6.
    struct Case {
        int Size;
        int Trim;
    } cases[] = {{8, 2}, {9, 3}, {11, 4}, {14, 6}};
    for (const Case& c : cases) {
        auto font = Font(L"Tahoma", c.Size);
        TRect r(0, 0, 10, 10);
        g.DrawText(L"Measured", -1, r, font.get(), DT_CALCRECT, clNone);
        std::unique_ptr<TGPFont> gp(g.MakeFont(font.get()));
        TGPRectF box;
        // The layout box is far wider than the word, so it is measured on one line.
        g.MeasureString(L"Measured", -1, gp.get(), BuildRectF(0, 0, 1010, 10), box);
        // The allowance comes off before rounding; rounding first could differ by a pixel.
        EXPECT_EQ(r.Width(), int(std::nearbyint(box.Width - c.Trim))) << c.Size;
    }
}

TEST(GdipLayer, StringFormatKeepsItsSettings)
{
    TGPStringFormat format(StringFormatFlagsNoWrap, 0);
    EXPECT_EQ(format.SetHotkeyPrefix(HotkeyPrefixShow), Ok);
    EXPECT_EQ(format.SetAlignment(StringAlignmentFar), Ok);
    EXPECT_EQ(format.GetHotkeyPrefix(), HotkeyPrefixShow);
    EXPECT_EQ(format.GetAlignment(), StringAlignmentFar);
    EXPECT_EQ(format.GetFormatFlags(), StringFormatFlagsNoWrap);
    // Copied after the setters ran, so it must carry the changed alignment, not the one from
    // construction.
    TGPStringFormat copy(&format);
    EXPECT_EQ(copy.GetAlignment(), StringAlignmentFar);
    EXPECT_EQ(copy.GetLastStatus(), Ok);
}

TEST(GdipLayer, GraphicsFromMissingImageHasNoHandleAndOkStatus)
{
    std::unique_ptr<TGPGraphics> g(TGPGraphics::FromImage(nullptr));
    EXPECT_EQ(g->nativeGraphics, nullptr);
    // Reads the field directly, which leaves the record as it is. The call below then fails for
    // want of a handle, and that failure is what GetLastStatus reports.
    EXPECT_EQ(g->lastResult, Ok);
    EXPECT_EQ(g->GetSmoothingMode(), -1);
    EXPECT_NE(g->GetLastStatus(), Ok);
}
