// Drag and drop between two shown trees through the system's own drag loop, with the real mouse: a press
// on a node of one tree, moves past the drag threshold and over the other tree, and the release there.
// The input comes from a second thread while the drag loop runs modally on the test's thread.

#include <gtest/gtest.h>

#include <windows.h>

#include <mmsystem.h>

#include <atomic>
#include <thread>

#include "treeview/tests/ExchangeFixture.h"
#include "framework/tests/gui/GuiInput.h"

namespace {

using Outline = std::vector<std::string>;

void SendMouse(DWORD Flags)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = Flags;
    SendInput(1, &input, sizeof(INPUT));
}

// Moves the pointer in small steps, as a hand does.
void Glide(POINT From, POINT To, int Steps)
{
    for (int i = 1; i <= Steps; ++i) {
        SetCursorPos(From.x + (To.x - From.x) * i / Steps, From.y + (To.y - From.y) * i / Steps);
        SendMouse(MOUSEEVENTF_MOVE);
        Sleep(25);
    }
}

struct DragForm : ::testing::Test {
    TForm* Form = nullptr;
    TExchangeTree* A = nullptr;
    TExchangeTree* B = nullptr;
    PDataNode A1 = nullptr, B0 = nullptr;
    std::atomic<int> Drops{0};

    void SetUp() override
    {
        Form = new TForm(Application);
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(40, 40, 520, 220);
        for (TExchangeTree** t : {&A, &B}) {
            *t = new TExchangeTree(Form, false);
            (*t)->SetParent(Form);
            (*t)->SetBounds(*t == A ? 10 : 270, 10, 240, 200);
            (*t)->ClipboardFormats().Add(L"Tree View Data");
        }
        A->DragMode = dmAutomatic;
        A->Add(nullptr, L"alpha");
        A1 = A->Add(nullptr, L"beta");
        B0 = B->Add(nullptr, L"gamma");
        B->OnDragOver = [](TBaseDataTree*, TObject*, TShiftState, TDragState, TPoint, TVTDropMode, DWORD&,
                           bool& Accept) { Accept = true; };
        B->OnDragDrop = [this](TBaseDataTree* Sender, TObject*, IDataObject* Data,
                               const TFormatArray& Formats, TShiftState, TPoint, DWORD& Effect, TVTDropMode) {
            ++Drops;
            Sender->ProcessDrop(Data, Sender->DropTargetNode(), Effect, amAddChildLast);
        };
        Form->Show();
        SetForegroundWindow(Form->Handle());
        gui::PumpFor(50);
    }
    void TearDown() override { delete Form; }
    static POINT LabelPoint(TBaseDataTree* Tree, PDataNode Node)
    {
        TRect r = Tree->GetDisplayRect(Node, NoColumn, true);
        POINT p{r.left + 6, (r.top + r.bottom) / 2};
        ClientToScreen(Tree->Handle(), &p);
        return p;
    }
};

} // namespace

