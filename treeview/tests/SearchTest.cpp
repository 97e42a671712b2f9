// Incremental search in a string tree, typed through the window's key and character messages; the
// search timeout is the window's timer 7, fired here by hand.
#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

#include "treeview/DataStringTree.h"

namespace {

// The host is declared first and the tree is parented to it, so both have a window before a test
// sends messages. The text handler captures this and indexes Texts by the node's Index, which
// works because the tests keep only top-level nodes, one per string. An instance must therefore
// stay where it was built: a copy would leave the handler pointing at the old object.
struct TSearchTree {
    TWinControl Host{nullptr};
    TDataStringTree* Tree = new TDataStringTree(nullptr); // the host frees it
    std::vector<String> Texts;
    explicit TSearchTree(std::vector<String> T) : Texts(std::move(T))
    {
        Host.ControlStyle |= csAcceptsControls;
        Host.SetBounds(-3000, -3000, 400, 300);
        Tree->SetParent(&Host);
        Tree->SetBounds(0, 0, 300, 200);
        Host.HandleNeeded();
        Tree->OnGetText = [this](TBaseDataTree*, PDataNode N, TColumnIndex, TVSTTextType, String& S) {
            S = Texts[N->Index];
        };
        Tree->SetRootNodeCount(uint32_t(Texts.size()));
        Tree->SetIncrementalSearch(TBaseDataTree::isAll);
    }
    // SendMessageW returns only after the window has handled the message, so a test can check the
    // focus straight away. The searched letter comes from WM_CHAR; the key code can stay 'X' even
    // for Cyrillic letters.
    void Type(wchar_t C, WORD Vk = 'X')
    {
        SendMessageW(Tree->Handle(), WM_KEYDOWN, Vk, 1);
        SendMessageW(Tree->Handle(), WM_CHAR, C, 1);
    }
    void Timeout() { SendMessageW(Tree->Handle(), WM_TIMER, SearchTimer, 0); }
    int Focused() { return Tree->FocusedNode() ? int(Tree->FocusedNode()->Index) : -1; }
};

} // namespace

TEST(IncrementalSearch, PrefixesCycleSingleLettersAndBackspaceGoesBack)
{
    TSearchTree t({L"Apple", L"Banana", L"Avocado", L"Aardvark", L"Bean", L"Ape"});
    t.Type(L'A');
    EXPECT_EQ(t.Focused(), 0);
    t.Type(L'p');
    EXPECT_EQ(t.Focused(), 0);
    EXPECT_EQ(t.Tree->SearchBuffer(), L"Ap");
    t.Type(L'e');
    EXPECT_EQ(t.Focused(), 5);
    t.Type(8, VK_BACK);
    EXPECT_EQ(t.Focused(), 0) << "backspace searches backwards with one letter less";
    t.Timeout();
    EXPECT_EQ(t.Tree->SearchBuffer(), L"");
    // The same letter again and again walks through the nodes that start with it.
    t.Type(L'A');
    // With the focus on 0 and an empty buffer, the three letters step to 2, 3 and then 5, passing
    // over Banana and Bean.
    t.Type(L'A');
    t.Type(L'A');
    EXPECT_EQ(t.Focused(), 5);
    EXPECT_EQ(t.Tree->SelectedCount(), 1u);
    t.Timeout();
    // Case matters.
    t.Type(L'b');
    // Banana and Bean start with a capital, so nothing matches and the focus stays put.
    EXPECT_EQ(t.Focused(), 5);
}

TEST(IncrementalSearch, TypedUnicodeLettersMatchAsTheyCome)
{
    TSearchTree t({L"Hallo", L"\x00C4pfel", L"\x041F\x0440\x0438\x0432\x0435\x0442"});
    t.Type(0x041F);
    t.Type(0x0440);
    t.Type(0x0438);
    EXPECT_EQ(t.Focused(), 2);
    t.Timeout();
    t.Type(0x00C4);
    EXPECT_EQ(t.Focused(), 1);
}

TEST(IncrementalSearch, SwitchedOffChangesNothingAndStartsNoTimer)
{
    TSearchTree t({L"Apple", L"Banana"});
    t.Tree->SetIncrementalSearch(TBaseDataTree::isNone);
    t.Type(L'B');
    EXPECT_EQ(t.Focused(), -1);
    EXPECT_FALSE(t.Tree->HasState(tsIncrementalSearching));
    // KillTimer fails when the window has no timer with this id, so a false result shows that
    // typing started none.
    EXPECT_FALSE(KillTimer(t.Tree->Handle(), SearchTimer));
}
