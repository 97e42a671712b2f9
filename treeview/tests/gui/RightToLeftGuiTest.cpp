// A data tree in a mirrored form read from the screen beside its left-to-right twin: its header captions and
// row texts read as written, each at the mirrored place of the twin's. Screenshot:
// screens/TreeView_Mirrored.png.

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/tests/MirroredForm.h"
#include "framework/tests/gui/GuiInput.h"
#include "treeview/DataStringTree.h"
#include "treeview/DataTreeHeader.h"

namespace {

constexpr int ColumnWidth = 120;

// A borderless form holding a tree with two captioned columns and three rows, the tree's window
// inheriting the form's layout.
struct TTreeForm {
    std::unique_ptr<TForm> Form;
    TDataStringTree* Tree;
    TTreeForm(bool Mirrored, int Left) : Form(Mirrored ? new TMirroredForm(nullptr) : new TForm(nullptr))
    {
        Form->SetBorderStyle(bsNone);
        Form->SetBounds(Left, 80, 320, 160);
        Tree = new TDataStringTree(Form.get());
        Tree->SetParent(Form.get());
        Tree->SetBorderStyle(bsNone);
        Tree->SetBounds(10, 10, 300, 140);
        for (const wchar_t* caption : {L"Program", L"Port"}) {
            TDataTreeColumn* c = Tree->Header().Columns().Add();
            c->SetText(caption);
            c->SetWidth(ColumnWidth);
        }
        Tree->Header().SetOptions(Tree->Header().Options() | hoVisible);
        Tree->OnGetText = [](TBaseDataTree*, PDataNode N, TColumnIndex C, TVSTTextType, String& S) {
            S = C == 0 ? L"Rule " + std::to_wstring(N->Index) : L"Port " + std::to_wstring(1037 + N->Index);
        };
        Tree->SetRootNodeCount(3);
        Form->Show();
    }
    TRect OnScreen() const
    {
        RECT r{};
        GetWindowRect(Tree->Handle(), &r);
        return TRect(r);
    }
};

std::unique_ptr<TBitmap> Shot(const TRect& R)
{
    auto bmp = std::make_unique<TBitmap>(R.Width(), R.Height(), pf32bit);
    HDC screen = GetDC(nullptr);
    BitBlt(bmp->Canvas()->Handle(), 0, 0, R.Width(), R.Height(), screen, R.left, R.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    GdiFlush();
    return bmp;
}

int Luma(uint32_t C)
{
    return (30 * int((C >> 16) & 0xFF) + 59 * int((C >> 8) & 0xFF) + 11 * int(C & 0xFF)) / 100;
}

// The ink of area R of a screen shot, column by column from the left, cut to the columns that hold any,
// and the screen column where it starts. Ink is what stands far in brightness from the area's commonest
// colour.
struct TInk {
    std::vector<int> Profile;
    int First = -1;
    TInk(TBitmap& Shot, const TRect& Area, const TRect& R)
    {
        auto px = [&](int X, int Y) {
            return static_cast<const uint32_t*>(Shot.ScanLine(Y - Area.top))[X - Area.left] & 0xFFFFFF;
        };
        std::map<uint32_t, int> seen;
        for (int y = R.top; y < R.bottom; ++y)
            for (int x = R.left; x < R.right; ++x)
                ++seen[px(x, y)];
        const uint32_t back = std::max_element(seen.begin(), seen.end(), [](auto& A, auto& B) {
                                  return A.second < B.second;
                              })->first;
        std::vector<int> columns(size_t(R.Width()));
        for (int y = R.top; y < R.bottom; ++y)
            for (int x = R.left; x < R.right; ++x)
                columns[size_t(x - R.left)] += std::abs(Luma(px(x, y)) - Luma(back)) > 60;
        auto first = std::find_if(columns.begin(), columns.end(), [](int n) { return n > 0; });
        auto last = std::find_if(columns.rbegin(), columns.rend(), [](int n) { return n > 0; }).base();
        if (first < last) {
            Profile.assign(first, last);
            First = R.left + int(first - columns.begin());
        }
    }
    int Last() const { return First + int(Profile.size()) - 1; }
};

} // namespace

// Each caption and cell text of the mirrored tree shows the same ink as its twin's, not a mirror image of
// it, and stands where the mirror puts the twin's.
TEST(TreeRightToLeftGui, MirroredTreeWritesItsTextsAsWrittenAtTheMirroredPlaces)
{
    gui::MoveTo(POINT{5, 5}); // nothing hot
    TTreeForm plain(false, 40), mirrored(true, 420);
    const int header = plain.Tree->Header().Height();
    const int row = int(plain.Tree->DefaultNodeHeight());
    const int indent = int(plain.Tree->Indent()); // the root's tree lines stand left of it
    const TRect a = plain.OnScreen(), b = mirrored.OnScreen();
    ASSERT_EQ(a.Width(), b.Width());
    // Areas in the left-to-right tree's window coordinates, kept clear of the header's cell edges and of
    // the tree lines.
    const struct {
        const char* Name;
        TRect Area;
    } cases[] = {
        {"caption \"Program\"", TRect(3, 2, ColumnWidth - 3, header - 2)},
        {"caption \"Port\"", TRect(ColumnWidth + 3, 2, 2 * ColumnWidth - 3, header - 2)},
        {"cell \"Port 1037\"", TRect(ColumnWidth + 3, header, 2 * ColumnWidth - 3, header + row)},
        {"cell \"Rule 2\"", TRect(indent + 2, header + 2 * row, ColumnWidth - 3, header + 3 * row)},
    };
    const TRect shown(a.left, a.top, b.right, a.bottom);
    std::unique_ptr<TBitmap> shot;
    auto inkOf = [&](const TRect& Window, const TRect& Area, bool Mirror) {
        const TRect r = Mirror ? TRect(Window.right - Area.right, Window.top + Area.top,
                                       Window.right - Area.left, Window.top + Area.bottom)
                               : TRect(Window.left + Area.left, Window.top + Area.top,
                                       Window.left + Area.right, Window.top + Area.bottom);
        return TInk(*shot, shown, r);
    };
    const bool painted = guiwait::PumpUntil([&] {
        shot = Shot(shown);
        return std::all_of(std::begin(cases), std::end(cases), [&](const auto& C) {
            return !inkOf(a, C.Area, false).Profile.empty() && !inkOf(b, C.Area, true).Profile.empty();
        });
    });
    gui::SaveScreen(L"TreeView_Mirrored", shown);
    ASSERT_TRUE(painted) << "both trees show their texts";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const TInk twin = inkOf(a, c.Area, false), ink = inkOf(b, c.Area, true);
        std::vector<int> reversed(twin.Profile.rbegin(), twin.Profile.rend());
        EXPECT_EQ(ink.Profile, twin.Profile)
            << (ink.Profile == reversed && reversed != twin.Profile ? "the text shows as a mirror image"
                                                                    : "the text differs from its twin's");
        // The text's advance box is what the mirror turns: its ink stands within side bearings of the
        // mirrored place of the twin's ink.
        EXPECT_NEAR(ink.First - b.left, b.Width() - 1 - (twin.Last() - a.left), 3);
    }
}
