// The bevel fitting of the bitmap-framed edits: corners kept, edges and middle stretched, and a control
// without a bevel showing only its colour.

#include <gtest/gtest.h>

#include <functional>

#include "firewall_ui/FwBmpEdit.h"
#include "firewall_ui/FwBmpEditIP.h"
#include "framework/Forms.h"
#include "styled_controls/RzEdit.h"

namespace {

// TColor holds blue in the high byte and red in the low one, so 0x0000FF is red. The three zones
// have different colours, so one probed pixel tells which zone of the bevel was drawn there.
constexpr TColor Corner = TColor(0x0000FF), Edge = TColor(0x00FF00), Middle = TColor(0xFF0000);

// A 30 x 20 bevel: its 10 x 6 corners red, the edges between them green, the middle blue.
std::unique_ptr<TBitmap> Bevel()
{
    auto b = std::make_unique<TBitmap>(30, 20, pf32bit);
    TCanvas* c = b->Canvas();
    // Each fill paints over the one before: green covers everything, then blue and red go on top.
    // With the green last, the other two would be lost. FillRect leaves out the right column and
    // bottom row, so the middle is 10 x 8 pixels, columns 10 to 19 and rows 6 to 13.
    c->Brush()->SetColor(Edge);
    c->FillRect(TRect(0, 0, 30, 20));
    c->Brush()->SetColor(Middle);
    c->FillRect(TRect(10, 6, 20, 14));
    c->Brush()->SetColor(Corner);
    for (TRect r : {TRect(0, 0, 10, 6), TRect(20, 0, 30, 6), TRect(0, 14, 10, 20), TRect(20, 14, 30, 20)})
        c->FillRect(r);
    return b;
}

TColor At(TBitmap& B, int X, int Y)
{
    return ColorToRGB(B.Canvas()->Pixels(X, Y));
}

} // namespace

TEST(DrawBevelBitmap, KeepsTenBySixCornersAndStretchesOnlyEdgesAndMiddle)
{
    auto bevel = Bevel();
    // 285 x 37 and 100 x 50 stretch both ways, 140 x 20 only in width, and 30 x 20 is the bevel's
    // own size, where nothing stretches.
    struct {
        int W, H;
    } sizes[] = {{285, 37}, {140, 20}, {30, 20}, {100, 50}};
    for (auto s : sizes) {
        // Two spare pixels on every side leave room to notice drawing outside the rectangle. Their
        // colour is read before the call, so the check needn't assume what a new bitmap holds.
        TBitmap target(s.W + 4, s.H + 4, pf32bit);
        const TColor outside = At(target, 0, 0);
        DrawBevelBitmap(target.Canvas(), bevel.get(), TRect(2, 2, 2 + s.W, 2 + s.H));
        // The last column and row inside the rectangle, whose right and bottom are exclusive. For
        // 285 x 37 they are 286 and 38, so the probe at r - 9, b - 5 is (277, 33), the innermost
        // pixel of a 10 x 6 corner.
        const int r = 2 + s.W - 1, b = 2 + s.H - 1;
        struct {
            const char* What;
            int X, Y;
            TColor Want;
        } probes[] = {
            {"top-left corner", 2, 2, Corner},
            {"top-left corner's inner pixel", 11, 7, Corner},
            {"top-right corner", r, 2, Corner},
            {"bottom-left corner", 2, b, Corner},
            {"bottom-right corner", r - 9, b - 5, Corner},
            {"top edge", 2 + s.W / 2, 3, Edge},
            {"bottom edge", 2 + s.W / 2, b - 1, Edge},
            {"left edge", 3, 2 + s.H / 2, Edge},
            {"middle", 2 + s.W / 2, 2 + s.H / 2, Middle},
        };
        for (auto& p : probes)
            EXPECT_EQ(At(target, p.X, p.Y), p.Want) << s.W << "x" << s.H << " " << p.What;
        EXPECT_EQ(At(target, 0, 0), outside) << "nothing outside the rectangle";
    }
}

TEST(DrawBevelBitmap, NarrowTargetsHalveTheCorners)
{
    auto bevel = Bevel();
    TBitmap target(12, 8, pf32bit);
    DrawBevelBitmap(target.Canvas(), bevel.get(), TRect(0, 0, 12, 8));
    // Corners of 6 x 4: the last corner column is x 5, the right corner starts at 6.
    EXPECT_EQ(At(target, 5, 0), Corner);
    // Column 6 directly follows the left corner, so no green edge column is left between the two
    // corners.
    EXPECT_EQ(At(target, 6, 0), Corner);
    // Half of the height 8 is 4, so row 3 is the last one of the upper corner.
    EXPECT_EQ(At(target, 0, 3), Corner);
}

