/*
 * Checks a framed panel and its dock manager by setting properties on a real control and then
 * reading back geometry, property values or painted pixels. Most tests put a panel on a hidden
 * yellow host, let it draw into a bitmap through the window messages, and probe single pixels
 * whose position follows from the border and grid arithmetic. The repaint test needs a shown form
 * instead, because it reads the window's update region. The docking tests share a host that docks
 * two captioned clients into one panel, and work out each client's rectangle from the border, the
 * grabber and an equal split.
 */
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include "framework/Files.h"
#include "framework/Forms.h"
#include "framework/Imaging.h"
#include "framework/StdCtrls.h"
#include "framework/TypInfo.h"
#include "framework/tests/HiddenHost.h"
#include "styled_controls/RzPanel.h"
#include "styled_controls/tests/PixelProbe.h"

namespace {

// Differs from the aqua and white the panels are filled with and from the fuchsia of the empty
// bitmap, so one pixel tells whether the host, the panel or nothing was drawn there.
constexpr TColor HostColor = clYellow;

struct THost : THiddenHost {
    THost() : THiddenHost(HostColor) {}
    // The panel gets no owner, just the hidden host as its parent. Bounds are in the host's
    // coordinates, while the pixel probes in the tests count from the panel's own corner.
    TRzPanel* Add(int Left, int Top, int Width, int Height)
    {
        auto* p = new TRzPanel(nullptr);
        p->SetParent(&Host);
        p->SetBounds(Left, Top, Width, Height);
        return p;
    }
};

// Erase comes before paint, as Windows sends them, and both messages carry the bitmap's device
// context in wParam, so the drawing lands in the bitmap instead of on the screen. A pixel neither
// step touches stays fuchsia and fails a comparison.
std::unique_ptr<TBitmap> Render(TRzCustomPanel& P)
{
    auto bmp = SolidBitmap(P.Width(), P.Height(), clFuchsia);
    P.Perform(WM_ERASEBKGND, WPARAM(bmp->Canvas()->Handle()));
    P.Perform(WM_PAINT, WPARAM(bmp->Canvas()->Handle()));
    return bmp;
}

// Scans from the top row by row for an exact match, so the first hit is the highest one. The
// result is -1 when the colour is absent; callers must rule that out before comparing two results,
// since two misses would be equal.
int TopmostRowOf(TBitmap& Bmp, TColor Color)
{
    for (int y = 0; y < Bmp.Height(); ++y)
        for (int x = 0; x < Bmp.Width(); ++x)
            if (PixelAt(Bmp, x, y) == Color)
                return y;
    return -1;
}

// System colours such as clBtnHighlight are indexes, not RGB values. They are resolved first and
// cut to the low 24 bits so that they compare equal to a pixel.
TColor RGBOf(TColor C)
{
    return ColorToRGB(C) & 0xFFFFFF;
}

} // namespace

TEST(RzPanel, ClientAreaLiesInsideTheBorders)
{
    // The two frames add up, and their sum is taken off the chosen sides alone. In the third row
    // they need 3 pixels together: left becomes 3 and bottom 50 - 3 = 47, while top stays 0 and
    // right 100. In the last row the sum is 4 on each side, and the border width of 5 changes
    // nothing.
    struct Case {
        TFrameStyleEx Outer, Inner;
        TSides Sides;
        int BevelWidth, BorderWidth;
        TRect Want;
    } cases[] = {
        {fsRaised, fsNone, sdAllSides, 1, 0, TRect(2, 2, 98, 48)},
        {fsStatus, fsNone, sdTop, 3, 0, TRect(0, 3, 100, 50)},
        {fsFlat, fsFlatRounded, sdLeft | sdBottom, 1, 0, TRect(3, 0, 100, 47)},
        {fsPopup, fsGroove, sdAllSides, 2, 5, TRect(4, 4, 96, 46)}, // the band is not taken off
    };
    THost host;
    for (const Case& c : cases) {
        TRzPanel* p = host.Add(0, 0, 100, 50);
        p->SetBorderOuter(c.Outer);
        p->SetBorderInner(c.Inner);
        p->SetBorderSides(c.Sides);
        p->SetBevelWidth(c.BevelWidth);
        p->SetBorderWidth(c.BorderWidth);
        EXPECT_EQ(p->ClientRect(), c.Want) << c.Outer << "/" << c.Inner;
    }
}

