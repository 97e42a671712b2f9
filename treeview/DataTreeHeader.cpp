// The tree grid's header (TVTHeader) and its columns (TDataTreeColumns, TDataTreeColumn), and the published
// properties of the tree's header and columns that other units reach by name.

#include "treeview/DataTreeHeader.h"

#include <windows.h>

#include <commctrl.h>
#include <uxtheme.h>

#include <algorithm>
#include <cmath>

#include "framework/Menus.h"
#include "framework/TypInfo.h"
#include "treeview/BaseDataTree.h"
#include "treeview/TreePaintTypes.h"

namespace {

// Four raw bytes in the machine's own byte order, with no type or name beside them. Reader and
// writer stay in step purely by calling in the same order.
void WriteInt(TStream& S, int32_t V)
{
    S.WriteBuffer(&V, 4);
}
// Takes the four bytes as they stand. Numbers from a header stream that must lie in a range go
// through ReadClamped instead, and counts are checked by their readers.
int32_t ReadInt(TStream& S)
{
    int32_t V;
    S.ReadBuffer(&V, 4);
    return V;
}
// The length goes first, counted in UTF-16 units and not in bytes, then two bytes per unit without
// a terminator. An empty text is just the four length bytes, which ReadText takes back as an empty
// string.
void WriteText(TStream& S, const String& T)
{
    WriteInt(S, int32_t(T.size()));
    if (!T.empty())
        S.WriteBuffer(T.data(), int32_t(T.size() * 2));
}
// A header stream comes from a file or another program: every number it holds is brought into the range
// the header can lay out and paint before anything uses it. Heights stay within the header's default
// maximum; widths, margins and spacings within the 16-bit coordinates of window messages, and so few
// columns that their summed widths still fit an int.
constexpr int StreamHeightLimit = 10000;
constexpr int StreamExtentLimit = 32767;
// 32767 columns of 32767 pixels add up to 1,073,676,289, about half of what a 32-bit int can hold.
constexpr int StreamColumnLimit = 32767;
constexpr int StreamPercentLimit = 100;

// A number out of range is bent to the nearer limit and not rejected: -5 read with a low limit of
// 0 becomes 0. The four bytes are consumed either way, so the fields that follow stay aligned.
int32_t ReadClamped(TStream& S, int32_t Low, int32_t High)
{
    return std::clamp(ReadInt(S), Low, High);
}

// Counterpart of WriteText. The count is doubled in 64 bits, since a count near INT32_MAX would
// overflow a 32-bit product and could slip past the length check.
String ReadText(TStream& S)
{
    int32_t n = ReadInt(S);
    // A length the rest of the stream cannot hold is a broken stream, not a reason to allocate gigabytes.
    if (n < 0 || int64_t(n) * 2 > S.GetSize() - S.GetPosition())
        throw EReadError(L"Stream read error");
    String T(size_t(n), L'\0');
    if (n)
        S.ReadBuffer(T.data(), n * 2);
    return T;
}

} // namespace

// ============================================================================================== column

TDataTreeColumn::TDataTreeColumn(TDataTreeColumns* Collection) : FOwner(Collection)
{
    // Written directly and not through SetWidth: the column is not yet in the collection's list,
    // so Index() would give -1 and a notification would reach a half-built column.
    FWidth = FLastWidth = Collection->DefaultWidth;
}

TDataTreeColumn::~TDataTreeColumn() = default;

// Finds the column by its address, so the result follows insertions and deletions without being
// stored. It is the place in FItems, not the place on screen, which is FPosition. The cost grows
// with the number of columns, and -1 means the column is not in the list.
int TDataTreeColumn::Index() const
{
    const auto& items = FOwner->FItems;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this)
            return int(i);
    return -1;
}

// Passing the column makes the collection lay out its columns again and refit the auto-size
// column, but leaves out the repaint of the whole tree that a null argument brings.
void TDataTreeColumn::Changed()
{
    FOwner->Update(this);
}

void TDataTreeColumn::SetText(const String& Value)
{
    if (FText != Value) {
        FText = Value;
        Changed();
    }
}

int TDataTreeColumn::Left() const
{
    return FLeft;
}

void TDataTreeColumn::SetStyle(TDataTreeColumnStyle Value)
{
    if (FStyle != Value) {
        FStyle = Value;
        Changed();
    }
}

void TDataTreeColumn::SetImageIndex(int Value)
{
    if (FImageIndex != Value) {
        FImageIndex = Value;
        Changed();
    }
}

// A mode of its own detaches the column from the tree, so ParentBiDiModeChanged passes it by from
// then on. Setting the mode it already has changes nothing, the parent flag included.
void TDataTreeColumn::SetBiDiMode(TBiDiMode Value)
{
    if (FBiDiMode != Value) {
        FBiDiMode = Value;
        FOptions &= ~coParentBidiMode;
        Changed();
    }
}

void TDataTreeColumn::SetLayout(TVTHeaderColumnLayout Value)
{
    if (FLayout != Value) {
        FLayout = Value;
        Changed();
    }
}

// A negative margin stands for the default of 4 pixels; 0 is a valid margin and is kept.
void TDataTreeColumn::SetMargin(int Value)
{
    if (Value < 0)
        Value = 4;
    if (FMargin != Value) {
        FMargin = Value;
        Changed();
    }
}

void TDataTreeColumn::SetSpacing(int Value)
{
    if (FSpacing != Value) {
        FSpacing = Value;
        Changed();
    }
}

void TDataTreeColumn::SetAlignment(TAlignment Value)
{
    if (FAlignment != Value) {
        FAlignment = Value;
        Changed();
    }
}

// Setting a caption alignment also switches on its use. With coUseCaptionAlignment off, even a
// value equal to the stored one is a change, which is why the early return tests both.
void TDataTreeColumn::SetCaptionAlignment(TAlignment Value)
{
    if ((FOptions & coUseCaptionAlignment) && FCaptionAlignment == Value)
        return;
    FCaptionAlignment = Value;
    FOptions |= coUseCaptionAlignment;
    Changed();
}

namespace {

// A framework colour in the form the column and header streams keep: system colours by their index.
TColumnColor ColorToColumnColor(TColor Color)
{
    // A system colour carries 0x80 in its top byte and is kept as 0xFF plus its index: 0x8000000F
    // becomes 0xFF00000F. Other colours lose their top byte, so 0x02123456 becomes 0x00123456.
    uint32_t c = uint32_t(Color);
    return (c & 0xFF000000u) == 0x80000000u ? 0xFF000000u | (c & 0xFF) : c & 0x00FFFFFFu;
}

} // namespace

// Writes the field itself, because SetBiDiMode would clear coParentBidiMode and cut the column off
// from the tree's next change.
void TDataTreeColumn::ParentBiDiModeChanged()
{
    TBiDiMode mode = FOwner->Header().Tree().BiDiMode();
    if ((FOptions & coParentBidiMode) && mode != FBiDiMode) {
        FBiDiMode = mode;
        Changed();
    }
}

// The tree's colour is converted first, since FColor holds the stream form and the two would
// differ for system colours. As with the BiDi mode, the setter is bypassed to keep the parent
// flag.
void TDataTreeColumn::ParentColorChanged()
{
    TColumnColor color = ColorToColumnColor(FOwner->Header().Tree().Color());
    if ((FOptions & coParentColor) && color != FColor) {
        FColor = color;
        Changed();
    }
}

// Like SetBiDiMode, a differing value ends the tie to the tree by clearing coParentColor.
void TDataTreeColumn::SetColor(TColumnColor Value)
{
    if (FColor != Value) {
        FColor = Value;
        FOptions &= ~coParentColor;
        Changed();
    }
}

// The minimum gives way to the maximum: with a maximum of 100, a request for 150 is stored as 100.
// SetWidth is then called with the present width so that a column now too narrow is widened.
void TDataTreeColumn::SetMinWidth(int Value)
{
    Value = std::min(std::max(Value, 0), FMaxWidth);
    if (FMinWidth == Value)
        return;
    FMinWidth = Value;
    SetWidth(FWidth);
}

// Here the minimum stands firm: a maximum below it is raised to it. Together with SetMinWidth this
// keeps FMinWidth <= FMaxWidth, which the clamping in SetWidth relies on.
void TDataTreeColumn::SetMaxWidth(int Value)
{
    Value = std::max(Value, FMinWidth);
    if (FMaxWidth == Value)
        return;
    FMaxWidth = Value;
    SetWidth(FWidth);
}

// Clamps the wish, remembers the width it replaces, stores the new one and lays the columns out
// again, then refits the auto-size column and tells the tree. The last two steps are left out
// during loading and inside an update.
void TDataTreeColumn::SetWidth(int Value)
{
    TVTHeader& header = FOwner->Header();
    // ApplyFixedAreaConstraints sets hsScaling while it squeezes fixed columns into their share of
    // the window. Clamping here would undo that, as its widths may lie below FMinWidth.
    if (!(header.FStates & hsScaling)) {
        if (IsFixed()) {
            int sumMax = 0, sumMin = 0;
            for (auto& c : FOwner->FItems)
                if (c->IsFixed()) {
                    sumMax += c->FMaxWidth;
                    sumMin += c->FMinWidth;
                }
            // The percentages limit the fixed columns as a group. Adding FWidth - fixed turns a
            // limit for the group into one for this column, the others keeping their widths. With
            // a client width of 400 and a maximum of 50 percent the group may take 200; if it
            // takes 180 now and this column 60, this column may grow to 200 + 60 - 180 = 80.
            int w = header.Tree().ClientWidth();
            int maxFixed = w * header.MaxWidthPercent / 100, minFixed = w * header.MinWidthPercent / 100;
            int fixed = FOwner->GetVisibleFixedWidth();
            int lower = (header.MaxWidthPercent > 0 ? std::min(maxFixed, sumMin) : sumMin) + FWidth - fixed;
            lower = std::max(lower, FMinWidth);
            int upper = (header.MinWidthPercent > 0 ? std::max(minFixed, sumMax) : sumMax) + FWidth - fixed;
            upper = std::min(upper, FMaxWidth);
            Value = std::min(std::max(Value, lower), upper);
            // The percentages are applied again after the column's own limits and so override
            // them. The maximum comes last and wins where both percentages cannot be met.
            if (header.MinWidthPercent > 0)
                Value = std::max(Value, minFixed + FWidth - fixed);
            if (header.MaxWidthPercent > 0)
                Value = std::min(Value, maxFixed + FWidth - fixed);
        } else
            Value = std::min(std::max(Value, FMinWidth), FMaxWidth);
    }
    if (Value == FWidth)
        return;
    // Kept for RestoreLastWidth, which goes back to the width before this change.
    FLastWidth = FWidth;
    // ResizeColumns sets hsResizing while it applies widths whose odd pixels it has just booked in
    // FBonusPixel. A width from elsewhere makes that booking meaningless.
    if (!(header.FStates & hsResizing))
        FBonusPixel = false;
    // With hoAutoResize the auto-size column takes what the others leave, so a width set from
    // outside is not stored. AdjustAutoSizeColumn below works out the real one.
    if (!((header.FOptions & hoAutoResize) && Index() == header.FAutoSizeIndex)) {
        FWidth = Value;
        FOwner->RecalculatePositions(false);
    }
    if (FOwner->TreeLoading() || FOwner->FUpdateCount)
        return;
    if (header.FOptions & hoAutoResize)
        FOwner->AdjustAutoSizeColumn(false);
    header.Tree().DoColumnResize(Index());
}

// Moves the column on screen; its index stays. During loading the number is merely stored, since
// later columns may be missing still, and RebuildPositions makes the map from the stored numbers.
void TDataTreeColumn::SetPosition(unsigned Value)
{
    if (FOwner->TreeLoading()) {
        FPosition = Value;
        return;
    }
    if (Value > unsigned(FOwner->Count() - 1))
        Value = unsigned(FOwner->Count() - 1);
    if (Value == FPosition)
        return;
    // MovePositionEntry indexes the map with both the old and the new position, so the map must
    // have an entry for each column first.
    FOwner->SyncPositionsLength();
    FOwner->MovePositionEntry(*this, Value);
    // The move changed the map alone. Outside an update, this call brings FPosition in line with
    // it, and the neighbour lookup below reads the new FPosition.
    Changed();
    // A moved column takes the fixed state of its new neighbour.
    TColumnIndex neighbour;
    // A fixed column looks to its left and any other to its right. So a free column dropped before
    // a fixed one becomes fixed, and a fixed one dropped behind a free one becomes free. At
    // position 0 there is no left neighbour and the right one decides.
    if (IsFixed() && FPosition > 0)
        neighbour = FOwner->ColumnFromPosition(FPosition - 1);
    else
        neighbour = FOwner->ColumnFromPosition(FPosition + 1);
    if (neighbour >= 0) {
        bool fixed = ((*FOwner)[neighbour].FOptions & coFixed) != 0;
        SetOptions(fixed ? (FOptions | coFixed) : (FOptions & ~coFixed));
    }
}

