/*
 * Checks what a tree takes over from another through Assign, what it puts off while its form is
 * loading, and how it follows process-wide and system state. The Assign tests fill a source with
 * values that can be told apart, copy it and read the target back. The loading tests set
 * properties between BeginLoading and EndLoading, since the deferred work is done by the closing
 * call. The last tests need a living tree, and for themes a window handle too, before the state
 * they read is meaningful.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <uxtheme.h>

#include "framework/Component.h"
#include "framework/ImageList.h"
#include "treeview/BaseDataTree.h"
#include "treeview/DataTreeHeader.h"
#include "treeview/tests/TreeChecker.h"

TEST(ShellProtocol, AssignCopiesSettingsButNotNodesOrHandlers)
{
    TBaseDataTree source(nullptr);
    source.SetDefaultNodeHeight(22);
    source.SetIndent(25);
    source.SetMargin(7);
    source.SetChangeDelay(40);
    source.TreeOptions().SetPaintOptions(source.TreeOptions().PaintOptions() | toShowVertGridLines);
    source.Header().Columns().Add()->SetWidth(120);
    source.Header().SetOptions(source.Header().Options() | hoVisible);
    source.OnInitNode = [](TBaseDataTree*, PDataNode, PDataNode, TDataNodeInitStates&) {};
    source.SetRootNodeCount(3);
    source.AddChild(source.GetFirst()); // children are not copied

    TBaseDataTree target(nullptr);
    target.Assign(&source);
    EXPECT_EQ(target.DefaultNodeHeight(), 22u);
    EXPECT_EQ(target.Indent(), 25u);
    EXPECT_EQ(target.Margin(), 7);
    EXPECT_EQ(target.ChangeDelay(), 40u);
    EXPECT_EQ(target.TreeOptions().PaintOptions(), source.TreeOptions().PaintOptions());
    ASSERT_EQ(target.Header().Columns().Count(), 1);
    EXPECT_EQ(target.Header().Columns()[0].Width(), 120);
    EXPECT_TRUE(target.Header().Options() & hoVisible);
    EXPECT_FALSE(target.OnInitNode);
    EXPECT_EQ(target.RootNodeCount(), 3u);
    // The walk uses GetFirstNoInit and plain sibling links, because a walk that initializes nodes
    // would set the very flag tested here. The three nodes are new ones made from the copied
    // count: they have no children, although the source's first node has one, and they take the
    // copied default height of 22.
    for (PDataNode n = target.GetFirstNoInit(); n; n = n->NextSibling) {
        EXPECT_FALSE(n->States & vsInitialized);
        EXPECT_EQ(n->ChildCount, 0u);
        EXPECT_EQ(n->NodeHeight, 22u);
    }
    EXPECT_TRUE(TreeIsConsistent(target));
}

// The look, the pictures, the menu and the scroll settings go with the rest.
TEST(ShellProtocol, AssignCopiesLookPicturesAndScrollSettings)
{
    TBaseDataTree source(nullptr);
    // The lists are declared after source and so are destroyed before it.
    TImageList images(nullptr, 16, 16), states(nullptr, 16, 16);
    source.SetImages(&images);
    source.SetStateImages(&states);
    source.SetColor(clYellow);
    source.Colors().Set(TVTColors::TreeLineColorIndex, clRed);
    source.SetBorderStyle(bsNone);
    source.SetBevelKind(bkFlat);
    source.SetCheckImageKind(ckXP);
    source.SetSelectionBlendFactor(99);
    source.SetSelectionCurveRadius(3);
    source.HotCursor = crHandPoint;
    source.AutoScrollDelay = 250;
    source.ScrollBarOptions().SetHorizontalIncrement(7);
    source.Font()->SetSize(15);
    source.SetShowHint(true);
    TBaseDataTree target(nullptr);
    target.Assign(&source);
    EXPECT_EQ(target.Images(), &images);
    EXPECT_EQ(target.StateImages(), &states);
    EXPECT_EQ(target.Color(), clYellow);
    EXPECT_EQ(target.Colors().TreeLineColor(), clRed);
    EXPECT_EQ(target.BorderStyle(), bsNone);
    EXPECT_EQ(target.BevelKind(), bkFlat);
    EXPECT_EQ(target.CheckImageKind(), ckXP);
    EXPECT_EQ(target.SelectionBlendFactor(), 99);
    EXPECT_EQ(target.SelectionCurveRadius(), 3u);
    EXPECT_EQ(target.HotCursor, crHandPoint);
    EXPECT_EQ(target.AutoScrollDelay, 250u);
    EXPECT_EQ(target.ScrollBarOptions().HorizontalIncrement(), 7u);
    EXPECT_EQ(target.Font()->Size(), 15);
    EXPECT_TRUE(target.ShowHint());
    // Both trees let go of the lists while these still exist; source outlives them and would
    // otherwise be left holding pointers to destroyed lists.
    target.SetImages(nullptr);
    target.SetStateImages(nullptr);
    source.SetImages(nullptr);
    source.SetStateImages(nullptr);
}

TEST(ShellProtocol, AssignRefusesOtherSourcesAndLeavesReadOnlyTreesAlone)
{
    TBaseDataTree tree(nullptr);
    TComponent other(nullptr);
    // A component that is not a tree is refused with a conversion error rather than ignored.
    EXPECT_THROW(tree.Assign(&other), EConvertError);
    TBaseDataTree source(nullptr);
    source.SetRootNodeCount(2);
    // The option is set on the target, not the source. Assign must then throw before it touches
    // the nodes, so the source's count of 2 does not arrive and the count stays 0.
    tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() | toReadOnly);
    EXPECT_THROW(tree.Assign(&source), EConvertError);
    EXPECT_EQ(tree.RootNodeCount(), 0u);
}

TEST(ShellProtocol, RootCountReadFromAFormIsCreatedWhenLoadingEnds)
{
    // Both passes expect four nodes: a read-only option that was itself set during loading must
    // not stop the creation of nodes that the form asked for.
    for (bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly);
        TBaseDataTree tree(nullptr);
        TComponentLoader::BeginLoading(&tree);
        tree.SetRootNodeCount(4);
        if (readOnly)
            tree.TreeOptions().SetMiscOptions(tree.TreeOptions().MiscOptions() | toReadOnly);
        EXPECT_EQ(tree.GetFirstNoInit(), nullptr); // nothing exists before the form is complete
        // The state flag remembers that a count is waiting; EndLoading creates the nodes and
        // clears it.
        EXPECT_TRUE(tree.HasState(tsNeedRootCountUpdate));
        TComponentLoader::EndLoading(&tree);
        EXPECT_FALSE(tree.HasState(tsNeedRootCountUpdate));
        EXPECT_EQ(tree.RootNodeCount(), 4u);
        EXPECT_EQ(tree.IsReadOnly(), readOnly);
        EXPECT_TRUE(TreeIsConsistent(tree));
    }
}

TEST(ShellProtocol, LoadingEndsWithAValidMainColumnAndAFittedAutoSizeColumn)
{
    TBaseDataTree tree(nullptr);
    TComponentLoader::BeginLoading(&tree);
    TDataTreeColumns& columns = tree.Header().Columns();
    columns.Add()->SetWidth(50);
    columns.Add()->SetWidth(50);
    tree.Header().SetOptions(tree.Header().Options() | hoAutoResize);
    TComponentLoader::EndLoading(&tree);
    // No main column was chosen during loading, so EndLoading has to settle on one that exists.
    EXPECT_TRUE(columns.IsValidColumn(tree.Header().MainColumn()));
    // Without a window the last column takes the control's default width minus the others.
    EXPECT_EQ(columns[0].Width() + columns[1].Width(), 200);
}

TEST(ShellProtocol, FirstTreeSetsUpTheProcessWideData)
{
    TBaseDataTree tree(nullptr);
    const TTreeGlobals& g = TreeGlobals();
    EXPECT_TRUE(g.Initialized);
    EXPECT_TRUE(g.IsWinNT);
    // Windows returns the same id each time a format name is registered, so registering it again
    // here yields the value the tree must have stored.
    EXPECT_EQ(g.CF_VTREFERENCE, RegisterClipboardFormatW(L"Tree View Reference"));
}

TEST(ShellProtocol, ThemeAwarenessFollowsTheOptionAndTheSystem)
{
    TBaseDataTree tree(nullptr);
    // The expected value is read from the system, so the test holds on a desktop with themes and
    // on one without.
    bool themed = IsAppThemed() && IsThemeActive();
    ASSERT_TRUE(tree.TreeOptions().PaintOptions() & toThemeAware);
    tree.CreateHandle();
    EXPECT_EQ(tree.HasState(tsUseThemes), themed);
    // With the window already created, a change of the option must show in the state at once, in
    // both directions and without recreating the handle.
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() & ~toThemeAware);
    EXPECT_FALSE(tree.HasState(tsUseThemes));
    tree.TreeOptions().SetPaintOptions(tree.TreeOptions().PaintOptions() | toThemeAware | toUseExplorerTheme);
    EXPECT_EQ(tree.HasState(tsUseThemes), themed);
}
