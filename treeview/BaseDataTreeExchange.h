#pragma once
// Inside the tree unit only: what a tree keeps for data exchange (its clipboard formats and accessible
// objects), shared by the tree's clipboard, drag-and-drop and accessibility sources.

#include <oleacc.h>

#include "framework/ComPtr.h"
#include "treeview/BaseDataTree.h"

struct TBaseDataTree::TExchangeData {
    explicit TExchangeData(TBaseDataTree* Tree) : ClipboardFormats(Tree) {}
    TClipboardFormats ClipboardFormats;
    TComPtr<IAccessible> Accessible;
    TComPtr<IAccessible> AccessibleItem;
};