// Works on the difference between old and new flags, so switching a parent flag on fetches the
// tree's value once, and flags that stay as they were cause nothing.
void TDataTreeColumn::SetOptions(TVTColumnOptions Value)
{
    if (FOptions == Value)
        return;
    TVTColumnOptions toBeSet = Value & ~FOptions, toBeCleared = FOptions & ~Value;
    // Must be stored before the calls below: ParentBiDiModeChanged and ParentColorChanged test the
    // flag in FOptions and would do nothing otherwise.
    FOptions = Value;
    if (toBeSet & coParentBidiMode)
        ParentBiDiModeChanged();
    if (toBeSet & coParentColor)
        ParentColorChanged();
    // A column that starts to spring begins without a fraction of a pixel left from an earlier
    // time.
    if (toBeSet & coAutoSpring)
        FSpringRest = 0;
    Changed();
    // Changed does not repaint the tree for a single column, yet showing or hiding one shifts its
    // neighbours, so the repaint is asked for here. Inside an update of the tree it is left out.
    TBaseDataTree& tree = FOwner->Header().Tree();
    if (!FOwner->TreeLoading() && ((toBeSet | toBeCleared) & coVisible) && !tree.UpdateCount() &&
        tree.HandleAllocated())
        tree.Invalidate();
}

// SetWidth, which does the final step, records the width it replaces. Calling this twice therefore
// switches between two widths.
void TDataTreeColumn::RestoreLastWidth()
{
    FOwner->AnimatedResize(Index(), FLastWidth);
}

// A caption with a character from 256 up is replaced by a numbered name. "Größe" stays as it is,
// while a Cyrillic caption at index 2 gives "Column 2".
String TDataTreeColumn::GetDisplayName() const
{
    for (wchar_t ch : FText)
        if (ch >= 256)
            return Format(L"Column %d", {Index()});
    return FText;
}

// Compares settings, not run-time state: FLastWidth, FBonusPixel and FSpringRest are left out.
// Caption alignments are compared through CaptionAlignment(), the same value that the layout uses.
bool TDataTreeColumn::Equals(const TDataTreeColumn& O) const
{
    return FBiDiMode == O.FBiDiMode && FImageIndex == O.FImageIndex && FLayout == O.FLayout &&
           FMargin == O.FMargin && FMaxWidth == O.FMaxWidth && FMinWidth == O.FMinWidth &&
           FPosition == O.FPosition && FSpacing == O.FSpacing && FStyle == O.FStyle && FText == O.FText &&
           Hint == O.Hint && FWidth == O.FWidth && FAlignment == O.FAlignment &&
           CaptionAlignment() == O.CaptionAlignment() && FColor == O.FColor && Tag == O.Tag &&
           FOptions == O.FOptions;
}

// Copies through the setters so that limits and notifications apply. A source of another class
// goes to the base class.
void TDataTreeColumn::Assign(TPersistent* Source)
{
    auto* src = dynamic_cast<TDataTreeColumn*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    // The setters below change flags as they go: SetColor clears coParentColor and
    // SetCaptionAlignment sets coUseCaptionAlignment. Starting from no flags and putting the old
    // ones back at the end throws these side effects away.
    TVTColumnOptions saved = FOptions;
    FOptions = 0;
    SetBiDiMode(src->FBiDiMode);
    SetImageIndex(src->FImageIndex);
    SetLayout(src->FLayout);
    SetMargin(src->FMargin);
    // The maximum goes before the minimum, because SetMinWidth cuts its value to the maximum in
    // force at that moment.
    SetMaxWidth(src->FMaxWidth);
    SetMinWidth(src->FMinWidth);
    SetPosition(src->FPosition);
    SetSpacing(src->FSpacing);
    SetStyle(src->FStyle);
    SetText(src->FText);
    Hint = src->Hint;
    SetWidth(src->FWidth);
    SetAlignment(src->FAlignment);
    SetCaptionAlignment(src->CaptionAlignment());
    SetColor(src->FColor);
    Tag = src->Tag;
    // With the old flags back in place, SetOptions sees the true difference to the source's flags
    // and fetches the tree's mode or colour where a parent flag is new.
    FOptions = saved;
    SetOptions(src->FOptions);
    Changed();
}

// The order of the writes is the format, and LoadFromStream reads the same sequence. A new field
// belongs at the end, under a higher version number in the header's stream.
void TDataTreeColumn::SaveToStream(TStream& S) const
{
    WriteText(S, FText);
    WriteText(S, Hint);
    WriteInt(S, FWidth);
    WriteInt(S, FMinWidth);
    WriteInt(S, FMaxWidth);
    WriteInt(S, FStyle);
    WriteInt(S, FImageIndex);
    WriteInt(S, FLayout);
    WriteInt(S, FMargin);
    WriteInt(S, FSpacing);
    WriteInt(S, FBiDiMode);
    WriteInt(S, FOptions);
    // Four bytes are stored, so bits of Tag above the low 32 are not kept.
    WriteInt(S, int32_t(Tag));
    WriteInt(S, FAlignment);
    WriteInt(S, int32_t(FColor));
    // Written when the flag is set and otherwise absent. The reader can tell, as the options came
    // earlier in the record.
    if (FOptions & coUseCaptionAlignment)
        WriteInt(S, FCaptionAlignment);
}

// Reads what SaveToStream wrote, in its order and through the setters. Version comes from the
// header's stream and tells which of the later fields exist; reading one that was not written
// would shift everything after it.
void TDataTreeColumn::LoadFromStream(TStream& S, int Version)
{
    SetText(ReadText(S));
    Hint = ReadText(S);
    SetWidth(ReadClamped(S, 0, StreamExtentLimit));
    SetMinWidth(ReadClamped(S, 0, StreamExtentLimit));
    SetMaxWidth(ReadClamped(S, 0, StreamExtentLimit));
    SetStyle(TDataTreeColumnStyle(ReadClamped(S, vsText, vsOwnerDraw)));
    // -1 is the lowest index let through and means no image: PaintHeader draws a glyph from index
    // 0 up.
    SetImageIndex(ReadClamped(S, -1, INT32_MAX));
    SetLayout(TVTHeaderColumnLayout(ReadClamped(S, blGlyphLeft, blGlyphBottom)));
    SetMargin(ReadClamped(S, 0, StreamExtentLimit));
    SetSpacing(ReadClamped(S, 0, StreamExtentLimit));
    SetBiDiMode(TBiDiMode(ReadClamped(S, bdLeftToRight, bdRightToLeftReadingOnly)));
    uint32_t options = uint32_t(ReadInt(S));
    // Newer streams hold more option bits: 16 from version 3 on, 8 in version 2. Before that, one
    // flag was missing in the middle, so the low four bits stay, the rest move up by one and bit 4
    // is left clear. A stored 0x35 becomes 0x05 + 0x60 = 0x65.
    if (Version >= 3)
        options &= 0xFFFF;
    else if (Version == 2)
        options &= 0xFF;
    else
        options = ((options & 0x0F) | ((options & ~0x0Fu) << 1)) & 0xFF;
    SetOptions(TVTColumnOptions(options));
    if (Version > 0) {
        Tag = ReadInt(S);
        SetAlignment(TAlignment(ReadClamped(S, taLeftJustify, taCenter)));
    }
    if (Version > 1)
        SetColor(TColumnColor(ReadInt(S)));
    // Tests the flags as read, not FOptions. Whether the field is in the stream depends on what
    // was written, and the setters may have changed the column's flags since.
    if (Version > 5 && (options & coUseCaptionAlignment))
        SetCaptionAlignment(TAlignment(ReadClamped(S, taLeftJustify, taCenter)));
}

// ============================================================================================== collection

TDataTreeColumns::TDataTreeColumns(TVTHeader* AOwner) : FHeader(AOwner) {}

TDataTreeColumns::~TDataTreeColumns()
{
    FClearing = true;
    FItems.clear();
}

// While this holds, positions and the header's sort and main columns are stored unchecked, because
// the columns they refer to may not exist yet.
bool TDataTreeColumns::TreeLoading() const
{
    return (FHeader->Tree().ComponentState() & csLoading) != 0;
}

// Takes an index into the list, not a position on screen; the latter is first translated by
// ColumnFromPosition. A bad index throws, so callers with a doubtful one test IsValidColumn
// beforehand.
TDataTreeColumn& TDataTreeColumns::operator[](TColumnIndex Index) const
{
    if (!IsValidColumn(Index))
        throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    return *FItems[size_t(Index)];
}

// The new column goes to the end of both the list and the display order. The list owns it; the
// pointer stays valid while the list grows, since the list holds pointers, and dies with Delete,
// Clear or Assign.
TDataTreeColumn* TDataTreeColumns::Add()
{
    FItems.push_back(std::make_unique<TDataTreeColumn>(this));
    TDataTreeColumn* column = FItems.back().get();
    column->FPosition = unsigned(Count() - 1);
    // Both parent values are fetched after the column is in the list, as each may call Changed,
    // and that leads to Update, which gives the column its entry in the position map.
    column->ParentBiDiModeChanged();
    column->ParentColorChanged();
    Update(nullptr);
    // The first column turns the tree's one cell into a main column: widths measured before are stale.
    if (Count() == 1)
        FHeader->Tree().MainColumnChanged();
    return column;
}

// Every stored column index must be corrected along with the list, as the columns behind the
// removed one move down. With column 2 removed, a hover index of 2 becomes -1 and one of 4 becomes
// 3.
void TDataTreeColumns::Delete(int Index)
{
    if (!IsValidColumn(Index))
        throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    if (!FClearing) {
        // Done before the erase, so that map and list have the same length when Update calls
        // SyncPositionsLength and that has nothing left to repair.
        RemoveFromPositions(Index);
        auto shift = [Index](TColumnIndex& I) {
            if (I == Index)
                I = -1;
            else if (I > Index)
                --I;
        };
        shift(HoverIndex);
        shift(DownIndex);
        shift(TrackIndex);
        shift(ClickIndex);
        shift(FHeader->FAutoSizeIndex);
        shift(FHeader->FSortColumn);
        // The main column is not simply lost: column 0 takes over. Count() still includes the
        // column being removed, so a count above 1 means that another one is left.
        if (FHeader->FMainColumn == Index)
            FHeader->FMainColumn = Count() > 1 ? 0 : -1;
        else if (FHeader->FMainColumn > Index)
            --FHeader->FMainColumn;
    }
    // This destroys the column; pointers to it are dead from here on.
    FItems.erase(FItems.begin() + Index);
    Update(nullptr);
}

// Empties the list and the position map together; the map must not hold an index without a column
// behind it. Update then repaints the tree.
void TDataTreeColumns::Clear()
{
    FClearing = true;
    HoverIndex = DownIndex = TrackIndex = ClickIndex = -1;
    // During a stream load the header's own indices stay. They are overwritten later in the
    // stream, and the load's closing step brings down those that no longer fit.
    if (!(FHeader->FStates & hsLoading)) {
        FHeader->FAutoSizeIndex = -1;
        FHeader->FMainColumn = -1;
        FHeader->FSortColumn = -1;
    }
    FItems.clear();
    FPositionToIndex.clear();
    FClearing = false;
    Update(nullptr);
}

// Updates nest: just the outermost end triggers the work held back. A call without a matching
// begin is ignored, and the counter does not go below zero.
void TDataTreeColumns::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Update(nullptr);
}

// The common path after a change to a column or to the list: repair the map, derive positions,
// pick a main column, refit the auto-size column. With a null Item the change concerns the whole
// collection and the tree is repainted too.
void TDataTreeColumns::Update(TDataTreeColumn* Item)
{
    SyncPositionsLength();
    // While the tree loads, FPosition holds the numbers being read in, and a recalculation would
    // overwrite them from the unfinished map. The flag blocks it until RebuildPositions has run.
    if (TreeLoading())
        NeedPositionsFix = true;
    else
        RecalculatePositions(false);
    // As soon as there are columns, one of them must be the main column; the first is the choice
    // when none has been set.
    if (Count() > 0 && FHeader->FMainColumn < 0)
        FHeader->FMainColumn = 0;
    if (TreeLoading() || (FHeader->FStates & hsLoading))
        return;
    if (FHeader->FOptions & hoAutoResize)
        AdjustAutoSizeColumn(false);
    TBaseDataTree& tree = FHeader->Tree();
    if (!Item && tree.HandleAllocated())
        tree.Invalidate();
}

// FPositionToIndex maps a place on screen to an index in FItems and needs as many entries as there
// are columns. New columns are appended to the list, so the new entries at the end carry their own
// place as index.
void TDataTreeColumns::SyncPositionsLength()
{
    size_t count = FItems.size();
    size_t old = FPositionToIndex.size();
    if (old == count)
        return;
    FPositionToIndex.resize(count);
    if (count > old) {
        for (size_t p = old; p < count; ++p)
            FPositionToIndex[p] = int(p);
        return;
    }
    bool changed = true;
    while (changed) {
        changed = false;
        for (int& i : FPositionToIndex)
            if (i >= int(count)) {
                --i;
                changed = true;
            }
    }
}

// Takes out the column's entry, then lowers the indices above it to match the shortened list.
// Removing column 0 from {2, 0, 1} leaves {2, 1}, which becomes {1, 0}.
void TDataTreeColumns::RemoveFromPositions(int Index)
{
    auto it = std::find(FPositionToIndex.begin(), FPositionToIndex.end(), Index);
    if (it != FPositionToIndex.end())
        FPositionToIndex.erase(it);
    for (int& i : FPositionToIndex)
        if (i > Index)
            --i;
}

// The entries between the two places move over by one and the column's index goes into the gap.
// Moving column 0 from place 0 to 2 turns {0, 1, 2, 3} into {1, 2, 0, 3}. Both places must lie
// inside the map, and FPosition is left for RecalculatePositions.
void TDataTreeColumns::MovePositionEntry(TDataTreeColumn& Column, unsigned NewPosition)
{
    unsigned oldPosition = Column.FPosition;
    if (oldPosition < NewPosition)
        for (unsigned p = oldPosition; p < NewPosition; ++p)
            FPositionToIndex[p] = FPositionToIndex[p + 1];
    else
        for (unsigned p = oldPosition; p > NewPosition; --p)
            FPositionToIndex[p] = FPositionToIndex[p - 1];
    FPositionToIndex[NewPosition] = Column.Index();
}

