#pragma once
// The tree/grid control that holds no data of its own: the node store, walking, sorting, the tree stream,
// the position cache, expanding and collapsing, the update bracket and the delayed notifications.
// Painting, input, scrolling and data exchange hook in through the virtual operations marked as seams.

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <unordered_set>
#include <vector>

#include "framework/Component.h"
#include "framework/Controls.h"
#include "framework/Event.h"
#include "framework/Forms.h"
#include "framework/ImageList.h"
#include "framework/StdCtrls.h"
#include "framework/Streams.h"
#include "treeview/DataTreeHintWindow.h"
#include "treeview/DataTreeTypes.h"
#include "treeview/TreeDataObject.h"
#include "treeview/TreeDragDrop.h"
#include "treeview/TreeEditLink.h"
#include "treeview/TreePaintTypes.h"
#include "treeview/WorkerThread.h"

class TVTHeader;
class TTreePrinter;
class TTreeHandlerEntry;

// The key that calls the tree's own events. Only the tree's handler entry makes one, so every road into an
// application's handler passes that entry: a call added later that skips it does not compile.
class TTreeHandlerKey {
    TTreeHandlerKey() = default;
    friend class TTreeHandlerEntry;
};

// Screen cursors of the tree: the row-height splitter and the column splitter.
constexpr TCursor crVertSplit = 62;
constexpr TCursor crHeaderSplit = 63;
// The handle of a screen cursor, with the system's sizing cursors for the two above when none is registered.
HCURSOR TreeCursorHandle(TCursor Cursor);
struct IAccessible;

// The option sets of a tree.
class TCustomDataTreeOptions : public TPersistent {
public:
    explicit TCustomDataTreeOptions(TBaseDataTree* AOwner);
    TBaseDataTree* Owner() const { return FOwner; }
    TVTPaintOptions PaintOptions() const { return FPaintOptions; }
    TVTAnimationOptions AnimationOptions() const { return FAnimationOptions; }
    TVTAutoOptions AutoOptions() const { return FAutoOptions; }
    TVTSelectionOptions SelectionOptions() const { return FSelectionOptions; }
    TVTMiscOptions MiscOptions() const { return FMiscOptions; }
    TVTExportMode ExportMode() const { return FExportMode; }
    void SetPaintOptions(TVTPaintOptions Value);
    void SetAnimationOptions(TVTAnimationOptions Value) { FAnimationOptions = Value; }
    void SetAutoOptions(TVTAutoOptions Value);
    void SetSelectionOptions(TVTSelectionOptions Value);
    void SetMiscOptions(TVTMiscOptions Value);
    void SetExportMode(TVTExportMode Value) { FExportMode = Value; }

protected:
    void AssignTo(TPersistent* Dest) override;
    String ClassNameForErrors() const override { return L"TCustomDataTreeOptions"; }

private:
    TBaseDataTree* FOwner;
    TVTPaintOptions FPaintOptions = DefaultPaintOptions;
    TVTAnimationOptions FAnimationOptions = 0;
    TVTAutoOptions FAutoOptions = DefaultAutoOptions;
    TVTSelectionOptions FSelectionOptions = 0;
    TVTMiscOptions FMiscOptions = DefaultMiscOptions;
    TVTExportMode FExportMode = emAll;
};

class TCustomStringTreeOptions : public TCustomDataTreeOptions {
public:
    using TCustomDataTreeOptions::TCustomDataTreeOptions;
    TVTStringOptions StringOptions() const { return FStringOptions; }
    // Repaints the tree when the static text is switched on or off.
    void SetStringOptions(TVTStringOptions Value);

protected:
    void AssignTo(TPersistent* Dest) override;

private:
    TVTStringOptions FStringOptions = DefaultStringOptions;
};
using TStringTreeOptions = TCustomStringTreeOptions;

// The version of the tree streams this tree writes.
constexpr uint16_t TreeStreamVersion = 2;

enum TToggleAnimationMode { tamScrollUp, tamScrollDown, tamNoScroll };

// One entry of the sparse position cache: every CacheSpacing-th shown node with the top of its row.
struct TCacheEntry {
    PDataNode Node;
    uint64_t AbsoluteTop;
};
constexpr uint32_t CacheSpacing = 2000;

// Where in a row a point lies (bit n of THitPositions = value n).
enum THitPosition {
    hiAbove,
    hiBelow,
    hiNowhere,
    hiOnItem,
    hiOnItemButton,
    hiOnItemButtonExact,
    hiOnItemCheckbox,
    hiOnItemIndent,
    hiOnItemLabel,
    hiOnItemLeft,
    hiOnItemRight,
    hiOnNormalIcon,
    hiOnStateIcon,
    hiToLeft,
    hiToRight,
    hiUpperSplitter,
    hiLowerSplitter,
};
using THitPositions = uint32_t;
constexpr THitPositions HP(THitPosition P)
{
    return THitPositions(1) << P;
}
template <class... R> constexpr THitPositions HP(THitPosition P, R... Rest)
{
    return HP(P) | HP(Rest...);
}

// The answer of a hit test: the node, the column and the parts of the row under a point.
struct THitInfo {
    PDataNode HitNode = nullptr;
    THitPositions HitPositions = 0;
    TColumnIndex HitColumn = NoColumn;
    bool Has(THitPosition P) const { return (HitPositions & HP(P)) != 0; }
};

enum TScrollBarStyle { sbmRegular, sbmFlat, sbm3D };

// The scroll bars a tree shows and how far one line step moves.
class TScrollBarOptions : public TPersistent {
public:
    explicit TScrollBarOptions(TBaseDataTree* AOwner) : FOwner(AOwner) {}
    bool AlwaysVisible() const { return FAlwaysVisible; }
    void SetAlwaysVisible(bool Value);
    TScrollStyle ScrollBars() const { return FScrollBars; }
    void SetScrollBars(TScrollStyle Value);
    TScrollBarStyle ScrollBarStyle() const { return FScrollBarStyle; }
    void SetScrollBarStyle(TScrollBarStyle Value);
    unsigned HorizontalIncrement() const { return FHorizontalIncrement; }
    void SetHorizontalIncrement(unsigned Value) { FHorizontalIncrement = std::clamp(Value, 1u, 10000u); }
    unsigned VerticalIncrement() const { return FVerticalIncrement; }
    void SetVerticalIncrement(unsigned Value) { FVerticalIncrement = std::clamp(Value, 1u, 10000u); }
    bool HasHorizontal() const { return FScrollBars == ssHorizontal || FScrollBars == ssBoth; }
    bool HasVertical() const { return FScrollBars == ssVertical || FScrollBars == ssBoth; }
    void Assign(TPersistent* Source) override;

protected:
    String ClassNameForErrors() const override { return L"TScrollBarOptions"; }

private:
    bool FAlwaysVisible = false;
    TBaseDataTree* FOwner;
    TScrollStyle FScrollBars = ssBoth;
    TScrollBarStyle FScrollBarStyle = sbmRegular;
    unsigned FHorizontalIncrement = 20;
    unsigned FVerticalIncrement = 20;
};

using TScrollUpdateFlags = unsigned;
enum TScrollUpdateFlag : unsigned {
    sufRepaintHeader = 1,
    sufRepaintScrollBars = 2,
    sufScrollClientArea = 4,
    sufUpdateScrollBars = 8,
};
constexpr TScrollUpdateFlags AllScrollUpdateFlags = 15;

// The four expand-button pictures of one look; trees that look alike share one set.
struct TTreeButtonPictures {
    TBitmap Plus, Minus, HotPlus, HotMinus;
};

