#pragma once
// A brute-force check of everything the node store keeps incrementally: subtree counts and heights,
// sibling links, indexes, child counts, each node's owning tree and the number of shown nodes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "treeview/BaseDataTree.h"

inline void CheckSubtree(TBaseDataTree& Tree, PDataNode Node, bool Shown, uint32_t& ShownCount,
                         std::string& Failure)
{
    uint32_t count = 1, index = 0, children = 0;
    uint64_t height = Node->NodeHeight;
    PDataNode prev = nullptr;
    for (PDataNode c = Node->FirstChild; c; c = c->NextSibling) {
        if (c->Parent != Node)
            Failure += "parent link; ";
        if (TBaseDataTree::TreeOfNode(c) != &Tree)
            Failure += "owning tree; ";
        if (c->PrevSibling != prev)
            Failure += "previous link; ";
        if (c->Index != index++)
            Failure += "index; ";
        bool childShown = Shown && (Node->States & vsExpanded) && (c->States & vsVisible);
        if (childShown)
            ++ShownCount;
        CheckSubtree(Tree, c, childShown, ShownCount, Failure);
        count += c->TotalCount;
        if ((Node->States & vsExpanded) && (c->States & vsVisible))
            height += c->TotalHeight;
        prev = c;
        ++children;
    }
    if (Node->LastChild != prev)
        Failure += "last child; ";
    if (Node->ChildCount != children)
        Failure += "child count; ";
    if (Node->TotalCount != count)
        Failure += "total count " + std::to_string(Node->TotalCount) + " != " + std::to_string(count) + "; ";
    if (Node->TotalHeight != height)
        Failure +=
            "total height " + std::to_string(Node->TotalHeight) + " != " + std::to_string(height) + "; ";
}

inline ::testing::AssertionResult TreeIsConsistent(TBaseDataTree& Tree)
{
    std::string failure;
    uint32_t shown = 0;
    CheckSubtree(Tree, Tree.RootNode(), true, shown, failure);
    if (shown != Tree.VisibleCount())
        failure +=
            "visible count " + std::to_string(Tree.VisibleCount()) + " != " + std::to_string(shown) + "; ";
    if (failure.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << failure;
}

// The tags of the children of a node, in list order; tags are stored as the node data's first int.
inline std::vector<int> ChildTags(TBaseDataTree& Tree, PDataNode Parent)
{
    std::vector<int> tags;
    for (PDataNode c = Tree.GetFirstChildNoInit(Parent); c; c = c->NextSibling)
        tags.push_back(*Tree.GetNodeData<int>(c));
    return tags;
}