// The map is the source; FPosition and FLeft are derived from it. A hidden column takes no room
// but still gets a left edge: widths of 50, 30 hidden and 70 give 0, 50 and 50. Force overrides an
// open update, but not a pending rebuild after loading.
void TDataTreeColumns::RecalculatePositions(bool Force)
{
    if (NeedPositionsFix || (!Force && FUpdateCount))
        return;
    int sum = 0;
    for (size_t p = 0; p < FPositionToIndex.size(); ++p) {
        TDataTreeColumn& c = *FItems[size_t(FPositionToIndex[p])];
        c.FPosition = unsigned(p);
        c.FLeft = sum;
        if (c.FOptions & coVisible)
            sum += c.FWidth;
    }
}

// Hit test for a point. A point left of or above the origin, or lower than header and client area
// together, hits no column. Relative says that X is a client position and must have the scroll
// offset added.
TColumnIndex TDataTreeColumns::ColumnFromPosition(int X, int Y, bool Relative) const
{
    if (X < 0 || Y < 0)
        return InvalidColumn;
    TBaseDataTree& tree = FHeader->Tree();
    if (tree.HandleAllocated() && Y > tree.ClientHeight() + FHeader->Height())
        return InvalidColumn;
    int left, right;
    return FindColumnAndBounds(X, left, right, Relative);
}

// Translates a place on screen into a list index. The unsigned argument selects this overload and
// not the hit test, which is why callers with an int cast it. A place past the end gives NoColumn.
TColumnIndex TDataTreeColumns::ColumnFromPosition(unsigned PositionIndex) const
{
    return PositionIndex < FPositionToIndex.size() ? FPositionToIndex[PositionIndex] : NoColumn;
}

// Walks the visible columns in display order, adding up widths until the sum passes X. It fills in
// the edges of the column found, measured in the content and not in the scrolled window.
TColumnIndex TDataTreeColumns::FindColumnAndBounds(int X, int& ColumnLeft, int& ColumnRight,
                                                   bool Relative) const
{
    // A client position right of the fixed columns lies in the scrolled part of the content.
    if (Relative && X >= GetVisibleFixedWidth())
        X += FHeader->Tree().EffectiveOffsetX();
    // Right to left the columns sit at the right end of a window wider than they are.
    int sum = RightToLeftShift();
    // The free strip left of right-aligned columns belongs to none of them.
    if (sum > 0 && X < sum) {
        ColumnLeft = ColumnRight = sum;
        return InvalidColumn;
    }
    for (int index : FPositionToIndex) {
        const TDataTreeColumn& c = *FItems[size_t(index)];
        if (!(c.FOptions & coVisible))
            continue;
        ColumnLeft = sum;
        sum += c.FWidth;
        ColumnRight = sum;
        // The right edge belongs to the next column: with widths of 50 and 70, X = 49 hits the
        // first and X = 50 the second.
        if (sum > X)
            return index;
    }
    ColumnRight = sum;
    return InvalidColumn;
}

// A negative column stands for a tree without columns, whose one cell spans the client area. For a
// real column the edges do not take scrolling into account.
void TDataTreeColumns::GetColumnBounds(TColumnIndex Column, int& Left, int& Right) const
{
    if (Column < 0) {
        Left = 0;
        Right = FHeader->Tree().ClientWidth();
        return;
    }
    Left = (*this)[Column].Left() + RightToLeftShift();
    Right = Left + (*this)[Column].FWidth;
}

// Zero unless the tree is aligned right to left and has its window. FLeft does not contain this
// shift, so whoever compares FLeft with a point on screen adds it.
int TDataTreeColumns::RightToLeftShift() const
{
    TBaseDataTree& tree = FHeader->Tree();
    return tree.UseRightToLeftAlignment() && tree.HandleAllocated() ? tree.GetRTLAlignmentShift(true) : 0;
}

// First in display order, not in the list. With ConsiderAllowFocus, columns that cannot take the
// focus are skipped like hidden ones.
TColumnIndex TDataTreeColumns::GetFirstVisibleColumn(bool ConsiderAllowFocus) const
{
    for (int index : FPositionToIndex) {
        TVTColumnOptions o = FItems[size_t(index)]->FOptions;
        if ((o & coVisible) && (!ConsiderAllowFocus || (o & coAllowFocus)))
            return index;
    }
    return InvalidColumn;
}

TColumnIndex TDataTreeColumns::GetLastVisibleColumn(bool ConsiderAllowFocus) const
{
    // The same test as for the first visible column, run over the map from its end.
    for (auto it = FPositionToIndex.rbegin(); it != FPositionToIndex.rend(); ++it) {
        TVTColumnOptions o = FItems[size_t(*it)]->FOptions;
        if ((o & coVisible) && (!ConsiderAllowFocus || (o & coAllowFocus)))
            return *it;
    }
    return InvalidColumn;
}

// Neighbours are found by place on screen: the column's FPosition plus one, looked up in the map.
// Hidden columns count here. It depends on FPosition agreeing with the map, which
// RecalculatePositions sees to.
TColumnIndex TDataTreeColumns::GetNextColumn(TColumnIndex Column) const
{
    if (Column < 0 || !IsValidColumn(Column))
        return InvalidColumn;
    unsigned p = FItems[size_t(Column)]->FPosition + 1;
    return p < FPositionToIndex.size() ? FPositionToIndex[p] : InvalidColumn;
}

TColumnIndex TDataTreeColumns::GetPreviousColumn(TColumnIndex Column) const
{
    if (Column < 0 || !IsValidColumn(Column))
        return InvalidColumn;
    // Position 0 must be tested before subtracting, as the unsigned value would wrap round to a
    // huge number.
    unsigned p = FItems[size_t(Column)]->FPosition;
    return p > 0 ? FPositionToIndex[p - 1] : InvalidColumn;
}

TColumnIndex TDataTreeColumns::GetNextVisibleColumn(TColumnIndex Column, bool ConsiderAllowFocus) const
{
    // Each round moves one place to the right, so the loop ends at the latest when GetNextColumn
    // runs out of columns.
    for (;;) {
        Column = GetNextColumn(Column);
        if (Column == InvalidColumn)
            return Column;
        TVTColumnOptions o = FItems[size_t(Column)]->FOptions;
        if ((o & coVisible) && (!ConsiderAllowFocus || (o & coAllowFocus)))
            return Column;
    }
}

TColumnIndex TDataTreeColumns::GetPreviousVisibleColumn(TColumnIndex Column, bool ConsiderAllowFocus) const
{
    // Mirror image of GetNextVisibleColumn, ending at the left edge.
    for (;;) {
        Column = GetPreviousColumn(Column);
        if (Column == InvalidColumn)
            return Column;
        TVTColumnOptions o = FItems[size_t(Column)]->FOptions;
        if ((o & coVisible) && (!ConsiderAllowFocus || (o & coAllowFocus)))
            return Column;
    }
}

// In display order. The pointers are borrowed from the list and become invalid when their column
// is deleted.
std::vector<TDataTreeColumn*> TDataTreeColumns::GetVisibleColumns() const
{
    std::vector<TDataTreeColumn*> result;
    for (int index : FPositionToIndex)
        if (FItems[size_t(index)]->FOptions & coVisible)
            result.push_back(FItems[size_t(index)].get());
    return result;
}

// Needs no particular order, so it goes through the list itself. The result is the border between
// the part of the window that stands still and the part that scrolls.
int TDataTreeColumns::GetVisibleFixedWidth() const
{
    int sum = 0;
    for (auto& c : FItems)
        if (c->IsFixed())
            sum += c->FWidth;
    return sum;
}

// The average width of the visible columns that scroll. Without such a column the tree's indent is
// used, so that the result does not come from a division by zero.
int TDataTreeColumns::GetScrollWidth() const
{
    int sum = 0, n = 0;
    for (auto& c : FItems)
        if ((c->FOptions & coVisible) && !(c->FOptions & coFixed)) {
            sum += c->FWidth;
            ++n;
        }
    if (!n)
        return int(FHeader->Tree().Indent());
    // Widths of 50 and 75 average 62.5 and give 62, while 100 and 75 average 87.5 and give 88.
    return int(std::nearbyint(double(sum) / n)); // the default rounding mode sends halves to even
}

// The right edge of the last visible column is the sum of the visible widths, already worked out
// by RecalculatePositions. It is therefore as current as FLeft is.
int TDataTreeColumns::TotalWidth() const
{
    for (auto it = FPositionToIndex.rbegin(); it != FPositionToIndex.rend(); ++it) {
        const TDataTreeColumn& c = *FItems[size_t(*it)];
        if (c.FOptions & coVisible)
            return c.FLeft + c.FWidth;
    }
    return 0;
}

// Slides the pixels to the right of the column and then sets the width. Without a window, or with
// animation switched off for the header or the column, the width is set at once.
void TDataTreeColumns::AnimatedResize(TColumnIndex Column, int NewWidth)
{
    if (!IsValidColumn(Column))
        return;
    TDataTreeColumn& c = *FItems[size_t(Column)];
    // Clamped before the animation, so that it does not run towards a width the column cannot
    // have.
    NewWidth = std::min(std::max(NewWidth, c.FMinWidth), c.FMaxWidth);
    if (NewWidth == c.FWidth)
        return;
    TBaseDataTree& tree = FHeader->Tree();
    HWND wnd = tree.HandleAllocated() ? tree.Handle() : nullptr;
    if (wnd && !(FHeader->FOptions & hoDisableAnimatedResize) && !(c.FOptions & coDisableAnimatedResize)) {
        // The header lies in the frame, so the pixels move on the window's device context: the header
        // strip and the rows below it slide from the column's right edge in 32 steps.
        struct TWindowDC {
            HWND Wnd;
            HDC DC;
            ~TWindowDC() { ReleaseDC(Wnd, DC); }
        } dc{wnd, GetWindowDC(wnd)};
        RECT window;
        GetWindowRect(wnd, &window);
        POINT client{0, 0};
        ClientToScreen(wnd, &client);
        // A window device context starts at the window's outer corner, not at the client area, so
        // the distance between the two is added to every client coordinate.
        int originX = client.x - window.left, originY = client.y - window.top;
        int edge = originX + c.FLeft + c.FWidth;
        // Whole pixels per step. From 100 to 180 the step is 80 / 32 = 2, which moves 64 pixels,
        // and the final repaint covers the other 16. A change of less than 32 pixels gives a step
        // of 0 and no animation.
        int step = (NewWidth - c.FWidth) / 32;
        RECT header{edge, originY - FHeader->FHeight, window.right - window.left, originY};
        RECT body{edge, originY, originX + tree.ClientWidth(), originY + tree.ClientHeight()};
        // When the column grows, the rows move right and open a gap. Its first strip is filled
        // with the tree's colour, and scrolling leaves that colour behind at each step.
        if (step > 0) {
            RECT strip{edge, body.top, edge + step, body.bottom};
            HBRUSH brush = CreateSolidBrush(ColorToColorRef(tree.Color()));
            FillRect(dc.DC, &strip, brush);
            DeleteObject(brush);
        } else {
            // When the column shrinks, step is negative and the pixels move left. The scrolled
            // area must begin that much earlier, or the part moving over the old edge would be
            // clipped away.
            header.left += step;
            body.left += step;
        }
        for (int i = 0; step && i < 32; ++i) {
            ScrollDC(dc.DC, step, 0, &header, &header, nullptr, nullptr);
            ScrollDC(dc.DC, step, 0, &body, &body, nullptr, nullptr);
            header.left += step;
            body.left += step;
            // This paces the slide and blocks the calling thread, 32 times for at least a
            // millisecond.
            Sleep(1);
        }
    }
    // The animation only moved pixels: the width writer does the real painting.
    c.SetWidth(NewWidth);
}

// Gives one column the room the other visible ones leave. With a client width of 500 and others of
// 120 and 80 it gets 300, within its own limits. Force reports the resize even when the width
// comes out unchanged.
void TDataTreeColumns::AdjustAutoSizeColumn(bool Force)
{
    if (FItems.empty())
        return;
    TColumnIndex index = FHeader->FAutoSizeIndex;
    // Without a usable auto-size index the last column in the list fills the space, which need not
    // be the last on screen.
    if (index < 0 || index >= Count())
        index = Count() - 1;
    TBaseDataTree& tree = FHeader->Tree();
    // Before the window exists the control's own width stands for its client area, so a column set up in
    // code already fills the tree instead of a made-up width.
    int available = tree.HandleAllocated() ? tree.ClientWidth() : tree.Width();
    for (int i = 0; i < Count(); ++i)
        if (i != index && (FItems[size_t(i)]->FOptions & coVisible))
            available -= FItems[size_t(i)]->FWidth;
    TDataTreeColumn& c = *FItems[size_t(index)];
    // The minimum is applied last, so a column squeezed by its neighbours stops at FMinWidth and
    // the columns together become wider than the window.
    available = std::max(std::min(available, c.FMaxWidth), c.FMinWidth);
    if (Force || available != c.FWidth) {
        // Stored directly, because SetWidth refuses to store a width for the auto-size column and
        // would call this method again.
        c.FWidth = available;
        RecalculatePositions(false);
        tree.DoColumnResize(index);
    }
}

