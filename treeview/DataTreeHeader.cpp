#include "treeview/DataTreeHeader.h"

#include <windows.h>

#include <algorithm>
#include <cmath>

#include "treeview/BaseDataTree.h"

namespace {

void WriteInt(TStream& S, int32_t V)
{
    S.WriteBuffer(&V, 4);
}
int32_t ReadInt(TStream& S)
{
    int32_t V;
    S.ReadBuffer(&V, 4);
    return V;
}
void WriteText(TStream& S, const String& T)
{
    WriteInt(S, int32_t(T.size()));
    if (!T.empty())
        S.WriteBuffer(T.data(), int32_t(T.size() * 2));
}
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
    FWidth = FLastWidth = Collection->DefaultWidth;
}

TDataTreeColumn::~TDataTreeColumn() = default;

int TDataTreeColumn::Index() const
{
    const auto& items = FOwner->FItems;
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].get() == this)
            return int(i);
    return -1;
}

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

void TDataTreeColumn::SetCaptionAlignment(TAlignment Value)
{
    if ((FOptions & coUseCaptionAlignment) && FCaptionAlignment == Value)
        return;
    FCaptionAlignment = Value;
    FOptions |= coUseCaptionAlignment;
    Changed();
}

void TDataTreeColumn::SetColor(TColumnColor Value)
{
    if (FColor != Value) {
        FColor = Value;
        FOptions &= ~coParentColor;
        Changed();
    }
}

void TDataTreeColumn::SetMinWidth(int Value)
{
    Value = std::min(std::max(Value, 0), FMaxWidth);
    if (FMinWidth == Value)
        return;
    FMinWidth = Value;
    SetWidth(FWidth);
}

void TDataTreeColumn::SetMaxWidth(int Value)
{
    Value = std::max(Value, FMinWidth);
    if (FMaxWidth == Value)
        return;
    FMaxWidth = Value;
    SetWidth(FWidth);
}

void TDataTreeColumn::SetWidth(int Value)
{
    TVTHeader& header = FOwner->Header();
    if (!(header.FStates & hsScaling)) {
        if (IsFixed()) {
            int sumMax = 0, sumMin = 0;
            for (auto& c : FOwner->FItems)
                if (c->IsFixed()) {
                    sumMax += c->FMaxWidth;
                    sumMin += c->FMinWidth;
                }
            int w = header.Tree().ClientWidth();
            int maxFixed = w * header.MaxWidthPercent / 100, minFixed = w * header.MinWidthPercent / 100;
            int fixed = FOwner->GetVisibleFixedWidth();
            int lower = (header.MaxWidthPercent > 0 ? std::min(maxFixed, sumMin) : sumMin) + FWidth - fixed;
            lower = std::max(lower, FMinWidth);
            int upper = (header.MinWidthPercent > 0 ? std::max(minFixed, sumMax) : sumMax) + FWidth - fixed;
            upper = std::min(upper, FMaxWidth);
            Value = std::min(std::max(Value, lower), upper);
            if (header.MinWidthPercent > 0)
                Value = std::max(Value, minFixed + FWidth - fixed);
            if (header.MaxWidthPercent > 0)
                Value = std::min(Value, maxFixed + FWidth - fixed);
        } else
            Value = std::min(std::max(Value, FMinWidth), FMaxWidth);
    }
    if (Value == FWidth)
        return;
    FLastWidth = FWidth;
    if (!(header.FStates & hsResizing))
        FBonusPixel = false;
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
    FOwner->SyncPositionsLength();
    FOwner->MovePositionEntry(*this, Value);
    Changed();
    // A moved column takes the fixed state of its new neighbour.
    TColumnIndex neighbour;
    if (IsFixed() && FPosition > 0)
        neighbour = FOwner->ColumnFromPosition(FPosition - 1);
    else
        neighbour = FOwner->ColumnFromPosition(FPosition + 1);
    if (neighbour >= 0) {
        bool fixed = ((*FOwner)[neighbour].FOptions & coFixed) != 0;
        SetOptions(fixed ? (FOptions | coFixed) : (FOptions & ~coFixed));
    }
}

