// A command-line driver of the tree's data exchange for the Linux-side interoperability tests: it writes
// the exports of a sample tree, puts a sample tree's nodes on the clipboard and pastes them in a second
// process, and serves a tree window to a separate accessibility client (and is that client).

#include <windows.h>

#include <commctrl.h>
#include <oleacc.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/ComPtr.h"
#include "treeview/TreeAccessibility.h"
#include "treeview/tests/ExchangeFixture.h"

namespace {

const wchar_t* const DoneEvent = L"Local\\TreeExchangeDriverDone";

// Binary mode keeps the bytes exact, with no line feed turned into a CR LF pair. Size may be 0:
// fwrite then returns 0, which matches, and an empty file is left.
bool WriteFileBytes(const String& Path, const void* Data, size_t Size)
{
    FILE* f = _wfopen(Path.c_str(), L"wb");
    if (!f)
        return false;
    bool ok = fwrite(Data, 1, Size, f) == Size;
    // fclose comes first in the condition so that the file is closed even after a short write, and
    // a failure to flush the last bytes counts as a failed write.
    return fclose(f) == 0 && ok;
}

std::string Utf8(const String& S)
{
    // The first call only measures. As the length is passed explicitly, no terminator is counted:
    // one wide "é" gives n = 2. An empty string makes the API return 0, and the result is then
    // empty too.
    int n = WideCharToMultiByte(CP_UTF8, 0, S.data(), int(S.size()), nullptr, 0, nullptr, nullptr);
    std::string r(size_t(std::max(n, 0)), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, S.data(), int(S.size()), r.data(), n, nullptr, nullptr);
    return r;
}

// Pumps messages (the clipboard renders from here) until the done event is set or a minute passes.
void ServeUntilDone()
{
    // A manual-reset event stays set once signalled, so a signal that arrives while messages are
    // being dispatched is still seen at the next wait.
    HANDLE done = CreateEventW(nullptr, TRUE, FALSE, DoneEvent);
    DWORD start = GetTickCount();
    // The unsigned subtraction gives the right elapsed time even when the tick count wraps past
    // zero in between.
    while (GetTickCount() - start < 60000) {
        // Wakes for the event, for new messages, or after 500 ms, so that the one-minute limit is
        // checked even when nothing happens.
        DWORD r = MsgWaitForMultipleObjects(1, &done, FALSE, 500, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0)
            break;
        MSG msg;
        // The queue is drained completely, because the wait reports only input that is new since
        // the queue was last looked at; a message left behind would lie there until another one
        // came.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
    }
    CloseHandle(done);
}

void SignalDone()
{
    // Opens the event but never creates it: when no server holds it, the open fails and nothing is
    // signalled.
    if (HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, DoneEvent)) {
        SetEvent(done);
        CloseHandle(done);
    }
}

int Export(const String& Dir)
{
    TExchangeTree tree(nullptr);
    FillExportSample(tree);
    std::string html = tree.ContentToHTML(tstAll, L"Sample <tree>");
    std::string rtf = tree.ContentToRTF(tstAll);
    std::string csv = tree.ContentToText(tstAll, ",");
    std::string tabbed = tree.ContentToText(tstAll, "\t");
    String unicode = tree.ContentToUnicode(tstAll, L",");
    // Records the ANSI code page of this process beside the exports, as a decimal number such as
    // 1252, for whoever has to decode narrow text.
    std::string acp = std::to_string(GetACP());
    // The chain stops at the first file that fails, so later files may be absent when the exit
    // code is 1. tree.utf16 holds the bare wide characters: the size is in bytes, two for each
    // character, and no byte order mark is added here.
    bool ok = WriteFileBytes(Dir + L"\\tree.html", html.data(), html.size()) &&
              WriteFileBytes(Dir + L"\\tree.rtf", rtf.data(), rtf.size()) &&
              WriteFileBytes(Dir + L"\\tree.csv", csv.data(), csv.size()) &&
              WriteFileBytes(Dir + L"\\tree.txt", tabbed.data(), tabbed.size()) &&
              WriteFileBytes(Dir + L"\\tree.utf16", unicode.data(), unicode.size() * sizeof(wchar_t)) &&
              WriteFileBytes(Dir + L"\\acp.txt", acp.data(), acp.size());
    return ok ? 0 : 1;
}