// Puts the columns back in list order, or in the reverse of it: three columns from right to left
// give {2, 1, 0}. The map must already have one entry per column.
void TDataTreeColumns::ResetColumnOrder(bool RightToLeft)
{
    for (int p = 0; p < Count(); ++p)
        FPositionToIndex[size_t(p)] = RightToLeft ? Count() - 1 - p : p;
    RecalculatePositions(true);
}

// Makes the map from the stored FPosition values, the opposite direction to RecalculatePositions,
// once loading has brought in the columns. A position beyond the end is cut to the last place. The
// scheme relies on no two columns naming the same place.
void TDataTreeColumns::RebuildPositions()
{
    FPositionToIndex.assign(FItems.size(), 0);
    for (int i = 0; i < Count(); ++i) {
        unsigned p = std::min<unsigned>(FItems[size_t(i)]->FPosition, unsigned(Count() - 1));
        FPositionToIndex[p] = i;
    }
    // Cleared first, since RecalculatePositions returns at once while the flag is set.
    NeedPositionsFix = false;
    RecalculatePositions(true);
}

// The same columns in another display order are not equal, hence the comparison of the maps.
// DefaultWidth has no part in it.
bool TDataTreeColumns::Equals(const TDataTreeColumns& Other) const
{
    if (Count() != Other.Count() || FPositionToIndex != Other.FPositionToIndex)
        return false;
    for (int i = 0; i < Count(); ++i)
        if (!FItems[size_t(i)]->Equals(*Other.FItems[size_t(i)]))
            return false;
    return true;
}

// Replaces the columns by copies of the source's. The column objects here are new, so pointers to
// the old ones become invalid.
void TDataTreeColumns::Assign(TPersistent* Source)
{
    auto* src = dynamic_cast<TDataTreeColumns*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    // The open update keeps the many setter calls below from laying out and resizing an unfinished
    // set of columns.
    BeginUpdate();
    FClearing = true;
    FItems.clear();
    FPositionToIndex.clear();
    FClearing = false;
    // All columns are created before the first is filled, because SetPosition cuts a position to
    // the number of columns present.
    for (int i = 0; i < src->Count(); ++i) {
        FItems.push_back(std::make_unique<TDataTreeColumn>(this));
        FItems.back()->FPosition = unsigned(i);
    }
    SyncPositionsLength();
    for (int i = 0; i < src->Count(); ++i)
        FItems[size_t(i)]->Assign(src->FItems[size_t(i)].get());
    // The column copies moved entries about one by one. Taking the source's map as a whole
    // replaces that by the exact order.
    FPositionToIndex = src->FPositionToIndex;
    NeedPositionsFix = false;
    RecalculatePositions(true);
    // Lowers the counter by hand and then calls Update itself. Unlike EndUpdate, this repaints the
    // tree even when an outer update is still open.
    --FUpdateCount;
    Update(nullptr);
}

// Count, the columns in list order, the map, then the default width. Without columns no map is
// written, and the reader skips it by the same condition.
void TDataTreeColumns::SaveToStream(TStream& S) const
{
    WriteInt(S, Count());
    if (Count() > 0) {
        for (auto& c : FItems)
            c->SaveToStream(S);
        for (int p : FPositionToIndex)
            WriteInt(S, p);
    }
    WriteInt(S, DefaultWidth);
}

