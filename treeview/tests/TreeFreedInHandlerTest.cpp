// A handler that frees the tree itself: the tree is out of its owner's and parent's lists and its watchers
// read it as gone as soon as it is freed, while the tree code still on the stack closes on memory that is
// the tree's; the tree is destroyed once that code has returned. Each road runs on both heaps, beside the
// same road whose handler frees nothing.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/Component.h"
#include "framework/testing/BothHeaps.h"
#include "treeview/DataTreeHeader.h"
#include "treeview/tests/PaintProbe.h"
#include "treeview/tests/TreeChecker.h"

namespace {

// A tree that says when its destructor has run.
class TCountedTree : public TPaintProbeTree {
public:
    TCountedTree(TComponent* AOwner, bool& Destroyed) : TPaintProbeTree(AOwner), FDestroyed(Destroyed)
    {
        FDestroyed = false;
    }
    ~TCountedTree() override { FDestroyed = true; }

private:
    bool& FDestroyed;
};

// An owner that records the components it was told are gone.
class TRecordingOwner : public TComponent {
public:
    using TComponent::TComponent;
    int Removed = 0;

protected:
    void Notification(TComponent* AComponent, TOperation Operation) override
    {
        if (Operation == opRemove)
            ++Removed;
        TComponent::Notification(AComponent, Operation);
    }
};

// A form-like owner and parent with a tree of five nodes (the first with two children) in an off-screen
// window, with three columns and a visible header.
struct TOwnedTree {
    bool Destroyed = false;
    TRecordingOwner Owner{nullptr};
    TRecordingOwner Referrer{nullptr}; // refers to the tree through a free notification
    TWinControl Host{nullptr};
    TCountedTree* Tree = new TCountedTree(&Owner, Destroyed);
    // What the handler saw right after it freed the tree.
    bool WatchGoneAtDelete = false, DestroyedAtDelete = true;
    int OwnedAtDelete = -1, ChildrenAtDelete = -1, ReferrerToldAtDelete = -1;
    int Calls = 0;

    TOwnedTree()
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 600, 500);
        Tree->SetParent(&Host);
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(0, 0, 400, 300);
        Tree->ContentWidth = 40;
        TDataTreeColumns& columns = Tree->Header().Columns();
        for (int i = 0; i < 3; ++i)
            columns.Add()->SetWidth(100);
        Tree->Header().SetOptions(Tree->Header().Options() | hoVisible);
        Host.HandleNeeded();
        Tree->SetRootNodeCount(5);
        Tree->SetNodeChildCount(Tree->GetFirst(), 2);
        Tree->FreeNotification(&Referrer);
    }
    // The handler's part: counts the call and, when asked, frees the tree (once) and records what the
    // outside sees of it at that moment.
    void Handle(bool Free)
    {
        ++Calls;
        if (!Free || !Tree)
            return;
        TFreeWatch watch(Tree);
        TBaseDataTree* tree = Tree;
        Tree = nullptr;
        delete tree;
        WatchGoneAtDelete = watch.Gone();
        DestroyedAtDelete = Destroyed;
        OwnedAtDelete = Owner.ComponentCount();
        ChildrenAtDelete = Host.ControlCount();
        ReferrerToldAtDelete = Referrer.Removed;
    }
    // Serves the messages posted meanwhile, until the tree is destroyed (bounded).
    void ServeUntilDestroyed()
    {
        for (int i = 0; i < 200 && !Destroyed; ++i) {
            MSG m;
            while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&m);
                DispatchMessageW(&m);
            }
            if (!Destroyed)
                Sleep(5);
        }
    }
    HWND Wnd() { return Tree->Handle(); }
};

struct TRoad {
    const char* Name;
    // Sets the handler that calls Handle(Free) on the road.
    std::function<void(TOwnedTree&, bool Free)> Arm;
    // Drives the road as a caller would.
    std::function<void(TOwnedTree&)> Drive;
    // Brings the tree where the road starts, before the handler is set.
    std::function<void(TOwnedTree&)> Prepare = nullptr;
};

void SendNC(TOwnedTree& T, UINT Msg, int X, int Y)
{
    TPoint s = T.Tree->ClientToScreen(TPoint(X, Y));
    SendMessageW(T.Wnd(), Msg, HTBORDER, MAKELPARAM(s.x, s.y));
}

void FocusFirst(TOwnedTree& T)
{
    T.Tree->SetFocusedNode(T.Tree->GetFirst());
}

