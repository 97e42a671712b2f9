// Pop-up menus of nodes and of the header, the cursors over rows and splitters, and the sizing of rows,
// of the header and of column order with the mouse, driven by the tree window's own messages.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "framework/Menus.h"
#include "framework/testing/BothHeaps.h"
#include "treeview/DataTreeHeader.h"
#include "treeview/tests/PaintProbe.h"

namespace {

// Records where it was opened instead of running a modal menu.
struct TRecordingMenu : TPopupMenu {
    // These menus have no owner and live in the test's own scope, which decides when they go.
    TRecordingMenu() : TPopupMenu(nullptr) {}
    // Screen points in the order of the calls; the number of entries is the number of times the
    // menu was opened.
    std::vector<std::pair<int, int>> Shown;
    void Popup(int X, int Y) override { Shown.emplace_back(X, Y); }
};

// Opens ClientCursorAt to the tests, so they can ask for the cursor at a point without moving the
// real pointer, and takes over the base's constructors.
class TPointerTree : public TPaintProbeTree {
public:
    using TPaintProbeTree::ClientCursorAt;
    using TPaintProbeTree::TPaintProbeTree;
};

// Rows of 18 pixels on an off-screen host; with Columns, a visible header of 100-pixel columns, the first
// of them fixed.
struct TPointerHost {
    TWinControl Host{nullptr};
    TPointerTree* Tree = new TPointerTree(nullptr); // the host frees it
    TPointerHost(uint32_t Count, int Columns)
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 600, 500);
        Tree->SetParent(&Host);
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(0, 0, 400, 200);
        Host.HandleNeeded();
        TDataTreeColumns& columns = Tree->Header().Columns();
        for (int i = 0; i < Columns; ++i)
            columns.Add()->SetWidth(100);
        // Without columns the tree keeps its plain single area and shows no header, which is what
        // the node menu tests use. With columns, the first one is fixed because row heights can be
        // dragged in fixed columns alone.
        if (Columns) {
            columns[0].SetOptions(columns[0].Options() | coFixed);
            Tree->Header().SetOptions(Tree->Header().Options() | hoVisible);
        }
        Tree->SetRootNodeCount(Count);
        Tree->ContentWidth = 40;
    }
    PDataNode Row(uint32_t I)
    {
        PDataNode n = Tree->GetFirst();
        while (I--)
            n = Tree->GetNextVisible(n);
        return n;
    }
    void Send(UINT Msg, int X, int Y, WPARAM Keys = 0)
    {
        SendMessageW(Tree->Handle(), Msg, Keys, MAKELPARAM(X, Y));
    }
    // A non-client message at a client point (the header spans -Height..-1).
    void SendNC(UINT Msg, int X, int Y)
    {
        // Non-client messages carry screen coordinates, unlike the client messages of Send. The
        // host is off-screen at -3000, so the values are negative; packing keeps the low 16 bits
        // of each, which still hold the sign.
        TPoint s = Tree->ClientToScreen(TPoint(X, Y));
        SendMessageW(Tree->Handle(), Msg, HTBORDER, MAKELPARAM(s.x, s.y));
    }
    // The release is sent without MK_RBUTTON because the button is no longer down by then. Menus
    // open on this second message.
    void RightClick(int X, int Y)
    {
        Send(WM_RBUTTONDOWN, X, Y, MK_RBUTTON);
        Send(WM_RBUTTONUP, X, Y);
    }
    // Gives a client point in the form in which TRecordingMenu notes it, for direct comparison.
    std::pair<int, int> Screen(int X, int Y)
    {
        TPoint s = Tree->ClientToScreen(TPoint(X, Y));
        return {int(s.x), int(s.y)};
    }
};

} // namespace

