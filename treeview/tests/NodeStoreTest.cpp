#include <gtest/gtest.h>

#include "treeview/BaseDataTree.h"

TEST(NodeStore_Smoke, NewTreeIsEmpty)
{
    TBaseDataTree tree(nullptr);
    EXPECT_EQ(tree.TotalCount(), 0u);
}