// Shows the host and lets it paint once, so that the road's paint is the only one asked for.
void ShowHost(TOwnedTree& T)
{
    SetWindowPos(T.Host.Handle(), nullptr, 0, 0, 0, 0,
                 SWP_SHOWWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(T.Host.Handle());
    UpdateWindow(T.Wnd());
}

const std::vector<TRoad>& Roads()
{
    static const std::vector<TRoad> roads = {
        {"OnChange from a key",
         [](TOwnedTree& T, bool F) { T.Tree->OnChange = [&T, F](TBaseDataTree*, PDataNode) { T.Handle(F); }; },
         [](TOwnedTree& T) { SendMessageW(T.Wnd(), WM_KEYDOWN, VK_DOWN, 1); }, FocusFirst},
        {"OnChange from selecting a node",
         [](TOwnedTree& T, bool F) { T.Tree->OnChange = [&T, F](TBaseDataTree*, PDataNode) { T.Handle(F); }; },
         [](TOwnedTree& T) { T.Tree->SetSelected(T.Tree->GetLast(), true); }},
        {"OnChange from the end of an update",
         [](TOwnedTree& T, bool F) { T.Tree->OnChange = [&T, F](TBaseDataTree*, PDataNode) { T.Handle(F); }; },
         [](TOwnedTree& T) {
             T.Tree->BeginUpdate();
             T.Tree->SetSelected(T.Tree->GetLast(), true);
             T.Tree->EndUpdate();
         }},
        {"OnChange from a click on a row",
         [](TOwnedTree& T, bool F) { T.Tree->OnChange = [&T, F](TBaseDataTree*, PDataNode) { T.Handle(F); }; },
         [](TOwnedTree& T) {
             SendMessageW(T.Wnd(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 27));
             if (T.Tree)
                 SendMessageW(T.Wnd(), WM_LBUTTONUP, 0, MAKELPARAM(30, 27));
         }},
        {"OnHeaderClick",
         [](TOwnedTree& T, bool F) {
             T.Tree->OnHeaderClick = [&T, F](TVTHeader*, TColumnIndex, TMouseButton, TShiftState, int, int) {
                 T.Handle(F);
             };
         },
         [](TOwnedTree& T) {
             SendNC(T, WM_NCLBUTTONDOWN, 150, -5);
             if (T.Tree)
                 SendNC(T, WM_NCLBUTTONUP, 150, -5);
         }},
        {"OnKeyAction",
         [](TOwnedTree& T, bool F) {
             T.Tree->OnKeyAction = [&T, F](TBaseDataTree*, WORD&, TShiftState&, bool&) { T.Handle(F); };
         },
         [](TOwnedTree& T) { SendMessageW(T.Wnd(), WM_KEYDOWN, VK_DOWN, 1); }, FocusFirst},
        {"OnFocusChanged from a key",
         [](TOwnedTree& T, bool F) {
             T.Tree->OnFocusChanged = [&T, F](TBaseDataTree*, PDataNode, TColumnIndex) { T.Handle(F); };
         },
         [](TOwnedTree& T) { SendMessageW(T.Wnd(), WM_KEYDOWN, VK_END, 1); }, FocusFirst},
        {"OnExpanded from a key",
         [](TOwnedTree& T, bool F) {
             T.Tree->OnExpanded = [&T, F](TBaseDataTree*, PDataNode) { T.Handle(F); };
         },
         [](TOwnedTree& T) { SendMessageW(T.Wnd(), WM_KEYDOWN, VK_RIGHT, 1); }, FocusFirst},
        {"OnStructureChange from adding a node",
         [](TOwnedTree& T, bool F) {
             T.Tree->OnStructureChange = [&T, F](TBaseDataTree*, PDataNode, TChangeReason) { T.Handle(F); };
         },
         [](TOwnedTree& T) { T.Tree->AddChild(T.Tree->GetFirst()); }},
        {"OnFreeNode from deleting a node",
         [](TOwnedTree& T, bool F) { T.Tree->OnFreeNode = [&T, F](TBaseDataTree*, PDataNode) { T.Handle(F); }; },
         [](TOwnedTree& T) { T.Tree->DeleteNode(T.Tree->GetFirst()); }},
        {"OnScroll from the scroll bar",
         [](TOwnedTree& T, bool F) {
             T.Tree->OnScroll = [&T, F](TBaseDataTree*, int, int) { T.Handle(F); };
         },
         [](TOwnedTree& T) { SendMessageW(T.Wnd(), WM_VSCROLL, SB_PAGEDOWN, 0); },
         [](TOwnedTree& T) { T.Tree->SetRootNodeCount(100); }},
        {"OnBeforePaint",
         [](TOwnedTree& T, bool F) {
             T.Tree->OnBeforePaint = [&T, F](TBaseDataTree*, TCanvas*) { T.Handle(F); };
         },
         [](TOwnedTree& T) { RedrawWindow(T.Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); },
         ShowHost},
        {"OnBeforeCellPaint",
         [](TOwnedTree& T, bool F) {
             T.Tree->OnBeforeCellPaint = [&T, F](TBaseDataTree*, TCanvas*, PDataNode, TColumnIndex,
                                                 TVTCellPaintMode, TRect, TRect&) { T.Handle(F); };
         },
         [](TOwnedTree& T) { RedrawWindow(T.Wnd(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); },
         ShowHost},
        {"OnUpdating from a public update",
         [](TOwnedTree& T, bool F) {
             T.Tree->OnUpdating = [&T, F](TBaseDataTree*, TVTUpdateState) { T.Handle(F); };
         },
         [](TOwnedTree& T) {
             T.Tree->BeginUpdate();
             if (T.Tree)
                 T.Tree->EndUpdate();
         }},
    };
    return roads;
}

} // namespace

TEST(TreeFreedInHandler, EveryRoadWithdrawsTheTreeAtOnceAndDestroysItOnceItsCodeReturned)
{
    for (const TRoad& road : Roads()) {
        SCOPED_TRACE(road.Name);
        OnBothHeaps([&] {
            bool destroyed = false;
            {
                TOwnedTree t;
                if (road.Prepare)
                    road.Prepare(t);
                road.Arm(t, true);
                road.Drive(t);
                ASSERT_GE(t.Calls, 1) << "the road never reached its handler";
                EXPECT_EQ(t.Tree, nullptr);
                // Freed inside the handler: out of every list and read as gone at once...
                EXPECT_TRUE(t.WatchGoneAtDelete);
                EXPECT_EQ(t.OwnedAtDelete, 0);
                EXPECT_EQ(t.ChildrenAtDelete, 0);
                EXPECT_EQ(t.ReferrerToldAtDelete, 1);
                // ...destroyed once the tree's own code returned (a road without a message of its own waits
                // for the next one).
                t.ServeUntilDestroyed();
                EXPECT_TRUE(t.Destroyed);
                destroyed = t.Destroyed;
                EXPECT_EQ(t.Referrer.Removed, 1);
            }
            EXPECT_TRUE(destroyed);
        });
    }
}

TEST(TreeFreedInHandler, EveryRoadWhoseHandlerFreesNothingKeepsTheTreeWorking)
{
    for (const TRoad& road : Roads()) {
        SCOPED_TRACE(road.Name);
        OnBothHeaps([&] {
            TOwnedTree t;
            if (road.Prepare)
                road.Prepare(t);
            road.Arm(t, false);
            road.Drive(t);
            EXPECT_GE(t.Calls, 1);
            ASSERT_NE(t.Tree, nullptr);
            EXPECT_FALSE(t.Destroyed);
            EXPECT_TRUE(TreeIsConsistent(*t.Tree));
            EXPECT_EQ(t.Owner.ComponentCount(), 1);
            EXPECT_EQ(t.Host.ControlCount(), 1);
            // The tree still takes a key and a click.
            t.Tree->SetFocusedNode(t.Tree->GetFirst());
            SendMessageW(t.Wnd(), WM_KEYDOWN, VK_DOWN, 1);
            EXPECT_EQ(t.Tree->FocusedNode(), t.Tree->GetNextVisible(t.Tree->GetFirst()));
        });
    }
}

TEST(TreeFreedInHandler, TreeFreedOutsideItsOwnCodeGoesAtOnceAndItsOwnerForgetsIt)
{
    OnBothHeaps([] {
        TOwnedTree t;
        TFreeWatch watch(t.Tree);
        delete t.Tree;
        t.Tree = nullptr;
        EXPECT_TRUE(t.Destroyed);
        EXPECT_TRUE(watch.Gone());
        EXPECT_EQ(t.Owner.ComponentCount(), 0);
        EXPECT_EQ(t.Host.ControlCount(), 0);
        EXPECT_EQ(t.Referrer.Removed, 1);
    });
}

TEST(TreeFreedInHandler, OwnerAndParentFreedAfterAHandlerFreedTheTreeFreeItOnce)
{
    OnBothHeaps([] {
        auto* owner = new TRecordingOwner(nullptr);
        auto* host = new TWinControl(nullptr);
        host->ControlStyle |= csAcceptsControls;
        host->SetBounds(-3000, -3000, 600, 500);
        bool destroyed = false;
        auto* tree = new TCountedTree(owner, destroyed);
        tree->SetParent(host);
        tree->SetBounds(0, 0, 400, 300);
        host->HandleNeeded();
        tree->SetRootNodeCount(3);
        tree->SetFocusedNode(tree->GetFirst());
        // The handler frees the owner and the parent, which free the tree with them, as closing a form does.
        tree->OnFocusChanged = [&](TBaseDataTree*, PDataNode, TColumnIndex) {
            delete owner;
            owner = nullptr;
            delete host;
            host = nullptr;
        };
        SendMessageW(tree->Handle(), WM_KEYDOWN, VK_DOWN, 1);
        EXPECT_EQ(owner, nullptr);
        EXPECT_TRUE(destroyed);
    });
}

TEST(TreeFreedInHandler, TreeLeftToItsOwnerIsFreedByItOnce)
{
    OnBothHeaps([] {
        bool destroyed = false;
        {
            TRecordingOwner owner(nullptr);
            TWinControl host(nullptr);
            host.ControlStyle |= csAcceptsControls;
            auto* tree = new TCountedTree(&owner, destroyed);
            tree->SetParent(&host);
            tree->SetRootNodeCount(3);
            // The parent, destroyed first, frees it; the owner then finds it gone from its list.
        }
        EXPECT_TRUE(destroyed);
    });
}
