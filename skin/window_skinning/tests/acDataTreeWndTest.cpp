// Tests of the virtual tree adapter on the program's string tree: a skinned thumb dragged through 10,000
// rows scrolls the tree with every step, the tree's header and colour properties are read by name, and the
// offered header handlers paint columns from the skin.

#include <gtest/gtest.h>

#include <memory>

#include "framework/Forms.h"
#include "skin/engine/sCommonData.h"
#include "skin/window_skinning/acDataTreeWnd.h"
#include "skin/window_skinning/tests/ScrollTestSkin.h"
#include "treeview/DataStringTree.h"

namespace {

class DataTreeAdapter : public ::testing::Test {
protected:
    void SetUp() override
    {
        InitAdapters();
        Form.SetBorderStyle(bsNone);
        Form.SetBounds(-3000, -3000, 400, 300);
        Tree = new TDataStringTree(&Form);
        Tree->SetParent(&Form);
        Tree->SetBounds(0, 0, 300, 200);
        Tree->OnGetText = [](TBaseDataTree*, PDataNode N, TColumnIndex, TVSTTextType, String& S) {
            S = L"row " + std::to_wstring(N->Index);
        };
        Tree->SetRootNodeCount(10000);
        Form.Show();
        Data = std::make_unique<TsCommonData>(Tree, false);
    }
    void TearDown() override { delete Adapter; }
    void Skin() { Adapter = new TacDataTreeViewWnd(Tree->Handle(), Data.get(), Skin_.M.get(), L"EDIT"); }
    LPARAM ClientParam(POINT Screen) const
    {
        ScreenToClient(Tree->Handle(), &Screen);
        return MAKELPARAM(Screen.x, Screen.y);
    }

    TScrollTestSkin Skin_;
    TForm Form{nullptr};
    TDataStringTree* Tree = nullptr;
    std::unique_ptr<TsCommonData> Data;
    TacDataTreeViewWnd* Adapter = nullptr;
};

TEST_F(DataTreeAdapter, ThumbDragScrollsATenThousandRowTreeContinuously)
{
    Skin();
    TacScrollBar* bar = Adapter->sBarVert;
    ASSERT_TRUE(bar->fScrollVisible);
    ReloadScrollBars(Adapter, false);
    const TRect r = Adapter->BarRect(bar);
    const int A = ScrollMetric(bar, false, false);
    const TacThumbGeometry g = ThumbGeometry(bar->ScrollInfo, r.Height(), A, bar->nMinThumbSize);
    const int x = (r.left + r.right) / 2;
    int y = r.top + A + g.Offset + g.Size / 2;
    SendMessageW(Tree->Handle(), WM_NCLBUTTONDOWN, HTVSCROLL, MAKELPARAM(x, y));
    ASSERT_TRUE(Adapter->fThumbTracking);

    // Down the track a few pixels at a time: every step that moves the position moves the tree with it.
    int previous = Tree->OffsetY(), moves = 0;
    for (y += 3; y < r.bottom + 20; y += 3) {
        SendMessageW(Tree->Handle(), WM_MOUSEMOVE, MK_LBUTTON, ClientParam(POINT{x, y}));
        const int pos = GetScrollPos(Tree->Handle(), SB_VERT);
        EXPECT_EQ(Tree->OffsetY(), -pos) << "at y " << y;
        EXPECT_LE(Tree->OffsetY(), previous) << "at y " << y;
        if (Tree->OffsetY() < previous)
            ++moves;
        previous = Tree->OffsetY();
    }
    EXPECT_GT(moves, 25) << "the tree follows the thumb step by step";
    SendMessageW(Tree->Handle(), WM_LBUTTONUP, 0, ClientParam(POINT{x, y}));
    EXPECT_FALSE(Adapter->fThumbTracking);
    // Dropped at the end: the last rows are shown.
    const PDataNode top = Tree->TopNode();
    ASSERT_NE(top, nullptr);
    EXPECT_GE(top->Index, 10000u - 200 / Tree->DefaultNodeHeight() - 1);
}

TEST_F(DataTreeAdapter, ReadsTheTreesPropertiesByNameAndPaintsHeaderColumnsFromTheSkin)
{
    Tree->Header().SetOptions(Tree->Header().Options() | hoOwnerDraw);
    Skin();
    EXPECT_TRUE(Adapter->OwnerDraw);
    EXPECT_EQ(Adapter->CompressedTextColor, 0) << "the tree has no such colours";
    EXPECT_EQ(Adapter->FileTextColor, 0);

    struct TInfo {
        TCanvas* TargetCanvas = nullptr;
        TObject* Column = nullptr;
        TRect PaintRectangle, TextRectangle;
        bool IsHoverIndex = false, IsDownIndex = false, ShowSortGlyph = false;
        TPoint SortGlyphPos;
    } info;
    uint8_t elements = 0;
    Adapter->HeaderDrawQueryElements(nullptr, info, elements);
    EXPECT_EQ(elements, 0x1B) << "everything but the header glyph";

    auto target = Bitmap32(120, 20, 0xFF000000u);
    TDataTreeColumn* column = Tree->Header().Columns().Add();
    info.TargetCanvas = target->Canvas();
    info.Column = column;
    info.PaintRectangle = TRect(10, 0, 110, 20);
    info.TextRectangle = TRect(14, 2, 100, 18);
    auto paint = [&](bool Hover, bool Down) {
        info.IsHoverIndex = Hover;
        info.IsDownIndex = Down;
        Adapter->AdvancedHeaderDraw(nullptr, info, uint8_t(hpeBackgroundBit));
        GdiFlush();
        return Px(*target, 60, 10) | 0xFF000000u;
    };
    EXPECT_EQ(paint(false, false), PixelOf(HeaderColors[0]));
    EXPECT_EQ(paint(true, false), PixelOf(HeaderColors[1]));
    EXPECT_EQ(paint(true, true), PixelOf(HeaderColors[2]));
    EXPECT_EQ(Px(*target, 5, 10), 0xFF000000u) << "nothing outside the column";
    // A skin without a column-header section paints columns as buttons.
    Skin_.M->gd[size_t(Skin_.M->GetSkinIndex(L"COLHEADER"))].ClassName = L"UNUSED";
    EXPECT_EQ(paint(false, false), PixelOf(ButtonColor));
    // The area right of the last column takes the tree's section colour.
    info.Column = nullptr;
    Adapter->AdvancedHeaderDraw(nullptr, info, uint8_t(hpeBackgroundBit));
    GdiFlush();
    EXPECT_EQ(Px(*target, 60, 10) | 0xFF000000u, PixelOf(EditColor));
}

} // namespace

