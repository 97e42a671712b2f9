// The tree in use with real input: the system's mouse and keyboard (SendInput) on a tree in a shown form
// that has the focus, read back from the tree's state and from the screen; a screenshot is kept under
// screens/ for a person to look at.
#include <gtest/gtest.h>

#include <windows.h>

#include <ole2.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

#include "framework/Files.h"
#include "framework/Forms.h"
#include "framework/Imaging.h"
#include "framework/tests/gui/GuiInput.h"
#include "framework/tests/gui/GuiWait.h"
#include "treeview/DataStringTree.h"
#include "treeview/DataTreeHeader.h"

namespace {

using guiwait::PumpUntil;

void Pump()
{
    guiwait::PumpPending();
}

void SendMouse(DWORD Flags, DWORD Data = 0)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = Flags;
    in.mi.mouseData = Data;
    SendInput(1, &in, sizeof(in));
}

void SendKey(WORD Vk, bool Up)
{
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = Vk;
    in.ki.dwFlags = Up ? KEYEVENTF_KEYUP : 0;
    SendInput(1, &in, sizeof(in));
}

void TypeText(const wchar_t* Text)
{
    for (const wchar_t* p = Text; *p; ++p) {
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_KEYBOARD;
        in[0].ki.wScan = in[1].ki.wScan = *p;
        in[0].ki.dwFlags = KEYEVENTF_UNICODE;
        in[1].ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        SendInput(2, in, sizeof(INPUT));
        Pump();
    }
}

struct TGuiTree {
    TForm* Form = new TForm(Application);
    TDataStringTree* Tree = new TDataStringTree(Form);
    std::vector<String> Texts;
    TGuiTree()
    {
        for (int i = 0; i < 60; ++i)
            Texts.push_back(L"Rule " + std::to_wstring(i));
        Texts[20] = L"Привет";
        Texts[21] = L"Пример";
        Texts[22] = L"Straße";
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(40, 40, 320, 260);
        Tree->SetParent(Form);
        Tree->SetBounds(0, 0, 320, 260);
        Tree->OnGetText = [this](TBaseDataTree*, PDataNode N, TColumnIndex, TVSTTextType, String& S) {
            S = Texts[N->Index];
        };
        Tree->SetRootNodeCount(uint32_t(Texts.size()));
        Tree->SetIncrementalSearch(TBaseDataTree::isAll);
        Tree->TreeOptions().SetSelectionOptions(toMultiSelect);
        Form->Show();
        SetForegroundWindow(Form->Handle());
        Tree->SetFocus();
        Pump();
    }
    ~TGuiTree() { delete Form; }
    PDataNode Row(uint32_t I)
    {
        PDataNode n = Tree->GetFirst();
        while (I--)
            n = Tree->GetNextVisible(n);
        return n;
    }
    // The screen point of a client point of the tree.
    POINT Screen(int X, int Y)
    {
        POINT p{X, Y};
        ClientToScreen(Tree->Handle(), &p);
        return p;
    }
    void MoveTo(int X, int Y)
    {
        POINT p = Screen(X, Y);
        SetCursorPos(p.x, p.y);
        Pump();
    }
    void Click(int X, int Y)
    {
        MoveTo(X, Y);
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        SendMouse(MOUSEEVENTF_LEFTUP);
        Pump();
    }
    void Key(WORD Vk)
    {
        SendKey(Vk, false);
        SendKey(Vk, true);
        Pump();
    }
    int RowHeight() { return int(Tree->DefaultNodeHeight()); }
};

} // namespace