TEST(NodeMenus, RightReleaseAsksTheNodeThenItsParentsAndOpensTheMenuAtThePoint)
{
    TPointerHost t(3, 0);
    PDataNode parent = t.Row(1);
    PDataNode child = t.Tree->AddChild(parent);
    // The parent has to be open for its child to be visible as row 2, where the clicks at Y 41
    // land.
    t.Tree->SetNodeExpanded(parent, true);
    TRecordingMenu menu;
    std::vector<PDataNode> asked;
    bool stopClimbing = false;
    t.Tree->OnGetPopupMenu = [&](TBaseDataTree*, PDataNode Node, TColumnIndex, TPoint, bool& AskParent,
                                 TPopupMenu*& Menu) {
        asked.push_back(Node);
        // For the child the handler names no menu and leaves AskParent alone, so the question goes
        // on to the parent, which supplies one. With stopClimbing set, the search ends at the
        // first node asked.
        if (stopClimbing)
            AskParent = false;
        else if (Node == parent)
            Menu = &menu;
    };
    t.RightClick(100, 18 * 2 + 5);
    EXPECT_EQ(asked, (std::vector<PDataNode>{child, parent}));
    EXPECT_EQ(menu.Shown, (std::vector<std::pair<int, int>>{t.Screen(100, 41)}));
    EXPECT_EQ(menu.PopupComponent, t.Tree);
    EXPECT_TRUE(t.Tree->HasState(tsPopupMenuShown));
    EXPECT_EQ(t.Tree->SelectedCount(), 0u) << "without right-click selection the menu changes no selection";

    // A handler that clears AskParent keeps the parents out of it; below the rows there is no node.
    asked.clear();
    stopClimbing = true;
    t.RightClick(100, 18 * 2 + 5);
    EXPECT_EQ(asked, std::vector<PDataNode>{child});
    EXPECT_EQ(menu.Shown.size(), 1u);
    asked.clear();
    // Four visible rows end at Y 72, so this point has no node, and the handler is asked once with
    // null.
    t.RightClick(100, 150);
    EXPECT_EQ(asked, std::vector<PDataNode>{nullptr});

    // With a menu of its own the tree shows that one, through the context-menu message, and asks no node.
    TRecordingMenu own;
    t.Tree->SetPopupMenu(&own);
    asked.clear();
    t.RightClick(100, 5);
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(own.Shown.size(), 1u);
    // The menu is declared after the tree's host and is destroyed before it, so the tree lets go
    // of it here first.
    t.Tree->SetPopupMenu(nullptr);
}

TEST(NodeMenus, MenuKeyOpensTheFocusedNodesMenuOverTheMiddleOfItsText)
{
    TPointerHost t(3, 0);
    TRecordingMenu menu;
    std::vector<PDataNode> asked;
    t.Tree->OnGetPopupMenu = [&](TBaseDataTree*, PDataNode Node, TColumnIndex, TPoint, bool&,
                                 TPopupMenu*& Menu) {
        asked.push_back(Node);
        Menu = &menu;
    };
    // The menu key has no mouse position to go by and depends on the focused node; before one is
    // set, even a handler that always supplies a menu has no effect.
    SendMessageW(t.Tree->Handle(), WM_KEYDOWN, VK_APPS, 1);
    EXPECT_TRUE(menu.Shown.empty()) << "no focused node, no menu";
    t.Tree->SetFocusedNode(t.Row(1));
    SendMessageW(t.Tree->Handle(), WM_KEYDOWN, VK_APPS, 1);
    EXPECT_EQ(asked, std::vector<PDataNode>{t.Row(1)});
    // The text is 40 pixels wide, so its middle is 20 pixels from its left edge; vertically the
    // middle is taken between top and bottom of the same rectangle.
    TRect text = t.Tree->GetDisplayRect(t.Row(1), NoColumn, true);
    EXPECT_EQ(menu.Shown, (std::vector<std::pair<int, int>>{
                              t.Screen(int(text.left) + 20, int(text.top + text.bottom) / 2)}));
}

TEST(NodeMenus, RightPressThatWillOpenAMenuKeepsTheSelection)
{
    TPointerHost t(4, 0);
    t.Tree->TreeOptions().SetSelectionOptions(toMultiSelect | toFullRowSelect | toRightClickSelect |
                                              toDisableDrawSelection);
    // A click on row 0 and a Ctrl click on row 1, at Y 23, build a selection of two that the right
    // click could destroy.
    t.Send(WM_LBUTTONDOWN, 100, 5, MK_LBUTTON);
    t.Send(WM_LBUTTONUP, 100, 5);
    t.Send(WM_LBUTTONDOWN, 100, 23, MK_LBUTTON | MK_CONTROL);
    t.Send(WM_LBUTTONUP, 100, 23, MK_CONTROL);
    ASSERT_EQ(t.Tree->SelectedCount(), 2u);
    TRecordingMenu menu;
    t.Tree->OnGetPopupMenu = [&](TBaseDataTree*, PDataNode, TColumnIndex, TPoint, bool&, TPopupMenu*& Menu) {
        Menu = &menu;
    };
    // Row 1 is part of the selection, and a menu is going to open for it, so both rows stay
    // selected for the menu to act on.
    t.RightClick(100, 23);
    EXPECT_EQ(t.Tree->SelectedCount(), 2u);
    EXPECT_EQ(menu.Shown.size(), 1u);
    // Without a menu the same right click follows right-click selection and leaves row 1 as the
    // single selected node.
    t.Tree->OnGetPopupMenu = nullptr;
    t.RightClick(100, 23);
    EXPECT_EQ(t.Tree->GetSortedSelection(false), std::vector<PDataNode>{t.Row(1)});
}

