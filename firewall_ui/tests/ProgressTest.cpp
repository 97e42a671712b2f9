// The animated progress bar: range rules, the filled width, the scrolling line and its painting.

#include <gtest/gtest.h>

#include "firewall_ui/FwProgress.h"
#include "framework/ExtCtrls.h"
#include "framework/Forms.h"

namespace {

// Drives a progress bar directly, without a parent window: setters are called in chosen orders,
// Tick stands in for the timer, and WM_PAINT is performed with a bitmap's DC. Solid and Stripes
// supply pictures whose colours are known at every pixel, so both the sizes the bar takes from
// them and the pixels it paints can be checked exactly.
std::unique_ptr<TBitmap> Solid(int W, int H, TColor Color)
{
    auto b = std::make_unique<TBitmap>(W, H, pf32bit);
    b->Canvas()->Brush()->SetColor(Color);
    b->Canvas()->FillRect(TRect(0, 0, W, H));
    return b;
}

// A pattern of two columns: red then blue, so the scroll position shows in the painted line.
std::unique_ptr<TBitmap> Stripes()
{
    auto b = Solid(2, 4, clRed);
    b->Canvas()->Brush()->SetColor(clBlue);
    b->Canvas()->FillRect(TRect(1, 0, 2, 4));
    return b;
}

} // namespace

TEST(FwProgress, KeepsMinPosMaxInOrder)
{
    TFwProgress p(nullptr);
    EXPECT_EQ(p.Width(), 92);
    EXPECT_EQ(p.Height(), 10);
    EXPECT_TRUE(p.Animated());
    EXPECT_TRUE(p.Timer().Enabled());
    EXPECT_EQ(p.Timer().Interval(), 100u);
    p.SetPos(150);
    EXPECT_EQ(p.Pos(), 100);
    // Lowering Max pulls Pos down with it, from 100 to 20.
    p.SetMax(20);
    EXPECT_EQ(p.Pos(), 20);
    p.SetMin(50);
    EXPECT_EQ(p.Min(), 20) << "Min never goes above Max";
    p.SetMin(10);
    p.SetPos(-5);
    EXPECT_EQ(p.Pos(), 10);
    p.SetMax(0);
    EXPECT_EQ(p.Max(), 10) << "Max never goes below Min";
    p.SetAnimated(false);
    EXPECT_FALSE(p.Timer().Enabled());
}

TEST(FwProgress, FilledWidthRoundsButAnUnfinishedBarNeverLooksFull)
{
    // The bar keeps its default width of 92, which the expected values rest on: 999 of 1000 is
    // 91.9 and would round to 92, but is held at 91. Halves round to the even number: with a range
    // of 184, Pos 1, 3 and 5 give 0.5, 1.5 and 2.5, hence 0, 2 and 2. An empty range fills
    // nothing.
    TFwProgress p(nullptr);
    struct {
        int Min, Max, Pos, Filled;
    } cases[] = {
        {0, 1000, 999, 91}, {0, 1000, 1000, 92}, {0, 100, 50, 46}, {0, 100, 0, 0},
        {5, 5, 5, 0},       {0, 184, 1, 0},      {0, 184, 3, 2},   {0, 184, 5, 2},
    };
    for (auto& c : cases) {
        // A very low Min first keeps SetMax from being held up by the previous case's Min.
        p.SetMin(-100000);
        p.SetMax(c.Max);
        p.SetMin(c.Min);
        p.SetPos(c.Pos);
        EXPECT_EQ(p.FilledWidth(), c.Filled) << c.Min << ".." << c.Max << " at " << c.Pos;
    }
}

TEST(FwProgress, PicturesSizeTheBarAndTheLineTilesThePatternAndScrolls)
{
    TFwProgress p(nullptr);
    auto client = Solid(440, 10, clSilver);
    p.SetBmpClient(client.get());
    EXPECT_EQ(p.Width(), 440);
    EXPECT_EQ(p.Height(), 10);
    auto pattern = Stripes();
    p.SetBmpLinePattern(pattern.get());
    EXPECT_EQ(p.Line().Width(), 440);
    for (const TBitmap* kept :
         std::initializer_list<const TBitmap*>{p.BmpClient(), p.BmpLinePattern(), &p.Line()})
        EXPECT_EQ(kept->HandleType(), bmDDB) << "only drawn from, so kept packed";
    // 441 is not a multiple of the 2-pixel pattern, so 221 copies are needed, 442 pixels.
    p.SetWidth(441);
    EXPECT_EQ(p.Line().Width(), 442) << "one more pattern for a remainder";
    for (int i = 0; i < 441; ++i)
        p.Tick(nullptr);
    EXPECT_EQ(p.LineOffset(), 441);
    p.Tick(nullptr);
    EXPECT_EQ(p.LineOffset(), 0) << "the offset wraps at the line's width";
}

TEST(FwProgress, PaintsTheLineOverTheFilledPartOnly)
{
    TFwProgress p(nullptr);
    p.SetBounds(0, 0, 100, 10);
    auto pattern = Stripes();
    p.SetBmpLinePattern(pattern.get());
    // With the timer off, only the explicit Tick below moves the line.
    p.SetAnimated(false);
    p.SetPos(50);
    TBitmap target(100, 10, pf32bit);
    TCanvas* c = target.Canvas();
    p.Perform(WM_PAINT, WPARAM(c->Handle()), 0);
    EXPECT_EQ(ColorToRGB(c->Pixels(0, 2)), clRed);
    EXPECT_EQ(ColorToRGB(c->Pixels(1, 2)), clBlue);
    // Pos 50 of 100 fills columns 0 to 49; 49 is odd and therefore blue, and 50 is the first empty
    // one.
    EXPECT_EQ(ColorToRGB(c->Pixels(49, 2)), clBlue);
    EXPECT_EQ(ColorToRGB(c->Pixels(50, 2)), clWhite) << "the empty part shows the background";
    EXPECT_EQ(ColorToRGB(c->Pixels(50, 6)), clWhite) << "below the line";
    EXPECT_EQ(ColorToRGB(c->Pixels(99, 5)), clBlack) << "the frame";
    // One tick later the line has moved one pixel to the right.
    p.Tick(nullptr);
    // With a two-column pattern, a shift of one pixel swaps the colours.
    p.Perform(WM_PAINT, WPARAM(c->Handle()), 0);
    EXPECT_EQ(ColorToRGB(c->Pixels(0, 2)), clBlue);
    EXPECT_EQ(ColorToRGB(c->Pixels(1, 2)), clRed);
}
