// The tree's answers to accessibility clients inside one process: the provider factory and the object
// request, and the tree-view messages with their buffers, relations and handles that name no node.
// (A client in a second process is the interop test's part.)

#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "treeview/TreeAccessibility.h"
#include "treeview/tests/ExchangeFixture.h"

namespace {

// Counts how often it is asked and makes no object, so a test can tell "nobody was asked" from
// "asked, but got nothing".
struct TCountingProvider final : IVTAccessibleProvider {
    int Calls = 0;
    IAccessible* CreateIAccessible(TBaseDataTree*) override
    {
        ++Calls;
        return nullptr;
    }
};

// A tree with Alpha (child Beta), Gamma and the invisible Hidden at the top level, driven through
// window messages as an outside client would. Node addresses double as the item handles of these
// messages, so replies can be compared with the node pointers directly.
struct TreeViewMessages : ::testing::Test {
    TExchangeTree Tree{nullptr, false};
    PDataNode Alpha, Beta, Gamma, Hidden;
    TreeViewMessages()
    {
        Tree.SetBounds(0, 0, 200, 200);
        Alpha = Tree.Add(nullptr, L"Alpha");
        Beta = Tree.Add(Alpha, L"Beta");
        Gamma = Tree.Add(nullptr, L"Gamma");
        Hidden = Tree.Add(nullptr, L"Hidden");
        Tree.SetNodeVisible(Hidden, false);
        Tree.HandleNeeded();
    }
    LRESULT Send(UINT Msg, WPARAM W, LPARAM L) { return SendMessageW(Tree.Handle(), Msg, W, L); }
    LRESULT Next(WPARAM Code, PDataNode Item = nullptr) { return Send(TVM_GETNEXTITEM, Code, LPARAM(Item)); }
};

} // namespace

TEST(AccessibilityFactory, ProvidersAreKeptOnceAndUnknownOnesIgnored)
{
    TVTAccessibilityFactory& factory = GetAccessibilityFactory();
    // Counts are compared with this starting value, so providers registered elsewhere in the
    // process do not disturb the test.
    size_t before = factory.ProviderCount();
    TCountingProvider provider, stranger;
    factory.RegisterAccessibleProvider(&provider);
    factory.RegisterAccessibleProvider(&provider);
    EXPECT_EQ(factory.ProviderCount(), before + 1);
    factory.UnRegisterAccessibleProvider(&stranger);
    EXPECT_EQ(factory.ProviderCount(), before + 1);
    // One removal is enough after two registrations, because the second one added no entry.
    factory.UnRegisterAccessibleProvider(&provider);
    EXPECT_EQ(factory.ProviderCount(), before);
}

TEST_F(TreeViewMessages, ObjectRequestWithoutProvidersAnswersNothing)
{
    // Without a provider the reply is zero and the tree keeps no object; the second half repeats
    // the request with a provider that is asked but returns null.
    EXPECT_EQ(Send(WM_GETOBJECT, 0, LPARAM(OBJID_CLIENT)), 0);
    EXPECT_EQ(Tree.Accessible(), nullptr);
    TCountingProvider provider;
    GetAccessibilityFactory().RegisterAccessibleProvider(&provider);
    EXPECT_EQ(Send(WM_GETOBJECT, 0, LPARAM(OBJID_CLIENT)), 0) << "a provider that makes no object";
    EXPECT_EQ(provider.Calls, 2) << "asked for the tree's object and for its item object";
    // The factory was given the address of a local variable, so it must be taken out before the
    // test returns.
    GetAccessibilityFactory().UnRegisterAccessibleProvider(&provider);
}

// Lends the system's standard object of the tree's window, as an application's provider would make its own.
struct TStandardProvider final : IVTAccessibleProvider {
    IAccessible* CreateIAccessible(TBaseDataTree* Tree) override
    {
        IAccessible* result = nullptr;
        if (FAILED(CreateStdAccessibleObject(Tree->Handle(), OBJID_CLIENT, TreeIID_IAccessible,
                                             reinterpret_cast<void**>(&result))))
            return nullptr;
        // The new object carries one reference, which passes to the caller.
        return result;
    }
};

TEST_F(TreeViewMessages, ObjectRequestHandsOutTheProvidersObject)
{
    TStandardProvider provider;
    GetAccessibilityFactory().RegisterAccessibleProvider(&provider);
    LRESULT result = Send(WM_GETOBJECT, 0, LPARAM(OBJID_CLIENT));
    EXPECT_GT(result, 0) << "the object is marshalled under the accessible interface's real id";
    EXPECT_NE(Tree.Accessible(), nullptr);
    EXPECT_EQ(Send(WM_GETOBJECT, 0, LPARAM(OBJID_WINDOW)), 0) << "only the client object is handed out";
    IAccessible* object = nullptr;
    // A positive reply is a marshalled reference, not a pointer. ObjectFromLresult turns it into
    // an interface with a reference of its own, which is released here.
    if (result > 0) {
        EXPECT_EQ(ObjectFromLresult(result, TreeIID_IAccessible, 0, reinterpret_cast<void**>(&object)), S_OK);
        if (object)
            object->Release();
    }
    GetAccessibilityFactory().UnRegisterAccessibleProvider(&provider);
}