TEST(FwBmpEdit, WithoutABevelAnUnfocusedEditShowsOnlyItsColour)
{
    auto* form = new TForm(nullptr);
    form->SetBounds(0, 0, 300, 100);
    form->SetColor(TColor(0x336699));
    // The edit gets no colour of its own, so the form's colour set above is what it must show. The
    // form owns the edit, and deleting the form at the end frees both.
    auto* e = new TFwBmpEdit(form);
    e->SetParent(form);
    e->SetBounds(10, 10, 200, 37);
    e->HandleNeeded();
    TBitmap shot(200, 37, pf32bit);
    e->PaintTo(shot.Canvas()->Handle(), 0, 0);
    EXPECT_EQ(At(shot, 1, 1), TColor(0x336699)) << "the parent's colour, no frame";
    EXPECT_EQ(At(shot, 198, 35), TColor(0x336699));

    auto bevel = Bevel();
    e->AssignBevel(false, bevel.get());
    e->PaintTo(shot.Canvas()->Handle(), 0, 0);
    // The same pixel showed the form's colour before the bevel was assigned.
    EXPECT_EQ(At(shot, 1, 1), Corner);
    delete form;
}

// Both framed edits: the unfocused bevel keeps its margin from the edges and shows the control's colour
// there; with the typing inside, the focused bevel fills the whole control; a margin change repaints.
TEST(FwBmpEdit, BothEditsDrawTheUnfocusedBevelInsideItsMarginAndTheFocusedOneWhole)
{
    constexpr TColor Focus = TColor(0x00FFFF), Back = TColor(0x336699);
    struct Case {
        const char* Name;
        // Returns the framed control and the inner window that takes the focus. The inner one
        // differs by type: the single edit of the text control, or one of the address control's
        // fields.
        std::function<std::pair<TCustomControl*, TWinControl*>(TForm*)> Make;
    };
    const Case cases[] = {
        {"text",
         [](TForm* F) -> std::pair<TCustomControl*, TWinControl*> {
             auto* e = new TFwBmpEdit(F);
             e->SetParent(F);
             e->SetColor(Back);
             e->SetBounds(10, 10, 140, 37);
             e->SetUnFocusMargin(3);
             return {e, e->Edit()};
         }},
        {"address",
         [](TForm* F) -> std::pair<TCustomControl*, TWinControl*> {
             auto* e = new TFwBmpEditIP(F);
             e->SetParent(F);
             e->SetColor(Back);
             e->SetBounds(10, 10, 140, 37);
             e->SetUnFocusMargin(3);
             return {e, e->EditIP(2)};
         }},
    };
    auto bevel = Bevel();
    // One plain colour, unlike any in the other bevel, so even a corner pixel tells which of the
    // two was drawn.
    TBitmap focused(30, 20, pf32bit);
    focused.Canvas()->Brush()->SetColor(Focus);
    focused.Canvas()->FillRect(TRect(0, 0, 30, 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* form = new TForm(nullptr);
        form->SetBounds(0, 0, 300, 100);
        auto [control, inner] = c.Make(form);
        // The control is held as a TCustomControl, so the bevel interface both edits share is
        // reached by a cast.
        auto* link = dynamic_cast<TFwBmpEditLink*>(control);
        ASSERT_NE(link, nullptr);
        link->AssignBevel(false, bevel.get());
        link->AssignBevel(true, &focused);
        control->HandleNeeded();
        TBitmap shot(140, 37, pf32bit);
        control->PaintTo(shot.Canvas()->Handle(), 0, 0);
        EXPECT_EQ(At(shot, 1, 1), Back) << "the margin shows the control's colour";
        EXPECT_EQ(At(shot, 3, 3), Corner);
        // With a margin of 3 in 140 x 37, the bevel spans columns 3 to 136 and rows 3 to 33, so
        // this is its last pixel.
        EXPECT_EQ(At(shot, 136, 33), Corner);

        // Focus goes to the inner window, not the frame, and the frame must still switch to its
        // focused bevel.
        form->SetActiveControl(inner);
        control->PaintTo(shot.Canvas()->Handle(), 0, 0);
        EXPECT_EQ(At(shot, 0, 0), Focus);
        EXPECT_EQ(At(shot, 139, 36), Focus);

        // The focus has to leave first: the focused bevel ignores the margin, so pixel (0, 0)
        // would keep its colour whatever margin is set.
        form->SetActiveControl(nullptr);
        if (auto* e = dynamic_cast<TFwBmpEdit*>(control))
            e->SetUnFocusMargin(0);
        else
            dynamic_cast<TFwBmpEditIP*>(control)->SetUnFocusMargin(0);
        control->PaintTo(shot.Canvas()->Handle(), 0, 0);
        EXPECT_EQ(At(shot, 0, 0), Corner);
        delete form;
    }
}