TEST(TreeGuiInput, RealClicksKeysAndTypedLettersMoveFocusAndSelection)
{
    TGuiTree t;
    ASSERT_EQ(GetFocus(), t.Tree->Handle());
    int h = t.RowHeight();
    t.Click(40, 3 * h + h / 2); // on the caption, right of the indentation
    ASSERT_TRUE(PumpUntil([&] { return t.Tree->FocusedNode() == t.Row(3); }));
    EXPECT_EQ(t.Tree->GetSortedSelection(false), std::vector<PDataNode>{t.Row(3)});
    t.Key(VK_DOWN);
    EXPECT_TRUE(PumpUntil([&] { return t.Tree->FocusedNode() == t.Row(4); }));

    // Letters typed on any layout arrive as UTF-16 units and match as they are.
    TypeText(L"При");
    EXPECT_TRUE(PumpUntil([&] { return t.Tree->FocusedNode() == t.Row(20); }));
    EXPECT_TRUE(t.Tree->GetNodeSelected(t.Row(20)));
    TypeText(L"м");
    EXPECT_TRUE(PumpUntil([&] { return t.Tree->FocusedNode() == t.Row(21); }));

    // The focused row is painted in the selection colour on the screen.
    RECT r = t.Tree->GetDisplayRect(t.Row(21), NoColumn, true);
    ASSERT_GT(r.bottom, 0);
    POINT inRow = t.Screen(r.left + 2, (r.top + r.bottom) / 2);
    RedrawWindow(t.Tree->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    HDC screen = GetDC(nullptr);
    COLORREF seen = GetPixel(screen, inRow.x, inRow.y);
    ReleaseDC(nullptr, screen);
    EXPECT_NE(seen, ColorToColorRef(t.Tree->Color())) << "the selected row is not painted plain";

    // Kept for a person to look at.
    TRect area(40, 40, 360, 300);
    auto shot = std::make_unique<TBitmap>(area.Width(), area.Height(), pf32bit);
    screen = GetDC(nullptr);
    BitBlt(shot->Canvas()->Handle(), 0, 0, area.Width(), area.Height(), screen, area.left, area.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    TPngImage png;
    png.Assign(shot.get());
    ForceDirectories(L"screens");
    png.SaveToFile(L"screens\\treeview_in_use.png");
}

TEST(TreeGuiInput, RubberBandAndWheelFollowTheRealMouse)
{
    TGuiTree t;
    int h = t.RowHeight();
    // Pressed right of every caption: a rubber band, held by the capture while the mouse moves.
    t.MoveTo(280, 2 * h + 4);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    Pump();
    t.MoveTo(200, 3 * h);
    t.MoveTo(10, 5 * h + 4);
    EXPECT_TRUE(PumpUntil([&] { return t.Tree->SelectedCount() == 4; }));
    t.MoveTo(10, 3 * h + 4);
    EXPECT_TRUE(PumpUntil([&] { return t.Tree->SelectedCount() == 2; })) << "rows the band left are released";
    SendMouse(MOUSEEVENTF_LEFTUP);
    Pump();
    EXPECT_EQ(t.Tree->GetSortedSelection(false), (std::vector<PDataNode>{t.Row(2), t.Row(3)}));

    UINT lines = 3;
    SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    t.MoveTo(100, 100);
    SendMouse(MOUSEEVENTF_WHEEL, DWORD(-WHEEL_DELTA));
    EXPECT_TRUE(PumpUntil([&] { return t.Tree->OffsetY() == -int(lines) * h; }));
}

// A rubber band held at the left edge of a right-to-left tree scrolls towards the content's left end.
TEST(TreeGuiInput, RubberBandAtTheLeftEdgeOfARightToLeftTreeScrollsLeft)
{
    struct TRestore {
        bool MiddleEast = SysLocale.MiddleEast;
        ~TRestore() { SysLocale.MiddleEast = MiddleEast; }
    } restore;
    SysLocale.MiddleEast = true;
    TGuiTree t;
    for (int i = 0; i < 2; ++i)
        t.Tree->Header().Columns().Add()->SetWidth(400);
    t.Tree->TreeOptions().SetAutoOptions(t.Tree->TreeOptions().AutoOptions() | toAutoScroll);
    t.Tree->SetBiDiMode(bdRightToLeft);
    Pump();
    int start = t.Tree->EffectiveOffsetX();
    ASSERT_GT(start, 0) << "a right-to-left view starts at the content's right end";
    int h = t.RowHeight();
    t.MoveTo(100, 2 * h + 4);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    Pump();
    t.MoveTo(90, 3 * h);
    t.MoveTo(3, 3 * h);
    EXPECT_TRUE(PumpUntil([&] { return t.Tree->EffectiveOffsetX() < start; }));
    SendMouse(MOUSEEVENTF_LEFTUP);
    Pump();
}

// 70,000 rows of 65,535 pixels, more than 32 bits count: the real thumb, dragged past the end of its bar,
// shows the last row, and dragged back past the top, the first.
TEST(TreeGuiInput, ThumbDraggedToTheEndOfATallTreeShowsItsLastRow)
{
    TForm* form = new TForm(Application);
    struct TFree {
        TForm* Form;
        ~TFree() { delete Form; }
    } free{form};
    TDataStringTree* tree = new TDataStringTree(form);
    form->SetBorderStyle(bsNone);
    form->SetBounds(40, 40, 140, 240);
    tree->SetParent(form);
    tree->SetBounds(0, 0, 140, 240);
    tree->SetDefaultNodeHeight(65535);
    tree->SetRootNodeCount(70000);
    form->Show();
    SetForegroundWindow(form->Handle());
    Pump();
    HWND wnd = tree->Handle();
    int64_t lowest = tree->ClientHeight() - 70000LL * 65535;

    // The bar tracks its thumb in a loop of its own until the button is released: the mouse is driven
    // from a second thread, each step once the bar has taken the one before, while this one pumps.
    DWORD uiThread = GetCurrentThreadId();
    auto drag = [&](bool Down) {
        SCROLLBARINFO bar{sizeof(bar)};
        GetScrollBarInfo(wnd, OBJID_VSCROLL, &bar);
        int x = (bar.rcScrollBar.left + bar.rcScrollBar.right) / 2;
        int from = bar.rcScrollBar.top + (bar.xyThumbTop + bar.xyThumbBottom) / 2;
        // Past the end, but near enough to the bar that the system does not send the thumb back.
        int to = Down ? bar.rcScrollBar.bottom + 8 : bar.rcScrollBar.top - 8;
        SCROLLINFO info{sizeof(info), SIF_ALL};
        GetScrollInfo(wnd, SB_VERT, &info);
        int end = Down ? info.nMax - int(info.nPage) + 1 : 0;
        std::atomic<bool> done{false};
        std::thread mouse([&] {
            auto waitFor = [](const std::function<bool()>& Condition) {
                const ULONGLONG limit = GetTickCount64() + guiwait::LimitMs;
                while (!Condition() && GetTickCount64() < limit)
                    Sleep(5);
            };
            SetCursorPos(x, from);
            SendMouse(MOUSEEVENTF_LEFTDOWN);
            waitFor([&] {
                GUITHREADINFO gui{sizeof(gui)};
                return GetGUIThreadInfo(uiThread, &gui) && gui.hwndCapture == wnd;
            });
            for (int step = 1; step <= 4; ++step) {
                SetCursorPos(x, from + (to - from) * step / 4);
                SendMouse(MOUSEEVENTF_MOVE);
            }
            // A move can be lost on a loaded machine: the last one is made again, a pixel aside along the
            // bar every other time, until the thumb follows it.
            ULONGLONG next = GetTickCount64() + 250;
            int moves = 0;
            waitFor([&] {
                SCROLLINFO track{sizeof(track), SIF_TRACKPOS};
                if (GetScrollInfo(wnd, SB_VERT, &track) && track.nTrackPos == end)
                    return true;
                if (GetTickCount64() >= next) {
                    SetCursorPos(x + (++moves & 1), to);
                    SendMouse(MOUSEEVENTF_MOVE);
                    next = GetTickCount64() + 250;
                }
                return false;
            });
            SendMouse(MOUSEEVENTF_LEFTUP);
            done = true;
        });
        bool finished =
            PumpUntil([&] { return done.load() && !tree->HasState(tsThumbTracking); }, 3 * guiwait::LimitMs);
        mouse.join();
        return finished;
    };
    ASSERT_TRUE(drag(true));
    EXPECT_EQ(tree->OffsetY(), lowest);
    THitInfo hit;
    tree->GetHitTestInfoAt(5, tree->ClientHeight() - 1, true, hit);
    EXPECT_EQ(hit.HitNode, tree->GetLastVisible());

    ASSERT_TRUE(drag(false));
    EXPECT_EQ(tree->OffsetY(), 0);
    tree->GetHitTestInfoAt(5, 1, true, hit);
    EXPECT_EQ(hit.HitNode, tree->GetFirst());
}

namespace {

// A control that embeds an OLE object: the object's own window, which the framework does not know, takes
// the focus inside it. Without the OLE window interface it is a plain host of a foreign window.
class TForeignHost : public TWinControl {
public:
    using TWinControl::TWinControl;
    HWND Inner = nullptr;
    void CreateInner()
    {
        Inner = CreateWindowExW(0, L"EDIT", L"embedded", WS_CHILD | WS_VISIBLE | WS_BORDER, 0, 0, Width(),
                                Height(), Handle(), nullptr, GetModuleHandleW(nullptr), nullptr);
    }
};

class TOleHost : public TForeignHost, public IOleWindow {
public:
    using TForeignHost::TForeignHost;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID Iid, void** Object) override
    {
        if (Iid == IID_IUnknown || Iid == IID_IOleWindow) {
            *Object = static_cast<IOleWindow*>(this);
            return S_OK;
        }
        *Object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetWindow(HWND* Wnd) override
    {
        *Wnd = Inner;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
};

} // namespace

// A click into an embedded OLE control takes the focus from the tree: the tree stops being its form's
// active control, so the form does not pull the focus back to it later. A foreign window in a control
// without that interface leaves the tree active.
TEST(TreeGuiInput, AClickIntoAnEmbeddedOleControlTakesTheTreeOffItsFormsActiveControl)
{
    for (bool ole : {true, false}) {
        TGuiTree t;
        t.Tree->SetBounds(0, 0, 320, 200);
        TForeignHost* host = ole ? new TOleHost(t.Form) : new TForeignHost(t.Form);
        host->SetParent(t.Form);
        host->SetBounds(0, 210, 320, 40);
        host->CreateInner();
        ASSERT_NE(host->Inner, nullptr);
        t.Tree->SetFocus();
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == t.Tree->Handle(); }));
        ASSERT_EQ(t.Form->ActiveControl(), t.Tree);
        POINT p{20, 20};
        ClientToScreen(host->Inner, &p);
        SetCursorPos(p.x, p.y);
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        SendMouse(MOUSEEVENTF_LEFTUP);
        ASSERT_TRUE(PumpUntil([&] { return GetFocus() == host->Inner; })) << (ole ? "ole" : "plain");
        Pump();
        if (ole)
            EXPECT_EQ(t.Form->ActiveControl(), nullptr);
        else
            EXPECT_EQ(t.Form->ActiveControl(), t.Tree);
    }
}

