/*
 * Checks a styled label's layout, colours and state, mostly by painting it into an off-screen
 * bitmap and looking at the pixels. A test builds a hidden host, adds labels of known size and
 * colours to it, changes properties, then either reads them back or renders the label and takes
 * the bounding box of one exact colour. Text sizes are measured with the label's own font, so
 * expectations hold whatever font is in use. Blink list and system locale are shared by the whole
 * process, so tests that touch them must allow for state left by others or put it back.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "framework/StdCtrls.h"
#include "framework/tests/HiddenHost.h"
#include "styled_controls/RzLabel.h"
#include "styled_controls/tests/PixelProbe.h"

namespace {

// The labels have no owner, only the host window as parent, and go away with the host unless a
// test deletes one earlier. The host is yellow, so its background cannot be taken for a label's
// white or black.
struct THost : THiddenHost {
    THost() : THiddenHost(clYellow) {}
    // A label in black on white with a fixed size.
    TRzLabel* Add(const String& Caption, int Width = 100, int Height = 20)
    {
        auto* l = new TRzLabel(nullptr);
        l->SetParent(&Host);
        // Auto size goes off before the bounds are set, so the later caption and font changes
        // cannot alter the requested size.
        l->SetAutoSize(false);
        l->SetBounds(0, 0, Width, Height);
        l->SetColor(clWhite);
        l->Font()->SetColor(clBlack);
        l->SetCaption(Caption);
        return l;
    }
};

std::unique_ptr<TBitmap> Render(TRzLabel& L)
{
    // The bitmap starts in a colour no test searches for, so a pixel the label leaves unpainted is
    // never counted as text, border or background.
    auto bmp = SolidBitmap(L.Width(), L.Height(), clFuchsia);
    // WM_PAINT carries the bitmap's device context in its first parameter, so the label draws
    // there and not on the screen.
    L.Perform(WM_PAINT, WPARAM(bmp->Canvas()->Handle()));
    return bmp;
}

// Edges are inclusive: a single match at (3, 4) gives Left = Right = 3 and Top = Bottom = 4. The
// starting values make the first match win each min and max, and Right stays -1 when nothing
// matched, which is what Empty tests.
struct TBox {
    int Left = INT_MAX, Top = INT_MAX, Right = -1, Bottom = -1;
    bool Empty() const { return Right < 0; }
};

// Only exact matches count, so blended pixels at the edge of smoothed glyphs would not widen the
// box.
TBox BoxOf(TBitmap& Bmp, TColor Color)
{
    TBox b;
    for (int y = 0; y < Bmp.Height(); ++y)
        for (int x = 0; x < Bmp.Width(); ++x)
            if (PixelAt(Bmp, x, y) == Color) {
                b.Left = std::min(b.Left, x);
                b.Top = std::min(b.Top, y);
                b.Right = std::max(b.Right, x);
                b.Bottom = std::max(b.Bottom, y);
            }
    return b;
}

int TextHeightOf(TFont* Font, const String& S)
{
    // The one-pixel bitmap is there only to supply a canvas to measure on; nothing is drawn on it.
    TBitmap probe(1, 1, pf32bit);
    probe.Canvas()->Font()->Assign(Font);
    return probe.Canvas()->TextHeight(S);
}

// The width a line is inked at.
int TextWidthOf(TFont* Font, const String& S)
{
    TBitmap probe(1, 1, pf32bit);
    probe.Canvas()->Font()->Assign(Font);
    probe.Canvas()->TextExtent(S); // selects the font into the DC
    return TextLineWidth(probe.Canvas()->Handle(), S, 0);
}

} // namespace

TEST(RzLabel, FlatAtAngleZeroCentresTheTextCellVertically)
{
    THost host;
    TRzLabel* top = host.Add(L"Hello", 100, 41);
    TRzLabel* flat = host.Add(L"Hello", 100, 41);
    flat->SetRotation(roFlat);
    TBox t = BoxOf(*Render(*top), clBlack), f = BoxOf(*Render(*flat), clBlack);
    ASSERT_FALSE(t.Empty());
    int th = TextHeightOf(flat->Font(), L"Pp");
    // The unrotated label has its text cell at the top, so t.Top is just the gap above the ink
    // within the cell and cancels out. With a text height of 13 the expected difference is 20 - 6
    // = 14; both halves are rounded down separately.
    EXPECT_EQ(f.Top - t.Top, 41 / 2 - th / 2) << "the cell's top lies at half the height less half the text";
    EXPECT_EQ(f.Left, t.Left) << "left aligned at the left margin";
}

TEST(RzLabel, AngleIsKeptWithinAFullTurnAndTurnsFlatRotationOn)
{
    THost host;
    TRzLabel* l = host.Add(L"x");
    // Whole turns are added or removed until the angle lies in 0 to 359: -30 + 360 = 330, 725 -
    // 720 = 5 and -400 + 720 = 320.
    l->SetAngle(-30);
    EXPECT_EQ(l->Angle(), 330);
    EXPECT_EQ(l->Rotation(), roFlat);
    l->SetAngle(725);
    EXPECT_EQ(l->Angle(), 5);
    l->SetAngle(-400);
    EXPECT_EQ(l->Angle(), 320);

    // An angle set on a curved label leaves it curved; the switch to flat happened above because
    // the label had no rotation yet. Going from curve to flat then resets both angle and centre
    // point.
    l->SetRotation(roCurve);
    l->SetAngle(45);
    EXPECT_EQ(l->Rotation(), roCurve);
    l->SetCenterPoint(cpLowerLeft);
    l->SetRotation(roFlat);
    EXPECT_EQ(l->Angle(), 0);
    EXPECT_EQ(l->CenterPoint(), cpCenter);
}

TEST(RzLabel, RotatingANonTrueTypeFontSwitchesToVerdana)
{
    THost host;
    TRzLabel* l = host.Add(L"x");
    l->Font()->SetName(L"MS Sans Serif");
    // The test depends on a font that is not TrueType, so it stops here if the system supplies one
    // under that name.
    ASSERT_FALSE(IsTrueTypeFont(l->Font())) << "the bitmap font is installed";
    l->SetAngle(90);
    EXPECT_EQ(l->Font()->Name(), L"Verdana");
    EXPECT_EQ(l->Angle(), 90);
}

TEST(RzLabel, BlinkingLabelsFlipTogetherOnTheSharedTimer)
{
    THost host;
    TRzLabel* a = host.Add(L"a");
    TRzLabel* b = host.Add(L"b");
    TRzLabel* still = host.Add(L"c");
    // The list exists as soon as there are labels, before any of them blinks.
    ASSERT_NE(BlinkList, nullptr);
    a->SetBlinkColor(clRed);
    b->SetBlinkColor(clBlue);
    a->SetBlinking(true);
    b->SetBlinking(true);
    // Bring the shared phase to off first; other tests may have left it on.
    if (BlinkList->BlinkState() == bsOn)
        BlinkList->TimerFired(nullptr);
    // The phase is off at this point, so this tick turns it on. Calling the handler directly keeps
    // the test independent of real time.
    BlinkList->TimerFired(nullptr);
    EXPECT_EQ(a->CurrentColor(), clRed);
    EXPECT_EQ(b->CurrentColor(), clBlue);
    EXPECT_EQ(still->CurrentColor(), clBlack);
    EXPECT_EQ(BoxOf(*Render(*a), clRed).Empty(), false) << "the blink-on phase paints in the blink colour";
    BlinkList->TimerFired(nullptr);
    EXPECT_EQ(a->CurrentColor(), clBlack);
    EXPECT_EQ(b->CurrentColor(), clBlack);

    a->SetBlinkIntervalOn(900);
    EXPECT_EQ(b->BlinkIntervalOn(), 900) << "the intervals are the timer's, common to all labels";
    // This brings the phase back to on, so b stops blinking while it shows its blink colour and
    // has to return to the font colour at once.
    BlinkList->TimerFired(nullptr);
    b->SetBlinking(false);
    EXPECT_EQ(b->CurrentColor(), clBlack);
    EXPECT_EQ(b->BlinkState(), bsOff);
}

TEST(RzLabel, TheLastLabelTakesTheBlinkListWithIt)
{
    {
        // The inner scope destroys the host and its label before the final check. The list is
        // shared, so the check also needs labels from earlier tests to be gone.
        THost host;
        host.Add(L"a");
        EXPECT_NE(BlinkList, nullptr);
    }
    EXPECT_EQ(BlinkList, nullptr);
}

TEST(RzLabel, FlyByColourWhileHovered)
{
    THost host;
    TRzLabel* l = host.Add(L"Link");
    l->SetFlyByEnabled(true);
    l->SetFlyByColor(clRed);
    l->Perform(CM_MOUSEENTER);
    EXPECT_EQ(l->Font()->Color(), clRed);
    EXPECT_EQ(l->CurrentColor(), clRed);
    l->Perform(CM_MOUSELEAVE);
    EXPECT_EQ(l->Font()->Color(), clBlack);

    l->Perform(CM_MOUSEENTER);
    // The mouse is still over the label here, so the font colour is red and switching off must
    // restore the black saved on entry.
    l->SetFlyByEnabled(false);
    EXPECT_EQ(l->Font()->Color(), clBlack) << "switching it off mid-hover gives the colour back";
    l->SetFlyByEnabled(true);
    l->SetFlyByEnabled(false);
    EXPECT_EQ(l->Font()->Color(), clBlack) << "no hover, nothing to give back";
}

TEST(RzLabel, CondensedCaptionEndsWithAnEllipsisInsideTheLabel)
{
    THost host;
    TRzLabel* full = host.Add(L"abcdefghijklmnopqrstuvwxyz", 60, 16);
    TRzLabel* cut = host.Add(L"abcdefghijklmnopqrstuvwxyz", 60, 16);
    cut->SetAutoSize(true);
    cut->SetCondenseCaption(ccAtEnd);
    // Condensing needs a fixed width to cut against, so choosing it turns auto size off even
    // though it was just switched on.
    EXPECT_FALSE(cut->AutoSize());
    cut->SetBounds(0, 0, 60, 16);
    EXPECT_EQ(cut->Width(), 60) << "auto size stays off";
    auto a = Render(*full), b = Render(*cut);
    bool differs = false;
    // Only the right half is compared, since both captions begin alike and the ellipsis changes
    // the end. The loops stop at the first differing pixel.
    for (int x = 30; x < 60 && !differs; ++x)
        for (int y = 0; y < 16 && !differs; ++y)
            differs = PixelAt(*a, x, y) != PixelAt(*b, x, y);
    EXPECT_TRUE(differs);
    EXPECT_LT(BoxOf(*b, clBlack).Right, 60);
}

TEST(RzLabel, AutoSizeMakesRoomForBordersAndTurnsWithTheAngle)
{
    THost host;
    TRzLabel* l = host.Add(L"Traffic");
    int w = TextWidthOf(l->Font(), L"Traffic"), h = TextHeightOf(l->Font(), L"Traffic");
    l->SetAutoSize(true);
    EXPECT_EQ(l->Width(), w);
    EXPECT_EQ(l->Height(), h);
    l->SetBorderOuter(fsFlat);
    // A flat border takes one pixel on the left and one on the right.
    EXPECT_EQ(l->Width(), w + 2);
    l->SetBorderWidth(2);
    l->SetBorderSides(sdLeft);
    // With only the left side drawn, the edge adds 1 to the width and nothing to the height, while
    // the border width of 2 still counts on both sides, adding 4 each way.
    EXPECT_EQ(l->Width(), w + 1 + 4);
    EXPECT_EQ(l->Height(), h + 4);
    l->SetBorderWidth(0);
    l->SetBorderOuter(fsNone);
    l->SetAngle(90);
    // A quarter turn swaps the measured text width and height.
    EXPECT_EQ(l->Width(), h);
    EXPECT_EQ(l->Height(), w);

    TRzLabel* right = host.Add(L"Traffic");
    right->SetLeft(100);
    right->SetAlignment(taRightJustify);
    right->SetAutoSize(true);
    // The right edge starts at 100 + 100 = 200. Auto size changes the width, so Left has to move
    // by the same amount.
    EXPECT_EQ(right->Left() + right->Width(), 200) << "a right-aligned label keeps its right edge";
}

TEST(RzLabel, TextEffects)
{
    THost host;
    TRzLabel* l = host.Add(L"Shade", 100, 30);
    l->SetTextMargin(5);
    l->SetTextStyle(tsShadow);
    l->SetShadowColor(clRed);
    l->SetShadowDepth(3);
    auto bmp = Render(*l);
    TBox text = BoxOf(*bmp, clBlack), shadow = BoxOf(*bmp, clRed);
    ASSERT_FALSE(shadow.Empty());
    // Right and bottom edges are compared because the shadow sticks out there, where the text
    // cannot cover it.
    EXPECT_EQ(shadow.Right - text.Right, 3);
    EXPECT_EQ(shadow.Bottom - text.Bottom, 3);

    l->SetTextStyle(tsRaised);
    l->SetHighlightColor(clBlue);
    bmp = Render(*l);
    text = BoxOf(*bmp, clBlack);
    TBox light = BoxOf(*bmp, clBlue), dark = BoxOf(*bmp, clRed);
    // Raised text has a highlight copy one pixel to the left and a shadow copy one pixel to the
    // right. The shadow colour is still the red set above.
    EXPECT_EQ(text.Left - light.Left, 1);
    EXPECT_EQ(dark.Right - text.Right, 1);
    l->SetLightTextStyle(true);
    EXPECT_TRUE(BoxOf(*Render(*l), clRed).Empty()) << "light style leaves the shadow copy out";

    l->SetEnabled(false);
    bmp = Render(*l);
    EXPECT_TRUE(BoxOf(*bmp, clBlack).Empty());
    // clGrayText is a system colour index, so it is resolved to real RGB and masked to 24 bits
    // before being compared with a pixel.
    EXPECT_FALSE(BoxOf(*bmp, ColorToRGB(clGrayText) & 0xFFFFFF).Empty());
}

TEST(RzLabel, BordersAreDrawnAroundTheText)
{
    THost host;
    TRzLabel* l = host.Add(L"x", 40, 20);
    l->SetBorderOuter(fsFlat);
    l->SetFlatColor(clBlue);
    // With no adjustment the border is painted in exactly the colour given, which the pixel
    // comparison needs.
    l->SetFlatColorAdjustment(0);
    auto bmp = Render(*l);
    EXPECT_EQ(PixelAt(*bmp, 0, 10), clBlue);
    EXPECT_EQ(PixelAt(*bmp, 39, 10), clBlue);
    // White next to the edge shows that the border is one pixel thick.
    EXPECT_EQ(PixelAt(*bmp, 1, 10), clWhite);
}

TEST(RzLabel, CurvedTextOnALabelWithoutRoomDrawsNothing)
{
    THost host;
    TRzLabel* l = host.Add(L"arc", 4, 20);
    // A border of 1 on both sides leaves 4 - 2 = 2 pixels of width, too little for the curve.
    l->SetBorderWidth(1);
    l->SetRotation(roCurve);
    auto bmp = Render(*l);
    EXPECT_TRUE(BoxOf(*bmp, clBlack).Empty());

    // The counterpart with enough room shows that an empty result above comes from the size and
    // not from curved drawing as such.
    TRzLabel* wide = host.Add(L"arc", 120, 60);
    wide->SetRotation(roCurve);
    wide->SetCenterPoint(cpLowerCenter);
    wide->SetAngle(40);
    EXPECT_FALSE(BoxOf(*Render(*wide), clBlack).Empty());
}

TEST(RzLabel, FrameControllerFramesTheLabel)
{
    THost host;
    TRzLabel* l = host.Add(L"x", 40, 20);
    TRzFrameController fc(nullptr);
    fc.SetFrameVisible(true);
    fc.SetFrameStyle(fsFlatBold);
    fc.SetFrameColor(clRed);
    l->SetFrameController(&fc);
    EXPECT_EQ(l->BorderOuter(), fsFlatBold);
    EXPECT_EQ(l->FlatColor(), clRed);
    EXPECT_EQ(l->FlatColorAdjustment(), 0);
    // Locals are destroyed in reverse order, so the controller goes before the host and its label;
    // detaching first ends the link while both are alive.
    l->SetFrameController(nullptr);
    EXPECT_FALSE(fc.HasControl(l));
}

TEST(RzLabel, RightToLeftReadingMirrorsTheAlignmentWhereTheSystemSupportsIt)
{
    THost host;
    struct TCase {
        bool MiddleEast;
        TBiDiMode Mode;
        TRotation Rotation;
        bool AtRight;
    };
    const TCase cases[] = {
        {false, bdRightToLeft, roNone, false}, // the system shows no right-to-left languages
        {true, bdLeftToRight, roNone, false},           {true, bdRightToLeft, roNone, true},
        {true, bdRightToLeftReadingOnly, roNone, true}, {true, bdRightToLeft, roFlat, true},
    };
    // The flag belongs to the whole process, so it is saved here and written back after the last
    // case; otherwise later tests would run with the last row's setting.
    const bool saved = SysLocale.MiddleEast;
    for (const TCase& c : cases) {
        SysLocale.MiddleEast = c.MiddleEast;
        TRzLabel* l = host.Add(L"abc", 200, 20);
        l->SetAlignment(taLeftJustify);
        l->SetRotation(c.Rotation);
        l->SetBiDiMode(c.Mode);
        auto bmp = Render(*l);
        TBox b = BoxOf(*bmp, clBlack);
        ASSERT_FALSE(b.Empty());
        // The label is 200 wide and the text short, so left-aligned ink lies in the first quarter
        // and right-aligned ink in the last one.
        if (c.AtRight)
            EXPECT_GT(b.Left, 150) << c.Mode << " " << c.Rotation;
        else
            EXPECT_LT(b.Right, 50) << c.Mode << " " << c.Rotation;
        delete l;
    }
    SysLocale.MiddleEast = saved;
}

TEST(RzLabel, ChildTakesTheRightToLeftModeOfItsParent)
{
    THost host;
    TRzLabel* l = host.Add(L"abc");
    host.Host.SetBiDiMode(bdRightToLeft);
    EXPECT_EQ(l->BiDiMode(), bdRightToLeft);
    // Setting a mode, even the default direction, ends the inheritance, so the parent's next
    // change passes this label by.
    l->SetBiDiMode(bdLeftToRight);
    host.Host.SetBiDiMode(bdRightToLeftNoAlign);
    EXPECT_EQ(l->BiDiMode(), bdLeftToRight) << "a mode of its own is kept";
    delete l;
}