class TBaseDataTree : public TCustomControl {
public:
    using TVTGetNodeDataSizeEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, int& NodeDataSize)>;
    using TVTInitNodeEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode ParentNode,
                                                            PDataNode Node, TDataNodeInitStates&)>;
    using TVTInitChildrenEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, uint32_t& ChildCount)>;
    using TVTChangeEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node)>;
    using TVTChangingEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, bool& Allowed)>;
    using TVTMeasureItemEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TCanvas*, PDataNode Node, int& NodeHeight)>;
    using TVTNodeMovingEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, PDataNode Target, bool& Allowed)>;
    using TVTCompareEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node1, PDataNode Node2,
                                                           TColumnIndex, int& Result)>;
    using TVTStructureChangeEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TChangeReason)>;
    using TVTUpdatingEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TVTUpdateState)>;
    using TVTStateChangeEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TDataTreeStates Enter, TDataTreeStates Leave)>;
    using TVTSaveNodeEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TStream& Stream)>;
    using TVTHeaderNotifyEvent = TEventOf<TTreeHandlerKey, void(TVTHeader*, TColumnIndex Column)>;
    using TVTBeforeAutoFitColumnsEvent = TEventOf<TTreeHandlerKey, void(TVTHeader*, TSmartAutoFitType&)>;
    using TVTBeforeAutoFitColumnEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TColumnIndex Column, TSmartAutoFitType&, bool& Allowed)>;
    using TVTAfterAutoFitColumnsEvent = TEventOf<TTreeHandlerKey, void(TVTHeader*)>;
    using TVTBeforeGetMaxColumnWidthEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TColumnIndex Column, bool& UseSmartColumnWidth)>;
    using TVTAfterGetMaxColumnWidthEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TColumnIndex Column, int& MaxWidth)>;
    using TVTGetNodeProc = std::function<void(TBaseDataTree*, PDataNode Node, void* Data, bool& Abort)>;

    explicit TBaseDataTree(TComponent* AOwner);
    ~TBaseDataTree() override;
    // Freeing the tree from inside its own code (a handler, a message) withdraws it at once and destroys it
    // when that code has returned; freed from outside, it is destroyed at once. It is found through the
    // virtual destructor, so an owner's or a parent's delete takes the same road.
    void operator delete(TBaseDataTree* Tree, std::destroying_delete_t);
    // Copies the tree's settings (not its nodes, data or handlers) from another tree; the target gets the
    // source's number of top-level nodes, uninitialized.
    void Assign(TPersistent* Source) override;

    // --- events ---
    TVTGetNodeDataSizeEvent OnGetNodeDataSize;
    TVTInitNodeEvent OnInitNode;
    TVTInitChildrenEvent OnInitChildren;
    TVTChangeEvent OnFreeNode, OnResetNode, OnExpanded, OnCollapsed, OnNodeMoved, OnNodeCopied, OnChange;
    TVTChangingEvent OnExpanding, OnCollapsing;
    TVTMeasureItemEvent OnMeasureItem;
    TVTNodeMovingEvent OnNodeMoving, OnNodeCopying;
    TVTCompareEvent OnCompareNodes;
    TVTStructureChangeEvent OnStructureChange;
    TVTUpdatingEvent OnUpdating;
    TVTStateChangeEvent OnStateChange;
    TVTSaveNodeEvent OnSaveNode, OnLoadNode;
    TVTHeaderNotifyEvent OnColumnResize, OnAfterAutoFitColumn;
    TVTBeforeAutoFitColumnsEvent OnBeforeAutoFitColumns;
    TVTBeforeAutoFitColumnEvent OnBeforeAutoFitColumn;
    TVTAfterAutoFitColumnsEvent OnAfterAutoFitColumns;
    TVTBeforeGetMaxColumnWidthEvent OnBeforeGetMaxColumnWidth;
    TVTAfterGetMaxColumnWidthEvent OnAfterGetMaxColumnWidth;

    // --- painting events ---
    using TVTGetImageEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TVTImageKind Kind, TColumnIndex Column,
                                       bool& Ghosted, int& ImageIndex)>;
    using TVTGetImageExEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TVTImageKind Kind, TColumnIndex Column,
                                       bool& Ghosted, int& ImageIndex, TCustomImageList*& ImageList)>;
    using TVTGetImageTextEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TVTImageKind Kind, TColumnIndex Column,
                                       String& ImageText)>;
    using TVTGetLineStyleEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, const void*& Bits)>;
    using TVTBeforeCellPaintEvent =
        TEventOf<TTreeHandlerKey,
                 void(TBaseDataTree*, TCanvas* TargetCanvas, PDataNode Node, TColumnIndex Column,
                      TVTCellPaintMode CellPaintMode, TRect CellRect, TRect& ContentRect)>;
    using TVTAfterCellPaintEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TCanvas* TargetCanvas, PDataNode Node,
                                       TColumnIndex Column, TRect CellRect)>;
    using TVTPaintEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TCanvas* TargetCanvas)>;
    using TVTBeforeItemPaintEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TCanvas* TargetCanvas, PDataNode Node, TRect ItemRect,
                                       bool& CustomDraw)>;
    using TVTBeforeItemEraseEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TCanvas* TargetCanvas, PDataNode Node, TRect ItemRect,
                                       TColor& ItemColor, TItemEraseAction& EraseAction)>;
    using TVTAfterItemEraseEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TCanvas* TargetCanvas,
                                                                  PDataNode Node, TRect ItemRect)>;
    using TVTAfterItemPaintEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TCanvas* TargetCanvas,
                                                                  PDataNode Node, TRect ItemRect)>;
    using TVTBackgroundPaintEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TCanvas* TargetCanvas, TRect R, bool& Handled)>;
    using TVTGetCellIsEmptyEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TColumnIndex Column, bool& IsEmpty)>;
    TVTGetImageEvent OnGetImageIndex;
    TVTGetImageExEvent OnGetImageIndexEx;
    TVTGetImageTextEvent OnGetImageText;
    TVTGetLineStyleEvent OnGetLineStyle;
    TVTBeforeCellPaintEvent OnBeforeCellPaint;
    TVTAfterCellPaintEvent OnAfterCellPaint;
    TVTPaintEvent OnBeforePaint, OnAfterPaint;
    TVTBeforeItemPaintEvent OnBeforeItemPaint;
    TVTBeforeItemEraseEvent OnBeforeItemErase;
    TVTAfterItemEraseEvent OnAfterItemErase;
    TVTAfterItemPaintEvent OnAfterItemPaint;
    TVTBackgroundPaintEvent OnPaintBackground;
    TVTGetCellIsEmptyEvent OnGetCellIsEmpty;

    // --- header painting events (Sender is the header) ---
    using TVTHeaderPaintQueryElementsEvent =
        TEventOf<TTreeHandlerKey,
                 void(TVTHeader*, THeaderPaintInfo& PaintInfo, THeaderPaintElements& Elements)>;
    using TVTAdvancedHeaderPaintEvent =
        TEventOf<TTreeHandlerKey,
                 void(TVTHeader*, THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements)>;
    using TVTHeaderPaintEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TCanvas* HeaderCanvas, TDataTreeColumn* Column,
                                       const TRect& R, bool Hover, bool Pressed, TVTDropMarkMode DropMark)>;
    // --- header mouse events (Sender is the header; points in header coordinates unless noted) ---
    using TVTHeaderMouseEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TMouseButton Button, TShiftState Shift, int X, int Y)>;
    using TVTHeaderMouseMoveEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TShiftState Shift, int X, int Y)>;
    using TVTHeaderClickEvent =
        TEventOf<TTreeHandlerKey,
                 void(TVTHeader*, TColumnIndex Column, TMouseButton Button, TShiftState Shift, int X, int Y)>;
    using TVTBeforeColumnWidthTrackingEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TColumnIndex, TShiftState)>;
    using TVTColumnWidthTrackingEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TColumnIndex Column, TShiftState Shift, TPoint& TrackPoint,
                                       TPoint P, bool& Allowed)>;
    using TVTAfterColumnWidthTrackingEvent = TEventOf<TTreeHandlerKey, void(TVTHeader*, TColumnIndex Column)>;
    using TVTColumnWidthDblClickResizeEvent =
        TEventOf<TTreeHandlerKey,
                 void(TVTHeader*, TColumnIndex Column, TShiftState Shift, TPoint P, bool& Allowed)>;
    using TVTCanSplitterResizeColumnEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TPoint P, TColumnIndex Column, bool& Allowed)>;
    using TVTColumnClickEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TColumnIndex Column, TShiftState Shift)>;
    TVTHeaderMouseEvent OnHeaderMouseDown, OnHeaderMouseUp;
    TVTHeaderMouseMoveEvent OnHeaderMouseMove;
    TVTHeaderClickEvent OnHeaderClick, OnHeaderImageClick, OnHeaderCheckBoxClick;
    TVTBeforeColumnWidthTrackingEvent OnBeforeColumnWidthTracking;
    TVTColumnWidthTrackingEvent OnColumnWidthTracking;
    TVTAfterColumnWidthTrackingEvent OnAfterColumnWidthTracking;
    TVTColumnWidthDblClickResizeEvent OnColumnWidthDblClickResize;
    TVTCanSplitterResizeColumnEvent OnCanSplitterResizeColumn;
    TVTColumnClickEvent OnColumnClick, OnColumnDblClick;
    using TVTHeaderDraggingEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TColumnIndex Column, bool& Allowed)>;
    using TVTHeaderDraggedEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TColumnIndex Column, int OldPosition)>;
    using TVTHeaderDraggedOutEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TColumnIndex Column, TPoint DropPosition)>;
    using TVTBeforeHeaderHeightTrackingEvent = TEventOf<TTreeHandlerKey, void(TVTHeader*, TShiftState Shift)>;
    using TVTHeaderHeightTrackingEvent =
        TEventOf<TTreeHandlerKey, void(TVTHeader*, TPoint& P, TShiftState Shift, bool& Allowed)>;
    using TVTAfterHeaderHeightTrackingEvent = TEventOf<TTreeHandlerKey, void(TVTHeader*)>;
    using TVTGetHeaderCursorEvent = TEventOf<TTreeHandlerKey, void(TVTHeader*, HCURSOR& Cursor)>;
    TVTHeaderDraggingEvent OnHeaderDragging;
    TVTHeaderDraggedEvent OnHeaderDragged;
    TVTHeaderDraggedOutEvent OnHeaderDraggedOut;
    TVTBeforeHeaderHeightTrackingEvent OnBeforeHeaderHeightTracking;
    TVTHeaderHeightTrackingEvent OnHeaderHeightTracking, OnHeaderHeightDblClickResize;
    TVTAfterHeaderHeightTrackingEvent OnAfterHeaderHeightTracking;
    TVTGetHeaderCursorEvent OnGetHeaderCursor;
    // Kept for handlers that assign it; double clicks reach OnHeaderClick with ssDouble in Shift.
    TVTHeaderClickEvent OnHeaderDblClick;

    TVTHeaderPaintQueryElementsEvent OnHeaderDrawQueryElements;
    TVTAdvancedHeaderPaintEvent OnAdvancedHeaderDraw;
    TVTHeaderPaintEvent OnHeaderDraw;

    // --- node store ---
    PDataNode RootNode() const { return FRoot; }
    uint32_t RootNodeCount() const { return FRoot->ChildCount; }
    void SetRootNodeCount(uint32_t Value);
    int NodeDataSize() const { return FNodeDataSize; }
    void SetNodeDataSize(int Value);
    unsigned DefaultNodeHeight() const { return FDefaultNodeHeight; }
    void SetDefaultNodeHeight(unsigned Value);
    uint32_t VisibleCount() const { return FVisibleCount; }
    uint32_t TotalCount();

    virtual PDataNode AddChild(PDataNode Parent, void* UserData = nullptr);
    PDataNode InsertNode(PDataNode Node, TVTNodeAttachMode Mode, void* UserData = nullptr);
    void DeleteNode(PDataNode Node, bool Reindex = true);
    void DeleteChildren(PDataNode Node, bool ResetHasChildren = false);
    virtual void DeleteSelectedNodes();
    virtual void Clear();
    // Both answer whether the node (or its children) went: a refusal or a node that cannot go there leaves
    // everything where it was.
    bool MoveTo(PDataNode Source, PDataNode Target, TVTNodeAttachMode Mode, bool ChildrenOnly);
    bool MoveTo(PDataNode Node, TBaseDataTree* Tree, TVTNodeAttachMode Mode, bool ChildrenOnly);
    PDataNode CopyTo(PDataNode Source, PDataNode Target, TVTNodeAttachMode Mode, bool ChildrenOnly);
    PDataNode CopyTo(PDataNode Source, TBaseDataTree* Tree, TVTNodeAttachMode Mode, bool ChildrenOnly);
    void ValidateNode(PDataNode Node, bool Recursive);
    void ValidateChildren(PDataNode Node, bool Recursive);
    virtual void ReinitNode(PDataNode Node, bool Recursive);
    virtual void ReinitChildren(PDataNode Node, bool Recursive);
    virtual void ResetNode(PDataNode Node);
    void MeasureItemHeight(TCanvas* Canvas, PDataNode Node);

    bool GetNodeExpanded(PDataNode Node) const { return Node && (Node->States & vsExpanded); }
    void SetNodeExpanded(PDataNode Node, bool Value);
    bool GetNodeHasChildren(PDataNode Node) const
    {
        return ((Node ? Node : FRoot)->States & vsHasChildren) != 0;
    }
    void SetNodeHasChildren(PDataNode Node, bool Value);
    bool GetNodeVisible(PDataNode Node);
    // Hides or shows a node, keeping totals, the shown-node count and the cache right.
    void SetNodeVisible(PDataNode Node, bool Value);
    bool GetNodeFullyVisible(PDataNode Node) const;
    bool GetNodeVisiblePath(PDataNode Node) const;
    // Steps taken so far by the walks that a deep or long tree could make quadratic: ancestor links followed
    // up the tree (visibility, level, totals, ancestry), rows passed to find a row's top, and selection
    // entries moved. Lets a test see that an operation stays linear in the tree's depth and size.
    uint64_t WalkStepCount() const { return FWalkSteps.load(std::memory_order_relaxed); }
    unsigned GetNodeHeight(PDataNode Node);
    void SetNodeHeight(PDataNode Node, unsigned Value);
    void SetNodeChildCount(PDataNode Node, uint32_t NewCount);
    uint32_t GetNodeChildCount(PDataNode Node) const { return Node ? Node->ChildCount : 0; }
    static TBaseDataTree* TreeOfNode(PDataNode Node);

    // --- navigation ---
    PDataNode GetFirst(bool ConsiderChildrenAbove = false);
    PDataNode GetFirstNoInit(bool ConsiderChildrenAbove = false);
    PDataNode GetFirstChild(PDataNode Node);
    PDataNode GetFirstChildNoInit(PDataNode Node);
    PDataNode GetFirstChecked(TCheckState State = csCheckedNormal, bool ConsiderChildrenAbove = false);
    PDataNode GetFirstCutCopy(bool ConsiderChildrenAbove = false);
    PDataNode GetFirstInitialized(bool ConsiderChildrenAbove = false);
    PDataNode GetFirstLeaf();
    PDataNode GetFirstLevel(unsigned NodeLevel);
    PDataNode GetFirstSelected(bool ConsiderChildrenAbove = false);
    PDataNode GetFirstVisible(PDataNode Node = nullptr, bool ConsiderChildrenAbove = true);
    PDataNode GetFirstVisibleNoInit(PDataNode Node = nullptr, bool ConsiderChildrenAbove = true);
    PDataNode GetFirstVisibleChild(PDataNode Node);
    PDataNode GetFirstVisibleChildNoInit(PDataNode Node);
    PDataNode GetLast(PDataNode Node = nullptr, bool ConsiderChildrenAbove = true);
    PDataNode GetLastNoInit(PDataNode Node = nullptr, bool ConsiderChildrenAbove = true);
    PDataNode GetLastChild(PDataNode Node);
    PDataNode GetLastChildNoInit(PDataNode Node);
    PDataNode GetLastInitialized(PDataNode Node = nullptr, bool ConsiderChildrenAbove = true);
    PDataNode GetLastVisible(PDataNode Node = nullptr, bool ConsiderChildrenAbove = true);
    PDataNode GetLastVisibleNoInit(PDataNode Node = nullptr, bool ConsiderChildrenAbove = true);
    PDataNode GetLastVisibleChild(PDataNode Node);
    PDataNode GetLastVisibleChildNoInit(PDataNode Node);
    PDataNode GetNext(PDataNode Node, bool ConsiderChildrenAbove = false);
    PDataNode GetNextNoInit(PDataNode Node, bool ConsiderChildrenAbove = false);
    PDataNode GetNextChecked(PDataNode Node, TCheckState State = csCheckedNormal,
                             bool ConsiderChildrenAbove = false);
    PDataNode GetNextCutCopy(PDataNode Node, bool ConsiderChildrenAbove = false);
    PDataNode GetNextInitialized(PDataNode Node, bool ConsiderChildrenAbove = false);
    PDataNode GetNextLeaf(PDataNode Node);
    PDataNode GetNextLevel(PDataNode Node, unsigned NodeLevel);
    PDataNode GetNextSelected(PDataNode Node, bool ConsiderChildrenAbove = false);
    PDataNode GetNextSibling(PDataNode Node);
    PDataNode GetNextVisible(PDataNode Node, bool ConsiderChildrenAbove = true);
    PDataNode GetNextVisibleNoInit(PDataNode Node, bool ConsiderChildrenAbove = true);
    PDataNode GetNextVisibleSibling(PDataNode Node);
    PDataNode GetNextVisibleSiblingNoInit(PDataNode Node);
    PDataNode GetPrevious(PDataNode Node, bool ConsiderChildrenAbove = false);
    PDataNode GetPreviousNoInit(PDataNode Node, bool ConsiderChildrenAbove = false);
    PDataNode GetPreviousChecked(PDataNode Node, TCheckState State = csCheckedNormal,
                                 bool ConsiderChildrenAbove = false);
    PDataNode GetPreviousCutCopy(PDataNode Node, bool ConsiderChildrenAbove = false);
    PDataNode GetPreviousInitialized(PDataNode Node, bool ConsiderChildrenAbove = false);
    PDataNode GetPreviousLeaf(PDataNode Node);
    PDataNode GetPreviousLevel(PDataNode Node, unsigned NodeLevel);
    PDataNode GetPreviousSelected(PDataNode Node, bool ConsiderChildrenAbove = false);
    PDataNode GetPreviousSibling(PDataNode Node);
    PDataNode GetPreviousVisible(PDataNode Node, bool ConsiderChildrenAbove = true);
    PDataNode GetPreviousVisibleNoInit(PDataNode Node, bool ConsiderChildrenAbove = true);
    PDataNode GetPreviousVisibleSibling(PDataNode Node);
    PDataNode GetPreviousVisibleSiblingNoInit(PDataNode Node);

    PDataNode GetNodeAt(int X, int Y);
    PDataNode GetNodeAt(int X, int Y, bool Relative, int& NodeTop);
    // The same in 64 bits: a tall tree's rows lie beyond what an int can address.
    PDataNode GetNodeAt(int X, int64_t Y, bool Relative, int64_t& NodeTop);
    void* GetNodeData(PDataNode Node) const;
    template <class T> T* GetNodeData(PDataNode Node) const { return static_cast<T*>(GetNodeData(Node)); }
    unsigned GetNodeLevel(PDataNode Node) const;
    uint32_t AbsoluteIndex(PDataNode Node);
    PDataNode GetVisibleParent(PDataNode Node);
    bool HasAsParent(PDataNode Node, PDataNode PotentialParent) const;
    // A walk of the tree's own (iteration, sorting, a check cascade, a full expand or collapse, painting,
    // export, taking a new text) holds nodes across the handlers it calls. While one runs, every change
    // that unlinks or frees nodes (DeleteNode, DeleteChildren, Clear, MoveTo, a smaller RootNodeCount or
    // child count, a new NodeDataSize) is refused with the iteration error before anything changes; nodes
    // added meanwhile are linked whole, and the walk meets them or not. A walk whose nodes hang in no whole
    // list while it calls out (a sort's merge, the tree's own freeing) fixes the structure: then adding is
    // refused too. A single toggle is no walk: its handlers may change the node's children. Public for the
    // exporters' walks, which live beside the tree.
    class TWalkGuard {
    public:
        explicit TWalkGuard(TBaseDataTree& Tree, bool FixesStructure = false)
            : FTree(Tree), FFixes(FixesStructure)
        {
            ++FTree.FWalks;
            FTree.FFixedWalks += FFixes;
        }
        ~TWalkGuard()
        {
            --FTree.FWalks;
            FTree.FFixedWalks -= FFixes;
        }
        TWalkGuard(const TWalkGuard&) = delete;
        TWalkGuard& operator=(const TWalkGuard&) = delete;

    private:
        TBaseDataTree& FTree;
        bool FFixes;
    };
    // Tells whether a node was freed while the tree called out to handlers that may delete it.
    class TNodeWatch {
    public:
        TNodeWatch(TBaseDataTree& Tree, PDataNode Node) : FTree(Tree), FNode(Node), FNext(Tree.FNodeWatches)
        {
            Tree.FNodeWatches = this;
        }
        ~TNodeWatch()
        {
            for (TNodeWatch** w = &FTree.FNodeWatches; *w; w = &(*w)->FNext)
                if (*w == this) {
                    *w = FNext;
                    break;
                }
        }
        TNodeWatch(const TNodeWatch&) = delete;
        TNodeWatch& operator=(const TNodeWatch&) = delete;
        bool Gone() const { return !FNode; }
        // The node while it stands, nil once it went.
        PDataNode Node() const { return FNode; }

    private:
        friend class TBaseDataTree;
        TBaseDataTree& FTree;
        PDataNode FNode;
        TNodeWatch* FNext;
    };
    // The same for many nodes at once (the nodes a move or a copy announces one by one): a node freed
    // meanwhile leaves the set, at a constant cost per freed node.
    class TNodesWatch {
    public:
        explicit TNodesWatch(TBaseDataTree& Tree) : FTree(Tree), FNext(Tree.FNodesWatches)
        {
            Tree.FNodesWatches = this;
        }
        ~TNodesWatch()
        {
            for (TNodesWatch** w = &FTree.FNodesWatches; *w; w = &(*w)->FNext)
                if (*w == this) {
                    *w = FNext;
                    break;
                }
        }
        TNodesWatch(const TNodesWatch&) = delete;
        TNodesWatch& operator=(const TNodesWatch&) = delete;
        void Add(PDataNode Node) { FNodes.insert(Node); }
        bool Gone(PDataNode Node) const { return !FNodes.count(Node); }

    private:
        friend class TBaseDataTree;
        TBaseDataTree& FTree;
        std::unordered_set<PDataNode> FNodes;
        TNodesWatch* FNext;
    };
    PDataNode IterateSubtree(PDataNode Node, const TVTGetNodeProc& Callback, void* Data,
                             TDataNodeStates Filter = 0, bool DoInit = false, bool ChildNodesOnly = false);
    uint32_t SelectedCount() const { return uint32_t(FSelection.size() - FMarkedInSelection); }
    void SetSelected(PDataNode Node, bool Value) { SetNodeSelected(Node, Value); }

    // --- sorting ---
    virtual void Sort(PDataNode Node, TColumnIndex Column, TSortDirection Direction, bool DoInit = true);
    virtual void SortTree(TColumnIndex Column, TSortDirection Direction, bool DoInit = true);

    // --- expanding ---
    void ToggleNode(PDataNode Node);
    virtual void FullExpand(PDataNode Node = nullptr);
    virtual void FullCollapse(PDataNode Node = nullptr);

    // --- stream ---
    virtual void SaveToStream(TStream& Stream, PDataNode Node = nullptr);
    void SaveToFile(const String& FileName);
    virtual void LoadFromStream(TStream& Stream);
    virtual void LoadFromFile(const String& FileName);
    void AddFromStream(TStream& Stream, PDataNode TargetNode);

    // --- shell ---
    TDataTreeStates TreeStates() const { return FStates.load(std::memory_order_acquire); }
    bool HasState(TDataTreeState S) const { return (TreeStates() & TS(S)) != 0; }
    uint32_t UpdateCount() const { return FUpdateCount; }
    virtual void BeginUpdate();
    virtual void EndUpdate();
    void BeginSynch();
    void EndSynch();
    void CancelOperation();
    bool OperationCanceled() const { return FOperationCanceled && FOperationCount > 0; }
    unsigned ChangeDelay() const { return FChangeDelay; }
    void SetChangeDelay(unsigned Value) { FChangeDelay = Value; }
    TCustomDataTreeOptions& TreeOptions() const { return *FOptions; }
    void SetTreeOptions(TCustomDataTreeOptions* Value) { FOptions->Assign(Value); }
    TVTHeader& Header() const { return *FHeader; }
    unsigned Indent() const { return FIndent; }
    void SetIndent(unsigned Value);
    int Margin() const { return FMargin; }
    void SetMargin(int Value);
    // The first and the last row in the client area (nil for an empty tree).
    PDataNode TopNode();
    PDataNode BottomNode();
    // The widest content of a column: over the rows on screen with UseSmartColumnWidth, else all shown rows.
    virtual int GetMaxColumnWidth(TColumnIndex Column, bool UseSmartColumnWidth = false);
    // Minus the pixels scrolled down; 64 bits, as the content may be taller than an int can count.
    int64_t OffsetY() const { return FOffsetY; }
    // The pixels by which the content is shifted left, as drawing and hit testing use them.
    int EffectiveOffsetX() const { return FEffectiveOffsetX; }
    int RangeX() const;
    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value);
    int TextMargin() const { return FTextMargin; }
    void SetTextMargin(int Value);

    // --- scrolling ---
    int OffsetX() const { return FOffsetX; }
    void SetOffsetX(int Value);
    void SetOffsetY(int64_t Value);
    // The vertical offset saturates at the int range here; OffsetY holds it whole.
    TPoint OffsetXY() const;
    void SetOffsetXY(TPoint Value);
    TScrollBarOptions& ScrollBarOptions() const { return *FScrollBarOptions; }
    void SetScrollBarOptions(TScrollBarOptions* Value) { FScrollBarOptions->Assign(Value); }
    void UpdateHorizontalScrollBar(bool DoRepaint);
    void UpdateVerticalScrollBar(bool DoRepaint);
    // Scrolls so that Node shows (expanding its ancestors), centred when asked; answers whether it scrolled.
    bool ScrollIntoView(PDataNode Node, bool Center, bool Horizontally = false);
    bool ScrollIntoView(TColumnIndex Column, bool Center);
    void SetTopNode(PDataNode Node);
    void SetBottomNode(PDataNode Node);
    using TVTScrollEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, int DeltaX, int DeltaY)>;
    using TVTScrollbarShowEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, int Bar, bool Show)>;
    TVTScrollEvent OnScroll;
    TVTScrollbarShowEvent OnShowScrollbar;

    // --- hit testing ---
    // X and Y are client coordinates when Relative, else tree coordinates.
    virtual void GetHitTestInfoAt(int X, int Y, bool Relative, THitInfo& HitInfo);
    // A header check box click: the column's check state moves on.
    virtual void ToggleHeaderCheckBox(TColumnIndex Column);
    bool UseRightToLeftReading() const { return BiDiMode() != bdLeftToRight; }

    // --- selection and focus ---
    bool SelectionLocked() const { return FSelectionLocked; }
    void SetSelectionLocked(bool Value) { FSelectionLocked = Value; }
    bool GetNodeSelected(PDataNode Node) const { return Node && (Node->States & vsSelected); }
    void SetNodeSelected(PDataNode Node, bool Value);
    void ClearSelection();
    void SelectAll(bool VisibleOnly);
    void InvertSelection(bool VisibleOnly);
    // The selected nodes in tree order; with Resolve, nodes under a selected node are left out.
    std::vector<PDataNode> GetSortedSelection(bool Resolve);
    using TVTFocusChangingEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode OldNode, PDataNode NewNode,
                                       TColumnIndex OldColumn, TColumnIndex NewColumn, bool& Allowed)>;
    using TVTFocusChangeEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TColumnIndex Column)>;
    TVTFocusChangingEvent OnFocusChanging;
    TVTFocusChangeEvent OnFocusChanged;
    PDataNode RangeAnchor() const { return FRangeAnchor; }

    // --- check boxes ---
    TCheckState GetNodeCheckState(PDataNode Node) const
    {
        return Node ? Node->CheckState : csUncheckedNormal;
    }
    void SetNodeCheckState(PDataNode Node, TCheckState Value);
    TCheckType GetNodeCheckType(PDataNode Node) const { return Node ? Node->CheckType : ctNone; }
    void SetNodeCheckType(PDataNode Node, TCheckType Value);
    uint32_t CheckedCount();
    void ClearChecked();
    using TVTCheckChangingEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TCheckState& NewState, bool& Allowed)>;
    TVTCheckChangingEvent OnChecking;
    TVTChangeEvent OnChecked;

    // --- keyboard and mouse ---
    using TVTKeyActionEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, WORD& CharCode, TShiftState& Shift, bool& DoDefault)>;
    using TVTHotNodeChangeEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode OldNode, PDataNode NewNode)>;
    // --- incremental search ---
    enum TVTIncrementalSearch { isAll, isNone, isInitializedOnly, isVisibleOnly };
    enum TVTSearchDirection { sdForward, sdBackward };
    enum TVTSearchStart { ssAlwaysStartOver, ssLastHit, ssFocusedNode };
    TVTIncrementalSearch IncrementalSearch() const { return FIncrementalSearch; }
    void SetIncrementalSearch(TVTIncrementalSearch Value);
    TVTSearchDirection IncrementalSearchDirection = sdForward;
    TVTSearchStart IncrementalSearchStart = ssFocusedNode;
    unsigned IncrementalSearchTimeout = 1000;
    const String& SearchBuffer() const { return FSearchBuffer; }
    using TVTIncrementalSearchEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node,
                                                                     const String& SearchText, int& Result)>;
    TVTIncrementalSearchEvent OnIncrementalSearch;

    // --- rubber band and auto-scroll ---
    bool IsMouseSelecting() const { return HasState(tsDrawSelPending) || HasState(tsDrawSelecting); }
    unsigned AutoScrollDelay = 1000;
    unsigned AutoScrollInterval = 1;

    TVTKeyActionEvent OnKeyAction;
    TVTHotNodeChangeEvent OnHotChange;
    // A node's pop-up menu; while AskParent stays True and no menu is given, the parents are asked in turn.
    using TVTPopupEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TColumnIndex Column,
                                                         TPoint P, bool& AskParent, TPopupMenu*& PopupMenu)>;
    TVTPopupEvent OnGetPopupMenu;
    using TVTGetCursorEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TCursor& Cursor)>;
    TVTGetCursorEvent OnGetCursor;
    // The cursor over the hot node while hot tracking (crDefault: the tree's own cursor).
    TCursor HotCursor = crDefault;
    using TVTNodeHeightTrackingEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TColumnIndex Column, TShiftState Shift,
                                       TPoint& TrackPoint, TPoint P, bool& Allowed)>;
    using TVTNodeHeightDblClickResizeEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TColumnIndex Column, TShiftState Shift,
                                       TPoint P, bool& Allowed)>;
    TVTNodeHeightTrackingEvent OnNodeHeightTracking;
    TVTNodeHeightDblClickResizeEvent OnNodeHeightDblClickResize;
    bool WantTabs = false;

    // --- painting ---
    // Paints the part Window (tree coordinates) of the whole tree image onto TargetCanvas with Window's
    // top-left corner at Target, row by row through the owner-draw events.
    void PaintTree(TCanvas* TargetCanvas, TRect Window, TPoint Target, TVTInternalPaintOptions PaintOptions,
                   TPixelFormat PixelFormat = pfDevice)
    {
        PaintTreeAt(TargetCanvas, Window, 0, Target, PaintOptions, PixelFormat);
    }
    // The same with Window's vertical coordinates counted from OriginY of the tree: the window may lie
    // farther down a tall tree than an int reaches.
    void PaintTreeAt(TCanvas* TargetCanvas, TRect Window, int64_t OriginY, TPoint Target,
                     TVTInternalPaintOptions PaintOptions, TPixelFormat PixelFormat = pfDevice);
    // Prints the whole tree (with the header when asked and shown) over as many pages as it needs.
    void Print(TTreePrinter* Printer, bool PrintHeader);
    // The whole tree image: at least the client area.
    TRect GetTreeRect();
    int64_t RangeY() const;
    unsigned BottomSpace() const { return FBottomSpace; }
    void SetBottomSpace(unsigned Value);
    unsigned AnimationDuration() const { return FAnimationDuration; }
    // The millisecond clock that paces animations; tests put a clock of their own in.
    std::function<uint32_t()> AnimationClock = [] { return uint32_t(GetTickCount()); };
    // Steps through an animation of Steps steps in Duration ms; Callback(CurrentStep, StepSize) answers
    // whether to go on and is called once more with (0, 0) at the end.
    using TAnimationCallback = std::function<bool(int CurrentStep, int StepSize)>;
    virtual void RunAnimation(int Steps, unsigned Duration, const TAnimationCallback& Callback);
    void SetAnimationDuration(unsigned Value);
    TPicture* Background() const { return FBackground.get(); }
    void SetBackground(TPicture* Value);
    int BackgroundOffsetX() const { return FBackgroundOffsetX; }
    int BackgroundOffsetY() const { return FBackgroundOffsetY; }
    void SetBackgroundOffset(int Index, int Value);
    // Focus, drop target and rubber band as input handling sets them.
    PDataNode FocusedNode() const { return FFocusedNode; }
    void SetFocusedNode(PDataNode Node);
    TColumnIndex FocusedColumn() const { return FFocusedColumn; }
    void SetFocusedColumn(TColumnIndex Value);
    PDataNode DropTargetNode() const { return FDropTargetNode; }
    void SetDropTarget(PDataNode Node, TVTDropMode Mode);
    TVTDropMode LastDropMode() const { return FLastDropMode; }
    void SetHotColumn(TColumnIndex Column) { FCurrentHotColumn = Column; }
    // The rubber band of a mouse selection in tree coordinates (shown while tsDrawSelecting is set).
    void SetNewSelRect(const TRect& R)
    {
        FNewSelRect = R;
        FSelRectOriginY = 0;
    }

    // --- display rectangles ---
    // The row (TextOnly false) or the content (TextOnly true) of Node in a column, in client coordinates;
    // empty when the node is not on a shown, expanded path. A row farther from the view than FarRowTop
    // (possible only in a tree taller than an int counts) is placed at that distance; GetNodeTop has its
    // exact place.
    TRect GetDisplayRect(PDataNode Node, TColumnIndex Column, bool TextOnly, bool Unclipped = false,
                         bool ApplyCellContentMargin = false);

    // --- appearance of the cells ---
    TVTColors& Colors() const { return *FColors; }
    void SetColors(TVTColors* Value) { FColors->Assign(Value); }
    TCustomImageList* Images() const { return FImages; }
    void SetImages(TCustomImageList* Value);
    TCustomImageList* StateImages() const { return FStateImages; }
    void SetStateImages(TCustomImageList* Value);
    TCustomImageList* CustomCheckImages() const { return FCustomCheckImages; }
    void SetCustomCheckImages(TCustomImageList* Value);
    TCheckImageKind CheckImageKind() const { return FCheckImageKind; }
    void SetCheckImageKind(TCheckImageKind Value);
    // The check image list in effect (nil when the kind offers none), taken for the kind at each use: most
    // trees show no check boxes, and the shared lists are drawn when one first does.
    TCustomImageList* CheckImages() const;
    TVTButtonStyle ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(TVTButtonStyle Value);
    TVTButtonFillMode ButtonFillMode() const { return FButtonFillMode; }
    void SetButtonFillMode(TVTButtonFillMode Value);
    TVTLineStyle LineStyle() const { return FLineStyle; }
    void SetLineStyle(TVTLineStyle Value);
    TVTLineMode LineMode() const { return FLineMode; }
    void SetLineMode(TVTLineMode Value);
    TVTNodeAlignment NodeAlignment() const { return FNodeAlignment; }
    void SetNodeAlignment(TVTNodeAlignment Value);
    unsigned SelectionCurveRadius() const { return FSelectionCurveRadius; }
    void SetSelectionCurveRadius(unsigned Value);
    uint8_t SelectionBlendFactor() const { return FSelectionBlendFactor; }
    void SetSelectionBlendFactor(uint8_t Value) { FSelectionBlendFactor = Value; }
    TVTDrawSelectionMode DrawSelectionMode() const { return FDrawSelectionMode; }
    void SetDrawSelectionMode(TVTDrawSelectionMode Value) { FDrawSelectionMode = Value; }
    // The button pictures in effect (plus, minus and their hot variants), drawn when first asked for.
    TBitmap* PlusBitmap() { return &ButtonPictures().Plus; }
    TBitmap* MinusBitmap() { return &ButtonPictures().Minus; }
    TBitmap* HotPlusBitmap() { return &ButtonPictures().HotPlus; }
    TBitmap* HotMinusBitmap() { return &ButtonPictures().HotMinus; }
    // The row the mouse is over, for hot tracking (set by mouse handling).
    PDataNode HotNode() const { return FCurrentHotNode; }
    void SetHotNode(PDataNode Node, bool OverButton = false);
    bool IsReadOnly() const { return (FOptions->MiscOptions() & toReadOnly) != 0; }

    // --- window ---
    // Makes sure the window exists (with the parent's first). A tree without a parent control or parent
    // window gets a hidden pop-up window of its own, so it can time, cache and measure off screen.
    void CreateHandle() override;
    using TCustomControl::DestroyHandle;
    // The window when it exists, without creating it: safe to read from the cache worker.
    HWND ExistingHandle() const { return FHandle; }
    TFormBorderStyle BorderStyle() const { return FBorderStyle; }
    void SetBorderStyle(TFormBorderStyle Value);
    // Waits (dispatching the worker's messages) until no build of this tree is queued or running.
    void WaitForCacheValidation();
    const std::vector<TCacheEntry>& PositionCache() const { return FPositionCache; }
    PDataNode FindCacheEntryByTop(uint64_t Position, uint64_t& CurrentPos);
    PDataNode FindCacheEntryByNode(PDataNode Node, uint64_t& CurrentPos);
    // The top of Node's row in tree coordinates (all shown rows above it counted); -1 when it is not shown.
    int64_t GetNodeTop(PDataNode Node);

    // Seams for painting and scrolling: a repaint of everything, of one row, of the rows from a node on.
    void Invalidate() override;
    // Each answers nothing inside an update bracket; EndUpdate repaints everything.
    virtual TRect InvalidateNode(PDataNode Node);
    // Node's row as one of many: the first rows of a run are found and repainted one by one; past those the
    // window is repainted once and each further node only forgets what was measured of it, since finding
    // a row walks the node's ancestors and row by row a run through a deep chain would cost its length
    // times its depth. Count belongs to the run and is counted here.
    void InvalidateNodeOfMany(PDataNode Node, int& Count);
    void InvalidateChildren(PDataNode Node, bool Recursive);
    void InvalidateColumn(TColumnIndex Column);
    virtual void InvalidateToBottom(PDataNode Node);
    // Paints the node's row at once.
    void RepaintNode(PDataNode Node);
    // The text rectangle and font of a cell for editors and hints; trees with text answer them.
    virtual void GetTextInfo(PDataNode Node, TColumnIndex Column, TFont* AFont, TRect& R, String& Text);

    // --- frame ---
    TBevelKind BevelKind() const { return FBevelKind; }
    void SetBevelKind(TBevelKind Value);
    TBevelCut BevelInner() const { return FBevelInner; }
    void SetBevelInner(TBevelCut Value);
    TBevelCut BevelOuter() const { return FBevelOuter; }
    void SetBevelOuter(TBevelCut Value);
    TBevelEdges BevelEdges() const { return FBevelEdges; }
    void SetBevelEdges(TBevelEdges Value);
    int BevelWidth() const { return FBevelWidth; }
    void SetBevelWidth(int Value);
    int BorderWidth() const { return FBorderWidth; }
    void SetBorderWidth(int Value);
    virtual void UpdateScrollBars(bool DoRepaint);

    // --- data exchange: clipboard formats, cut, copy and paste, drag and drop, accessibility ---
    // The formats this tree offers, by name (empty: none but what OnGetUserClipboardFormats adds).
    TClipboardFormats& ClipboardFormats() const;
    // Takes the names of Value that the registry knows for this tree's class; others are dropped.
    void SetClipboardFormats(const TStrings& Value);
    using TVTGetUserClipboardFormatsEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TFormatEtcArray& Formats)>;
    using TVTRenderOLEDataEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, const FORMATETC& FormatEtcIn, STGMEDIUM& Medium,
                                       bool ForClipboard, HRESULT& Result)>;
    using TVTCreateDataObjectEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, IDataObject*& DataObject)>;
    TVTGetUserClipboardFormatsEvent OnGetUserClipboardFormats;
    TVTRenderOLEDataEvent OnRenderOLEData;
    // A handler hands over one reference of its own data object (or leaves nil for the tree's own).
    TVTCreateDataObjectEvent OnCreateDataObject;
    virtual void GetNativeClipboardFormats(TFormatEtcArray& Formats);
    // Writes the cut/copy set (ForClipboard) or the selection into Medium in the requested format.
    virtual HRESULT RenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard);
    // The source tree when the data object comes from a tree alive in this process, else nil.
    TBaseDataTree* GetTreeFromDataObject(IDataObject* DataObject);
    // Copy and cut put a data object on the clipboard and mark the nodes; nothing is rendered until asked.
    virtual void CopyToClipBoard();
    virtual void CutToClipBoard();
    virtual bool PasteFromClipboard();
    void CancelCutOrCopy();
    void FinishCutOrCopy();
    // Renders the pending data into the clipboard for good, so it outlives this tree.
    void FlushClipboard();
    uint32_t CutCopyCount();
    // The marked nodes in tree order; with Resolve, none whose ancestor is in the list too.
    std::vector<PDataNode> GetSortedCutCopySet(bool Resolve);
    // Inserts the tree data of DataObject at TargetNode; Optimized moves Source's nodes themselves.
    bool ProcessOLEData(TBaseDataTree* Source, IDataObject* DataObject, PDataNode TargetNode,
                        TVTNodeAttachMode Mode, bool Optimized);
    // What an OnDragDrop handler calls to take dropped tree data.
    bool ProcessDrop(IDataObject* DataObject, PDataNode TargetNode, DWORD& Effect, TVTNodeAttachMode Mode);
    // The standard edit actions of a window (the framework has no action objects: the kind names them).
    enum TVTEditAction { eaSelectAll, eaCopy, eaCut, eaPaste, eaDelete };
    // Runs the action; answers whether it applied (cut, paste and delete do not in a read-only tree).
    bool ExecuteAction(TVTEditAction Action);
    // Whether the action is enabled now; false (not handled) while the tree has no focus.
    bool UpdateAction(TVTEditAction Action, bool& Enabled);
    TVTNodeAttachMode DefaultPasteMode() const { return FDefaultPasteMode; }
    void SetDefaultPasteMode(TVTNodeAttachMode Value) { FDefaultPasteMode = Value; }
    // The accessible objects the registered providers made for this tree (nil without providers).
    IAccessible* Accessible() const;
    IAccessible* AccessibleItem() const;
    String AccessibleName;

    // --- in-place editing ---
    using TVTCreateEditorEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node,
                                                                TColumnIndex Column, IVTEditLink*& EditLink)>;
    using TVTEditChangingEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TColumnIndex Column, bool& Allowed)>;
    using TVTEditChangeEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TColumnIndex Column)>;
    using TVTEditCancelEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TColumnIndex Column)>;
    // A handler hands over one reference of its own link; the tree raises an error when it gives none.
    TVTCreateEditorEvent OnCreateEditor;
    TVTEditChangingEvent OnEditing;
    TVTEditChangeEvent OnEdited;
    TVTEditCancelEvent OnEditCancelled;
    // Focuses Node and edits its cell in Column; answers whether an editor is active afterwards.
    virtual bool EditNode(PDataNode Node, TColumnIndex Column);
    bool EndEditNode();
    bool CancelEditNode();
    bool IsEditing() const { return HasState(tsEditing); }
    virtual bool CanEdit(PDataNode Node, TColumnIndex Column);
    IVTEditLink* EditLink() const;
    TColumnIndex EditColumn() const { return FEditColumn; }
    // Milliseconds between a click on the focused cell and the start of its edit.
    unsigned EditDelay() const;
    void SetEditDelay(unsigned Value);

    // --- OLE drag and drop ---
    using TVTDragAllowedEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, PDataNode Node, TColumnIndex Column, bool& Allowed)>;
    // Source is the tree of this process the drag comes from, else nil.
    using TVTDragOverEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, TObject* Source, TShiftState Shift, TDragState State,
                                       TPoint Pt, TVTDropMode Mode, DWORD& Effect, bool& Accept)>;
    using TVTDragDropEvent =
        TEventOf<TTreeHandlerKey,
                 void(TBaseDataTree*, TObject* Source, IDataObject* DataObject, const TFormatArray& Formats,
                      TShiftState Shift, TPoint Pt, DWORD& Effect, TVTDropMode Mode)>;
    // A handler hands over one reference of its own manager (or leaves nil for the tree's own).
    using TVTCreateDragManagerEvent =
        TEventOf<TTreeHandlerKey, void(TBaseDataTree*, IVTDragManager*& DragManager)>;
    using TVTStartDragEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*)>;
    using TVTEndDragEvent = TEventOf<TTreeHandlerKey, void(TBaseDataTree*, int X, int Y)>;
    TVTDragAllowedEvent OnDragAllowed;
    TVTDragOverEvent OnDragOver;
    TVTDragDropEvent OnDragDrop;
    TVTCreateDragManagerEvent OnCreateDragManager;
    TVTStartDragEvent OnStartDrag;
    TVTEndDragEvent OnEndDrag;
    TVTDragType DragType = dtOLE;
    TDragMode DragMode = dmManual;
    // Empty allows copy, move and link.
    TDragOperations DragOperations = doCopy | doMove;
    TVTDragImageKind DragImageKind = diComplete;
    int DragWidth = 200, DragHeight = 350;
    unsigned AutoExpandDelay = 1000;
    // A negative threshold stands for the system's drag distance.
    void BeginDrag(bool Immediate, int Threshold = -1);
    bool Dragging() const { return HasState(tsOLEDragPending) || HasState(tsOLEDragging); }
    IVTDragManager* DragManager();
    TVTDragImage* DragImage() const;
    // The sorted selection of the running drag.
    const std::vector<PDataNode>& DragSelection() const;
    // Paints the selected rows around HotSpot (client coordinates) into the drag image.
    void PrepareDragImage(TPoint HotSpot, IDataObject* DataObject);

    // --- hints ---
    TVTHintMode HintMode = hmDefault;
    THintAnimationType HintAnimation = hatSystemDefault;
    // The tree asks for hints over its nodes and header even without a hint text of its own.
    bool WantsHint() const override;
    THintAnimationType EffectiveHintAnimation() const;
    // The area (client coordinates) of the hint shown now; empty when none.
    TRect LastHintRect() const;
    virtual String NodeHintText(PDataNode Node, TColumnIndex Column,
                                TVTTooltipLineBreakStyle& LineBreakStyle);
    virtual String NodeTooltipText(PDataNode Node, TColumnIndex Column,
                                   TVTTooltipLineBreakStyle& LineBreakStyle);

    friend class TWorkerThread;
    friend class TTreeHandlerEntry;
    friend class TCustomDataTreeOptions;
    friend void ReleaseWorkerThread(TBaseDataTree* Tree);
    friend class TVTHeader;
    friend class TDataTreeColumns;
    friend class TDataTreeColumn;
    friend class TVTColors;
    friend class TVTEdit;
    friend class TVTDragManager;
    friend class TVTDragImage;
    friend class TStringEditLink;

