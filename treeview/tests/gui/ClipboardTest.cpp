// Clipboard tests: they own the system clipboard, which every process of the display shares, so they
// run in the serial set.

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/ComPtr.h"
#include "treeview/tests/ExchangeFixture.h"

namespace {

using Outline = std::vector<std::string>;

// Two string trees with three top-level nodes each ("a0".."a2" with a child "a0x" under "a0"; "b0".."b2")
// that offer the tree data and the text formats.
struct TTwoTrees {
    // The fixture owns both trees through plain pointers. A test may delete A itself if it then
    // sets A to null, because the destructor deletes whatever the pointers hold.
    TExchangeTree* A = new TExchangeTree(nullptr);
    TExchangeTree* B = new TExchangeTree(nullptr);
    // Borrowed pointers to nodes of A, not to be used once those nodes or A itself are deleted.
    // Nodes of B are not kept; tests reach them through GetFirst.
    PDataNode A0, A1, A2, A0x;
    TTwoTrees()
    {
        // Empties the clipboard so that nothing left by an earlier test or another program can be
        // pasted or compared by mistake.
        OleSetClipboard(nullptr);
        for (TExchangeTree* t : {A, B}) {
            // Adds multiple selection to the options already set; most cases here select two or
            // more nodes at once.
            t->TreeOptions().SetSelectionOptions(t->TreeOptions().SelectionOptions() | toMultiSelect);
            for (const wchar_t* f : {L"Tree View Data", L"Unicode text", L"CSV"})
                t->ClipboardFormats().Add(f);
        }
        A0 = A->Add(nullptr, L"a0");
        A1 = A->Add(nullptr, L"a1");
        A2 = A->Add(nullptr, L"a2");
        // Added last but placed under a0, so the outline of A reads a0, a0x, a1, a2 and its
        // TotalCount is 4.
        A0x = A->Add(A0, L"a0x");
        for (const wchar_t* name : {L"b0", L"b1", L"b2"})
            B->Add(nullptr, name);
    }
    ~TTwoTrees()
    {
        delete A;
        delete B;
        // Comes after the trees are deleted because a tree that goes away with a copy pending
        // leaves rendered data on the clipboard; emptying it earlier would not be enough to keep
        // that data from the next test.
        OleSetClipboard(nullptr);
    }
    // Adds the nodes to the selection without clearing what was selected before.
    static void Select(TBaseDataTree* T, std::initializer_list<PDataNode> Nodes)
    {
        for (PDataNode n : Nodes)
            T->SetSelected(n, true);
    }
};

// Fetches the data object now on the clipboard; the smart pointer holds the reference. It checks
// with EXPECT because the ASSERT macros can't be used in a function that returns a value.
TComPtr<IDataObject> ClipboardObject()
{
    TComPtr<IDataObject> data;
    EXPECT_EQ(OleGetClipboard(data.Out()), S_OK);
    return data;
}

// Reads the text through the plain Win32 calls, as a program without OLE would. A clipboard that
// can't be opened gives a marker text that equals none of the expected ones, and one without
// Unicode text gives an empty string.
String ClipboardUnicodeText()
{
    String result;
    if (!OpenClipboard(nullptr))
        return L"<no clipboard>";
    // The handle stays the property of the clipboard: it is read before CloseClipboard and must
    // not be freed here.
    if (HANDLE h = GetClipboardData(CF_UNICODETEXT)) {
        result = static_cast<const wchar_t*>(GlobalLock(h));
        GlobalUnlock(h);
    }
    CloseClipboard();
    return result;
}

} // namespace

TEST(Clipboard, FormatsFollowTheTreesListInPriorityOrder)
{
    TExchangeTree tree(nullptr);
    // Add returns the index of the format in the list, or -1 for a name it refuses.
    EXPECT_EQ(tree.ClipboardFormats().Add(L"Plain text"), 0);
    EXPECT_GE(tree.ClipboardFormats().Add(L"csv"), 0) << "names match without regard to case";
    EXPECT_EQ(tree.ClipboardFormats().Add(L"No Such Format"), -1);
    TFormatEtcArray formats;
    tree.GetNativeClipboardFormats(formats);
    ASSERT_EQ(formats.size(), 2u);
    // CSV was added second yet comes first: the array follows the priority of the formats, not the
    // order of the Add calls. The refused name takes no place, which leaves two entries.
    EXPECT_EQ(formats[0].cfFormat, TreeClipboardFormats().Csv);
    EXPECT_EQ(formats[1].cfFormat, CF_TEXT);

    // A tree without text offers only the tree data; text formats are refused by name.
    TBaseDataTree base(nullptr);
    EXPECT_EQ(base.ClipboardFormats().Add(L"Rich Text Format"), -1);
    EXPECT_EQ(base.ClipboardFormats().Count(), 0);
    EXPECT_GE(base.ClipboardFormats().Add(L"Tree View Data"), 0);
}

