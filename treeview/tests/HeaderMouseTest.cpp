// The header's mouse handling, driven by the non-client messages the tree window receives over it.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "treeview/DataTreeHeader.h"
#include "treeview/tests/PaintProbe.h"

namespace {

// Three columns of 100 pixels under a visible header on a shown, off-screen host.
struct THeaderTree {
    TWinControl Host{nullptr};
    TPaintProbeTree* Tree = new TPaintProbeTree(nullptr); // the host frees it
    std::vector<std::string> Events;
    THeaderTree()
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 600, 500);
        Tree->SetParent(&Host);
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(0, 0, 400, 200);
        Host.HandleNeeded();
        TDataTreeColumns& columns = Tree->Header().Columns();
        for (int i = 0; i < 3; ++i)
            columns.Add()->SetWidth(100);
        Tree->Header().SetOptions(Tree->Header().Options() | hoVisible);
        Tree->SetRootNodeCount(5);
        Tree->OnHeaderMouseDown = [this](TVTHeader*, TMouseButton B, TShiftState, int X, int Y) {
            Events.push_back("down " + std::to_string(B) + " " + std::to_string(X) + "," + std::to_string(Y));
        };
        Tree->OnHeaderMouseUp = [this](TVTHeader*, TMouseButton B, TShiftState, int, int) {
            Events.push_back("up " + std::to_string(B));
        };
        Tree->OnHeaderClick = [this](TVTHeader*, TColumnIndex C, TMouseButton B, TShiftState S, int, int) {
            Events.push_back("click " + std::to_string(C) + " " + std::to_string(B) +
                             ((S & ssDouble) ? " double" : ""));
        };
    }
    // Sends a non-client message at a client point (the header spans -Height..-1).
    void SendNC(UINT Msg, int X, int Y)
    {
        TPoint s = Tree->ClientToScreen(TPoint(X, Y));
        SendMessageW(Tree->Handle(), Msg, HTBORDER, MAKELPARAM(s.x, s.y));
    }
    void SendClient(UINT Msg, int X, int Y) { SendMessageW(Tree->Handle(), Msg, 0, MAKELPARAM(X, Y)); }
};

} // namespace

TEST(HeaderMouse, ClickFiresDownClickUpInOrderAndTheHitTestAnswersBorder)
{
    THeaderTree t;
    int h = t.Tree->Header().Height();
    t.SendNC(WM_NCLBUTTONDOWN, 150, -5);
    t.SendNC(WM_NCLBUTTONUP, 150, -5);
    EXPECT_EQ(t.Events,
              (std::vector<std::string>{"down 0 150," + std::to_string(h - 5), "click 1 0", "up 0"}));
    TPoint s = t.Tree->ClientToScreen(TPoint(150, -5));
    EXPECT_EQ(SendMessageW(t.Tree->Handle(), WM_NCHITTEST, 0, MAKELPARAM(s.x, s.y)), HTBORDER);

    // Pressing one cell and releasing over another is no left click; right clicks take the release cell.
    t.Events.clear();
    t.SendNC(WM_NCLBUTTONDOWN, 50, -5);
    t.SendNC(WM_NCLBUTTONUP, 250, -5);
    EXPECT_EQ(t.Events, (std::vector<std::string>{"down 0 50," + std::to_string(h - 5), "up 0"}));
    t.Events.clear();
    t.SendNC(WM_NCRBUTTONUP, 250, -5);
    EXPECT_EQ(t.Events, (std::vector<std::string>{"click 2 1", "up 1"}));
    t.Events.clear();
    t.SendNC(WM_NCLBUTTONDBLCLK, 50, -5);
    EXPECT_EQ(t.Events, (std::vector<std::string>{"click 0 0 double"}));
}