TEST(RzPanel, RaisedPanelPaintsItsBorderAndFillsInside)
{
    THost host;
    TRzPanel* p = host.Add(0, 0, 40, 30);
    p->SetColor(clAqua);
    auto bmp = Render(*p);
    // A raised border is two pixels deep. Column 0 is the light outer line, column 39 the dark one
    // on the far side and column 1 the inner highlight, so (2, 2) is the first pixel of the fill.
    EXPECT_EQ(PixelAt(*bmp, 0, 10), RGBOf(cl3DLight));
    EXPECT_EQ(PixelAt(*bmp, 39, 10), RGBOf(cl3DDkShadow));
    EXPECT_EQ(PixelAt(*bmp, 1, 10), RGBOf(clBtnHighlight));
    EXPECT_EQ(PixelAt(*bmp, 20, 15), clAqua);
    EXPECT_EQ(PixelAt(*bmp, 2, 2), clAqua);
}

TEST(RzPanel, RoundedOuterBorderKeepsTheParentColourInTheCorners)
{
    THost host;
    TRzPanel* p = host.Add(0, 0, 40, 30);
    p->SetBorderOuter(fsFlatRounded);
    p->SetColor(clAqua);
    p->SetFlatColor(clBlue);
    // With an adjustment of 0 the border is expected in the flat colour itself, which lets the
    // probes below compare with plain clBlue.
    p->SetFlatColorAdjustment(0);
    auto bmp = Render(*p);
    // The extreme pixel of each corner of the 40 by 30 panel is left to the host's colour. The
    // border turns the corner one pixel further in, at (1, 1), and the fill begins at (2, 2).
    for (auto [x, y] : {std::pair{0, 0}, {39, 0}, {0, 29}, {39, 29}})
        EXPECT_EQ(PixelAt(*bmp, x, y), HostColor) << x << "," << y;
    EXPECT_EQ(PixelAt(*bmp, 1, 1), clBlue) << "the rounded corner pixel";
    EXPECT_EQ(PixelAt(*bmp, 0, 10), clBlue);
    EXPECT_EQ(PixelAt(*bmp, 2, 2), clAqua);
}

TEST(RzPanel, TransparentPanelShowsItsParent)
{
    THost host;
    TRzPanel* p = host.Add(20, 20, 40, 30);
    p->SetBorderOuter(fsNone);
    p->SetColor(clAqua);
    // csOpaque tells the framework that the control covers its whole area. It has to go while the
    // panel is transparent, or the parent would not be expected to show through.
    EXPECT_TRUE(p->ControlStyle & csOpaque);
    p->SetTransparent(true);
    EXPECT_FALSE(p->ControlStyle & csOpaque);
    EXPECT_EQ(GetOrdProp(p, L"Transparent"), 1) << "found by name for the repaint of transparent children";
    auto bmp = Render(*p);
    EXPECT_EQ(PixelAt(*bmp, 20, 15), HostColor);
    p->SetTransparent(false);
    EXPECT_EQ(PixelAt(*Render(*p), 20, 15), clAqua);
}

// Rows 0 and 39 are the first and last of the panel, so the colours must run from top to bottom.
// The tolerance of 12 allows for end rows that are not quite the pure colour.
TEST(RzPanel, GradientStyleFillsFromStartToStop)
{
    THost host;
    TRzPanel* p = host.Add(0, 0, 40, 40);
    p->SetBorderOuter(fsNone);
    p->SetVisualStyle(vsGradient);
    p->SetGradientColorStyle(gcsCustom);
    p->SetGradientColorStart(clRed);
    p->SetGradientColorStop(clBlue);
    auto bmp = Render(*p);
    EXPECT_LE(ChannelDistance(PixelAt(*bmp, 20, 0), clRed), 12);
    EXPECT_LE(ChannelDistance(PixelAt(*bmp, 20, 39), clBlue), 12);
}