void TDataTreeColumn::SetOptions(TVTColumnOptions Value)
{
    if (FOptions == Value)
        return;
    TVTColumnOptions toBeSet = Value & ~FOptions, toBeCleared = FOptions & ~Value;
    FOptions = Value;
    if (toBeSet & coAutoSpring)
        FSpringRest = 0;
    Changed();
    TBaseDataTree& tree = FOwner->Header().Tree();
    if (!FOwner->TreeLoading() && ((toBeSet | toBeCleared) & coVisible) && !tree.UpdateCount() &&
        tree.HandleAllocated())
        tree.Invalidate();
}

void TDataTreeColumn::RestoreLastWidth()
{
    FOwner->AnimatedResize(Index(), FLastWidth);
}

String TDataTreeColumn::GetDisplayName() const
{
    for (wchar_t ch : FText)
        if (ch >= 256)
            return Format(L"Column %d", {Index()});
    return FText;
}

bool TDataTreeColumn::Equals(const TDataTreeColumn& O) const
{
    return FBiDiMode == O.FBiDiMode && FImageIndex == O.FImageIndex && FLayout == O.FLayout &&
           FMargin == O.FMargin && FMaxWidth == O.FMaxWidth && FMinWidth == O.FMinWidth &&
           FPosition == O.FPosition && FSpacing == O.FSpacing && FStyle == O.FStyle && FText == O.FText &&
           Hint == O.Hint && FWidth == O.FWidth && FAlignment == O.FAlignment &&
           CaptionAlignment() == O.CaptionAlignment() && FColor == O.FColor && Tag == O.Tag &&
           FOptions == O.FOptions;
}

void TDataTreeColumn::Assign(TPersistent* Source)
{
    auto* src = dynamic_cast<TDataTreeColumn*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    TVTColumnOptions saved = FOptions;
    FOptions = 0;
    SetBiDiMode(src->FBiDiMode);
    SetImageIndex(src->FImageIndex);
    SetLayout(src->FLayout);
    SetMargin(src->FMargin);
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
    FOptions = saved;
    SetOptions(src->FOptions);
    Changed();
}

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
    WriteInt(S, int32_t(Tag));
    WriteInt(S, FAlignment);
    WriteInt(S, int32_t(FColor));
    if (FOptions & coUseCaptionAlignment)
        WriteInt(S, FCaptionAlignment);
}

void TDataTreeColumn::LoadFromStream(TStream& S, int Version)
{
    SetText(ReadText(S));
    Hint = ReadText(S);
    SetWidth(ReadInt(S));
    SetMinWidth(ReadInt(S));
    SetMaxWidth(ReadInt(S));
    SetStyle(TDataTreeColumnStyle(ReadInt(S) & 0xFF));
    SetImageIndex(ReadInt(S));
    SetLayout(TVTHeaderColumnLayout(ReadInt(S)));
    SetMargin(ReadInt(S));
    SetSpacing(ReadInt(S));
    SetBiDiMode(TBiDiMode(ReadInt(S)));
    uint32_t options = uint32_t(ReadInt(S));
    if (Version >= 3)
        options &= 0xFFFF;
    else if (Version == 2)
        options &= 0xFF;
    else
        options = ((options & 0x0F) | ((options & ~0x0Fu) << 1)) & 0xFF;
    SetOptions(TVTColumnOptions(options));
    if (Version > 0) {
        Tag = ReadInt(S);
        SetAlignment(TAlignment(ReadInt(S)));
    }
    if (Version > 1)
        SetColor(TColumnColor(ReadInt(S)));
    if (Version > 5 && (options & coUseCaptionAlignment))
        SetCaptionAlignment(TAlignment(ReadInt(S)));
}

// ============================================================================================== collection

TDataTreeColumns::TDataTreeColumns(TVTHeader* AOwner) : FHeader(AOwner) {}

TDataTreeColumns::~TDataTreeColumns()
{
    FClearing = true;
    FItems.clear();
}

bool TDataTreeColumns::TreeLoading() const
{
    return (FHeader->Tree().ComponentState() & csLoading) != 0;
}

TDataTreeColumn& TDataTreeColumns::operator[](TColumnIndex Index) const
{
    if (!IsValidColumn(Index))
        throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    return *FItems[size_t(Index)];
}

TDataTreeColumn* TDataTreeColumns::Add()
{
    FItems.push_back(std::make_unique<TDataTreeColumn>(this));
    TDataTreeColumn* column = FItems.back().get();
    column->FPosition = unsigned(Count() - 1);
    Update(nullptr);
    return column;
}