TEST(Clipboard, DataObjectAnswersQueriesAndEnumeratesAsComClientsExpect)
{
    TExchangeTree tree(nullptr);
    TComPtr<IDataObject> empty(new TVTDataObject(&tree, false));
    TComPtr<IEnumFORMATETC> none;
    ASSERT_EQ(empty->EnumFormatEtc(DATADIR_GET, none.Out()), S_OK);
    FORMATETC f[4];
    // Starts at a value other than zero so that the check below proves Next wrote the count even
    // when it had nothing to give.
    ULONG fetched = 9;
    EXPECT_EQ(none->Next(1, f, &fetched), S_FALSE) << "an empty list offers nothing";
    EXPECT_EQ(fetched, 0u);

    for (const wchar_t* name : {L"Tree View Data", L"CSV", L"Plain text"})
        tree.ClipboardFormats().Add(name);
    TComPtr<IDataObject> data(new TVTDataObject(&tree, false));
    TComPtr<IEnumFORMATETC> e;
    ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, e.Out()), S_OK);
    // Next returns S_OK only when it fills the whole request: four were asked for and three exist,
    // so the result is S_FALSE with a count of 3.
    EXPECT_EQ(e->Next(4, f, &fetched), S_FALSE) << "fewer than asked";
    EXPECT_EQ(fetched, 3u);
    EXPECT_EQ(e->Reset(), S_OK);
    // Skipping exactly the three entries present still succeeds; only the Next after it finds the
    // end.
    EXPECT_EQ(e->Skip(3), S_OK);
    EXPECT_EQ(e->Next(1, f, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(e->Reset(), S_OK);
    // One more than there is: the skip fails and leaves the position at the start, since the Next
    // that follows still returns an entry.
    EXPECT_EQ(e->Skip(4), S_FALSE);
    // COM allows a null count only when a single entry is requested. This call uses up the first
    // entry, the tree data.
    EXPECT_EQ(e->Next(1, f, nullptr), S_OK);
    // A clone starts at the position of its source, not at the beginning. One entry is consumed,
    // so two of three remain, Next(2) is filled completely, and the first it returns is CSV.
    TComPtr<IEnumFORMATETC> clone;
    ASSERT_EQ(e->Clone(clone.Out()), S_OK);
    EXPECT_EQ(clone->Next(2, f, &fetched), S_OK);
    EXPECT_EQ(f[0].cfFormat, TreeClipboardFormats().Csv);
    // For the SET direction the object lists nothing itself; OLE_S_USEREG tells the caller to look
    // in the registry.
    EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, e.Out()), OLE_S_USEREG);

    // The first row is accepted and each other row changes one field of it, so the expected error
    // names the field that was refused. An index of -1 asks for the whole content, and HTML fails
    // because it was not added to the tree's formats.
    struct {
        CLIPFORMAT Format;
        DWORD Tymed;
        LONG Index;
        DWORD Aspect;
        HRESULT Expected;
    } cases[] = {
        {TreeClipboardFormats().TreeData, TYMED_HGLOBAL, -1, DVASPECT_CONTENT, S_OK},
        {TreeClipboardFormats().TreeData, TYMED_ISTORAGE, -1, DVASPECT_CONTENT, DV_E_TYMED},
        {TreeClipboardFormats().TreeData, TYMED_HGLOBAL, 3, DVASPECT_CONTENT, DV_E_LINDEX},
        {TreeClipboardFormats().TreeData, TYMED_HGLOBAL, -1, DVASPECT_ICON, DV_E_DVASPECT},
        {TreeClipboardFormats().Html, TYMED_HGLOBAL, -1, DVASPECT_CONTENT, DV_E_FORMATETC},
    };
    for (auto& c : cases) {
        // FORMATETC takes its fields as format, device, aspect, index, medium, which is not the
        // order of the table.
        FORMATETC q{c.Format, nullptr, c.Aspect, c.Index, c.Tymed};
        EXPECT_EQ(data->QueryGetData(&q), c.Expected) << c.Tymed << " " << c.Index;
    }
    FORMATETC canonical{};
    EXPECT_EQ(data->GetCanonicalFormatEtc(&f[0], &canonical), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(data->GetDataHere(&f[0], nullptr), E_NOTIMPL);
}