TEST(RzPanel, GridOfDotsSitsOneBeforeEachSpacing)
{
    THost host;
    TRzPanel* p = host.Add(0, 0, 40, 30);
    p->SetBorderOuter(fsNone);
    p->SetColor(clWhite);
    p->SetGridColor(clRed);
    p->SetShowGrid(true);
    p->SetGridSize(10, 8);
    auto bmp = Render(*p);
    // With a spacing of 10 by 8 the dots lie at x = 10n - 1 and y = 8m - 1: (9, 7) is the first,
    // and (39, 23) is the fourth across and third down. The two white probes are one pixel off in
    // each direction.
    EXPECT_EQ(PixelAt(*bmp, 9, 7), clRed);
    EXPECT_EQ(PixelAt(*bmp, 39, 23), clRed);
    EXPECT_EQ(PixelAt(*bmp, 10, 7), clWhite);
    EXPECT_EQ(PixelAt(*bmp, 9, 8), clWhite);

    p->SetGridStyle(gsSolidLines);
    bmp = Render(*p);
    // These points lie on one line each, which dots would leave white: column 9 at a row between
    // dots, and row 15 = 2 * 8 - 1 at a column between them.
    EXPECT_EQ(PixelAt(*bmp, 9, 3), clRed);
    EXPECT_EQ(PixelAt(*bmp, 3, 15), clRed);

    p->SetGridSize(0, 8);
    bmp = Render(*p);
    EXPECT_EQ(PixelAt(*bmp, 9, 3), clWhite) << "spacing 0: no lines in that direction";
    EXPECT_EQ(PixelAt(*bmp, 3, 15), clRed);
}

TEST(RzPanel, CaptionTallerThanTheAreaStartsAtItsTopEvenWhenBottomAligned)
{
    THost host;
    TRzPanel* p = host.Add(0, 0, 60, 16);
    p->SetBorderOuter(fsNone);
    p->SetColor(clWhite);
    p->Font()->SetColor(clBlack);
    p->SetCaption(L"one two three four five six");
    p->SetAlignmentVertical(avTop);
    int top = TopmostRowOf(*Render(*p), clBlack);
    // Without this a caption that was never drawn would give -1 for both alignments, and the
    // comparison below would pass.
    ASSERT_GE(top, 0);
    p->SetAlignmentVertical(avBottom);
    EXPECT_EQ(TopmostRowOf(*Render(*p), clBlack), top);

    // The counterpart: a one-letter caption fits into 60 rows with room to spare, so bottom
    // alignment must really move it down, here by more than 30 rows.
    TRzPanel* tall = host.Add(0, 0, 200, 60);
    tall->SetBorderOuter(fsNone);
    tall->SetColor(clWhite);
    tall->Font()->SetColor(clBlack);
    tall->SetCaption(L"x");
    tall->SetAlignmentVertical(avTop);
    int atTop = TopmostRowOf(*Render(*tall), clBlack);
    tall->SetAlignmentVertical(avBottom);
    EXPECT_GT(TopmostRowOf(*Render(*tall), clBlack), atTop + 30);
}

TEST(RzPanel, DisabledCaptionIsGrey)
{
    THost host;
    TRzPanel* p = host.Add(0, 0, 60, 20);
    p->SetBorderOuter(fsNone);
    p->SetColor(clWhite);
    p->SetCaption(L"Hello");
    p->SetEnabled(false);
    EXPECT_GE(TopmostRowOf(*Render(*p), RGBOf(clGrayText)), 0);
}

TEST(RzPanel, ReenablingLeavesChildrenThatWereDisabledBefore)
{
    THost host;
    TRzPanel* p = host.Add(0, 0, 100, 50);
    auto* a = new TLabel(nullptr);
    auto* b = new TLabel(nullptr);
    auto* c = new TRzPanel(nullptr);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce one from labels and a panel.
    for (TControl* x : {static_cast<TControl*>(a), static_cast<TControl*>(b), static_cast<TControl*>(c)})
        x->SetParent(p);
    // Disabled on its own before the panel is. The panel has to remember this, because after it
    // has disabled its children, b looks the same as a and c.
    b->SetEnabled(false);
    p->SetEnabled(false);
    EXPECT_FALSE(a->Enabled());
    EXPECT_FALSE(c->Enabled());
    p->SetEnabled(true);
    EXPECT_TRUE(a->Enabled());
    EXPECT_FALSE(b->Enabled());
    EXPECT_TRUE(c->Enabled());
}