void TDataTreeColumns::Delete(int Index)
{
    if (!IsValidColumn(Index))
        throw EListError(Format(L"List index out of bounds (%d)", {Index}));
    if (!FClearing) {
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
        if (FHeader->FMainColumn == Index)
            FHeader->FMainColumn = Count() > 1 ? 0 : -1;
        else if (FHeader->FMainColumn > Index)
            --FHeader->FMainColumn;
    }
    FItems.erase(FItems.begin() + Index);
    Update(nullptr);
}

void TDataTreeColumns::Clear()
{
    FClearing = true;
    HoverIndex = DownIndex = TrackIndex = ClickIndex = -1;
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

void TDataTreeColumns::EndUpdate()
{
    if (FUpdateCount > 0 && --FUpdateCount == 0)
        Update(nullptr);
}

void TDataTreeColumns::Update(TDataTreeColumn* Item)
{
    SyncPositionsLength();
    if (TreeLoading())
        NeedPositionsFix = true;
    else
        RecalculatePositions(false);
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

void TDataTreeColumns::RemoveFromPositions(int Index)
{
    auto it = std::find(FPositionToIndex.begin(), FPositionToIndex.end(), Index);
    if (it != FPositionToIndex.end())
        FPositionToIndex.erase(it);
    for (int& i : FPositionToIndex)
        if (i > Index)
            --i;
}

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

TColumnIndex TDataTreeColumns::ColumnFromPosition(unsigned PositionIndex) const
{
    return PositionIndex < FPositionToIndex.size() ? FPositionToIndex[PositionIndex] : NoColumn;
}

TColumnIndex TDataTreeColumns::FindColumnAndBounds(int X, int& ColumnLeft, int& ColumnRight, bool) const
{
    // No horizontal scrolling exists yet, so relative and absolute positions agree.
    int sum = 0;
    for (int index : FPositionToIndex) {
        const TDataTreeColumn& c = *FItems[size_t(index)];
        if (!(c.FOptions & coVisible))
            continue;
        ColumnLeft = sum;
        sum += c.FWidth;
        ColumnRight = sum;
        if (sum > X)
            return index;
    }
    ColumnRight = sum;
    return InvalidColumn;
}

void TDataTreeColumns::GetColumnBounds(TColumnIndex Column, int& Left, int& Right) const
{
    if (Column < 0) {
        Left = 0;
        Right = FHeader->Tree().ClientWidth();
        return;
    }
    Left = (*this)[Column].Left();
    Right = Left + (*this)[Column].FWidth;
}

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
    for (auto it = FPositionToIndex.rbegin(); it != FPositionToIndex.rend(); ++it) {
        TVTColumnOptions o = FItems[size_t(*it)]->FOptions;
        if ((o & coVisible) && (!ConsiderAllowFocus || (o & coAllowFocus)))
            return *it;
    }
    return InvalidColumn;
}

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
    unsigned p = FItems[size_t(Column)]->FPosition;
    return p > 0 ? FPositionToIndex[p - 1] : InvalidColumn;
}

TColumnIndex TDataTreeColumns::GetNextVisibleColumn(TColumnIndex Column, bool ConsiderAllowFocus) const
{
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
    for (;;) {
        Column = GetPreviousColumn(Column);
        if (Column == InvalidColumn)
            return Column;
        TVTColumnOptions o = FItems[size_t(Column)]->FOptions;
        if ((o & coVisible) && (!ConsiderAllowFocus || (o & coAllowFocus)))
            return Column;
    }
}

std::vector<TDataTreeColumn*> TDataTreeColumns::GetVisibleColumns() const
{
    std::vector<TDataTreeColumn*> result;
    for (int index : FPositionToIndex)
        if (FItems[size_t(index)]->FOptions & coVisible)
            result.push_back(FItems[size_t(index)].get());
    return result;
}

int TDataTreeColumns::GetVisibleFixedWidth() const
{
    int sum = 0;
    for (auto& c : FItems)
        if (c->IsFixed())
            sum += c->FWidth;
    return sum;
}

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
    return int(std::nearbyint(double(sum) / n)); // the default rounding mode sends halves to even
}

int TDataTreeColumns::TotalWidth() const
{
    for (auto it = FPositionToIndex.rbegin(); it != FPositionToIndex.rend(); ++it) {
        const TDataTreeColumn& c = *FItems[size_t(*it)];
        if (c.FOptions & coVisible)
            return c.FLeft + c.FWidth;
    }
    return 0;
}