TEST_F(TreeViewMessages, GetItemFillsWhatTheMaskAsksAndCutsTheTextToTheBuffer)
{
    Tree.SetFocusedNode(Alpha);
    Tree.SetSelected(Alpha, true);
    Tree.SetNodeExpanded(Alpha, true);
    // Filled with x and left without a terminator, so the comparison below also shows that the
    // tree writes one: room for 4 characters holds "Alp" and the closing zero.
    wchar_t text[4] = {L'x', L'x', L'x', L'x'};
    TVITEMW item{};
    item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN;
    item.hItem = reinterpret_cast<HTREEITEM>(Alpha);
    item.pszText = text;
    item.cchTextMax = 4;
    ASSERT_EQ(Send(TVM_GETITEMW, 0, LPARAM(&item)), 1);
    EXPECT_STREQ(text, L"Alp");
    EXPECT_EQ(item.cChildren, 1);
    // Only the low byte is compared; Alpha was focused, selected and expanded above.
    EXPECT_EQ(item.state & 0xFF, UINT(1 | TVIS_SELECTED | TVIS_EXPANDED));
    EXPECT_EQ(item.stateMask, 0xFF2Fu);

    // Handles that name no node of this tree are refused without touching the record.
    TVITEMW untouched{};
    untouched.mask = TVIF_HANDLE | TVIF_CHILDREN;
    untouched.cChildren = 77;
    // The forged handles are null, an address 8 bytes inside a real node, the tree's internal root
    // node and a small number that is no node address. The 77 must survive each of them.
    for (HTREEITEM forged :
         {HTREEITEM(nullptr), reinterpret_cast<HTREEITEM>(reinterpret_cast<char*>(Alpha) + 8),
          reinterpret_cast<HTREEITEM>(Tree.RootNode()), HTREEITEM(0x10)}) {
        untouched.hItem = forged;
        EXPECT_EQ(Send(TVM_GETITEMW, 0, LPARAM(&untouched)), 0);
        EXPECT_EQ(untouched.cChildren, 77);
    }
    EXPECT_EQ(Send(TVM_GETITEMW, 0, 0), 0) << "no record at all";
}

TEST_F(TreeViewMessages, GetNextItemFollowsTheRelations)
{
    // The focus is put on Gamma so that the caret relation has an answer different from the root
    // item, Alpha.
    Tree.SetFocusedNode(Gamma);
    EXPECT_EQ(Next(TVGN_ROOT), LRESULT(Alpha));
    EXPECT_EQ(Next(TVGN_NEXT, Alpha), LRESULT(Gamma));
    EXPECT_EQ(Next(TVGN_PREVIOUS, Gamma), LRESULT(Alpha));
    // Alpha has not been expanded here, so the child relation follows the structure and not what
    // is shown.
    EXPECT_EQ(Next(TVGN_CHILD, Alpha), LRESULT(Beta));
    EXPECT_EQ(Next(TVGN_PARENT, Beta), LRESULT(Alpha));
    EXPECT_EQ(Next(TVGN_PARENT, Alpha), 0) << "a top-level node has no parent item";
    EXPECT_EQ(Next(TVGN_CARET), LRESULT(Gamma));
    EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), LRESULT(Alpha));
    // Hidden is the last top-level node, but it is invisible, so the last visible item is Gamma.
    EXPECT_EQ(Next(TVGN_LASTVISIBLE), LRESULT(Gamma));
    EXPECT_EQ(Next(TVGN_NEXT, nullptr), 0);
    EXPECT_EQ(Next(0x7F, Alpha), 0) << "an unknown relation";
    EXPECT_EQ(Next(TVGN_NEXT, reinterpret_cast<PDataNode>(reinterpret_cast<char*>(Gamma) + 4)), 0);
}

