// The string tree's match for the incremental search: a case-sensitive prefix of the cell text.
// Part of TCustomDataStringTree (DataStringTree.h).
#include "treeview/DataStringTree.h"

int TCustomDataStringTree::DoIncrementalSearch(PDataNode Node, const String& Text)
{
    if (OnIncrementalSearch)
        return TBaseDataTree::DoIncrementalSearch(Node, Text);
    return Text.size() > 0 && this->Text(Node, FocusedColumn()).compare(0, Text.size(), Text) == 0 ? 0 : 1;
}
