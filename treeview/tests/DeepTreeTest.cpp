// Trees and streams far deeper than any machine stack: loading, saving, moving, counting and clearing
// must walk them without recursion.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include <windows.h>

#include "framework/Forms.h"
#include "treeview/BaseDataTree.h"
#include "treeview/TreeDataObject.h"

namespace {

constexpr int Depth = 60000;
// Building a chain node by node costs time in the depth squared (every add updates all ancestors).
constexpr int BuiltDepth = 20000;

void Put32(std::vector<uint8_t>& B, uint32_t V)
{
    uint8_t b[4];
    std::memcpy(b, &V, 4);
    B.insert(B.end(), b, b + 4);
}

// One chain of Levels nodes in version 2 chunks, each the only child of the one before, all expanded.
void PutChain(std::vector<uint8_t>& b, int Levels)
{
    for (int level = 0; level < Levels; ++level) {
        uint32_t below = uint32_t(Levels - level - 1) * 33; // the child chunks inside this node's base chunk
        Put32(b, 1);
        Put32(b, 8 + 17 + below);
        Put32(b, 2);
        Put32(b, 17 + below);
        Put32(b, level + 1 < Levels ? 1 : 0);
        Put32(b, 18);
        bool leaf = level + 1 == Levels;
        uint16_t states = vsInitialized | vsVisible | (leaf ? 0 : vsExpanded | vsHasChildren);
        b.push_back(uint8_t(states));
        b.push_back(uint8_t(states >> 8));
        b.push_back(50);
        b.push_back(0);
        b.push_back(0);
        Put32(b, 0);
    }
}

// The chain as a tree stream: header, node count and the chain.
TMemoryStream* ChainStream(int Levels)
{
    std::vector<uint8_t> b;
    const uint16_t magic[6] = {0x2045, 'V', 'T', 2, ' ', 0x2046};
    b.insert(b.end(), reinterpret_cast<const uint8_t*>(magic), reinterpret_cast<const uint8_t*>(magic) + 12);
    Put32(b, 1);
    PutChain(b, Levels);
    auto* s = new TMemoryStream;
    s->WriteBuffer(b.data(), int32_t(b.size()));
    s->SetPosition(0);
    return s;
}

PDataNode Deepest(TBaseDataTree& Tree)
{
    PDataNode n = Tree.RootNode();
    while (n->FirstChild)
        n = n->FirstChild;
    return n;
}

} // namespace

TEST(DeepTree, ChainStreamLoadsSavesAndClearsWithoutRecursion)
{
    std::unique_ptr<TMemoryStream> in(ChainStream(Depth));
    TBaseDataTree tree(nullptr);
    tree.LoadFromStream(*in);
    EXPECT_EQ(tree.TotalCount(), uint32_t(Depth));
    EXPECT_EQ(tree.VisibleCount(), uint32_t(Depth));
    EXPECT_EQ(tree.RootNode()->FirstChild->TotalHeight, uint32_t(Depth) * 18);
    EXPECT_EQ(tree.GetNodeLevel(Deepest(tree)), unsigned(Depth - 1));

    TMemoryStream out;
    tree.SaveToStream(out);
    EXPECT_EQ(out.GetSize(), in->GetSize());
    EXPECT_EQ(std::memcmp(out.Memory(), in->Memory(), size_t(in->GetSize())), 0);

    // Moving the chain into another tree goes through the same writer and reader.
    TBaseDataTree other(nullptr);
    tree.MoveTo(tree.RootNode()->FirstChild, &other, amAddChildLast, false);
    EXPECT_EQ(tree.TotalCount(), 0u);
    EXPECT_EQ(other.TotalCount(), uint32_t(Depth));
    other.ToggleNode(other.RootNode()->FirstChild);
    EXPECT_EQ(other.VisibleCount(), 1u);
    other.Clear();
    EXPECT_EQ(other.TotalCount(), 0u);
}