TEST(HeaderMenus, RightReleaseOpensTheHeadersMenuOrAsksForTheColumn)
{
    TPointerHost t(2, 3);
    TRecordingMenu asked, own;
    std::vector<std::pair<PDataNode, TColumnIndex>> requests;
    t.Tree->OnGetPopupMenu = [&](TBaseDataTree*, PDataNode Node, TColumnIndex Column, TPoint, bool&,
                                 TPopupMenu*& Menu) {
        requests.emplace_back(Node, Column);
        Menu = &asked;
    };
    // X 150 is in the second of the 100-pixel columns and Y -5 inside the header, so the request
    // names column 1 and no node.
    t.SendNC(WM_NCRBUTTONDOWN, 150, -5);
    t.SendNC(WM_NCRBUTTONUP, 150, -5);
    EXPECT_EQ(requests, (std::vector<std::pair<PDataNode, TColumnIndex>>{{nullptr, 1}}));
    EXPECT_EQ(asked.Shown, (std::vector<std::pair<int, int>>{t.Screen(150, -5)}));
    EXPECT_EQ(asked.PopupComponent, t.Tree);
    // A menu set on the header goes before the event: the release over column 2 opens it, and the
    // number of requests stays at 1.
    t.Tree->Header().SetPopupMenu(&own);
    t.SendNC(WM_NCRBUTTONUP, 250, -5);
    EXPECT_EQ(own.Shown.size(), 1u);
    EXPECT_EQ(requests.size(), 1u);

    // A menu or an image list freed while the header holds it is forgotten, not used.
    {
        // The inner block destroys the menu and the image list while the header still refers to
        // them. Both references must read as null afterwards.
        TRecordingMenu gone;
        TCustomImageList images(nullptr);
        t.Tree->Header().SetPopupMenu(&gone);
        t.Tree->Header().SetImages(&images);
    }
    EXPECT_EQ(t.Tree->Header().PopupMenu(), nullptr);
    EXPECT_EQ(t.Tree->Header().Images(), nullptr);
    // With the header's menu gone the release falls back to asking the handler, which brings the
    // requests to 2.
    t.SendNC(WM_NCRBUTTONUP, 250, -5);
    EXPECT_EQ(requests.size(), 2u);
}

TEST(HeaderMenus, MenuFreedByTheHeaderMouseUpHandlerIsNotOpened)
{
    // Counts its openings outside itself, so a freed one can still be asked about.
    struct TCountingMenu : TPopupMenu {
        explicit TCountingMenu(int& AOpened) : TPopupMenu(nullptr), Opened(AOpened) {}
        // A reference to a counter in the test, which is still readable after the menu has been
        // deleted.
        int& Opened;
        void Popup(int, int) override { ++Opened; }
    };
    // The round that frees nothing shows that the menu opens under the same messages, so the 0 of
    // the other round is due to the deletion.
    for (bool freed : {false, true}) {
        SCOPED_TRACE(freed ? "the menu freed by OnHeaderMouseUp" : "nothing freed");
        OnBothHeaps([&] {
            TPointerHost t(2, 3);
            int opened = 0, ups = 0;
            TCountingMenu* menu = new TCountingMenu(opened);
            t.Tree->Header().SetPopupMenu(menu);
            // Runs during the release, before the header would open its menu. Setting the pointer
            // to null after the delete keeps the later comparison and the final delete valid.
            t.Tree->OnHeaderMouseUp = [&](TVTHeader*, TMouseButton, TShiftState, int, int) {
                ++ups;
                if (freed) {
                    delete menu;
                    menu = nullptr;
                }
            };
            t.SendNC(WM_NCRBUTTONDOWN, 250, -5);
            t.SendNC(WM_NCRBUTTONUP, 250, -5);
            EXPECT_EQ(ups, 1);
            EXPECT_EQ(opened, freed ? 0 : 1);
            // One check serves both rounds: the header still holds the menu if it lives, and null
            // if it was freed.
            EXPECT_EQ(t.Tree->Header().PopupMenu(), menu);
            t.Tree->OnHeaderMouseUp = nullptr;
            // In the round where the handler freed the menu the pointer is null, and deleting null
            // does nothing.
            delete menu;
        });
    }
}