// Adds the tree's own format and the common text formats, so that Paste can both rebuild nodes and
// read the text renderings raw.
void OfferEverything(TExchangeTree& Tree)
{
    for (const wchar_t* f :
         {L"Tree View Data", L"HTML Format", L"Rich Text Format", L"CSV", L"Unicode text", L"Plain text"})
        Tree.ClipboardFormats().Add(f);
}

// Cuts or copies Alpha with its subtree and Delta; then, when Gone names a way, the marked nodes leave
// the tree before anyone pastes: "delete" (the selection), "delete-first" (the first top-level node),
// "clear", "free" (the tree itself) or "paste-here" (the cut pasted into a second tree of this process).
int Copy(bool Cut, const String& Gone)
{
    // Lives on the heap because the "free" case must destroy the tree while the process goes on
    // serving the clipboard.
    auto* tree = new TExchangeTree(nullptr);
    FillExportSample(*tree);
    OfferEverything(*tree);
    // Two separate nodes are to be selected at once, which is what multi-selection is turned on
    // for.
    tree->TreeOptions().SetSelectionOptions(tree->TreeOptions().SelectionOptions() | toMultiSelect);
    tree->SetSelected(tree->GetFirst(), true);
    tree->SetSelected(tree->GetLastChild(nullptr), true);
    if (Cut)
        tree->CutToClipBoard();
    else
        tree->CopyToClipBoard();
    // The pending state and the count of marked nodes are read before Gone is acted on, since
    // removing nodes or pasting the cut may change both.
    bool ready = tree->TreeStates() & TS(tsCopyPending, tsCutPending);
    uint32_t marked = tree->CutCopyCount();
    bool known = true;
    if (Gone == L"delete")
        tree->DeleteSelectedNodes();
    else if (Gone == L"delete-first")
        tree->DeleteNode(tree->GetFirst(), true);
    else if (Gone == L"clear")
        tree->Clear();
    else if (Gone == L"free") {
        delete tree;
        // Null marks the tree as gone: the final count then prints 0 and the last delete does
        // nothing.
        tree = nullptr;
    } else if (Gone == L"paste-here") {
        TExchangeTree other(nullptr);
        // A refused paste clears known, so the status line reads "failed", just as it does for an
        // unknown word in Gone.
        known = other.PasteFromClipboard();
    } else
        known = Gone.empty();
    printf("%s %u\n", ready && known ? "ready" : "failed", marked);
    // Output to a pipe is buffered in full, so without the flush a waiting parent would not see
    // the status line until this process had ended, too late to start the paste.
    fflush(stdout);
    ServeUntilDone();
    // A cut pasted in another process leaves the nodes here.
    printf("left %u\n", tree ? tree->TotalCount() : 0);
    delete tree;
    return 0;
}

std::string ClipboardBytes(UINT Format, bool Wide)
{
    std::string result;
    HANDLE h = GetClipboardData(Format);
    if (!h)
        return "<none>";
    // GlobalSize may be larger than the data that was stored, so it serves only as an upper limit
    // and the text ends at the first zero character. For wide text the limit is halved: 20 bytes
    // allow at most 10 characters.
    SIZE_T size = GlobalSize(h);
    const char* p = static_cast<const char*>(GlobalLock(h));
    if (!p)
        return "<none>";
    if (Wide) {
        String text(reinterpret_cast<const wchar_t*>(p),
                    wcsnlen(reinterpret_cast<const wchar_t*>(p), size / 2));
        result = Utf8(text);
    } else
        result.assign(p, strnlen(p, size));
    // The handle belongs to the clipboard, so it is unlocked but not freed.
    GlobalUnlock(h);
    return result;
}