void TDataTreeColumns::AnimatedResize(TColumnIndex Column, int NewWidth)
{
    // The pixel animation belongs to the painting code; the width change is what counts here.
    if (!IsValidColumn(Column))
        return;
    TDataTreeColumn& c = *FItems[size_t(Column)];
    NewWidth = std::min(std::max(NewWidth, c.FMinWidth), c.FMaxWidth);
    if (NewWidth != c.FWidth)
        c.SetWidth(NewWidth);
}

void TDataTreeColumns::AdjustAutoSizeColumn(bool Force)
{
    if (FItems.empty())
        return;
    TColumnIndex index = FHeader->FAutoSizeIndex;
    if (index < 0 || index >= Count())
        index = Count() - 1;
    TBaseDataTree& tree = FHeader->Tree();
    int available = tree.HandleAllocated() ? tree.ClientWidth() : 200;
    for (int i = 0; i < Count(); ++i)
        if (i != index && (FItems[size_t(i)]->FOptions & coVisible))
            available -= FItems[size_t(i)]->FWidth;
    TDataTreeColumn& c = *FItems[size_t(index)];
    available = std::max(std::min(available, c.FMaxWidth), c.FMinWidth);
    if (Force || available != c.FWidth) {
        c.FWidth = available;
        RecalculatePositions(false);
        tree.DoColumnResize(index);
    }
}

void TDataTreeColumns::ResetColumnOrder(bool RightToLeft)
{
    for (int p = 0; p < Count(); ++p)
        FPositionToIndex[size_t(p)] = RightToLeft ? Count() - 1 - p : p;
    RecalculatePositions(true);
}

void TDataTreeColumns::RebuildPositions()
{
    FPositionToIndex.assign(FItems.size(), 0);
    for (int i = 0; i < Count(); ++i) {
        unsigned p = std::min<unsigned>(FItems[size_t(i)]->FPosition, unsigned(Count() - 1));
        FPositionToIndex[p] = i;
    }
    NeedPositionsFix = false;
    RecalculatePositions(true);
}

bool TDataTreeColumns::Equals(const TDataTreeColumns& Other) const
{
    if (Count() != Other.Count() || FPositionToIndex != Other.FPositionToIndex)
        return false;
    for (int i = 0; i < Count(); ++i)
        if (!FItems[size_t(i)]->Equals(*Other.FItems[size_t(i)]))
            return false;
    return true;
}

void TDataTreeColumns::Assign(TPersistent* Source)
{
    auto* src = dynamic_cast<TDataTreeColumns*>(Source);
    if (!src) {
        TPersistent::Assign(Source);
        return;
    }
    BeginUpdate();
    FClearing = true;
    FItems.clear();
    FPositionToIndex.clear();
    FClearing = false;
    for (int i = 0; i < src->Count(); ++i) {
        FItems.push_back(std::make_unique<TDataTreeColumn>(this));
        FItems.back()->FPosition = unsigned(i);
    }
    SyncPositionsLength();
    for (int i = 0; i < src->Count(); ++i)
        FItems[size_t(i)]->Assign(src->FItems[size_t(i)].get());
    FPositionToIndex = src->FPositionToIndex;
    NeedPositionsFix = false;
    RecalculatePositions(true);
    --FUpdateCount;
    Update(nullptr);
}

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
    Clear();
    int32_t count = ReadInt(S);
    // Every column record holds at least 56 bytes; a larger count is a broken stream.
    if (count < 0 || int64_t(count) * 56 > S.GetSize() - S.GetPosition())
        throw EReadError(L"Stream read error");
    BeginUpdate();
    try {
        for (int i = 0; i < count; ++i)
            Add()->LoadFromStream(S, Version);
        if (count > 0) {
            std::vector<int> positions(static_cast<size_t>(count));
            for (int& p : positions) {
                p = ReadInt(S);
                if (p < 0 || p >= count)
                    throw EReadError(L"Stream read error");
            }
            FPositionToIndex = positions;
            RecalculatePositions(true);
        }
        if (Version > 4)
            DefaultWidth = ReadInt(S);
    } catch (...) {
        EndUpdate();
        throw;
    }
    EndUpdate();
}

// ============================================================================================== header

