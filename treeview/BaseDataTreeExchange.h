#pragma once
// Inside the tree unit only: what a tree keeps for data exchange (its clipboard formats, accessible
// objects, editor, drag manager and hint state), shared by the tree's clipboard, drag-and-drop, editing,
// hint and accessibility sources.

#include <oleacc.h>

#include "framework/ComPtr.h"
#include "treeview/BaseDataTree.h"

struct TBaseDataTree::TExchangeData {
    explicit TExchangeData(TBaseDataTree* Tree)
        : ClipboardFormats(Tree), DragImage(std::make_unique<TVTDragImage>(Tree))
    {
    }
    TClipboardFormats ClipboardFormats;
    TComPtr<IAccessible> Accessible;
    TComPtr<IAccessible> AccessibleItem;
    // in-place editing
    TComPtr<IVTEditLink> EditLink;
    unsigned EditDelay = 1000;
    // drag and drop
    TComPtr<IVTDragManager> DragManager;
    std::unique_ptr<TVTDragImage> DragImage;
    std::vector<PDataNode> DragSelection;
    int DragThreshold = 0;
    bool DropTargetRegistered = false;
    // hints
    TRect LastHintRect;
    TVTHintData HintData;
};