TEST_F(DragForm, DraggingANodeOntoAnotherTreeCopiesItThere)
{
    POINT from = LabelPoint(A, A1), to = LabelPoint(B, B0);
    gui::MoveTo(from);
    std::atomic<bool> done{false};
    std::atomic<unsigned> imageStates{0};
    RECT formRect{};
    GetWindowRect(Form->Handle(), &formRect);
    int w = formRect.right - formRect.left, h = formRect.bottom - formRect.top;
    // The screen during the drag, taken by the hand: the test's thread is inside the drag loop then.
    HDC screen = GetDC(nullptr);
    HDC shot = CreateCompatibleDC(screen);
    HBITMAP shotBits = CreateCompatibleBitmap(screen, w, h);
    HGDIOBJ oldBits = SelectObject(shot, shotBits);
    std::thread hand([&] {
        Sleep(100);
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        Sleep(150);
        Glide(from, POINT{from.x + 20, from.y}, 4);
        Glide(POINT{from.x + 20, from.y}, to, 12);
        // The drag runs once the test's thread has taken the press and the moves: on a loaded machine that
        // can be well after the hand arrived, so the hand waits for it (and for the target under it).
        const ULONGLONG limit = GetTickCount64() + guiwait::LimitMs;
        while (GetTickCount64() < limit &&
               !((A->DragImage()->States() & TVTDragImage::disInDrag) && B->DropTargetNode() == B0))
            Sleep(20);
        Glide(to, POINT{to.x + 2, to.y}, 2);
        imageStates = A->DragImage()->States();
        BitBlt(shot, 0, 0, w, h, screen, formRect.left, formRect.top, SRCCOPY);
        Sleep(200);
        SendMouse(MOUSEEVENTF_LEFTUP);
        done = true;
    });
    bool dropped = gui::PumpUntil([&] { return done && Drops > 0; }, 2 * guiwait::LimitMs);
    hand.join();
    gui::PumpFor(100);
    {
        TBitmap picture(w, h, pf32bit);
        BitBlt(picture.Canvas()->Handle(), 0, 0, w, h, shot, 0, 0, SRCCOPY);
        TPngImage png;
        png.Assign(&picture);
        ForceDirectories(L"screens");
        png.SaveToFile(L"screens\\TreeView_DragImage.png");
    }
    SelectObject(shot, oldBits);
    DeleteObject(shotBits);
    DeleteDC(shot);
    ReleaseDC(nullptr, screen);
    ASSERT_TRUE(dropped) << "the system's drag loop delivered the drop";
    // Where the system draws no drag image, the tree shows its own picture over the target.
    if (!(imageStates & TVTDragImage::disSystemSupport))
        EXPECT_EQ(imageStates, unsigned(TVTDragImage::disInDrag | TVTDragImage::disPrepared));
    EXPECT_EQ(A->DragImage()->States() & (TVTDragImage::disInDrag | TVTDragImage::disPrepared), 0u)
        << "the image ends with the drag";
    EXPECT_EQ(B->Outline(), (Outline{"0:gamma", "1:beta"}));
    EXPECT_EQ(A->Outline(), (Outline{"0:alpha", "0:beta"})) << "a copy between trees";
    EXPECT_FALSE(A->Dragging());
    EXPECT_EQ(B->DropTargetNode(), nullptr);
}

// A drag held in the bottom edge zone of the tree under it scrolls that tree down, but only once it has
// rested there for the tree's scroll delay: a drag that merely passes the edge leaves the view alone.
TEST_F(DragForm, ADragHeldAtTheBottomEdgeScrollsTheTreeAfterTheDelay)
{
    for (int i = 0; i < 60; ++i)
        B->Add(nullptr, L"row " + std::to_wstring(i));
    B->TreeOptions().SetAutoOptions(B->TreeOptions().AutoOptions() | toAutoScroll);
    B->AutoScrollDelay = 600;
    std::atomic<DWORD> arrived{0}, scrolled{0};
    B->OnScroll = [&](TBaseDataTree*, int, int DeltaY) {
        if (DeltaY && !scrolled)
            scrolled = timeGetTime();
    };
    POINT from = LabelPoint(A, A1), middle = LabelPoint(B, B0);
    middle.y += 80;
    POINT edge{middle.x, 0};
    {
        POINT bottom{0, B->ClientHeight() - 4};
        ClientToScreen(B->Handle(), &bottom);
        edge.y = bottom.y;
    }
    gui::MoveTo(from);
    std::atomic<bool> done{false};
    std::thread hand([&] {
        Sleep(100);
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        Sleep(150);
        Glide(from, POINT{from.x + 20, from.y}, 4);
        Glide(POINT{from.x + 20, from.y}, middle, 12);
        const ULONGLONG limit = GetTickCount64() + guiwait::LimitMs;
        while (GetTickCount64() < limit && !B->DropTargetNode())
            Sleep(20);
        arrived = timeGetTime();
        Glide(middle, edge, 2);
        // The hand rests at the edge until the tree has scrolled (or the limit runs out).
        while (GetTickCount64() < limit && !scrolled)
            Sleep(20);
        Glide(edge, middle, 2);
        SendMouse(MOUSEEVENTF_LEFTUP);
        done = true;
    });
    gui::PumpUntil([&] { return done.load(); }, 2 * guiwait::LimitMs);
    hand.join();
    gui::PumpFor(100);
    ASSERT_NE(scrolled.load(), 0u) << "the tree scrolled while the drag rested at its edge";
    EXPECT_LT(B->OffsetY(), 0);
    EXPECT_GE(int(scrolled - arrived), 600 - 20) << "not before the delay";
    EXPECT_FALSE(A->Dragging());
}
