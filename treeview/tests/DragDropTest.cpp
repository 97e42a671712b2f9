// OLE drag and drop of tree nodes with the system's part played by the test: the source tree runs its whole
// drag, and where the system's loop would call the target's IDropTarget, the test calls it the same way.
// Also the drag manager's source answers, the suggested effects, drop modes, expanding on hover and the
// drag image's strips and alpha channel.

#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <functional>
#include <optional>

#include "framework/ComPtr.h"
#include "framework/testing/FreedFill.h"
#include "treeview/tests/ExchangeFixture.h"

namespace {

using Outline = std::vector<std::string>;

// A tree whose drag loop a test can replace. BeginDrag reaches RunOleDragDrop, which hands the
// data object to System if one is set, and System plays the mouse by calling the target, mostly
// through Deliver.
class TDragTree : public TExchangeTree {
public:
    explicit TDragTree(TComponent* Owner) : TExchangeTree(Owner, false)
    {
        for (const wchar_t* f : {L"Tree View Data", L"Unicode text"})
            ClipboardFormats().Add(f);
        TreeOptions().SetSelectionOptions(TreeOptions().SelectionOptions() | toMultiSelect);
    }
    // Stands in for the system's modal loop.
    std::function<void(IDataObject*, DWORD Allowed, DWORD& Effect)> System;
    using TBaseDataTree::SuggestDropEffect;

protected:
    // Effect goes by reference, so what System leaves in it returns to the source tree as the
    // outcome of the drag. With no System set the inherited loop runs.
    void RunOleDragDrop(IDataObject* DataObject, DWORD AllowedEffects, DWORD& Effect) override
    {
        if (System)
            System(DataObject, AllowedEffects, Effect);
        else
            TExchangeTree::RunOleDragDrop(DataObject, AllowedEffects, Effect);
    }
};

// Turns the place relative to the target row into an attach mode relative to the target node.
// Modes without such a place, dmNowhere among them, give amNoWhere.
TVTNodeAttachMode AttachModeOf(TVTDropMode Mode)
{
    switch (Mode) {
    case dmAbove:
        return amInsertBefore;
    case dmBelow:
        return amInsertAfter;
    case dmOnNode:
        return amAddChildLast;
    default:
        return amNoWhere;
    }
}

// Two trees side by side on one form, A as the usual source and B as the usual target. Both accept
// each drag and pass a drop on to ProcessDrop, while the fields record what the drop handler was
// given.
struct DragDrop : ::testing::Test {
    TForm* Form = new TForm(nullptr);
    // The form owns both trees, so it has to be declared before them, and deleting it in the
    // destructor frees them too.
    TDragTree* A = new TDragTree(Form);
    TDragTree* B = new TDragTree(Form);
    PDataNode A0, A1, A2, B0, B1;
    int Drops = 0;
    DWORD DropEffectSeen = 0;
    TVTDropMode DropModeSeen = dmNowhere;

    DragDrop()
    {
        Form->SetBounds(-2000, 0, 500, 300);
        for (TDragTree* t : {A, B}) {
            t->SetParent(Form);
            t->SetBounds(t == A ? 0 : 250, 0, 240, 200);
            t->OnDragOver = [](TBaseDataTree*, TObject*, TShiftState, TDragState, TPoint, TVTDropMode, DWORD&,
                               bool& Accept) { Accept = true; };
            t->OnDragDrop = [this](TBaseDataTree* Sender, TObject*, IDataObject* Data, const TFormatArray&,
                                   TShiftState, TPoint, DWORD& Effect, TVTDropMode Mode) {
                ++Drops;
                // Recorded before ProcessDrop, which gets Effect as well: a move within one tree
                // shows DROPEFFECT_MOVE here although the source is told DROPEFFECT_NONE in the
                // end.
                DropEffectSeen = Effect;
                DropModeSeen = Mode;
                Sender->ProcessDrop(Data, Sender->DropTargetNode(), Effect, AttachModeOf(Mode));
            };
        }
        A0 = A->Add(nullptr, L"a0");
        A1 = A->Add(nullptr, L"a1");
        A2 = A->Add(nullptr, L"a2");
        // Gives a0 a child, so the outlines show whether a whole branch travels. Outline writes a
        // node as its level and text, here 1:a0x.
        A->Add(A0, L"a0x");
        B0 = B->Add(nullptr, L"b0");
        B1 = B->Add(nullptr, L"b1");
        // ScreenPoint converts through the window handles and the targets are called directly, so
        // the windows must exist before a test starts.
        Form->HandleNeeded();
        A->HandleNeeded();
        B->HandleNeeded();
    }
    ~DragDrop() override { delete Form; }