protected:
    // Asserts that a node handed in is one of this tree's (nil passes). One comparison: asked at every door
    // that takes a node and again where nodes are linked, unlinked, freed, initialised and given children
    // and where totals change, so that a road nobody listed meets it too.
    void CheckOwnNode(PDataNode Node) const
    {
        TreeAssert(!Node || Node->Tree == this, L"The tree must contain the node.");
    }
    // The same check for a role in which another tree's node may stand (a move's or a copy's target, the
    // ancestor asked about): it answers the tree that holds the node (nil for nil). A gone node, whose
    // tree link is cleared, stands in no tree and is refused as a node of another tree is above.
    static TBaseDataTree* HolderOfNode(PDataNode Node)
    {
        TreeAssert(!Node || Node->Tree, L"The tree must contain the node.");
        return Node ? Node->Tree : nullptr;
    }
    // A call of the tree's own code that holds nodes across handlers: a public call, a window message, a
    // handler running. While one is under way a freed node is unlinked and marked gone at once, but its
    // memory waits until the outermost call returns, so no code on the stack reads or reuses a freed block.
    // A handler's own call never releases: the tree code that called it may still hold the node it asks
    // about. The same holds for the tree itself: freed while a call is open, it is withdrawn at once (see
    // operator delete) and destroyed when the outermost call returns, after every guard and catch block on
    // the stack has closed on memory that is still the tree's.
    class TTreeCall {
    public:
        explicit TTreeCall(TBaseDataTree& Tree, bool Outer = true) : FTree(Tree), FOuter(Outer)
        {
            ++FTree.FCallDepth;
        }
        ~TTreeCall()
        {
            if (--FTree.FCallDepth != 0)
                return;
            if (FTree.FGoing)
                FOuter ? FTree.FinishGoing() : FTree.FinishGoingLater();
            else if (FOuter)
                FTree.ReleaseDeferredNodes();
        }
        TTreeCall(const TTreeCall&) = delete;
        TTreeCall& operator=(const TTreeCall&) = delete;
        bool TreeGone() const { return FTree.FGoing; }

    private:
        TBaseDataTree& FTree;
        bool FOuter;
    };
    // Set once the tree was freed while a call of its own was open: it is out of its owner's and parent's
    // lists, its watchers read it as gone, no handler is called any more, and the outermost call destroys it.
    // A handler's call that returns last has tree code above it that opened no call: that code still runs
    // on the tree, so the destruction waits for the message being served to return.
    bool FGoing = false;
    bool FFinishPosted = false;
    void BeginGoing();
    void FinishGoing() noexcept;
    void FinishGoingLater() noexcept;
    // Whether a node the caller held across a call still stands in this tree. A node freed during the
    // call has its tree link cleared and its memory held back until the outermost call returns, so asking
    // reads no freed block as long as the caller's own call is still open.
    bool Stands(PDataNode Node) const { return Node && Node->Tree == this; }
    // Calls an application's handler through the one entry (TTreeHandlerEntry). An event answering
    // nothing tells whether the caller may go on: the tree is still there and every node handed to the
    // handler by value still stands in it. An unset event is not called and answers go on.
    template <class Event, class... A> auto Fire(const Event& E, A&&... Args);
    void ReleaseDeferredNodes() noexcept;
    // Clears the tree's own references to a node that is going: the one place every freed node passes.
    void ForgetNode(PDataNode Node);
    void ForgetExchangeNode(PDataNode Node);
    unsigned FCallDepth = 0;
    std::vector<PDataNode> FDeferredNodes;

    // node store internals
    PDataNode AllocateNode();
    void AllocateRootNode(size_t OldInternalSize);
    void FreeNodeMemory(PDataNode Node);
    virtual uint32_t ReserveInternalData(uint32_t Size);
    virtual void InitNode(PDataNode Node);
    virtual void InitChildren(PDataNode Node);
    virtual void ConnectNode(PDataNode Node, PDataNode Destination, TVTNodeAttachMode Mode,
                             TBaseDataTree* Target);
    virtual void DisconnectNode(PDataNode Node, bool KeepFocus, bool Reindex);
    void PropagateTotalCount(PDataNode Node, int64_t Value, bool Relative);
    void PropagateTotalHeight(PDataNode Node, int64_t Value, bool Relative);
    void RecountSubtree(PDataNode Node);
    void RemeasureSubtree(PDataNode Node);
    virtual void UpdateHiddenChildrenFlag(PDataNode Node);
    virtual void UpdateAllHiddenChildrenFlags();
    virtual uint32_t CountVisibleChildren(PDataNode Node) const;
    virtual int LevelDifference(PDataNode Node1, PDataNode Node2) const;
    int CompareNodeOrder(PDataNode Node1, PDataNode Node2, bool ConsiderChildrenAbove);
    bool HasVisibleNextSibling(PDataNode Node) const;
    bool HasVisiblePreviousSibling(PDataNode Node) const;
    bool NodeIsFirstVisibleChild(PDataNode Parent, PDataNode Node) const;
    bool NodeIsLastVisibleChild(PDataNode Parent, PDataNode Node) const;
    bool ChildrenAboveOrder(bool ConsiderChildrenAbove) const
    {
        return ConsiderChildrenAbove && (FOptions->PaintOptions() & toChildrenAbove);
    }

    // event dispatchers (defaults preset before the handler runs)
    virtual void DoGetNodeDataSize(int& Size);
    virtual void DoInitNode(PDataNode Parent, PDataNode Node, TDataNodeInitStates& InitStates);
    virtual void DoInitChildren(PDataNode Node, uint32_t& ChildCount);
    virtual void DoFreeNode(PDataNode Node);
    virtual void DoResetNode(PDataNode Node);
    virtual void DoMeasureItem(TCanvas* Canvas, PDataNode Node, int& NodeHeight);
    virtual bool DoExpanding(PDataNode Node);
    virtual void DoExpanded(PDataNode Node);
    virtual bool DoCollapsing(PDataNode Node);
    virtual void DoCollapsed(PDataNode Node);
    virtual bool DoNodeMoving(PDataNode Node, PDataNode Target);
    virtual void DoNodeMoved(PDataNode Node);
    virtual bool DoNodeCopying(PDataNode Node, PDataNode Target);
    virtual void DoNodeCopied(PDataNode Node);
    virtual int DoCompareNodes(PDataNode Node1, PDataNode Node2, TColumnIndex Column);
    virtual void DoChange(PDataNode Node);
    virtual void DoStructureChange(PDataNode Node, TChangeReason Reason);
    virtual void DoUpdating(TVTUpdateState State);
    virtual void DoStateChange(TDataTreeStates Enter, TDataTreeStates Leave = 0);
    virtual void DoSaveNode(PDataNode Node, TStream& Stream);
    virtual void DoLoadNode(PDataNode Node, TStream& Stream);

    // Creates the top-level nodes whose count was read from the form, and finishes the header's loading.
    void Loaded() override;
    // The window: its styles, creation, destruction and the tree's own messages.
    void CreateParams(TCreateParams& Params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void WndProc(TMessage& Message) override;
    void Dispatch(TMessage& Message) override;
    void Paint() override;
    // paint steps, in the order a row runs them
    virtual void DoBeforePaint(TCanvas* Canvas);
    virtual bool DoBeforeItemPaint(TCanvas* Canvas, PDataNode Node, const TRect& ItemRect);
    void EraseNodeBackground(TVTPaintInfo& PaintInfo, bool UseBackground, bool Floating, TRect R);
    virtual void DoBeforeItemErase(TCanvas* Canvas, PDataNode Node, const TRect& ItemRect, TColor& Color,
                                   TItemEraseAction& EraseAction);
    virtual void DoAfterItemErase(TCanvas* Canvas, PDataNode Node, const TRect& ItemRect);
    virtual void PrepareCell(TVTPaintInfo& PaintInfo, int WindowOrgX, int MaxWidth);
    // The cell's content (text trees draw their text here).
    virtual void PaintNode(TVTPaintInfo& PaintInfo) {}
    virtual void DoAfterCellPaint(TCanvas* Canvas, PDataNode Node, TColumnIndex Column,
                                  const TRect& CellRect);
    virtual void DoAfterItemPaint(TCanvas* Canvas, PDataNode Node, const TRect& ItemRect);
    virtual void PaintDropMark(TCanvas* Canvas, PDataNode Node, const TRect& R);
    virtual void PaintSelectionRectangle(TCanvas* Target, int WindowOrgX, const TRect& SelectionRect,
                                         TRect TargetRect);
    virtual bool DoPaintBackground(TCanvas* Canvas, const TRect& R);
    virtual void DoAfterPaint(TCanvas* Canvas);
    virtual int GetRTLAlignmentShift(bool ExcludeScrollBar);
    void RestrictPaintArea(TCanvas* Canvas, const TRect& ClipRect, HRGN VisibleRegion = nullptr);
    void DrawStaticBackground(TBitmap* Source, TCanvas* Target, TPoint Offset, const TRect& R);
    void DrawTiledBackground(TBitmap* Source, TCanvas* Target, TPoint Offset, TRect R);
    // The cell's emptiness for spanning and grid lines: empty unless the application says otherwise.
    virtual bool ColumnIsEmpty(PDataNode Node, TColumnIndex Column);
    // Gives the next visible column; trees with text widen the cell over empty neighbours.
    virtual void AdjustPaintCellRect(TVTPaintInfo& PaintInfo, TColumnIndex& NextNonEmpty);
    // The frame's thickness per axis as a negative inflation.
    TSize GetBorderDimensions();
    virtual void PaintBorder(HDC DC);
    // Watches a canvas font for changes made by paint-event handlers (FFontChanged).
    virtual void RedirectFontChange(TCanvas* Canvas);
    virtual void RestoreFontChange(TCanvas* Canvas);
    virtual void HandleFontChange(TObject* Sender);
    // The header draws itself into R of DC, its scrolled columns shifted by DX.
    virtual void PaintHeader(HDC DC, const TRect& R, int DX);
    virtual void DoHeaderDrawQueryElements(THeaderPaintInfo& PaintInfo, THeaderPaintElements& Elements);
    virtual void DoAdvancedHeaderDraw(THeaderPaintInfo& PaintInfo, THeaderPaintElements Elements);
    virtual void DoHeaderDraw(TCanvas* Canvas, TDataTreeColumn* Column, const TRect& R, bool Hover,
                              bool Pressed, TVTDropMarkMode DropMark);
    void CMColorChanged(TMessage& Message) override;
    void CMFontChanged(TMessage& Message) override;
    void CMSysColorChange(TMessage& Message) override;
    void CMEnabledChanged(TMessage& Message) override;
    bool FFontChanged = false;
    // The control's canvas while it paints, else a scratch canvas with the tree's font: handlers that
    // measure or draw outside painting always get a device context.
    TCanvas* MarginCanvas(TBitmap& Scratch);
    // Switches theme drawing after an option change or window creation.
    void UpdateThemeState(TVTPaintOptions ToBeSet, TVTPaintOptions ToBeCleared);

    // notifications
    virtual void RecordPendingChange(bool StructureChange, PDataNode Node, TChangeReason Reason);
    virtual void NotifyChange(PDataNode Node);
    virtual void NotifyStructureChange(PDataNode Node, TChangeReason Reason);
    virtual void NotifyDesigner() {}
    void BeginOperation();
    void EndOperation();

    // position cache
    void InvalidatePositionCache();
    virtual void ValidatePositionCache();
    void StopCacheValidation();
    virtual bool BuildPositionCache();
    // Builds the cache on the calling thread and takes it into use when the build completes.
    void BuildPositionCacheHere();
    void HandleAsyncStateChange(uintptr_t WParam, intptr_t LParam);

    // stream
    virtual void WriteNode(TStream& Stream, PDataNode Node);
    virtual void WriteChunks(TStream& Stream, PDataNode Node);
    // The chunks that follow a node's children: the application's data, and the caption in text trees.
    virtual void WriteChunksAfterChildren(TStream& Stream, PDataNode Node);
    virtual void PatchChunkSize(TStream& Stream, int64_t StartPos, int64_t EndPos);
    virtual void AddNodeFromStream(TStream& Stream, int Version, PDataNode Node);
    virtual void ReadNode(TStream& Stream, int Version, PDataNode Node, int64_t Limit);
    virtual bool ReadChunk(TStream& Stream, int Version, PDataNode Node, int ChunkType, int ChunkSize);
    virtual void SkipNode(TStream& Stream);
    // The base chunk's header and body; answers the chunk's start for patching its size.
    int64_t WriteBaseChunkHead(TStream& Stream, PDataNode Node);
    // Reads the base chunk's body into Node and answers how many child chunks follow it.
    uint32_t ReadBaseChunkBody(TStream& Stream, int Version, PDataNode Node, int ChunkSize);
    // Links a fresh node as Node's last child while a stream is read.
    PDataNode AppendStreamChild(PDataNode Node);

    // seams for later work (selection, editing, hints, header frame)
    virtual void RemoveNodeFromSelection(PDataNode Node);
    // Takes a node out of the selection during a bulk pass; CompactSelection drops the marks later.
    virtual void MarkUnselected(PDataNode Node);

    // selection (the array's first FSortedInSelection entries are sorted by node address, the rest were added
    // since in any order; marked entries have bit 0 set)
    virtual void AddNodeToSelection(PDataNode Node);
    virtual void AddNodesToSelection(PDataNode* NewItems, int NewLength, bool ForceInsert);
    void AddNodeToSelectionSilently(PDataNode Node, bool ForceInsert);
    virtual void ClearSelectionSilently();
    void CacheNode(PDataNode Node) { FTempNodeCache.push_back(Node); }
    void ClearNodeCache() { FTempNodeCache.clear(); }
    // Finds Node's unmarked entry; sorts the added run in first when it is long.
    bool LocateInSelection(PDataNode Node, int& Index);
    // Merges the entries added since the last sort into the sorted run.
    void SortSelection();
    virtual void RestartRange();
    virtual void SelectRange(PDataNode StartNode, PDataNode EndNode, bool AddOnly);
    virtual void ToggleRange(PDataNode StartNode, PDataNode EndNode);
    virtual void UnselectRange(PDataNode StartNode, PDataNode EndNode);
    void CompactSelection();
    // Compacts once marks make up half the entries: each compaction is paid by as many removals as it
    // shifts entries, so unselecting node after node costs a search per node.
    void CompactSparseSelection()
    {
        if (FMarkedInSelection * 2 > FSelection.size())
            CompactSelection();
    }
    virtual bool DoFocusChanging(PDataNode OldNode, PDataNode NewNode, TColumnIndex OldColumn,
                                 TColumnIndex NewColumn);
    virtual void DoFocusChanged(PDataNode Node, TColumnIndex Column);
    virtual void MoveFocus(PDataNode Node, bool Ask);
    virtual void FocusCell(PDataNode Node, TColumnIndex Column);
    void ClickSelection(PDataNode LastFocused, PDataNode NewNode, TShiftState Shift, bool DragPending);

    // scrolling
    virtual bool ApplyScrollOffsets(int X, int64_t Y, TScrollUpdateFlags Flags, const TRect* ClipRect);
    bool ApplyScrollOffsets(TPoint Value, TScrollUpdateFlags Flags, const TRect* ClipRect)
    {
        return ApplyScrollOffsets(Value.x, Value.y, Flags, ClipRect);
    }
    virtual void DoScroll(int DeltaX, int DeltaY);
    virtual void DoShowScrollbar(int Bar, bool Show);
    virtual int VisibleContentWidth();
    void WMHScroll(TMessage& Message);
    void WMVScroll(TMessage& Message);
    void WMSize(TMessage& Message);

    // check boxes
    virtual TCheckState NextCheckState(TCheckType CheckType, TCheckState CheckState);
    virtual bool DoChecking(PDataNode Node, TCheckState& NewState);
    virtual void DoChecked(PDataNode Node);
    virtual void CommitCheckState(PDataNode Node, TCheckState NewState);
    virtual bool PropagateCheckToParent(PDataNode Node, TCheckState NewState);

    // keyboard and mouse
    virtual bool DoKeyAction(WORD& CharCode, TShiftState& Shift);
    virtual void MouseButtonDown(TMessage& Message, TMouseButton Button, THitInfo& HitInfo);
    virtual void MouseButtonUp(TMessage& Message, TMouseButton Button, const THitInfo& HitInfo);
    virtual void MouseDoubleClick(TMessage& Message, TMouseButton Button, const THitInfo& HitInfo);
    virtual void UpdateHotNode(int X, int Y);
    virtual void DoHotChange(PDataNode Old, PDataNode New);
    virtual void DoColumnClick(TColumnIndex Column, TShiftState Shift);
    virtual void DoColumnDblClick(TColumnIndex Column, TShiftState Shift);
    virtual TPopupMenu* DoGetPopupMenu(PDataNode Node, TColumnIndex Column, TPoint Position);
    virtual bool PopupMenuAvailable(PDataNode Node, TColumnIndex Column, TPoint Position);
    virtual void ShowNodePopupMenu(PDataNode Node, TColumnIndex Column, TPoint Position);
    virtual void DoGetCursor(TCursor& Cursor);
    virtual bool DoNodeHeightTracking(PDataNode Node, TColumnIndex Column, TShiftState Shift,
                                      TPoint& TrackPoint, TPoint P);
    virtual bool DoNodeHeightDblClickResize(PDataNode Node, TColumnIndex Column, TShiftState Shift, TPoint P);
    // The node whose lower edge a splitter hit lies on: the previous shown node for the upper splitter.
    PDataNode SplitterNode(const THitInfo& HitInfo);
    void WMContextMenuTree(TMessage& Message);
    void WMSetCursorTree(TMessage& Message);
    // The cursor the tree shows at a client point of its rows.
    TCursor ClientCursorAt(TPoint P);
    void CMMouseLeaveTree(TMessage& Message);
    // Where a pending incremental search goes once WM_CHAR arrives (the search itself is its own unit).
    virtual void ProcessSearchKey(wchar_t Key);
    // 0 when Node matches Text.
    virtual int DoIncrementalSearch(PDataNode Node, const String& Text);
    void ResetSearch();
    // Stops one of the tree's timers; nothing when the window does not exist.
    void KillTreeTimer(unsigned Id) { StopTimer(Id); }
    void WMKeyDown(TMessage& Message);
    void WMKeyUp(TMessage& Message);
    void WMChar(TMessage& Message);
    void WMMouseButton(TMessage& Message);
    void WMMouseMove(TMessage& Message);
    void WMSetFocusTree(TMessage& Message);
    void WMKillFocusTree(TMessage& Message);
    void HandOverFocusToOleControl();
    void HandleNavigationKey(WORD Key, TShiftState Shift);
    void HandleOtherKey(WORD Key, TShiftState Shift);

    // rubber band
    virtual bool UpdateSelectionRect(int X, int Y);
    bool UpdateDrawSelection(int X, int Y);
    void ToggleDrawSelection(PDataNode Node, bool InNew, bool WithCtrl);
    bool CollectDrawSelection(int MainColumn, int NodeLeft, int NodeRight, TAlignment Alignment,
                              bool RightToLeft, const TRect& OldRect, const TRect& NewRect);
    void DrawSelectionMouseMove(int X, int Y);

    // auto-scroll and the wheel
    enum : unsigned { sdLeft = 1, sdUp = 2, sdRight = 4, sdDown = 8 };
    virtual bool AutoScrollAllowed();
    virtual unsigned AutoScrollDirections(int X, int Y);
    virtual void UpdateAutoScroll(int X, int Y);
    virtual void AutoScrollStep();
    // Panning with the middle button: the distance from Position sets direction and speed.
    virtual void BeginWheelPanning(TPoint Position);
    virtual void EndWheelPanning();
    virtual void UpdatePanningCursor(int X, int Y);
    bool IsOleDropTarget();
    void CMMouseWheel(TMessage& Message) override;

    // hit testing
    virtual void ClassifyHitLTR(THitInfo& HitInfo, int X, TAlignment Alignment, int Right);
    virtual void ClassifyHitRTL(THitInfo& HitInfo, int X, TAlignment Alignment, int Right);
    int MainColumnIndent(PDataNode Node, bool MainColumnHit);
    virtual void MainColumnChanged();
    // Tells accessibility clients that the tree's client object changed (nothing when none asked for it).
    void NotifyAccessibleEvent(DWORD Event);
    virtual void DoColumnResize(TColumnIndex Column);
    // Content measuring; trees with text answer their widths, the base tree has no content of its own.
    struct TCellMargin {
        int X = 0, Y = 0;
    };
    virtual int GetNodeWidth(TCanvas* Canvas, PDataNode Node, TColumnIndex Column) { return 0; }
    virtual TCellMargin GetCellContentMargin(PDataNode Node, TColumnIndex Column,
                                             TVTCellContentMarginType CellContentMarginType = ccmtAllSides,
                                             TCanvas* Canvas = nullptr);

    // --- cell parts ---
    void ComputeNodeAlignment(bool ImagesPresent, bool StateImagesPresent, PDataNode Node, int& VAlign,
                              int& ButtonY);
    void PlaceCellImage(TCustomImageList* ImageList, bool RightToLeft, TCellImageInfo& Info,
                        TRect& ContentRect, int VAlign);
    void ShiftContentByIndent(TVTPaintInfo& PaintInfo, int Levels);
    virtual void GetImageIndex(TVTPaintInfo& PaintInfo, TVTImageKind Kind, TCellImageSlot Slot,
                               TCustomImageList* DefaultImages);
    virtual TCustomImageList* DoGetImageIndex(PDataNode Node, TVTImageKind Kind, TColumnIndex Column,
                                              bool& Ghosted, int& Index);
    virtual void DoGetImageText(PDataNode Node, TVTImageKind Kind, TColumnIndex Column, String& ImageText);
    virtual bool HasImage(PDataNode Node, TVTImageKind Kind, TColumnIndex Column);
    virtual void PaintImage(TVTPaintInfo& PaintInfo, TCellImageSlot Slot, bool DoOverlay);
    virtual int GetCheckImageIndex(PDataNode Node, TCheckType ImgCheckType = ctNone,
                                   TCheckState ImgCheckState = csUncheckedNormal, bool ImgEnabled = true);
    virtual TCustomImageList* GetCheckImageList(TCheckImageKind Kind);
    virtual void PaintCheckImage(const TVTPaintInfo& PaintInfo);
    // Fills LineImage for Node's row; answers the number of selected ancestors.
    int BuildLineImage(PDataNode Node, TLineImage& LineImage);
    virtual void PaintTreeLines(const TVTPaintInfo& PaintInfo, int VAlignment, int IndentSize,
                                const TLineImage& LineImage);
    void DrawLineSegment(const TVTPaintInfo& PaintInfo, int X, int Y, int H, int VAlign, TVTLineType Style,
                         bool Reverse);
    virtual void DrawDottedHLine(const TVTPaintInfo& PaintInfo, int Left, int Right, int Top);
    virtual void DrawDottedVLine(const TVTPaintInfo& PaintInfo, int Top, int Bottom, int Left);
    virtual void DoGetLineStyle(const void*& Bits);
    void PrepareButtonBitmaps(bool NeedButtons, bool NeedLines);
    // The button pictures of the tree's present look, drawn or found among other trees' on first use.
    TTreeButtonPictures& ButtonPictures();
    // A new theme draws other glyphs: pictures drawn before it are shared no more.
    static void ForgetSharedButtonPictures();
    virtual void PaintNodeButton(TCanvas* Canvas, PDataNode Node, TColumnIndex Column, const TRect& R,
                                 int ButtonX, int ButtonY, TBiDiMode BidiMode);
    virtual void DoBeforeCellPaint(TCanvas* Canvas, PDataNode Node, TColumnIndex Column,
                                   TVTCellPaintMode CellPaintMode, TRect CellRect, TRect& ContentRect);
    void Notification(TComponent* AComponent, TOperation Operation) override;
    void HandleImageListChange(TObject* Sender);
    virtual void DoBeforeAutoFitColumn(TColumnIndex Column, TSmartAutoFitType SmartAutoFitType,
                                       bool& Allowed);
    virtual void DoAfterAutoFitColumn(TColumnIndex Column);
    virtual void UpdateHeaderRect();
    virtual const wchar_t* WindowClassName() const { return L"TBaseDataTree"; }
    // data exchange
    // Messages of the clipboard, drag and drop, editing, hints and accessibility; true when handled.
    bool DispatchExchange(TMessage& Message);
    virtual void MarkCutCopyNodes();
    virtual HRESULT DoRenderOLEData(const FORMATETC& FormatEtcIn, STGMEDIUM& Medium, bool ForClipboard);
    virtual void DoGetUserClipboardFormats(TFormatEtcArray& Formats);
    // A new reference to the application's data object, or nil.
    virtual IDataObject* DoCreateDataObject();
    void WMGetObject(TMessage& Message);
    void TVMGetItem(TMessage& Message);
    void TVMGetItemRect(TMessage& Message);
    void TVMGetNextItem(TMessage& Message);
    // Whether Node is a node of this tree (handles from other processes are checked before use).
    bool IsNodeOfTree(PDataNode Node);
    // in-place editing
    virtual void StartEdit();
    // End the edit with accept or cancel; each answers whether the edit ended.
    virtual bool DoEdited();
    virtual bool DoEditCancelled();
    // The edited node or the tree is about to go: the edit ends without storing its text and the tree lets
    // go of its editor, even when the link refuses to cancel. With Node, only when the edited node is Node
    // or lies below it (ChildrenOnly: strictly below it).
    void AbandonEdit();
    void AbandonEditBeforeLoss(PDataNode Node, bool ChildrenOnly);
    void EndEditBeforeWindowGoes();
    // A new reference to the editor of the cell.
    virtual IVTEditLink* DoCreateEditor(PDataNode Node, TColumnIndex Column);
    virtual void UpdateEditBounds();
    virtual void DoEditing(PDataNode Node, TColumnIndex Column, bool& Allowed);
    // hints
    virtual THintWindowClass GetHintWindowClass();
    void CMHintShow(TMessage& Message);
    void CMHintShowPause(TMessage& Message);
    friend class TDataTreeHintWindow;
    // OLE drag and drop (points in screen coordinates where the system gives them)
    virtual void StartOleDrag(TPoint P);
    virtual void RunOleDragDrop(IDataObject* DataObject, DWORD AllowedEffects, DWORD& Effect);
    virtual HRESULT OleDragEnter(DWORD KeyState, TPoint Pt, DWORD& Effect);
    virtual HRESULT OleDragOver(TObject* Source, DWORD KeyState, TDragState DragState, TPoint Pt,
                                DWORD& Effect);
    virtual HRESULT OleDragDrop(IDataObject* DataObject, DWORD KeyState, TPoint Pt, DWORD& Effect);
    virtual void OleDragLeave();
    virtual void OleDragFinished();
    virtual DWORD SuggestDropEffect(TObject* Source, TShiftState Shift, TPoint Pt, DWORD AllowedEffects);
    virtual bool DoDragOver(TObject* Source, TShiftState Shift, TDragState State, TPoint Pt, TVTDropMode Mode,
                            DWORD& Effect);
    virtual void DoDragDrop(TObject* Source, IDataObject* DataObject, const TFormatArray& Formats,
                            TShiftState Shift, TPoint Pt, DWORD& Effect, TVTDropMode Mode);
    virtual bool DoDragAllowed(PDataNode Node, TColumnIndex Column);
    virtual IVTDragManager* DoCreateDragManager();
    virtual void ExpandOnDragHover();
    virtual bool CanShowDragImage() { return DragImageKind != diNoImage; }
    virtual void UpdateWindowAndDragImage(TBaseDataTree* Tree, TRect TreeRect, bool UpdateNCArea,
                                          bool ReshowDragImage);
    // The window becomes (or stops being) a drop target of the system.
    void RegisterDropTarget();
    void RevokeDropTarget();
    // The mouse's part in a drag: whether a press may start one, and the start once it moved far enough.
    bool PressStartsDrag(PDataNode Node, TColumnIndex Column, bool IsCellHit);
    bool MouseMoveStartsDrag(int X, int Y);

    std::unique_ptr<TCustomDataTreeOptions> FOptions;
    std::unique_ptr<TVTHeader> FHeader;

private:
    // Answers nil when the node's OnInitNode took it away: nobody walks on from a gone node.
    PDataNode InitIfNeeded(PDataNode Node)
    {
        if (Node && !(Node->States & vsInitialized)) {
            InitNode(Node);
            if (!Stands(Node))
                return nullptr;
        }
        return Node;
    }
    void InitChildrenIfNeeded(PDataNode Node)
    {
        if ((Node->States & vsHasChildren) && !Node->ChildCount)
            InitChildren(Node);
    }
    PDataNode MergeSortChain(PDataNode& Chain, uint32_t Count, TColumnIndex Column, TSortDirection Direction);
    void LinkChildrenChain(PDataNode Node);
    void DeleteChildrenInternal(PDataNode Node, bool ResetHasChildren, bool CountShown);
    PDataNode NearestShownAncestor(PDataNode Node);
    PDataNode NextVisibleImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init, bool KnownShown = false);
    // The next shown node after Node, which the caller knows to be shown: walks over every shown node cost
    // no look at each node's ancestors, which in a deep chain would make them quadratic in its depth.
    PDataNode GetNextShownNoInit(PDataNode Node, bool ConsiderChildrenAbove)
    {
        return NextVisibleImpl(Node, ConsiderChildrenAbove, false, true);
    }
    PDataNode GetNextShown(PDataNode Node, bool ConsiderChildrenAbove)
    {
        return NextVisibleImpl(Node, ConsiderChildrenAbove, true, true);
    }
    // Expands every collapsed ancestor of Node, in one pass; answers whether Node is still there (an
    // ancestor's handlers may have freed it).
    bool ExpandAncestors(PDataNode Node);
    // After FullExpand or FullCollapse toggled the nodes below Top: measures the subtree once and hands the
    // change up once. ShownBefore is the shown-node count below Top before, when Top is shown.
    void SettleBulkToggle(PDataNode Top, bool TopShown, uint32_t ShownBefore, bool OthersToggled);
    // Runs Walk, which toggles nodes below Top in bulk, under an update bracket and State, and settles
    // the totals once afterwards, also when a handler raises.
    template <class Walk> void BulkToggle(PDataNode Top, TDataTreeStates State, Walk&& W);
    // The last visible child of Node, which the caller knows to be shown.
    PDataNode LastShownChild(PDataNode Node, bool Init);
    PDataNode PreviousVisibleImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init);
    PDataNode NextImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init);
    PDataNode PreviousImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init);
    PDataNode LastImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init);
    PDataNode FirstVisibleImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init);
    PDataNode LastVisibleChildImpl(PDataNode Node, bool Init);
    PDataNode LastVisibleImpl(PDataNode Node, bool ConsiderChildrenAbove, bool Init);
    PDataNode StopNodeAfterSubtree(PDataNode Node) const;
    // Nodes are about to leave the tree: when Node (unless ChildrenOnly) or a node below it belongs to a
    // pending cut or copy, the clipboard takes its data now, while the tree can still render it.
    void FlushClipboardBeforeLoss(PDataNode Node, bool ChildrenOnly);
    void StartTimer(unsigned Id, unsigned Delay);
    void StopTimer(unsigned Id);
    void SetRedrawState(bool On);
    void UpdateRanges();
    // The horizontal shift of the content that OffsetX means in the current reading order, and back.
    int EffectiveOffsetFromOffsetX() const;
    int OffsetXFromEffective(int Effective) const;
    // Toggling: the pixel animation of a row's children coming or going, and how the view follows.
    void AnimateToggle(PDataNode Node, const TRect& RowRect, int Height, bool Expanding);
    bool AdjustViewAfterToggle(PDataNode Node, const TRect& RowRect, int64_t Delta, bool Expanded);
    // The side effects of new selection options on the selection and the focused column.
    void SelectionOptionsChanged(TVTSelectionOptions ToBeSet, TVTSelectionOptions ToBeCleared);
    // Children drawn above their parent or below it: the rows' places change.
    void ChildOrderChanged();
    bool MergeIntoSelection(PDataNode* NewItems, int NewLength, bool ForceInsert);
    // Whether Node may join the selection (not selected or disabled, within the level or sibling rule).
    bool AdmitToSelection(PDataNode Node, bool ForceInsert);
    bool IsMainColumn(TColumnIndex Column) const;
    bool SetCheckStateCascade(PDataNode Node, TCheckState Value);
    size_t NodeAllocSize() const;
    size_t UserDataOffset() const;
    // Tells OnNodeMoved (or OnNodeCopied) of each of Owner's nodes that is still there when its turn comes;
    // answers the last one still there.
    PDataNode AnnounceMoved(TBaseDataTree& Owner, const std::vector<PDataNode>& Nodes, bool IsCopy);
    void CopyOrMoveAcross(PDataNode Source, PDataNode Target, TBaseDataTree* TargetTree,
                          TVTNodeAttachMode Mode, bool ChildrenOnly, bool IsCopy, PDataNode& LastCopy);
    PDataNode LoadHeaderAndCount(TStream& Stream, bool Exact, int& Version, int64_t& Count);
    void ReadNodesInto(TStream& Stream, PDataNode Target, int Version, int64_t Count);
    void WMNCCalcSize(TMessage& Message);
    void WMNCPaint(TMessage& Message);
    void WMPrint(TMessage& Message);
    void WMThemeChanged(TMessage& Message);
    void PaintThemedBorder();
    // The vertical bar's unit: 1 pixel, or Divisor pixels for content taller than the int range.
    void ScaleVerticalBar(int64_t Range);
    int VerticalBarPosition(int64_t Position) const;
    int64_t OffsetFromVerticalBar(int Position) const;
    int64_t NodeClientTop(PDataNode Node);
    // The top of a row known to be shown (no check of its path).
    uint64_t ShownNodeTop(PDataNode Node);
    // Whether the total heights give a row's top exactly: always with fixed heights; with variable heights
    // only once the position cache's build has measured every row.
    bool TotalsPlaceRows() const;
    // Builds a position cache that is due (after an update or a change of the rows) on this thread, instead
    // of leaving every top until the worker's build is taken into use: until then each would be found by
    // walking the rows above it.
    void BuildPendingPositionCache();
    // The top of a shown node's row from the total heights along its path, at a cost set by its depth and
    // its ancestors' earlier siblings, not by the tree's size; false when too many siblings stand before it.
    bool TopAlongPath(PDataNode Node, uint64_t& Top);
    // A node's level, whether every ancestor shows its children, and (when that holds and Node is visible)
    // the top of its row. The node asked about last is remembered with its figures: a climb ends at it when
    // it is an ancestor, so a loop over the nodes in their order pays one step per node, not its depth.
    struct TPathFigures {
        PDataNode Node = nullptr;
        uint64_t Shape = 0; // FShapeChanges when taken
        bool Above = false; // the order the top was taken in: the option changes without moving a node
        unsigned Level = 0;
        bool PathShown = false;
        bool TopKnown = false;
        uint64_t Top = 0;
    };
    const TPathFigures& PathFigures(PDataNode Node);
    // Every change that can move a row or change a node's level or shown path passes here: links, heights,
    // the expanded and visible flags, sibling order, allocation and freeing.
    void ShapeChanged() { ++FShapeChanges; }
    void PaintRows(TCanvas* TargetCanvas, TRect Window, int64_t OriginY, TPoint Target,
                   TVTInternalPaintOptions PaintOptions, TPixelFormat PixelFormat);
    void WMPaint(TMessage& Message);
    void WMPrintClient(TMessage& Message);
    int TreeFontHeight();
    void WMTimer(TMessage& Message);
    // What goes with the window: the cache build for it and the timers 5 and 6 that run on it.
    void ReleaseWindowResources();

    PDataNode FRoot = nullptr;
    int FNodeDataSize = -1;
    uint32_t FTotalInternalDataSize = 0;
    unsigned FDefaultNodeHeight = 18;
    uint32_t FVisibleCount = 0;
    unsigned FIndent = 18;
    int FMargin = 4;
    int64_t FOffsetY = 0;
    int64_t FVScrollDivisor = 1;
    int FVScrollPage = 0, FVScrollLast = 0;
    int64_t FVScrollLastOffset = 0;
    std::atomic<TDataTreeStates> FStates{0};
    uint32_t FUpdateCount = 0;
    // Raises the update count without the bracket's side effects and restores it on every exit.
    class TDirectUpdate {
    public:
        explicit TDirectUpdate(uint32_t& Count) : FCount(Count) { ++FCount; }
        ~TDirectUpdate() { --FCount; }
        TDirectUpdate(const TDirectUpdate&) = delete;
        TDirectUpdate& operator=(const TDirectUpdate&) = delete;

    private:
        uint32_t& FCount;
    };
    uint32_t FSynchUpdateCount = 0;
    unsigned FWalks = 0;      // walks under way (TWalkGuard)
    unsigned FFixedWalks = 0; // of those, the ones that fix the structure
    TNodeWatch* FNodeWatches = nullptr;
    TNodesWatch* FNodesWatches = nullptr;
    // Refuse, before anything changes, what the walks under way cannot take: removing or moving nodes (any
    // walk beyond the OwnWalks the caller holds itself) or adding them (a walk that fixes the structure).
    void RefuseRemovalDuringWalk(unsigned OwnWalks = 0) const;
    void RefuseMoveDuringWalk() const;
    void RefuseAdditionDuringWalk() const;
    // Refuses what a sort's merge cannot carry for the nodes it holds: a toggle, a visibility change, new
    // children.
    void RefuseChangeDuringMerge() const;
    uint32_t FMerges = 0; // sorts merging right now
    // Frees the children of Node. Every road that frees children passes here, so the walk check lives here:
    // refused when a walk is under way beyond the OwnWalks its caller holds itself and steps around.
    void FreeChildren(PDataNode Node, bool ResetHasChildren, unsigned OwnWalks = 0);
    // The public operations' work once the node is known to be this tree's own.
    void DeleteOwnNode(PDataNode Node, bool Reindex);
    // DeleteNode's steps once refusals are past; answers the first error an OnFreeNode handler raised.
    std::exception_ptr TakeDownNode(PDataNode Node, bool Reindex);
    void DeleteOwnChildren(PDataNode Node, bool ResetHasChildren);
    void ToggleOwnNode(PDataNode Node);
    void ChangeChildCount(PDataNode Node, uint32_t NewCount);
    unsigned FChangeDelay = 0;
    PDataNode FLastChangedNode = nullptr;
    PDataNode FLastStructureChangeNode = nullptr;
    TChangeReason FLastStructureChangeReason = crIgnore;
    PDataNode FCurrentHotNode = nullptr;
    PDataNode FDropTargetNode = nullptr;
    PDataNode FFocusedNode = nullptr;
    uint32_t FOperationCount = 0;
    bool FOperationCanceled = false;
    bool FDestroying = false;
    // Set by FullExpand and FullCollapse for the one toggle they start: it leaves the totals and the shown
    // count to them, who settle them once for the whole subtree. Toggles, additions and visibility changes
    // that keep the shown count themselves count in FShownCountChanges.
    bool FBulkToggle = false;
    // The node a full collapse is collapsing right now: its children lie behind the walk, so its handlers
    // may free them.
    PDataNode FBulkCollapseNode = nullptr;
    uint64_t FShownCountChanges = 0;
    std::vector<PDataNode> FSelection;
    // Entries of FSelection marked for dropping (MarkUnselected): compacting looks only when there are any,
    // so a loop that selects node after node does not scan the whole selection each time. A marked entry
    // keeps its place in the array (a node address with its lowest bit set, sorted as such), so lookups and
    // merges work around marks; the count of selected nodes is SelectedCount(), never the array's size.
    size_t FMarkedInSelection = 0;
    // The entries of FSelection in address order, at its front; the ones after them were added one by one.
    size_t FSortedInSelection = 0;
    std::vector<PDataNode> FTempNodeCache;
    bool FSelectionLocked = false;
    PDataNode FRangeAnchor = nullptr;
    int FLastSelectionLevel = -1;
    int FOffsetX = 0;
    int FRangeX = 0; // the content width of a tree without columns
    std::unique_ptr<TScrollBarOptions> FScrollBarOptions;
    TPoint FLastClickPos;
    PDataNode FHeightTrackNode = nullptr;
    TColumnIndex FHeightTrackColumn = NoColumn;
    TPoint FHeightTrackPoint;
    // The mark of the wheel-panning origin: its window and picture while panning.
    HWND FPanningWindow = nullptr;
    HBITMAP FPanningImage = nullptr;
    HCURSOR FPanningCursor = nullptr;
    // Counted by the cache worker too; a lost step on a race is of no matter to a count.
    mutable std::atomic<uint64_t> FWalkSteps{0};
    void CountWalkSteps(uint64_t Steps) const
    {
        FWalkSteps.store(FWalkSteps.load(std::memory_order_relaxed) + Steps, std::memory_order_relaxed);
    }
    // When a drag first reached an edge zone (multimedia ticks); 0 until then.
    uint32_t FDragScrollStart = 0;
    PDataNode FCheckNode = nullptr;
    TCheckState FPendingCheckState = csUncheckedNormal;
    unsigned FCheckPropagationCount = 0;
    TRect FLastSelRect;
    TShiftState FDrawSelShiftState = 0;
    unsigned FScrollDirections = 0;
    TVTIncrementalSearch FIncrementalSearch = isNone;
    String FSearchBuffer;
    PDataNode FLastSearchNode = nullptr;
    std::vector<TCacheEntry> FPositionCache;
    // A build on this thread measures each row as it passes it (FBuildRow); a measuring handler that changes
    // another row's height, maybe one already passed, leaves the tops summed so far stale.
    bool FBuildingHere = false;
    PDataNode FBuildRow = nullptr;
    bool FBuildHeightsChanged = false;
    uint64_t FShapeChanges = 1;
    TPathFigures FPathMemo;
    TFormBorderStyle FBorderStyle = bsSingle;
    unsigned FRunningTimers = 0;
    int FEffectiveOffsetX = 0;
    TAlignment FAlignment = taLeftJustify;
    TBevelKind FBevelKind = bkNone;
    TBevelCut FBevelInner = bvRaised;
    TBevelCut FBevelOuter = bvLowered;
    TBevelEdges FBevelEdges = AllBevelEdges;
    int FBevelWidth = 1;
    int FBorderWidth = 0;
    TNotifyEvent FOldFontChange;
    bool FFontRedirected = false;
    TRect FHeaderRect;
    bool FRedrawOff = false;
    int FRedrawOffClientWidth = 0;
    std::unique_ptr<TPicture> FBackground;
    int FBackgroundOffsetX = 0, FBackgroundOffsetY = 0;
    TColumnIndex FFocusedColumn = NoColumn;
    TColumnIndex FEditColumn = NoColumn;
    TColumnIndex FCurrentHotColumn = NoColumn;
    TVTDropMode FLastDropMode = dmNowhere;
    // The rubber band's rectangles are in tree coordinates less this vertical origin, so that a band far
    // down a tall tree still fits in an int.
    TRect FNewSelRect;
    int64_t FSelRectOriginY = 0;
    TRect FUpdateRect;
    unsigned FBottomSpace = 0;
    unsigned FAnimationDuration = 200;
    int FTextMargin = 4;

    // cell parts
    struct TBrushDeleter {
        void operator()(HBRUSH B) const { DeleteObject(B); }
    };
    std::unique_ptr<TVTColors> FColors;
    TCustomImageList* FImages = nullptr;
    TCustomImageList* FStateImages = nullptr;
    TCustomImageList* FCustomCheckImages = nullptr;
    TChangeLink FImageChangeLink, FStateChangeLink, FCustomCheckChangeLink;
    TCheckImageKind FCheckImageKind = ckSystemDefault;
    TVTButtonStyle FButtonStyle = bsRectangle;
    TVTButtonFillMode FButtonFillMode = fmTreeColor;
    TVTLineStyle FLineStyle = lsDotted;
    TVTLineMode FLineMode = lmNormal;
    TVTNodeAlignment FNodeAlignment = naProportional;
    unsigned FSelectionCurveRadius = 0;
    uint8_t FSelectionBlendFactor = 128;
    TVTDrawSelectionMode FDrawSelectionMode = smDottedRectangle;
    bool FHotNodeButtonHit = false;
    std::shared_ptr<TTreeButtonPictures> FButtons;
    std::unique_ptr<std::remove_pointer_t<HBRUSH>, TBrushDeleter> FDottedBrush;

    // data exchange
    struct TExchangeData;
    struct TExchangeDeleter {
        void operator()(TExchangeData* Data) const;
    };
    static TExchangeData* NewExchangeData(TBaseDataTree* Tree);
    std::unique_ptr<TExchangeData, TExchangeDeleter> FExchange{NewExchangeData(this)};
    TVTNodeAttachMode FDefaultPasteMode = amAddChildLast;
};