void TDataTreeColumns::LoadFromStream(TStream& S, int Version)
{
    // The old columns are gone before the count has been checked, so a stream that fails does not
    // bring them back.
    Clear();
    int32_t count = ReadInt(S);
    // Every column record holds at least 56 bytes; a larger count is a broken stream.
    if (count < 0 || count > StreamColumnLimit || int64_t(count) * 56 > S.GetSize() - S.GetPosition())
        throw EReadError(L"Stream read error");
    BeginUpdate();
    try {
        for (int i = 0; i < count; ++i)
            Add()->LoadFromStream(S, Version);
        // The map is read into a vector of its own and taken over once it has been checked in
        // full. Until then the map that Add built stays in use.
        if (count > 0) {
            std::vector<int> positions(static_cast<size_t>(count));
            // The map must name every column once: a repeated index would put two columns at one place
            // and leave another with none.
            std::vector<bool> seen(static_cast<size_t>(count));
            for (int& p : positions) {
                p = ReadInt(S);
                if (p < 0 || p >= count || seen[size_t(p)])
                    throw EReadError(L"Stream read error");
                seen[size_t(p)] = true;
            }
            FPositionToIndex = positions;
            // Forced because the update opened above is still running and would hold the
            // calculation back.
            RecalculatePositions(true);
        }
        // The default width has been part of the stream since version 5. An earlier stream leaves
        // the present value alone.
        if (Version > 4)
            DefaultWidth = ReadClamped(S, 0, StreamExtentLimit);
    } catch (...) {
        // The counter must come down on failure too, or the collection would stay in an update and
        // stop laying out its columns.
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ============================================================================================== header

TVTHeader::TVTHeader(TBaseDataTree* AOwner)
    : FOwner(AOwner), FColumns(std::make_unique<TDataTreeColumns>(this))
{
    // The link is a member, and SetImages hangs it on the image list in use. A change in the
    // pictures then repaints the header alone.
    FImageChangeLink.OnChange = [this](TObject*) { RepaintHeader(); };
}

TVTHeader::~TVTHeader() = default;

// Brings the height within the header's limits and then within its share of the window. The header
// lies outside the client area, so a new height also makes the window recalculate its frame.
void TVTHeader::SetHeight(int Value)
{
    // Without a window there is nothing to take a percentage of, so the fixed limits alone apply.
    // The flag notes that the percentages are still due; ApplyFixedAreaConstraints deals with them
    // and clears it.
    if (!FOwner->HandleAllocated()) {
        FHeight = std::min(std::max(Value, FMinHeight), FMaxHeight);
        FStates |= hsNeedScaling;
        return;
    }
    // The client area begins below the header, so the two together are the height to share out. Of
    // 400 pixels, a maximum of 10 percent is 40, and this holds even against a FMinHeight of 50,
    // because the lower limit drops to 40 as well.
    int total = FOwner->ClientHeight() + FHeight;
    int maxByPct = total * MaxHeightPercent / 100, minByPct = total * MinHeightPercent / 100;
    int lower = MaxHeightPercent > 0 ? std::min(maxByPct, FMinHeight) : FMinHeight;
    int upper = MinHeightPercent > 0 ? std::max(minByPct, FMaxHeight) : FMaxHeight;
    Value = std::min(std::max(Value, lower), upper);
    // The percentages have the last word, and of the two the maximum.
    if (MinHeightPercent > 0)
        Value = std::max(Value, minByPct);
    if (MaxHeightPercent > 0)
        Value = std::min(Value, maxByPct);
    if (Value == FHeight)
        return;
    FHeight = Value;
    // SWP_FRAMECHANGED makes Windows ask for the size of the client area again; nothing else about
    // the window changes. A hidden header takes no room, so this is left out then.
    if (FOptions & hoVisible)
        SetWindowPos(FOwner->Handle(), nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                         SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
    FOwner->Invalidate();
}

// A header that still stands at the old default follows the new one, and one set to another height
// keeps it. The comparison needs the old default, so that is replaced last.
void TVTHeader::SetDefaultHeight(int Value)
{
    Value = std::min(std::max(Value, FMinHeight), FMaxHeight);
    if (FHeight == FDefaultHeight)
        SetHeight(Value);
    FDefaultHeight = Value;
}

void TVTHeader::SetMinHeight(int Value)
{
    // The limits stay ordered, 0 <= FMinHeight <= FMaxHeight: here the new minimum yields to the
    // maximum, while SetMaxHeight raises a new maximum to the minimum. Both then apply the height
    // again.
    FMinHeight = std::min(std::max(Value, 0), FMaxHeight);
    SetHeight(FHeight);
}

void TVTHeader::SetMaxHeight(int Value)
{
    FMaxHeight = std::max(Value, FMinHeight);
    SetHeight(FHeight);
}

// Acts on the flags that differ. The new set is stored first, because SetWindowPos sends messages
// at once and their handling must see it.
void TVTHeader::SetOptions(TVTHeaderOptions Value)
{
    if (FOptions == Value)
        return;
    TVTHeaderOptions changed = FOptions ^ Value;
    FOptions = Value;
    if ((changed & hoAutoResize) && HasColumns())
        FColumns->AdjustAutoSizeColumn(false);
    if (!(FOwner->ComponentState() & csLoading) && FOwner->HandleAllocated()) {
        // The header sits in the non-client area: showing or hiding it reframes the window.
        if (changed & hoVisible)
            SetWindowPos(FOwner->Handle(), nullptr, 0, 0, 0, 0,
                         SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                             SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
        FOwner->Invalidate();
    }
}

// Sorts as well when toAutoSort is on and the tree is not in an update. NoColumn is a permitted
// value and means no sort column.
void TVTHeader::SetSortColumn(TColumnIndex Value)
{
    if (FOwner->ComponentState() & csLoading) {
        FSortColumn = Value;
        return;
    }
    Value = std::min(std::max(Value, NoColumn), TColumnIndex(FColumns->Count() - 1));
    if (Value == FSortColumn)
        return;
    FSortColumn = Value;
    if ((FOwner->TreeOptions().AutoOptions() & toAutoSort) && !FOwner->UpdateCount())
        FOwner->SortTree(FSortColumn, FSortDirection, true);
}

// Repaints even when no sorting follows, since the sort glyph in the header points the other way
// now.
void TVTHeader::SetSortDirection(TSortDirection Value)
{
    if (Value == FSortDirection)
        return;
    FSortDirection = Value;
    FOwner->Invalidate();
    if ((FOwner->TreeOptions().AutoOptions() & toAutoSort) && !FOwner->UpdateCount())
        FOwner->SortTree(FSortColumn, FSortDirection, true);
}

void TVTHeader::SetMainColumn(TColumnIndex Value)
{
    if (FOwner->ComponentState() & csLoading) {
        FMainColumn = Value;
        return;
    }
    // With no columns the upper limit is -1, and since it is applied last the result is -1, no
    // main column.
    Value = std::min(std::max(Value, 0), FColumns->Count() - 1);
    if (Value == FMainColumn)
        return;
    FMainColumn = Value;
    FOwner->MainColumnChanged();
    FOwner->Invalidate();
}

// Stored without a check against the number of columns. AdjustAutoSizeColumn copes with an index
// that fits none by taking the last column.
void TVTHeader::SetAutoSizeIndex(TColumnIndex Value)
{
    if (Value == FAutoSizeIndex)
        return;
    FAutoSizeIndex = Value;
    if (FOptions & hoAutoResize)
        FColumns->AdjustAutoSizeColumn(false);
}

// Spreads ChangeBy pixels evenly over the columns from RangeStartCol to RangeEndCol, which are
// list indices and not places on screen. The widths are worked out on copies and applied at the
// end. The result is the change achieved, which limits can make smaller than the one asked for.
int TVTHeader::ResizeColumns(int ChangeBy, TColumnIndex RangeStartCol, TColumnIndex RangeEndCol,
                             TVTColumnOptions Options)
{
    if (ChangeBy == 0 || !FColumns->IsValidColumn(RangeStartCol) || !FColumns->IsValidColumn(RangeEndCol) ||
        RangeStartCol > RangeEndCol)
        return 0;
    bool grow = ChangeBy > 0;
    int sign = grow ? 1 : -1;
    int remaining = std::abs(ChangeBy);
    int n = RangeEndCol - RangeStartCol + 1;
    std::vector<int> widths(static_cast<size_t>(n)), limits(static_cast<size_t>(n));
    auto col = [&](int i) -> TDataTreeColumn& { return (*FColumns)[RangeStartCol + i]; };
    // A column takes part when it has all the given flags. With no flags each column in the range
    // does.
    auto matches = [&](int i) { return (col(i).FOptions & Options) == Options; };
    for (int i = 0; i < n; ++i) {
        widths[size_t(i)] = col(i).FWidth;
        // The limit lies in the direction of the change: the maximum when growing, the minimum
        // when shrinking.
        limits[size_t(i)] = grow ? col(i).FMaxWidth : col(i).FMinWidth;
    }
    auto open = [&](int i) {
        return matches(i) &&
               (grow ? widths[size_t(i)] < limits[size_t(i)] : widths[size_t(i)] > limits[size_t(i)]);
    };
    int startIndex = grow ? 0 : n - 1;
    // One round may not be enough, because a column that reaches its limit leaves part of its
    // share. For 30 pixels and room for 5 and 100, the share is 15: the first column takes 5, the
    // second 15, and the next round gives the remaining 10 to the second.
    for (;;) {
        int openCount = 0, room = 0;
        for (int i = 0; i < n; ++i)
            if (open(i)) {
                ++openCount;
                room += std::abs(limits[size_t(i)] - widths[size_t(i)]);
            }
        // The fixed area may have to become narrower than the minimum widths allow. Then the limit
        // of a wide column drops by a tenth, from 50 to 45 say, and the round starts again. Only
        // the copy is lowered; FMinWidth keeps its value, and candidates with a limit of 10 or
        // less end the search.
        if (room < std::abs(ChangeBy) && (FStates & hsScaling) && !grow) {
            int candidate = -1, best = 0;
            for (int i = 0; i < n; ++i)
                if (matches(i) && col(i).FWidth > best) {
                    best = widths[size_t(i)];
                    candidate = i;
                }
            if (candidate >= 0 && limits[size_t(candidate)] > 10) {
                limits[size_t(candidate)] -= limits[size_t(candidate)] / 10;
                continue;
            }
        }
        if (openCount == 0)
            break;
        remaining = std::min(remaining, room);
        // 10 pixels over three open columns make a share of 3 and a rest of 1, which is handed out
        // singly further down.
        int share = remaining / openCount;
        int rest = remaining % openCount;
        if (share > 0)
            for (int i = 0; i < n; ++i)
                if (open(i)) {
                    int step = std::min(share, std::abs(limits[size_t(i)] - widths[size_t(i)]));
                    widths[size_t(i)] += sign * step;
                    remaining -= step;
                }
        // The guard bounds the walk, which may wrap round several times before it finds columns
        // for the rest.
        int guard = 0;
        for (int i = startIndex; rest > 0 && guard < 4 * n + 4; i += sign, ++guard) {
            // Past the end of the range, the marks are swapped and the walk starts over. The index
            // is set one step before the start, because the loop adds a step before the next test.
            if (i < 0 || i >= n) {
                for (int k = 0; k < n; ++k)
                    if (matches(k))
                        col(k).FBonusPixel = !col(k).FBonusPixel;
                i = startIndex - sign;
                continue;
            }
            // Growing gives the odd pixel to a column without the mark and sets it; shrinking
            // takes it from a marked one and clears it. Over many small changes the odd pixels
            // thus go round and do not pile up on one column.
            if (open(i) && col(i).FBonusPixel != grow) {
                widths[size_t(i)] += sign;
                col(i).FBonusPixel = grow;
                --rest;
                --remaining;
            }
        }
        if (remaining < 1)
            break;
    }
    // Tells SetWidth that the marks just made are to be kept.
    FStates |= hsResizing;
    int applied = 0;
    for (int i = 0; i < n; ++i)
        if (matches(i)) {
            // Measured and not taken from the plan: SetWidth may clamp the width, and it does not
            // store one for the auto-size column.
            int old = col(i).FWidth;
            col(i).SetWidth(widths[size_t(i)]);
            applied += col(i).FWidth - old;
        }
    FStates &= ~hsResizing;
    return applied;
}

// Runs from the last place to the first. A resize shifts what lies to its right, so the columns
// still to come keep their left edges while earlier ones slide.
void TVTHeader::RestoreColumns()
{
    for (int p = FColumns->Count() - 1; p >= 0; --p) {
        TDataTreeColumn& c = (*FColumns)[FColumns->ColumnFromPosition(unsigned(p))];
        if ((c.FOptions & (coResizable | coVisible)) == (coResizable | coVisible))
            c.RestoreLastWidth();
    }
}

// The order matters where a setter checks its value against something else: percentages before the
// height they limit, and columns before the main and sort columns, whose indices are cut to the
// number of columns.
void TVTHeader::Assign(TPersistent* Source)
{
    auto* src = dynamic_cast<TVTHeader*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    SetAutoSizeIndex(src->FAutoSizeIndex);
    Background = src->Background;
    FColumns->Assign(src->FColumns.get());
    FontColor = src->FontColor;
    FontHeight = src->FontHeight;
    FontName = src->FontName;
    FontPitch = src->FontPitch;
    FontStyle = src->FontStyle;
    MaxHeightPercent = src->MaxHeightPercent;
    MaxWidthPercent = src->MaxWidthPercent;
    MinHeightPercent = src->MinHeightPercent;
    MinWidthPercent = src->MinWidthPercent;
    SetHeight(src->FHeight);
    SetMainColumn(src->MainColumn());
    SetOptions(src->FOptions);
    ParentFont = src->ParentFont;
    SetSortColumn(src->FSortColumn);
    SetSortDirection(src->FSortDirection);
    FStyle = src->FStyle;
    // The image list and the menu are shared with the source, not copied.
    SetImages(src->FImages);
    SetPopupMenu(src->FPopupMenu);
}

// Registration with the old list is undone before the pointer is replaced, and the new one is
// registered after. The free notification goes to the tree, which is a component, as the header
// itself is not one.
void TVTHeader::SetImages(TCustomImageList* Value)
{
    if (Value == FImages)
        return;
    if (FImages) {
        FImages->UnRegisterChanges(&FImageChangeLink);
        FImages->RemoveFreeNotification(FOwner);
    }
    FImages = Value;
    if (FImages) {
        FImages->RegisterChanges(&FImageChangeLink);
        FImages->FreeNotification(FOwner);
    }
    if (!(FOwner->ComponentState() & csLoading))
        RepaintHeader();
}

TPopupMenu* TVTHeader::PopupMenu() const
{
    return FPopupMenu;
}

void TVTHeader::SetPopupMenu(TPopupMenu* Value)
{
    FPopupMenu = Value;
}

// Columns first, then the header's own fields in the order in which LoadFromStream takes them.
void TVTHeader::SaveToStream(TStream& S) const
{
    // The negative marker tells this format from the oldest one, which begins with the column
    // count, a number that is not negative. The version follows it.
    WriteInt(S, -1);
    WriteInt(S, 6);
    FColumns->SaveToStream(S);
    WriteInt(S, FAutoSizeIndex);
    WriteInt(S, int32_t(Background));
    WriteInt(S, FHeight);
    WriteInt(S, FOptions);
    WriteInt(S, FStyle);
    WriteInt(S, int32_t(FontColor));
    WriteInt(S, FontHeight);
    // Unlike the captions, the font name is stored as UTF-8 with a length in bytes.
    std::string name = WideToUtf8(FontName);
    WriteInt(S, int32_t(name.size()));
    if (!name.empty())
        S.WriteBuffer(name.data(), int32_t(name.size()));
    WriteInt(S, FontPitch);
    WriteInt(S, FontStyle);
    WriteInt(S, FMainColumn);
    WriteInt(S, FSortColumn);
    WriteInt(S, FSortDirection);
    WriteInt(S, ParentFont ? 1 : 0);
    WriteInt(S, FMaxHeight);
    WriteInt(S, FMinHeight);
    WriteInt(S, FDefaultHeight);
    WriteInt(S, MaxHeightPercent);
    WriteInt(S, MaxWidthPercent);
    WriteInt(S, MinHeightPercent);
    WriteInt(S, MinWidthPercent);
}

// Reads either format, the oldest one or the one with a version. Parts read before an error stay
// in force; the guard object below then brings flags and indices back to a consistent state.
void TVTHeader::LoadFromStream(TStream& S)
{
    // While this is set, changes to the columns neither repaint the tree nor refit the auto-size
    // column.
    FStates |= hsLoading;
    TVTHeaderOptions saved = FOptions;
    // Without options, the height setter does not reframe the window and no width is fitted to the
    // others before the stream's own options are known.
    FOptions = 0;
    // The destructor runs on a normal end and when a read throws, so loading is ended on both ways
    // out.
    struct TFinish {
        TVTHeader* H;
        TVTHeaderOptions Saved;
        ~TFinish()
        {
            if (!H->FOptions)
                H->FOptions = Saved;
            // A stream that broke off after the columns were cleared keeps the header's column indices
            // from before: they must not name columns that are gone.
            int count = H->FColumns->Count();
            if (H->FSortColumn >= count)
                H->FSortColumn = NoColumn;
            if (H->FAutoSizeIndex >= count)
                H->FAutoSizeIndex = NoColumn;
            H->FMainColumn = std::min(H->FMainColumn, count - 1);
            H->FStates &= ~hsLoading;
            H->FOwner->DoColumnResize(NoColumn);
        }
    } finish{this, saved};
    // A first number that is not negative is already the column count. The stream steps back over
    // it so that the columns read it themselves, and -1 marks the format without the later fields.
    int version = ReadInt(S);
    if (version < 0)
        version = ReadInt(S);
    else {
        S.Seek(-4, soCurrent);
        version = -1;
    }
    // Columns come before the indices that refer to them: SetMainColumn and SetSortColumn cut
    // their values to the number of columns present.
    FColumns->LoadFromStream(S, version);
    SetAutoSizeIndex(ReadInt(S));
    Background = TColumnColor(ReadInt(S));
    // A stream with height limits of its own has its height applied within them, once they are read.
    int height = ReadClamped(S, 0, StreamHeightLimit);
    if (version <= 4)
        SetHeight(height);
    // The old options return before SetOptions runs, so that it compares the stream's options with
    // those the window is showing and acts on the true difference.
    FOptions = saved;
    SetOptions(TVTHeaderOptions(ReadInt(S) & 0xFFFF));
    FStyle = TVTHeaderStyle(ReadClamped(S, hsThickButtons, hsXPStyle));
    FontColor = TColumnColor(ReadInt(S));
    // Negative heights are let through because Windows uses them for fonts sized by their
    // characters and not by their cell.
    FontHeight = ReadClamped(S, -StreamHeightLimit, StreamHeightLimit);
    int32_t n = ReadInt(S);
    // The length counts bytes, so it can be compared with the rest of the stream directly, without
    // the doubling in ReadText.
    if (n < 0 || n > S.GetSize() - S.GetPosition())
        throw EReadError(L"Stream read error");
    std::string name(size_t(n), '\0');
    if (n)
        S.ReadBuffer(name.data(), n);
    FontName = Utf8ToWide(name);
    FontPitch = ReadClamped(S, fpDefault, fpFixed);
    FontStyle = uint8_t(ReadInt(S) & (fsBold | fsItalic | fsUnderline | fsStrikeOut));
    if (version > 0) {
        SetMainColumn(ReadInt(S));
        SetSortColumn(ReadInt(S));
        SetSortDirection(TSortDirection(ReadClamped(S, sdAscending, sdDescending)));
    }
    if (version > 4) {
        ParentFont = ReadInt(S) != 0;
        // Stored directly, without notification, but as a consistent set: MinHeight <= DefaultHeight <=
        // MaxHeight.
        int maxHeight = ReadClamped(S, 0, StreamHeightLimit);
        // The minimum is cut to the maximum, and the default is then read between the two. A
        // stored maximum of 100 with a minimum of 150 gives 100 for all three.
        int minHeight = std::min(ReadClamped(S, 0, StreamHeightLimit), maxHeight);
        FMaxHeight = maxHeight;
        FMinHeight = minHeight;
        FDefaultHeight = ReadClamped(S, minHeight, maxHeight);
        MaxHeightPercent = uint8_t(ReadClamped(S, 0, StreamPercentLimit));
        MaxWidthPercent = uint8_t(ReadClamped(S, 0, StreamPercentLimit));
        MinHeightPercent = uint8_t(ReadClamped(S, 0, StreamPercentLimit));
        MinWidthPercent = uint8_t(ReadClamped(S, 0, StreamPercentLimit));
        SetHeight(height);
    }
}

// Despite their names the range ends are places on screen, translated to indices one by one. A
// negative start or end stands for the first or last column, and an empty range returns before any
// event is fired.
void TVTHeader::AutoFitColumns(bool Animated, TSmartAutoFitType SmartAutoFitType, int RangeStartCol,
                               int RangeEndCol)
{
    int count = FColumns->Count();
    if (RangeStartCol < 0)
        RangeStartCol = 0;
    RangeEndCol = RangeEndCol < 0 ? count - 1 : std::min(RangeEndCol, count - 1);
    if (RangeStartCol > RangeEndCol)
        return;
    TBaseDataTree& tree = *FOwner;
    tree.BeginOperation();
    // Ends the operation on each way out, an exception from an event handler included.
    struct TEnd {
        TBaseDataTree& Tree;
        ~TEnd() { Tree.EndOperation(); }
    } end{tree};
    if (tree.OnBeforeAutoFitColumns)
        tree.Fire(tree.OnBeforeAutoFitColumns, this, SmartAutoFitType);
    for (int p = RangeStartCol; p <= RangeEndCol; ++p) {
        TColumnIndex index = FColumns->ColumnFromPosition(unsigned(p));
        if (!FColumns->IsValidColumn(index))
            continue;
        TDataTreeColumn& c = (*FColumns)[index];
        if ((c.Options() & (coResizable | coVisible)) != (coResizable | coVisible))
            continue;
        bool allowed = true;
        tree.DoBeforeAutoFitColumn(index, SmartAutoFitType, allowed);
        // After a cancel the loop still runs on, but it passes the remaining columns by without
        // measuring them, and the closing event is fired.
        if (!allowed || tree.OperationCanceled())
            continue;
        // Smart measuring is chosen for the whole call or left to each column's coSmartResize
        // flag; with another type it is off.
        bool smart = SmartAutoFitType == smaAllColumns ||
                     (SmartAutoFitType == smaUseColumnOption && (c.Options() & coSmartResize));
        int width = tree.GetMaxColumnWidth(index, smart);
        if (Animated)
            FColumns->AnimatedResize(index, width);
        else
            c.SetWidth(width);
        tree.DoAfterAutoFitColumn(index);
    }
    if (tree.OnAfterAutoFitColumns)
        tree.Fire(tree.OnAfterAutoFitColumns, this);
}

// Shares a change of the client width among the visible columns with coAutoSpring. The width
// before the change is in FLastWidth, where 0 means that none has been recorded and there is
// nothing to compare with.
void TVTHeader::DistributeSpringWidth()
{
    int width = FOwner->ClientWidth();
    if ((FOptions & hoAutoSpring) && FLastWidth != 0) {
        float difference = float(width - FLastWidth);
        int sign = difference >= 0 ? 1 : -1;
        std::vector<TDataTreeColumn*> springs;
        for (int i = 0; i < FColumns->Count(); ++i) {
            TDataTreeColumn& c = (*FColumns)[i];
            if ((c.Options() & (coAutoSpring | coVisible)) == (coAutoSpring | coVisible))
                springs.push_back(&c);
        }
        if (difference != 0 && !springs.empty()) {
            float part = std::fabs(difference) / float(springs.size());
            float rest = std::fabs(difference);
            for (TDataTreeColumn* c : springs) {
                // Fractions are carried over to the next call. A growth of 10 over four columns is
                // 2.5 each: they take 2 and keep 0.5, and with the next growth of 10 they reach 3
                // and keep nothing.
                float value = c->FSpringRest + part;
                if (value >= 1)
                    c->SetWidth(c->FWidth + sign * int(std::trunc(value)));
                c->FSpringRest = value - std::trunc(value);
                rest -= part;
                if (rest < 0)
                    break;
            }
        }
    }
    // Recorded with hoAutoSpring off too, so that switching it on later does not hand out an old
    // difference.
    FLastWidth = width;
}

// Brings the header's height and the width of the fixed columns back within their percentages of
// the window. It needs a window and does nothing while the tree or the header is loading or the
// tree is being destroyed.
void TVTHeader::ApplyFixedAreaConstraints()
{
    TComponentState busy = csLoading | csReading | csWriting | csDestroying;
    if ((FOwner->ComponentState() & busy) || (FStates & hsLoading) || !FOwner->HandleAllocated())
        return;
    FStates |= hsScaling;
    // Clears both flags at the end: the scaling is over, and a scaling noted by SetHeight before
    // the window existed is now done.
    struct TDone {
        THeaderStates& States;
        ~TDone() { States &= ~(hsScaling | hsNeedScaling); }
    } done{FStates};
    SetHeight(FHeight);
    if (MinHeightPercent > 0 || MaxHeightPercent > 0) {
        for (int i = 0; i < FColumns->Count(); ++i) {
            TDataTreeColumn& c = (*FColumns)[i];
            if (c.IsFixed() && c.FWidth < c.FMinWidth)
                c.FWidth = c.FMinWidth;
        }
        int fixed = FColumns->GetVisibleFixedWidth();
        int client = FOwner->ClientWidth();
        // For a client width of 600 and a maximum of 50 percent, the limit is 300. Fixed columns
        // of 360 together are then narrowed by 60 in ResizeColumns. The maximum is tested first,
        // so a contradictory minimum does not count.
        int minW = client * MinWidthPercent / 100, maxW = client * MaxWidthPercent / 100;
        if (MaxWidthPercent > 0 && fixed > maxW)
            ResizeColumns(maxW - fixed, 0, FColumns->Count() - 1, coVisible | coFixed);
        else if (MinWidthPercent > 0 && fixed < minW)
            ResizeColumns(minW - fixed, 0, FColumns->Count() - 1, coVisible | coFixed);
        // The loop above may have written widths directly, without the layout that SetWidth
        // brings.
        FColumns->RecalculatePositions(false);
    }
}

// ============================================================================================== painting

void TVTHeader::SetFont(const TFont& Font)
{
    FontName = Font.Name();
    FontHeight = Font.Height();
    FontStyle = uint8_t(Font.Style());
    FontPitch = int(Font.Pitch());
    FontColor = ColorToColumnColor(Font.Color());
    ParentFont = false;
    RepaintHeader();
}

// The way back from SetFont: with ParentFont the stored fields are passed over and the tree's font
// is copied.
void TVTHeader::GetFont(TFont& Font) const
{
    if (ParentFont) {
        Font.Assign(FOwner->Font());
        return;
    }
    Font.SetName(FontName);
    Font.SetHeight(FontHeight);
    Font.SetStyle(TFontStyles(FontStyle));
    Font.SetPitch(TFontPitch(FontPitch));
    Font.SetColor(ColumnColorToColor(FontColor));
}

namespace {

// A GDI pen for the length of a few lines.
class TScopedPen {
public:
    TScopedPen(HDC DC, COLORREF Color) : FDC(DC), FPen(CreatePen(PS_SOLID, 1, Color))
    {
        // The tool found in the device context is kept, because it must be selected again before
        // the pen can be deleted.
        FOld = SelectObject(DC, FPen);
    }
    ~TScopedPen()
    {
        // Selecting the old tool comes first; GDI does not delete a pen that is still selected.
        SelectObject(FDC, FOld);
        DeleteObject(FPen);
    }
    // A copy would delete the same pen a second time.
    TScopedPen(const TScopedPen&) = delete;
    TScopedPen& operator=(const TScopedPen&) = delete;

private:
    HDC FDC;
    HPEN FPen;
    HGDIOBJ FOld;
};

void FillSolid(HDC DC, const RECT& R, COLORREF Color)
{
    HBRUSH brush = CreateSolidBrush(Color);
    FillRect(DC, &R, brush);
    DeleteObject(brush);
}

// Draws a connected line through the points, of which there must be at least one. LineTo leaves
// out the end point, so the last pixel of the chain is not drawn; callers allow for that in their
// coordinates.
void Line(HDC DC, COLORREF Color, std::initializer_list<POINT> Points)
{
    TScopedPen pen(DC, Color);
    auto it = Points.begin();
    MoveToEx(DC, it->x, it->y, nullptr);
    for (++it; it != Points.end(); ++it)
        LineTo(DC, it->x, it->y);
}

// One step darker in the XP-like cell's bottom shading, per channel.
COLORREF Darker(COLORREF Color, int Steps)
{
    // Subtracts a little more from green and blue than from red and stops at 0. The idle fill of
    // red 235, green 234, blue 219 becomes 224, 222, 207 after one step and 213, 210, 195 after
    // two.
    auto channel = [&](int Value, int Step) { return std::max(Value - Steps * Step, 0); };
    return RGB(channel(GetRValue(Color), 11), channel(GetGValue(Color), 12), channel(GetBValue(Color), 12));
}

// The frame of a header cell in a non-XP style: edges and DrawEdge flags for normal, pressed and hot cells.
struct THeaderFrame {
    UINT NormalEdge, NormalFlags, PressedEdge, PressedFlags, HotEdge, HotFlags;
};

THeaderFrame FrameOf(TVTHeaderStyle Style)
{
    switch (Style) {
    case hsThickButtons:
        return {EDGE_RAISED, 0x380B, EDGE_RAISED, 0x780F, 0, 0};
    case hsFlatButtons:
        return {BDR_RAISEDINNER, 0x280B, BDR_SUNKENOUTER, 0x280F, 0, 0};
    case hsPlates:
        return {BDR_RAISEDINNER, 0x380F, BDR_SUNKENOUTER, 0x280F, BDR_RAISEDINNER, 0x280B};
    // The XP style gets an empty frame, since PaintXPStyleCell draws its cells and DrawEdge is not
    // reached.
    default:
        return {};
    }
}

constexpr int HeaderItemPart = 1, HeaderItemRightPart = 2;
constexpr int HeaderNormalState = 1, HeaderHotState = 2, HeaderPressedState = 3;

} // namespace

// DT_CALCRECT measures without drawing. The rectangle is first shrunk to one pixel, so that the
// result comes from the text and not from the size passed in.
void TDataTreeColumns::MeasureCaptionRect(HDC DC, const String& Caption, TRect& Bounds, unsigned DrawFormat)
{
    Bounds.right = Bounds.left + 1;
    Bounds.bottom = Bounds.top + 1;
    RECT r = Bounds;
    DrawTextW(DC, Caption.c_str(), int(Caption.size()), &r, DrawFormat | DT_CALCRECT);
    Bounds = r;
}

// Breaks a caption into lines that fit the width of Bounds, joined by line feeds. Words are added
// to a line while it fits, so "Last change date" in a cell with room for "Last change" gives two
// lines. Blanks and control characters at both ends are dropped, and a caption of nothing else
// gives an empty result.
void TDataTreeColumns::WrapHeaderCaption(HDC DC, const String& Caption, const TRect& Bounds, String& Result,
                                         unsigned DrawFormat, bool RightToLeft)
{
    Result.clear();
    size_t first = 0, last = Caption.size();
    while (first < last && Caption[first] <= L' ')
        ++first;
    while (last > first && Caption[last - 1] <= L' ')
        --last;
    if (first == last)
        return;
    String s = Caption.substr(first, last - first);
    // The next word to place is always the last of the list.
    std::vector<String> words;
    for (size_t start = 0;;) {
        size_t space = s.find(L' ', start);
        words.push_back(s.substr(start, space == String::npos ? String::npos : space - start));
        if (space == String::npos)
            break;
        start = space + 1;
    }
    // Left to right the first word must come last in the list, so the order is turned round. Right
    // to left the list stays, the last word is placed first, and earlier ones are added to its
    // left.
    if (!RightToLeft)
        std::reverse(words.begin(), words.end());
    int maxWidth = Bounds.Width();
    // A caption fits by its own width: the bounds' left edge lies anywhere in the header.
    auto fits = [&](const String& Text) {
        TRect measured = Bounds;
        MeasureCaptionRect(DC, Text, measured, DrawFormat);
        return measured.Width() <= maxWidth;
    };
    while (!words.empty()) {
        String line;
        bool firstWord = true;
        while (!words.empty()) {
            String& word = words.back();
            String candidate = firstWord ? word : RightToLeft ? word + L" " + line : line + L" " + word;
            if (fits(candidate)) {
                line = candidate;
                words.pop_back();
                firstWord = false;
                continue;
            }
            // The line has at least one word already, so this one waits for the next line.
            if (!firstWord)
                break;
            // A word wider than the cell is cut: as much of it as fits, at least one character a line. Words
            // of one character or none (between two spaces) go whole, even into bounds of no width.
            if (word.size() <= 1) {
                line = word;
                words.pop_back();
                break;
            }
            // One character is taken even if it does not fit. Without that, a very narrow cell
            // would keep the loop from ending.
            size_t keep = 1;
            // Tries the longest part first and stops at the first that fits, measuring anew for
            // each length. Right to left it is the end of the word that goes on this line.
            for (size_t len = word.size() - 1; len >= 2; --len) {
                String part = RightToLeft ? word.substr(word.size() - len) : word.substr(0, len);
                if (fits(part)) {
                    keep = len;
                    break;
                }
            }
            if (RightToLeft) {
                line = word.substr(word.size() - keep);
                word = word.substr(0, word.size() - keep);
            } else {
                line = word.substr(0, keep);
                // The remainder stays in the list as the next word, to be tried with others on the
                // following line.
                word = word.substr(keep);
            }
            break;
        }
        Result += line + L"\n";
    }
    // Removes the line feed after the last line. There is one, as a caption with no words has
    // returned before.
    Result.pop_back();
}

// Draws a caption already placed by PlaceCaptionAndGlyphs. A wrapped one comes with its line feeds
// and is drawn as it is, while one that is not wrapped is shortened if it is wider than its
// bounds.
void TDataTreeColumns::DrawHeaderCaption(HDC DC, const String& Caption, TRect Bounds, bool Enabled, bool Hot,
                                         unsigned DrawFormat, bool WrapCaption)
{
    String text = Caption;
    if (!WrapCaption && TextLineWidth(DC, text, DT_NOPREFIX) > Bounds.Width())
        text = ShortenText(DC, text, Bounds.Width());
    // An unwrapped caption is one line, inked at the width it was shortened and placed by.
    if (!WrapCaption && text.find_first_of(L"\r\n") == String::npos)
        DrawFormat |= DT_SINGLELINE;
    auto draw = [&](RECT& R) { DrawTreeTextLine(DC, text, R, DrawFormat); };
    SetBkMode(DC, TRANSPARENT);
    RECT r = Bounds;
    if (Enabled) {
        // The font is fetched for its colour alone; the device context already has the header's
        // font selected by PaintHeader.
        TFont font;
        FHeader->GetFont(font);
        TColor color = Hot ? FHeader->Tree().Colors().HeaderHotColor() : font.Color();
        SetTextColor(DC, ColorToColorRef(color));
        draw(r);
    } else {
        // A disabled caption looks engraved: a light copy one pixel down and to the right, then
        // the dark one over it. The order matters, as the dark text must lie on top.
        OffsetRect(&r, 1, 1);
        SetTextColor(DC, ColorToColorRef(clBtnHighlight));
        draw(r);
        r = Bounds;
        SetTextColor(DC, ColorToColorRef(clBtnShadow));
        draw(r);
    }
}

// Draws one cell in the XP look without the help of themes; PaintHeader also uses it for the
// header's background. Down takes precedence over Hover when both are set.
void TDataTreeColumns::PaintXPStyleCell(HDC DC, const TRect& R, bool DrawSplitter, bool Down, bool Hover)
{
    COLORREF fill = Down ? 0xD8DFDE : Hover ? 0xF3F8FA : 0xDBEAEB;
    FillSolid(DC, R, fill);
    int l = R.left, t = R.top, r = R.right, b = R.bottom;
    if (DrawSplitter && !Down && !Hover) {
        Line(DC, 0xB2C5C7, {{r - 2, t + 3}, {r - 2, b - 5}});
        Line(DC, 0xFFFFFF, {{r - 1, t + 3}, {r - 1, b - 5}});
    }
    if (Down) {
        Line(DC, 0x97A5A5, {{l, t}, {l, b - 1}, {r - 1, b - 1}, {r - 1, t - 1}});
        Line(DC, 0xB8C2C1, {{l + 1, b - 2}, {l + 1, t}, {r - 1, t}});
        Line(DC, 0xC9D1D0, {{l + 2, b - 2}, {l + 2, t + 1}, {r - 1, t + 1}});
    } else if (Hover) {
        // The hot underline: the top three rows of the underline pieces.
        HIMAGELIST glyphs = UtilityGlyphs()->Handle();
        auto piece = [&](int Index, int X, int Width) {
            ImageList_DrawEx(glyphs, Index, DC, X, b - 3, Width, 3, CLR_NONE, CLR_NONE, ILD_NORMAL);
        };
        int width = R.Width();
        // A wide cell gets an end piece on the left, middle pieces of 16 pixels and an end piece
        // on the right. In a cell of 40 pixels from 0, they lie at 0, 16 and 24, the last one
        // covering part of the middle.
        if (width > 32) {
            piece(6, l, 16);
            int x = l + 16;
            do {
                piece(7, x, 16);
                x += 16;
            } while (x + 16 < r);
            piece(8, r - 16, 16);
        } else {
            // Too narrow for both ends at full width: the right piece is drawn first and the left
            // one covers half the cell over it. The right piece can begin before the cell, where
            // the clipping of PaintHeader cuts it off.
            piece(8, r - 16, 16);
            piece(6, l, width / 2);
        }
    } else {
        // The bottom edge darkens over three rows. Pressed and hot cells have marks of their own
        // and do without it.
        Line(DC, Darker(fill, 1), {{l, b - 3}, {r, b - 3}});
        Line(DC, Darker(fill, 2), {{l, b - 2}, {r, b - 2}});
        Line(DC, 0xB8C7CB, {{l, b - 1}, {r, b - 1}});
    }
}

// Works out where caption, header glyph and sort glyph go, first relative to the cell's corner,
// then moved to Client at the end. It also leaves the text to draw in FCaptionText. With nothing
// to place, the results are left untouched.
void TDataTreeColumn::PlaceCaptionAndGlyphs(HDC DC, TRect Client, bool UseHeaderGlyph, bool UseSortGlyph,
                                            TPoint& HeaderGlyphPos, TPoint& SortGlyphPos, TRect& TextBounds,
                                            unsigned DrawFormat)
{
    bool hasCaption = !FText.empty();
    if (!hasCaption && !UseHeaderGlyph && !UseSortGlyph)
        return;
    bool rtl = FBiDiMode != bdLeftToRight;
    TAlignment alignment = CaptionAlignment();
    // Right to left, left and right change places, and the sort glyph moves to the other side of
    // the caption. Centred captions stay centred.
    if (rtl && alignment != taCenter)
        alignment = alignment == taLeftJustify ? taRightJustify : taLeftJustify;
    int cw = Client.Width(), ch = Client.Height();
    TBaseDataTree& tree = FOwner->Header().Tree();
    int gw = 0, gh = 0, sw = 0, sh = 0;
    if (UseHeaderGlyph) {
        // A check box takes its picture from the tree's check images and not from the header's.
        // Without a list the glyph counts as 0 wide and high.
        TCustomImageList* list =
            CheckBox ? tree.GetCheckImageList(tree.CheckImageKind()) : FOwner->Header().Images();
        if (list)
            gw = list->Width(), gh = list->Height();
    }
    if (UseSortGlyph) {
        sw = UtilityGlyphs()->Width(), sh = UtilityGlyphs()->Height();
        SortGlyphPos.y = (ch - sh) / 2;
    }
    int tw = 0, th = 0, ts = 0;
    bool wrap = (FOptions & coWrapCaption) != 0;
    if (hasCaption) {
        // The gap belongs to the caption: without one, the glyph is placed as if there were no
        // text and no space beside it.
        ts = FSpacing;
        if (wrap) {
            // The height comes from the lines of the last wrap, or from the plain caption before
            // there is one, because the width to wrap into is known only at the end of this
            // method.
            if (FCaptionText.empty())
                FCaptionText = FText;
            TRect measured = Client;
            TDataTreeColumns::MeasureCaptionRect(DC, FCaptionText, measured, DrawFormat);
            tw = cw;
            th = measured.Height();
        } else {
            FCaptionText = FText;
            SIZE size{0, 0};
            GetTextExtentPoint32W(DC, FText.c_str(), int(FText.size()), &size);
            tw = TextLineWidth(DC, FText, DT_NOPREFIX) + 2;
            th = size.cy;
        }
    }
    TextBounds = TRect(0, 0, tw, th);
    TPoint textPos;
    int m = FMargin, s = FSpacing;
    // The glyph stands beside the caption or, otherwise, above or below it. Beside, both are
    // centred vertically on their own; stacked, they are centred as one block.
    bool side = FLayout == blGlyphLeft || FLayout == blGlyphRight;
    bool glyphLeft = FLayout == blGlyphLeft && UseHeaderGlyph,
         glyphRight = FLayout == blGlyphRight && UseHeaderGlyph;

    // A sort glyph by itself goes to the middle of the cell, whatever the alignment.
    if (UseSortGlyph && !UseHeaderGlyph && !hasCaption)
        SortGlyphPos = TPoint((cw - sw) / 2, (ch - sh) / 2);
    else {
        if (side || !UseHeaderGlyph) {
            HeaderGlyphPos.y = (ch - gh) / 2;
            textPos.y = th < ch ? (ch - th) / 2 : 0;
        } else if (FLayout == blGlyphTop) {
            // With a cell height of 40, a glyph of 16, a text of 13 and a gap of 3, the block
            // starts at (40 - 32) / 2 = 4 and the text at 4 + 16 + 3 = 23.
            HeaderGlyphPos.y = (ch - gh - th - ts) / 2;
            textPos.y = HeaderGlyphPos.y + gh + ts;
        } else {
            textPos.y = (ch - gh - th - ts) / 2;
            HeaderGlyphPos.y = textPos.y + th + ts;
        }
        int x;
        switch (alignment) {
        case taLeftJustify:
            // x moves right past each part placed. With a margin of 4, a spacing of 3, a glyph of
            // 16 and a text of 50, the glyph lies at 4, the text at 23 and the sort glyph at 76.
            x = m;
            if (rtl && UseSortGlyph) {
                SortGlyphPos.x = x;
                x += sw + s;
            }
            if (side) {
                if (glyphLeft) {
                    HeaderGlyphPos.x = x;
                    x += gw + s;
                }
                textPos.x = x;
                x += tw + ts;
                if (glyphRight) {
                    HeaderGlyphPos.x = x;
                    x += gw + s;
                }
            } else {
                textPos.x = x;
                if (!UseHeaderGlyph)
                    x += tw + ts;
                else {
                    // The glyph is centred over or under the caption but not pushed left of the
                    // starting point. The sort glyph then goes behind whichever of the two reaches
                    // further.
                    HeaderGlyphPos.x = std::max((cw - gw) / 2, x);
                    x = std::max(HeaderGlyphPos.x + gw + s, textPos.x + tw + ts);
                }
            }
            if (!rtl && UseSortGlyph)
                SortGlyphPos.x = x;
            break;
        case taCenter: {
            if (side) {
                x = (cw - gw - ts - tw) / 2;
                if (glyphLeft) {
                    HeaderGlyphPos.x = x;
                    x += gw + ts;
                }
                textPos.x = x;
                if (glyphRight)
                    HeaderGlyphPos.x = x + tw + ts;
            } else {
                HeaderGlyphPos.x = (cw - gw) / 2;
                textPos.x = (cw - tw) / 2;
                // Makes up for the sort glyph beside the caption, so that the two together look
                // centred.
                if (UseSortGlyph)
                    textPos.x -= sw / 2;
            }
            // The outer edges of caption and glyph together; the sort glyph goes outside them, on
            // the right, or on the left when reading right to left.
            int minLeft = textPos.x, maxRight = textPos.x + tw;
            if (UseHeaderGlyph) {
                minLeft = std::min<int>(HeaderGlyphPos.x, textPos.x);
                maxRight = std::max<int>(textPos.x + tw, HeaderGlyphPos.x + gw);
            }
            if (UseSortGlyph)
                SortGlyphPos.x = rtl ? minLeft - s - sw : maxRight + s;
            break;
        }
        case taRightJustify:
            // The same as for left alignment, seen from the right: x moves left. In a cell of 100
            // with a margin of 4, a spacing of 3 and a sort glyph of 16, the glyph lies at 80 and
            // a text of 50 at 27.
            x = cw - m;
            if (!rtl && UseSortGlyph) {
                SortGlyphPos.x = x - sw;
                x -= sw + s;
            }
            if (side) {
                if (glyphRight) {
                    HeaderGlyphPos.x = x - gw;
                    x -= gw + s;
                }
                textPos.x = x - tw;
                x = textPos.x - ts;
                if (glyphLeft) {
                    HeaderGlyphPos.x = x - gw;
                    x -= gw + s;
                }
            } else {
                textPos.x = x - tw;
                if (!UseHeaderGlyph)
                    x = textPos.x - ts;
                else {
                    HeaderGlyphPos.x = (cw - gw) / 2;
                    // A centred glyph would run into the room already given to the sort glyph, so
                    // it moves left.
                    if (x < HeaderGlyphPos.x + gw + s)
                        HeaderGlyphPos.x = x - gw - s;
                    x = std::min<int>(textPos.x - ts, HeaderGlyphPos.x - s);
                }
            }
            if (rtl && UseSortGlyph)
                SortGlyphPos.x = x - sw;
            break;
        }
    }

    // Keep everything inside the margins; the caption gives way to the glyphs.
    int minLeft = m, maxRight = cw - m;
    if (UseSortGlyph) {
        if (!rtl) {
            if (maxRight < SortGlyphPos.x + sw)
                SortGlyphPos.x = maxRight - sw;
            maxRight = SortGlyphPos.x - s;
        }
        // Applied after the right limit, so in a cell too narrow for the glyph the left edge holds
        // and the right side sticks out.
        SortGlyphPos.x = std::max<int>(SortGlyphPos.x, minLeft);
        if (rtl)
            minLeft = SortGlyphPos.x + sw + s;
        // Moved to the header's coordinates last, because the limits above are still relative to
        // the cell.
        SortGlyphPos.x += Client.left;
        SortGlyphPos.y += Client.top;
    }
    if (UseHeaderGlyph) {
        if (maxRight < HeaderGlyphPos.x + gw)
            HeaderGlyphPos.x = maxRight - gw;
        if (FLayout == blGlyphRight)
            maxRight = HeaderGlyphPos.x - s;
        HeaderGlyphPos.x = std::max<int>(HeaderGlyphPos.x, minLeft);
        if (FLayout == blGlyphLeft)
            minLeft = HeaderGlyphPos.x + gw + s;
        HeaderGlyphPos.x += Client.left;
        HeaderGlyphPos.y += Client.top;
    }
    if (hasCaption) {
        textPos.x = std::max<int>(textPos.x, minLeft);
        TextBounds.Offset(textPos.x, textPos.y);
        TextBounds.right = std::min<LONG>(TextBounds.right, maxRight);
        TextBounds.Offset(Client.left, Client.top);
        // Now the true width is known and the caption can be wrapped into it. PaintHeader draws
        // this text through CaptionText().
        if (wrap) {
            String wrapped;
            TDataTreeColumns::WrapHeaderCaption(DC, FText, TextBounds, wrapped, DrawFormat,
                                                (DrawFormat & DT_RTLREADING) != 0);
            FCaptionText = wrapped;
        }
    }
}

// Paints the whole header into a bitmap and copies it to DC in one go, so nothing half-drawn
// shows. R is the header's area in DC, and HOffset is the scroll offset for the columns that are
// not fixed.
void TDataTreeColumns::PaintHeader(HDC DC, const TRect& R, int HOffset)
{
    TBaseDataTree& tree = FHeader->Tree();
    TVTHeaderOptions options = FHeader->Options();
    // The tree may not have laid out its header yet; then the rectangle follows from R and the
    // height.
    TRect headerRect = tree.FHeaderRect;
    if (headerRect.IsEmpty())
        headerRect = TRect(0, 0, R.right, R.top + FHeader->Height());
    // Only the part of the header inside the window shows. Backgrounds and cells are drawn within it and
    // a margin, so their far edges stay out of sight, and a header or a column thousands of pixels large
    // costs what the window shows, not what it asks for.
    constexpr int ShownMargin = 16;
    TRect shown = R;
    shown.bottom = std::max<LONG>(R.top, std::min<LONG>(R.bottom, R.top + tree.Height()));
    TRect reach = shown;
    InflateRect(&reach, ShownMargin, ShownMargin);
    auto drawn = [&reach](const TRect& Part) {
        TRect r;
        IntersectRect(&r, &Part, &reach);
        return r;
    };
    // The bitmap is kept between paints, which saves creating it anew, and is sized to fit on each
    // call.
    if (!FHeaderBitmap)
        FHeaderBitmap = std::make_unique<TBitmap>();
    TBitmap& bitmap = *FHeaderBitmap;
    bitmap.SetPixelFormat(pf32bit);
    bitmap.SetSize(std::max<int>(R.Width(), headerRect.right),
                   std::min<int>(headerRect.bottom, shown.bottom + ShownMargin));
    bool designing = (tree.ComponentState() & csDesigning) != 0;
    // Handlers of the application do not run in the designer, where the header is drawn by
    // default.
    bool ownerDraw = (options & hoOwnerDraw) && !designing;
    // The newer way needs both handlers, one to say which parts it draws and one to draw them. If
    // either is missing, the simple OnHeaderDraw gets its turn.
    bool advanced = ownerDraw && tree.OnAdvancedHeaderDraw && tree.OnHeaderDrawQueryElements;
    bool classic = ownerDraw && tree.OnHeaderDraw && !advanced;

    THeaderPaintInfo info;
    TCanvas* canvas = bitmap.Canvas();
    info.TargetCanvas = canvas;
    TFont font;
    FHeader->GetFont(font);
    canvas->Font()->Assign(&font);
    // The font and its colour go into the DC now: the layout measures with the DC directly.
    canvas->TextExtent(String());
    HDC dc = canvas->Handle();
    LayOutLike(dc, DC);
    THeaderFrame frame = FrameOf(FHeader->Style());
    HTHEME theme = tree.HasState(tsUseThemes) && tree.HandleAllocated()
                       ? OpenThemeData(tree.Handle(), L"HEADER")
                       : nullptr;
    // The theme handle is released on every way out, also when a handler throws.
    struct TCloseTheme {
        HTHEME Theme;
        ~TCloseTheme()
        {
            if (Theme)
                CloseThemeData(Theme);
        }
    } closeTheme{theme};

    THeaderPaintElements elements = 0;
    if (advanced) {
        info.PaintRectangle = R;
        info.Column = nullptr;
        tree.DoHeaderDrawQueryElements(info, elements);
    }
    // The background has one painter: the handler if it claimed it, else the theme, else the
    // style. The same ranking holds for the cells below.
    if (elements & hpeBackground)
        tree.DoAdvancedHeaderDraw(info, hpeBackground);
    else if (theme) {
        RECT r = drawn(R);
        DrawThemeBackground(theme, dc, HeaderItemRightPart, HeaderNormalState, &r, nullptr);
    } else if (FHeader->Style() == hsXPStyle)
        PaintXPStyleCell(dc, drawn(headerRect), false, false, false);
    else
        FillSolid(dc, drawn(R), ColorToColorRef(ColumnColorToColor(FHeader->Background)));

    // Right to left the cells start further right, so that the last one ends at the header's right end.
    int start = R.left + (tree.UseRightToLeftAlignment() ? tree.GetRTLAlignmentShift(false) : 0);
    TRect run(start, R.top, start, R.bottom);
    // run is where a column would lie after scrolling, clip the part of it that may show. The two
    // differ where a scrolled column slides under the fixed ones.
    TRect clip = run;
    info.ShowRightBorder =
        FHeader->Style() == hsThickButtons || !(options & hoAutoResize) || tree.BevelKind() == bkNone;
    int count = Count();
    for (int position = 0; position < count && position < int(FPositionToIndex.size()); ++position) {
        TDataTreeColumn& column = *FItems[size_t(FPositionToIndex[size_t(position)])];
        TVTColumnOptions columnOptions = column.Options();
        if (!(columnOptions & coVisible))
            continue;
        // The offset is added once, at the first column that is not fixed, and the following ones
        // join on. With 50 pixels of fixed columns and an offset of -30, a column of 80 runs from
        // 20 to 100 but is clipped to 50 to 100.
        if (!(columnOptions & coFixed)) {
            run.right += HOffset;
            HOffset = 0;
        }
        clip.left = clip.right;
        clip.right = std::max<LONG>(run.right + column.Width(), clip.right);
        run.left = run.right;
        run.right = run.left + column.Width();
        // The columns run from left to right, so those after this one lie outside as well.
        if (R.right < run.left)
            break;
        // A scrolled column hidden under the fixed ones.
        if (run.right <= R.left || run.right <= clip.left)
            continue;
        RECT cellClip;
        IntersectRect(&cellClip, &clip, &R);
        // The device context takes a copy of the region, which can therefore be deleted straight
        // away.
        HRGN region = CreateRectRgnIndirect(&cellClip);
        SelectClipRgn(dc, region);
        DeleteObject(region);

        int index = column.Index();
        info.IsHoverIndex = index == HoverIndex && (options & hoHotTrack) && (columnOptions & coEnabled);
        info.IsDownIndex = index == DownIndex;
        info.DropMark = dmmNone;
        // The mark shows where a dragged column would land; the dragged column itself gets none.
        if ((columnOptions & coShowDropMark) && index == DropTarget && index != DragIndex)
            info.DropMark = DropBefore ? dmmLeft : dmmRight;
        info.IsEnabled = (columnOptions & coEnabled) && tree.Enabled();
        info.ShowHeaderGlyph = (options & hoShowImages) && FHeader->Images() && column.ImageIndex() >= 0;
        info.ShowSortGlyph = index == FHeader->SortColumn() && (options & hoShowSortGlyphs);
        info.PaintRectangle = run;

        bool ownerDrawnCell = classic && column.Style() == vsOwnerDraw;
        // Starts empty for each column, or the parts claimed for the background or for the column
        // before would carry over.
        elements = 0;
        if (!ownerDrawnCell) {
            if (advanced) {
                info.Column = &column;
                tree.DoHeaderDrawQueryElements(info, elements);
            }
            // Every column but the last gets a right edge; the last one gets it only if
            // ShowRightBorder says so.
            UINT rightBorder = info.ShowRightBorder || position < count - 1 ? BF_RIGHT : 0;
            RECT r = drawn(info.PaintRectangle);
            if (elements & hpeBackground)
                tree.DoAdvancedHeaderDraw(info, hpeBackground);
            else if (theme) {
                int state = info.IsDownIndex    ? HeaderPressedState
                            : info.IsHoverIndex ? HeaderHotState
                                                : HeaderNormalState;
                DrawThemeBackground(theme, dc, HeaderItemPart, state, &r, nullptr);
            } else if (FHeader->Style() == hsXPStyle)
                PaintXPStyleCell(dc, drawn(info.PaintRectangle), rightBorder != 0, info.IsDownIndex,
                                 info.IsHoverIndex);
            else if (info.IsDownIndex)
                DrawEdge(dc, &r, frame.PressedEdge, frame.PressedFlags);
            else if (FHeader->Style() == hsPlates && info.IsHoverIndex && (columnOptions & coAllowClick) &&
                     (columnOptions & coEnabled))
                DrawEdge(dc, &r, frame.HotEdge, frame.HotFlags | rightBorder);
            else
                DrawEdge(dc, &r, frame.NormalEdge, frame.NormalFlags | rightBorder);
        }

        info.PaintRectangle = run;
        if (ownerDrawnCell)
            tree.DoHeaderDraw(canvas, &column, info.PaintRectangle, info.IsHoverIndex, info.IsDownIndex,
                              info.DropMark);
        else {
            // Keeps caption and glyphs two pixels clear of the cell's frame.
            InflateRect(&info.PaintRectangle, -2, -2);
            unsigned format = DT_NOPREFIX;
            if (column.CaptionAlignment() == taRightJustify)
                format |= DT_RIGHT;
            else if (column.CaptionAlignment() == taCenter)
                format |= DT_CENTER;
            if (column.BiDiMode() != bdLeftToRight)
                format |= DT_RTLREADING;
            canvas->TextExtent(String());
            column.PlaceCaptionAndGlyphs(dc, info.PaintRectangle, info.ShowHeaderGlyph, info.ShowSortGlyph,
                                         info.GlyphPos, info.SortGlyphPos, info.TextRectangle, format);
            // A pressed cell moves its contents one pixel down and right, in step with the sunken
            // edge.
            if (info.IsDownIndex) {
                info.TextRectangle.Offset(1, 1);
                info.GlyphPos.x += 1, info.GlyphPos.y += 1;
                info.SortGlyphPos.x += 1, info.SortGlyphPos.y += 1;
            }
            // The parts the handler will draw itself; each default step below leaves its part out.
            // The background has been dealt with already.
            THeaderPaintElements owned = elements & ~hpeBackground;
            // FHasImage and FImageRect describe this paint, so the old state goes first: the glyph
            // may be left out this time.
            column.FHasImage = false;
            // Reading left to right, a header glyph that would touch the sort glyph is left out:
            // at 10 with a width of 16 it would pass a sort glyph at 20.
            if (!(owned & hpeHeaderGlyph) && info.ShowHeaderGlyph &&
                (!info.ShowSortGlyph || column.BiDiMode() != bdLeftToRight ||
                 info.GlyphPos.x + FHeader->Images()->Width() <= info.SortGlyphPos.x)) {
                TCustomImageList* list = FHeader->Images();
                int imageIndex = column.ImageIndex();
                if (column.CheckBox) {
                    list = tree.GetCheckImageList(tree.CheckImageKind());
                    imageIndex =
                        tree.GetCheckImageIndex(nullptr, column.CheckType, column.CheckState, info.IsEnabled);
                }
                if (list) {
                    list->Draw(canvas, info.GlyphPos.x, info.GlyphPos.y, imageIndex, info.IsEnabled);
                    column.FHasImage = true;
                    column.FImageRect =
                        TRect(info.GlyphPos.x, info.GlyphPos.y, info.GlyphPos.x + list->Width(),
                              info.GlyphPos.y + list->Height());
                }
            }
            if (!(owned & hpeText) && !column.Text().empty()) {
                bool wrap = (columnOptions & coWrapCaption) != 0;
                canvas->TextExtent(String());
                // A themed cell shows the hot state by itself, so the caption keeps its normal
                // colour there.
                DrawHeaderCaption(dc, wrap ? column.CaptionText() : column.Text(), info.TextRectangle,
                                  info.IsEnabled, info.IsHoverIndex && !theme, format, wrap);
            }
            if (!(owned & hpeSortGlyph) && info.ShowSortGlyph) {
                // Pictures 3 and 2 stand for ascending and descending; a themed header uses 5 and
                // 4.
                int image = FHeader->SortDirection() == sdAscending ? 3 : 2;
                if (theme)
                    image += 2;
                UtilityGlyphs()->Draw(canvas, info.SortGlyphPos.x, info.SortGlyphPos.y, image);
            }
            if (!(owned & hpeDropMark) && info.DropMark != dmmNone) {
                // The mark is 16 pixels high and wide: centred vertically here, and drawn at the
                // edge where the column would be inserted.
                int y = (info.PaintRectangle.top + info.PaintRectangle.bottom - 16) / 2;
                if (info.DropMark == dmmLeft)
                    UtilityGlyphs()->Draw(canvas, info.PaintRectangle.left, y, 0);
                else
                    UtilityGlyphs()->Draw(canvas, info.PaintRectangle.right - 16, y, 1);
            }
            if (owned) {
                // The handler draws last, over the default parts, and may change clipping or
                // colours in the device context; the saved state undoes that for the next cell.
                int saved = SaveDC(dc);
                tree.DoAdvancedHeaderDraw(info, owned);
                RestoreDC(dc, saved);
                // The handler may have selected tools of its own; the canvas must select its own again.
                canvas->Refresh();
            }
        }
        // The bitmap and its device context live on, so the last cell's clipping must not remain
        // for the next background.
        SelectClipRgn(dc, nullptr);
    }
    // GDI collects drawing calls in a batch; this has them carried out before the finished picture
    // is copied.
    GdiFlush();
    // Copies no more than the height that shows in the window, which can be less than the header
    // asks for.
    BitBlt(DC, R.left, R.top, R.Width(), shown.Height(), dc, R.left, R.top, SRCCOPY);
}

void RegisterDataTreeProperties()
{
    // Later calls return at once, so several users may call this without registering a property
    // twice.
    static bool done = false;
    if (done)
        return;
    done = true;
    // Has a getter alone: the header object belongs to the tree and cannot be replaced by name,
    // but its own properties can be reached through it.
    RegisterObjectProperty<TBaseDataTree>(L"Header",
                                          [](TBaseDataTree* T) -> TObject* { return &T->Header(); });
    // The whole set passes as one integer, and the setter is the ordinary SetOptions, so a change
    // by name reframes and repaints as one in code does.
    RegisterOrdProperty<TVTHeader>(
        L"Options", tkSet, [](TVTHeader* H) { return int64_t(H->Options()); },
        [](TVTHeader* H, int64_t V) { H->SetOptions(TVTHeaderOptions(V)); },
        {L"hoAutoResize", L"hoColumnResize", L"hoDblClickResize", L"hoDrag", L"hoHotTrack", L"hoOwnerDraw",
         L"hoRestrictDrag", L"hoShowHint", L"hoShowImages", L"hoShowSortGlyphs", L"hoVisible",
         L"hoAutoSpring", L"hoFullRepaintOnResize", L"hoDisableAnimatedResize", L"hoHeightResize",
         L"hoHeightDblClickResize"});
    // Set by name, a new direction may sort the tree at once, as SetSortDirection does with
    // toAutoSort on.
    RegisterOrdProperty<TVTHeader>(
        L"SortDirection", tkEnumeration, [](TVTHeader* H) { return int64_t(H->SortDirection()); },
        [](TVTHeader* H, int64_t V) { H->SetSortDirection(TSortDirection(V)); },
        {L"sdAscending", L"sdDescending"});
    RegisterStrProperty<TDataTreeColumn>(
        L"Text", [](TDataTreeColumn* C) { return C->Text(); },
        [](TDataTreeColumn* C, const String& V) { C->SetText(V); });
    // Passes through SetOptions as well, so naming a parent flag here makes the column take over
    // the tree's mode or colour.
    RegisterOrdProperty<TDataTreeColumn>(
        L"Options", tkSet, [](TDataTreeColumn* C) { return int64_t(C->Options()); },
        [](TDataTreeColumn* C, int64_t V) { C->SetOptions(TVTColumnOptions(V)); },
        {L"coAllowClick", L"coDraggable", L"coEnabled", L"coParentBidiMode", L"coParentColor", L"coResizable",
         L"coShowDropMark", L"coVisible", L"coAutoSpring", L"coFixed", L"coSmartResize", L"coAllowFocus",
         L"coDisableAnimatedResize", L"coWrapCaption", L"coUseCaptionAlignment"});
}