TEST_F(TreeViewMessages, GetItemRectAnswersOnlyForShownNodes)
{
    // With Alpha collapsed, Beta takes up no row and Gamma is the second one, so its top equals
    // one default node height.
    Tree.SetNodeExpanded(Alpha, false);
    // TVM_GETITEMRECT takes the item handle in the first bytes of the rectangle that receives the
    // answer. The handle is therefore written over the start of the record before each call.
    RECT r{};
    *reinterpret_cast<PDataNode*>(&r) = Gamma;
    ASSERT_EQ(Send(TVM_GETITEMRECT, 0, LPARAM(&r)), 1);
    EXPECT_EQ(r.top, int(Tree.DefaultNodeHeight()));
    EXPECT_EQ(r.bottom - r.top, int(Tree.DefaultNodeHeight()));

    RECT hidden{};
    *reinterpret_cast<PDataNode*>(&hidden) = Hidden;
    // The copy includes the handle bytes, so the comparison shows that a refused request writes
    // nothing at all.
    RECT before = hidden;
    EXPECT_EQ(Send(TVM_GETITEMRECT, 0, LPARAM(&hidden)), 0);
    EXPECT_EQ(std::memcmp(&hidden, &before, sizeof(RECT)), 0) << "left unchanged";

    RECT inside{};
    *reinterpret_cast<PDataNode*>(&inside) = Beta;
    EXPECT_EQ(Send(TVM_GETITEMRECT, 0, LPARAM(&inside)), 1) << "visible, under a collapsed parent";
    // Success with an empty rectangle sets a node under a collapsed parent apart from the
    // invisible node above, whose request fails.
    EXPECT_TRUE(IsRectEmpty(&inside));

    RECT forged{};
    *reinterpret_cast<char**>(&forged) = reinterpret_cast<char*>(Gamma) + 16;
    EXPECT_EQ(Send(TVM_GETITEMRECT, 0, LPARAM(&forged)), 0);
}

namespace {

// A hook callback gets no user pointer, so the recorded events have to live outside the test; the
// test clears them before it starts.
std::vector<std::pair<DWORD, HWND>> WinEvents;

// Keeps events about the client object itself and drops those about other objects or single
// children, which would spoil the exact count in the test.
void CALLBACK RecordWinEvent(HWINEVENTHOOK, DWORD Event, HWND Window, LONG Object, LONG Child, DWORD, DWORD)
{
    if (Object == OBJID_CLIENT && Child == CHILDID_SELF)
        WinEvents.emplace_back(Event, Window);
}

} // namespace

// Expanding, collapsing, checking and a new main column are announced once a client holds the tree's object.
TEST_F(TreeViewMessages, StateAndNameChangesAreAnnouncedOnceAClientHoldsTheObject)
{
    // The hook covers the range of event ids from state change to name change, for this process
    // and thread only. Out of context means that events are delivered through this thread's
    // message queue, so none is recorded until pump runs.
    HWINEVENTHOOK hook =
        SetWinEventHook(EVENT_OBJECT_STATECHANGE, EVENT_OBJECT_NAMECHANGE, nullptr, &RecordWinEvent,
                        GetCurrentProcessId(), GetCurrentThreadId(), WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    auto pump = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
    };
    WinEvents.clear();
    Tree.SetNodeExpanded(Alpha, true);
    pump();
    // This expansion comes before any object request, so it must leave no trace.
    EXPECT_TRUE(WinEvents.empty()) << "nobody asked for the object";

    TStandardProvider provider;
    GetAccessibilityFactory().RegisterAccessibleProvider(&provider);
    // This request makes the tree hold an accessible object, the condition for announcing changes
    // from here on.
    LRESULT result = Send(WM_GETOBJECT, 0, LPARAM(OBJID_CLIENT));
    ASSERT_NE(Tree.Accessible(), nullptr);
    if (result > 0) {
        IAccessible* object = nullptr;
        if (SUCCEEDED(ObjectFromLresult(result, TreeIID_IAccessible, 0, reinterpret_cast<void**>(&object))))
            object->Release();
    }
    Tree.SetNodeExpanded(Alpha, false);
    Tree.SetNodeExpanded(Alpha, true);
    Tree.SetNodeCheckType(Gamma, ctCheckBox);
    Tree.SetNodeCheckState(Gamma, csCheckedNormal);
    // Two columns are needed so that index 1 exists as the new main column.
    Tree.Header().Columns().Add();
    Tree.Header().Columns().Add();
    Tree.Header().SetMainColumn(1);
    // Pending events must be delivered before the hook goes, or they would be missing from the
    // counts.
    pump();
    UnhookWinEvent(hook);
    GetAccessibilityFactory().UnRegisterAccessibleProvider(&provider);
    using TEvent = std::pair<DWORD, HWND>;
    HWND w = Tree.Handle();
    // Collapsing, expanding and checking make three state changes; giving Gamma a check box adds
    // none.
    EXPECT_EQ(std::count(WinEvents.begin(), WinEvents.end(), TEvent{EVENT_OBJECT_STATECHANGE, w}), 3);
    EXPECT_GE(std::count(WinEvents.begin(), WinEvents.end(), TEvent{EVENT_OBJECT_NAMECHANGE, w}), 1);
}