    // A point in Node's row in screen coordinates, as IDropTarget expects them. Fraction goes down
    // the row: 0.8 of an 18 pixel row is 14 pixels below its top. OnLabel picks a spot 3 pixels
    // inside the text's left edge, otherwise it is 3 pixels before the row's right end, away from
    // the text.
    static POINTL ScreenPoint(TBaseDataTree* Tree, PDataNode Node, double Fraction, bool OnLabel = true)
    {
        TRect r = Tree->GetDisplayRect(Node, NoColumn, OnLabel);
        POINT p{OnLabel ? r.left + 3 : r.right - 3, r.top + int((r.bottom - r.top) * Fraction)};
        ClientToScreen(Tree->Handle(), &p);
        return POINTL{p.x, p.y};
    }
    // QueryInterface hands out a counted reference, which the returned pointer releases when it
    // goes out of scope.
    static TComPtr<IDropTarget> TargetOf(TBaseDataTree* Tree)
    {
        TComPtr<IDropTarget> target;
        EXPECT_EQ(
            Tree->DragManager()->QueryInterface(IID_IDropTarget, reinterpret_cast<void**>(target.Out())),
            S_OK);
        return target;
    }
    // The system's part: enter, one move and the drop over Target at Point; the effect the source gets.
    static void Deliver(TBaseDataTree* Target, POINTL Point, DWORD Keys, IDataObject* Data, DWORD Allowed,
                        DWORD& Effect, HRESULT* DropResult = nullptr)
    {
        TComPtr<IDropTarget> target = TargetOf(Target);
        // Each call reads the allowed effects from this variable and writes its answer over them,
        // so it is filled again before the next call. Otherwise DragOver and Drop would see only
        // what the call before had chosen.
        DWORD effect = Allowed;
        target->DragEnter(Data, Keys, Point, &effect);
        effect = Allowed;
        target->DragOver(Keys, Point, &effect);
        effect = Allowed;
        HRESULT result = target->Drop(Data, Keys, Point, &effect);
        if (DropResult)
            *DropResult = result;
        // A failed drop reaches the source as no effect, whatever the target left in the variable.
        Effect = SUCCEEDED(result) ? effect : DROPEFFECT_NONE;
    }
};

} // namespace