int Paste(const String& Dir)
{
    TExchangeTree tree(nullptr);
    TComPtr<IDataObject> data;
    if (OleGetClipboard(data.Out()) != S_OK)
        return 2;
    // The clipboard's tree lives in another process: it is never named as a source here.
    bool foreignSource = tree.GetTreeFromDataObject(data.Get()) == nullptr;
    // The OLE paste runs before the clipboard is opened by hand below, because OLE has to open the
    // clipboard itself to get at the data.
    bool pasted = tree.PasteFromClipboard();
    std::string outline;
    // Writes one line per node, the level and then three tab-separated cells: a node on level 2
    // with cells a, b and c becomes "2", "a", "b", "c" with tabs between. The level keeps the
    // shape of the tree in a flat file.
    for (PDataNode n = tree.GetFirstNoInit(); n; n = tree.GetNextNoInit(n)) {
        outline += std::to_string(tree.GetNodeLevel(n));
        for (int c = 0; c < 3; ++c)
            outline += "\t" + Utf8(tree.Cell(n, c));
        outline += "\n";
    }
    // Joins both findings in two words, for example "foreign pasted" when the source was not
    // recognised as a tree of this process and the paste went through.
    std::string status = std::string(foreignSource ? "foreign" : "local") + (pasted ? " pasted" : " refused");
    bool ok = WriteFileBytes(Dir + L"\\pasted.txt", outline.data(), outline.size()) &&
              WriteFileBytes(Dir + L"\\status.txt", status.data(), status.size());
    if (OpenClipboard(nullptr)) {
        std::string unicode = ClipboardBytes(CF_UNICODETEXT, true);
        std::string text = ClipboardBytes(CF_TEXT, false);
        std::string csv = ClipboardBytes(TreeClipboardFormats().Csv, false);
        std::string html = ClipboardBytes(TreeClipboardFormats().Html, false);
        std::string rtf = ClipboardBytes(TreeClipboardFormats().Rtf, false);
        // All formats are copied into strings first, so the clipboard is free again before the
        // slower file writes start.
        CloseClipboard();
        ok = ok && WriteFileBytes(Dir + L"\\clip_unicode.txt", unicode.data(), unicode.size()) &&
             WriteFileBytes(Dir + L"\\clip_text.txt", text.data(), text.size()) &&
             WriteFileBytes(Dir + L"\\clip_csv.txt", csv.data(), csv.size()) &&
             WriteFileBytes(Dir + L"\\clip_html.txt", html.data(), html.size()) &&
             WriteFileBytes(Dir + L"\\clip_rtf.rtf", rtf.data(), rtf.size());
    }
    // Comes after the last clipboard read: the other process renders formats on request, and the
    // signal lets it stop serving.
    SignalDone();
    return ok ? 0 : 1;
}

// ========================================================================================= accessibility