// The one entry through which the tree calls an application's handler: it alone makes the key. It counts
// the call (so what a handler frees waits), watches the tree, and afterwards answers whether the tree and
// the nodes handed in still stand. Exceptions pass on to the tree's caller; the tree's own guards close what
// they opened on the way out.
class TTreeHandlerEntry {
    friend class TBaseDataTree;

    template <class T> static PDataNode NodeArgument(const T& Arg)
    {
        if constexpr (std::is_same_v<std::remove_cvref_t<T>, PDataNode>)
            return Arg;
        else
            return nullptr;
    }

    template <class Event, class... A> static auto Call(TBaseDataTree& Tree, const Event& E, A&&... Args)
    {
        using R = decltype(E(std::declval<const TTreeHandlerKey&>(), std::forward<A>(Args)...));
        if constexpr (std::is_void_v<R>) {
            if (!E)
                return true;
            // A tree freed by an earlier handler calls no more: the application has let it go.
            if (Tree.FGoing)
                return false;
            const PDataNode held[] = {NodeArgument(Args)..., nullptr};
            TBaseDataTree::TTreeCall call(Tree, false);
            E(TTreeHandlerKey(), std::forward<A>(Args)...);
            if (call.TreeGone())
                return false;
            for (PDataNode n : held)
                if (n && !Tree.Stands(n))
                    return false;
            return true;
        } else {
            if (Tree.FGoing && E)
                return R{};
            TBaseDataTree::TTreeCall call(Tree, false);
            return E(TTreeHandlerKey(), std::forward<A>(Args)...);
        }
    }
};