// During a drag the system asks the source whether to go on. Escape wins even with a button held,
// a second button pressed also cancels, one held button continues, and no button left means drop.
TEST_F(DragDrop, ManagerAnswersAsDropSource)
{
    TComPtr<IDropSource> source;
    ASSERT_EQ(A->DragManager()->QueryInterface(IID_IDropSource, reinterpret_cast<void**>(source.Out())),
              S_OK);
    struct Case {
        BOOL Escape;
        DWORD Keys;
        HRESULT Expected;
    } cases[] = {
        {TRUE, MK_LBUTTON, DRAGDROP_S_CANCEL},
        {FALSE, MK_LBUTTON | MK_RBUTTON, DRAGDROP_S_CANCEL},
        {FALSE, MK_LBUTTON, S_OK},
        {FALSE, MK_RBUTTON, S_OK},
        {FALSE, 0, DRAGDROP_S_DROP},
    };
    for (const Case& c : cases)
        EXPECT_EQ(source->QueryContinueDrag(c.Escape, c.Keys), c.Expected) << c.Keys;
    // This answer leaves the cursors to the system.
    EXPECT_EQ(source->GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
}

TEST_F(DragDrop, SuggestedEffectFollowsSourceAndModifiers)
{
    const DWORD all = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    // Without a link among the allowed effects, Ctrl+Shift has to fall back to a copy.
    const DWORD noLink = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    struct Case {
        bool FromSelf;
        TShiftState Shift;
        DWORD Allowed, Expected;
    } cases[] = {
        {true, 0, all, DROPEFFECT_MOVE},
        {false, 0, all, DROPEFFECT_COPY},
        {true, 0, DROPEFFECT_COPY, DROPEFFECT_COPY},
        {true, ssCtrl, all, DROPEFFECT_COPY},
        {false, ssShift, all, DROPEFFECT_MOVE},
        {false, ssCtrl | ssShift, all, DROPEFFECT_LINK},
        {false, ssCtrl | ssShift, noLink, DROPEFFECT_COPY},
        {true, ssAlt, all, DROPEFFECT_LINK},
    };
    // A is asked each time, and the source passed in decides: A itself stands for a drag within
    // one tree, B for one from another tree.
    for (const Case& c : cases)
        EXPECT_EQ(A->SuggestDropEffect(c.FromSelf ? A : B, c.Shift, TPoint(), c.Allowed), c.Expected)
            << c.FromSelf << " " << c.Shift << " " << c.Allowed;
}

TEST_F(DragDrop, WithoutAnOnDragOverHandlerNothingIsDropped)
{
    B->OnDragOver = nullptr;
    A->SetSelected(A1, true);
    A->System = [&](IDataObject* Data, DWORD Allowed, DWORD& Effect) {
        // Starts as success, so the E_FAIL expected below can only come from Drop.
        HRESULT result = S_OK;
        Deliver(B, ScreenPoint(B, B0, 0.5), MK_LBUTTON, Data, Allowed, Effect, &result);
        EXPECT_EQ(result, E_FAIL) << "a refused drop is no success";
    };
    // The whole drag runs inside this call, System included, so the locals it captured are still
    // alive and the checks below see the final state.
    A->BeginDrag(true);
    EXPECT_EQ(Drops, 0);
    EXPECT_EQ(B->Outline(), (Outline{"0:b0", "0:b1"}));
    EXPECT_EQ(A->Outline(), (Outline{"0:a0", "1:a0x", "0:a1", "0:a2"}));
}

TEST_F(DragDrop, MoveWithinOneTreeMovesTheNodesThemselves)
{
    // With this option a source that is told of a move deletes its dragged nodes. It is on here to
    // show that a move within the tree does not cost the nodes just moved.
    A->TreeOptions().SetAutoOptions(A->TreeOptions().AutoOptions() | toAutoDeleteMovedNodes);
    // Needed for dmBelow: without the drop mark the same spot counts as dmOnNode.
    A->TreeOptions().SetPaintOptions(A->TreeOptions().PaintOptions() | toShowDropmark);
    A->SetSelected(A0, true);
    bool draggingSeen = false;
    // A value no effect has, so the check proves that System wrote one.
    DWORD sourceEffect = 99;
    A->System = [&](IDataObject* Data, DWORD Allowed, DWORD& Effect) {
        // Read while the drag runs, because both the state and the drag selection are gone once
        // BeginDrag returns.
        draggingSeen = A->HasState(tsOLEDragging) && A->DragSelection() == std::vector<PDataNode>{A0};
        // Low in the row and off the text means below a2, so a0 is inserted after it and ends up
        // last, with its child.
        Deliver(A, ScreenPoint(A, A2, 0.8, false), MK_LBUTTON, Data, Allowed, Effect);
        sourceEffect = Effect;
    };
    A->BeginDrag(true);
    EXPECT_TRUE(draggingSeen);
    EXPECT_EQ(Drops, 1);
    EXPECT_EQ(DropEffectSeen, DWORD(DROPEFFECT_MOVE)) << "within one tree a move is suggested";
    EXPECT_EQ(DropModeSeen, dmBelow);
    EXPECT_EQ(A->Outline(), (Outline{"0:a1", "0:a2", "0:a0", "1:a0x"})) << "moved, nothing copied or lost";
    EXPECT_EQ(A0->Parent, A->RootNode()) << "the very node object moved";
    EXPECT_EQ(sourceEffect, DWORD(DROPEFFECT_NONE)) << "the target moved them: the source deletes nothing";
    EXPECT_FALSE(A->HasState(tsOLEDragging));
    EXPECT_TRUE(A->DragSelection().empty());
}

TEST_F(DragDrop, CopyToAnotherTreeStreamsTheNodes_ShiftMovesThem)
{
    A->SetSelected(A0, true);
    A->System = [&](IDataObject* Data, DWORD Allowed, DWORD& Effect) {
        // The middle of the text means onto the node, so a0 becomes the last child of b0 at level
        // 1 and a0x follows at level 2.
        Deliver(B, ScreenPoint(B, B0, 0.5), MK_LBUTTON, Data, Allowed, Effect);
    };
    A->BeginDrag(true);
    EXPECT_EQ(DropEffectSeen, DWORD(DROPEFFECT_COPY)) << "from another tree a copy is suggested";
    EXPECT_EQ(DropModeSeen, dmOnNode);
    EXPECT_EQ(B->Outline(), (Outline{"0:b0", "1:a0", "2:a0x", "0:b1"}));
    EXPECT_EQ(A->Outline(), (Outline{"0:a0", "1:a0x", "0:a1", "0:a2"})) << "a copy leaves the source";

    // a0 is still selected after the copy and would travel along with a1.
    A->ClearSelection();
    A->SetSelected(A1, true);
    A->TreeOptions().SetAutoOptions(A->TreeOptions().AutoOptions() | toAutoDeleteMovedNodes);
    A->System = [&](IDataObject* Data, DWORD Allowed, DWORD& Effect) {
        // Shift in the key state turns the suggested copy into a move.
        Deliver(B, ScreenPoint(B, B1, 0.5), MK_LBUTTON | MK_SHIFT, Data, Allowed, Effect);
    };
    A->BeginDrag(true);
    EXPECT_EQ(DropEffectSeen, DWORD(DROPEFFECT_MOVE));
    EXPECT_EQ(B->Outline(), (Outline{"0:b0", "1:a0", "2:a0x", "0:b1", "1:a1"}));
    EXPECT_EQ(A->Outline(), (Outline{"0:a0", "1:a0x", "0:a2"})) << "moved, not deleted twice";
}

// The system's loop dispatches messages, so a form released from a target's handler goes during the drag,
// its source tree with it: the drag's end must touch nothing of that tree. With freed memory filled, then
// on the ordinary heap.
TEST_F(DragDrop, SourceFormReleasedDuringItsOwnDragIsLeftAlone)
{
    // Four passes: the form is released while hovering or in the drop, each with freed memory
    // filled and on the ordinary heap.
    for (bool filled : {true, false})
        for (bool fromDrop : {false, true}) {
            SCOPED_TRACE(std::string(fromDrop ? "released in OnDragDrop" : "released in OnDragOver") +
                         (filled ? ", freed memory filled" : ", ordinary heap"));
            // Made before the form and ended with the pass, so the filling covers the whole life
            // of the source tree.
            std::optional<TFreedFillScope> fill;
            if (filled)
                fill.emplace();
            auto* form = new TForm(nullptr);
            form->SetBounds(-2000, 400, 300, 200);
            auto* source = new TDragTree(form);
            source->SetParent(form);
            source->SetBounds(0, 0, 240, 200);
            // Gives the end of the drag something to do with the source: after a move it would
            // delete nodes of a tree that may be gone.
            source->TreeOptions().SetAutoOptions(source->TreeOptions().AutoOptions() |
                                                 toAutoDeleteMovedNodes);
            PDataNode s0 = source->Add(nullptr, L"s0");
            source->Add(nullptr, L"s1");
            form->HandleNeeded();
            source->HandleNeeded();
            source->SetSelected(s0, true);
            // Lives outside the form, so it can still be asked after the form and its tree were
            // freed.
            TFreeWatch sourceForm(form);
            B->OnDragOver = [&](TBaseDataTree*, TObject*, TShiftState, TDragState, TPoint, TVTDropMode,
                                DWORD&, bool& Accept) {
                Accept = true;
                // One delivery may raise OnDragOver more than once, so the watch keeps a later
                // call away from a form already freed.
                if (!fromDrop && !sourceForm.Gone())
                    form->Release();
            };
            B->OnDragDrop = [&](TBaseDataTree* Sender, TObject*, IDataObject* Data, const TFormatArray&,
                                TShiftState, TPoint, DWORD& Effect, TVTDropMode Mode) {
                // The nodes are taken over before the form is released, as Data comes from a tree
                // on that form.
                Sender->ProcessDrop(Data, Sender->DropTargetNode(), Effect, AttachModeOf(Mode));
                if (fromDrop)
                    form->Release();
            };
            source->System = [this, &sourceForm](IDataObject* Data, DWORD Allowed, DWORD& Effect) {
                // This stand-in lives in the source tree: what it needs after the form went is copied out.
                TFreeWatch* watch = &sourceForm;
                Deliver(B, ScreenPoint(B, B1, 0.5), MK_LBUTTON | MK_SHIFT, Data, Allowed, Effect);
                // The loop goes on until the drag ends.
                for (int i = 0; i < 200 && !watch->Gone(); ++i) {
                    // Waits at most 10 ms a round for a message, so 200 rounds limit the wait to
                    // about two seconds if the form never goes.
                    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
                    // The released form is destroyed when its message is handled, which happens
                    // here, while BeginDrag of its own tree is still running.
                    Application->ProcessMessages();
                }
            };
            // The tree this is called on is gone by the time the call returns, so nothing below
            // uses source.
            source->BeginDrag(true);
            EXPECT_TRUE(sourceForm.Gone());
            // Only when the check above failed: the form still exists and would otherwise leak
            // into the next pass.
            if (!sourceForm.Gone())
                delete form;
            EXPECT_EQ(B->Outline().back(), "1:s0") << "the drop itself went through";
            // Takes s0 out again, so each pass starts from the same nodes in B.
            B->DeleteNode(B->GetLast());
        }
}

TEST_F(DragDrop, RefusedOrFailedDropIsNeverReportedAsDone)
{
    A->SetSelected(A0, true);
    // If the refused move were reported as done, the source would now delete a0, which the outline
    // checks would show.
    A->TreeOptions().SetAutoOptions(A->TreeOptions().AutoOptions() | toAutoDeleteMovedNodes);
    B->OnDragDrop = [&](TBaseDataTree*, TObject*, IDataObject*, const TFormatArray&, TShiftState, TPoint,
                        DWORD& Effect, TVTDropMode) {
        ++Drops;
        // Drop turns this into E_FAIL, and Deliver then passes no effect on to the source.
        Effect = DROPEFFECT_NONE; // the handler could not take the data
    };
    HRESULT result = S_OK;
    A->System = [&](IDataObject* Data, DWORD Allowed, DWORD& Effect) {
        Deliver(B, ScreenPoint(B, B0, 0.5), MK_LBUTTON | MK_SHIFT, Data, Allowed, Effect, &result);
    };
    A->BeginDrag(true);
    EXPECT_EQ(Drops, 1);
    EXPECT_EQ(result, E_FAIL);
    EXPECT_EQ(A->Outline(), (Outline{"0:a0", "1:a0x", "0:a1", "0:a2"})) << "the source keeps its nodes";

    // An exception in the handler goes to the application and the drop fails.
    B->OnDragDrop = [](TBaseDataTree*, TObject*, IDataObject*, const TFormatArray&, TShiftState, TPoint,
                       DWORD& Effect, TVTDropMode) { throw Exception(L"no room"); };
    String reported;
    // The handler belongs to the whole application, so it is put back after the drag. The one set
    // meanwhile writes to a local.
    TExceptionEvent old = Application->OnException;
    Application->OnException = [&](TObject*, const Exception& E) { reported = E.Message; };
    A->BeginDrag(true);
    Application->OnException = old;
    // The result still held E_FAIL from the first drag, so this value comes from the second: the
    // exception stops at Drop and becomes an error code.
    EXPECT_EQ(result, E_UNEXPECTED);
    EXPECT_EQ(reported, L"no room");
    EXPECT_EQ(A->Outline(), (Outline{"0:a0", "1:a0x", "0:a1", "0:a2"}));
}

TEST_F(DragDrop, DropModeFollowsThePointerWithinTheRow)
{
    TComPtr<IDropTarget> target = TargetOf(B);
    // Made directly from A, so the target can be called without a drag running.
    TComPtr<IDataObject> data(new TVTDataObject(A, false));
    struct Case {
        bool DropMark;
        double Fraction;
        bool OnLabel;
        TVTDropMode Expected;
    } cases[] = {
        {false, 0.2, false, dmOnNode},
        {true, 0.2, false, dmAbove},
        {true, 0.8, false, dmBelow},
        {true, 0.8, true, dmOnNode},
    };
    for (const Case& c : cases) {
        TVTPaintOptions paint = B->TreeOptions().PaintOptions();
        // The mark decides whether the height in the row counts: at 0.2 beside the text the mode
        // is dmOnNode without it and dmAbove with it. On the text it is dmOnNode even with the
        // mark.
        B->TreeOptions().SetPaintOptions(c.DropMark ? paint | toShowDropmark : paint & ~toShowDropmark);
        DWORD effect = DROPEFFECT_COPY;
        POINTL p = ScreenPoint(B, B1, c.Fraction, c.OnLabel);
        ASSERT_EQ(target->DragEnter(data.Get(), 0, p, &effect), S_OK);
        effect = DROPEFFECT_COPY;
        ASSERT_EQ(target->DragOver(0, p, &effect), S_OK);
        EXPECT_EQ(B->LastDropMode(), c.Expected) << c.Fraction << " " << c.OnLabel;
        EXPECT_EQ(B->DropTargetNode(), B1);
        EXPECT_EQ(effect, DWORD(DROPEFFECT_COPY));
        // Ends this case's drag and clears the target node, so the next case starts with a fresh
        // DragEnter.
        EXPECT_EQ(target->DragLeave(), S_OK);
        EXPECT_EQ(B->DropTargetNode(), nullptr);
    }
}

TEST_F(DragDrop, HoveringACollapsedParentExpandsItAfterTheDelay)
{
    PDataNode parent = B->Add(nullptr, L"parent");
    B->Add(parent, L"child");
    B->SetNodeExpanded(parent, false);
    B->TreeOptions().SetAutoOptions(B->TreeOptions().AutoOptions() | toAutoDropExpand);
    B->AutoExpandDelay = 30;
    TComPtr<IDropTarget> target = TargetOf(B);
    TComPtr<IDataObject> data(new TVTDataObject(A, false));
    DWORD effect = DROPEFFECT_COPY;
    // Enters over b0, so the pointer reaches the collapsed parent only by the DragOver that
    // follows.
    target->DragEnter(data.Get(), 0, ScreenPoint(B, B0, 0.5), &effect);
    effect = DROPEFFECT_COPY;
    target->DragOver(0, ScreenPoint(B, parent, 0.5), &effect);
    DWORD end = GetTickCount() + 2000;
    // The difference is taken unsigned and read as signed, so it stays right when the tick count
    // wraps: with end at 0x100 and the count at 0xFFFFFF00 it gives 512, still time left.
    while (!B->GetNodeExpanded(parent) && int(end - GetTickCount()) > 0) {
        MSG msg;
        // The test runs no message loop of its own, so the delayed expansion can only arrive while
        // messages are dispatched here.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        Sleep(5);
    }
    EXPECT_TRUE(B->GetNodeExpanded(parent));
    target->DragLeave();
}

TEST(DragImage, StripsOfAMoveFollowTheTable)
{
    const int W = 100, H = 50;
    // Scroll holds four edges, but the strips hold left, top, width and height: Draw1 {90, 0, 10,
    // 50} is 10 wide and starts at 90. A horizontal move leaves the second strips empty, a
    // vertical one the first. The sampled and the drawn strip lie on opposite sides and swap with
    // the direction.
    struct Case {
        int DX, DY;
        TRect Scroll, Samp1, Samp2, Draw1, Draw2;
    } cases[] = {
        {10, 0, {0, 0, 90, 50}, {0, 0, 10, 50}, {}, {90, 0, 10, 50}, {}},
        {10, -5, {0, 5, 90, 50}, {0, 0, 10, 50}, {10, 45, 90, 5}, {0, 0, 90, 5}, {90, 0, 10, 50}},
        {10, 5, {0, 0, 90, 45}, {0, 0, 10, 50}, {10, 0, 90, 5}, {0, 45, 90, 5}, {90, 0, 10, 50}},
        {0, -5, {0, 5, 100, 50}, {}, {0, 45, 100, 5}, {}, {0, 0, 100, 5}},
        {0, 5, {0, 0, 100, 45}, {}, {0, 0, 100, 5}, {}, {0, 45, 100, 5}},
        {-10, 5, {10, 0, 100, 50}, {0, 0, 90, 5}, {90, 0, 10, 50}, {0, 0, 10, 50}, {10, 45, 90, 5}},
        {-10, 0, {10, 0, 100, 50}, {90, 0, 10, 50}, {}, {0, 0, 10, 50}, {}},
        {-10, -5, {10, 5, 100, 50}, {0, 45, 90, 5}, {90, 0, 10, 50}, {0, 0, 10, 50}, {10, 0, 90, 5}},
    };
    for (const Case& c : cases) {
        TRect clip, scroll, samp1, samp2, draw1, draw2;
        ComputeDragRectangles(W, H, c.DX, c.DY, clip, scroll, samp1, samp2, draw1, draw2);
        SCOPED_TRACE(std::to_string(c.DX) + "," + std::to_string(c.DY));
        // The clip rectangle is the whole image, whatever the move.
        EXPECT_EQ(clip, TRect(0, 0, W, H));
        EXPECT_EQ(scroll, c.Scroll);
        EXPECT_EQ(samp1, c.Samp1);
        EXPECT_EQ(samp2, c.Samp2);
        EXPECT_EQ(draw1, c.Draw1);
        EXPECT_EQ(draw2, c.Draw2);
    }
}

TEST(DragImage, AlphaFallsOffFromTheCentreAndTheKeyColourIsClear)
{
    TForm form(nullptr);
    TVTDragImage image(nullptr);
    // Odd sides give the picture an exact middle pixel, (50, 30), which the red square drawn below
    // covers.
    TBitmap picture(101, 61, pf32bit);
    picture.Canvas()->Brush()->SetColor(clWhite);
    picture.Canvas()->FillRect(TRect(0, 0, 101, 61));
    picture.Canvas()->Brush()->SetColor(clRed);
    picture.Canvas()->FillRect(TRect(40, 20, 60, 40));
    image.ColorKey = clWhite;
    image.PrepareDrag(&picture, TPoint(0, 0), TPoint(50, 30), nullptr);
    // Preparing does not show the image yet, which is why WillMove refuses further down.
    ASSERT_EQ(image.States(),
              unsigned(TVTDragImage::disHidden | TVTDragImage::disInDrag | TVTDragImage::disPrepared));
    TBitmap* bits = image.DragImageBitmap();
    // Alpha is the top byte of a 32 bit pixel. The lambda holds bits by reference, so it reads the
    // new bitmap once bits is set again.
    auto alpha = [&](int X, int Y) { return static_cast<const uint32_t*>(bits->ScanLine(Y))[X] >> 24; };
    EXPECT_EQ(alpha(50, 30), 255u) << "the centre is opaque";
    EXPECT_EQ(alpha(0, 0), 0u) << "the key colour is clear";
    // Without a key colour the white edge is no longer cleared, so the falloff can be measured
    // there.
    image.ColorKey = clNone;
    image.EndDrag();
    image.PrepareDrag(&picture, TPoint(0, 0), TPoint(50, 30), nullptr);
    // The point (0, 30) lies 50 pixels from the centre: 255 * exp(-3.96) is about 4.86, so alpha
    // is 5, almost clear but not zero.
    bits = image.DragImageBitmap();
    // Half the larger side (101 / 2 rounded down) from the centre: 255 * exp(-4 * 100 / 101).
    EXPECT_EQ(alpha(0, 30), unsigned(std::lround(255 * std::exp(-8.0 * 50 / 101))));
    EXPECT_FALSE(image.WillMove(TPoint(60, 30))) << "a hidden image does not move";
    image.MoveRestriction = dmrHorizontalOnly;
    // Only the vertical position differs from (50, 30), so under this restriction there is nothing
    // to move.
    EXPECT_FALSE(image.DragTo(TPoint(50, 90), false)) << "a vertical move under a horizontal restriction";
    EXPECT_EQ(image.LastPosition(), TPoint(50, 30));
    EXPECT_TRUE(image.DragTo(TPoint(70, 90), false));
    // The restriction decides whether the image moves, but the position kept is the full pointer
    // position, with its 90.
    EXPECT_EQ(image.LastPosition(), TPoint(70, 90));
}