TEST(TreeCursor, SplittersOfFixedColumnsHotNodesAndTheHandlerChooseTheCursor)
{
    TPointerHost t(4, 2);
    t.Tree->TreeOptions().SetMiscOptions(t.Tree->TreeOptions().MiscOptions() | toNodeHeightResize);
    // Y 35 is the last line of row 1 and Y 36 the first of row 2; both belong to the splitter that
    // sizes row 1. X 50 is in the fixed column, X 150 in the scrolling one.
    EXPECT_EQ(t.Tree->ClientCursorAt(TPoint(50, 18 * 2 - 1)), crVertSplit) << "lower edge, fixed column";
    EXPECT_EQ(t.Tree->ClientCursorAt(TPoint(50, 18 * 2)), crVertSplit) << "upper edge sizes the row above";
    EXPECT_EQ(t.Tree->ClientCursorAt(TPoint(150, 18 * 2 - 1)), crDefault) << "not in a scrolling column";
    EXPECT_EQ(t.Tree->ClientCursorAt(TPoint(50, 0)), crDefault) << "no row above the first";
    EXPECT_EQ(t.Tree->ClientCursorAt(TPoint(50, 9)), crDefault);
    EXPECT_EQ(TreeCursorHandle(crVertSplit), LoadCursorW(nullptr, IDC_SIZENS));

    t.Tree->TreeOptions().SetPaintOptions(t.Tree->TreeOptions().PaintOptions() | toHotTrack);
    t.Tree->TreeOptions().SetSelectionOptions(toFullRowSelect);
    t.Tree->HotCursor = crHandPoint;
    // The move makes row 2 the hot node; full row selection is on because the point need not be
    // over the caption. The hot cursor is then used for it, until the OnGetCursor handler replaces
    // that choice.
    t.Send(WM_MOUSEMOVE, 150, 18 * 2 + 9);
    ASSERT_EQ(t.Tree->HotNode(), t.Row(2));
    EXPECT_EQ(t.Tree->ClientCursorAt(TPoint(150, 18 * 2 + 9)), crHandPoint);
    t.Tree->OnGetCursor = [](TBaseDataTree*, TCursor& Cursor) { Cursor = crIBeam; };
    EXPECT_EQ(t.Tree->ClientCursorAt(TPoint(150, 18 * 2 + 9)), crIBeam);

    // Leaving the window forgets the hot node.
    std::vector<std::pair<PDataNode, PDataNode>> changes;
    // Installed only now, so the list holds the change caused by leaving and not the earlier one
    // that made row 2 hot.
    t.Tree->OnHotChange = [&](TBaseDataTree*, PDataNode Old, PDataNode New) {
        changes.emplace_back(Old, New);
    };
    t.Tree->Perform(CM_MOUSELEAVE, 0, 0);
    EXPECT_EQ(t.Tree->HotNode(), nullptr);
    EXPECT_EQ(changes, (std::vector<std::pair<PDataNode, PDataNode>>{{t.Row(2), nullptr}}));
}