namespace {
// Reaches the frame painting the adapter does after the tree's own non-client painting.
struct TExposedTreeAdapter : TacDataTreeViewWnd {
    using TacDataTreeViewWnd::TacDataTreeViewWnd;
    using TacEditWnd::PaintBorderFromCache;
};
} // namespace

// The skin's frame goes on the tree's border only: the header, which the tree keeps in its non-client area
// between border and rows, stays as the tree painted it.
TEST_F(DataTreeAdapter, FrameCoversTheBorderButLeavesTheHeaderToTheTree)
{
    Tree->Header().SetHeight(30);
    Tree->Header().SetOptions(Tree->Header().Options() | hoVisible);
    SetWindowPos(Tree->Handle(), nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    auto* exposed = new TExposedTreeAdapter(Tree->Handle(), Data.get(), Skin_.M.get(), L"EDIT");
    Adapter = exposed;
    SendMessageW(Tree->Handle(), WM_NCPAINT, 1, 0);
    ASSERT_FALSE(Data->FCacheBmp == nullptr || Data->FCacheBmp->Empty());
    RECT wr, cr;
    GetWindowRect(Tree->Handle(), &wr);
    GetClientRect(Tree->Handle(), &cr);
    POINT origin{0, 0};
    ClientToScreen(Tree->Handle(), &origin);
    const int clientTop = origin.y - wr.top;
    ASSERT_GE(clientTop, 30) << "the header lies in the non-client area";

    const uint32_t untouched = 0xFF123456u;
    auto target = Bitmap32(wr.right - wr.left, wr.bottom - wr.top, untouched);
    exposed->PaintBorderFromCache(target->Canvas()->Handle());
    GdiFlush();
    const int mid = (wr.right - wr.left) / 2;
    EXPECT_NE(Px(*target, mid, 0) | 0xFF000000u, untouched) << "the top border takes the skin's frame";
    EXPECT_EQ(Px(*target, mid, clientTop - 10) | 0xFF000000u, untouched) << "the header keeps the tree's picture";
    EXPECT_EQ(Px(*target, mid, clientTop / 2) | 0xFF000000u, untouched);
}