TEST(RzPanel, AlignedToBottomOrRightKeepsThatEdge)
{
    THost host;
    TRzPanel* p = host.Add(10, 100, 50, 40);
    p->SetAlign(alBottom);
    // Read after SetAlign, since aligning may already have moved the panel. The next call passes
    // the old top with a height of 20, so keeping the edge means the panel must move its own top.
    int bottom = p->Top() + p->Height();
    p->SetBounds(p->Left(), p->Top(), p->Width(), 20);
    EXPECT_EQ(p->Top() + p->Height(), bottom);

    TRzPanel* r = host.Add(100, 10, 50, 40);
    r->SetAlign(alRight);
    int right = r->Left() + r->Width();
    r->SetBounds(r->Left(), r->Top(), 30, r->Height());
    EXPECT_EQ(r->Left() + r->Width(), right);
}

TEST(RzPanel, FrameControllerSetsTheOuterBorderOnlyWhileItsFrameIsVisible)
{
    THost host;
    TRzPanel* p = host.Add(0, 0, 100, 50);
    auto* fc = new TRzFrameController(nullptr);
    fc->SetFrameStyle(fsGroove);
    fc->SetFrameColor(clRed);
    p->SetFrameController(fc);
    EXPECT_EQ(p->BorderOuter(), fsRaised) << "the controller's frame is not visible yet";
    fc->SetFrameVisible(true);
    EXPECT_EQ(p->BorderOuter(), fsGroove);
    EXPECT_EQ(p->FlatColor(), clRed);
    EXPECT_EQ(p->FlatColorAdjustment(), 0);
    EXPECT_EQ(p->Color(), clWindow);
    EXPECT_EQ(p->BorderHighlight(), LightenColor(clWindow, 100));

    // Clears the one bit of the frame style, as fcpFrameStyle is a bit position. The controller
    // still drives the panel's other properties, but its change to fsBump below must leave the
    // border at fsGroove.
    p->SetFrameControllerNotifications(TRzFrameControllerNotifications(fccAll & ~(1u << fcpFrameStyle)));
    fc->SetFrameStyle(fsBump);
    EXPECT_EQ(p->BorderOuter(), fsGroove);

    delete fc;
    EXPECT_EQ(p->FrameController(), nullptr) << "the link is cleared when the controller goes";
}

TEST(RzPanel, BordersRepaintAfterAResizeWithoutFullRepaint)
{
    // Shown (off screen) so the panel's window keeps an update region.
    TForm form(nullptr);
    form.SetBorderStyle(bsNone);
    form.SetBounds(-2000, -2000, 400, 300);
    auto* p = new TRzPanel(&form);
    p->SetParent(&form);
    p->SetBounds(0, 0, 100, 50);
    p->SetCaption(L"");
    p->FullRepaint = false;
    form.Show();
    // Copies the pending update region and tests one client point. GetUpdateRgn needs an existing
    // region to fill, and FALSE keeps it from erasing the background, so asking does not alter
    // what is being measured.
    auto dirty = [&](int X, int Y) {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(p->Handle(), rgn, FALSE);
        bool in = PtInRegion(rgn, X, Y);
        DeleteObject(rgn);
        return in;
    };
    // Empties the update region, so whatever is dirty afterwards comes from the next SetBounds. At
    // 100 wide the old right border took columns 98 and 99; at 160 by 80 the new edges are column
    // 159 and row 79.
    ValidateRect(p->Handle(), nullptr);
    p->SetBounds(0, 0, 160, 80);
    EXPECT_TRUE(dirty(98, 25)) << "where the old right border was";
    EXPECT_TRUE(dirty(159, 25)) << "the new right border";
    EXPECT_TRUE(dirty(30, 79)) << "the new bottom border";

    ValidateRect(p->Handle(), nullptr);
    p->SetBounds(0, 0, 60, 80);
    EXPECT_TRUE(dirty(59, 25)) << "a shrunk panel gets its right border back";
    EXPECT_FALSE(dirty(30, 79)) << "the height did not change";
}

namespace {

// A dock site with two windowed clients docked into it.
struct TDockHost : THost {
    TRzPanel* Site;
    TPanel* First;
    TPanel* Second;
    explicit TDockHost(TAlign Align)
    {
        Site = Add(0, 0, 200, 100);
        Site->SetAlign(Align);
        // Repeated because aligning may have changed the bounds. The dock site and its manager are
        // switched on before the clients dock, so both clients pass through the manager.
        Site->SetBounds(0, 0, 200, 100);
        Site->SetDockSite(true);
        Site->SetUseDockManager(true);
        First = new TPanel(nullptr);
        First->SetCaption(L"Rules");
        First->ManualDock(Site);
        Second = new TPanel(nullptr);
        Second->SetCaption(L"Log");
        Second->ManualDock(Site);
    }
};

} // namespace

