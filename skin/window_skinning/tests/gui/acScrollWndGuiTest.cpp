// The skinned scroll bars with the display's real mouse, read back from the screen: hover, press and a
// thumb dragged through a 10,000-row tree grid, and a skinned memo's frame beside it; a screenshot is kept
// under screens/ for a person to look at.

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <memory>

#include "framework/Files.h"
#include "framework/Forms.h"
#include "framework/Imaging.h"
#include "framework/StdCtrls.h"
#include "framework/tests/gui/GuiWait.h"
#include "skin/engine/sCommonData.h"
#include "skin/engine/sSkinManager.h"
#include "skin/window_skinning/acComboWnd.h"
#include "skin/window_skinning/acDataTreeWnd.h"
#include "skin/window_skinning/tests/ScrollTestSkin.h"
#include "treeview/DataStringTree.h"

namespace {

using guiwait::PumpUntil;
using guiwait::ScreenPixel;

void SendMouse(DWORD Flags)
{
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = Flags;
    SendInput(1, &in, sizeof(in));
}

// Waits until the screen shows the colour at P (painting reaches the screen through the display server).
bool ScreenShows(POINT P, TColor Color)
{
    return PumpUntil([&] { return ScreenPixel(P) == Rgb(Color); });
}

// Waits until window W has drawn the colour at P into its own device context: what the program drew,
// whether or not the display shows it yet.
bool Drew(HWND W, POINT P, TColor Color)
{
    return PumpUntil([&] { return guiwait::DrawnPixel(W, P) == Rgb(Color); });
}

// Waits until the screen shows the colour at P, drawing W's frame again now and then: Wine can leave the
// picture of a frame on the screen that was there before the last non-client paint (after a thumb drop, say)
// until the frame is drawn once more.
bool ScreenShowsAfterRedraw(HWND W, POINT P, TColor Color)
{
    ULONGLONG next = 0;
    return PumpUntil([&] {
        if (GetTickCount64() >= next) {
            RedrawWindow(W, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
            next = GetTickCount64() + 1000;
        }
        return ScreenPixel(P) == Rgb(Color);
    });
}

// Puts the mouse at P until the screen shows the colour there: a bar's hover starts with the move the system
// reports over it, and a move made before the window reached the display is reported to nobody.
bool HoverShows(POINT P, TColor Color)
{
    return guiwait::MoveUntil(P, [&] { return ScreenPixel(P) == Rgb(Color); });
}

// The same, read from what window W drew at P.
bool HoverDrew(HWND W, POINT P, TColor Color)
{
    return guiwait::MoveUntil(P, [&] { return guiwait::DrawnPixel(W, P) == Rgb(Color); });
}

struct TSkinnedWindow {
    TScrollTestSkin Skin;
    TForm* Form = new TForm(Application);
    TDataStringTree* Tree = new TDataStringTree(Form);
    TMemo* Memo = new TMemo(Form);
    std::unique_ptr<TsCommonData> TreeData, MemoData;
    TacDataTreeViewWnd* TreeSkin = nullptr;
    TacEditWnd* MemoSkin = nullptr;

    TSkinnedWindow()
    {
        // The previous gui test may have left the pointer on the spot of the bar, which would show it hot.
        SetCursorPos(5, 5);
        InitAdapters();
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(40, 40, 560, 300);
        Tree->SetParent(Form);
        Tree->SetBounds(10, 10, 300, 280);
        Tree->OnGetText = [](TBaseDataTree*, PDataNode N, TColumnIndex, TVSTTextType, String& S) {
            S = L"Rule " + std::to_wstring(N->Index);
        };
        Tree->SetRootNodeCount(10000);
        Memo->SetParent(Form);
        Memo->ScrollBars = ssVertical;
        Memo->SetBounds(330, 10, 220, 140);
        for (int i = 0; i < 40; ++i)
            Memo->Lines()->Add(L"connection " + std::to_wstring(i));
        Form->Show();
        SetForegroundWindow(Form->Handle());
        TreeData = std::make_unique<TsCommonData>(Tree, false);
        MemoData = std::make_unique<TsCommonData>(Memo, false);
        TreeSkin = new TacDataTreeViewWnd(Tree->Handle(), TreeData.get(), Skin.M.get(), L"EDIT");
        MemoSkin = new TacEditWnd(Memo->Handle(), MemoData.get(), Skin.M.get(), L"EDIT");
        MemoSkin->SetSkinParams();
        RedrawWindow(Form->Handle(), nullptr, nullptr,
                     RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        guiwait::PumpPending();
    }
    ~TSkinnedWindow()
    {
        delete TreeSkin;
        delete MemoSkin;
        delete Form;
    }
    // A point of the tree's vertical bar: Along pixels from the bar's top, in screen coordinates.
    POINT OnBar(int Along) const
    {
        const TRect r = TreeSkin->BarRect(TreeSkin->sBarVert);
        return POINT{(r.left + r.right) / 2, r.top + Along};
    }
    void MoveTo(POINT P)
    {
        SetCursorPos(P.x, P.y);
        guiwait::PumpPending();
    }
};

} // namespace

TEST(ScrollBarsGui, HoverPressAndThumbDragWithTheRealMouse)
{
    TSkinnedWindow w;
    TacScrollWnd* a = w.TreeSkin;
    const POINT upArrow = w.OnBar(5);
    const int A = ScrollMetric(a->sBarVert, false, false);
    EXPECT_TRUE(ScreenShows(upArrow, ArrowColors[0])) << "the skinned bar is on the screen";

    // Hover: the arrow under the pointer turns hot, the thumb too when the pointer moves onto it.
    EXPECT_TRUE(HoverShows(upArrow, ArrowColors[1]));
    const POINT thumb = w.OnBar(A + 4);
    EXPECT_TRUE(HoverShows(thumb, ThumbColors[1]));
    EXPECT_TRUE(ScreenShows(upArrow, ArrowColors[0]));

    // Press on the lower arrow: pressed look and one line down at once.
    const TRect bar = a->BarRect(a->sBarVert);
    const POINT downArrow{upArrow.x, bar.bottom - 5};
    w.MoveTo(downArrow);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    EXPECT_TRUE(ScreenShows(downArrow, ArrowColors[2]));
    EXPECT_TRUE(PumpUntil([&] { return w.Tree->OffsetY() < 0; }));
    SendMouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(ScreenShows(downArrow, ArrowColors[1])) << "released under the pointer: hot again";

    // Thumb drag through the 10,000 rows: the tree follows every step, the dragged thumb is pressed.
    ReloadScrollBars(a, true);
    const TacThumbGeometry g =
        ThumbGeometry(a->sBarVert->ScrollInfo, bar.Height(), A, a->sBarVert->nMinThumbSize);
    POINT grip{upArrow.x, bar.top + A + g.Offset + g.Size / 2};
    w.MoveTo(grip);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(PumpUntil([&] { return a->fThumbTracking; }));
    int previous = w.Tree->OffsetY(), moves = 0;
    for (int y = grip.y + 4; y < bar.bottom - A; y += 4) {
        w.MoveTo(POINT{grip.x, y});
        // A step past the thumb's end moves nothing: each step waits a while, not the full limit.
        PumpUntil([&] { return w.Tree->OffsetY() != previous; }, 3000);
        EXPECT_LE(w.Tree->OffsetY(), previous);
        if (w.Tree->OffsetY() < previous)
            ++moves;
        previous = w.Tree->OffsetY();
    }
    EXPECT_GT(moves, 20) << "the tree scrolls continuously while the thumb is dragged";
    const POINT held{grip.x, bar.bottom - A - 4};
    EXPECT_TRUE(ScreenShows(POINT{held.x, held.y - 2}, ThumbColors[2])) << "the dragged thumb is pressed";
    SendMouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(PumpUntil([&] { return !a->fThumbTracking; }));
    const PDataNode top = w.Tree->TopNode();
    ASSERT_NE(top, nullptr);
    EXPECT_GT(top->Index, 9900u);
    // Once the tree has settled its own bar after the drop, the skinned one is what it draws, released and
    // cold with the pointer away; and what the screen shows once the frame is drawn again.
    w.MoveTo(POINT{5, 5});
    const HWND tree = w.Tree->Handle();
    const POINT dropped{grip.x, bar.bottom - A - 4};
    // On a miss, the colour drawn says which state stuck (hot or pressed) or whether nothing was drawn.
    EXPECT_TRUE(Drew(tree, downArrow, ArrowColors[0]))
        << "drawn: the lower arrow cold; drawn " << std::hex << guiwait::DrawnPixel(tree, downArrow)
        << ", hot " << Rgb(ArrowColors[1]) << ", pressed " << Rgb(ArrowColors[2]);
    EXPECT_TRUE(Drew(tree, dropped, ThumbColors[0]))
        << "drawn: the dropped thumb released; drawn " << std::hex << guiwait::DrawnPixel(tree, dropped)
        << ", hot " << Rgb(ThumbColors[1]) << ", pressed " << Rgb(ThumbColors[2]) << ", tracking "
        << a->fThumbTracking;
    EXPECT_TRUE(ScreenShowsAfterRedraw(tree, downArrow, ArrowColors[0])) << "shown: the lower arrow cold";
    EXPECT_TRUE(ScreenShowsAfterRedraw(tree, dropped, ThumbColors[0])) << "shown: the dropped thumb released";

    // The memo beside it: skin colour and the skin's frame on the screen.
    RECT mr;
    GetWindowRect(w.Memo->Handle(), &mr);
    w.MoveTo(POINT{5, 5});
    EXPECT_TRUE(ScreenShows(POINT{mr.left, mr.top + 60}, EditFrameColors[0]));
    EXPECT_TRUE(ScreenShows(POINT{mr.left + 1, mr.top + 60}, EditFrameColors[0]));
    EXPECT_TRUE(ScreenShows(POINT{mr.left + 150, mr.bottom - 10}, EditColor));

    // Kept for a person to look at.
    guiwait::PumpPending();
    TRect area(40, 40, 600, 340);
    auto shot = std::make_unique<TBitmap>(area.Width(), area.Height(), pf32bit);
    HDC screen = GetDC(nullptr);
    BitBlt(shot->Canvas()->Handle(), 0, 0, area.Width(), area.Height(), screen, area.left, area.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    TPngImage png;
    png.Assign(shot.get());
    ForceDirectories(L"screens");
    png.SaveToFile(L"screens\\skinned_scroll_bars.png");
}

TEST(ScrollBarsGui, TreeSettingItsBarsAgainKeepsTheSkinnedLook)
{
    // The system draws a bar again whenever it is set with a repaint, even to what it holds, and no message
    // tells the skin: the tree must not set a bar that did not change.
    TSkinnedWindow w;
    const HWND tree = w.Tree->Handle();
    const POINT upArrow = w.OnBar(5);
    ASSERT_TRUE(Drew(tree, upArrow, ArrowColors[0]));
    w.Tree->UpdateScrollBars(true);
    guiwait::PumpPending();
    EXPECT_TRUE(Drew(tree, upArrow, ArrowColors[0]))
        << "drawn " << std::hex << guiwait::DrawnPixel(tree, upArrow);
    // A real change still reaches the bar: the skin sees it and draws its own bar for it.
    w.Tree->SetOffsetY(-4000);
    EXPECT_TRUE(PumpUntil([&] { return w.TreeSkin->sBarVert->ScrollInfo.nPos == 4000; }));
    EXPECT_TRUE(Drew(tree, upArrow, ArrowColors[0]));
}

TEST(ScrollBarsGui, HoverMovingStraightOntoAnotherBarLeavesTheFirstCold)
{
    // The pointer goes from the tree's bar straight onto the memo's: the hover moves with it, and the tree's
    // bar, whose own timer would have drawn it cold, is drawn cold too.
    TSkinnedWindow w;
    const HWND tree = w.Tree->Handle(), memo = w.Memo->Handle();
    const POINT upArrow = w.OnBar(5);
    const TRect memoBar = w.MemoSkin->BarRect(w.MemoSkin->sBarVert);
    const POINT memoArrow{(memoBar.left + memoBar.right) / 2, memoBar.top + 5};
    ASSERT_TRUE(HoverDrew(tree, upArrow, ArrowColors[1]));
    EXPECT_TRUE(HoverDrew(memo, memoArrow, ArrowColors[1]));
    EXPECT_TRUE(Drew(tree, upArrow, ArrowColors[0]))
        << "drawn " << std::hex << guiwait::DrawnPixel(tree, upArrow);
}

TEST(ScrollBarsGui, TheSystemsOwnRedrawOnLeavingTheFrameIsCoveredAgain)
{
    // The system draws its bars again when the mouse leaves a frame whose bars it saw the mouse over; the
    // leave comes when it comes, before or after the bar's own hover ended.
    TSkinnedWindow w;
    const HWND tree = w.Tree->Handle();
    const POINT upArrow = w.OnBar(5);
    ASSERT_TRUE(HoverDrew(tree, upArrow, ArrowColors[1]));
    w.MoveTo(POINT{5, 5});
    ASSERT_TRUE(Drew(tree, upArrow, ArrowColors[0]));
    SendMessageW(tree, WM_NCMOUSELEAVE, 0, 0);
    EXPECT_TRUE(Drew(tree, upArrow, ArrowColors[0]))
        << "drawn " << std::hex << guiwait::DrawnPixel(tree, upArrow);
}

TEST(ScrollBarsGui, TheSystemsOwnDrawingOnAMoveOverTheBarIsCoveredAgain)
{
    // The system draws its own bar on a mouse move over it, also when the part under the pointer did not
    // change (the hover timer may have seen the new position first and drawn ours already).
    TSkinnedWindow w;
    const HWND tree = w.Tree->Handle();
    const POINT upArrow = w.OnBar(5);
    ASSERT_TRUE(HoverDrew(tree, upArrow, ArrowColors[1]));
    for (int i = 0; i < 2; ++i) {
        SendMessageW(tree, WM_NCMOUSEMOVE, HTVSCROLL, MAKELPARAM(upArrow.x, upArrow.y));
        EXPECT_TRUE(Drew(tree, upArrow, ArrowColors[1]))
            << "move " << i << ": drawn " << std::hex << guiwait::DrawnPixel(tree, upArrow);
    }
}

TEST(ScrollBarsGui, DraggingAMemosVerticalThumbKeepsItsHorizontalBarSkinned)
{
    // The memo sets both its bars as it scrolls under the held thumb, and the system draws them in its own
    // look: the other bar must show the skin's all through the drag, not only after the release.
    TSkinnedWindow w;
    delete w.MemoSkin;
    w.MemoSkin = nullptr;
    w.Memo->ScrollBars = ssBoth;
    w.Memo->WordWrap = false;
    w.Memo->RecreateWnd();
    for (int i = 0; i < 40; ++i)
        w.Memo->Lines()->Add(String(60, L'w') + std::to_wstring(i));
    w.MemoSkin = new TacEditWnd(w.Memo->Handle(), w.MemoData.get(), w.Skin.M.get(), L"EDIT");
    RedrawWindow(w.Memo->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_FRAME | RDW_UPDATENOW);
    TacScrollWnd* a = w.MemoSkin;
    const HWND memo = w.Memo->Handle();
    ReloadScrollBars(a, true);
    ASSERT_TRUE(a->sBarHorz->fScrollVisible && a->sBarVert->fScrollVisible);
    const TRect h = a->BarRect(a->sBarHorz), v = a->BarRect(a->sBarVert);
    const POINT leftArrow{h.left + 4, (h.top + h.bottom) / 2};
    ASSERT_TRUE(Drew(memo, leftArrow, ArrowColors[0]));

    const int A = ScrollMetric(a->sBarVert, false, false);
    const TacThumbGeometry g = ThumbGeometry(a->sBarVert->ScrollInfo, v.Height(), A, a->sBarVert->nMinThumbSize);
    const POINT grip{(v.left + v.right) / 2, v.top + A + g.Offset + g.Size / 2};
    w.MoveTo(grip);
    SendMouse(MOUSEEVENTF_LEFTDOWN);
    ASSERT_TRUE(PumpUntil([&] { return a->fThumbTracking; }));
    const int firstLine = int(SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0));
    w.MoveTo(POINT{grip.x, grip.y + 30});
    EXPECT_TRUE(PumpUntil([&] { return SendMessageW(memo, EM_GETFIRSTVISIBLELINE, 0, 0) > firstLine; }));
    EXPECT_TRUE(a->fThumbTracking) << "still held";
    EXPECT_TRUE(Drew(memo, leftArrow, ArrowColors[0]))
        << "the horizontal bar while the vertical thumb is held: drawn " << std::hex
        << guiwait::DrawnPixel(memo, leftArrow);
    SendMouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(PumpUntil([&] { return !a->fThumbTracking; }));
}

TEST(ScrollBarsGui, DroppedDownComboListShowsTheSkinnedFrameAndBars)
{
    TScrollTestSkin skin;
    InitAdapters();
    TForm* form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(40, 40, 300, 300);
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(10, 10, 200, 24);
    for (int i = 0; i < 30; ++i)
        combo->Items()->Add(L"rule " + std::to_wstring(i));
    form->Show();
    SetForegroundWindow(form->Handle());
    // Shown, the form gives the focus to its first control, the combo box; the list is checked in the look
    // of a combo box without the focus.
    ::SetFocus(form->Handle());
    TsCommonData data(combo, false);
    auto* a = new TacComboBoxWnd(combo->Handle(), &data, skin.M.get(), L"EDIT");
    a->SetSkinParams();
    RECT cr;
    GetWindowRect(combo->Handle(), &cr);
    SetCursorPos(5, 5);
    combo->SetDroppedDown(true);
    ASSERT_TRUE(PumpUntil([&] { return a->ListSW != nullptr && IsWindowVisible(a->FListHandle); }));
    RECT lr;
    GetWindowRect(a->FListHandle, &lr);
    const int y = (lr.top + lr.bottom) / 2;
    EXPECT_TRUE(ScreenShows(POINT{lr.left, y}, 0)) << "the list's outer frame pixel";
    EXPECT_TRUE(ScreenShows(POINT{lr.left + 1, y}, EditColor)) << "the list's inner frame pixel";
    EXPECT_TRUE(ScreenShows(POINT{lr.left + 40, lr.bottom - 4}, EditColor)) << "the list's background";
    const TRect bar = a->ListSW->BarRect(a->ListSW->sBarVert);
    EXPECT_TRUE(ScreenShows(POINT{(bar.left + bar.right) / 2, bar.top + 4}, ArrowColors[0]));
    EXPECT_TRUE(ScreenShows(POINT{(bar.left + bar.right) / 2, bar.bottom - 4}, ArrowColors[0]));

    TRect area(lr.left - 20, cr.top - 10, lr.right + 20, lr.bottom + 10);
    auto shot = std::make_unique<TBitmap>(area.Width(), area.Height(), pf32bit);
    HDC screen = GetDC(nullptr);
    BitBlt(shot->Canvas()->Handle(), 0, 0, area.Width(), area.Height(), screen, area.left, area.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    TPngImage png;
    png.Assign(shot.get());
    ForceDirectories(L"screens");
    png.SaveToFile(L"screens\\skinned_combo_list.png");

    combo->SetDroppedDown(false);
    delete a;
    delete form;
}

TEST(ScrollBarsGui, TreeMemoAndComboInTheProgramsOwnSkin)
{
    // The program's skin as the build composes it (tools/skingen.py), found from the build folder.
    wchar_t full[MAX_PATH] = {};
    GetFullPathNameW(L"firewall_ui\\fwskin1", MAX_PATH, full, nullptr);
    if (GetFileAttributesW((String(full) + L"\\folder\\Options.dat").c_str()) == INVALID_FILE_ATTRIBUTES)
        GTEST_SKIP() << "the program's skin is not built beside this test";
    InitAdapters();
    TsSkinManager manager(nullptr);
    manager.SetActive(false);
    manager.SetSkinDirectory(full);
    manager.SetSkinName(L"folder");
    manager.SetActive(true);
    ASSERT_GE(manager.ConstData.IndexScrollBar2V, 0);

    TForm* form = new TForm(Application);
    form->SetBorderStyle(bsNone);
    form->SetBounds(40, 40, 560, 300);
    auto* tree = new TDataStringTree(form);
    tree->SetParent(form);
    tree->SetBounds(10, 10, 300, 280);
    tree->OnGetText = [](TBaseDataTree*, PDataNode N, TColumnIndex, TVSTTextType, String& S) {
        S = L"Rule " + std::to_wstring(N->Index);
    };
    tree->SetRootNodeCount(10000);
    auto* memo = new TMemo(form);
    memo->SetParent(form);
    memo->ScrollBars = ssVertical;
    memo->SetBounds(330, 10, 220, 140);
    for (int i = 0; i < 40; ++i)
        memo->Lines()->Add(L"connection " + std::to_wstring(i));
    auto* combo = new TComboBox(form);
    combo->SetParent(form);
    combo->SetStyle(csDropDownList);
    combo->SetBounds(330, 170, 220, 24);
    for (int i = 0; i < 30; ++i)
        combo->Items()->Add(L"rule " + std::to_wstring(i));
    form->Show();
    // Shown, the form gives the focus to its first control, the tree; the tracks are checked in the look of
    // controls without the focus.
    ::SetFocus(form->Handle());
    SetCursorPos(5, 5);
    TsCommonData treeData(tree, false), memoData(memo, false), comboData(combo, false);
    auto* t = new TacDataTreeViewWnd(tree->Handle(), &treeData, &manager, L"EDIT");
    auto* m = new TacEditWnd(memo->Handle(), &memoData, &manager, L"EDIT");
    auto* c = new TacComboBoxWnd(combo->Handle(), &comboData, &manager, L"COMBOBOX");
    m->SetSkinParams();
    c->SetSkinParams();
    RedrawWindow(form->Handle(), nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    combo->SetDroppedDown(true);
    ASSERT_TRUE(PumpUntil([&] { return c->ListSW != nullptr && IsWindowVisible(c->FListHandle); }));

    const TRect bar = t->BarRect(t->sBarVert);
    const TColor track = manager.gd[size_t(manager.ConstData.IndexScrollBar2V)].Color;
    EXPECT_TRUE(ScreenShows(POINT{(bar.left + bar.right) / 2, (bar.top + bar.bottom) / 2}, track))
        << "the tree's track in the skin's colour";
    const TRect lbar = c->ListSW->BarRect(c->ListSW->sBarVert);
    EXPECT_TRUE(ScreenShows(POINT{(lbar.left + lbar.right) / 2, lbar.bottom - 30}, track))
        << "the dropped-down list's track in the skin's colour";

    guiwait::PumpPending();
    TRect area(40, 40, 600, 440);
    auto shot = std::make_unique<TBitmap>(area.Width(), area.Height(), pf32bit);
    HDC screen = GetDC(nullptr);
    BitBlt(shot->Canvas()->Handle(), 0, 0, area.Width(), area.Height(), screen, area.left, area.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    TPngImage png;
    png.Assign(shot.get());
    ForceDirectories(L"screens");
    png.SaveToFile(L"screens\\skinned_controls_program_skin.png");

    combo->SetDroppedDown(false);
    delete c;
    delete m;
    delete t;
    delete form;
}