TVTHeader::TVTHeader(TBaseDataTree* AOwner)
    : FOwner(AOwner), FColumns(std::make_unique<TDataTreeColumns>(this))
{
}

TVTHeader::~TVTHeader() = default;

void TVTHeader::SetHeight(int Value)
{
    if (!FOwner->HandleAllocated()) {
        FHeight = std::min(std::max(Value, FMinHeight), FMaxHeight);
        FStates |= hsNeedScaling;
        return;
    }
    int total = FOwner->ClientHeight() + FHeight;
    int maxByPct = total * MaxHeightPercent / 100, minByPct = total * MinHeightPercent / 100;
    int lower = MaxHeightPercent > 0 ? std::min(maxByPct, FMinHeight) : FMinHeight;
    int upper = MinHeightPercent > 0 ? std::max(minByPct, FMaxHeight) : FMaxHeight;
    Value = std::min(std::max(Value, lower), upper);
    if (MinHeightPercent > 0)
        Value = std::max(Value, minByPct);
    if (MaxHeightPercent > 0)
        Value = std::min(Value, maxByPct);
    if (Value == FHeight)
        return;
    FHeight = Value;
    if (FOptions & hoVisible)
        SetWindowPos(FOwner->Handle(), nullptr, 0, 0, 0, 0,
                     SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED |
                         SWP_NOOWNERZORDER | SWP_NOSENDCHANGING);
    FOwner->Invalidate();
}

void TVTHeader::SetDefaultHeight(int Value)
{
    Value = std::min(std::max(Value, FMinHeight), FMaxHeight);
    if (FHeight == FDefaultHeight)
        SetHeight(Value);
    FDefaultHeight = Value;
}

void TVTHeader::SetMinHeight(int Value)
{
    FMinHeight = std::min(std::max(Value, 0), FMaxHeight);
    SetHeight(FHeight);
}

void TVTHeader::SetMaxHeight(int Value)
{
    FMaxHeight = std::max(Value, FMinHeight);
    SetHeight(FHeight);
}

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
    Value = std::min(std::max(Value, 0), FColumns->Count() - 1);
    if (Value == FMainColumn)
        return;
    FMainColumn = Value;
    FOwner->MainColumnChanged();
    FOwner->Invalidate();
}

void TVTHeader::SetAutoSizeIndex(TColumnIndex Value)
{
    if (Value == FAutoSizeIndex)
        return;
    FAutoSizeIndex = Value;
    if (FOptions & hoAutoResize)
        FColumns->AdjustAutoSizeColumn(false);
}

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
    auto matches = [&](int i) { return (col(i).FOptions & Options) == Options; };
    for (int i = 0; i < n; ++i) {
        widths[size_t(i)] = col(i).FWidth;
        limits[size_t(i)] = grow ? col(i).FMaxWidth : col(i).FMinWidth;
    }
    auto open = [&](int i) {
        return matches(i) &&
               (grow ? widths[size_t(i)] < limits[size_t(i)] : widths[size_t(i)] > limits[size_t(i)]);
    };
    int startIndex = grow ? 0 : n - 1;
    for (;;) {
        int openCount = 0, room = 0;
        for (int i = 0; i < n; ++i)
            if (open(i)) {
                ++openCount;
                room += std::abs(limits[size_t(i)] - widths[size_t(i)]);
            }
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
        int share = remaining / openCount;
        int rest = remaining % openCount;
        if (share > 0)
            for (int i = 0; i < n; ++i)
                if (open(i)) {
                    int step = std::min(share, std::abs(limits[size_t(i)] - widths[size_t(i)]));
                    widths[size_t(i)] += sign * step;
                    remaining -= step;
                }
        int guard = 0;
        for (int i = startIndex; rest > 0 && guard < 4 * n + 4; i += sign, ++guard) {
            if (i < 0 || i >= n) {
                for (int k = 0; k < n; ++k)
                    if (matches(k))
                        col(k).FBonusPixel = !col(k).FBonusPixel;
                i = startIndex - sign;
                continue;
            }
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
    FStates |= hsResizing;
    int applied = 0;
    for (int i = 0; i < n; ++i)
        if (matches(i)) {
            int old = col(i).FWidth;
            col(i).SetWidth(widths[size_t(i)]);
            applied += col(i).FWidth - old;
        }
    FStates &= ~hsResizing;
    return applied;
}

void TVTHeader::RestoreColumns()
{
    for (int p = FColumns->Count() - 1; p >= 0; --p) {
        TDataTreeColumn& c = (*FColumns)[FColumns->ColumnFromPosition(unsigned(p))];
        if ((c.FOptions & (coResizable | coVisible)) == (coResizable | coVisible))
            c.RestoreLastWidth();
    }
}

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
}

