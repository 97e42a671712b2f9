/*
 * Checks sorting and the binary stream format of a tree. The keyed tree stores one int per node
 * and supplies the compare, save and load handlers, so a test can read the order or the content
 * back as a list of ints. Stream tests save a tree or build bytes by hand, rewind the stream and
 * load it into another tree; the damaged ones alter bytes at fixed offsets. After failures the
 * tests also check that the tree is still consistent, since an exception must not leave
 * half-linked nodes or an open update behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "treeview/BaseDataTree.h"
#include "treeview/tests/TreeChecker.h"

namespace {

// Top-level nodes tagged with the given keys; the comparison orders by key.
struct TKeyedTree {
    TBaseDataTree Tree{nullptr};
    int Compares = 0;
    explicit TKeyedTree(const std::vector<int>& Keys)
    {
        // The data size has to be known before the first AddChild, because the loop below writes
        // an int into each new node.
        Tree.OnGetNodeDataSize = [](TBaseDataTree*, int& Size) { Size = sizeof(int); };
        for (int k : Keys)
            *Tree.GetNodeData<int>(Tree.AddChild(nullptr)) = k;
        Tree.OnCompareNodes = [this](TBaseDataTree* T, PDataNode A, PDataNode B, TColumnIndex, int& R) {
            ++Compares;
            // The integer division makes ties possible: 11 and 12 both give 1 and compare equal,
            // while 5 gives 0 and sorts before them.
            R = *T->GetNodeData<int>(A) / 10 - *T->GetNodeData<int>(B) / 10;
        };
        Tree.OnSaveNode = [](TBaseDataTree* T, PDataNode N, TStream& S) {
            S.WriteBuffer(T->GetNodeData<int>(N), sizeof(int));
        };
        Tree.OnLoadNode = [](TBaseDataTree* T, PDataNode N, TStream& S) {
            S.ReadBuffer(T->GetNodeData<int>(N), sizeof(int));
        };
    }
    std::vector<int> Keys() { return ChildTags(Tree, nullptr); }
};

// Returns the help context of a tree error, or 0 if nothing was thrown. Other exception types pass
// through and fail the calling test.
int ErrorCode(const std::function<void()>& F)
{
    try {
        F();
    } catch (const EDataTreeError& e) {
        return e.HelpContext;
    }
    return 0;
}

} // namespace

TEST(Sorting, EqualNodesKeepTheirOrderInBothDirections)
{
    // Keys compare by tens: 11 and 12 are equal, 5 is smaller.
    TKeyedTree asc({11, 5, 12});
    asc.Tree.Sort(nullptr, 0, sdAscending);
    EXPECT_EQ(asc.Keys(), (std::vector<int>{5, 11, 12}));
    TKeyedTree desc({11, 5, 12});
    desc.Tree.Sort(nullptr, 0, sdDescending);
    // Reversing the ascending result would give 12, 11, 5. Equal nodes must keep their order, so
    // 11 stays ahead of 12.
    EXPECT_EQ(desc.Keys(), (std::vector<int>{11, 12, 5}));
    EXPECT_TRUE(TreeIsConsistent(desc.Tree));
    // Index must be renumbered after the sort: the last of three nodes has index 2.
    EXPECT_EQ(desc.Tree.RootNode()->LastChild->Index, 2u);
}

TEST(Sorting, SingleChildIsNotCompared)
{
    TKeyedTree t({1});
    t.Tree.Sort(nullptr, 0, sdAscending);
    EXPECT_EQ(t.Compares, 0);
}

TEST(Sorting, ColumnMinusTwoDoesNotSort)
{
    TKeyedTree t({30, 20, 10});
    t.Tree.SortTree(-2, sdAscending);
    EXPECT_EQ(t.Keys(), (std::vector<int>{30, 20, 10}));
    // Unlike -2, the value -1 does sort, so not every negative column is skipped.
    t.Tree.SortTree(-1, sdAscending);
    EXPECT_EQ(t.Keys(), (std::vector<int>{10, 20, 30}));
}

TEST(Sorting, ThrowingComparisonLeavesTheSiblingChainAsItWas)
{
    TKeyedTree t({50, 40, 30, 20, 10, 60, 70});
    std::vector<int> before = t.Keys();
    int calls = 0;
    t.Tree.OnCompareNodes = [&](TBaseDataTree*, PDataNode, PDataNode, TColumnIndex, int& R) {
        // The fifth call comes in the middle of sorting seven nodes, after earlier results have
        // already been used. The sibling links must not show any of that partial order.
        if (++calls == 5)
            throw std::runtime_error("comparison failed");
        R = -1;
    };
    EXPECT_THROW(t.Tree.SortTree(0, sdAscending), std::runtime_error);
    EXPECT_EQ(t.Keys(), before);
    EXPECT_TRUE(TreeIsConsistent(t.Tree));
    // The exception must also close the update that the sort opened, or the tree would stay
    // locked.
    EXPECT_EQ(t.Tree.UpdateCount(), 0u);
}

TEST(Sorting, AutoSortSortsOnceAtEndUpdate)
{
    TKeyedTree t({});
    t.Tree.TreeOptions().SetAutoOptions(t.Tree.TreeOptions().AutoOptions() | toAutoSort);
    t.Tree.BeginUpdate();
    // 37 and 100 share no factor, so i * 37 % 100 takes each value from 0 to 99 once, starting 0,
    // 37, 74, 11. Times ten, the keys all differ under the comparison by tens. The key is written
    // only after AddChild returns, so sorting during the add would compare unset data.
    for (int i = 0; i < 100; ++i)
        *t.Tree.GetNodeData<int>(t.Tree.AddChild(nullptr)) = (i * 37) % 100 * 10;
    EXPECT_EQ(t.Compares, 0);
    t.Tree.EndUpdate();
    std::vector<int> keys = t.Keys();
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
}

TEST(TreeStream, EmptyTreeIsSixteenBytesAndOneNodeThirtyThreeMore)
{
    TBaseDataTree tree(nullptr);
    TMemoryStream empty;
    tree.SaveToStream(empty);
    // Twelve bytes of signature and version, then a four-byte node count.
    ASSERT_EQ(empty.GetSize(), 16);
    const uint8_t magic[12] = {0x45, 0x20, 0x56, 0, 0x54, 0, 2, 0, 0x20, 0, 0x46, 0x20};
    EXPECT_EQ(std::memcmp(empty.Memory(), magic, 12), 0);
    tree.SetRootNodeCount(1);
    TMemoryStream one;
    tree.SaveToStream(one);
    EXPECT_EQ(one.GetSize(), 16 + 33);
}

TEST(TreeStream, RoundTripKeepsStructureDataAndTotals)
{
    TKeyedTree a({10, 20, 30});
    PDataNode first = a.Tree.GetFirst();
    for (int i = 0; i < 3; ++i)
        *a.Tree.GetNodeData<int>(a.Tree.AddChild(first)) = 100 + i;
    a.Tree.ToggleNode(first);
    // An expanded node with one hidden child makes the visible count and the total height depend
    // on the node states, so both match only if the states are restored too.
    a.Tree.SetNodeVisible(first->FirstChild, false);
    TMemoryStream s;
    a.Tree.SaveToStream(s);
    // The key 99 must disappear, because loading replaces the old nodes.
    TKeyedTree b({99});
    int ends = 0;
    // Counts only the calls with a null node, which mark the end of the load; there must be
    // exactly one.
    b.Tree.OnNodeCopied = [&](TBaseDataTree*, PDataNode N) { ends += N == nullptr; };
    s.SetPosition(0);
    b.Tree.LoadFromStream(s);
    EXPECT_EQ(b.Keys(), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(ChildTags(b.Tree, b.Tree.GetFirstNoInit()), (std::vector<int>{100, 101, 102}));
    EXPECT_EQ(b.Tree.VisibleCount(), a.Tree.VisibleCount());
    EXPECT_EQ(b.Tree.RootNode()->TotalHeight, a.Tree.RootNode()->TotalHeight);
    EXPECT_TRUE(TreeIsConsistent(b.Tree));
    EXPECT_EQ(ends, 1);
}

TEST(TreeStream, BadHeaderIsReportedBeforeTheTreeIsCleared)
{
    struct TCase {
        std::vector<uint8_t> Bytes;
        int Code;
    };
    const std::vector<TCase> cases = {
        {{0x45, 0x20, 0x56, 0, 0x54, 0, 2, 0, 0x20, 0, 0x46}, 2004},                   // 11 bytes
        {{0x45, 0x20, 0x57, 0, 0x54, 0, 2, 0, 0x20, 0, 0x46, 0x20, 0, 0, 0, 0}, 2002}, // wrong letter
        {{0x45, 0x20, 0x56, 0, 0x54, 0, 3, 0, 0x20, 0, 0x46, 0x20, 0, 0, 0, 0}, 2003}, // version 3
        {{0x45, 0x20, 0x56, 0, 0x54, 0, 2, 0, 0x20, 0, 0x46, 0x20, 0xFF, 0xFF, 0xFF, 0x7F},
         2004}, // huge count
    };
    for (const TCase& c : cases) {
        // Each case gets a fresh tree with two nodes, so a count of 2 afterwards proves that the
        // header was checked before anything was deleted.
        TKeyedTree t({1, 2});
        TMemoryStream s;
        s.WriteBuffer(c.Bytes.data(), int32_t(c.Bytes.size()));
        s.SetPosition(0);
        EXPECT_EQ(ErrorCode([&] { t.Tree.LoadFromStream(s); }), c.Code);
        EXPECT_EQ(t.Tree.RootNodeCount(), 2u) << "tree was cleared for code " << c.Code;
    }
}

TEST(TreeStream, SpaceInTheSignatureIsNotChecked)
{
    TBaseDataTree tree(nullptr);
    // Differs from a valid empty stream only in the byte at index 8, which is 0x21 instead of
    // 0x20.
    const uint8_t bytes[] = {0x45, 0x20, 0x56, 0, 0x54, 0, 2, 0, 0x21, 0, 0x46, 0x20, 0, 0, 0, 0};
    TMemoryStream s;
    s.WriteBuffer(bytes, sizeof(bytes));
    s.SetPosition(0);
    EXPECT_NO_THROW(tree.LoadFromStream(s));
}

TEST(TreeStream, CorruptNodeIsRemovedAndTotalsStayRight)
{
    TKeyedTree a({10, 20});
    PDataNode second = a.Tree.GetFirst()->NextSibling;
    for (int i = 0; i < 3; ++i)
        a.Tree.AddChild(second);
    a.Tree.ToggleNode(second);
    TMemoryStream s;
    a.Tree.SaveToStream(s);
    // Cut the stream inside the second node's last child and claim a negative chunk in another copy.
    std::vector<TMemoryStream> broken(2);
    // The last child is the last thing written, so ten missing bytes cut into it while the first
    // top-level node is still complete.
    broken[0].WriteBuffer(s.Memory(), int32_t(s.GetSize() - 10));
    broken[1].WriteBuffer(s.Memory(), int32_t(s.GetSize()));
    int32_t negative = -100;
    // Skips the 16-byte stream header and the chunk's four-byte type to reach its size field.
    std::memcpy(broken[1].Memory() + 16 + 4, &negative, 4); // size of the first node chunk
    for (TMemoryStream& b : broken) {
        TKeyedTree t({});
        b.SetPosition(0);
        EXPECT_ANY_THROW(t.Tree.LoadFromStream(b));
        EXPECT_TRUE(TreeIsConsistent(t.Tree));
        // With the cut stream the first node may stay, but the second, whose child failed, must
        // go. With the negative size the very first node already fails.
        EXPECT_LE(t.Tree.RootNodeCount(), 1u);
        EXPECT_EQ(t.Tree.UpdateCount(), 0u);
    }
}

TEST(TreeStream, ChildCountLargerThanTheChunkIsRejected)
{
    TKeyedTree a({10});
    TMemoryStream s;
    a.Tree.SaveToStream(s);
    uint32_t lots = 0x7FFFFFFF;
    // After the stream header come two chunk headers of eight bytes each, for the node and for its
    // base chunk; the child count is the first field of the base chunk. The loader must reject the
    // value before it tries to create that many children.
    std::memcpy(s.Memory() + 16 + 16, &lots, 4); // child count of the base chunk
    TKeyedTree t({});
    s.SetPosition(0);
    EXPECT_EQ(ErrorCode([&] { t.Tree.LoadFromStream(s); }), 2006);
    EXPECT_TRUE(TreeIsConsistent(t.Tree));
}

TEST(TreeStream, ShortUserDataReadDoesNotDisturbFollowingNodes)
{
    TKeyedTree a({10, 20, 30});
    a.Tree.OnSaveNode = [](TBaseDataTree* T, PDataNode N, TStream& S) {
        // Twelve bytes are saved per node, but the load handler reads only four. The loader has to
        // go on from the end of the chunk, or the eight bytes left over would be taken for the
        // next chunk's header.
        int pad[3] = {*T->GetNodeData<int>(N), 7, 7};
        S.WriteBuffer(pad, sizeof(pad));
    };
    TMemoryStream s;
    a.Tree.SaveToStream(s);
    TKeyedTree b({});
    s.SetPosition(0);
    b.Tree.LoadFromStream(s);
    EXPECT_EQ(b.Keys(), (std::vector<int>{10, 20, 30}));
}

TEST(TreeStream, VersionOneStreamIsReadToTheEndWithSelectedBit)
{
    TBaseDataTree tree(nullptr);
    // Both nodes in the stream are selected, which needs multiple selection.
    tree.TreeOptions().SetSelectionOptions(toMultiSelect);
    // The version byte at index 6 is 1. No node count follows the header here, so the loader has
    // to read nodes until the stream ends.
    std::vector<uint8_t> bytes = {0x45, 0x20, 0x56, 0, 0x54, 0, 1, 0, 0x20, 0, 0x46, 0x20};
    for (int n = 0; n < 2; ++n) {
        // A node chunk of type 1 holds 20 bytes: the 8-byte header of a base chunk of type 2 and
        // its 12-byte body. Each node thus takes 28 bytes.
        int32_t node[4] = {1, 8 + 12, 2, 12};
        const uint8_t* p = reinterpret_cast<const uint8_t*>(node);
        bytes.insert(bytes.end(), p, p + 16);
        // The body starts with a child count of 0 and a node height of 20, four bytes each with
        // the low byte first.
        uint8_t body[12] = {0, 0, 0, 0, 20, 0, 0, 0, 0x80, 50, 0, 0};
        bytes.insert(bytes.end(), body, body + 12);
    }
    TMemoryStream s;
    s.WriteBuffer(bytes.data(), int32_t(bytes.size()));
    s.SetPosition(0);
    tree.LoadFromStream(s);
    ASSERT_EQ(tree.RootNodeCount(), 2u);
    PDataNode n = tree.GetFirstNoInit();
    EXPECT_TRUE(n->States & vsVisible);
    EXPECT_TRUE(n->States & vsSelected);
    EXPECT_EQ(n->NodeHeight, 20u);
    EXPECT_EQ(tree.SelectedCount(), 2u);
    EXPECT_TRUE(TreeIsConsistent(tree));
}