// A user moves from the rows up to a column's header and clicks it twice, holding the button a while each
// time: both clicks reach the tree. Leaving the rows for the header tells the tree that the mouse left its
// client area, which must not make the header forget the column under the mouse.
TEST(TreeGuiInput, HeaderClicksAfterComingUpFromTheRowsAreEachTaken)
{
    TGuiTree g;
    TVTHeader& h = g.Tree->Header();
    h.SetHeight(24);
    for (int i = 0; i < 2; ++i)
        h.Columns().Add()->SetWidth(140);
    h.SetOptions(hoVisible | hoHotTrack | hoShowSortGlyphs);
    int clicks = 0;
    g.Tree->OnHeaderClick = [&](TVTHeader*, TColumnIndex Column, TMouseButton Button, TShiftState, int, int) {
        if (Column == 1 && Button == mbLeft)
            ++clicks;
    };
    Pump();
    RECT window;
    GetWindowRect(g.Tree->Handle(), &window);
    const POINT header{window.left + 140 + 70, window.top + 12};
    const POINT row = g.Screen(210, g.RowHeight() * 2 + 4);

    SetCursorPos(row.x, row.y);
    gui::PumpFor(150);
    SetCursorPos(header.x, header.y);
    gui::PumpFor(150);
    for (int want = 1; want <= 2; ++want) {
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        // Held across several of the header's hover checks.
        gui::PumpFor(300);
        SendMouse(MOUSEEVENTF_LEFTUP);
        EXPECT_TRUE(PumpUntil([&] { return clicks == want; }, 5000)) << "click " << want << " was lost";
        gui::PumpFor(700);
    }
}

