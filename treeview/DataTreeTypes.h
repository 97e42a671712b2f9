#pragma once
// The node record of the tree view and the value sets every part of the tree shares: node states, tree
// states, attach modes, option sets and the tree's error class. Sets are plain bit masks (bit = ordinal).

#include <cstddef>
#include <cstdint>

#include "framework/Exceptions.h"

class TBaseDataTree;

// --- node ----------------------------------------------------------------------------------------------
using TDataNodeStates = uint16_t;
enum TDataNodeState : uint16_t {
    vsInitialized = 1u << 0,
    vsChecking = 1u << 1,
    vsCutOrCopy = 1u << 2,
    vsDisabled = 1u << 3,
    vsDeleting = 1u << 4,
    vsExpanded = 1u << 5,
    vsHasChildren = 1u << 6,
    vsVisible = 1u << 7,
    vsSelected = 1u << 8,
    vsInitialUserData = 1u << 9,
    vsAllChildrenHidden = 1u << 10,
    vsClearing = 1u << 11,
    vsMultiline = 1u << 12,
    vsHeightMeasured = 1u << 13,
    vsToggling = 1u << 14,
};

using TDataNodeInitStates = uint8_t;
enum TDataNodeInitState : uint8_t {
    ivsDisabled = 1u << 0,
    ivsExpanded = 1u << 1,
    ivsHasChildren = 1u << 2,
    ivsMultiline = 1u << 3,
    ivsSelected = 1u << 4,
};

enum TCheckState : uint8_t {
    csUncheckedNormal,
    csUncheckedPressed,
    csCheckedNormal,
    csCheckedPressed,
    csMixedNormal,
    csMixedPressed
};
enum TCheckType : uint8_t { ctNone, ctTriStateCheckBox, ctCheckBox, ctRadioButton, ctButton };

enum TVTNodeAttachMode { amNoWhere, amInsertBefore, amInsertAfter, amAddChildFirst, amAddChildLast };

// The node record. The application's data lives in the same allocation behind the record and the tree's
// internal areas; the allocation is 16-byte aligned and the data offset is rounded up to 16 as well, so any
// C++ type can be placed there. The record itself is not padded to 16: a tree's internal area fills what
// the rounding would otherwise waste.
struct TDataNode {
    uint32_t Index;
    uint32_t ChildCount;
    uint16_t NodeHeight;
    TDataNodeStates States;
    uint8_t Align;
    TCheckState CheckState;
    TCheckType CheckType;
    uint8_t Dummy;
    uint32_t TotalCount;
    // 64 bits: a subtree of many tall rows outgrows 32 bits (70,000 rows of 65,535 pixels already do).
    // Aligned to 4 only, so that it fills the gap before the links and the 32-bit program's record keeps
    // its 48 bytes.
    uint64_t TotalHeight __attribute__((packed, aligned(4)));
    TDataNode* Parent; // the root's parent is the tree object itself
    TDataNode* PrevSibling;
    TDataNode* NextSibling;
    TDataNode* FirstChild;
    TDataNode* LastChild;
    // The tree the node was made in and belongs to until it is freed (nodes never change trees: a move to
    // another tree makes new nodes there). Asking it makes the check that a node handed in belongs to the
    // tree one comparison, instead of a climb to the root.
    TBaseDataTree* Tree;
};
using PDataNode = TDataNode*;
// 64-bit: the tree link fills what was padding. 32-bit: 52 bytes, whose rounding up to 16 takes the tree's
// first 12 bytes of internal area (a string tree's text width), so a string tree's node keeps its 64.
static_assert(sizeof(void*) != 4 || sizeof(TDataNode) == 52, "the 32-bit node record grew");
static_assert(sizeof(void*) != 8 || sizeof(TDataNode) == 80, "the 64-bit node record grew");

// Vertical positions are 64-bit inside the tree; where one has to pass through an int (a rectangle, a
// window message) it saturates instead of wrapping round to the other end of the tree.
constexpr int SaturatedInt(int64_t Value)
{
    return Value > INT32_MAX ? INT32_MAX : Value < INT32_MIN ? INT32_MIN : int(Value);
}
// How far outside the client area a display rectangle is placed at most: a row beyond lies too far down
// or up a tall tree for an int, and whoever needs its place asks for its 64-bit top (GetNodeTop).
constexpr int FarRowTop = INT32_MAX / 2;