template <class Event, class... A> auto TBaseDataTree::Fire(const Event& E, A&&... Args)
{
    return TTreeHandlerEntry::Call(*this, E, std::forward<A>(Args)...);
}

// Sets a node's user data from a typed value and releases it again; the application calls the first
// from OnInitNode (or right after AddChild) and the second from OnFreeNode.
template <class T, class... A> T* ConstructNodeData(TBaseDataTree& Tree, PDataNode Node, A&&... Args)
{
    return new (Tree.GetNodeData(Node)) T(std::forward<A>(Args)...);
}
template <class T> void DestroyNodeData(TBaseDataTree& Tree, PDataNode Node)
{
    Tree.GetNodeData<T>(Node)->~T();
}

// Process-wide set-up of the tree code, run by the first tree's constructor, and its clean-up, run when the
// process unloads the code after a set-up.
struct TTreeGlobals {
    bool Initialized = false;
    bool MMXAvailable = false;
    bool IsWinNT = false, IsWin2K = false, IsWinXP = false, IsWinVistaOrAbove = false;
    bool NeedToUninitialize = false; // OLE was initialized by the tree code
    unsigned CF_VTREFERENCE = 0;     // the "Tree View Reference" clipboard format
};
const TTreeGlobals& TreeGlobals();
void InitTreeGlobals();
// The published properties others reach by name: the header, its options, font and sort direction, and a
// column's text and options.
void RegisterDataTreeProperties();
void FreeTreeGlobals();