void TVTHeader::SaveToStream(TStream& S) const
{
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

void TVTHeader::LoadFromStream(TStream& S)
{
    FStates |= hsLoading;
    TVTHeaderOptions saved = FOptions;
    FOptions = 0;
    struct TFinish {
        TVTHeader* H;
        TVTHeaderOptions Saved;
        ~TFinish()
        {
            if (!H->FOptions)
                H->FOptions = Saved;
            H->FStates &= ~hsLoading;
            H->FOwner->DoColumnResize(NoColumn);
        }
    } finish{this, saved};
    int version = ReadInt(S);
    if (version < 0)
        version = ReadInt(S);
    else {
        S.Seek(-4, soCurrent);
        version = -1;
    }
    FColumns->LoadFromStream(S, version);
    SetAutoSizeIndex(ReadInt(S));
    Background = TColumnColor(ReadInt(S));
    SetHeight(ReadInt(S));
    FOptions = saved;
    SetOptions(TVTHeaderOptions(ReadInt(S)));
    FStyle = TVTHeaderStyle(ReadInt(S) & 0xFF);
    FontColor = TColumnColor(ReadInt(S));
    FontHeight = ReadInt(S);
    int32_t n = ReadInt(S);
    if (n < 0 || n > S.GetSize() - S.GetPosition())
        throw EReadError(L"Stream read error");
    std::string name(size_t(n), '\0');
    if (n)
        S.ReadBuffer(name.data(), n);
    FontName = Utf8ToWide(name);
    FontPitch = ReadInt(S) & 0xFF;
    FontStyle = uint8_t(ReadInt(S));
    if (version > 0) {
        SetMainColumn(ReadInt(S));
        SetSortColumn(ReadInt(S));
        SetSortDirection(TSortDirection(ReadInt(S)));
    }
    if (version > 4) {
        ParentFont = ReadInt(S) != 0;
        FMaxHeight = ReadInt(S);
        FMinHeight = ReadInt(S);
        FDefaultHeight = ReadInt(S);
        MaxHeightPercent = uint8_t(ReadInt(S));
        MaxWidthPercent = uint8_t(ReadInt(S));
        MinHeightPercent = uint8_t(ReadInt(S));
        MinWidthPercent = uint8_t(ReadInt(S));
    }
}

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
    struct TEnd {
        TBaseDataTree& Tree;
        ~TEnd() { Tree.EndOperation(); }
    } end{tree};
    if (tree.OnBeforeAutoFitColumns)
        tree.OnBeforeAutoFitColumns(this, SmartAutoFitType);
    for (int p = RangeStartCol; p <= RangeEndCol; ++p) {
        TColumnIndex index = FColumns->ColumnFromPosition(unsigned(p));
        if (!FColumns->IsValidColumn(index))
            continue;
        TDataTreeColumn& c = (*FColumns)[index];
        if ((c.Options() & (coResizable | coVisible)) != (coResizable | coVisible))
            continue;
        bool allowed = true;
        tree.DoBeforeAutoFitColumn(index, SmartAutoFitType, allowed);
        if (!allowed || tree.OperationCanceled())
            continue;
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
        tree.OnAfterAutoFitColumns(this);
}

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
    FLastWidth = width;
}

void TVTHeader::ApplyFixedAreaConstraints()
{
    TComponentState busy = csLoading | csReading | csWriting | csDestroying;
    if ((FOwner->ComponentState() & busy) || (FStates & hsLoading) || !FOwner->HandleAllocated())
        return;
    FStates |= hsScaling;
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
        int minW = client * MinWidthPercent / 100, maxW = client * MaxWidthPercent / 100;
        if (MaxWidthPercent > 0 && fixed > maxW)
            ResizeColumns(maxW - fixed, 0, FColumns->Count() - 1, coVisible | coFixed);
        else if (MinWidthPercent > 0 && fixed < minW)
            ResizeColumns(minW - fixed, 0, FColumns->Count() - 1, coVisible | coFixed);
        FColumns->RecalculatePositions(false);
    }
}