// --- tree states (64-bit set) -----------------------------------------------------------------------------
using TDataTreeStates = uint64_t;
enum TDataTreeState : int {
    tsCancelHintAnimation,
    tsChangePending,
    tsCheckPropagation,
    tsCollapsing,
    tsToggleFocusedSelection,
    tsClearPending,
    tsClipboardFlushing,
    tsCopyPending,
    tsCutPending,
    tsDrawSelPending,
    tsDrawSelecting,
    tsEditing,
    tsEditPending,
    tsExpanding,
    tsNodeHeightTracking,
    tsNodeHeightTrackPending,
    tsHint,
    tsInAnimation,
    tsIncrementalSearching,
    tsIncrementalSearchPending,
    tsIterating,
    tsKeyCheckPending,
    tsLeftButtonDown,
    tsLeftDblClick,
    tsMouseCheckPending,
    tsMiddleButtonDown,
    tsMiddleDblClick,
    tsNeedScale,
    tsNeedRootCountUpdate,
    tsOLEDragging,
    tsOLEDragPending,
    tsPainting,
    tsRightButtonDown,
    tsRightDblClick,
    tsPopupMenuShown,
    tsScrolling,
    tsScrollPending,
    tsSizing,
    tsStopValidation,
    tsStructureChangePending,
    tsSynchMode,
    tsThumbTracking,
    tsToggling,
    tsUpdateHiddenChildrenNeeded,
    tsUpdating,
    tsUseCache,
    tsUserDragObject,
    tsUseThemes,
    tsValidating,
    tsValidationNeeded,
    tsVCLDragging,
    tsVCLDragPending,
    tsWheelPanning,
    tsWheelScrolling,
    tsWindowCreating,
};
constexpr TDataTreeStates TS(TDataTreeState S)
{
    return TDataTreeStates(1) << S;
}
template <class... R> constexpr TDataTreeStates TS(TDataTreeState S, R... Rest)
{
    return TS(S) | TS(Rest...);
}

// --- option sets ------------------------------------------------------------------------------------------
using TVTPaintOptions = uint32_t;
enum TVTPaintOption : uint32_t {
    toHideFocusRect = 1u << 0,
    toHideSelection = 1u << 1,
    toHotTrack = 1u << 2,
    toPopupMode = 1u << 3,
    toShowBackground = 1u << 4,
    toShowButtons = 1u << 5,
    toShowDropmark = 1u << 6,
    toShowHorzGridLines = 1u << 7,
    toShowRoot = 1u << 8,
    toShowTreeLines = 1u << 9,
    toShowVertGridLines = 1u << 10,
    toThemeAware = 1u << 11,
    toUseBlendedImages = 1u << 12,
    toGhostedIfUnfocused = 1u << 13,
    toFullVertGridLines = 1u << 14,
    toAlwaysHideSelection = 1u << 15,
    toUseBlendedSelection = 1u << 16,
    toStaticBackground = 1u << 17,
    toChildrenAbove = 1u << 18,
    toFixedIndent = 1u << 19,
    toUseExplorerTheme = 1u << 20,
};
using TVTAnimationOptions = uint8_t;
enum TVTAnimationOption : uint8_t { toAnimatedToggle = 1u << 0, toAdvancedAnimatedToggle = 1u << 1 };
using TVTAutoOptions = uint16_t;
enum TVTAutoOption : uint16_t {
    toAutoDropExpand = 1u << 0,
    toAutoExpand = 1u << 1,
    toAutoScroll = 1u << 2,
    toAutoScrollOnExpand = 1u << 3,
    toAutoSort = 1u << 4,
    toAutoSpanColumns = 1u << 5,
    toAutoTristateTracking = 1u << 6,
    toAutoHideButtons = 1u << 7,
    toAutoDeleteMovedNodes = 1u << 8,
    toDisableAutoscrollOnFocus = 1u << 9,
    toAutoChangeScale = 1u << 10,
    toAutoFreeOnCollapse = 1u << 11,
    toDisableAutoscrollOnEdit = 1u << 12,
    toAutoBidiColumnOrdering = 1u << 13,
};
using TVTSelectionOptions = uint16_t;
enum TVTSelectionOption : uint16_t {
    toDisableDrawSelection = 1u << 0,
    toExtendedFocus = 1u << 1,
    toFullRowSelect = 1u << 2,
    toLevelSelectConstraint = 1u << 3,
    toMiddleClickSelect = 1u << 4,
    toMultiSelect = 1u << 5,
    toRightClickSelect = 1u << 6,
    toSiblingSelectConstraint = 1u << 7,
    toCenterScrollIntoView = 1u << 8,
    toSimpleDrawSelection = 1u << 9,
};
using TVTMiscOptions = uint16_t;
enum TVTMiscOption : uint16_t {
    toAcceptOLEDrop = 1u << 0,
    toCheckSupport = 1u << 1,
    toEditable = 1u << 2,
    toFullRepaintOnResize = 1u << 3,
    toGridExtensions = 1u << 4,
    toInitOnSave = 1u << 5,
    toReportMode = 1u << 6,
    toToggleOnDblClick = 1u << 7,
    toWheelPanning = 1u << 8,
    toReadOnly = 1u << 9,
    toVariableNodeHeight = 1u << 10,
    toFullRowDrag = 1u << 11,
    toNodeHeightResize = 1u << 12,
    toNodeHeightDblClickResize = 1u << 13,
    toEditOnClick = 1u << 14,
    toEditOnDblClick = 1u << 15,
};
using TVTStringOptions = uint8_t;
enum TVTStringOption : uint8_t {
    toSaveCaptions = 1u << 0,
    toShowStaticText = 1u << 1,
    toAutoAcceptEditChange = 1u << 2
};

