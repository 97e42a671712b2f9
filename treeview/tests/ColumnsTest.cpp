// Tests of the header's columns: positions, edges, limits, spring widths and the column stream.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <vector>

#include "treeview/BaseDataTree.h"
#include "treeview/DataTreeHeader.h"

namespace {

struct TColumnsFixture {
    TBaseDataTree Tree{nullptr};
    TDataTreeColumns& Columns = Tree.Header().Columns();
    explicit TColumnsFixture(std::initializer_list<int> Widths)
    {
        for (int w : Widths)
            Columns.Add()->SetWidth(w);
    }
};

} // namespace

TEST(Columns, TreeWithoutColumns)
{
    TColumnsFixture f({});
    EXPECT_EQ(f.Columns.ColumnFromPosition(5, 5), InvalidColumn);
    EXPECT_EQ(f.Columns.TotalWidth(), 0);
    EXPECT_EQ(f.Columns.GetScrollWidth(), int(f.Tree.Indent()));
    EXPECT_EQ(f.Tree.Header().MainColumn(), NoColumn);
}

TEST(Columns, MovingAColumnRebuildsPositionsAndEdges)
{
    TColumnsFixture f({30, 40, 50});
    f.Columns[2].SetPosition(0);
    EXPECT_EQ(f.Columns.PositionToIndex(), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(f.Columns[2].Left(), 0);
    EXPECT_EQ(f.Columns[0].Left(), 50);
    EXPECT_EQ(f.Columns[1].Left(), 80);
    // A point on a right edge belongs to the next column.
    EXPECT_EQ(f.Columns.ColumnFromPosition(49, 0), 2);
    EXPECT_EQ(f.Columns.ColumnFromPosition(50, 0), 0);
    EXPECT_EQ(f.Columns.ColumnFromPosition(-1, 0), InvalidColumn);
    EXPECT_EQ(f.Columns.ColumnFromPosition(500, 0), InvalidColumn);
}

TEST(Columns, HiddenColumnKeepsItsPlaceAndIsSkipped)
{
    TColumnsFixture f({30, 40, 50});
    f.Columns[1].SetOptions(f.Columns[1].Options() & ~coVisible);
    EXPECT_EQ(f.Columns[1].Left(), 30);
    EXPECT_EQ(f.Columns[2].Left(), 30);
    EXPECT_EQ(f.Columns.GetNextVisibleColumn(0), 2);
    EXPECT_EQ(f.Columns.TotalWidth(), 80);
}

TEST(Columns, WidthIsLimitedAndDeletionShiftsIndexes)
{
    TColumnsFixture f({30, 40, 50});
    f.Columns[0].SetWidth(3);
    EXPECT_EQ(f.Columns[0].Width(), 10);
    f.Tree.Header().SetSortColumn(2);
    f.Tree.Header().SetMainColumn(0);
    f.Columns.Delete(0);
    EXPECT_EQ(f.Tree.Header().SortColumn(), 1);
    EXPECT_EQ(f.Tree.Header().MainColumn(), 0);
    f.Tree.Header().SetSortColumn(7);
    EXPECT_EQ(f.Tree.Header().SortColumn(), 1);
    f.Tree.Header().SetSortColumn(-5);
    EXPECT_EQ(f.Tree.Header().SortColumn(), -1);
}

TEST(Columns, ResizeHandsTheBonusPixelOnInTurn)
{
    TColumnsFixture f({50, 50, 50});
    EXPECT_EQ(f.Tree.Header().ResizeColumns(10, 0, 2, 0), 10);
    EXPECT_EQ(f.Columns[0].Width(), 54);
    EXPECT_EQ(f.Columns[1].Width(), 53);
    f.Tree.Header().ResizeColumns(10, 0, 2, 0);
    EXPECT_EQ(f.Columns[1].Width(), 57);
    f.Columns[2].SetMaxWidth(60);
    EXPECT_LT(f.Tree.Header().ResizeColumns(100000, 0, 2, 0), 100000);
}

TEST(Columns, DisplayNameFallsBackForCharactersAboveLatin1)
{
    TColumnsFixture f({30, 40, 50});
    f.Columns[2].SetText(L"\x0421\x0435\x0442\x044C");
    f.Columns[1].SetText(L"Path");
    EXPECT_EQ(f.Columns[2].GetDisplayName(), L"Column 2");
    EXPECT_EQ(f.Columns[1].GetDisplayName(), L"Path");
}

TEST(Columns, HeaderStreamRoundTrip)
{
    TColumnsFixture a({30, 40, 50});
    a.Columns[0].SetText(L"Application");
    a.Columns[1].SetCaptionAlignment(taCenter);
    a.Columns[2].SetPosition(0);
    a.Tree.Header().SetSortColumn(1);
    TMemoryStream s;
    a.Tree.Header().SaveToStream(s);
    TColumnsFixture b({});
    s.SetPosition(0);
    b.Tree.Header().LoadFromStream(s);
    EXPECT_TRUE(a.Columns.Equals(b.Columns));
    EXPECT_EQ(b.Columns[1].CaptionAlignment(), taCenter);
    EXPECT_EQ(b.Tree.Header().SortColumn(), 1);
    EXPECT_EQ(s.GetPosition(), s.GetSize());
}

// The position map after the column records must name each column once: a repeated index used to put two
// columns at one place.
TEST(Columns, StreamWhosePositionMapRepeatsAColumnIsRejected)
{
    TColumnsFixture a({30, 40, 50});
    TMemoryStream s;
    a.Columns.SaveToStream(s);
    // The map's three entries stand just before the closing default width.
    int32_t repeated[3] = {0, 1, 1};
    std::memcpy(s.Memory() + s.GetSize() - 16, repeated, sizeof(repeated));
    TColumnsFixture b({});
    s.SetPosition(0);
    EXPECT_THROW(b.Columns.LoadFromStream(s, 6), EReadError);
    // The intact map still loads.
    int32_t moved[3] = {2, 0, 1};
    std::memcpy(s.Memory() + s.GetSize() - 16, moved, sizeof(moved));
    s.SetPosition(0);
    b.Columns.LoadFromStream(s, 6);
    EXPECT_EQ(b.Columns.PositionToIndex(), (std::vector<int>{2, 0, 1}));
}

TEST(Columns, OldOptionsByteIsWidened)
{
    TColumnsFixture a({30});
    TMemoryStream s;
    a.Columns[0].SaveToStream(s);
    int32_t old = 0x7F;
    std::memcpy(s.Memory() + 8 + 36, &old, 4); // two empty strings, then nine fields before Options
    TColumnsFixture b({30});
    s.SetPosition(0);
    b.Columns[0].LoadFromStream(s, 1);
    EXPECT_EQ(b.Columns[0].Options(), coAllowClick | coDraggable | coEnabled | coParentBidiMode |
                                          coResizable | coShowDropMark | coVisible);
}

// A header stream from outside is brought into range before use: limits that contradict each other or
// that no header could paint, and a valid stream loaded afterwards gets its own height back.
TEST(Columns, HostileHeaderStreamIsClampedAndLeavesNothingBehind)
{
    TColumnsFixture a({30, 40});
    a.Tree.Header().SetHeight(38);
    a.Tree.Header().SetDefaultHeight(38);
    TMemoryStream valid;
    a.Tree.Header().SaveToStream(valid);
    // The stream ends with MaxHeight, MinHeight, DefaultHeight and the four percentages; the first column
    // record starts after the version, the count and the two empty texts with Width, MinWidth, MaxWidth.
    const int64_t tail = valid.GetSize() - 28;
    const struct {
        const char* Name;
        int64_t Offset;
        int32_t Value;
    } edits[] = {
        {"MaxHeight", tail, -16767216},         {"MinHeight", tail + 4, 8388607},
        {"DefaultHeight", tail + 8, INT32_MIN}, {"MaxHeightPercent", tail + 12, 250},
        {"MinHeightPercent", tail + 20, -1},    {"column Width", 20, INT32_MAX},
        {"column MinWidth", 24, INT32_MAX},     {"column MaxWidth", 28, INT32_MAX},
    };
    TMemoryStream hostile;
    valid.SetPosition(0);
    hostile.CopyFrom(valid, valid.GetSize());
    for (const auto& e : edits)
        std::memcpy(hostile.Memory() + e.Offset, &e.Value, 4);
    TColumnsFixture b({});
    TVTHeader& h = b.Tree.Header();
    hostile.SetPosition(0);
    h.LoadFromStream(hostile);
    EXPECT_GE(h.MinHeight(), 0);
    EXPECT_LE(h.MinHeight(), h.MaxHeight());
    EXPECT_LE(h.MaxHeight(), 10000);
    EXPECT_GE(h.DefaultHeight(), h.MinHeight());
    EXPECT_LE(h.DefaultHeight(), h.MaxHeight());
    EXPECT_GE(h.Height(), h.MinHeight());
    EXPECT_LE(h.Height(), h.MaxHeight());
    EXPECT_LE(h.MaxHeightPercent, 100);
    EXPECT_LE(h.MinHeightPercent, 100);
    EXPECT_LE(b.Columns[0].MaxWidth(), 32767);
    EXPECT_LE(b.Columns[0].MinWidth(), b.Columns[0].MaxWidth());
    EXPECT_LE(b.Columns[0].Width(), b.Columns[0].MaxWidth());

    valid.SetPosition(0);
    h.LoadFromStream(valid);
    EXPECT_EQ(h.Height(), 38);
    EXPECT_EQ(h.MinHeight(), 10);
    EXPECT_EQ(h.MaxHeight(), 10000);
    EXPECT_EQ(h.DefaultHeight(), 38);
}

// A header stream that breaks off leaves no column index of the header naming a column that is not there.
TEST(Columns, FailedHeaderLoadLeavesNoIndexPastTheColumns)
{
    TMemoryStream valid;
    {
        TColumnsFixture saved({30, 40});
        saved.Tree.Header().SaveToStream(valid);
    }
    const int64_t countOffset = 8; // after the version mark and the version
    const struct {
        const char* Damage;
        int64_t Length; // the stream is cut here
        int32_t Count;  // written as the column count unless 0
    } cases[] = {
        {"column count beyond the stream", valid.GetSize(), 5000},
        {"negative column count", valid.GetSize(), -3},
        {"cut inside the first column", 30, 0},
        {"cut after the columns", valid.GetSize() - 8, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Damage);
        TColumnsFixture f({30, 40, 50});
        TVTHeader& h = f.Tree.Header();
        h.SetMainColumn(2);
        h.SetSortColumn(2);
        h.SetAutoSizeIndex(2);
        TMemoryStream damaged;
        valid.SetPosition(0);
        damaged.CopyFrom(valid, c.Length);
        if (c.Count)
            std::memcpy(damaged.Memory() + countOffset, &c.Count, 4);
        damaged.SetPosition(0);
        EXPECT_ANY_THROW(h.LoadFromStream(damaged));
        int count = f.Columns.Count();
        EXPECT_LT(h.SortColumn(), count);
        EXPECT_LT(h.MainColumn(), count);
        EXPECT_LT(h.AutoSizeIndex(), count);
        if (!count) {
            EXPECT_EQ(h.SortColumn(), NoColumn);
            EXPECT_EQ(h.MainColumn(), NoColumn);
        }
    }
}

// Before the tree has a window the auto-size column fills the control's own width, not a made-up one.
TEST(Columns, AutoSizeColumnFillsTheControlsWidthBeforeItHasAWindow)
{
    TColumnsFixture f({100, 150});
    f.Tree.SetBounds(0, 0, 500, 200);
    f.Tree.Header().SetAutoSizeIndex(1);
    f.Tree.Header().SetOptions(f.Tree.Header().Options() | hoAutoResize);
    f.Columns.AdjustAutoSizeColumn(true);
    EXPECT_FALSE(f.Tree.HandleAllocated());
    EXPECT_EQ(f.Columns[1].Width(), 400);
}

// A tree with a window refits its auto-size column whenever its own width changes.
TEST(Columns, AutoSizeColumnFollowsTheTreesWidth)
{
    TWinControl host(nullptr);
    host.ControlStyle |= csAcceptsControls;
    host.SetBounds(-3000, -3000, 700, 400);
    auto* tree = new TBaseDataTree(nullptr); // the host frees it
    tree->SetParent(&host);
    tree->SetBorderStyle(bsNone);
    tree->SetBounds(0, 0, 400, 200);
    host.HandleNeeded();
    TDataTreeColumns& columns = tree->Header().Columns();
    columns.Add()->SetWidth(100);
    columns.Add()->SetWidth(150);
    tree->Header().SetAutoSizeIndex(1);
    tree->Header().SetOptions(tree->Header().Options() | hoVisible | hoAutoResize);
    ASSERT_EQ(columns[1].Width(), tree->ClientWidth() - 100);
    tree->SetBounds(0, 0, 600, 200);
    EXPECT_EQ(columns[1].Width(), tree->ClientWidth() - 100);
    tree->SetBounds(0, 0, 300, 200);
    EXPECT_EQ(columns[1].Width(), tree->ClientWidth() - 100);
}

// Columns that follow the tree take its reading order and colour, now and when they change; a column given
// its own stops following.
TEST(Columns, ParentBiDiModeAndColourFollowTheTree)
{
    TBaseDataTree tree(nullptr);
    tree.SetBiDiMode(bdRightToLeft);
    tree.SetColor(clYellow);
    TDataTreeColumns& columns = tree.Header().Columns();
    TDataTreeColumn* follower = columns.Add();
    TDataTreeColumn* own = columns.Add();
    EXPECT_EQ(follower->BiDiMode(), bdRightToLeft);
    EXPECT_EQ(ColumnColorToColor(follower->Color()), clYellow);
    own->SetBiDiMode(bdLeftToRight);
    own->SetColor(0x00112233);
    tree.SetBiDiMode(bdRightToLeftReadingOnly);
    tree.SetColor(clBtnFace);
    EXPECT_EQ(follower->BiDiMode(), bdRightToLeftReadingOnly);
    EXPECT_EQ(ColumnColorToColor(follower->Color()), clBtnFace);
    EXPECT_EQ(own->BiDiMode(), bdLeftToRight);
    EXPECT_EQ(own->Color(), 0x00112233u);
    own->SetOptions(own->Options() | coParentBidiMode | coParentColor);
    EXPECT_EQ(own->BiDiMode(), bdRightToLeftReadingOnly);
    EXPECT_EQ(ColumnColorToColor(own->Color()), clBtnFace);

    // With automatic ordering a new reading order puts the columns back in the order it reads.
    own->SetPosition(0);
    ASSERT_EQ(follower->Position(), 1u);
    tree.TreeOptions().SetAutoOptions(tree.TreeOptions().AutoOptions() | toAutoBidiColumnOrdering);
    tree.SetBiDiMode(bdLeftToRight);
    EXPECT_EQ(follower->Position(), 0u);
    EXPECT_EQ(own->Position(), 1u);
}

// A column's new width: wrapped rows are measured again, the column's area and its header cell are
// repainted, and the application hears of it.
TEST(Columns, ResizingAColumnRemeasuresWrappedRowsAndRepaintsItsArea)
{
    TWinControl host(nullptr);
    host.ControlStyle |= csAcceptsControls;
    host.SetBounds(-3000, -3000, 600, 400);
    auto* tree = new TBaseDataTree(nullptr); // the host frees it
    tree->SetParent(&host);
    tree->SetBounds(0, 0, 400, 200);
    host.HandleNeeded();
    TDataTreeColumns& columns = tree->Header().Columns();
    columns.Add()->SetWidth(100);
    columns.Add()->SetWidth(120);
    tree->Header().SetOptions(tree->Header().Options() | hoVisible);
    PDataNode wrapped = tree->AddChild(nullptr), single = tree->AddChild(nullptr);
    wrapped->States |= vsInitialized | vsMultiline | vsHeightMeasured;
    single->States |= vsInitialized | vsHeightMeasured;
    std::vector<TColumnIndex> resized;
    tree->OnColumnResize = [&](TVTHeader*, TColumnIndex C) { resized.push_back(C); };
    ValidateRect(tree->Handle(), nullptr);
    columns[1].SetWidth(60);
    EXPECT_EQ(resized, std::vector<TColumnIndex>{1});
    EXPECT_FALSE(wrapped->States & vsHeightMeasured) << "a wrapped row is measured again";
    EXPECT_TRUE(single->States & vsHeightMeasured);
    RECT update{};
    ASSERT_TRUE(GetUpdateRect(tree->Handle(), &update, FALSE));
    EXPECT_LE(update.left, 100) << "from the column's left edge";
    EXPECT_EQ(update.right, tree->ClientWidth());
}