TEST(HeaderCursor, SplittersGiveTheirCursorsAndTheHandlerHasTheLastWord)
{
    TPointerHost t(2, 3);
    TVTHeader& header = t.Tree->Header();
    header.SetOptions(header.Options() | hoHeightResize);
    // The header ends where the client area begins, at Y 0. Points at -1 and 1 both count as its
    // lower edge, while 2 is already outside.
    EXPECT_EQ(header.CursorAt(TPoint(150, -1)), TreeCursorHandle(crVertSplit));
    EXPECT_EQ(header.CursorAt(TPoint(150, 1)), TreeCursorHandle(crVertSplit));
    EXPECT_EQ(header.CursorAt(TPoint(150, 2)), TreeCursorHandle(crDefault));
    // X 199 is next to the border between columns 1 and 2 at 200, and Y -8 is far enough from the
    // lower edge for the column splitter to apply.
    EXPECT_EQ(header.CursorAt(TPoint(199, -8)), TreeCursorHandle(crHeaderSplit));
    EXPECT_EQ(header.CursorAt(TPoint(150, -8)), TreeCursorHandle(crDefault));
    HCURSOR wait = LoadCursorW(nullptr, IDC_WAIT);
    t.Tree->OnGetHeaderCursor = [&](TVTHeader*, HCURSOR& Cursor) { Cursor = wait; };
    EXPECT_EQ(header.CursorAt(TPoint(150, -8)), wait);
}

TEST(NodeHeightTracking, PressOnAFixedColumnsSplitterSizesTheRowUnlessRefused)
{
    TPointerHost t(4, 2);
    t.Tree->TreeOptions().SetMiscOptions(t.Tree->TreeOptions().MiscOptions() | toNodeHeightResize |
                                         toNodeHeightDblClickResize);
    std::vector<PDataNode> tracked;
    bool refuse = false;
    t.Tree->OnNodeHeightTracking = [&](TBaseDataTree*, PDataNode Node, TColumnIndex Column, TShiftState,
                                       TPoint&, TPoint, bool& Allowed) {
        tracked.push_back(Node);
        EXPECT_EQ(Column, 0);
        Allowed = !refuse;
    };
    // The upper edge of row 2 is the lower edge of row 1.
    t.Send(WM_LBUTTONDOWN, 50, 18 * 2, MK_LBUTTON);
    EXPECT_TRUE(t.Tree->HasState(tsNodeHeightTrackPending));
    t.Send(WM_MOUSEMOVE, 50, 40, MK_LBUTTON);
    EXPECT_TRUE(t.Tree->HasState(tsNodeHeightTracking));
    // Row 1 begins at Y 18, so the pointer at 48 makes it 30 pixels high. The height is measured
    // from the row's top and not from the point of the press.
    t.Send(WM_MOUSEMOVE, 50, 18 + 30, MK_LBUTTON);
    EXPECT_EQ(t.Tree->GetNodeHeight(t.Row(1)), 30u);
    // The pointer is now above the row: 5 - 18 would be -13, which is raised to 1.
    t.Send(WM_MOUSEMOVE, 50, 5, MK_LBUTTON);
    EXPECT_EQ(t.Tree->GetNodeHeight(t.Row(1)), 1u) << "a row keeps at least one pixel";
    refuse = true;
    // Allowed, this move would give a height of 60 - 18 = 42. The refusal keeps the last accepted
    // height.
    t.Send(WM_MOUSEMOVE, 50, 60, MK_LBUTTON);
    EXPECT_EQ(t.Tree->GetNodeHeight(t.Row(1)), 1u);
    t.Send(WM_LBUTTONUP, 50, 60);
    EXPECT_FALSE(t.Tree->HasState(tsNodeHeightTracking));
    // As many entries as moves were sent, the refused one among them, and each names the row above
    // the splitter although the press was on row 2.
    EXPECT_EQ(tracked, (std::vector<PDataNode>{t.Row(1), t.Row(1), t.Row(1), t.Row(1)}));
    EXPECT_EQ(t.Tree->SelectedCount(), 0u);

    // A double click on the splitter (the top of row 2, one pixel below row 1's) gives the row its
    // default height back.
    t.Send(WM_LBUTTONDBLCLK, 50, 19, MK_LBUTTON);
    t.Send(WM_LBUTTONUP, 50, 19);
    EXPECT_EQ(t.Tree->GetNodeHeight(t.Row(1)), t.Tree->DefaultNodeHeight());

    // In a scrolling column the same press is an ordinary click.
    t.Tree->TreeOptions().SetSelectionOptions(toFullRowSelect);
    // Y 53 is the last line of row 2, a splitter position in a fixed column. At X 150 it just
    // focuses the row.
    t.Send(WM_LBUTTONDOWN, 150, 18 * 3 - 1, MK_LBUTTON);
    EXPECT_FALSE(t.Tree->HasState(tsNodeHeightTrackPending));
    t.Send(WM_LBUTTONUP, 150, 18 * 3 - 1);
    EXPECT_EQ(t.Tree->FocusedNode(), t.Row(2));
}