TEST(DeepTree, ChainBuiltByTheApplicationCountsExpandsAndFrees)
{
    TBaseDataTree tree(nullptr);
    int freed = 0;
    tree.OnFreeNode = [&](TBaseDataTree*, PDataNode) { ++freed; };
    PDataNode n = nullptr;
    for (int i = 0; i < BuiltDepth; ++i)
        n = tree.AddChild(n);
    tree.FullExpand();
    EXPECT_EQ(tree.VisibleCount(), uint32_t(BuiltDepth));
    tree.ValidateNode(nullptr, true);
    tree.ReinitNode(tree.RootNode()->FirstChild, true);
    tree.InvalidateChildren(nullptr, true);
    TMemoryStream s;
    tree.SaveToStream(s);
    s.SetPosition(0);
    tree.AddFromStream(s, nullptr);
    EXPECT_EQ(tree.TotalCount(), uint32_t(2 * BuiltDepth));
    tree.Clear();
    EXPECT_EQ(freed, 2 * BuiltDepth);
    EXPECT_EQ(tree.TotalCount(), 0u);
}

TEST(DeepTree, HandlerThatRaisesWhileFreeingStillFreesEveryNode)
{
    TBaseDataTree tree(nullptr);
    int freed = 0;
    tree.OnFreeNode = [&](TBaseDataTree*, PDataNode) {
        if (++freed == 3)
            throw Exception(L"handler failed");
    };
    PDataNode n = nullptr;
    for (int i = 0; i < 10; ++i)
        n = tree.AddChild(n);
    tree.ValidateNode(nullptr, true);
    EXPECT_THROW(tree.Clear(), Exception);
    EXPECT_EQ(freed, 10);
    EXPECT_EQ(tree.RootNode()->ChildCount, 0u);
    EXPECT_EQ(tree.TotalCount(), 0u);
}

// Pasting a chain into a shown tree expands it, measures it, builds the position cache and paints the first
// rows: the visibility of each node must not be asked of all its ancestors again, which made this take
// time in the depth squared (60,000 levels: 1.8 billion steps, some 17 seconds).
TEST(DeepTree, ChainPastedIntoAShownTreeIsWalkedInStepsProportionalToItsRows)
{
    TWinControl host(nullptr);
    host.ControlStyle |= csAcceptsControls;
    host.SetBounds(-3000, -3000, 500, 400);
    auto* tree = new TBaseDataTree(nullptr); // the host frees it
    tree->SetParent(&host);
    tree->SetBounds(0, 0, 400, 300);
    host.HandleNeeded();
    tree->AddChild(nullptr);

    std::vector<uint8_t> chain;
    PutChain(chain, Depth);
    TComPtr<IDataObject> data(new TVTDataObject(nullptr, false));
    FORMATETC format{TreeClipboardFormats().TreeData, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    uint32_t size = uint32_t(chain.size());
    medium.hGlobal = GlobalAlloc(GHND, 4 + size);
    auto* p = static_cast<uint8_t*>(GlobalLock(medium.hGlobal));
    std::memcpy(p, &size, 4);
    std::memcpy(p + 4, chain.data(), size);
    GlobalUnlock(medium.hGlobal);
    ASSERT_EQ(data->SetData(&format, &medium, TRUE), S_OK);

    uint64_t before = tree->AncestorStepCount();
    ASSERT_TRUE(tree->ProcessOLEData(nullptr, data.Get(), nullptr, amAddChildLast, false));
    tree->WaitForCacheValidation();
    UpdateWindow(tree->Handle());
    uint64_t steps = tree->AncestorStepCount() - before;
    EXPECT_EQ(tree->VisibleCount(), uint32_t(Depth) + 1);
    EXPECT_TRUE(tree->HasState(tsUseCache));
    EXPECT_LT(steps, uint64_t(Depth) * 20) << "steps grow with the rows, not with their depth squared";
    // The cache it built leads to the right rows: the last one is the deepest node.
    int64_t rows = int64_t(tree->RootNode()->TotalHeight) - tree->RootNode()->NodeHeight, top;
    PDataNode last = tree->GetNodeAt(0, rows - 1, false, top);
    PDataNode deepest = tree->RootNode()->LastChild;
    while (deepest->FirstChild)
        deepest = deepest->FirstChild;
    EXPECT_EQ(last, deepest);
    EXPECT_EQ(top, rows - 18);
}