constexpr TVTPaintOptions DefaultPaintOptions = 0x1B60;
constexpr TVTAutoOptions DefaultAutoOptions = 0x149;
constexpr TVTMiscOptions DefaultMiscOptions = 0x41A9;
constexpr TVTStringOptions DefaultStringOptions = 5;

enum TVTExportMode { emAll, emChecked, emUnchecked };
enum TChangeReason {
    crIgnore,
    crAccumulated,
    crChildAdded,
    crChildDeleted,
    crNodeAdded,
    crNodeCopied,
    crNodeMoved
};
enum TVTUpdateState { usBegin, usBeginSynch, usSynch, usUpdate, usEnd, usEndSynch };
enum TSortDirection { sdAscending, sdDescending };
using TColumnIndex = int32_t;
constexpr TColumnIndex NoColumn = -1;
constexpr TColumnIndex InvalidColumn = -2;

// The signed coordinates packed into a mouse message's LParam.
inline int LParamX(intptr_t LParam)
{
    return int(int16_t(uint16_t(LParam & 0xFFFF)));
}
inline int LParamY(intptr_t LParam)
{
    return int(int16_t(uint16_t((LParam >> 16) & 0xFFFF)));
}

// The tree's timers, one identifier per kind of delayed work.
enum : unsigned {
    ExpandTimer = 1,
    EditTimer = 2,
    HeaderTimer = 3,
    ScrollTimer = 4,
    ChangeTimer = 5,
    StructureChangeTimer = 6,
    SearchTimer = 7,
};

// The worker thread hands state changes to the tree's window with this message (WParam: states to enter,
// LParam: states to leave, each as 1 stop, 2 use cache, 4 validating, 8 validation needed).
constexpr unsigned WM_TREESTATES = 0x8020;

// Errors a caller can cause with data; the code travels as help context.
class EDataTreeError : public Exception {
public:
    using Exception::Exception;
};
// A broken precondition: a programming error, raised with a message that names it.
class EDataTreeAssertion : public Exception {
public:
    using Exception::Exception;
};

[[noreturn]] void RaiseTreeError(const String& Msg, int HelpContext);
inline void TreeAssert(bool Condition, const wchar_t* Msg)
{
    if (!Condition)
        throw EDataTreeAssertion(Msg);
}

// Which columns an automatic fit measures over the rows on screen only.
enum TSmartAutoFitType { smaAllColumns, smaNoColumn, smaUseColumnOption };