TEST(HeaderHeightTracking, LowerEdgeFollowsTheMouseWithEventsInOrder)
{
    TPointerHost t(2, 3);
    TVTHeader& header = t.Tree->Header();
    header.SetOptions(header.Options() | hoHeightResize | hoHeightDblClickResize);
    std::vector<std::string> events;
    bool refuse = false;
    // The four handlers write into one list, so the test can check their order relative to each
    // other as well as their number.
    t.Tree->OnBeforeHeaderHeightTracking = [&](TVTHeader*, TShiftState) { events.push_back("before"); };
    t.Tree->OnHeaderHeightTracking = [&](TVTHeader*, TPoint& P, TShiftState, bool& Allowed) {
        events.push_back("track " + std::to_string(P.y));
        Allowed = !refuse;
    };
    t.Tree->OnAfterHeaderHeightTracking = [&](TVTHeader*) { events.push_back("after"); };
    t.Tree->OnHeaderMouseDown = [&](TVTHeader*, TMouseButton, TShiftState, int, int) {
        events.push_back("down");
    };
    int h = header.Height();
    // The press on the edge reports the start of the tracking before the ordinary mouse-down
    // event, which the expected list below relies on.
    t.SendNC(WM_NCLBUTTONDOWN, 150, -1);
    EXPECT_TRUE(header.States() & hsHeightTrackPending);
    t.Send(WM_MOUSEMOVE, 150, 3, MK_LBUTTON);
    EXPECT_EQ(header.Height(), h) << "the first move only starts the tracking";
    // The pointer's client Y is added to the height: 10 pixels below the old edge make the header
    // 10 higher.
    t.Send(WM_MOUSEMOVE, 150, 10, MK_LBUTTON);
    EXPECT_EQ(header.Height(), h + 10);
    refuse = true;
    t.Send(WM_MOUSEMOVE, 150, 5, MK_LBUTTON);
    EXPECT_EQ(header.Height(), h + 10);
    // The refused move was still offered to the handler, so it appears in the list as track 5. The
    // release ends the tracking and clears the header's states.
    t.Send(WM_LBUTTONUP, 150, 5);
    EXPECT_EQ(header.States(), 0);
    EXPECT_EQ(events, (std::vector<std::string>{"before", "down", "track 10", "track 5", "after"}));

    // Escape ends a tracking and keeps the height reached.
    events.clear();
    refuse = false;
    t.SendNC(WM_NCLBUTTONDOWN, 150, -1);
    t.Send(WM_MOUSEMOVE, 150, 3, MK_LBUTTON);
    // The header starts this round at h + 10, and four pixels above its edge gives h + 6.
    t.Send(WM_MOUSEMOVE, 150, -4, MK_LBUTTON);
    SendMessageW(t.Tree->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(header.Height(), h + 6);
    EXPECT_EQ(header.States(), 0);
    EXPECT_EQ(events.back(), "after");

    // A double click on the edge shrinks the header to its minimum.
    t.SendNC(WM_NCLBUTTONDBLCLK, 150, -1);
    EXPECT_EQ(header.Height(), header.MinHeight());
}

TEST(HeaderColumnDrag, DroppedColumnsMoveAndDropsOutsideOrCancelledLeaveTheOrder)
{
    TPointerHost t(2, 3);
    TVTHeader& header = t.Tree->Header();
    TDataTreeColumns& columns = header.Columns();
    // The host fixture fixes the first column; here it is made an ordinary one so that it can be
    // dragged and others can be placed before it.
    columns[0].SetOptions(columns[0].Options() & ~coFixed);
    header.SetOptions(header.Options() | hoDrag);
    std::vector<std::string> events;
    t.Tree->OnHeaderDragging = [&](TVTHeader*, TColumnIndex C, bool&) {
        events.push_back("dragging " + std::to_string(C));
    };
    t.Tree->OnHeaderDragged = [&](TVTHeader*, TColumnIndex C, int Old) {
        events.push_back("dragged " + std::to_string(C) + " from " + std::to_string(Old));
    };
    TPoint outAt;
    t.Tree->OnHeaderDraggedOut = [&](TVTHeader*, TColumnIndex C, TPoint P) {
        events.push_back("out " + std::to_string(C));
        outAt = P;
    };
    t.Tree->OnHeaderClick = [&](TVTHeader*, TColumnIndex C, TMouseButton, TShiftState, int, int) {
        events.push_back("click " + std::to_string(C));
    };
    // Column 0 dropped after column 2 takes position 2.
    t.SendNC(WM_NCLBUTTONDOWN, 50, -5);
    EXPECT_TRUE(header.States() & hsDragPending);
    // One pixel is not yet a drag, so a slightly unsteady click remains a click. The move to 120
    // is far enough, and a drag image as wide as the column appears.
    t.Send(WM_MOUSEMOVE, 51, -5, MK_LBUTTON);
    EXPECT_TRUE(header.States() & hsDragPending) << "within the drag threshold";
    t.Send(WM_MOUSEMOVE, 120, -5, MK_LBUTTON);
    EXPECT_TRUE(header.States() & hsDragging);
    ASSERT_NE(header.DragImage(), nullptr);
    EXPECT_EQ(header.DragImage()->DragImageBitmap()->Width(), 100);
    // X 280 is in the right half of column 2, which covers 200 to 299, so the drop goes behind it.
    // The order becomes 1, 2, 0.
    t.Send(WM_MOUSEMOVE, 280, -5, MK_LBUTTON);
    EXPECT_EQ(columns.DropTarget, 2);
    EXPECT_FALSE(columns.DropBefore);
    t.Send(WM_LBUTTONUP, 280, -5);
    EXPECT_EQ(columns[0].Position(), 2u);
    EXPECT_EQ(header.States(), 0);
    // Both moves made while dragging are reported, the one to 120 and the one to 280; the move
    // within the threshold is not.
    EXPECT_EQ(events, (std::vector<std::string>{"dragging 0", "dragging 0", "dragged 0 from 0"}))
        << "the handler sees the position the column had before the drop";

    // Column 2 (now at position 1) dropped before column 1 (position 0) takes position 0.
    events.clear();
    // Column 2 now covers 100 to 199, so the press at 150 takes hold of it. X 20 is in the left
    // half of column 1, so the drop goes in front and the order becomes 2, 1, 0.
    t.SendNC(WM_NCLBUTTONDOWN, 150, -5);
    t.Send(WM_MOUSEMOVE, 100, -5, MK_LBUTTON);
    t.Send(WM_MOUSEMOVE, 20, -5, MK_LBUTTON);
    t.Send(WM_LBUTTONUP, 20, -5);
    EXPECT_EQ(columns[2].Position(), 0u);
    EXPECT_EQ(columns[1].Position(), 1u);

    // Released outside the window: dragged out, order kept. Escape: nothing at all.
    events.clear();
    t.SendNC(WM_NCLBUTTONDOWN, 50, -5);
    t.Send(WM_MOUSEMOVE, 150, -5, MK_LBUTTON);
    // The release at Y -100 is well above the header. The handler gets the point in screen
    // coordinates, while the test sent it in client ones.
    t.Send(WM_LBUTTONUP, 150, -100);
    EXPECT_EQ(events.back(), "out 2");
    EXPECT_EQ(outAt, t.Tree->ClientToScreen(TPoint(150, -100)));
    EXPECT_EQ(columns[2].Position(), 0u);
    events.clear();
    t.SendNC(WM_NCLBUTTONDOWN, 50, -5);
    t.Send(WM_MOUSEMOVE, 150, -5, MK_LBUTTON);
    SendMessageW(t.Tree->Handle(), WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(header.States(), 0);
    // Just the one move was reported before Escape: no drop, no drag out and no click follow.
    EXPECT_EQ(events, std::vector<std::string>{"dragging 2"});
    EXPECT_EQ(columns[2].Position(), 0u);

    // A press without a drag is a click.
    events.clear();
    // Press and release at the same point in the column at position 1, which is column 1 in the
    // present order 2, 1, 0.
    t.SendNC(WM_NCLBUTTONDOWN, 150, -5);
    t.Send(WM_LBUTTONUP, 150, -5);
    EXPECT_EQ(events, std::vector<std::string>{"click 1"});
}