// The application's accessible object for a tree: the tree is an outline, its nodes are outline items
// numbered by their absolute index plus one. Only this driver registers it; the firewall registers none.
class TTreeAccessible final : public IAccessible {
public:
    explicit TTreeAccessible(TExchangeTree* Tree) : FTree(Tree) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv)
            return E_POINTER;
        // IUnknown, IDispatch and IAccessible lie on one inheritance chain, so the same pointer
        // answers for all three.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, TreeIID_IAccessible)) {
            *ppv = static_cast<IAccessible*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++FRefCount; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because the member no longer exists after the delete.
        ULONG n = --FRefCount;
        if (!n)
            delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* Count) override
    {
        // Zero type descriptions tells clients that late binding is not on offer, in keeping with
        // the E_NOTIMPL of the other IDispatch methods. Callers have to use the IAccessible
        // methods directly.
        if (Count)
            *Count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** Parent) override
    {
        *Parent = nullptr;
        return S_FALSE;
    }
    // Counts the nodes of all levels, since the object model shows them as one flat list of
    // children; the level is given by get_accValue instead.
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* Count) override
    {
        *Count = long(FTree->TotalCount());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** Child) override
    {
        *Child = nullptr;
        return S_FALSE; // the items are simple elements
    }
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT Child, BSTR* Name) override
    {
        PDataNode node;
        // A null node after a successful Resolve means the tree itself, which answers with its
        // AccessibleName. The client owns the returned string and frees it.
        if (!Resolve(Child, node))
            return E_INVALIDARG;
        *Name = SysAllocString(node ? FTree->Text(node, NoColumn).c_str() : FTree->AccessibleName.c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT Child, BSTR* Value) override
    {
        PDataNode node;
        if (!Resolve(Child, node) || !node)
            return node ? E_INVALIDARG : S_FALSE;
        // As a tree-view item: its level.
        *Value = SysAllocString(std::to_wstring(FTree->GetNodeLevel(node)).c_str());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT, BSTR* S) override { return Empty(S); }
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT Child, VARIANT* Role) override
    {
        PDataNode node;
        if (!Resolve(Child, node))
            return E_INVALIDARG;
        Role->vt = VT_I4;
        Role->lVal = node ? ROLE_SYSTEM_OUTLINEITEM : ROLE_SYSTEM_OUTLINE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT Child, VARIANT* State) override
    {
        PDataNode node;
        if (!Resolve(Child, node))
            return E_INVALIDARG;
        long state = STATE_SYSTEM_FOCUSABLE;
        if (node) {
            state |= STATE_SYSTEM_SELECTABLE;
            // Takes both conditions: the node must be the tree's focused one and the tree must
            // hold the keyboard focus.
            if (node == FTree->FocusedNode() && FTree->Focused())
                state |= STATE_SYSTEM_FOCUSED;
            if (FTree->GetNodeSelected(node))
                state |= STATE_SYSTEM_SELECTED;
            // Only a node with children reports expanded or collapsed; a leaf has neither flag.
            if (node->States & vsHasChildren)
                state |= FTree->GetNodeExpanded(node) ? STATE_SYSTEM_EXPANDED : STATE_SYSTEM_COLLAPSED;
            if (!FTree->GetNodeVisiblePath(node))
                state |= STATE_SYSTEM_INVISIBLE;
        } else if (FTree->Focused())
            state |= STATE_SYSTEM_FOCUSED;
        State->vt = VT_I4;
        State->lVal = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT, BSTR* S) override { return Empty(S); }
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* S, VARIANT, long* Topic) override
    {
        *Topic = 0;
        return Empty(S);
    }
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT, BSTR* S) override { return Empty(S); }
    // Returns a child number, not an object. The number must agree with the count in Resolve:
    // absolute index 2 gives child 3, which Resolve finds as the third node of its walk.
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* Child) override
    {
        Child->vt = VT_EMPTY;
        PDataNode focused = FTree->FocusedNode();
        if (!focused)
            return S_FALSE;
        Child->vt = VT_I4;
        Child->lVal = long(FTree->AbsoluteIndex(focused)) + 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* Children) override
    {
        Children->vt = VT_EMPTY;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT, BSTR* S) override { return Empty(S); }
    HRESULT STDMETHODCALLTYPE accSelect(long, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE accLocation(long* Left, long* Top, long* Width, long* Height,
                                          VARIANT Child) override
    {
        PDataNode node;
        if (!Resolve(Child, node))
            return E_INVALIDARG;
        TRect r = node ? FTree->GetDisplayRect(node, NoColumn, false) : FTree->ClientRect();
        // Only the corner has to be converted, as accLocation wants screen coordinates; width and
        // height are the same in both systems.
        TPoint p = FTree->ClientToScreen(TPoint(r.left, r.top));
        *Left = p.x;
        *Top = p.y;
        *Width = r.Width();
        *Height = r.Height();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE accNavigate(long, VARIANT, VARIANT* End) override
    {
        End->vt = VT_EMPTY;
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE accHitTest(long, long, VARIANT* Child) override
    {
        Child->vt = VT_EMPTY;
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

private:
    // The shared answer for properties the tree does not have: a null string with S_FALSE, which
    // in this interface means "no value" and not an error.
    static HRESULT Empty(BSTR* S)
    {
        *S = nullptr;
        return S_FALSE;
    }
    // Child ids come from the client: only the tree itself and the numbers of existing nodes are taken.
    bool Resolve(const VARIANT& Child, PDataNode& Node)
    {
        // Cleared first, so that the tree itself comes back as true with a null node, and a
        // refused id as false with a null node. Callers must test the result before they read the
        // node.
        Node = nullptr;
        if (Child.vt != VT_I4)
            return false;
        if (Child.lVal == CHILDID_SELF)
            return true;
        // Numbering starts at 1 because 0 is CHILDID_SELF. The walk is linear in the number of
        // nodes, and a negative or too large id simply runs off the end and is refused.
        long index = 1;
        for (PDataNode n = FTree->GetFirstNoInit(); n; n = FTree->GetNextNoInit(n), ++index)
            if (index == Child.lVal) {
                Node = n;
                return true;
            }
        return false;
    }
    // Starts at zero, so whoever creates the object must call AddRef before handing it out.
    ULONG FRefCount = 0;
    // Not owned. The methods use it without a check, so the tree must outlive every call made
    // through this object.
    TExchangeTree* FTree;
};

class TDriverProvider final : public IVTAccessibleProvider {
public:
    IAccessible* CreateIAccessible(TBaseDataTree* ATree) override
    {
        // Only a TExchangeTree can be served, since the accessible object reads its text; for
        // other trees the provider returns null.
        auto* tree = dynamic_cast<TExchangeTree*>(ATree);
        if (!tree)
            return nullptr;
        auto* result = new TTreeAccessible(tree);
        // Raises the count from 0 to 1, and that reference passes to the caller.
        result->AddRef();
        return result;
    }
};

// Shows the sample tree focused on Gamma and serves it until the client is done; the tree's window handle
// goes to <dir>\hwnd.txt.
int ServeAccessible(const String& Dir)
{
    // Static because the factory is given its address: the provider must still exist after this
    // function has returned.
    static TDriverProvider provider;
    GetAccessibilityFactory().RegisterAccessibleProvider(&provider);
    auto* form = new TForm(Application);
    form->SetBounds(30, 30, 420, 260);
    auto* tree = new TExchangeTree(form);
    tree->SetParent(form);
    tree->SetBounds(5, 5, 400, 240);
    tree->AccessibleName = L"Sample tree";
    FillExportSample(*tree);
    form->Show();
    tree->SetFocus();
    PDataNode gamma = tree->GetFirstChild(tree->GetFirstChild(tree->GetFirst()));
    tree->SetFocusedNode(gamma);
    tree->SetSelected(gamma, true);
    // Works off the messages queued by showing and focusing, so the window has settled before a
    // client learns its handle.
    Application->ProcessMessages();
    std::string hwnd = std::to_string(reinterpret_cast<uintptr_t>(tree->Handle()));
    std::string pid = std::to_string(GetCurrentProcessId());
    // hwnd.txt is written last, so a client that waits for it finds pid.txt already complete.
    if (!WriteFileBytes(Dir + L"\\pid.txt", pid.data(), pid.size()) ||
        !WriteFileBytes(Dir + L"\\hwnd.txt", hwnd.data(), hwnd.size()))
        return 1;
    // The client's window messages and accessibility calls are answered from this message loop;
    // without it they would hang.
    ServeUntilDone();
    delete form;
    return 0;
}

// Sends a tree-view message whose LParam points at Size bytes: the bytes go into the tree's process
// and come back, as a client of another process must do it.
LRESULT SendWithRemoteBuffer(HWND Wnd, HANDLE Process, UINT Msg, WPARAM WParam, void* Data, size_t Size,
                             size_t TextOffset = 0, size_t TextBytes = 0)
{
    // One block holds the record and, behind it, the text buffer. The record is copied byte for
    // byte, so both processes must agree on its layout and pointer size.
    auto* remote = static_cast<char*>(
        VirtualAllocEx(Process, nullptr, Size + TextBytes, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    if (!remote)
        return -1;
    // Must happen before the copy below. The pointer is an address in the other process and must
    // not be followed in this one.
    if (TextBytes) // the text buffer follows the record; the record points at it
        *reinterpret_cast<char**>(static_cast<char*>(Data) + TextOffset) = remote + Size;
    WriteProcessMemory(Process, remote, Data, Size, nullptr);
    // SendMessageW returns only when the tree has handled the message, so the reply is complete
    // when it is read back.
    LRESULT result = SendMessageW(Wnd, Msg, WParam, LPARAM(remote));
    ReadProcessMemory(Process, remote, Data, Size, nullptr);
    if (TextBytes) {
        std::string text(TextBytes, '\0');
        ReadProcessMemory(Process, remote + Size, text.data(), TextBytes, nullptr);
        // The text lands directly behind the record, so Data must have room for Size + TextBytes
        // bytes.
        std::memcpy(static_cast<char*>(Data) + Size, text.data(), TextBytes);
    }
    // MEM_RELEASE requires a size of 0 and frees the whole block.
    VirtualFreeEx(Process, remote, 0, MEM_RELEASE);
    return result;
}

// A separate client: the focused node through the object model, and the nodes through the tree-view
// messages; one line per finding in <dir>\a11y.txt.
int ReadAccessible(const String& Dir)
{
    // Reads at most 63 bytes, ample for a decimal handle or process id; a file that cannot be
    // opened gives an empty string.
    auto readFile = [&](const wchar_t* Name) {
        std::string text;
        if (FILE* f = _wfopen((Dir + L"\\" + Name).c_str(), L"rb")) {
            char buffer[64]{};
            text.assign(buffer, fread(buffer, 1, sizeof(buffer) - 1, f));
            fclose(f);
        }
        return text;
    };
    HWND wnd = reinterpret_cast<HWND>(uintptr_t(std::stoull(readFile(L"hwnd.txt"))));
    DWORD pid = DWORD(std::stoul(readFile(L"pid.txt")));
    std::string out;
    auto line = [&](const std::string& S) { out += S + "\n"; };

    TComPtr<IAccessible> acc;
    // The system asks the window for its object with WM_GETOBJECT, so the serving process has to
    // be pumping messages at this point.
    HRESULT hr = AccessibleObjectFromWindow(wnd, DWORD(OBJID_CLIENT), TreeIID_IAccessible,
                                            reinterpret_cast<void**>(acc.Out()));
    char code[16];
    // A failure is reported with its code in eight hex digits, for example "object no 80004005".
    snprintf(code, sizeof(code), "%08lx", static_cast<unsigned long>(hr));
    line("object " + std::string(SUCCEEDED(hr) && acc ? "yes" : std::string("no ") + code));
    if (acc) {
        VARIANT self{};
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        BSTR name = nullptr;
        if (acc->get_accName(self, &name) == S_OK && name) {
            line("tree name " + Utf8(name));
            SysFreeString(name);
        }
        VARIANT focus{};
        // VT_I4 means that the focus is a simple element known by number. That number is then sent
        // back as the child id, which checks that get_accFocus and Resolve count alike.
        if (acc->get_accFocus(&focus) == S_OK && focus.vt == VT_I4) {
            VARIANT child{};
            child.vt = VT_I4;
            child.lVal = focus.lVal;
            BSTR text = nullptr, value = nullptr;
            acc->get_accName(child, &text);
            acc->get_accValue(child, &value);
            line("focus name " + Utf8(text ? text : L""));
            line("focus value " + Utf8(value ? value : L""));
            SysFreeString(text);
            SysFreeString(value);
            VARIANT role{}, state{};
            acc->get_accRole(child, &role);
            acc->get_accState(child, &state);
            line("focus role " + std::to_string(role.lVal));
            line("focus state " + std::to_string(state.lVal));
            long l = 0, t = 0, w = 0, h = 0;
            if (acc->accLocation(&l, &t, &w, &h, child) == S_OK)
                line("focus location " + std::to_string(l) + " " + std::to_string(t) + " " +
                     std::to_string(w) + " " + std::to_string(h));
            VARIANT bad{};
            bad.vt = VT_I4;
            // Far above the number of nodes the sample is expected to have, so Resolve should run
            // out of nodes and get_accName should answer E_INVALIDARG.
            bad.lVal = 9999;
            BSTR none = nullptr;
            line("unknown child " +
                 std::string(acc->get_accName(bad, &none) == E_INVALIDARG ? "refused" : "taken"));
        }
    }

    // The tree-view messages, with the records placed in the tree's process.
    HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    // Item handles travel by value in this message, so no remote buffer is needed.
    auto next = [&](WPARAM Code, LRESULT Item) { return SendMessageW(wnd, TVM_GETNEXTITEM, Code, Item); };
    auto itemText = [&](LRESULT Item) -> std::string {
        // Text must follow Item directly, since SendWithRemoteBuffer copies the text back to the
        // address right behind the record.
        struct {
            TVITEMW Item;
            wchar_t Text[64];
        } record{};
        record.Item.mask = TVIF_HANDLE | TVIF_TEXT | TVIF_STATE | TVIF_CHILDREN;
        record.Item.hItem = reinterpret_cast<HTREEITEM>(Item);
        record.Item.cchTextMax = 64;
        // The size passed is that of TVITEMW alone; the 64 characters, 128 bytes, are passed as
        // the text part.
        LRESULT r = SendWithRemoteBuffer(wnd, process, TVM_GETITEMW, 0, &record, sizeof(TVITEMW),
                                         offsetof(TVITEMW, pszText), sizeof(record.Text));
        if (r != 1)
            return "<refused>";
        // The low byte holds the single state flags, such as selected and expanded; the bits above
        // it carry overlay and state image numbers.
        return Utf8(record.Text) + " state " + std::to_string(record.Item.state & 0xFF) + " children " +
               std::to_string(record.Item.cChildren);
    };
    LRESULT root = next(TVGN_ROOT, 0);
    LRESULT caret = next(TVGN_CARET, 0);
    line("root " + itemText(root));
    line("caret " + itemText(caret));
    line("caret parent " + itemText(next(TVGN_PARENT, caret)));
    line("root child " + itemText(next(TVGN_CHILD, root)));
    line("root next " + itemText(next(TVGN_NEXT, root)));
    // Printed as a raw number because a top-level item has no parent, for which the answer is 0.
    line("root parent " + std::to_string(next(TVGN_PARENT, root)));
    line("last visible " + itemText(next(TVGN_LASTVISIBLE, 0)));
    struct {
        RECT Rect;
    } rect{};
    *reinterpret_cast<LRESULT*>(&rect.Rect) = caret;
    // This message takes the item handle in the first bytes of the RECT and overwrites them with
    // the rectangle, so the same memory is input before the call and output after it. WPARAM 0
    // asks for the whole line, not just the text.
    LRESULT shown = SendWithRemoteBuffer(wnd, process, TVM_GETITEMRECT, 0, &rect, sizeof(RECT));
    line("caret rect " + std::to_string(shown) + " " + std::to_string(rect.Rect.top) + " " +
         std::to_string(rect.Rect.bottom - rect.Rect.top));
    // Handles that name no node of the tree: refused, never followed.
    LRESULT forged = caret + 8;
    line("forged item " + itemText(forged));
    line("forged next " + std::to_string(next(TVGN_NEXT, forged)));
    *reinterpret_cast<LRESULT*>(&rect.Rect) = forged;
    // The forged handle had to be stored anew because the previous reply replaced the one in the
    // RECT.
    line("forged rect " +
         std::to_string(SendWithRemoteBuffer(wnd, process, TVM_GETITEMRECT, 0, &rect, sizeof(RECT))));
    CloseHandle(process);
    // All questions have been asked and the findings are in memory, so the server may close its
    // window before the file is written.
    SignalDone();
    return WriteFileBytes(Dir + L"\\a11y.txt", out.data(), out.size()) ? 0 : 1;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // The clipboard calls need OLE on this thread, and it also makes the thread a single-threaded
    // apartment, whose incoming COM calls arrive through the message loop.
    OleInitialize(nullptr);
    String mode = argc > 1 ? argv[1] : L"";
    // Remains the exit code when no mode matches or its directory is missing. Otherwise 0 is
    // success, 1 a failed file write, 2 an unavailable clipboard object and 3 a framework
    // exception.
    int result = 64;
    try {
        if (mode == L"export" && argc > 2)
            result = Export(argv[2]);
        else if (mode == L"copy" || mode == L"cut")
            result = Copy(mode == L"cut", argc > 2 ? argv[2] : L"");
        else if (mode == L"paste" && argc > 2)
            result = Paste(argv[2]);
        else if (mode == L"serve-a11y" && argc > 2)
            result = ServeAccessible(argv[2]);
        else if (mode == L"read-a11y" && argc > 2)
            result = ReadAccessible(argv[2]);
        else
            fprintf(stderr, "usage: treexchg export|paste|serve-a11y|read-a11y <dir> | copy|cut [gone]\n");
    } catch (const Exception& E) {
        fprintf(stderr, "error: %s\n", Utf8(E.Message).c_str());
        result = 3;
    }
    // Runs after the mode function has returned, so the COM pointers local to it have gone out of
    // scope before OLE shuts down.
    OleUninitialize();
    return result;
}