TEST(HeaderMouse, SplitterTracksTheColumnWidthWithinItsPixelZone)
{
    THeaderTree t;
    TDataTreeColumns& columns = t.Tree->Header().Columns();
    int after = 0;
    t.Tree->OnAfterColumnWidthTracking = [&](TVTHeader*, TColumnIndex C) { after = C + 10; };
    // The first column's right edge lies at 100: 97 is outside the zone, 98 and 104 inside, 105 outside.
    struct {
        int X;
        bool Tracks;
    } cases[] = {{97, false}, {98, true}, {104, true}, {105, false}};
    for (auto& c : cases) {
        t.SendNC(WM_NCLBUTTONDOWN, c.X, -5);
        EXPECT_EQ((t.Tree->Header().States() & hsColumnWidthTrackPending) != 0, c.Tracks) << c.X;
        t.SendClient(WM_LBUTTONUP, c.X, -5);
        EXPECT_EQ(t.Tree->Header().States(), 0) << c.X;
    }
    t.SendNC(WM_NCLBUTTONDOWN, 99, -5);
    t.SendClient(WM_MOUSEMOVE, 120, -5); // the first move only starts the tracking
    EXPECT_EQ(columns[0].Width(), 100);
    t.SendClient(WM_MOUSEMOVE, 130, -5);
    EXPECT_EQ(columns[0].Width(), 130);
    EXPECT_EQ(columns[1].Left(), 130);
    t.SendClient(WM_LBUTTONUP, 130, -5);
    EXPECT_EQ(after, 10);
    EXPECT_EQ(t.Tree->Header().States(), 0);

    // A column that may not be resized shows no splitter unless the application allows it.
    columns[1].SetOptions(columns[1].Options() & ~coResizable);
    t.SendNC(WM_NCLBUTTONDOWN, 230, -5);
    EXPECT_EQ(t.Tree->Header().States() & hsColumnWidthTrackPending, 0);
    t.SendClient(WM_LBUTTONUP, 230, -5);
    t.Tree->OnCanSplitterResizeColumn = [](TVTHeader*, TPoint, TColumnIndex, bool& Allowed) {
        Allowed = true;
    };
    t.SendNC(WM_NCLBUTTONDOWN, 230, -5);
    EXPECT_NE(t.Tree->Header().States() & hsColumnWidthTrackPending, 0);
    // Escape ends the tracking and keeps what was reached.
    SendMessageW(t.Tree->Handle(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_EQ(t.Tree->Header().States(), 0);
}

TEST(HeaderMouse, CheckBoxClickTakesTheNextCheckStateAndFiresItsOwnEvent)
{
    THeaderTree t;
    TCustomImageList images(nullptr);
    FillSolidImages(images, 12, {clRed});
    TVTHeader& header = t.Tree->Header();
    header.SetImages(&images);
    header.SetOptions(header.Options() | hoShowImages);
    TDataTreeColumn& column = header.Columns()[1];
    column.SetImageIndex(0);
    column.CheckBox = true;
    int boxes = 0;
    t.Tree->OnHeaderCheckBoxClick = [&](TVTHeader*, TColumnIndex C, TMouseButton, TShiftState, int, int) {
        EXPECT_EQ(C, 1);
        ++boxes;
    };
    // The box's place is known from the last paint of the header.
    TBitmap target(400, 220, pf32bit);
    SendMessageW(t.Tree->Handle(), WM_PRINT, WPARAM(target.Canvas()->Handle()), PRF_NONCLIENT | PRF_CLIENT);
    ASSERT_TRUE(column.HasImage());
    TPoint box((column.ImageRect().left + column.ImageRect().right) / 2,
               (column.ImageRect().top + column.ImageRect().bottom) / 2);
    auto click = [&] {
        t.SendNC(WM_NCLBUTTONDOWN, box.x, box.y - header.Height());
        t.SendNC(WM_NCLBUTTONUP, box.x, box.y - header.Height());
    };
    click();
    EXPECT_EQ(column.CheckState, csCheckedNormal);
    click();
    EXPECT_EQ(column.CheckState, csUncheckedNormal);
    column.CheckType = ctRadioButton;
    click();
    click();
    EXPECT_EQ(column.CheckState, csCheckedNormal) << "a checked radio button stays checked";
    EXPECT_EQ(boxes, 4);
    EXPECT_EQ(std::count(t.Events.begin(), t.Events.end(), "click 1 0"), 0) << "no caption click for the box";
}
