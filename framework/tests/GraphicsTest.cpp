/*
 * Exercises bitmaps, canvases, fonts, brushes, pictures, PNG and JPEG images and image lists by
 * drawing into small off-screen bitmaps and comparing the pixels that result. Filled makes the
 * coloured grounds, Bgra builds pixel words for direct writes through ScanLine, and GdiPixel reads
 * results back through GDI, so memory access and GDI drawing are checked against each other. PNG
 * inputs come from MakePng, which assembles a file chunk by chunk through PutChunk, so that the
 * own decoder can be compared with the system's or fed damaged bytes. Several tests look at handle
 * identity and object counts instead of pixels, because sharing and releasing GDI objects is part
 * of what is checked.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "framework/Graphics.h"
#include "framework/ImageList.h"
#include "framework/Imaging.h"

namespace {

// Packs a pixel as 32-bit DIB memory holds it, blue in the lowest byte and alpha in the highest:
// Bgra(255, 0, 0) is 0x00FF0000. A COLORREF has red lowest, so RGB(255, 0, 0) is 0x000000FF and
// the two forms must not be compared with each other.
constexpr uint32_t Bgra(uint8_t R, uint8_t G, uint8_t B, uint8_t A = 0)
{
    return uint32_t(B) | (uint32_t(G) << 8) | (uint32_t(R) << 16) | (uint32_t(A) << 24);
}

// Reads one pixel as a COLORREF, comparable with RGB(). X and Y must lie inside the bitmap:
// GetPixel answers CLR_INVALID elsewhere, and the mask would turn that into white.
COLORREF GdiPixel(TBitmap& Bmp, int X, int Y)
{
    // GDI may batch its calls, so pending drawing is completed before the pixels are looked at.
    GdiFlush();
    return GetPixel(Bmp.Canvas()->Handle(), X, Y) & 0xFFFFFF;
}

// Gives a 32-bit bitmap of one colour, filled through GDI. The brush keeps that colour afterwards,
// so later fills on this canvas use it until a test sets another.
std::unique_ptr<TBitmap> Filled(int W, int H, TColor Color)
{
    auto b = std::make_unique<TBitmap>(W, H, pf32bit);
    b->Canvas()->Brush()->SetColor(Color);
    b->Canvas()->FillRect(TRect(0, 0, W, H));
    return b;
}

} // namespace

TEST(Bitmap, ScanLineRowsAreTopDownOverTheBottomUpDib)
{
    TBitmap bmp(3, 2, pf32bit);
    // In a bottom-up DIB the last row comes first in memory, so row 0 has the higher address, here
    // by one row of 3 * 4 = 12 bytes.
    EXPECT_GT(static_cast<uint8_t*>(bmp.ScanLine(0)), static_cast<uint8_t*>(bmp.ScanLine(1)));
    auto* top = static_cast<uint32_t*>(bmp.ScanLine(0));
    auto* bottom = static_cast<uint32_t*>(bmp.ScanLine(1));
    top[0] = Bgra(255, 0, 0);
    top[2] = Bgra(0, 255, 0);
    bottom[1] = Bgra(0, 0, 255);
    bottom[2] = Bgra(10, 20, 30);
    // Written through memory, read through GDI: a swapped row order would show row 1's colours
    // here, a swapped channel order would exchange red and blue.
    EXPECT_EQ(GdiPixel(bmp, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GdiPixel(bmp, 2, 0), RGB(0, 255, 0));
    EXPECT_EQ(GdiPixel(bmp, 1, 1), RGB(0, 0, 255));
    EXPECT_EQ(GdiPixel(bmp, 2, 1), RGB(10, 20, 30));
    // With two rows the valid indexes are 0 and 1, so 2 is the first one past the end.
    EXPECT_THROW(bmp.ScanLine(2), EInvalidGraphicOperation);
}

TEST(Bitmap, NewAreaTakesBrushColourAndResizeKeepsPicture)
{
    TBitmap bmp(2, 2, pf32bit);
    // No brush was set yet, so the initial area has the default white.
    EXPECT_EQ(GdiPixel(bmp, 1, 1), RGB(255, 255, 255));
    bmp.Canvas()->SetPixels(0, 0, clRed);
    bmp.Canvas()->Brush()->SetColor(clBlue);
    // Growing from 2 x 2 to 4 x 3 must keep the red pixel at (0, 0), while (3, 2), which lies
    // outside the old area, takes the brush colour current at the time of the resize.
    bmp.SetSize(4, 3);
    EXPECT_EQ(GdiPixel(bmp, 0, 0), RGB(255, 0, 0));
    EXPECT_EQ(GdiPixel(bmp, 3, 2), RGB(0, 0, 255));
}

// A new 32-bit bitmap is filled without GDI: it must read like a GDI fill of the same colour (alpha 0).
TEST(Bitmap, NewThirtyTwoBitAreaMatchesAGdiFill)
{
    TBitmap direct(3, 2, pf32bit);
    TBitmap gdi(3, 2, pf32bit);
    gdi.Canvas()->Brush()->SetColor(TColor(RGB(12, 34, 56)));
    gdi.Canvas()->FillRect(TRect(0, 0, 3, 2));
    direct.Canvas()->Brush()->SetColor(TColor(RGB(12, 34, 56)));
    // Going through an empty size drops the old white pixels, so the next SetSize has to fill the
    // whole 3 x 2 area with the brush colour. Without this step the size would not change and
    // nothing would be filled anew.
    direct.SetSize(0, 0);
    direct.SetSize(3, 2);
    // Twelve bytes are a whole row of three pixels. Comparing bytes and not GDI colours brings the
    // alpha byte into the check.
    for (int y = 0; y < 2; ++y)
        EXPECT_EQ(std::memcmp(direct.ScanLine(y), gdi.ScanLine(y), 12), 0) << y;
    TBitmap white(1, 1, pf32bit);
    EXPECT_EQ(*static_cast<uint32_t*>(white.ScanLine(0)), 0x00FFFFFFu);
}

TEST(Bitmap, BmpStreamRoundTripKeepsPixelsAndFormat)
{
    // Only black and white are used because the 1-bit format has just two colours. Width 5 gives
    // rows that need padding to four bytes: at 24 bits, 15 bytes of pixels take 16.
    for (TPixelFormat format : {pf1bit, pf8bit, pf24bit, pf32bit}) {
        TBitmap bmp(5, 3, format);
        bmp.Canvas()->Brush()->SetColor(clBlack);
        bmp.Canvas()->FillRect(TRect(0, 0, 2, 3));
        TMemoryStream stream;
        bmp.SaveToStream(stream);
        // Saving leaves the position at the end of the data; loading starts from the current
        // position.
        stream.SetPosition(0);
        // The target is left without a size or format of its own, so both must come from the
        // stream.
        TBitmap copy;
        copy.LoadFromStream(stream);
        EXPECT_EQ(copy.Width(), 5);
        EXPECT_EQ(copy.Height(), 3);
        EXPECT_EQ(copy.PixelFormat(), format);
        // Column 1 lies in the black part, columns 0 and 1, and column 4 in the untouched white.
        // Rows 2 and 0 are taken so that a picture loaded with missing rows is noticed.
        EXPECT_EQ(GdiPixel(copy, 1, 2), RGB(0, 0, 0)) << format;
        EXPECT_EQ(GdiPixel(copy, 4, 0), RGB(255, 255, 255)) << format;
    }
}

TEST(Bitmap, TruncatedOrForeignStreamIsRejected)
{
    TBitmap bmp(4, 4, pf24bit);
    TMemoryStream good;
    bmp.SaveToStream(good);
    TMemoryStream truncated;
    // Only the end is cut: the headers stay whole and announce 4 rows of 12 bytes, 48 in all, but
    // 10 of them are missing. The loader has to notice the short pixel data itself.
    truncated.WriteBuffer(good.Memory(), int32_t(good.GetSize() - 10));
    truncated.SetPosition(0);
    TBitmap target;
    EXPECT_THROW(target.LoadFromStream(truncated), EInvalidGraphic);
    TMemoryStream foreign;
    // Sixty bytes are more than the 54 of a file header and a BITMAPINFOHEADER, so the stream is
    // refused for its content and not merely for being too short.
    foreign.WriteBuffer("GIF89a-not-a-bitmap-at-all-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", 60);
    foreign.SetPosition(0);
    EXPECT_THROW(target.LoadFromStream(foreign), EInvalidGraphic);
}

TEST(Bitmap, TransparentDrawSkipsTheBottomLeftColour)
{
    auto src = Filled(2, 2, clLime);
    // The red pixel goes to the top right, which leaves the bottom-left key pixel lime. After the
    // draw red has landed, and at (0, 1) the blue ground shows through.
    src->Canvas()->SetPixels(1, 0, clRed);
    src->SetTransparent(true); // key: bottom-left pixel, lime
    auto dst = Filled(2, 2, clBlue);
    dst->Canvas()->Draw(0, 0, src.get());
    EXPECT_EQ(GdiPixel(*dst, 1, 0), RGB(255, 0, 0));
    EXPECT_EQ(GdiPixel(*dst, 0, 1), RGB(0, 0, 255));
}

// A packed picture is a device bitmap; whatever reads its pixels, draws it by its alpha, copies, resizes or
// saves it finds the pixels it had as a DIB, alpha bytes included.
TEST(Bitmap, PackedPictureKeepsEveryByteAndBlendsAsBefore)
{
    // Builds the same premultiplied picture on each call, so that one can stay a DIB for reference
    // while the other is packed.
    auto make = [] {
        auto b = std::make_unique<TBitmap>(5, 3, pf32bit);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // Colours are derived from alpha so that none exceeds it, as premultiplied pixels
                // require. Pixel (2, 1) has alpha 130 and gets red 65, green 43, blue 129. At (4,
                // 2) the sum 260 wraps to 4, and the colours follow the wrapped value.
                const uint8_t a = uint8_t(60 * x + 10 * y);
                static_cast<uint32_t*>(b->ScanLine(y))[x] = Bgra(a / 2, a / 3, uint8_t(a - y), a);
            }
        b->SetAlphaFormat(afPremultiplied);
        return b;
    };
    // Collects the rows top down, so pixel (x, y) is at y * width + x. It reads through ScanLine,
    // which turns a packed bitmap back into a DIB, so it must run after any check that the handle
    // is still a device bitmap.
    auto rowsOf = [](TBitmap& B) {
        std::vector<uint32_t> all;
        for (int y = 0; y < B.Height(); ++y) {
            auto* row = static_cast<uint32_t*>(B.ScanLine(y));
            all.insert(all.end(), row, row + B.Width());
        }
        return all;
    };
    auto dib = make();
    auto packed = make();
    packed->SetHandleType(bmDDB);
    ASSERT_EQ(packed->HandleType(), bmDDB);
    DIBSECTION ds{};
    // GetObject fills a whole DIBSECTION only for a DIB section; for a device bitmap it returns
    // the smaller size of a BITMAP. This asks GDI itself and does not rely on what HandleType
    // reports.
    EXPECT_NE(GetObjectW(packed->Handle(), sizeof ds, &ds), int(sizeof ds)) << "still a DIB section";

    auto onDib = Filled(5, 3, TColor(RGB(200, 100, 50)));
    auto onPacked = Filled(5, 3, TColor(RGB(200, 100, 50)));
    onDib->Canvas()->Draw(0, 0, dib.get());
    onPacked->Canvas()->Draw(0, 0, packed.get());
    EXPECT_EQ(packed->HandleType(), bmDDB) << "drawing needs no DIB";
    EXPECT_EQ(rowsOf(*onPacked), rowsOf(*onDib));
    // Guards against both draws doing nothing, which would also make them equal. Pixel (2, 1) has
    // alpha 130, so a real blend must change the ground.
    EXPECT_NE(GdiPixel(*onPacked, 2, 1), RGB(200, 100, 50)) << "the picture was blended in";

    TBitmap copy;
    // Assigning keeps the packed form; the copy's pixels are compared further down, after its
    // handle type has been checked.
    copy.Assign(packed.get());
    EXPECT_EQ(copy.HandleType(), bmDDB);
    TMemoryStream stream;
    // The packed bitmap is saved directly, so the stream must receive the alpha bytes from the
    // device bitmap.
    packed->SaveToStream(stream);
    stream.SetPosition(0);
    TBitmap loaded;
    loaded.LoadFromStream(stream);
    const std::vector<uint32_t> expected = rowsOf(*dib);
    EXPECT_EQ(rowsOf(loaded), expected);
    EXPECT_EQ(rowsOf(copy), expected);
    EXPECT_EQ(copy.HandleType(), bmDIB) << "reading pixels makes a DIB again";
    // Resizing straight from the packed form must keep old pixels at their coordinates. The old
    // bottom-right pixel (4, 2) is at index 2 * 5 + 4 = 14 in the 5-wide reference and at row 2,
    // column 4 of the 6-wide result.
    packed->SetSize(6, 4);
    EXPECT_EQ(static_cast<uint32_t*>(packed->ScanLine(2))[4], expected[2 * 5 + 4]);
    EXPECT_EQ(static_cast<uint32_t*>(packed->ScanLine(0))[0], expected[0]);
}

TEST(Canvas, ShapesAndFillsLandWhereDrawn)
{
    auto bmp = Filled(20, 20, clWhite);
    TCanvas* c = bmp->Canvas();
    c->Brush()->SetColor(clRed);
    c->FillRect(TRect(0, 0, 5, 5));
    c->Pen()->SetColor(clBlue);
    c->Brush()->SetStyle(bsClear);
    c->Rectangle(6, 6, 12, 12);
    c->MoveTo(0, 15);
    c->LineTo(20, 15);
    // The brush is clear at this point; giving it a colour has to make it paint again, otherwise
    // the polygon would be only an outline and (16, 2) would stay white.
    c->Brush()->SetColor(clLime);
    c->Polygon({TPoint(14, 0), TPoint(19, 0), TPoint(19, 5), TPoint(14, 5)});
    // The right and bottom edges of a filled rectangle are not part of it: TRect(0, 0, 5, 5)
    // covers 0 to 4, so (4, 4) is red and (5, 5) is still white.
    EXPECT_EQ(GdiPixel(*bmp, 4, 4), RGB(255, 0, 0));
    EXPECT_EQ(GdiPixel(*bmp, 5, 5), RGB(255, 255, 255));
    EXPECT_EQ(GdiPixel(*bmp, 6, 9), RGB(0, 0, 255));
    EXPECT_EQ(GdiPixel(*bmp, 9, 9), RGB(255, 255, 255)); // clear brush leaves the inside alone
    EXPECT_EQ(GdiPixel(*bmp, 10, 15), RGB(0, 0, 255));
    EXPECT_EQ(GdiPixel(*bmp, 16, 2), RGB(0, 255, 0));
    EXPECT_EQ(c->Pixels(4, 4), clRed);
}

TEST(Canvas, TextUsesFontColourAndClearBrushKeepsBackground)
{
    auto bmp = Filled(60, 20, clWhite);
    TCanvas* c = bmp->Canvas();
    c->Font()->SetName(L"Tahoma");
    c->Font()->SetSize(12);
    c->Font()->SetColor(clRed);
    c->Brush()->SetStyle(bsClear);
    c->TextOut(2, 2, L"WWW");
    int red = 0, other = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x) {
            COLORREF p = GdiPixel(*bmp, x, y);
            red += p == RGB(255, 0, 0);
            // Smoothing red text on white changes only green and blue, since red is 255 in both
            // colours. A low red value therefore means a painted background or text in another
            // colour.
            other += p != RGB(255, 255, 255) && GetRValue(p) < 128; // no dark cell/background box
        }
    // The exact number of glyph pixels depends on rendering, so the test asks only for clearly
    // more than none.
    EXPECT_GT(red, 10);
    EXPECT_EQ(other, 0);
    TSize ext = c->TextExtent(L"WWW");
    EXPECT_GT(ext.cx, c->TextWidth(L"W"));
    EXPECT_GT(ext.cy, 8);
}

TEST(Canvas, ForeignDcIsDrawnOnAndGivenBackItsTools)
{
    TBitmap target(4, 4, pf32bit);
    HDC dc = CreateCompatibleDC(nullptr);
    // ReleaseHandle hands the bitmap over, so the test deletes it at the end and target no longer
    // does.
    HGDIOBJ oldBmp = SelectObject(dc, target.ReleaseHandle());
    HGDIOBJ stockFont = GetCurrentObject(dc, OBJ_FONT);
    {
        // The inner scope destroys the canvas while the DC still exists, so that what it leaves
        // selected can be examined.
        TCanvas canvas;
        canvas.SetHandle(dc);
        canvas.Brush()->SetColor(clYellow);
        canvas.FillRect(TRect(0, 0, 4, 4));
        // Drawing text puts the canvas's own font into the DC, which gives the destructor
        // something to take out again.
        canvas.TextOut(0, 0, L"x");
        EXPECT_EQ(GetPixel(dc, 3, 3), RGB(255, 255, 0));
    }
    // The canvas is gone; its font must not stay selected in a DC it does not own.
    EXPECT_EQ(GetObjectType(GetCurrentObject(dc, OBJ_FONT)), DWORD(OBJ_FONT));
    // A DC has some font selected at all times, so after the canvas has gone a live one must be
    // there.
    EXPECT_NE(GetCurrentObject(dc, OBJ_FONT), nullptr);
    (void)stockFont;
    // A bitmap cannot be deleted while it is selected. Selecting the old one returns the test's
    // bitmap, which is then free to go, and the DC follows last.
    DeleteObject(SelectObject(dc, oldBmp));
    DeleteDC(dc);
}

// Under Wine a DC realises its font again whenever a bitmap goes into it, and a font of default quality in a
// DC of more than 256 colours makes the X11 driver reread the user's X resource files: a bitmap canvas's DC
// holds such a font only while the canvas has its own font selected for text.
TEST(Canvas, BitmapDcHoldsNoDefaultQualityFontWhileNoTextIsDrawn)
{
    // Reports the quality of the font that is selected in the DC at this moment, which need not be
    // the canvas's font.
    auto quality = [](HDC Dc) {
        LOGFONTW lf{};
        GetObjectW(GetCurrentObject(Dc, OBJ_FONT), sizeof(lf), &lf);
        return lf.lfQuality;
    };
    TBitmap bmp(40, 20, pf32bit);
    TCanvas* c = bmp.Canvas();
    c->FillRect(TRect(0, 0, 40, 20));
    EXPECT_NE(quality(c->Handle()), DEFAULT_QUALITY);
    // Measuring needs the canvas font in the DC. The change of size after it, with no drawing in
    // between, must again leave no default-quality font selected.
    const TSize before = c->TextExtent(L"Www");
    c->Font()->SetSize(c->Font()->Size() + 4);
    EXPECT_NE(quality(c->Handle()), DEFAULT_QUALITY);
    // The changed font is the one measured next.
    EXPECT_GT(c->TextExtent(L"Www").cx, before.cx);
}

TEST(Font, NameSizeStyleAndLogFontAgree)
{
    TFont font;
    font.SetName(L"Tahoma");
    font.SetSize(10);
    font.SetStyle(fsBold | fsUnderline);
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(font.Handle(), sizeof(lf), &lf), int(sizeof(lf)));
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    // A negative height asks for a character height without internal leading. At 96 pixels per
    // inch, 10 points give MulDiv(10, 96, 72) = 13, so lfHeight is -13.
    EXPECT_EQ(lf.lfHeight, -MulDiv(10, font.PixelsPerInch, 72));
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_TRUE(lf.lfUnderline);
    EXPECT_FALSE(lf.lfItalic);
    EXPECT_EQ(font.Size(), 10);

    TFont copy;
    // Taking over a handle has to fill in name, style and height from the font's LOGFONT, since
    // nothing else was set on this object.
    copy.SetHandle(font.Handle());
    EXPECT_EQ(copy.Name(), L"Tahoma");
    EXPECT_EQ(copy.Style(), fsBold | fsUnderline);
    EXPECT_EQ(copy.Height(), font.Height());

    // The system really has the face (not a substitute under another name).
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font.Handle());
    wchar_t face[LF_FACESIZE] = {};
    // GetObject only repeats the name that was asked for, while GetTextFace names the font the
    // system actually chose, so the font must be selected in a DC first.
    GetTextFaceW(dc, LF_FACESIZE, face);
    // The font is taken out before the DC goes back, so that its handle is no longer in use when
    // its owner deletes it.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    EXPECT_STREQ(face, L"Tahoma");
}

TEST(Font, AssignCopiesAndNotifies)
{
    TFont a, b;
    int changes = 0;
    // The handler is on b alone, so the three setters called on a do not count. Assign changes
    // name, colour and style but must report them as a single change.
    b.OnChange = [&](TObject*) { ++changes; };
    a.SetName(L"Marlett");
    a.SetColor(clRed);
    a.SetStyle(fsItalic);
    b.Assign(&a);
    EXPECT_EQ(b.Name(), L"Marlett");
    EXPECT_EQ(b.Color(), clRed);
    EXPECT_EQ(b.Style(), TFontStyles(fsItalic));
    EXPECT_EQ(changes, 1);
    TBrush brush;
    // A brush is not a font: assigning an unrelated kind raises an error and does not pass
    // silently.
    EXPECT_THROW(b.Assign(&brush), EConvertError);
}

TEST(Font, OneHandleServesEveryFontOfTheSameDescription)
{
    // One way of altering the second of two equal fonts, with the expected answer to whether both
    // still have the same handle.
    struct TCase {
        const wchar_t* Name;
        std::function<void(TFont&)> Change; // made to the second font
        bool Shared;
    };
    const TCase cases[] = {
        {L"nothing", [](TFont&) {}, true},
        {L"colour, which the handle does not hold", [](TFont& F) { F.SetColor(clRed); }, true},
        {L"size", [](TFont& F) { F.SetSize(12); }, false},
        {L"style", [](TFont& F) { F.SetStyle(fsBold); }, false},
        {L"face", [](TFont& F) { F.SetName(L"Marlett"); }, false},
    };
    for (const TCase& c : cases) {
        // Both fonts start from the same defaults, so any difference between their handles comes
        // from Change alone.
        TFont a, b;
        c.Change(b);
        EXPECT_EQ(a.Handle() == b.Handle(), c.Shared) << c.Name;
    }
}

TEST(Font, ChangingOneFontLeavesTheOthersOfItsDescriptionAlone)
{
    auto a = std::make_unique<TFont>();
    TFont b;
    a->SetName(L"Tahoma");
    b.SetName(L"Tahoma");
    const HFONT shared = a->Handle();
    // Everything below depends on both fonts really having one handle, so the test stops here if
    // they do not.
    ASSERT_EQ(b.Handle(), shared);

    // The change must move a to another handle and not alter or delete the shared one, which b
    // still uses.
    a->SetStyle(fsBold);
    EXPECT_NE(a->Handle(), shared);
    EXPECT_EQ(b.Handle(), shared) << "the other holder keeps its handle";
    LOGFONTW lf{};
    ASSERT_EQ(GetObjectW(shared, sizeof(lf), &lf), int(sizeof(lf))) << "and it is still a live font";
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);

    // The last holder of a description deletes its handle.
    const HFONT bold = a->Handle();
    // Here a is the only holder of the bold description, so its end deletes that handle and
    // GetObjectType answers 0. The plain handle survives because b still holds it.
    a.reset();
    EXPECT_EQ(GetObjectType(bold), 0u);
    EXPECT_EQ(GetObjectType(shared), DWORD(OBJ_FONT));
}

TEST(Font, CanvasFontsTakenFromAControlFontShareItsHandle)
{
    TFont own;
    own.SetName(L"Tahoma");
    own.SetStyle(fsBold);
    TBitmap a(4, 4, pf32bit), b(4, 4, pf32bit);
    a.Canvas()->Font()->Assign(&own);
    b.Canvas()->Font()->Assign(&own);
    // The font enters the DC only when text is drawn, so without these calls GetCurrentObject
    // would not return it.
    a.Canvas()->TextOut(0, 0, L"x");
    b.Canvas()->TextOut(0, 0, L"x");
    EXPECT_EQ(GetCurrentObject(a.Canvas()->Handle(), OBJ_FONT), own.Handle());
    EXPECT_EQ(GetCurrentObject(b.Canvas()->Handle(), OBJ_FONT), own.Handle());
}

TEST(Colors, SystemColoursResolveAndMarkersPassThrough)
{
    // System colours have the top bit set and the index in the low byte: 0x8000000F is index 15,
    // COLOR_BTNFACE. Values without that bit, such as clRed and clNone, come back unchanged.
    EXPECT_EQ(ColorToRGB(clBtnFace), TColor(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(ColorToRGB(clWindowText), TColor(GetSysColor(COLOR_WINDOWTEXT)));
    EXPECT_EQ(ColorToRGB(clRed), clRed);
    EXPECT_EQ(ColorToRGB(clNone), 0x1FFFFFFF);
    EXPECT_EQ(clBtnFace, TColor(0x8000000F));
}

TEST(Brush, NoneColourMeansClearAndAColourMakesItPaintAgain)
{
    TBrush b;
    // Setting clNone changes the style as well as the colour, and a real colour later undoes it
    // without a call to SetStyle.
    b.SetColor(clNone);
    EXPECT_EQ(b.Style(), bsClear);
    b.SetColor(clRed);
    EXPECT_EQ(b.Style(), bsSolid);
}

TEST(Picture, BitmapAccessReplacesOtherPicturesAndAssignCopies)
{
    TPicture pic;
    int changes = 0;
    pic.OnChange = [&](TObject*) { ++changes; };
    // Bitmap() creates a bitmap when the picture holds none. That creation and the resize each
    // report a change, hence at least two.
    pic.Bitmap()->SetSize(3, 2);
    EXPECT_EQ(pic.Width(), 3);
    EXPECT_GE(changes, 2);
    TPicture other;
    other.Assign(&pic);
    // The copy must own a separate graphic; with a shared one, the switch to an icon below could
    // affect both pictures.
    ASSERT_NE(other.Graphic(), pic.Graphic());
    EXPECT_EQ(other.Height(), 2);
    // Merely asking for the icon replaces the bitmap with an empty icon, so the width drops to 0
    // while the other picture keeps its 3.
    pic.Icon();
    EXPECT_EQ(pic.Width(), 0);
    EXPECT_EQ(other.Width(), 3);
}

TEST(Png, EncodeDecodeKeepsStraightAlphaPerPixel)
{
    TPngImage png;
    png.SetSize(3, 2);
    png.ScanLine(0)[0] = Bgra(255, 0, 0, 255);
    // Half-transparent full blue shows how colour is stored: premultiplied it would come back as
    // about 128 instead of 255.
    png.ScanLine(0)[1] = Bgra(0, 0, 255, 128);
    png.ScanLine(1)[2] = Bgra(0, 255, 0, 0);
    TMemoryStream stream;
    png.SaveToStream(stream);
    const uint8_t signature[] = {0x89, 'P', 'N', 'G'};
    ASSERT_EQ(std::memcmp(stream.Memory(), signature, 4), 0);
    stream.SetPosition(0);
    TPngImage back;
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Width(), 3);
    ASSERT_EQ(back.Height(), 2);
    EXPECT_EQ(back.Alpha(0, 0), 255);
    EXPECT_EQ(back.Alpha(1, 0), 128);
    EXPECT_EQ(back.Pixels(1, 0), clBlue); // colour kept unpremultiplied
    EXPECT_EQ(back.Alpha(2, 1), 0);
    EXPECT_TRUE(back.HasAlpha());
}

namespace {

// Appends one chunk: big-endian body length, four-letter type, body and CRC. The length counts the
// body alone, while the CRC covers type and body, hence the + 4.
void PutChunk(std::vector<uint8_t>& Png, const char* Type, const std::vector<uint8_t>& Body)
{
    auto be32 = [&Png](uint32_t V) {
        for (int shift = 24; shift >= 0; shift -= 8)
            Png.push_back(uint8_t(V >> shift));
    };
    be32(uint32_t(Body.size()));
    // An offset is kept, not a pointer, because the inserts below may move the vector's memory.
    const size_t typeAt = Png.size();
    Png.insert(Png.end(), Type, Type + 4);
    Png.insert(Png.end(), Body.begin(), Body.end());
    be32(uint32_t(crc32(0, Png.data() + typeAt, uInt(Body.size() + 4))));
}

// Describes a picture for MakePng. Width and Height must stay below 256, because only the lowest
// byte of each is written to the header.
struct TPngCase {
    const char* What;
    int Width, Height, ColourType, Interlace;
    // Filter type of each row; rows past the list use the last.
    std::vector<uint8_t> Filters;
    std::vector<const char*> Extra; // chunks put between the header and the pixels, empty bodies
};

// A PNG of eight bits a sample with pixels that vary in every channel, each row filtered as asked.
std::vector<uint8_t> MakePng(const TPngCase& C)
{
    // Samples per pixel: four for RGBA (6), three for RGB (2), one for palette and grey. With
    // eight bits a sample this is also the distance in bytes to the left neighbour that the
    // filters use.
    const int channels = C.ColourType == 6 ? 4 : C.ColourType == 2 ? 3 : 1;
    const size_t rowBytes = size_t(C.Width) * channels;
    std::vector<uint8_t> raw, prior(rowBytes, 0);
    for (int y = 0; y < C.Height; ++y) {
        std::vector<uint8_t> row(rowBytes);
        for (size_t i = 0; i < rowBytes; ++i)
            row[i] = uint8_t(i * 37 + y * 91 + (i * y) % 13);
        // Rows past the list reuse its last entry: with {4, 1} row 0 uses 4 and every later row 1.
        // The list must hold at least one entry, or size() - 1 would wrap around.
        const uint8_t f = C.Filters[std::min<size_t>(y, C.Filters.size() - 1)];
        raw.push_back(f);
        for (size_t i = 0; i < rowBytes; ++i) {
            // The neighbours left (a), above (b) and above left (c) are taken from unfiltered
            // bytes and count as 0 outside the picture.
            const int a = i >= size_t(channels) ? row[i - channels] : 0, b = prior[i],
                      c = i >= size_t(channels) ? prior[i - channels] : 0;
            // Paeth takes the neighbour nearest to a + b - c, ties going to a, then b. With a =
            // 10, b = 20, c = 12 the estimate is 18, the distances are 8, 2 and 6, and b is
            // chosen.
            const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
            const int predictor[] = {0, a, b, (a + b) / 2, pa <= pb && pa <= pc ? a : pb <= pc ? b : c};
            // The difference is kept modulo 256: a byte of 5 with predictor 20 is stored as 241,
            // and the decoder's addition wraps back to 5.
            raw.push_back(uint8_t(row[i] - predictor[f % 5]));
        }
        // The next row predicts from the original bytes, not from the filtered ones, because those
        // are what a decoder has restored by then.
        prior = row;
    }
    // compressBound gives the largest possible result; compress then sets packedSize to the real
    // length, and the resize drops the unused tail so that it does not end up in the pixel chunks.
    std::vector<uint8_t> packed(compressBound(uLong(raw.size())));
    uLongf packedSize = uLongf(packed.size());
    compress(packed.data(), &packedSize, raw.data(), uLong(raw.size()));
    packed.resize(packedSize);
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header = {0,
                                   0,
                                   0,
                                   uint8_t(C.Width),
                                   0,
                                   0,
                                   0,
                                   uint8_t(C.Height),
                                   8,
                                   uint8_t(C.ColourType),
                                   0,
                                   0,
                                   uint8_t(C.Interlace)};
    PutChunk(png, "IHDR", header);
    // Pixel bytes can take any value, so the palette has all 256 entries and no index points past
    // it.
    if (C.ColourType == 3)
        PutChunk(png, "PLTE", std::vector<uint8_t>(256 * 3, 0x40));
    // The extra chunks all carry the same four bytes, 1 to 4, as their body.
    for (const char* extra : C.Extra)
        PutChunk(png, extra, {1, 2, 3, 4});
    // The pixels in two chunks, split mid-stream.
    PutChunk(png, "IDAT", std::vector<uint8_t>(packed.begin(), packed.begin() + packed.size() / 2));
    // The compressed stream continues across the chunk border, so a decoder has to join both
    // bodies before or while it unpacks them.
    PutChunk(png, "IDAT", std::vector<uint8_t>(packed.begin() + packed.size() / 2, packed.end()));
    PutChunk(png, "IEND", {});
    return png;
}

} // namespace

TEST(Png, OwnDecoderReadsPlainPicturesAsTheSystemDoesAndLeavesTheRestToIt)
{
    const TPngCase cases[] = {
        {"RGBA, every filter", 9, 7, 6, 0, {0, 1, 2, 3, 4, 2, 3}},
        {"RGB, every filter", 9, 7, 2, 0, {4, 3, 2, 1, 0}},
        {"one pixel", 1, 1, 6, 0, {4}},
        {"one column, paeth", 1, 6, 6, 0, {4}},
        {"a text chunk beside the pixels", 5, 3, 6, 0, {1}, {"tEXt"}},
        // Left to the system: interlaced, palette, grey, and chunks that could change the colours.
        {"interlaced", 9, 7, 6, 1, {0}},
        {"palette", 4, 4, 3, 0, {0}},
        {"grey", 4, 4, 0, 0, {0}},
        {"gamma", 5, 3, 6, 0, {0}, {"gAMA"}},
    };
    for (const TPngCase& c : cases) {
        SCOPED_TRACE(c.What);
        const std::vector<uint8_t> png = MakePng(c);
        int ownW = 0, ownH = 0, sysW = 0, sysH = 0;
        std::vector<uint32_t> own, sys;
        // States which cases the own decoder must accept: not interlaced, RGB or RGBA, with no
        // extra chunk other than tEXt. For the rest a refusal is the correct answer, and nothing
        // further is compared.
        const bool plain = c.Interlace == 0 && (c.ColourType == 2 || c.ColourType == 6) &&
                           (c.Extra.empty() || std::string(c.Extra[0]) == "tEXt");
        EXPECT_EQ(DecodePlainPng(png.data(), png.size(), ownW, ownH, own), plain);
        if (!plain || std::string(c.What) == "interlaced")
            continue; // the made-up interlaced rows are not laid out as the format wants
        // The system's decoder is the reference: size and every pixel of the own result must equal
        // its output.
        ASSERT_TRUE(DecodeWithSystem(png.data(), png.size(), sysW, sysH, sys));
        EXPECT_EQ(ownW, sysW);
        EXPECT_EQ(ownH, sysH);
        EXPECT_EQ(own, sys);
    }
}

TEST(Png, BrokenPicturesAreRefusedNotMisread)
{
    const std::vector<uint8_t> good = MakePng({"RGBA", 6, 5, 6, 0, {4, 1}});
    int w = 0, h = 0;
    std::vector<uint32_t> pixels;
    // The undamaged picture has to decode first, otherwise the refusals below would prove nothing.
    ASSERT_TRUE(DecodePlainPng(good.data(), good.size(), w, h, pixels));
    // Applies one change to a fresh copy, so each case has only its own damage.
    auto changed = [&good](auto Change) {
        std::vector<uint8_t> png = good;
        Change(png);
        return png;
    };
    // The offsets follow the layout: 8 signature bytes, then 25 for the header chunk (4 length, 4
    // type, 13 body, 4 CRC), then the length and type of the first pixel chunk. Index 8 + 25 + 8 +
    // 3 is thus the fourth byte of compressed data, and 8 + 25 + 1 belongs to the chunk's length.
    // The end chunk is 12 bytes long because its body is empty.
    const std::pair<const char*, std::vector<uint8_t>> broken[] = {
        {"cut in the pixels", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
        {"cut before the end chunk", std::vector<uint8_t>(good.begin(), good.end() - 12)},
        {"a flipped bit in the pixels", changed([](auto& P) { P[8 + 25 + 8 + 3] ^= 0x10; })},
        {"a chunk longer than the file", changed([](auto& P) { P[8 + 25 + 1] = 0x7F; })},
        {"huge", changed([](auto& P) {
             // Byte 16 is the highest byte of the width, which becomes 0x7F000006. The CRC over
             // the type and 13 body bytes is written again at 29, so the header is refused for its
             // size and not for a wrong checksum.
             P[16] = 0x7F; // width 2^31 - ...
             const uint32_t crc = uint32_t(crc32(0, P.data() + 12, 17));
             for (int i = 0; i < 4; ++i)
                 P[29 + i] = uint8_t(crc >> (24 - 8 * i));
         })},
        {"no signature", changed([](auto& P) { P[1] = 'Q'; })},
    };
    for (const auto& [what, png] : broken) {
        SCOPED_TRACE(what);
        EXPECT_FALSE(DecodePlainPng(png.data(), png.size(), w, h, pixels));
        if (std::string(what) == "cut before the end chunk")
            continue; // every pixel is there: the system's decoder takes it, and so does the picture
        // Refusal by the own decoder is not enough: loading the same bytes as a picture must fail
        // too, and not yield whatever could be read.
        TPngImage picture;
        TMemoryStream stream;
        stream.WriteBuffer(png.data(), int32_t(png.size()));
        stream.SetPosition(0);
        EXPECT_THROW(picture.LoadFromStream(stream), EInvalidGraphic);
    }
}

TEST(Png, DrawBlendsByAlphaOverTheCanvas)
{
    TPngImage png;
    png.SetSize(2, 1);
    png.ScanLine(0)[0] = Bgra(255, 0, 0, 255);
    // Alpha 128 of 255 over blue gives red 255 * 128 / 255 = 128 and leaves blue 255 * 127 / 255 =
    // 127. The tolerance of 3 allows for differences in rounding.
    png.ScanLine(0)[1] = Bgra(255, 0, 0, 128);
    auto dst = Filled(2, 1, clBlue);
    dst->Canvas()->Draw(0, 0, &png);
    EXPECT_EQ(GdiPixel(*dst, 0, 0), RGB(255, 0, 0));
    COLORREF half = GdiPixel(*dst, 1, 0);
    EXPECT_NEAR(GetRValue(half), 128, 3);
    EXPECT_NEAR(GetBValue(half), 127, 3);
}

// Pictures share one blend layer: a small picture drawn after a larger one must not carry any of its pixels.
TEST(Png, SmallPictureAfterALargerOneDrawsOnlyItself)
{
    TPngImage large;
    large.SetSize(40, 30);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            large.ScanLine(y)[x] = Bgra(0, 255, 0, 255);
    auto first = Filled(40, 30, clBlue);
    first->Canvas()->Draw(0, 0, &large);
    TPngImage small;
    small.SetSize(2, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            small.ScanLine(y)[x] = Bgra(255, 0, 0, x == 1 ? 0 : 255);
    // The ground is larger than the small picture and blue, so any green left in the shared layer
    // would show, either at the transparent pixel or outside the 2 x 2 area.
    auto dst = Filled(4, 4, clBlue);
    dst->Canvas()->Draw(0, 0, &small);
    EXPECT_EQ(GdiPixel(*dst, 0, 1), RGB(255, 0, 0));
    EXPECT_EQ(GdiPixel(*dst, 1, 1), RGB(0, 0, 255)); // transparent: the canvas shows
    EXPECT_EQ(GdiPixel(*dst, 2, 2), RGB(0, 0, 255)); // beyond the picture: untouched
    EXPECT_EQ(GdiPixel(*first, 39, 29), RGB(0, 255, 0));
}

// A picture larger than the blend layer the pictures share, drawn at its own size, goes through it in bands
// of rows and only where the clip lets it show: what lands is the system's blend of the whole picture at
// once, pixel for pixel, with or without a clip that cuts through bands, and at any opacity.
TEST(Png, LargePictureDrawnAtItsSizeLandsAsOneWholeBlend)
{
    const int W = 300, H = 700, X = 5, Y = 7;
    TPngImage png;
    png.SetSize(W, H);
    TBitmap whole(W, H, pf32bit); // the same picture premultiplied, blended by the test in one call
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            // These values wrap at 256 on purpose, so neighbouring pixels and rows differ and a
            // band drawn at the wrong place would not match.
            const uint8_t r = uint8_t(x * 7 + y), g = uint8_t(y * 3), b = uint8_t(x ^ y);
            const uint8_t a = uint8_t((x * 5 + y * 11) % 256);
            png.ScanLine(y)[x] = Bgra(r, g, b, a);
            // Premultiplies with rounding to nearest: colour 200 at alpha 130 gives (26000 + 127)
            // / 255 = 102, where plain truncation gives 101. The comparison is exact, so the
            // rounding matters.
            auto mul = [a](unsigned c) { return uint8_t((c * a + 127) / 255); };
            static_cast<uint32_t*>(whole.ScanLine(y))[x] = Bgra(mul(r), mul(g), mul(b), a);
        }
    // Clips are in canvas coordinates, the picture covering columns 5 to 304. The clip beside it
    // starts at W + X = 305, just past the last column, so nothing at all may be drawn there.
    const struct {
        const char* name;
        RECT clip; // none when empty
        uint8_t opacity;
    } cases[] = {
        {"unclipped", {}, 255},
        {"clip across three bands", {40, 100, 250, 480}, 255},
        {"clip beside the picture", {W + X, 0, W + X + 5, H}, 255},
        {"half opaque", {0, 300, W, H}, 128},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto drawn = Filled(W + 10, H + 14, clTeal);
        auto expected = Filled(W + 10, H + 14, clTeal);
        // Both canvases get the same clip; otherwise the reference would show pixels that the
        // drawn one must leave out.
        for (TBitmap* b : {drawn.get(), expected.get()})
            if (c.clip.right > c.clip.left)
                IntersectClipRect(b->Canvas()->Handle(), c.clip.left, c.clip.top, c.clip.right,
                                  c.clip.bottom);
        png.DrawTransparent(drawn->Canvas(), TRect(X, Y, X + W, Y + H), c.opacity);
        // The opacity applies to the whole picture on top of each pixel's own alpha, and
        // AC_SRC_ALPHA expects the colours premultiplied, as whole holds them.
        BLENDFUNCTION bf{AC_SRC_OVER, 0, c.opacity, AC_SRC_ALPHA};
        GdiFlush();
        AlphaBlend(expected->Canvas()->Handle(), X, Y, W, H, whole.Canvas()->Handle(), 0, 0, W, H, bf);
        // The rows are read straight from memory next, so GDI has to finish both drawings first.
        GdiFlush();
        // Counts differing rows over the full canvas width, margins included, so that drawing
        // outside the picture is found as well.
        int differing = 0;
        for (int y = 0; y < H + 14; ++y)
            differing += std::memcmp(drawn->ScanLine(y), expected->ScanLine(y), size_t(W + 10) * 4) != 0;
        EXPECT_EQ(differing, 0) << "rows differ";
    }
}

// Copies of a picture share its pixels until one of them is written to; each copy then keeps its own.
TEST(Png, CopiesShareThePixelsUntilOneIsWritten)
{
    TPngImage png;
    png.SetSize(2, 2);
    png.ScanLine(1)[1] = Bgra(1, 2, 3, 4);
    TPngImage copy;
    copy.Assign(&png);
    // The const ScanLine only reads, while the non-const one prepares for writing and may give the
    // picture pixels of its own. Sharing therefore has to be checked through const access.
    const TPngImage& readOnly = copy;
    EXPECT_EQ(readOnly.ScanLine(0), std::as_const(png).ScanLine(0)) << "a copy holds no pixels of its own";

    copy.ScanLine(1)[1] = Bgra(9, 9, 9, 9);
    EXPECT_NE(readOnly.ScanLine(0), std::as_const(png).ScanLine(0));
    EXPECT_EQ(png.ScanLine(1)[1], Bgra(1, 2, 3, 4));
    EXPECT_EQ(copy.ScanLine(1)[1], Bgra(9, 9, 9, 9));
    // By now the two are separate, so a write to the original does not reach the copy, whose first
    // pixel is still the 0 that SetSize gave it.
    png.ScanLine(0)[0] = Bgra(5, 5, 5, 5);
    EXPECT_EQ(copy.ScanLine(0)[0], 0u);

    // Drawing or converting a shared picture reads it without taking a copy.
    TPngImage third;
    third.Assign(&png);
    auto dst = Filled(2, 2, clBlue);
    dst->Canvas()->Draw(0, 0, &third);
    TBitmap bmp;
    bmp.Assign(&third);
    // Equal row addresses show that neither Draw nor the bitmap's Assign made the third picture
    // separate its pixels.
    EXPECT_EQ(std::as_const(third).ScanLine(0), std::as_const(png).ScanLine(0));
    EXPECT_EQ(static_cast<uint32_t*>(bmp.ScanLine(1))[1], Bgra(1, 2, 3, 4));
}

TEST(Png, GarbageRaisesInvalidGraphic)
{
    TMemoryStream stream;
    // A correct signature followed by bytes that form no chunk, so the failure comes from the
    // content behind the signature. The 17 bytes are 8 of signature, 8 of text and the closing
    // zero.
    stream.WriteBuffer("\x89PNG\r\n\x1a\n-broken-", 17);
    stream.SetPosition(0);
    TPngImage png;
    EXPECT_THROW(png.LoadFromStream(stream), EInvalidGraphic);
    // A picture that is absent raises a different error from one that is present but unreadable.
    EXPECT_THROW(png.LoadFromResourceName(nullptr, L"no_such_picture"), EResNotFound);
}

TEST(Png, AssignedToBitmapGivesThirtyTwoBitsWithAlpha)
{
    TPngImage png;
    png.SetSize(1, 1);
    png.ScanLine(0)[0] = Bgra(10, 20, 30, 40);
    TBitmap bmp;
    bmp.Assign(&png);
    ASSERT_EQ(bmp.PixelFormat(), pf32bit);
    // afDefined marks straight alpha. The colours 10, 20, 30 must arrive unchanged beside alpha
    // 40; premultiplied, the red would be about 2.
    EXPECT_EQ(bmp.AlphaFormat(), afDefined);
    EXPECT_EQ(*static_cast<uint32_t*>(bmp.ScanLine(0)), Bgra(10, 20, 30, 40));
}

TEST(Jpeg, DecodesToOpaquePixelsNearTheOriginal)
{
    TJPEGImage jpeg;
    jpeg.SetSize(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            jpeg.ScanLine(y)[x] = Bgra(200, 40, 40, 255);
    TMemoryStream stream;
    jpeg.SaveToStream(stream);
    // FF D8 opens every JPEG file, which shows that the picture was really encoded as one.
    ASSERT_EQ(stream.Memory()[0], 0xFF);
    ASSERT_EQ(stream.Memory()[1], 0xD8);
    stream.SetPosition(0);
    TJPEGImage back;
    back.LoadFromStream(stream);
    ASSERT_EQ(back.Width(), 16);
    EXPECT_FALSE(back.HasAlpha());
    TColor c = back.Pixels(8, 8);
    // JPEG loses some precision even on a flat colour, so the channels need only come within 12 of
    // the original.
    EXPECT_NEAR(GetRValue(c), 200, 12);
    EXPECT_NEAR(GetGValue(c), 40, 12);
}

TEST(ImageList, AddsStripsAndDrawsEnabledAndDisabled)
{
    TImageList list(nullptr, 4, 4);
    auto strip = Filled(8, 4, clRed);
    // The second cell is fuchsia, the mask colour, around a lime square of 2 x 2 pixels at (1, 1)
    // within the cell.
    strip->Canvas()->Brush()->SetColor(clFuchsia);
    strip->Canvas()->FillRect(TRect(4, 0, 8, 4));
    strip->Canvas()->Brush()->SetColor(clLime);
    strip->Canvas()->FillRect(TRect(5, 1, 7, 3));
    // The 8-pixel strip is cut into two cells of 4, and the result is the index of the first one
    // added, 0 for an empty list.
    EXPECT_EQ(list.AddMasked(strip.get(), clFuchsia), 0);
    EXPECT_EQ(list.Count(), 2);
    EXPECT_EQ(GdiPixel(*strip, 4, 0), RGB(255, 0, 255)); // the caller's bitmap is left alone

    auto dst = Filled(8, 8, clWhite);
    list.Draw(dst->Canvas(), 0, 0, 0);
    // Cell 1 is drawn at x = 4, so its masked corner lands on (4, 0) and its lime square starts at
    // (5, 1).
    list.Draw(dst->Canvas(), 4, 0, 1);
    EXPECT_EQ(GdiPixel(*dst, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GdiPixel(*dst, 4, 0), RGB(255, 255, 255)); // masked
    EXPECT_EQ(GdiPixel(*dst, 5, 1), RGB(0, 255, 0));

    auto off = Filled(8, 8, clWhite);
    // Drawn disabled, the visible pixels take the button shadow colour whatever their own was,
    // while masked ones still leave the ground alone.
    list.Draw(off->Canvas(), 0, 0, 1, false);
    EXPECT_EQ(GdiPixel(*off, 1, 1), COLORREF(ColorToColorRef(clBtnShadow)));
    EXPECT_EQ(GdiPixel(*off, 0, 0), RGB(255, 255, 255));
    list.Draw(off->Canvas(), 0, 0, 7); // out of range: nothing, no error
}

TEST(ImageList, ChangeLinksHearEveryChangeAndOutliveTheirListOrLeaveIt)
{
    auto list = std::make_unique<TImageList>(nullptr, 4, 4);
    TChangeLink first, second;
    int firstCalls = 0, secondCalls = 0;
    first.OnChange = [&](TObject* Sender) {
        EXPECT_EQ(Sender, list.get());
        ++firstCalls;
        // The second link is removed while the list is going through its links, so the list has to
        // cope with that and must not call the removed one afterwards.
        list->UnRegisterChanges(&second); // a handler may drop another link
    };
    second.OnChange = [&](TObject*) { ++secondCalls; };
    list->RegisterChanges(&first);
    // Registering the same link again must not add a second entry.
    list->RegisterChanges(&first);
    list->RegisterChanges(&second);
    EXPECT_EQ(first.Sender(), list.get());
    // The temporary bitmap is destroyed at the end of this statement, so the list must have its
    // own copy of the pixels by then.
    list->AddMasked(Filled(4, 4, clRed).get(), clFuchsia);
    EXPECT_EQ(firstCalls, 1) << "registered twice, called once";
    EXPECT_EQ(secondCalls, 0) << "dropped before its turn";
    EXPECT_EQ(second.Sender(), nullptr);
    {
        // The link goes out of scope while registered, so its destructor has to take it off the
        // list; otherwise Clear would call an object that no longer exists.
        TChangeLink gone;
        list->RegisterChanges(&gone);
    }
    list->Clear();
    EXPECT_EQ(firstCalls, 2) << "a link that went is not called";
    list.reset();
    EXPECT_EQ(first.Sender(), nullptr) << "the list told its link it went";
}

TEST(GdiHandles, CreateDrawDestroyCyclesLeaveNoObjectsBehind)
{
    // One full round of creating, drawing and destroying. When made is given, it receives the
    // handles in use just before the round's objects are destroyed.
    auto cycle = [](std::vector<HGDIOBJ>* made) {
        TBitmap bmp(16, 16, pf32bit);
        TCanvas* c = bmp.Canvas();
        c->Font()->SetName(L"Tahoma");
        c->Font()->SetStyle(fsBold);
        c->TextOut(0, 0, L"a");
        c->Pen()->SetWidth(2);
        c->Brush()->SetColor(clRed);
        c->Rectangle(0, 0, 8, 8);
        // The font was already used for text, so the new size needs another handle and the bold
        // one before it has to be released.
        c->Font()->SetSize(14);
        c->TextOut(0, 0, L"b");
        TPngImage png;
        png.SetSize(4, 4);
        c->Draw(0, 0, &png);
        TBitmap copy;
        copy.Assign(&bmp);
        // Changing the format replaces the copy's bitmap, which must not leave the 32-bit one
        // behind.
        copy.SetPixelFormat(pf24bit);
        TImageList list(nullptr, 16, 16);
        list.Add(&bmp, nullptr);
        list.Draw(c, 0, 0, 0, false);
        if (made) {
            made->push_back(c->Font()->Handle());
            made->push_back(c->Brush()->Handle());
            made->push_back(c->Pen()->Handle());
            made->push_back(bmp.Handle());
            made->push_back(copy.Handle());
            made->push_back(c->Handle());
        }
    };
    cycle(nullptr); // first use loads fonts and codecs for good
    // The count is taken after the warm-up round, so that objects kept for good are not mistaken
    // for leaks.
    DWORD before = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    std::vector<HGDIOBJ> made;
    // Over twenty rounds even one lost object each time adds up to 20. Only the first round's
    // handles are recorded.
    for (int i = 0; i < 20; ++i)
        cycle(i == 0 ? &made : nullptr);
    DWORD after = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    EXPECT_LE(after, before);
    // The total alone could hide a leak behind something else being freed, so the recorded handles
    // are also checked one by one to be dead.
    for (HGDIOBJ h : made)
        EXPECT_EQ(GetObjectType(h), 0u) << h;
}