TEST(RzPanelDockManager, ClientsGetTheirShareBelowACaptionGrabber)
{
    TDockHost h(alNone);
    ASSERT_NE(dynamic_cast<TRzPanelDockManager*>(h.Site->DockManager()), nullptr);
    EXPECT_TRUE(h.Site->DoubleBuffered);
    // A dock site keeps its whole client area; its clients are laid inside the raised border.
    EXPECT_EQ(h.Site->ClientRect(), TRect(0, 0, 200, 100));
    // The inside of the raised border runs from row 2 to 98, which is 96 rows or 48 for each
    // client. A grabber takes the first 14 of each share, so First spans rows 16 to 50 and Second
    // 64 to 98.
    EXPECT_EQ(h.First->BoundsRect(), TRect(2, 2 + 14, 198, 2 + 48));
    EXPECT_EQ(h.Second->BoundsRect(), TRect(2, 50 + 14, 198, 98));
    EXPECT_EQ(h.First->HostDockSite(), h.Site);
}

TEST(RzPanelDockManager, PanelAlongTheTopPutsTheGrabbersBesideItsClients)
{
    TDockHost h(alTop);
    // Aligned to the top the panel spans its host; each client takes half of the inside.
    const int w = h.Site->Width(), half = (w - 4) / 2;
    // The same split turned sideways: the 14 pixels of the grabber come off the left of each half
    // and the clients keep the full inner height. When the inside is an odd number of pixels wide,
    // Second gets the extra one.
    EXPECT_EQ(h.First->BoundsRect(), TRect(2 + 14, 2, 2 + half, 98));
    EXPECT_EQ(h.Second->BoundsRect(), TRect(2 + half + 14, 2, w - 2, 98));
}

TEST(RzPanelDockManager, GrabbersCarryTheCaptionColoursAndACloseMark)
{
    TDockHost h(alNone);
    auto bmp = Render(*h.Site);
    // Kept for a person to look at.
    TPngImage png;
    png.Assign(bmp.get());
    ForceDirectories(L"screens");
    png.SaveToFile(L"screens\\RzPanel_dock_grabbers.png");
    // Neither client has the focus: both grabbers in the inactive caption colour.
    EXPECT_EQ(PixelAt(*bmp, 150, 3), RGBOf(clInactiveCaption));
    EXPECT_EQ(PixelAt(*bmp, 150, 51), RGBOf(clInactiveCaption));
    // The caption's text lies at the grabber's left, the close mark at its right.
    int text = 0, mark = 0;
    // Both counts look for the text colour within the rows of the first grabber, 2 to 15. Lower
    // limits are used instead of exact counts because the number of matching pixels depends on the
    // font.
    for (int y = 2; y < 16; ++y) {
        for (int x = 3; x < 60; ++x)
            text += PixelAt(*bmp, x, y) == RGBOf(clInactiveCaptionText);
        for (int x = 198 - 15; x < 198 - 2; ++x)
            mark += PixelAt(*bmp, x, y) == RGBOf(clInactiveCaptionText);
    }
    EXPECT_GT(text, 10);
    EXPECT_GT(mark, 4);
    // Without client captions the plain grabber of the dock tree is drawn.
    h.Site->SetShowDockClientCaptions(false);
    auto plain = Render(*h.Site);
    EXPECT_NE(PixelAt(*plain, 150, 8), RGBOf(clInactiveCaption));
}

TEST(RzPanelDockManager, CloseMarkUndocksItsClientAndTheOtherTakesTheRoom)
{
    TDockHost h(alNone);
    // The point (190, 8) is inside the close mark at the right end of the first grabber. First is
    // then hidden, not destroyed, and Second takes the whole inside below a single grabber.
    h.Site->Perform(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(198 - 8, 2 + 6));
    EXPECT_FALSE(h.First->Visible());
    EXPECT_EQ(h.Second->BoundsRect(), TRect(2, 2 + 14, 198, 98));
    // A client taken out of the site leaves the dock tree.
    delete h.Second;
    // The one client left is First: the close mark hid it, yet it still counts in the tree.
    EXPECT_EQ(h.Site->DockManager()->ClientCount(), 1);
    h.Site->SetDockSite(false);
    EXPECT_EQ(h.Site->DockManager(), nullptr);
}