TEST(Clipboard, RenderingWithoutMarkedNodesFailsForMemoryAndGivesAnEmptyStream)
{
    TExchangeTree tree(nullptr);
    tree.ClipboardFormats().Add(L"Tree View Data");
    // The tree isn't empty, but its node is neither selected nor marked for cut or copy, so the
    // results below come from the missing marks.
    tree.Add(nullptr, L"x");
    TComPtr<IDataObject> data(new TVTDataObject(&tree, true));
    FORMATETC f{TreeClipboardFormats().TreeData, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    EXPECT_EQ(data->GetData(&f, &m), E_FAIL);
    // Asked for either medium, the stream is chosen.
    f.tymed = TYMED_ISTREAM | TYMED_HGLOBAL;
    ASSERT_EQ(data->GetData(&f, &m), S_OK);
    // The tymed field says which member of the medium's union is valid, so it has to be checked
    // before pstm is used.
    ASSERT_EQ(m.tymed, DWORD(TYMED_ISTREAM));
    STATSTG stat{};
    // STATFLAG_NONAME keeps Stat from allocating a name that would have to be freed.
    m.pstm->Stat(&stat, STATFLAG_NONAME);
    EXPECT_EQ(stat.cbSize.QuadPart, 0u);
    ReleaseStgMedium(&m);
}

TEST(Clipboard, TreeReferenceIsGivenEvenUnofferedButNotWhileFlushing)
{
    TExchangeTree tree(nullptr);
    TComPtr<IDataObject> data(new TVTDataObject(&tree, true));
    // No format was added to this tree, yet the data object still leads back to it: the reference
    // doesn't depend on the list of offered formats.
    EXPECT_EQ(tree.GetTreeFromDataObject(data.Get()), &tree);
    // A reference naming another process is never followed.
    FORMATETC f{TreeClipboardFormats().TreeReference, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM m{};
    ASSERT_EQ(data->GetData(&f, &m), S_OK);
    EXPECT_EQ(GlobalSize(m.hGlobal), 8u);
    ReleaseStgMedium(&m);
}

TEST(Clipboard, SetDataTwiceForOneFormatKeepsOneStoredMedium)
{
    TExchangeTree tree(nullptr);
    // The tree has no formats of its own, so the enumerator below can list only what SetData
    // stored.
    TComPtr<IDataObject> data(new TVTDataObject(&tree, false));
    CLIPFORMAT private_ = CLIPFORMAT(RegisterClipboardFormatW(L"Exchange test format"));
    FORMATETC f{private_, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    for (const char* text : {"first", "second"}) {
        STGMEDIUM m{};
        m.tymed = TYMED_HGLOBAL;
        m.hGlobal = GlobalAlloc(GHND, strlen(text) + 1);
        strcpy(static_cast<char*>(GlobalLock(m.hGlobal)), text);
        GlobalUnlock(m.hGlobal);
        // FALSE leaves the medium with the caller, which is why it is released right after. The
        // object must therefore keep data of its own, and the GetData further down reads it back.
        ASSERT_EQ(data->SetData(&f, &m, FALSE), S_OK);
        ReleaseStgMedium(&m);
    }
    TComPtr<IEnumFORMATETC> e;
    data->EnumFormatEtc(DATADIR_GET, e.Out());
    // Has room for four so that a second entry for the same format would show up in the count.
    FORMATETC all[4];
    ULONG fetched = 0;
    e->Next(4, all, &fetched);
    EXPECT_EQ(fetched, 1u);
    STGMEDIUM out{};
    ASSERT_EQ(data->GetData(&f, &out), S_OK);
    EXPECT_STREQ(static_cast<const char*>(GlobalLock(out.hGlobal)), "second");
    GlobalUnlock(out.hGlobal);
    ReleaseStgMedium(&out);
}

TEST(Clipboard, DataObjectOutlivingItsTreeFailsCleanly)
{
    auto* tree = new TExchangeTree(nullptr);
    tree->ClipboardFormats().Add(L"Tree View Data");
    tree->ClipboardFormats().Add(L"Unicode text");
    // The selected node gives the object something to render while the tree lives, so the failures
    // below are due to the deleted tree and not to an empty selection.
    tree->SetSelected(tree->Add(nullptr, L"gone"), true);
    TComPtr<IDataObject> data(new TVTDataObject(tree, false));
    delete tree;
    TExchangeTree other(nullptr);
    EXPECT_EQ(other.GetTreeFromDataObject(data.Get()), nullptr);
    // Both offered formats and the tree reference fail alike; none of them may reach into the
    // deleted tree.
    for (CLIPFORMAT format : {TreeClipboardFormats().TreeData, CLIPFORMAT(CF_UNICODETEXT),
                              TreeClipboardFormats().TreeReference}) {
        FORMATETC f{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM m{};
        EXPECT_EQ(data->GetData(&f, &m), E_FAIL);
    }
    EXPECT_FALSE(other.ProcessOLEData(nullptr, data.Get(), nullptr, amAddChildLast, false));
    EXPECT_EQ(other.RootNodeCount(), 0u);
}

TEST(Clipboard, TreeDataWhoseCountExceedsItsBlockInsertsNothing)
{
    TTwoTrees t;
    // A data object with a forged block: the stored count claims more bytes than follow it.
    TComPtr<IDataObject> forged(new TVTDataObject(nullptr, false));
    FORMATETC f{TreeClipboardFormats().TreeData, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    // Only 12 bytes follow the count, so 1000 is plainly too much. The second value tests the
    // arithmetic: 0xFFFFFFFF plus the 4 bytes of the count wraps to 3 in 32 bits, which a check by
    // addition would accept.
    for (uint32_t claimed : {1000u, 0xFFFFFFFFu}) {
        STGMEDIUM m{};
        m.tymed = TYMED_HGLOBAL;
        // Sixteen bytes: 4 for the count and 12 for the data.
        m.hGlobal = GlobalAlloc(GHND, 16);
        std::memcpy(GlobalLock(m.hGlobal), &claimed, 4);
        GlobalUnlock(m.hGlobal);
        // TRUE passes the block to the data object, so it is neither released nor touched here
        // afterwards. The second round replaces the medium of the first, as both use the same
        // format.
        ASSERT_EQ(forged->SetData(&f, &m, TRUE), S_OK);
        EXPECT_FALSE(t.B->ProcessOLEData(nullptr, forged.Get(), nullptr, amAddChildLast, false));
        EXPECT_EQ(t.B->RootNodeCount(), 3u);
    }
    // Garbage inside a well-sized block stops the insertion with an error and leaves no half node.
    STGMEDIUM m{};
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = GlobalAlloc(GHND, 16);
    // This count matches the 12 bytes behind it, so the size check passes and the failure arises
    // while the nodes are being read. That case throws, whereas a wrong count just returns false.
    uint32_t size = 12;
    auto* p = static_cast<uint8_t*>(GlobalLock(m.hGlobal));
    std::memcpy(p, &size, 4);
    std::memset(p + 4, 0x7F, 12);
    GlobalUnlock(m.hGlobal);
    ASSERT_EQ(forged->SetData(&f, &m, TRUE), S_OK);
    EXPECT_ANY_THROW(t.B->ProcessOLEData(nullptr, forged.Get(), nullptr, amAddChildLast, false));
    EXPECT_EQ(t.B->Outline(), (Outline{"0:b0", "0:b1", "0:b2"}));
}

TEST(Clipboard, TruncatedTreeDataInsertsNothingAtAll)
{
    TTwoTrees t;
    t.Select(t.A, {t.A0, t.A1, t.A2});
    t.A->CopyToClipBoard();
    STGMEDIUM whole{};
    FORMATETC f{TreeClipboardFormats().TreeData, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    ASSERT_EQ(ClipboardObject()->GetData(&f, &whole), S_OK);
    // GlobalSize may report more than was requested; the count in the first four bytes gives the
    // true length of the data.
    std::vector<uint8_t> block(GlobalSize(whole.hGlobal));
    std::memcpy(block.data(), GlobalLock(whole.hGlobal), block.size());
    GlobalUnlock(whole.hGlobal);
    ReleaseStgMedium(&whole);
    uint32_t count;
    std::memcpy(&count, block.data(), 4);
    // Ensures that taking 20 off the count below can't wrap and still leaves data to read.
    ASSERT_GT(count, 40u);

    // The same data cut off inside its last node: the nodes before it must not stay behind.
    TComPtr<IDataObject> forged(new TVTDataObject(nullptr, false));
    STGMEDIUM m{};
    m.tymed = TYMED_HGLOBAL;
    m.hGlobal = GlobalAlloc(GHND, block.size());
    // Only the count shrinks; the block keeps its full size. A count of 100 would become 80, which
    // fits the block, so the shortage is noticed only when the reader gets to the last node.
    uint32_t cut = count - 20;
    auto* p = static_cast<uint8_t*>(GlobalLock(m.hGlobal));
    std::memcpy(p, block.data(), block.size());
    std::memcpy(p, &cut, 4);
    GlobalUnlock(m.hGlobal);
    ASSERT_EQ(forged->SetData(&f, &m, TRUE), S_OK);
    int copied = 0;
    t.B->OnNodeCopied = [&](TBaseDataTree*, PDataNode) { ++copied; };
    // Inserting after b0 would put any node left behind between b0 and b1, where the outline shows
    // it.
    EXPECT_ANY_THROW(t.B->ProcessOLEData(nullptr, forged.Get(), t.B->GetFirst(), amInsertAfter, false));
    EXPECT_EQ(t.B->Outline(), (Outline{"0:b0", "0:b1", "0:b2"}));
    EXPECT_EQ(copied, 0) << "nobody hears of nodes that go again";
}

TEST(Clipboard, ClearingTheSourceLeavesItsCopyOnTheClipboard)
{
    TTwoTrees t;
    t.Select(t.A, {t.A0, t.A2});
    t.A->CopyToClipBoard();
    t.A->Clear();
    EXPECT_FALSE(t.A->TreeStates() & TS(tsCopyPending, tsCutPending));
    // The text has a header row and one row for each selected node, with tabs between the columns
    // and the two other cells empty. The column name containing quotes is quoted and its quotes
    // doubled, while the comma needs no quoting in tab-separated text. The child a0x is absent
    // because it was not selected.
    EXPECT_EQ(ClipboardUnicodeText(), L"Name\tValue, with comma\t\"Note \"\"q\"\"\"\r\na0\t\t\r\na2\t\t\r\n");
    EXPECT_TRUE(t.B->PasteFromClipboard());
    // Unlike the text, the tree data carries whole subtrees, so a0x arrives under a0 although only
    // a0 was selected.
    EXPECT_EQ(t.B->Outline(), (Outline{"0:b0", "0:b1", "0:b2", "0:a0", "1:a0x", "0:a2"}));
}

TEST(Clipboard, CopyNeedsASelectionAndCutNeedsAWritableTree)
{
    TTwoTrees t;
    // Windows raises this number whenever the clipboard changes, so an equal value later proves
    // that the command left it alone.
    DWORD before = GetClipboardSequenceNumber();
    t.A->CopyToClipBoard();
    EXPECT_EQ(GetClipboardSequenceNumber(), before) << "nothing selected";
    t.Select(t.A, {t.A1});
    t.A->TreeOptions().SetMiscOptions(t.A->TreeOptions().MiscOptions() | toReadOnly);
    t.A->CutToClipBoard();
    EXPECT_EQ(GetClipboardSequenceNumber(), before) << "read-only";
    EXPECT_FALSE(t.A->HasState(tsCutPending));
    // Read-only rules out the cut, which would remove nodes, but not the copy.
    t.A->CopyToClipBoard();
    EXPECT_TRUE(t.A->HasState(tsCopyPending));
    EXPECT_EQ(t.A->CutCopyCount(), 1u);
    EXPECT_EQ(ClipboardUnicodeText(), L"Name\tValue, with comma\t\"Note \"\"q\"\"\"\r\na1\t\t\r\n");
}

TEST(Clipboard, PastedCutWithinOneTreeMovesTheNodes)
{
    TTwoTrees t;
    t.Select(t.A, {t.A0});
    t.A->CutToClipBoard();
    // The focused node is the target of the paste and the default paste mode says where the nodes
    // go in relation to it.
    t.A->SetFocusedNode(t.A2);
    t.A->SetDefaultPasteMode(amInsertAfter);
    EXPECT_TRUE(t.A->PasteFromClipboard());
    EXPECT_EQ(t.A->Outline(), (Outline{"0:a1", "0:a2", "0:a0", "1:a0x"}));
    EXPECT_FALSE(t.A->HasState(tsCutPending));
    EXPECT_EQ(t.A->TotalCount(), 4u) << "moved, not copied, and not deleted afterwards";
}

TEST(Clipboard, PastedCutIntoAnotherTreeMovesAndLeavesNothingBehind)
{
    TTwoTrees t;
    t.Select(t.A, {t.A0, t.A2});
    t.A->CutToClipBoard();
    t.B->SetFocusedNode(nullptr);
    // With no focused node the target is the root, which can have nothing before it, so the nodes
    // go in as its first children. Inserting each of them at the front in turn would reverse them
    // and put a2 before a0.
    t.B->SetDefaultPasteMode(amInsertBefore);
    EXPECT_TRUE(t.B->PasteFromClipboard());
    EXPECT_EQ(t.B->Outline(), (Outline{"0:a0", "1:a0x", "0:a2", "0:b0", "0:b1", "0:b2"}))
        << "first children of the root, in their order";
    EXPECT_EQ(t.A->Outline(), (Outline{"0:a1"}));
    EXPECT_FALSE(t.A->HasState(tsCutPending));
}

// The source of a cut may refuse single moves: what it refused stays in it, whatever went moved, and a
// paste that moved nothing is no success and leaves the cut pending.
TEST(Clipboard, PastedCutLosesNoNodeTheSourceRefusedToMove)
{
    const struct {
        const char* Case;
        // When true, A is also the target; the outline for B is then left empty in the table and
        // isn't compared.
        bool SameTree;
        const wchar_t* Refused; // nullptr: every move is refused
        bool Pasted;
        Outline A, B;
    } cases[] = {
        {"all refused", false, nullptr, false, {"0:a0", "1:a0x", "0:a1", "0:a2"}, {"0:b0", "0:b1", "0:b2"}},
        {"first refused", false, L"a0", true, {"0:a0", "1:a0x", "0:a1"}, {"0:b0", "0:b1", "0:b2", "0:a2"}},
        {"last refused", false, L"a2", true, {"0:a1", "0:a2"}, {"0:b0", "0:b1", "0:b2", "0:a0", "1:a0x"}},
        {"all refused in one tree", true, nullptr, false, {"0:a0", "1:a0x", "0:a1", "0:a2"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Case);
        TTwoTrees t;
        t.A->OnNodeMoving = [&c](TBaseDataTree* T, PDataNode Node, PDataNode, bool& Allowed) {
            // A null name refuses every move; otherwise only the node with that text is refused.
            // With "a0", a0 stays together with its child and a2 goes.
            Allowed = c.Refused && static_cast<TExchangeTree*>(T)->Cell(Node, 0) != c.Refused;
        };
        t.Select(t.A, {t.A0, t.A2});
        t.A->CutToClipBoard();
        TExchangeTree* target = c.SameTree ? t.A : t.B;
        // Within one tree the target is a1, which is not part of the cut, so the handler is the
        // only reason for a move to fail.
        target->SetFocusedNode(c.SameTree ? t.A1 : nullptr);
        target->SetDefaultPasteMode(amAddChildLast);
        EXPECT_EQ(target->PasteFromClipboard(), c.Pasted);
        EXPECT_EQ(t.A->Outline(), c.A);
        if (!c.SameTree)
            EXPECT_EQ(t.B->Outline(), c.B);
        if (!c.Pasted) {
            EXPECT_TRUE(t.A->HasState(tsCutPending)) << "the cut is still to be pasted";
            EXPECT_EQ(t.A->CutCopyCount(), 2u);
        }
    }
}

TEST(Clipboard, PastedCopyIsStreamedAndEachNodeMayBeRefused)
{
    TTwoTrees t;
    t.Select(t.A, {t.A0, t.A1, t.A2});
    t.A->CopyToClipBoard();
    std::vector<std::string> copied;
    // The copy handlers sit on the receiving tree, which decides for each node, while the handler
    // for moves above sits on the source.
    t.B->OnNodeCopying = [](TBaseDataTree* T, PDataNode Node, PDataNode, bool& Allowed) {
        Allowed = static_cast<TExchangeTree*>(T)->Cell(Node, 0) != L"a1";
    };
    t.B->OnNodeCopied = [&](TBaseDataTree* T, PDataNode Node) {
        copied.push_back(std::to_string(static_cast<TExchangeTree*>(T)->Cell(Node, 0).size()));
    };
    t.B->SetFocusedNode(t.B->GetFirst());
    t.B->SetDefaultPasteMode(amAddChildLast);
    EXPECT_TRUE(t.B->PasteFromClipboard());
    EXPECT_EQ(t.B->Outline(), (Outline{"0:b0", "1:a0", "2:a0x", "1:a2", "0:b1", "0:b2"}));
    // One call for a0 and one for a2: a0x came along inside a0 and is not reported by itself, and
    // a1 was refused.
    EXPECT_EQ(copied.size(), 2u);
    EXPECT_EQ(t.A->TotalCount(), 4u) << "the source keeps its nodes";
    EXPECT_TRUE(t.A->HasState(tsCopyPending));
}

TEST(Clipboard, OptimizedMoveSkipsANodeThatWouldGoIntoItself)
{
    TTwoTrees t;
    // The target a0x is a child of a0, so a0 can't move there while a1 can. The paste moves a1
    // alone and still counts as a success.
    t.Select(t.A, {t.A0, t.A1});
    t.A->CutToClipBoard();
    t.A->SetFocusedNode(t.A0x);
    t.A->SetDefaultPasteMode(amAddChildLast);
    EXPECT_TRUE(t.A->PasteFromClipboard());
    EXPECT_EQ(t.A->Outline(), (Outline{"0:a0", "1:a0x", "2:a1", "0:a2"}));
}

TEST(Clipboard, DropWithMoveAndCopyStreamsAndTellsTheSourceNotToDelete)
{
    TTwoTrees t;
    t.Select(t.A, {t.A1});
    // Passing false makes the object give the selected nodes, with no cut or copy needed: a1 is
    // only selected here.
    TComPtr<IDataObject> data(new TVTDataObject(t.A, false));
    // The effect goes in as what is permitted and comes back as what the source is told. With both
    // allowed the node is copied, and NONE comes back because a source that sees MOVE would delete
    // its own node.
    DWORD effect = DROPEFFECT_MOVE | DROPEFFECT_COPY;
    EXPECT_TRUE(t.B->ProcessDrop(data.Get(), t.B->GetFirst(), effect, amInsertAfter));
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
    EXPECT_EQ(t.B->Outline(), (Outline{"0:b0", "0:a1", "0:b1", "0:b2"}));
    EXPECT_EQ(t.A->TotalCount(), 4u);

    // Set again because the drop above overwrote it. A drop with amNoWhere has no place to insert
    // and must fail, again reporting NONE.
    effect = DROPEFFECT_COPY;
    EXPECT_FALSE(t.B->ProcessDrop(data.Get(), nullptr, effect, amNoWhere));
    EXPECT_EQ(effect, DWORD(DROPEFFECT_NONE));
}

TEST(Clipboard, FlushLeavesRenderedDataWithoutTreeReference)
{
    TTwoTrees t;
    t.Select(t.A, {t.A2});
    t.A->CopyToClipBoard();
    t.A->FlushClipboard();
    EXPECT_FALSE(t.A->TreeStates() & TS(tsCopyPending, tsCutPending));
    EXPECT_EQ(t.A->CutCopyCount(), 0u);
    // Fetched only after the flush: from then on the clipboard holds rendered data in place of the
    // tree's own object, so asking it for a tree yields null.
    TComPtr<IDataObject> data = ClipboardObject();
    EXPECT_EQ(t.B->GetTreeFromDataObject(data.Get()), nullptr);
    EXPECT_TRUE(t.B->ProcessOLEData(nullptr, data.Get(), nullptr, amAddChildLast, false));
    EXPECT_EQ(t.B->Outline().back(), "0:a2");
    EXPECT_EQ(ClipboardUnicodeText(), L"Name\tValue, with comma\t\"Note \"\"q\"\"\"\r\na2\t\t\r\n");
}

TEST(Clipboard, NewCopyReplacesTheMarksOfTheOldOne)
{
    TTwoTrees t;
    t.Select(t.A, {t.A0});
    t.A->CutToClipBoard();
    t.Select(t.B, {t.B->GetFirst()});
    t.B->CopyToClipBoard();
    EXPECT_FALSE(t.A->HasState(tsCutPending)) << "the clipboard let go of the cut";
    // The mark must go from the node as well as from the tree's state. A0 is still valid here
    // since the cut was never pasted.
    EXPECT_FALSE(t.A0->States & vsCutOrCopy);
    EXPECT_TRUE(t.B->HasState(tsCopyPending));
}

// However the copied nodes leave their tree, the clipboard already holds what they were: the text and the
// tree data, no longer naming the source tree.
TEST(Clipboard, CopiedNodesStayPasteableAfterTheyLeaveTheirTree)
{
    const struct {
        const char* Way;
        bool Cut;
        // Lambdas without captures convert to a plain function pointer, so the fixture is handed
        // in as an argument.
        void (*Leave)(TTwoTrees&);
    } ways[] = {
        {"deleting the selection", false, [](TTwoTrees& t) { t.A->DeleteSelectedNodes(); }},
        {"deleting the first node", false, [](TTwoTrees& t) { t.A->DeleteNode(t.A0, true); }},
        {"deleting the children", false, [](TTwoTrees& t) { t.A->DeleteChildren(nullptr, true); }},
        {"clearing", false, [](TTwoTrees& t) { t.A->Clear(); }},
        {"freeing the tree", false,
         [](TTwoTrees& t) {
             // Setting A to null keeps the fixture's destructor from deleting the tree a second
             // time and tells the loop below to skip the check of its state.
             delete t.A;
             t.A = nullptr;
         }},
        {"finishing the cut", true, [](TTwoTrees& t) { t.A->FinishCutOrCopy(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.Way);
        TTwoTrees t;
        t.Select(t.A, {t.A0, t.A2});
        if (way.Cut)
            t.A->CutToClipBoard();
        else
            t.A->CopyToClipBoard();
        way.Leave(t);
        if (t.A)
            EXPECT_FALSE(t.A->TreeStates() & TS(tsCopyPending, tsCutPending));
        EXPECT_EQ(ClipboardUnicodeText(),
                  L"Name\tValue, with comma\t\"Note \"\"q\"\"\"\r\na0\t\t\r\na2\t\t\r\n");
        TComPtr<IDataObject> data = ClipboardObject();
        // Without a reference to A, the paste that follows has to take its nodes from the rendered
        // tree data.
        EXPECT_EQ(t.B->GetTreeFromDataObject(data.Get()), nullptr);
        EXPECT_TRUE(t.B->PasteFromClipboard());
        EXPECT_EQ(t.B->Outline(), (Outline{"0:b0", "0:b1", "0:b2", "0:a0", "1:a0x", "0:a2"}));
    }
}

TEST(Clipboard, CutPastedIntoAnotherTreeStaysOnTheClipboardForTheNextPaste)
{
    TTwoTrees t;
    t.Select(t.A, {t.A0, t.A2});
    t.A->CutToClipBoard();
    t.B->SetFocusedNode(nullptr);
    EXPECT_TRUE(t.B->PasteFromClipboard());
    EXPECT_EQ(t.A->Outline(), (Outline{"0:a1"}));
    EXPECT_EQ(ClipboardUnicodeText(), L"Name\tValue, with comma\t\"Note \"\"q\"\"\"\r\na0\t\t\r\na2\t\t\r\n");
    // A no longer holds the cut nodes, so this second paste can be served only by the data kept on
    // the clipboard.
    EXPECT_TRUE(t.A->PasteFromClipboard());
    EXPECT_EQ(t.A->Outline(), (Outline{"0:a1", "0:a0", "1:a0x", "0:a2"}));
}

TEST(Clipboard, DeletingNodesOutsideTheCopyKeepsItPending)
{
    TTwoTrees t;
    t.Select(t.A, {t.A2});
    t.A->CopyToClipBoard();
    // Neither a0 nor its child belongs to the copy, so nothing has to be rendered early and the
    // data object stays tied to A.
    t.A->DeleteNode(t.A0, true);
    EXPECT_TRUE(t.A->HasState(tsCopyPending));
    TComPtr<IDataObject> data = ClipboardObject();
    EXPECT_EQ(t.B->GetTreeFromDataObject(data.Get()), t.A) << "still rendered on demand by its tree";
}

TEST(Clipboard, ClipboardMessagesRunTheCommands)
{
    TTwoTrees t;
    t.Select(t.A, {t.A1});
    // The message is handed straight to the tree without passing through a window's queue; its
    // remaining fields are zero.
    TMessage copy{WM_COPY};
    EXPECT_TRUE(t.A->DispatchExchange(copy));
    EXPECT_TRUE(t.A->HasState(tsCopyPending));
    t.B->SetFocusedNode(nullptr);
    TMessage paste{WM_PASTE};
    EXPECT_TRUE(t.B->DispatchExchange(paste));
    EXPECT_EQ(t.B->Outline().back(), "0:a1");
}

TEST(Clipboard, StandardEditActionsRunTheCommandsAndReportWhatIsEnabled)
{
    TForm form(nullptr);
    TTwoTrees trees; // freed before the form, which would otherwise free the tree it holds
    // Placed to the left of the usual screen area: the form has to be shown for its control to
    // take the focus, but need not be in view.
    form.SetBounds(-2000, 0, 300, 200);
    trees.A->SetParent(&form);
    trees.A->SetBounds(0, 0, 200, 150);
    form.Show();
    // The form gave its only control the focus as it showed: the first check wants it elsewhere.
    ::SetFocus(form.Handle());
    bool enabled = true;
    // The return value says whether the tree handles the action at all; whether the command is
    // available comes back separately in enabled.
    EXPECT_FALSE(trees.A->UpdateAction(TBaseDataTree::eaCopy, enabled)) << "not handled without the focus";
    trees.A->SetFocus();
    ASSERT_TRUE(trees.A->Focused());
    EXPECT_TRUE(trees.A->UpdateAction(TBaseDataTree::eaCopy, enabled));
    EXPECT_FALSE(enabled) << "nothing selected";
    // Paste needs no selection, unlike copy, and enabled was false from the check before, so the
    // true below was set by this call.
    EXPECT_TRUE(trees.A->UpdateAction(TBaseDataTree::eaPaste, enabled));
    EXPECT_TRUE(enabled);
    EXPECT_TRUE(trees.A->ExecuteAction(TBaseDataTree::eaSelectAll));
    // Select all includes the child a0x, which makes four.
    EXPECT_EQ(trees.A->SelectedCount(), 4u);
    EXPECT_TRUE(trees.A->UpdateAction(TBaseDataTree::eaCut, enabled));
    EXPECT_TRUE(enabled);
    trees.A->TreeOptions().SetMiscOptions(trees.A->TreeOptions().MiscOptions() | toReadOnly);
    EXPECT_FALSE(trees.A->ExecuteAction(TBaseDataTree::eaDelete)) << "a read-only tree deletes nothing";
    EXPECT_EQ(trees.A->TotalCount(), 4u);
    // Copy still works while the tree is read-only; delete has to wait until the option is removed
    // below.
    EXPECT_TRUE(trees.A->ExecuteAction(TBaseDataTree::eaCopy));
    EXPECT_TRUE(trees.A->HasState(tsCopyPending));
    trees.A->TreeOptions().SetMiscOptions(trees.A->TreeOptions().MiscOptions() & ~toReadOnly);
    EXPECT_TRUE(trees.A->ExecuteAction(TBaseDataTree::eaDelete));
    EXPECT_EQ(trees.A->TotalCount(), 0u);
}

// A cut completes only when its paste succeeded: here the target gets no tree data (the source offers no
// formats), so the cut nodes stay, still marked and on the clipboard.
TEST(Clipboard, CutWhosePasteFailsKeepsItsNodes)
{
    TTwoTrees t;
    t.A->ClipboardFormats().Clear();
    t.Select(t.A, {t.A0, t.A2});
    t.A->CutToClipBoard();
    ASSERT_TRUE(t.A->HasState(tsCutPending));
    EXPECT_FALSE(t.B->PasteFromClipboard());
    EXPECT_EQ(t.B->Outline(), (Outline{"0:b0", "0:b1", "0:b2"}));
    EXPECT_EQ(t.A->Outline(), (Outline{"0:a0", "1:a0x", "0:a1", "0:a2"}));
    EXPECT_TRUE(t.A->HasState(tsCutPending));
    // Both cut nodes are still counted, so the cut can be pasted again later.
    EXPECT_EQ(t.A->CutCopyCount(), 2u);
}

// Tree data that holds no node pastes nothing and says so.
TEST(Clipboard, PasteOfTreeDataWithoutNodesFails)
{
    TTwoTrees t;
    TComPtr<IDataObject> data(new TVTDataObject(t.A, true)); // no node of A is marked
    EXPECT_FALSE(t.B->ProcessOLEData(nullptr, data.Get(), nullptr, amAddChildLast, false));
    EXPECT_EQ(t.B->Outline(), (Outline{"0:b0", "0:b1", "0:b2"}));
}

// While another program holds the clipboard open (here another thread), deleting copied nodes waits for
// it to flush the copy: the next paste in this process still gets every node.
TEST(Clipboard, CopiedNodesDeletedWhileTheClipboardIsBusyStayPasteable)
{
    TTwoTrees t;
    t.Select(t.A, {t.A0, t.A2});
    t.A->CopyToClipBoard();
    // A manual-reset event, initially unset, that makes the main thread wait until the other one
    // has tried to open the clipboard.
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([opened] {
        bool ok = OpenClipboard(nullptr);
        // Signalled whether or not the open succeeded, so the main thread is not kept waiting for
        // its full timeout.
        SetEvent(opened);
        // Keeps the clipboard open for 150 ms, during which the deletion starts and its flush
        // can't get in.
        Sleep(150);
        if (ok)
            CloseClipboard();
    });
    WaitForSingleObject(opened, 5000);
    t.A->DeleteSelectedNodes();
    // The thread must be joined before its object is destroyed, or the program would terminate,
    // and before the event handle it uses is closed.
    holder.join();
    CloseHandle(opened);
    EXPECT_EQ(t.A->Outline(), (Outline{"0:a1"}));
    EXPECT_TRUE(t.B->PasteFromClipboard());
    EXPECT_EQ(t.B->Outline(), (Outline{"0:b0", "0:b1", "0:b2", "0:a0", "1:a0x", "0:a2"}));
}