// A program frees a node's children when the user collapses it and keeps its button, so the next expansion
// asks for them anew. The user collapses by the real Left key and by a real click on the button, and expands
// by the real Right key in between: no error, the children go and come back.
TEST(TreeGuiInput, CollapsingByKeyOrButtonLetsOnCollapsedFreeTheChildren)
{
    TGuiTree t;
    String reported;
    TExceptionEvent oldHandler = Application->OnException;
    Application->OnException = [&](TObject*, const Exception& E) { reported = E.Message; };
    PDataNode top = t.Row(0);
    int asked = 0;
    t.Tree->OnInitChildren = [&](TBaseDataTree*, PDataNode, uint32_t& Count) {
        ++asked;
        Count = 3;
    };
    t.Tree->OnCollapsed = [](TBaseDataTree* T, PDataNode N) {
        T->DeleteChildren(N);
        T->SetNodeHasChildren(N, true);
    };
    t.Tree->SetNodeHasChildren(top, true);
    t.Tree->SetNodeExpanded(top, true);
    ASSERT_EQ(top->ChildCount, 3u);
    int h = t.RowHeight();
    t.Tree->SetFocusedNode(top);
    ASSERT_EQ(GetFocus(), t.Tree->Handle());
    auto collapsedAndFreed = [&] {
        return !t.Tree->GetNodeExpanded(top) && top->ChildCount == 0 && t.Tree->GetNodeHasChildren(top);
    };

    t.Key(VK_LEFT);
    EXPECT_TRUE(PumpUntil(collapsedAndFreed));
    EXPECT_EQ(reported, String());

    t.Key(VK_RIGHT);
    EXPECT_TRUE(PumpUntil([&] { return t.Tree->GetNodeExpanded(top) && top->ChildCount == 3; }));
    EXPECT_EQ(asked, 2);

    // The button: the first point from the left of the row that hits it.
    int x = 0;
    for (; x < 60; ++x) {
        THitInfo hit;
        t.Tree->GetHitTestInfoAt(x, h / 2, true, hit);
        if (hit.HitNode == top && hit.Has(hiOnItemButton))
            break;
    }
    ASSERT_LT(x, 60) << "no expand button on the first row";
    t.Click(x + 2, h / 2);
    EXPECT_TRUE(PumpUntil(collapsedAndFreed));
    EXPECT_EQ(reported, String());
    EXPECT_EQ(t.Tree->VisibleCount(), 60u);
    Application->OnException = oldHandler;
}
