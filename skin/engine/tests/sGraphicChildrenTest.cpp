// Tests of the painting of a window's graphic children over its skinned background: every child painted
// though one throws, the background under what a child leaves unpainted, see-through children, the offset,
// a wholly covered DC, hidden parents and calls made while one runs.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "framework/ExtCtrls.h"
#include "framework/Forms.h"
#include "skin/engine/sGraphicChildren.h"
#include "skin/engine/sMessages.h"
#include "skin/engine/tests/Bitmaps32.h"

namespace {

// A windowless child that fills its left half with one colour (or all of it), then runs what the test
// gives it.
class TProbe : public TGraphicControl {
public:
    TProbe(TWinControl* Parent, TRect Bounds, TColor Fill, bool Half = false)
        : TGraphicControl(Parent), FFill(Fill), FHalf(Half)
    {
        SetParent(Parent);
        SetBounds(Bounds.left, Bounds.top, Bounds.Width(), Bounds.Height());
    }
    std::function<void()> After;
    int Paints = 0;

protected:
    void Paint() override
    {
        ++Paints;
        Canvas()->Brush()->SetColor(FFill);
        Canvas()->FillRect(TRect(0, 0, FHalf ? Width() / 2 : Width(), Height()));
        if (After)
            After();
    }

private:
    TColor FFill;
    bool FHalf;
};

// A grey parent window (its background answer is its colour) that records the skin commands it gets.
class GraphicChildren : public ::testing::Test {
protected:
    void SetUp() override
    {
        Parent.SetBounds(-3000, -3000, 100, 60);
        Parent.SetColor(TColor(0x808080));
        Parent.HandleNeeded();
        Base = Parent.WindowProc;
        Parent.WindowProc = [this](TMessage& Message) {
            if (Message.Msg == SM_ALPHACMD)
                Heard.push_back(SkinCommandOf(Message.WParam));
            Base(Message);
        };
        Screen = Bitmap32(100, 60, 0xFF0000FF); // blue stands for what the DC showed before
    }
    void TearDown() override { Parent.WindowProc = Base; }
    uint32_t At(int X, int Y) { return Px(*Screen, X, Y) & 0xFFFFFF; }
    void Paint(bool CheckVisible = false, TPoint Offset = TPoint(0, 0))
    {
        PaintGraphicChildren(Screen->Canvas()->Handle(), &Parent, CheckVisible, Offset);
        GdiFlush();
    }

    TForm Parent{nullptr};
    TWndMethod Base;
    std::vector<uint16_t> Heard;
    std::unique_ptr<TBitmap> Screen;
};

constexpr uint32_t Red = 0xFF0000, Green = 0x00FF00, Grey = 0x808080, Blue = 0x0000FF;

} // namespace

TEST_F(GraphicChildren, AChildThatThrowsLeavesTheOthersPainted)
{
    auto* broken = new TProbe(&Parent, TRect(0, 0, 20, 20), clRed, true);
    broken->After = [] { throw std::runtime_error("broken child"); };
    auto* fine = new TProbe(&Parent, TRect(40, 0, 60, 20), clLime);
    ASSERT_NO_THROW(Paint());
    EXPECT_EQ(fine->Paints, 1);
    EXPECT_EQ(At(45, 5), Green);
    EXPECT_EQ(At(2, 5), Red) << "what the broken child drew stays";
    EXPECT_EQ(At(15, 5), Grey) << "the rest of its area shows the parent";
    EXPECT_EQ(At(80, 40), Blue) << "nothing outside the children is touched";
}

TEST_F(GraphicChildren, ChildrenGoThroughTheBackgroundAndTheOffsetAndKeyColouredOnesAreSkipped)
{
    new TProbe(&Parent, TRect(0, 0, 20, 10), clRed, true);
    new TProbe(&Parent, TRect(30, 0, 40, 10), TColor(0xFF00FF)); // see-through
    Paint(false, TPoint(5, 20));
    EXPECT_EQ(At(6, 25), Red);
    EXPECT_EQ(At(20, 25), Grey) << "the half the child left shows the parent's background";
    EXPECT_EQ(At(2, 5), Blue) << "nothing at the children's place without the offset";
    EXPECT_EQ(At(37, 25), Blue) << "a key-coloured child leaves the DC as it was";
}

TEST_F(GraphicChildren, WhollyCoveredDcOnlyMarksTheParentHalfVisible)
{
    auto* child = new TProbe(&Parent, TRect(0, 0, 20, 20), clRed);
    HDC dc = Screen->Canvas()->Handle();
    const int saved = SaveDC(dc);
    HRGN none = CreateRectRgn(0, 0, 0, 0);
    SelectClipRgn(dc, none);
    DeleteObject(none);
    Paint();
    RestoreDC(dc, saved);
    EXPECT_EQ(child->Paints, 0);
    EXPECT_EQ(std::count(Heard.begin(), Heard.end(), uint16_t(scSetHalfVisible)), 1);
    EXPECT_EQ(At(5, 5), Blue);
}

TEST_F(GraphicChildren, HiddenParentPaintsOnlyWhenVisibilityIsNotChecked)
{
    auto* child = new TProbe(&Parent, TRect(0, 0, 20, 20), clRed);
    ASSERT_FALSE(Parent.Visible());
    Paint(true);
    EXPECT_EQ(child->Paints, 0);
    EXPECT_EQ(At(5, 5), Blue);
    Paint(false);
    EXPECT_EQ(child->Paints, 1);
    EXPECT_EQ(At(5, 5), Red);
}

TEST_F(GraphicChildren, CallMadeWhileOneRunsReturnsAtOnce)
{
    auto* outer = new TProbe(&Parent, TRect(0, 0, 20, 20), clRed);
    auto* other = new TProbe(&Parent, TRect(40, 0, 60, 20), clLime);
    outer->After = [&] { PaintGraphicChildren(Screen->Canvas()->Handle(), &Parent, false, TPoint(0, 0)); };
    Paint();
    EXPECT_EQ(outer->Paints, 1);
    EXPECT_EQ(other->Paints, 1);
    outer->After = nullptr;
    Paint();
    EXPECT_EQ(outer->Paints, 2) << "the guard is let go after each call";
}
